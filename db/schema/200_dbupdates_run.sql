-- What the update form runs around the update scripts: the done mark, the row-id step,
-- switching all triggers and views, the 90-day filter of the list, the standard look-ups
-- of its columns and its settings.

-- Audit columns of the scripts come from the database. A transfer from the sync database
-- brings its own time stamps, and marking a script done is no change of the script, so
-- neither touches them.
CREATE FUNCTION tsystem.dbupdates__audit() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        NEW.insert_by := coalesce(NEW.insert_by, session_user::text);
        NEW.insert_date := coalesce(NEW.insert_date, public.currenttime());
        RETURN NEW;
    END IF;
    IF NEW.modified_date IS DISTINCT FROM OLD.modified_date THEN
        RETURN NEW;
    END IF;
    IF (to_jsonb(NEW) - 'upd_donedat') IS NOT DISTINCT FROM (to_jsonb(OLD) - 'upd_donedat') THEN
        RETURN NEW;
    END IF;
    NEW.modified_by := session_user::text;
    NEW.modified_date := public.currenttime();
    RETURN NEW;
END $$;
CREATE TRIGGER dbupdates_audit BEFORE INSERT OR UPDATE ON dbupdates
    FOR EACH ROW EXECUTE FUNCTION tsystem.dbupdates__audit();

-- Sets or clears the done date: 'done' (the script ran; sent inside its transaction),
-- 'close' (no SQL, or marked by hand), 'clear' (open again), 'doneall' (every open script,
-- without a row). A row that is not there is an error, so a lost row is never taken as
-- marked.
CREATE FUNCTION tsystem.dbupdates__donedate__set(p_dbrid bigint, p_action text) RETURNS void
    LANGUAGE plpgsql AS $$
BEGIN
    CASE lower(coalesce(p_action, ''))
    WHEN 'done', 'close' THEN
        UPDATE public.dbupdates SET upd_donedat = public.currenttime() WHERE dbrid = p_dbrid;
    WHEN 'clear' THEN
        UPDATE public.dbupdates SET upd_donedat = NULL WHERE dbrid = p_dbrid;
    WHEN 'doneall' THEN
        UPDATE public.dbupdates SET upd_donedat = public.currenttime() WHERE upd_donedat IS NULL;
        RETURN;
    ELSE
        RAISE EXCEPTION 'DBUPDATE_SetDoneDate: unbekannte Aktion "%"', p_action;
    END CASE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'DBUPDATE_SetDoneDate: DBUpdate mit DBRID % nicht gefunden', p_dbrid
            USING ERRCODE = 'no_data_found';
    END IF;
END $$;

-- The ids the list shows with "Älter als 90 Tage ausblenden": scripts that are open,
-- locked or changed (inserted, edited, run) within 90 days, and every group above them.
CREATE FUNCTION dbupdates__filtered__nodes__upd_ids__get() RETURNS SETOF varchar
    LANGUAGE sql STABLE AS $$
    WITH RECURSIVE shown AS (
        SELECT upd_id, upd_parent
          FROM public.dbupdates
         WHERE upd_donedat IS NULL OR upd_sperr
            OR greatest(insert_date, modified_date, upd_donedat) >= public.currenttime() - interval '90 days'
        UNION
        SELECT p.upd_id, p.upd_parent
          FROM public.dbupdates p JOIN shown s ON p.upd_id = s.upd_parent
    )
    SELECT upd_id FROM shown
$$;

-- Triggers of the whole database (the commands of the update form). Disabled triggers
-- stay disabled across sessions, so the setting "triggersdisabled" tells every client.
CREATE FUNCTION tsystem.triggers__all__switch(p_enable boolean) RETURNS void
    LANGUAGE plpgsql AS $$
DECLARE
    t record;
BEGIN
    FOR t IN
        SELECT DISTINCT c.oid::regclass AS rel
          FROM pg_trigger g
          JOIN pg_class c ON c.oid = g.tgrelid
          JOIN pg_namespace n ON n.oid = c.relnamespace
         WHERE NOT g.tgisinternal
           AND n.nspname NOT LIKE 'pg\_%' AND n.nspname <> 'information_schema'
           AND (g.tgenabled = 'D') = p_enable
    LOOP
        EXECUTE format('ALTER TABLE %s %s TRIGGER USER', t.rel, CASE WHEN p_enable THEN 'ENABLE' ELSE 'DISABLE' END);
    END LOOP;
    PERFORM tsystem.settings__set('triggersdisabled', CASE WHEN p_enable THEN 'F' ELSE 'T' END);
