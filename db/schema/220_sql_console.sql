-- The SQL console: its texts, its completion list and two functions its tests and info
-- page call.

-- Sends a text to a user's channel (lower-case login, default: the current user) as a
-- message notification and raises it as a notice, so a console listening on that
-- channel shows both. Payload: name=value items in double quotes (inner quotes doubled).
CREATE FUNCTION public.tavrin_text(p_text text, p_user text DEFAULT NULL) RETURNS void
    LANGUAGE plpgsql AS $$
BEGIN
    RAISE NOTICE '%', p_text;
    PERFORM pg_notify(lower(coalesce(p_user, current_user)),
                      '"Action=Message";"Type=Custom";"Text=' || replace(coalesce(p_text, ''), '"', '""') || '"');
END
$$;

-- The database's version text as the settings hold it ("00.00.00.00" when none is stored).
CREATE FUNCTION tsystem.tavrinversion() RETURNS text
    LANGUAGE sql STABLE AS $$ SELECT coalesce(nullif(tsystem.settings__gettext('TavrinVersion'), ''), '00.00.00.00') $$;

INSERT INTO text0 (t_nr, t_feld0, t_feld1) VALUES
    (5065, 'SQL-Abfragen', 'SQL queries'),
    (12852, 'Volltext-Filter (alle Spalten)', 'Full-text filter (all columns)')
ON CONFLICT (t_nr) DO NOTHING;

-- Words the console's editor completes (blank, comma or line separated).
INSERT INTO systemsqlstatement (sql_name, sql_descr, sql_sql) VALUES
    ('System.EditSQL.CodeCompletion', 'Wörter der Code-Vervollständigung der SQL-Konsole',
     'SELECT FROM WHERE GROUP BY ORDER HAVING LIMIT OFFSET JOIN LEFT RIGHT INNER OUTER FULL CROSS ON USING
INSERT INTO VALUES UPDATE SET DELETE RETURNING WITH RECURSIVE UNION INTERSECT EXCEPT DISTINCT
CASE WHEN THEN ELSE END COALESCE NULLIF EXISTS BETWEEN ILIKE LIKE SIMILAR
CREATE ALTER DROP TABLE VIEW FUNCTION TRIGGER INDEX SCHEMA SEQUENCE
BEGIN COMMIT ROLLBACK EXPLAIN ANALYZE VERBOSE BUFFERS
string_agg array_agg jsonb_build_object current_setting set_config lang_text tavrin_text');

-- The editor's look-ups: field names (F2 in a memo) and text references (position
-- "lang_text"); the console inserts the chosen row's fieldname or t_nr itself.
INSERT INTO f2poss (modulname, feldname, pos, f2_query) VALUES
    ('TFormSql', 'MemoSql', NULL,
     'SELECT c.column_name::text AS fieldname, c.table_name::text AS tablename, c.data_type::text AS datatype
FROM information_schema.columns c
WHERE c.table_schema = ANY (current_schemas(false))
ORDER BY c.table_name, c.ordinal_position'),
    ('TFormSql', 'MemoSql', 'lang_text',
     'SELECT t_nr, t_feld0 FROM text0 ORDER BY t_nr');
