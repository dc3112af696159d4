-- Synchronisation with the central sync database: the configuration tables and columns the
-- synchronisation window compares, its helper functions and its settings. The central sync
-- database is built from the same schema, so both sides have the same tables.

-- Columns of the synchronised tables that the sets list and compare.
ALTER TABLE runtimeforms
    ADD COLUMN rtf_modified   timestamp,
    ADD COLUMN rtf_table      varchar(100),
    ADD COLUMN rtf_changetext text,
    ADD COLUMN rtf_blanksql   boolean,
    ADD COLUMN rtf_script     text;
ALTER TABLE sondfunc
    ADD COLUMN sf_txtnr     integer,
    ADD COLUMN sf_modified  timestamp,
    ADD COLUMN sf_sqltable  varchar(100),
    ADD COLUMN sf_formclass varchar(100),
    ADD COLUMN sf_cond      text;
ALTER TABLE f2standard
    ADD COLUMN f2s_modified  timestamp,
    ADD COLUMN f2s_regconfig text,
    ADD COLUMN f2s_drstype   varchar(50);
ALTER TABLE f2poss
    ADD COLUMN vartxtnr       integer,
    ADD COLUMN f2_modified    timestamp,
    ADD COLUMN f2_kunde       varchar(50),
    ADD COLUMN f2_changetext  text,
    ADD COLUMN f2_standardsql text,
    ADD COLUMN f2_groupname   varchar(100),
    ADD COLUMN f2_drstype     varchar(50);
ALTER TABLE picndoku ADD COLUMN pd_modified timestamp;
ALTER TABLE doksealsql ADD COLUMN dss_bez varchar(200);
ALTER TABLE reports
    ADD COLUMN r_modulname   varchar(100),
    ADD COLUMN r_descr       integer,
    ADD COLUMN r_modified    timestamp,
    ADD COLUMN r_minver      varchar(20),
    ADD COLUMN r_changetext  text,
    ADD COLUMN r_sql         text;
ALTER TABLE olapbisettings
    ADD COLUMN obi_bez      varchar(200),
    ADD COLUMN obi_modified timestamp;
ALTER TABLE dosqluserselect ADD COLUMN sus_modified timestamp;
ALTER TABLE fieldalias ADD COLUMN fa_stamp varchar(40);

-- Languages of the report translations.
CREATE TABLE adkspco (
    dbrid         serial PRIMARY KEY,
    s_spco        integer NOT NULL UNIQUE,
    s_spr_key     varchar(10),
    s_spr_name    varchar(100),
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64)
);

-- The modules a report is offered in besides its own.
CREATE TABLE report_links (
    rl_id            serial PRIMARY KEY,
    rl_stamp         varchar(40) NOT NULL UNIQUE DEFAULT gen_random_uuid()::varchar,
    rl_modified      timestamp,
    rl_modulname     varchar(100),
    rl_r_stamp       varchar(40),
    rl_customtxtno   integer,
    rl_customdetail  varchar(200),
    insert_date      timestamp NOT NULL DEFAULT currenttime(),
    insert_by        varchar(64) DEFAULT current_user,
    modified_date    timestamp,
    modified_by      varchar(64),
    dbrid            serial UNIQUE
);

-- Texts of a report's variables per language.
CREATE TABLE report_translations (
    rt_id         serial PRIMARY KEY,
    rt_r_id       integer REFERENCES reports (r_id) ON DELETE CASCADE,
    rt_varname    varchar(100),
    rt_spco       integer,
    rt_text       text,
    rt_kundtext   text,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial UNIQUE
);

-- SettingsDyn, the dynamic settings model, comes with the settings dialog's schema.

-- Electronic data interchange definitions.
CREATE TABLE edi (
    edi_name          varchar(100) PRIMARY KEY,
    edi_text          text,
    edi_sql_statement text,
    insert_date       timestamp NOT NULL DEFAULT currenttime(),
    insert_by         varchar(64) DEFAULT current_user,
    modified_date     timestamp,
    modified_by       varchar(64),
    dbrid             serial UNIQUE
);

-- Document types of the document store.
CREATE TABLE dokutypes (
    dt_id                    integer PRIMARY KEY,
    dt_modified              timestamp,
    dt_descr                 varchar(200),
    dt_abteilung             varchar(100),
    dt_parentnodeid          integer,
    dt_config                text,
    dt_display_limit         integer,
    dt_linkto                varchar(200),
    dt_linkforms             text,
    dt_dokident              varchar(100),
    dt_dbridsql              text,
    dt_relateddokkeyword     varchar(200),
    dt_forcekeyword          boolean,
    dt_sync                  boolean NOT NULL DEFAULT true,
    dt_workflow              text,
    dt_stamp                 varchar(40),
    dt_stamp_save            varchar(40),
    dt_auto_revision         boolean,
    dt_auto_rev_period       integer,
    dt_da_name               varchar(100),
    dt_da_name_archive       varchar(100),
    dt_write_once            boolean,
    dt_archive_default       boolean,
    dt_autoexportpath        text,
    dt_external_dms_dokutype varchar(100),
    insert_date              timestamp NOT NULL DEFAULT currenttime(),
    insert_by                varchar(64) DEFAULT current_user,
    modified_date            timestamp,
    modified_by              varchar(64),
    dbrid                    serial UNIQUE
);

