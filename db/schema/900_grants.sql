-- Who may write what.
--
-- Every login of the application is a member of the group role "SYS.Tavrin-User";
-- administrators are members of "SYS.Administratoren" as well. Every login reads every
-- table. Writing is denied unless the list below says otherwise: a login writes only the
-- tables its features write. The application checks its own rights (rules, roles) on top.
--
-- Who writes a table (second column of the list):
--   users   every login: working data and what a user's own features store
--   append  every login inserts and reads; rows are never changed; removing them is an
--           administrator's clean-up
--   owner   every login writes its own rows only: the owner column holds the employee
--           number of the login (llv), checked by row-level security; rows of everybody
--           (owner NULL) and rows of others are an administrator's, and so is setting or
--           changing the flags named in the fourth column (a trigger)
--   admins  administrators only: configuration that other users' clients run or rely on
--
-- A table that is not listed, and any table the schema's owner creates later, is read by
-- every login and written by administrators only.
--
-- To add a table: one line in the list below, e.g.
--   ('my_table', 'admins', NULL, NULL, 'what it is; the feature that writes it'),
-- A plain user's feature that must write configuration goes through a function owned by
-- the administrators' role (SECURITY DEFINER with a fixed search_path) that does only that
-- one write; list it in the functions list further below.
DO $$
BEGIN
    BEGIN
        CREATE ROLE "SYS.Tavrin-User" NOLOGIN;
    EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
    END;
    BEGIN
        CREATE ROLE "SYS.Administratoren" NOLOGIN;
    EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
    END;
END $$;

-- Administrators can do whatever a user can.
DO $$
BEGIN
    IF NOT pg_has_role('SYS.Administratoren', 'SYS.Tavrin-User', 'MEMBER') THEN
        GRANT "SYS.Tavrin-User" TO "SYS.Administratoren";
    END IF;
END $$;

CREATE TEMPORARY TABLE table_writers (
    tbl          text PRIMARY KEY,
    writer       text NOT NULL CHECK (writer IN ('users', 'append', 'owner', 'admins')),
    owner_column text,
    admin_flags  text,
    feature      text NOT NULL,
    CHECK ((writer = 'owner') = (owner_column IS NOT NULL))
);