END $$;

CREATE FUNCTION tsystem.triggers__all__disable() RETURNS void
    LANGUAGE sql AS $$ SELECT tsystem.triggers__all__switch(false) $$;

-- Also undoes the per-script switch below, so a script may turn its triggers on again.
CREATE FUNCTION tsystem.triggers__all__enable() RETURNS void
    LANGUAGE plpgsql AS $$
BEGIN
    IF current_setting('session_replication_role') <> 'origin' THEN
        PERFORM set_config('session_replication_role', 'origin', true);
    END IF;
    PERFORM tsystem.triggers__all__switch(true);
END $$;

-- Triggers off for one update script: only for the script's own transaction, so an update
-- that breaks off leaves nothing disabled. Needs the rights of the update login (superuser).
CREATE FUNCTION tsystem.triggers__dbupdate__disable() RETURNS void
    LANGUAGE sql AS $$ SELECT set_config('session_replication_role', 'replica', true) $$;
CREATE FUNCTION tsystem.triggers__dbupdate__enable() RETURNS void
    LANGUAGE sql AS $$ SELECT set_config('session_replication_role', 'origin', true) $$;

-- Views that update scripts may drop and that are created again afterwards: their
-- definitions live here, in the order they are created.
CREATE TABLE tsystem.view_definitions (
    vd_id         serial PRIMARY KEY,
    vd_schema     varchar(63) NOT NULL DEFAULT 'public',
    vd_name       varchar(63) NOT NULL,
    vd_order      integer NOT NULL DEFAULT 0,
    vd_sql        text NOT NULL,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    UNIQUE (vd_schema, vd_name)
);

CREATE FUNCTION tsystem.views__all__drop() RETURNS void
    LANGUAGE plpgsql AS $$
DECLARE
    v record;
BEGIN
    FOR v IN SELECT vd_schema, vd_name FROM tsystem.view_definitions ORDER BY vd_order DESC, vd_id DESC LOOP
        EXECUTE format('DROP VIEW IF EXISTS %I.%I CASCADE', v.vd_schema, v.vd_name);
    END LOOP;
END $$;

CREATE FUNCTION tsystem.views__all__create() RETURNS void
    LANGUAGE plpgsql AS $$
DECLARE
    v record;
BEGIN
    FOR v IN SELECT vd_schema, vd_name, vd_sql FROM tsystem.view_definitions ORDER BY vd_order, vd_id LOOP
        EXECUTE format('CREATE OR REPLACE VIEW %I.%I AS %s', v.vd_schema, v.vd_name, v.vd_sql);
    END LOOP;
END $$;

-- True when every registered view exists.
CREATE FUNCTION tsystem.views__all__exist() RETURNS boolean
    LANGUAGE sql STABLE AS $$
    SELECT NOT EXISTS (SELECT 1 FROM tsystem.view_definitions d
                        WHERE to_regclass(format('%I.%I', d.vd_schema, d.vd_name)) IS NULL)
$$;

-- The row-id step: every table column "dbrid" gets a default from its own sequence (tables
-- that scripts created without one), the sequence set past the highest id. Clears the
-- setting DoCREATEIDFIELD. The quick form only looks at tables without a default.
CREATE FUNCTION tsystem.dbrid__create(p_all boolean) RETURNS integer
    LANGUAGE plpgsql AS $$
DECLARE
    t     record;
    v_seq text;
    n     integer := 0;
BEGIN
    FOR t IN
        SELECT c.oid::regclass AS rel, n.nspname, c.relname, a.atthasdef
          FROM pg_attribute a
          JOIN pg_class c ON c.oid = a.attrelid AND c.relkind IN ('r', 'p')
          JOIN pg_namespace n ON n.oid = c.relnamespace
         WHERE a.attname = 'dbrid' AND NOT a.attisdropped AND a.attnum > 0
           AND n.nspname NOT LIKE 'pg\_%' AND n.nspname <> 'information_schema'
           AND (p_all OR NOT a.atthasdef)
    LOOP
        v_seq := pg_get_serial_sequence(t.rel::text, 'dbrid');
        IF v_seq IS NULL THEN
            v_seq := format('%I.%I', t.nspname, left(t.relname, 50) || '_dbrid_seq');
            EXECUTE format('CREATE SEQUENCE IF NOT EXISTS %s', v_seq);
            EXECUTE format('ALTER TABLE %s ALTER COLUMN dbrid SET DEFAULT nextval(%L)', t.rel, v_seq);
            n := n + 1;
        END IF;
        EXECUTE format('SELECT setval(%L, greatest(coalesce((SELECT max(dbrid)::bigint FROM %s), 0), 1))', v_seq, t.rel);
    END LOOP;
    PERFORM tsystem.settings__set('DoCREATEIDFIELD', 'F');
    RETURN n;
