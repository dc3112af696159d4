-- Employees with their database logins, and the application's own permission model:
-- a tree of user roles, a tree of permission rules, the rules each role holds and the
-- roles each login holds.

-- Short names (addresses) of people; employees point here with ll_ad_krz.
CREATE TABLE adk (
    dbrid         serial PRIMARY KEY,
    ad_krz        varchar(20) NOT NULL UNIQUE,
    ad_name       varchar(100),
    ad_vorn       varchar(100),
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64)
);

-- Employee directory: the employee number of a login is ll_minr (positive).
CREATE TABLE llv (
    dbrid         serial PRIMARY KEY,
    ll_minr       integer NOT NULL UNIQUE CHECK (ll_minr > 0),
    ll_ad_krz     varchar(20),
    ll_grup       varchar(50),
    ll_abteilung  varchar(50),
    ll_db_usename varchar(64),
    ll_db_login   boolean NOT NULL DEFAULT false,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64)
);
CREATE UNIQUE INDEX llv_db_usename_key ON llv (lower(ll_db_usename)) WHERE coalesce(ll_db_usename, '') <> '';

-- "Vorname Name" of the employee behind a login; the login itself when nobody is known.
CREATE FUNCTION nameAufloesen(p_login varchar) RETURNS varchar
LANGUAGE sql STABLE AS $$
    SELECT coalesce(
        (SELECT nullif(trim(coalesce(ad_vorn, '') || ' ' || coalesce(ad_name, '')), '')
           FROM llv LEFT JOIN adk ON ad_krz = ll_ad_krz
          WHERE lower(ll_db_usename) = lower(p_login)
          LIMIT 1),
        p_login)::varchar;
$$;

-- Role catalog. A login's own role is the non-shared role named like the login.
CREATE TABLE loginrole (
    lro_id        serial PRIMARY KEY,
    lro_parent    integer REFERENCES loginrole (lro_id) ON DELETE CASCADE,
    lro_bez       varchar(100) NOT NULL,
    lro_textnr    integer,
    lro_shared    boolean NOT NULL DEFAULT true,
    lro_desc      text,
    lro_isdbgroup boolean NOT NULL DEFAULT false,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial NOT NULL UNIQUE,
    CHECK (lro_parent IS DISTINCT FROM lro_id)
);
CREATE UNIQUE INDEX loginrole_own_key ON loginrole (lower(lro_bez)) WHERE NOT lro_shared;
INSERT INTO loginrole (lro_id, lro_bez, lro_shared, lro_desc) VALUES (1, 'Alle Benutzer', true, 'Rolle, die jeder Benutzer hat');
SELECT setval(pg_get_serial_sequence('loginrole', 'lro_id'), 100);

-- Rule catalog. ru_type is the rule type's database string, ru_action a bit set of the
-- actions the rule covers (bit n = action n), ru_condition an SQL condition on the record
-- the rule is asked about (data-row and document rules; :login and :minr may be used).
CREATE TABLE rules (
    ru_id         serial PRIMARY KEY,
    ru_parent     integer REFERENCES rules (ru_id) ON DELETE CASCADE,
    ru_bez        varchar(200) NOT NULL,
    ru_textnr     integer,
    ru_type       varchar(20) NOT NULL DEFAULT 'TABLE',
    ru_object     varchar(200),
    ru_subobject  varchar(200),
    ru_action     integer NOT NULL DEFAULT 0 CHECK (ru_action BETWEEN 0 AND 255),
    ru_condition  text,
    ru_forbidden  boolean NOT NULL DEFAULT false,
    ru_isactive   boolean NOT NULL DEFAULT true,
    ru_isvisible  boolean NOT NULL DEFAULT true,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial NOT NULL UNIQUE,
    CHECK (ru_parent IS DISTINCT FROM ru_id)
);
CREATE INDEX rules_type_object ON rules (ru_type, lower(ru_object));

-- Rules held by a role.
CREATE TABLE rolepermissions (
    dbrid     serial PRIMARY KEY,
    rp_lro_id integer NOT NULL REFERENCES loginrole (lro_id) ON DELETE CASCADE,
    rp_ru_id  integer NOT NULL REFERENCES rules (ru_id) ON DELETE CASCADE,
    UNIQUE (rp_lro_id, rp_ru_id)
);

-- Roles held by a database login.
CREATE TABLE userroles (
    dbrid          serial PRIMARY KEY,
    uro_db_usename varchar(64) NOT NULL,
    uro_lro_id     integer NOT NULL REFERENCES loginrole (lro_id) ON DELETE CASCADE
);
CREATE UNIQUE INDEX userroles_key ON userroles (lower(uro_db_usename), uro_lro_id);

-- A role may not end up below itself: the tree functions walk parents, and a cycle would
-- give every walker a role above and below itself. Changes of the tree are checked one
-- transaction after the other (the lock is held to commit): two sessions each closing
-- half a cycle would otherwise each see only their own half.
CREATE FUNCTION loginrole_refuse_cycle() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.lro_parent IS NULL THEN
        RETURN NEW;
    END IF;
    PERFORM pg_advisory_xact_lock(hashtext('loginrole tree'));
    IF EXISTS (
        WITH RECURSIVE above(id, path) AS (
            SELECT NEW.lro_parent, ARRAY[NEW.lro_id]
            UNION ALL
            SELECT r.lro_parent, a.path || a.id FROM loginrole r JOIN above a ON r.lro_id = a.id
             WHERE r.lro_parent IS NOT NULL AND NOT a.id = ANY (a.path)
        )
        SELECT 1 FROM above WHERE id = NEW.lro_id)
    THEN
        RAISE EXCEPTION 'Rolle % kann nicht unter sich selbst stehen', NEW.lro_id
            USING ERRCODE = 'check_violation';
    END IF;
    RETURN NEW;
