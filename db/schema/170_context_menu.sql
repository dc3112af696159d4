-- What the context menu of grids and edits reads and writes: typed record parameters
-- (definitions, values per record, enumeration values), the print flags of records and
-- the notes of records.
--
-- Record ids: the flags and notes of a record are found by its dbrid alone (the menu
-- does not always know the table). So every table whose rows carry print flags or notes
-- takes its dbrid from the one shared sequence record_dbrid_seq
-- (dbrid bigint NOT NULL DEFAULT nextval('record_dbrid_seq')), which keeps the ids unique
-- across those tables.
CREATE SEQUENCE record_dbrid_seq;

-- Parameter definitions: one row per parameter name.
CREATE TABLE RecNoGroup (
    reg_pname      varchar(100) PRIMARY KEY,
    reg_bez        varchar(200),
    reg_paramtype  varchar(40) NOT NULL DEFAULT 'ptVARCHAR',
    reg_exclusive  boolean NOT NULL DEFAULT false,
    reg_tablename  varchar(100),
    reg_minvalue   numeric,
    reg_maxvalue   numeric,
    reg_default    text,
    dbrid          serial UNIQUE
);

-- Parameter values per record.
CREATE TABLE RecNoKeyword (
    r_id           serial PRIMARY KEY,
    r_reg_pname    varchar(100) NOT NULL,
    r_dbrid        bigint NOT NULL,
    r_value        text,
    r_min          numeric,
    r_max          numeric,
    r_visible      boolean NOT NULL DEFAULT true,
    r_kategorie    varchar(100),
    r_descr        varchar(200),
    r_detail       text,
    r_kunde        varchar(40),
    r_wherertf     text,
    r_afterrtf     text,
    r_blob         bytea,
    r_deleted      boolean NOT NULL DEFAULT false,
    r_localmodified boolean NOT NULL DEFAULT false,
    r_stamp        timestamp NOT NULL DEFAULT clock_timestamp(),
    dbrid          serial UNIQUE
);
CREATE INDEX recnokeyword_dbrid ON RecNoKeyword (r_dbrid, r_reg_pname);

-- Values of enumeration parameters.
CREATE TABLE RecNoEnums (
    rege_reg_pname varchar(100) NOT NULL REFERENCES RecNoGroup (reg_pname) ON UPDATE CASCADE ON DELETE CASCADE,
    rege_code      varchar(40) NOT NULL,
    rege_bez       varchar(200),
    rege_pos       integer NOT NULL DEFAULT 0,
    dbrid          serial UNIQUE,
    PRIMARY KEY (rege_reg_pname, rege_code)
);

-- The print flags of a record are one record-parameter row of this definition; its value
-- is the flag names joined by "," in the fixed order below.
INSERT INTO RecNoGroup (reg_pname, reg_bez, reg_paramtype, reg_exclusive)
VALUES ('print_setting', 'Druckeinstellungen', 'ptVARCHAR', false);

CREATE SCHEMA TReporting;

-- The record's id and flags, as the columns ps_dbrid and ps_settings (NULL without flags).
-- Called per row (twice: once per column of "(f(x)).*"), so it is one indexed look-up; a
-- SQL function measured faster here than the same in PL/pgSQL.
CREATE FUNCTION TReporting.recnokeyword__print_setting__get(p_dbrid bigint,
    OUT ps_dbrid varchar, OUT ps_settings varchar)
LANGUAGE sql STABLE AS $$
    SELECT p_dbrid::varchar,
           (SELECT r_value::varchar FROM RecNoKeyword
             WHERE r_dbrid = p_dbrid AND r_reg_pname = 'print_setting' AND NOT r_deleted
             ORDER BY r_id LIMIT 1)
$$;

-- Sets (or, with p_remove, removes) the flags named in p_value (comma list) on the record
-- p_dbrid of table p_table and returns the flags the record now has. The table name is
-- data: it must name an existing table that holds a row with that dbrid. Flags are found
-- by dbrid alone, so a table whose dbrid does not come from record_dbrid_seq is refused:
-- its ids repeat those of other tables, and the flags would show on their records too.
-- Unknown flag names are refused, so nothing but the four flags is ever stored.
CREATE FUNCTION TReporting.recnokeyword__print_setting__set(p_table text, p_value text, p_dbrid text,
    p_remove boolean DEFAULT false)
RETURNS varchar
LANGUAGE plpgsql AS $$
DECLARE
    c_order constant text[] := ARRAY['psPageBreak', 'psSubTotal', 'psPosTxt', 'psPriceMainPos'];
    v_dbrid bigint;
    v_rel   regclass;
    v_found boolean;
    v_old   text;
    v_given text[];
    v_flags text[] := '{}';
    v_flag  text;
    v_new   text;
