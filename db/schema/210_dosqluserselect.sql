-- Stored selects that users run, narrow with conditions and export (written by
-- administrators; the select window runs them, the synchronisation transfers them).
CREATE TABLE dosqluserselect (
    dbrid         serial PRIMARY KEY,
    sus_name      text,
    sus_sql       text,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64)
);

-- The text of a name that may be a text number: "3306" or "xtt3306" gives text 3306 in the
-- session's language, any other name comes back unchanged.
CREATE FUNCTION lang_text(p_name text) RETURNS text
    LANGUAGE plpgsql STABLE AS $$
DECLARE
    m text[];
BEGIN
    IF p_name IS NULL THEN
        RETURN NULL;
    END IF;
    m := regexp_match(p_name, '^\s*(?:xtt)?\s*([0-9]{1,9})\s*$', 'i');
    IF m IS NULL THEN
        RETURN p_name;
    END IF;
    RETURN lang_text(m[1]::integer);
END $$;
