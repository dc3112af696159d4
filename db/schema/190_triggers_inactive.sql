-- Triggers someone switched off: the update window and the SQL console warn while any user
-- trigger of the database is disabled (an update run or a bulk load may have left them so).
CREATE SCHEMA IF NOT EXISTS tsystem;

CREATE OR REPLACE FUNCTION tsystem.database__triggers_inaktiv__get()
RETURNS TABLE (schema_name text, table_name text, trigger_name text)
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT n.nspname::text, c.relname::text, t.tgname::text
      FROM pg_trigger t
      JOIN pg_class c ON c.oid = t.tgrelid
      JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE NOT t.tgisinternal
       AND t.tgenabled = 'D'
       AND n.nspname NOT IN ('pg_catalog', 'information_schema')
     ORDER BY 1, 2, 3
$$;