BEGIN
    IF p_table IS NULL OR btrim(p_table) = '' THEN
        RAISE EXCEPTION 'recnokeyword__print_setting__set: kein Tabellenname';
    END IF;
    IF p_dbrid IS NULL OR p_dbrid !~ '^\s*-?[0-9]+\s*$' THEN
        RAISE EXCEPTION 'recnokeyword__print_setting__set: ungültige dbrid "%"', p_dbrid;
    END IF;
    v_dbrid := btrim(p_dbrid)::bigint;
    v_rel := to_regclass(format('%I', p_table));
    IF v_rel IS NULL THEN
        RAISE EXCEPTION 'recnokeyword__print_setting__set: Tabelle "%" existiert nicht', p_table;
    END IF;
    -- The default of dbrid must draw from the shared sequence (it then depends on it).
    IF NOT EXISTS (
        SELECT 1
          FROM pg_attribute a
          JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
          JOIN pg_depend dep ON dep.classid = 'pg_attrdef'::regclass AND dep.objid = d.oid
                            AND dep.refclassid = 'pg_class'::regclass
                            AND dep.refobjid = 'record_dbrid_seq'::regclass
         WHERE a.attrelid = v_rel AND a.attname = 'dbrid' AND NOT a.attisdropped
           AND pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%') THEN
        RAISE EXCEPTION 'recnokeyword__print_setting__set: Tabelle "%" vergibt ihre dbrid nicht aus record_dbrid_seq; Druckeinstellungen sind dort nicht eindeutig', p_table;
    END IF;
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I WHERE dbrid = $1)', p_table) INTO v_found USING v_dbrid;
    IF NOT v_found THEN
        RAISE EXCEPTION 'recnokeyword__print_setting__set: kein Datensatz % in "%"', v_dbrid, p_table;
    END IF;

    SELECT array_agg(btrim(x)) INTO v_given
      FROM unnest(string_to_array(coalesce(p_value, ''), ',')) x WHERE btrim(x) <> '';
    FOREACH v_flag IN ARRAY coalesce(v_given, '{}') LOOP
        IF NOT EXISTS (SELECT 1 FROM unnest(c_order) o WHERE lower(o) = lower(v_flag)) THEN
            RAISE EXCEPTION 'recnokeyword__print_setting__set: unbekannte Druckeinstellung "%"', v_flag;
        END IF;
    END LOOP;

    SELECT r_value INTO v_old FROM RecNoKeyword
     WHERE r_dbrid = v_dbrid AND r_reg_pname = 'print_setting' AND NOT r_deleted
     ORDER BY r_id LIMIT 1 FOR UPDATE;

    FOREACH v_flag IN ARRAY c_order LOOP
        IF EXISTS (SELECT 1 FROM unnest(coalesce(v_given, '{}')) g WHERE lower(g) = lower(v_flag)) THEN
            IF NOT p_remove THEN
                v_flags := v_flags || v_flag;
            END IF;
        ELSIF position(lower(v_flag) IN lower(coalesce(v_old, ''))) > 0 THEN
            v_flags := v_flags || v_flag;
        END IF;
    END LOOP;
    v_new := nullif(array_to_string(v_flags, ','), '');

    DELETE FROM RecNoKeyword WHERE r_dbrid = v_dbrid AND r_reg_pname = 'print_setting';
    IF v_new IS NOT NULL THEN
        INSERT INTO RecNoKeyword (r_reg_pname, r_dbrid, r_value) VALUES ('print_setting', v_dbrid, v_new);
    END IF;
    RETURN v_new;
END $$;

-- Notes of records (the note items of the context menu show whether one exists).
CREATE TABLE record_notes (
    rn_id         serial PRIMARY KEY,
    rn_tablename  varchar(100) NOT NULL,
    rn_dbrid      bigint NOT NULL,
    rn_category   varchar(100),
    rn_text       text,
    rn_user       varchar(100) NOT NULL DEFAULT current_user,
    rn_stamp      timestamp NOT NULL DEFAULT clock_timestamp(),
    dbrid         serial UNIQUE
);
CREATE INDEX record_notes_dbrid ON record_notes (rn_dbrid);

-- True when the record (by its id; see record_dbrid_seq above) has a note. A text that
-- is no record id has none.
CREATE FUNCTION get_record_has_note(p_dbrid text)
RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN p_dbrid ~ '^\s*-?[0-9]{1,18}\s*$'
                THEN EXISTS (SELECT 1 FROM record_notes WHERE rn_dbrid = btrim(p_dbrid)::bigint)
                ELSE false END
$$;