END $$;

CREATE FUNCTION tsystem.dbrid__all__create() RETURNS integer
    LANGUAGE sql AS $$ SELECT tsystem.dbrid__create(true) $$;
CREATE FUNCTION tsystem.dbrid__quick__create() RETURNS integer
    LANGUAGE sql AS $$ SELECT tsystem.dbrid__create(false) $$;

-- The statements of the update run (one statement per line where the run executes them
-- line by line).
INSERT INTO systemsqlstatement (sql_name, sql_descr, sql_sql) VALUES
    ('DBRID_DBUpdateBeforeAll', 'Vor allen DBUpdates: Views löschen',
     'SELECT TSystem.views__all__drop();'),
    ('DBRID_DBUpdateBefore', 'Vor einem DBUpdate, in seiner Transaktion: Trigger aus',
     'SELECT TSystem.triggers__dbupdate__disable();'),
    ('DBRID_DBUpdateAfter', 'Nach einem DBUpdate, in seiner Transaktion: Trigger wieder an',
     'SELECT TSystem.triggers__dbupdate__enable();'),
    ('DBRID_Execute', 'DBRID nach allen DBUpdates',
     E'SELECT TSystem.dbrid__all__create();\nSELECT TSystem.views__all__create();\nSELECT TSystem.triggers__all__enable();'),
    ('DBRID_ExecuteQuick', 'DBRID (schnell) nach einem einzelnen DBUpdate',
     E'SELECT TSystem.dbrid__quick__create();\nSELECT TSystem.views__all__create();'),
    ('DBRID_AfterCheck_Once_RE', 'Einzeln ausgeführt: Tabellen geändert, abhängige Views neu',
     '(?i)\b(alter|drop)\s+table\b'),
    ('DBRID_AfterRepair_Once', 'Views neu erstellen',
     'SELECT TSystem.views__all__create();'),
    ('DBRID_SqlNeedsDBRID_RE', 'SQL, nach dem der DBRID-Schritt nötig ist',
     '(?i)\bcreate\s+table\b|\badd\s+(column\s+)?dbrid\b'),
    ('DBRID_ViewsExistsCheck', 'Ob alle Views existieren',
     'SELECT TSystem.views__all__exist();'),
    ('DBUPDATE_SetDoneDate', 'Einspieldatum setzen/löschen (done, close, clear, doneall)',
     'SELECT TSystem.dbupdates__donedate__set(:dbrid, :action);');

-- The standard look-ups of the columns upd_minver (5) and upd_kunde (10).
-- Fixed stamps: the synchronisation knows a row by its stamp.
INSERT INTO f2standard (f2s_id, f2s_stamp, f2s_name, f2s_query) VALUES
    (5, 'f2standard-5', 'DBUpdate-Versionen',
     'SELECT DISTINCT upd_minver FROM dbupdates WHERE coalesce(upd_minver, '''') <> '''' ORDER BY upd_minver DESC'),
    (10, 'f2standard-10', 'Kunden',
     E'SELECT DISTINCT kunde FROM (SELECT upper(trim(upd_kunde)) AS kunde FROM dbupdates\n'
     '  UNION SELECT upper(trim(tsystem.settings__gettext(''Kunde'')))) k WHERE coalesce(kunde, '''') <> '''' ORDER BY 1');
SELECT setval(pg_get_serial_sequence('f2standard', 'f2s_id'), greatest((SELECT max(f2s_id) FROM f2standard), 10));

-- Settings of the update form. No password is ever stored here (every user reads this
-- table): for the update login and the sync login libpq's password file or service gives
-- it, else the user types it.
INSERT INTO settings (s_vari, s_inha) VALUES
    ('DoCREATEIDFIELD', 'F'),
    ('triggersdisabled', 'F'),
    ('DBUpdates.UpdateLoginUser', 'postgres'),
    ('DBUpdates.IssueUrlPrefix', ''),
    ('DBUpdates.CIUrl', ''),
    ('DBUpdates.SyncHost', 'localhost'),
    ('DBUpdates.SyncLogin', 'postgres');
