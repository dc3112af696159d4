-- The document store's import configurations, archives and document trees, and what the
-- import writes beside a document: its archive, its node in the tree, its print and hide
-- flags, its import id as a keyword.

-- Import configurations, one row per named configuration; dv_tablename '*' marks an
-- import from a list statement, any other value the table whose records a folder's files
-- are attached to by their names.
CREATE TABLE DokVerwaltung (
    dv_id          serial PRIMARY KEY,
    dv_showname    varchar(100) NOT NULL,
    dv_aktiv       boolean NOT NULL DEFAULT true,
    dv_tablename   varchar(100),
    dv_keyfields   varchar(200),
    dv_doktype     varchar(50),
    dv_standdok    boolean NOT NULL DEFAULT false,
    dv_fileschema  varchar(255),
    dv_filepath    text,
    dv_recursive   boolean NOT NULL DEFAULT false,
    dv_maxfileage  integer,
    dv_onlyaslink  boolean NOT NULL DEFAULT false,
    dv_savepath    text,
    dv_sqlstring   text,
    dv_sqlupdate   text,
    dv_config      text,
    insert_date    timestamp DEFAULT currenttime(),
    insert_by      varchar(64) DEFAULT current_user,
    modified_date  timestamp,
    modified_by    varchar(64),
    dbrid          serial NOT NULL UNIQUE
);
-- The form finds a configuration by its name without regard to case.
CREATE UNIQUE INDEX dokverwaltung_showname ON DokVerwaltung (lower(dv_showname));

-- Archives: a named folder that documents are moved to.
CREATE TABLE dokuarchiv (
    da_id          serial PRIMARY KEY,
    da_name        varchar(100) NOT NULL UNIQUE,
    da_descr       varchar(200),
    da_path        text,
    insert_date    timestamp DEFAULT currenttime(),
    insert_by      varchar(64) DEFAULT current_user,
    modified_date  timestamp,
    modified_by    varchar(64),
    dbrid          serial NOT NULL UNIQUE
);

-- Document trees: the base tree (no table name, exactly one) and its variants per table.
CREATE TABLE dokutrees (
    dtl_id          serial PRIMARY KEY,
    dtl_description varchar(200) NOT NULL,
    dtl_tablename   varchar(100) UNIQUE,
    insert_date     timestamp DEFAULT currenttime(),
    insert_by       varchar(64) DEFAULT current_user,
    modified_date   timestamp,
    modified_by     varchar(64),
    dbrid           serial NOT NULL UNIQUE
);
CREATE UNIQUE INDEX dokutrees_one_base ON dokutrees ((dtl_tablename IS NULL)) WHERE dtl_tablename IS NULL;

-- Nodes of a tree; dtn_parentid is the parent's dtn_id, dtn_nodeid the number that the
-- same node carries in every tree.
CREATE TABLE dokutreenodes (
    dtn_id         serial PRIMARY KEY,
    dtn_dtl_id     integer NOT NULL REFERENCES dokutrees (dtl_id) ON DELETE CASCADE,
    dtn_nodeid     integer NOT NULL CHECK (dtn_nodeid BETWEEN 1 AND 999),
    dtn_parentid   integer REFERENCES dokutreenodes (dtn_id) ON DELETE CASCADE,
    dtn_position   integer,
    dtn_caption    varchar(200),
    dtn_image      integer,
    insert_date    timestamp DEFAULT currenttime(),
    insert_by      varchar(64) DEFAULT current_user,
    modified_date  timestamp,
    modified_by    varchar(64),
    dbrid          serial NOT NULL UNIQUE,
    UNIQUE (dtn_dtl_id, dtn_nodeid)
);

-- Document-type columns the settings window shows beside those the synchronisation reads.
ALTER TABLE dokutypes
    ADD COLUMN dt_parentnodeid_default integer,
    ADD COLUMN dt_txtnr                integer,
    ADD COLUMN dt_archive_hideold      boolean NOT NULL DEFAULT false;

-- Seal scripts: the document type they apply to and the statements run on insert and delete.
ALTER TABLE doksealsql
    ADD COLUMN dss_dt_id     integer,
    ADD COLUMN dss_txt       text,
    ADD COLUMN dss_insertsql text,
    ADD COLUMN dss_deletesql text;

