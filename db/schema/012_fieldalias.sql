-- Field aliases: caption, hint, formats, options and link modules per field name
-- (and optionally per table).
CREATE TABLE fieldalias (
    dbrid            serial PRIMARY KEY,
    fa_fieldname     varchar(62) NOT NULL,
    fa_tablename     varchar(62),
    fa_textno        integer,
    fa_hint          text,
    fa_displayformat varchar(100),
    fa_editformat    varchar(100),
    fa_imageindex    integer,
    fa_constraints   text,
    fa_linkmodules   text,
    fa_wawipos_map   text,
    fa_modified      timestamp,
    insert_date      timestamp NOT NULL DEFAULT currenttime(),
    insert_by        varchar(64) DEFAULT current_user,
    modified_date    timestamp,
    modified_by      varchar(64)
);
CREATE UNIQUE INDEX fieldalias_name_table_key ON fieldalias (upper(fa_fieldname), coalesce(lower(fa_tablename), ''));

-- Field names are kept in upper case; an empty table name means "every table".
CREATE FUNCTION tsystem.fieldalias__normalize() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    NEW.fa_fieldname := upper(trim(NEW.fa_fieldname));
    NEW.fa_tablename := nullif(trim(NEW.fa_tablename), '');
    IF TG_OP = 'UPDATE' THEN
        NEW.modified_date := currenttime();
        NEW.modified_by := current_user;
    END IF;
    RETURN NEW;
END $$;
CREATE TRIGGER fieldalias_normalize BEFORE INSERT OR UPDATE ON fieldalias
    FOR EACH ROW EXECUTE FUNCTION tsystem.fieldalias__normalize();
