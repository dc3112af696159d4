-- Database logins and group roles as the user administration sees them: tenants, the
-- groups a role is in, the create-role privilege of administrators, and the guard that
-- keeps every existing login's role 1 and own role.
--
-- A tenant database has the group role "SYS.MANDANT." followed by the database name;
-- logins and groups belong to a tenant by being members of it (directly or through other
-- groups). "SYS.Personaldaten" marks the logins that may see personnel data.

DO $$
BEGIN
    BEGIN
        CREATE ROLE "SYS.Personaldaten" NOLOGIN;
    EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
    END;
END $$;

-- Every group a role is in, directly or through other groups, with the group of the role
-- through which it comes (NULL for a direct membership). The walk keeps its path, so a
-- cycle of memberships ends.
CREATE FUNCTION tsystem.role__groups(p_role oid)
RETURNS TABLE (group_oid oid, via_oid oid, depth integer)
LANGUAGE sql STABLE AS $$
    WITH RECURSIVE up(g, via, depth, path) AS (
        SELECT m.roleid, NULL::oid, 1, ARRAY[p_role, m.roleid]
          FROM pg_auth_members m WHERE m.member = p_role
        UNION ALL
        SELECT m.roleid, coalesce(u.via, u.g), u.depth + 1, u.path || m.roleid
          FROM up u JOIN pg_auth_members m ON m.member = u.g
         WHERE NOT m.roleid = ANY (u.path)
    )
    SELECT DISTINCT ON (g) g, via, depth FROM up ORDER BY g, depth;
$$;

-- The same walk for every role at once, for the lists: one pass over the memberships
-- instead of one per listed role. The list functions below keep their own plan: inlined
-- into a list, the walk's row estimates would have the server compile the whole query to
-- machine code (JIT), which takes far longer than running it.
CREATE FUNCTION tsystem.role__groups__all()
RETURNS TABLE (role_oid oid, group_oid oid, via_oid oid, depth integer)
LANGUAGE sql STABLE AS $$
    WITH RECURSIVE up(r, g, via, depth, path) AS (
        SELECT m.member, m.roleid, NULL::oid, 1, ARRAY[m.member, m.roleid]
          FROM pg_auth_members m
        UNION ALL
        SELECT u.r, m.roleid, coalesce(u.via, u.g), u.depth + 1, u.path || m.roleid
          FROM up u JOIN pg_auth_members m ON m.member = u.g
         WHERE NOT m.roleid = ANY (u.path)
    )
    SELECT DISTINCT ON (r, g) r, g, via, depth FROM up ORDER BY r, g, depth;
$$;

-- Whether a role belongs to the tenant of this database: true for its tenant role and its
-- members, false for a role of another tenant only, NULL for a role of no tenant (or no
-- role of that name).
CREATE FUNCTION role_sys_mandant_is(p_role varchar) RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT CASE
        WHEN r.rolname = 'SYS.MANDANT.' || current_database() THEN true
        WHEN EXISTS (SELECT 1 FROM tsystem.role__groups(r.oid) g JOIN pg_roles t ON t.oid = g.group_oid
                      WHERE t.rolname = 'SYS.MANDANT.' || current_database()) THEN true
        WHEN r.rolname LIKE 'SYS.MANDANT.%' THEN false
        WHEN EXISTS (SELECT 1 FROM tsystem.role__groups(r.oid) g JOIN pg_roles t ON t.oid = g.group_oid
                      WHERE t.rolname LIKE 'SYS.MANDANT.%') THEN false
        END
      FROM (SELECT NULL::oid AS dummy) d
      LEFT JOIN pg_roles r ON r.rolname = p_role;
$$;

-- role_sys_mandant_is for every role at once (the lists join it instead of calling the
-- function per row).
CREATE FUNCTION tsystem.role__tenant__all()
RETURNS TABLE (role_oid oid, rolname name, mandant_is boolean)
LANGUAGE sql STABLE ROWS 2000 SET jit = off AS $$
    SELECT r.oid, r.rolname,
           CASE WHEN r.rolname = 'SYS.MANDANT.' || current_database() OR x.in_own THEN true
                WHEN r.rolname LIKE 'SYS.MANDANT.%' OR x.in_other THEN false
           END
      FROM pg_roles r
      LEFT JOIN (SELECT c.role_oid,
                        bool_or(t.rolname = 'SYS.MANDANT.' || current_database()) AS in_own,
                        bool_or(t.rolname LIKE 'SYS.MANDANT.%') AS in_other
                   FROM tsystem.role__groups__all() c JOIN pg_roles t ON t.oid = c.group_oid
                  GROUP BY c.role_oid) x ON x.role_oid = r.oid;
$$;

-- What the membership editor lists as "in the role": the groups the role is in, directly
-- or through others ("~" and the group; rol_inheritfrom the group it comes through), and
-- the logins that are direct members of it. The server's own roles (pg_...) are left out.
CREATE FUNCTION tsystem.roles__user__groups__get__allcolumns(p_role varchar)
RETURNS TABLE (rolname text, rol_inheritfrom text)
LANGUAGE sql STABLE AS $$
    SELECT '~' || g.rolname::text, v.rolname::text
      FROM pg_roles me
      JOIN tsystem.role__groups(me.oid) x ON true
      JOIN pg_roles g ON g.oid = x.group_oid
      LEFT JOIN pg_roles v ON v.oid = x.via_oid
     WHERE me.rolname = p_role AND g.rolname NOT LIKE 'pg\_%'
    UNION ALL
    SELECT u.rolname::text, NULL::text
      FROM pg_roles me
      JOIN pg_auth_members m ON m.roleid = me.oid
      JOIN pg_roles u ON u.oid = m.member
     WHERE me.rolname = p_role AND u.rolcanlogin AND u.rolname NOT LIKE 'pg\_%'
