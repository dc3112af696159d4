-- What the application's logins may do. Every login of the application is a member of
-- the group role "SYS.Tavrin-User"; administrators are members of "SYS.Administratoren"
-- as well. The application checks its own rights (rules, roles); the server grants what
-- a normal user needs to work: read every table, write the working data. The permission
-- model and the main menu are written by administrators only. This file runs last, so it
-- covers every table the files before it created; tables created later by the schema's
-- owner get the same privileges by default.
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

DO $$
DECLARE
    v_schema text;
BEGIN
    FOR v_schema IN
        SELECT nspname FROM pg_namespace
         WHERE nspname NOT LIKE 'pg\_%' AND nspname <> 'information_schema'
    LOOP
        EXECUTE format('GRANT USAGE ON SCHEMA %I TO "SYS.Tavrin-User"', v_schema);
        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %I TO "SYS.Tavrin-User"', v_schema);
        EXECUTE format('GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %I TO "SYS.Tavrin-User"', v_schema);
        EXECUTE format('GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA %I TO "SYS.Tavrin-User"', v_schema);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO "SYS.Tavrin-User"', v_schema);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO "SYS.Tavrin-User"', v_schema);
    END LOOP;
END $$;

-- The permission model and the main menu: read by everyone, written by administrators.
REVOKE INSERT, UPDATE, DELETE ON rules, rolepermissions, userroles, loginrole, mainmenu FROM "SYS.Tavrin-User";
GRANT SELECT, INSERT, UPDATE, DELETE ON rules, rolepermissions, userroles, loginrole, mainmenu TO "SYS.Administratoren";