END $$;
CREATE CONSTRAINT TRIGGER loginrole_no_cycle AFTER INSERT OR UPDATE OF lro_parent, lro_id ON loginrole
    DEFERRABLE INITIALLY IMMEDIATE FOR EACH ROW EXECUTE FUNCTION loginrole_refuse_cycle();

-- The role and every role below it: whoever holds one of these holds the role. The walk
-- remembers its path, so it ends even on a cycle that got past the trigger.
CREATE FUNCTION GetRolesByRoleID(p_lro_id integer) RETURNS TABLE (_lro_id integer, _ebene integer)
LANGUAGE sql STABLE AS $$
    WITH RECURSIVE below(id, ebene, path) AS (
        SELECT lro_id, 0, ARRAY[lro_id] FROM loginrole WHERE lro_id = p_lro_id
        UNION ALL
        SELECT r.lro_id, b.ebene + 1, b.path || r.lro_id FROM loginrole r JOIN below b ON r.lro_parent = b.id
         WHERE NOT r.lro_id = ANY (b.path)
    )
    SELECT id, min(ebene)::integer FROM below GROUP BY id;
$$;

-- The roles whose rules a role holds: itself and every role above it (level 0 the role).
CREATE FUNCTION GetRoleTreeByRoleID(p_lro_id integer) RETURNS TABLE (_lro_id integer, _ebene integer)
LANGUAGE sql STABLE AS $$
    WITH RECURSIVE above(id, parent, ebene, path) AS (
        SELECT lro_id, lro_parent, 0, ARRAY[lro_id] FROM loginrole WHERE lro_id = p_lro_id
        UNION ALL
        SELECT r.lro_id, r.lro_parent, a.ebene + 1, a.path || r.lro_id FROM loginrole r JOIN above a ON r.lro_id = a.parent
         WHERE NOT r.lro_id = ANY (a.path)
    )
    SELECT id, min(ebene)::integer FROM above GROUP BY id;
$$;

-- The roles whose rules a login holds: the roles assigned to it and every role above them
-- (level 0 an assigned role).
CREATE FUNCTION GetRolesByLogin(p_login varchar) RETURNS TABLE (_lro_id integer, _ebene integer)
LANGUAGE sql STABLE AS $$
    SELECT t._lro_id, min(t._ebene)::integer
      FROM userroles, GetRoleTreeByRoleID(uro_lro_id) t
     WHERE lower(uro_db_usename) = lower(p_login)
     GROUP BY t._lro_id;
$$;

-- Every login holds role 1 and its own role (created below role 1 when missing).
CREATE FUNCTION CreateDefaultUserRoles(p_login varchar) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    v_own integer;
BEGIN
    IF coalesce(trim(p_login), '') = '' THEN
        RETURN;
    END IF;
    SELECT lro_id INTO v_own FROM loginrole WHERE NOT lro_shared AND lower(lro_bez) = lower(p_login);
    IF v_own IS NULL THEN
        INSERT INTO loginrole (lro_parent, lro_bez, lro_shared) VALUES (1, p_login, false) RETURNING lro_id INTO v_own;
    END IF;
    INSERT INTO userroles (uro_db_usename, uro_lro_id)
    SELECT p_login, r FROM unnest(ARRAY[1, v_own]) r
     WHERE NOT EXISTS (SELECT 1 FROM userroles WHERE lower(uro_db_usename) = lower(p_login) AND uro_lro_id = r);
END $$;

-- Mirrors the database groups a login belongs to as database-group roles assigned to it,
-- and takes away database-group roles of groups it no longer belongs to.
CREATE FUNCTION SyncGroupsForUserIntoRoles(p_login varchar) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    v_group text;
    v_role integer;
BEGIN
    FOR v_group IN
        SELECT g.rolname FROM pg_roles u JOIN pg_auth_members m ON m.member = u.oid
          JOIN pg_roles g ON g.oid = m.roleid
         WHERE lower(u.rolname) = lower(p_login) AND g.rolname NOT LIKE 'pg\_%'
    LOOP
        SELECT lro_id INTO v_role FROM loginrole WHERE lro_isdbgroup AND lower(lro_bez) = lower(v_group);
        IF v_role IS NULL THEN
            INSERT INTO loginrole (lro_bez, lro_shared, lro_isdbgroup) VALUES (v_group, true, true) RETURNING lro_id INTO v_role;
        END IF;
        INSERT INTO userroles (uro_db_usename, uro_lro_id)
        SELECT p_login, v_role
         WHERE NOT EXISTS (SELECT 1 FROM userroles WHERE lower(uro_db_usename) = lower(p_login) AND uro_lro_id = v_role);
    END LOOP;
    DELETE FROM userroles ur USING loginrole lr
     WHERE lr.lro_id = ur.uro_lro_id AND lr.lro_isdbgroup AND lower(ur.uro_db_usename) = lower(p_login)
       AND NOT EXISTS (SELECT 1 FROM pg_roles u JOIN pg_auth_members m ON m.member = u.oid
                         JOIN pg_roles g ON g.oid = m.roleid
                        WHERE lower(u.rolname) = lower(p_login) AND lower(g.rolname) = lower(lr.lro_bez));
END $$;
