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

CREATE FUNCTION tsystem.settings__set(p_name text, p_value text) RETURNS void
    LANGUAGE plpgsql AS $$
BEGIN
    UPDATE settings SET s_inha = p_value, modified_date = currenttime(), modified_by = current_user
     WHERE lower(s_vari) = lower(p_name);
    IF NOT FOUND THEN
        INSERT INTO settings (s_vari, s_inha) VALUES (p_name, p_value);
    END IF;
END $$;

-- A development database answers true; set by the setting "IsDevelopSystem".
CREATE FUNCTION isdevelopsystem() RETURNS boolean
    LANGUAGE sql STABLE AS $$ SELECT tsystem.settings__getbool('IsDevelopSystem') $$;