$$;

CREATE FUNCTION tsystem.roles__user__groups__get(p_role varchar) RETURNS SETOF text
LANGUAGE sql STABLE AS $$
    SELECT rolname FROM tsystem.roles__user__groups__get__allcolumns(p_role);
$$;

-- The user and group lists' "roles_in_roles" for every role at once: the entries of
-- roles__user__groups__get__allcolumns that belong to this tenant or to none, sorted and
-- joined with ";". Roles without such an entry have no row.
CREATE FUNCTION tsystem.roles__in__roles__all()
RETURNS TABLE (role_oid oid, roles_in_roles text)
LANGUAGE sql STABLE ROWS 2000 SET jit = off AS $$
    WITH tenant AS MATERIALIZED (SELECT * FROM tsystem.role__tenant__all()),
    entries AS (
        SELECT c.role_oid, '~' || t.rolname::text AS entry
          FROM tsystem.role__groups__all() c JOIN tenant t ON t.role_oid = c.group_oid
         WHERE t.rolname NOT LIKE 'pg\_%' AND t.mandant_is IS NOT false
        UNION ALL
        SELECT m.roleid, t.rolname::text
          FROM pg_auth_members m
          JOIN tenant t ON t.role_oid = m.member
          JOIN pg_roles u ON u.oid = m.member
         WHERE u.rolcanlogin AND t.rolname NOT LIKE 'pg\_%' AND t.mandant_is IS NOT false
    )
    SELECT role_oid, string_agg(entry, ';' ORDER BY entry) FROM entries GROUP BY role_oid;
$$;

-- Logins inside "SYS.Administratoren" or "SYS.Personaldaten" (directly or through groups).
CREATE FUNCTION tsystem.role__in__createrole__groups(p_role oid) RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT EXISTS (SELECT 1 FROM tsystem.role__groups(p_role) g JOIN pg_roles t ON t.oid = g.group_oid
                    WHERE t.rolname IN ('SYS.Administratoren', 'SYS.Personaldaten'));
$$;

-- Every login inside one of those groups may create logins (user administration).
CREATE FUNCTION tsystem.grant__createrole__privileg__to__rolles() RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
    v_name text;
    v_count integer := 0;
BEGIN
    FOR v_name IN
        SELECT r.rolname FROM pg_roles r
         WHERE r.rolcanlogin AND NOT r.rolcreaterole AND NOT r.rolsuper
           AND r.oid IN (SELECT c.role_oid FROM tsystem.role__groups__all() c JOIN pg_roles t ON t.oid = c.group_oid
                          WHERE t.rolname IN ('SYS.Administratoren', 'SYS.Personaldaten'))
         ORDER BY r.rolname
    LOOP
        EXECUTE format('ALTER ROLE %I CREATEROLE', v_name);
        v_count := v_count + 1;
    END LOOP;
    RETURN v_count;
END $$;

-- Role 1 and a login's own role stay with every login that exists on the server; the
-- window refuses it first, this refuses any other way (a direct DELETE, a cascade).
CREATE FUNCTION userroles_keep_defaults() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'UPDATE' AND NEW.uro_lro_id = OLD.uro_lro_id
       AND lower(NEW.uro_db_usename) = lower(OLD.uro_db_usename) THEN
        RETURN NEW;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolcanlogin AND lower(rolname) = lower(OLD.uro_db_usename)) THEN
        RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    END IF;
    IF OLD.uro_lro_id = 1 THEN
        RAISE EXCEPTION 'Die Rolle 1 kann dem Benutzer % nicht entzogen werden.', OLD.uro_db_usename
            USING ERRCODE = 'integrity_constraint_violation';
    END IF;
    IF EXISTS (SELECT 1 FROM loginrole WHERE lro_id = OLD.uro_lro_id AND NOT lro_shared
                AND lower(lro_bez) = lower(OLD.uro_db_usename)) THEN
        RAISE EXCEPTION 'Die eigene Rolle kann dem Benutzer % nicht entzogen werden.', OLD.uro_db_usename
            USING ERRCODE = 'integrity_constraint_violation';
    END IF;
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END $$;
CREATE TRIGGER userroles_keep_defaults BEFORE DELETE OR UPDATE OF uro_lro_id, uro_db_usename ON userroles
    FOR EACH ROW EXECUTE FUNCTION userroles_keep_defaults();

-- Deleting the role itself would take it along (the assignments cascade).
CREATE FUNCTION loginrole_keep_defaults() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM userroles u JOIN pg_roles r ON r.rolcanlogin AND lower(r.rolname) = lower(u.uro_db_usename)
                WHERE u.uro_lro_id = OLD.lro_id
                  AND (OLD.lro_id = 1 OR (NOT OLD.lro_shared AND lower(OLD.lro_bez) = lower(u.uro_db_usename)))) THEN
        RAISE EXCEPTION 'Die Rolle % gehört einem Benutzer als Rolle 1 oder eigene Rolle und kann nicht gelöscht werden.', OLD.lro_bez
            USING ERRCODE = 'integrity_constraint_violation';
    END IF;
    RETURN OLD;
END $$;
CREATE TRIGGER loginrole_keep_defaults BEFORE DELETE ON loginrole
    FOR EACH ROW EXECUTE FUNCTION loginrole_keep_defaults();