-- Categories of record comments.
CREATE TABLE recnocommentkategorie (
    rck_id        integer PRIMARY KEY,
    rck_column    varchar(100),
    rck_b         varchar(200),
    rck_gruppe    varchar(100),
    rck_mapto     varchar(100),
    rck_modified  timestamp,
    rck_stamp     varchar(40),
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial UNIQUE
);

-- Help links of items (forms, controls).
CREATE TABLE helpindex (
    hi_id         serial PRIMARY KEY,
    hi_item       integer REFERENCES itemlist (il_id) ON DELETE CASCADE,
    hi_helplink   text,
    hi_anker      varchar(200),
    hi_deleted    boolean NOT NULL DEFAULT false,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial UNIQUE
);

-- All texts of a number in one value, so one column shows any language's change.
CREATE FUNCTION text0_GetSync(p_nr integer) RETURNS text
    LANGUAGE sql STABLE AS $$
    SELECT concat_ws(E'\n', t_feld0, t_feld1, t_feld2, t_feld3, t_feld4, t_feld5, t_feld6, t_feld7, t_feld8)
      FROM text0 WHERE t_nr = p_nr
$$;

-- The sync identity of an item's own configuration row (one row per item).
CREATE FUNCTION itemdata_syncid(p_il_id integer) RETURNS text
    LANGUAGE sql STABLE AS $$
    SELECT concat(il_type, '*', il_group, '*', il_item) FROM itemlist WHERE il_id = p_il_id
$$;

-- A foreign server with its options as one text ("name=value " each), for the window's
-- display of foreign tables (read as a row: ".options"); no row for an unknown server.
CREATE FUNCTION tsystem.fdw__get_server_options(p_server varchar, OUT server varchar, OUT options text)
    LANGUAGE sql STABLE AS $$
    SELECT s.srvname::varchar, (SELECT string_agg(o, ' ') || ' ' FROM unnest(s.srvoptions) AS o)
      FROM pg_foreign_server s WHERE s.srvname = p_server
$$;

-- Rows of look-up definitions and reports are kept as deletion marks: a delete through
-- the application marks the row; the two synchronisation connections (application name
-- ending in "-SyncLocal" or "-SyncDB", or tavrin.sync_connection set) delete for real.
CREATE FUNCTION tsystem.sync__delete_as_mark() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF coalesce(current_setting('tavrin.sync_connection', true), '') = 'on'
       OR current_setting('application_name') ~ '-Sync(Local|DB)$' THEN
        RETURN OLD;
    END IF;
    IF TG_TABLE_NAME = 'f2poss' THEN
        UPDATE f2poss SET f2_deleted = true WHERE f2_id = OLD.f2_id;
    ELSE
        UPDATE reports SET r_deleted = true WHERE r_id = OLD.r_id;
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER f2poss__delete_as_mark BEFORE DELETE ON f2poss
    FOR EACH ROW EXECUTE FUNCTION tsystem.sync__delete_as_mark();
CREATE TRIGGER reports__delete_as_mark BEFORE DELETE ON reports
    FOR EACH ROW EXECUTE FUNCTION tsystem.sync__delete_as_mark();

-- Defaults of the synchronisation window: the central host, the synchronisation login and
-- the notification channel both connections listen on. No password: libpq's password
-- file supplies it.
INSERT INTO settings (s_vari, s_inha) VALUES
    ('TFormSyncro.SyncHost', 'localhost'),
    ('TFormSyncro.SyncUser', 'tavrin_sync'),
    ('TFormSyncro.SyncChannel', 'tavrin_sync');

-- The database chooser of the synchronisation window ("‧‧‧"): the databases of the chosen
-- server (dblist, with their kind by the window's masks), then the default central
-- database and the database of the current login with their server. The window takes
-- datname, Server and Port of the chosen row; an empty Server keeps the window's server.
INSERT INTO f2poss (modulname, feldname, pos, f2_query) VALUES
    ('TFormSyncro', 'BtSyncDB', NULL, $q$SELECT d.datname, d."Server", d."Port", d.art
FROM (
    SELECT 1 AS o, l.datname, ''::text AS "Server", ''::text AS "Port",
           CASE WHEN l.datname ~* :sync_mask::text THEN 'Sync'
                WHEN l.datname ~* :drop_mask::text THEN 'Drop'
                WHEN l.datname ~* :develop_mask::text THEN 'Develop'
                ELSE '' END AS art
      FROM unnest(string_to_array(nullif(:dblist::text, ''), ',')) AS l(datname)
    UNION ALL
    SELECT 2, :sync_db::text, :sync_host::text, :sync_port::text, 'Sync-Server'
    UNION ALL
    SELECT 3, :cur_db::text, :cur_host::text, :cur_port::text, 'Anmeldung'
) AS d
ORDER BY d.o, d.datname$q$);