INSERT INTO table_writers (tbl, writer, owner_column, admin_flags, feature) VALUES
    -- table                  who       owner      admin flags             what it holds; who writes it
    ('tlog.dblog',            'append', NULL,      NULL,                   'log records: the log window uploads client log files, the server logs'),
    ('settings',              'admins', NULL,      NULL,                   'settings; a login writes its per-user keys through tsystem.settings__set'),
    ('text0',                 'admins', NULL,      NULL,                   'UI texts: text maintenance, synchronisation'),
    ('fieldalias',            'admins', NULL,      NULL,                   'field aliases and link definitions: system module, synchronisation'),
    ('itemtypes',             'admins', NULL,      NULL,                   'kinds of item-list entries'),
    ('itemlist',              'admins', NULL,      NULL,                   'item-list entries; users add missing ones through itemlist_getitem'),
    ('component_options',     'users',  NULL,      NULL,                   'component options: initial and last filter, filter history, tabs'),
    ('systemsqlstatement',    'admins', NULL,      NULL,                   'named statements every client runs'),
    ('mainmenu',              'admins', NULL,      NULL,                   'main menu: menu editor, menu rights, synchronisation'),
    ('lastvalues',            'users',  NULL,      NULL,                   'remembered values of a login: last inputs, sizes, answers'),
    ('keyboard_layouts',      'admins', NULL,      NULL,                   'on-screen keyboard layouts: layout editor, synchronisation'),
    ('keyboard_shortcuts',    'admins', NULL,      NULL,                   'keyboard shortcuts of the edit controls'),
    ('adk',                   'admins', NULL,      NULL,                   'names of the employees'),
    ('llv',                   'admins', NULL,      NULL,                   'employees and their logins: user administration'),
    ('loginrole',             'admins', NULL,      NULL,                   'roles: user administration'),
    ('rules',                 'admins', NULL,      NULL,                   'permission rules: user administration'),
    ('rolepermissions',       'admins', NULL,      NULL,                   'rules of a role: user administration'),
    ('userroles',             'admins', NULL,      NULL,                   'roles of a login: user administration'),
    ('picndoku',              'users',  NULL,      NULL,                   'documents of records: document import, document store'),
    ('dbupdates',             'admins', NULL,      NULL,                   'update scripts: update form, synchronisation'),
    ('tsystem.view_definitions', 'admins', NULL,   NULL,                   'views the update run drops and creates again'),
    ('runtimeforms',          'admins', NULL,      NULL,                   'runtime forms and scripts: synchronisation'),
    ('f2standard',            'admins', NULL,      NULL,                   'standard F2 queries: synchronisation'),
    ('f2poss',                'admins', NULL,      NULL,                   'F2 look-up definitions: synchronisation'),
    ('f2rck',                 'admins', NULL,      NULL,                   'remark categories of F2 definitions: synchronisation'),
    ('reports',               'admins', NULL,      NULL,                   'reports: synchronisation'),
    ('report_datasets',       'admins', NULL,      NULL,                   'datasets of reports: synchronisation'),
    ('report_afterrep',       'admins', NULL,      NULL,                   'follow-up reports: synchronisation'),
    ('sondfunc',              'admins', NULL,      NULL,                   'special functions: synchronisation'),
    ('olapbisettings',        'admins', NULL,      NULL,                   'analysis settings: synchronisation'),
    ('doksealsql',            'admins', NULL,      NULL,                   'seal scripts of the document store: synchronisation'),
    ('recnogroup',            'admins', NULL,      NULL,                   'record-parameter definitions'),
    ('recnoenums',            'admins', NULL,      NULL,                   'values of enumeration parameters'),
    ('recnokeyword',          'users',  NULL,      NULL,                   'record-parameter values and print flags: context menu'),
    ('record_notes',          'users',  NULL,      NULL,                   'notes of records: context menu'),
    ('scheduling.resource_timeline', 'admins', NULL, NULL,               'planning board rows: written by the planning applications, read by the board'),
    ('scheduling.timeline_entity', 'admins', NULL, NULL,                 'entities of the planning board rows'),
    ('gridlayout',            'owner',  'gl_minr', 'gl_sync',              'grid and tree layouts: a user''s own layouts; global ones by administrators'),
    ('gridfilter',            'owner',  'gf_minr', 'gf_default,gf_sync',   'grid filters: a user''s own filters; global, default and synchronised ones by administrators'),
    ('dosqluserselect',       'admins', NULL,      NULL,                   'stored selects of the select window: administrators, synchronisation'),
    ('adkspco',               'admins', NULL,      NULL,                   'languages of report translations: synchronisation'),
    ('report_links',          'admins', NULL,      NULL,                   'report links: synchronisation'),
    ('report_translations',   'admins', NULL,      NULL,                   'report translations: synchronisation'),
    ('edi',                   'admins', NULL,      NULL,                   'data interchange definitions: synchronisation'),
    ('dokutypes',             'admins', NULL,      NULL,                   'document types: synchronisation'),
    ('recnocommentkategorie', 'admins', NULL,      NULL,                   'record comment categories: synchronisation'),
    ('dokverwaltung',         'admins', NULL,      NULL,                   'document import configurations: document import form'),
    ('dokuarchiv',            'admins', NULL,      NULL,                   'document archives: document-store settings'),
    ('dokutrees',             'admins', NULL,      NULL,                   'document trees: document-store settings'),
    ('dokutreenodes',         'admins', NULL,      NULL,                   'nodes of document trees: document-store settings'),
    ('helpindex',             'admins', NULL,      NULL,                   'help links of items: synchronisation'),
    ('settingsdyn',           'admins', NULL,      NULL,                   'definitions of the dynamic settings dialog: synchronisation, table editor'),
    ('zahlart',               'admins', NULL,      NULL,                   'payment types: payment-type window'),
    ('zahlart_lang',          'admins', NULL,      NULL,                   'texts of payment types per language: payment-type window'),
    ('datarowstate',          'admins', NULL,      NULL,                   'data-row state types offered to standard look-ups'),
    ('sprach',                'admins', NULL,      NULL,                   'language keys of the application'),
    ('belarzu',               'admins', NULL,      NULL,                   'remark texts every client offers: remark-text window'),
    ('op2',                   'users',  NULL,      NULL,                   'operation steps of work plans'),
    ('tablefieldinfo',        'admins', NULL,      NULL,                   'field catalogue: column defaults as the settings dialog sets them'),
    ('feiertag',              'users',  NULL,      NULL,                   'public holidays and company vacation days: company calendar'),
    ('ferien',                'users',  NULL,      NULL,                   'school holidays: company calendar'),
    ('cycles',                'users',  NULL,      NULL,                   'recurring executions: cycle list and editor, their execution'),
    ('cycle_sources',         'admins', NULL,      NULL,                   'kinds of cycle sources and where their rows live'),
    ('cycle_target_list',     'admins', NULL,      NULL,                   'targets a cycle execution may create something in');

