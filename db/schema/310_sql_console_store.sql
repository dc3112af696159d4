-- The SQL console's stored state: each login's tabs, notes, parameter history and options
-- live in the settings table under keys made of the login name and a console key
-- ("alicelast_sql3"). Tab texts can hold secrets, so only that login reads or writes them.

-- The login a console key belongs to (lower case), NULL for any other key. The console
-- keys all start with "last_sql" or "~last_sql" and none continues with that text again,
-- so a key splits into login and console key in at most one way.
CREATE FUNCTION tsystem.settings__console_login(p_name text) RETURNS text
    LANGUAGE sql IMMUTABLE AS $$
    SELECT (regexp_match(lower(p_name),
        '^(.+)(last_sql(?:[0-9]*|notizen|page|_paramspage|_params|_params_curwidth|_params_oldwidth'
        '|_savecolumnwidth|_columnwidth|stayontop)'
        '|~last_sql_(?:doubleclickiszoom|zoomwithcontrol|noisolatedconnect|queryinthreads|queryisclass'
        '|dialogexceptions|memomode|displaylabels|customizelabels|showhiddenfields|showcontrolfields))$'))[1]
$$;

ALTER TABLE settings ENABLE ROW LEVEL SECURITY;
CREATE POLICY settings_console_own ON settings FOR ALL
    USING (tsystem.settings__console_login(s_vari) IS NULL
           OR tsystem.settings__console_login(s_vari) = lower(session_user::text))
    WITH CHECK (tsystem.settings__console_login(s_vari) IS NULL
                OR tsystem.settings__console_login(s_vari) = lower(session_user::text));

-- The settings routine as before, and a login that is no administrator also writes its own
-- console keys.
CREATE OR REPLACE FUNCTION tsystem.settings__set(p_name text, p_value text) RETURNS void
    LANGUAGE plpgsql AS $$
DECLARE
    v_own text := '~' || lower(session_user::text);
BEGIN
    IF coalesce(btrim(p_name), '') = '' THEN
        RAISE EXCEPTION 'settings__set: kein Name der Einstellung';
    END IF;
    IF NOT tsystem.login_is_admin()
       AND (length(p_name) <= length(v_own) OR lower(right(p_name, length(v_own))) <> v_own)
       AND tsystem.settings__console_login(p_name) IS DISTINCT FROM lower(session_user::text) THEN
        RAISE EXCEPTION 'Einstellung "%" darf nur ein Administrator ändern', p_name
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    UPDATE public.settings SET s_inha = p_value, modified_date = public.currenttime(), modified_by = session_user
     WHERE lower(s_vari) = lower(p_name);
    IF NOT FOUND THEN
        INSERT INTO public.settings (s_vari, s_inha, insert_by) VALUES (p_name, p_value, session_user);
    END IF;
END $$;

-- Text 31209 has no row: the update window and the console word their trigger question
-- differently, and each keeps its own wording as the default.
INSERT INTO text0 (t_nr, t_feld0, t_feld1) VALUES
    (17213, '*', '*'),
    (31169, 'In pgAdmin öffnen', 'Open in pgAdmin'),
    (31200, 'In pgAdmin öffnen (DBUpdates mit Trigger/Views/DBRID)', 'Open in pgAdmin (DB updates with triggers/views/DBRID)'),
    (31208, E'DBRID wurde nicht ausgeführt.\nJetzt ausführen?', E'DBRID has not been run.\nRun it now?'),
    (31210, E'Alle Views sind gelöscht.\nJetzt erstellen?', E'All views are dropped.\nCreate them now?')
ON CONFLICT (t_nr) DO NOTHING;

-- The external database tool: absolute paths to try first (one a line), then the program
-- name looked up under $PG and on PATH.
INSERT INTO settings (s_vari, s_inha) VALUES
    ('TFormSql.DBToolPaths', ''),
    ('TFormSql.DBToolName', 'pgadmin4')
ON CONFLICT DO NOTHING;

-- The console's look-ups of named statements (opened as cached dataset when the row has
-- a select statement) and of the cache views that cached datasets left in the database.
INSERT INTO f2poss (modulname, feldname, pos, f2_query) VALUES
    ('TFormSql', 'miStandardSQL', NULL,
     'SELECT DISTINCT ON (sql_name) sql_name, sql_descr, coalesce(btrim(sql_sqlselect), '''') <> '''' AS "SelectSQL"
FROM systemsqlstatement
WHERE NOT sql_deleted
ORDER BY sql_name, sql_minver DESC'),
    ('TFormSql', 'miCachedQueries', NULL,
     'SELECT schemaname || ''.'' || matviewname AS "CacheViewName", pg_size_pretty(pg_total_relation_size(format(''%I.%I'', schemaname, matviewname)::regclass)) AS size
FROM pg_matviews
WHERE matviewname LIKE ''cache\_%''
ORDER BY 1');