-- Document columns the import and the settings read: the archive a document lies in, its
-- node path in the tree, "add as preview" and "hidden". The former pd_hidden becomes
-- pd_deletable, which the import's "Hidden" sets.
ALTER TABLE picndoku
    ADD COLUMN pd_dmsremotearchiv  varchar(100),
    ADD COLUMN pd_parentnodeident  varchar(200),
    ADD COLUMN pd_print            boolean NOT NULL DEFAULT false,
    ADD COLUMN pd_deletable        boolean NOT NULL DEFAULT false;
UPDATE picndoku SET pd_deletable = pd_hidden WHERE pd_hidden;
ALTER TABLE picndoku DROP COLUMN pd_hidden;
CREATE INDEX picndoku_dmsremotearchiv ON picndoku (pd_dmsremotearchiv);

-- The numeric first column of the first row of a query, NULL without a row. Runs with the
-- caller's rights; callers build the text with quoted names and literals.
CREATE FUNCTION ConditionalExecuteNumeric(p_sql text) RETURNS numeric
LANGUAGE plpgsql AS $$
DECLARE
    v_result numeric;
BEGIN
    IF p_sql IS NULL OR btrim(p_sql) = '' THEN
        RETURN NULL;
    END IF;
    EXECUTE p_sql INTO v_result;
    RETURN v_result;
END $$;

-- Stores a record parameter (keyword) of a record: a new value row for the parameter, or
-- the new value into the existing one when the parameter is exclusive to its record.
-- Returns the row's r_id.
CREATE FUNCTION TSystem.CreateKeyword(p_param varchar, p_table varchar, p_value text, p_dbrid bigint,
                                      p_kategorie varchar, p_descr varchar) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
    v_id integer;
BEGIN
    IF p_param IS NULL OR btrim(p_param) = '' THEN
        RAISE EXCEPTION 'CreateKeyword: kein Parametername';
    END IF;
    IF p_dbrid IS NULL THEN
        RAISE EXCEPTION 'CreateKeyword: keine dbrid für "%"', p_param;
    END IF;
    SELECT r_id INTO v_id FROM RecNoKeyword
        WHERE r_dbrid = p_dbrid AND r_reg_pname = p_param AND r_value IS NOT DISTINCT FROM p_value;
    IF v_id IS NULL THEN
        INSERT INTO RecNoKeyword (r_reg_pname, r_dbrid, r_value, r_kategorie, r_descr)
            VALUES (p_param, p_dbrid, p_value, p_kategorie, p_descr)
            RETURNING r_id INTO v_id;
    END IF;
    RETURN v_id;
END $$;

-- The two switches that tell triggers outside the system an import is writing documents
-- ("DMSImport-DisableTriggers-Date", "-Revision"): set to the importing login, cleared by
-- it. Clearing leaves a switch alone that another login holds, so one user's start-up
-- never re-enables the triggers under another user's running import. Runs with the
-- administrators' rights (see 900_grants.sql): a plain user may run an import.
CREATE FUNCTION tsystem.dmsimport__switch(p_name text, p_on boolean) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    v_login text := lower(session_user::text);
BEGIN
    IF p_name NOT IN ('DMSImport-DisableTriggers-Date', 'DMSImport-DisableTriggers-Revision') THEN
        RAISE EXCEPTION 'dmsimport__switch: unbekannter Schalter "%"', p_name;
    END IF;
    IF p_on THEN
        UPDATE public.settings SET s_inha = v_login, modified_date = public.currenttime(), modified_by = session_user
         WHERE lower(s_vari) = lower(p_name);
        IF NOT FOUND THEN
            INSERT INTO public.settings (s_vari, s_inha, insert_by) VALUES (p_name, v_login, session_user);
        END IF;
    ELSE
        UPDATE public.settings SET s_inha = '', modified_date = public.currenttime(), modified_by = session_user
         WHERE lower(s_vari) = lower(p_name) AND lower(coalesce(s_inha, '')) IN ('', v_login);
    END IF;
END $$;