-- The employee number of the login (as the client reads it), for row-level security.
CREATE OR REPLACE FUNCTION tsystem.login_minr() RETURNS integer
    LANGUAGE sql STABLE AS $$
    SELECT ll_minr FROM public.llv WHERE lower(ll_db_usename) = lower(session_user::text) ORDER BY ll_minr LIMIT 1
$$;

-- Flags of an owner's row that only administrators set or change (the trigger's arguments
-- name them): a new row of a user has them off, an existing one keeps them.
CREATE OR REPLACE FUNCTION tsystem.admin_flags__check() RETURNS trigger
    LANGUAGE plpgsql AS $$
DECLARE
    v_flag text;
    v_new  jsonb := to_jsonb(NEW);
    v_old  jsonb;
BEGIN
    IF tsystem.login_is_admin() THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'UPDATE' THEN
        v_old := to_jsonb(OLD);
    END IF;
    FOREACH v_flag IN ARRAY TG_ARGV LOOP
        IF (TG_OP = 'INSERT' AND coalesce((v_new ->> v_flag)::boolean, false))
           OR (TG_OP = 'UPDATE' AND (v_new -> v_flag) IS DISTINCT FROM (v_old -> v_flag)) THEN
            RAISE EXCEPTION '%: % setzt nur ein Administrator', TG_TABLE_NAME, v_flag
                USING ERRCODE = 'insufficient_privilege';
        END IF;
    END LOOP;
    RETURN NEW;
END $$;

-- Default deny: every login reads, administrators write; the same for tables created later.
DO $$
DECLARE
    v_schema text;
BEGIN
    FOR v_schema IN
        SELECT nspname FROM pg_namespace
         WHERE nspname NOT LIKE 'pg\_%' AND nspname <> 'information_schema'
    LOOP
        EXECUTE format('GRANT USAGE ON SCHEMA %I TO "SYS.Tavrin-User"', v_schema);
        EXECUTE format('REVOKE ALL ON ALL TABLES IN SCHEMA %I FROM PUBLIC, "SYS.Tavrin-User", "SYS.Administratoren"', v_schema);
        EXECUTE format('GRANT SELECT ON ALL TABLES IN SCHEMA %I TO "SYS.Tavrin-User"', v_schema);
        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %I TO "SYS.Administratoren"', v_schema);
        EXECUTE format('REVOKE ALL ON ALL SEQUENCES IN SCHEMA %I FROM PUBLIC, "SYS.Tavrin-User", "SYS.Administratoren"', v_schema);
        EXECUTE format('GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA %I TO "SYS.Tavrin-User"', v_schema);
        EXECUTE format('GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %I TO "SYS.Administratoren"', v_schema);
        EXECUTE format('GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA %I TO "SYS.Tavrin-User"', v_schema);
        -- Earlier versions of this file let users write future tables of the schema.
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I REVOKE ALL ON TABLES FROM "SYS.Tavrin-User"', v_schema);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I REVOKE ALL ON SEQUENCES FROM "SYS.Tavrin-User"', v_schema);
    END LOOP;
END $$;
ALTER DEFAULT PRIVILEGES GRANT USAGE ON SCHEMAS TO "SYS.Tavrin-User";
ALTER DEFAULT PRIVILEGES GRANT SELECT ON TABLES TO "SYS.Tavrin-User";
ALTER DEFAULT PRIVILEGES GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO "SYS.Administratoren";
ALTER DEFAULT PRIVILEGES GRANT USAGE, SELECT ON SEQUENCES TO "SYS.Tavrin-User";
ALTER DEFAULT PRIVILEGES GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO "SYS.Administratoren";

-- What the list allows beyond that.
DO $$
DECLARE
    w      record;
    v_rel  regclass;
    v_name text;
    v_own  text;
    v_flag text;
    v_user_check text;
    v_policy name;
    v_flags text;
