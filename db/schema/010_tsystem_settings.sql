-- Basic helpers every later file may call, and the settings store.
CREATE SCHEMA tsystem;

-- ifthen(condition, a, b): the SQL form of a conditional expression used inside statements.
CREATE FUNCTION ifthen(cond boolean, a anyelement, b anyelement) RETURNS anyelement
    LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN cond THEN a ELSE b END $$;

-- The database's notion of "now" (one place to change when the server runs in another zone).
CREATE FUNCTION currenttime() RETURNS timestamp
    LANGUAGE sql STABLE AS $$ SELECT localtimestamp(0)::timestamp $$;

-- Settings: one value per key; per-user keys end in a tilde and the user name.
CREATE TABLE settings (
    dbrid         serial PRIMARY KEY,
    s_vari        varchar(200) NOT NULL,
    s_inha        text,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64)
);
CREATE UNIQUE INDEX settings_s_vari_key ON settings (lower(s_vari));

CREATE FUNCTION tsystem.settings__get(p_name text) RETURNS text
    LANGUAGE sql STABLE AS $$ SELECT s_inha FROM settings WHERE lower(s_vari) = lower(p_name) $$;

CREATE FUNCTION tsystem.settings__gettext(p_name text) RETURNS text
    LANGUAGE sql STABLE AS $$ SELECT coalesce(tsystem.settings__get(p_name), '') $$;

-- Booleans are stored as text; anything that reads as true counts ("T", "1", "true", "yes", "Y").
CREATE FUNCTION tsystem.settings__getbool(p_name text) RETURNS boolean
    LANGUAGE sql STABLE AS $$
    SELECT coalesce(upper(trim(tsystem.settings__get(p_name))) IN ('T', 'TRUE', '1', 'Y', 'YES', 'J', 'JA'), false)
$$;

-- Whether the login of the session is an administrator: a superuser or a member of the
-- administrators' role (created with the grants, 900_grants.sql).
CREATE FUNCTION tsystem.login_is_admin() RETURNS boolean
    LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN coalesce((SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = session_user), false) THEN true
                WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'SYS.Administratoren')
                THEN pg_catalog.pg_has_role(session_user, 'SYS.Administratoren', 'MEMBER')
                ELSE false END
$$;

-- Writes a setting. It runs with the administrators' rights (900_grants.sql), as other
-- clients rely on most settings: a login that is no administrator writes only its own
-- per-user keys (ending in a tilde and its login).
CREATE FUNCTION tsystem.settings__set(p_name text, p_value text) RETURNS void
    LANGUAGE plpgsql AS $$
DECLARE
    v_own text := '~' || lower(session_user::text);
BEGIN
    IF coalesce(btrim(p_name), '') = '' THEN
        RAISE EXCEPTION 'settings__set: kein Name der Einstellung';
    END IF;
    IF NOT tsystem.login_is_admin()
       AND (length(p_name) <= length(v_own) OR lower(right(p_name, length(v_own))) <> v_own) THEN
        RAISE EXCEPTION 'Einstellung "%" darf nur ein Administrator ändern', p_name
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    UPDATE public.settings SET s_inha = p_value, modified_date = public.currenttime(), modified_by = session_user
     WHERE lower(s_vari) = lower(p_name);
    IF NOT FOUND THEN
        INSERT INTO public.settings (s_vari, s_inha, insert_by) VALUES (p_name, p_value, session_user);
    END IF;
END $$;

-- A development database answers true; set by the setting "IsDevelopSystem".
CREATE FUNCTION isdevelopsystem() RETURNS boolean
    LANGUAGE sql STABLE AS $$ SELECT tsystem.settings__getbool('IsDevelopSystem') $$;