BEGIN
    FOR w IN SELECT * FROM table_writers ORDER BY tbl LOOP
        v_rel := to_regclass(w.tbl);
        IF v_rel IS NULL THEN
            RAISE EXCEPTION '900_grants.sql: Tabelle "%" existiert nicht', w.tbl;
        END IF;
        v_name := replace(w.tbl, '.', '_');
        CASE w.writer
        WHEN 'users' THEN
            EXECUTE format('GRANT INSERT, UPDATE, DELETE ON %s TO "SYS.Tavrin-User"', v_rel);
        WHEN 'append' THEN
            EXECUTE format('GRANT INSERT ON %s TO "SYS.Tavrin-User"', v_rel);
            EXECUTE format('REVOKE UPDATE ON %s FROM "SYS.Administratoren"', v_rel);
        WHEN 'owner' THEN
            EXECUTE format('GRANT INSERT, UPDATE, DELETE ON %s TO "SYS.Tavrin-User"', v_rel);
            EXECUTE format('ALTER TABLE %s ENABLE ROW LEVEL SECURITY', v_rel);
            v_own := quote_ident(w.owner_column);
            v_user_check := format('%s = (SELECT tsystem.login_minr())', v_own);
            -- The flags: set or changed by administrators only; a user's row keeps them.
            v_flags := '';
            FOREACH v_flag IN ARRAY string_to_array(coalesce(w.admin_flags, ''), ',') LOOP
                IF btrim(v_flag) <> '' THEN
                    v_flags := v_flags || CASE WHEN v_flags = '' THEN '' ELSE ', ' END || quote_literal(btrim(v_flag));
                END IF;
            END LOOP;
            EXECUTE format('DROP TRIGGER IF EXISTS %I ON %s', v_name || '_admin_flags', v_rel);
            IF v_flags <> '' THEN
                EXECUTE format('CREATE TRIGGER %I BEFORE INSERT OR UPDATE ON %s FOR EACH ROW '
                               'EXECUTE FUNCTION tsystem.admin_flags__check(%s)', v_name || '_admin_flags', v_rel, v_flags);
            END IF;
            FOR v_policy IN SELECT polname FROM pg_policy WHERE polrelid = v_rel LOOP
                EXECUTE format('DROP POLICY %I ON %s', v_policy, v_rel);
            END LOOP;
            EXECUTE format('CREATE POLICY %I ON %s FOR SELECT USING (true)', v_name || '_read', v_rel);
            EXECUTE format('CREATE POLICY %I ON %s FOR ALL TO "SYS.Administratoren" USING (true) WITH CHECK (true)',
                           v_name || '_admins', v_rel);
            EXECUTE format('CREATE POLICY %I ON %s FOR INSERT TO "SYS.Tavrin-User" WITH CHECK (%s)',
                           v_name || '_own_insert', v_rel, v_user_check);
            EXECUTE format('CREATE POLICY %I ON %s FOR UPDATE TO "SYS.Tavrin-User" USING (%s = (SELECT tsystem.login_minr())) WITH CHECK (%s)',
                           v_name || '_own_update', v_rel, v_own, v_user_check);
            EXECUTE format('CREATE POLICY %I ON %s FOR DELETE TO "SYS.Tavrin-User" USING (%s = (SELECT tsystem.login_minr()))',
                           v_name || '_own_delete', v_rel, v_own);
        ELSE
            NULL; -- admins: the default above
        END CASE;
    END LOOP;
END $$;

-- Functions through which a plain user's feature writes configuration: each is owned by the
-- administrators' role, runs with its rights and a fixed search_path, and does one write.
--   itemlist_getitem(type, group, item)   saving a layout, filter or option of a form adds
--                                         the form's missing item-list entry
--   tsystem.settings__set(name, value)    the settings routines: a login that is no
--                                         administrator writes its own per-user keys only
CREATE TEMPORARY TABLE definer_functions (fn text PRIMARY KEY, feature text NOT NULL);
INSERT INTO definer_functions (fn, feature) VALUES
    ('public.itemlist_getitem(text, text, text)', 'item-list entry of a new layout, filter or option'),
    ('tsystem.settings__set(text, text)',         'a per-user setting of the login'),
    ('tsystem.dmsimport__switch(text, boolean)',  'the document import''s trigger switches of the login');

DO $$
DECLARE
    f record;
BEGIN
    FOR f IN SELECT * FROM definer_functions LOOP
        EXECUTE format('ALTER FUNCTION %s SECURITY DEFINER', f.fn);
        EXECUTE format('ALTER FUNCTION %s SET search_path = pg_catalog, public, pg_temp', f.fn);
        EXECUTE format('ALTER FUNCTION %s OWNER TO "SYS.Administratoren"', f.fn);
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f.fn);
        EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO "SYS.Tavrin-User"', f.fn);
    END LOOP;
END $$;

DROP TABLE definer_functions;
DROP TABLE table_writers;
