-- Named SQL statements with a minimum client version: a client fetches the newest
-- not-deleted row whose minimum version is not above its own version.
CREATE TABLE systemsqlstatement (
    dbrid         serial PRIMARY KEY,
    sql_stamp     timestamp NOT NULL DEFAULT clock_timestamp(),
    sql_name      varchar(200) NOT NULL,
    sql_minver    varchar(20) NOT NULL DEFAULT '00.00.00.00',
    sql_descr     text,
    sql_sql       text,
    sql_sqlselect text,
    sql_macro     text,
    sql_deleted   boolean NOT NULL DEFAULT false,
    sql_modified  timestamp,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64)
);
CREATE UNIQUE INDEX systemsqlstatement_name_minver_key ON systemsqlstatement (sql_name, sql_minver);

-- For each name the newest not-deleted statement a client of the given version may use.
-- Versions are fixed-width texts, so text order is version order.
CREATE FUNCTION systemsqlstatement_version(p_version text)
    RETURNS SETOF systemsqlstatement
    LANGUAGE sql STABLE AS $$
    SELECT DISTINCT ON (sql_name) *
      FROM systemsqlstatement
     WHERE NOT sql_deleted AND sql_minver <= substring(p_version, 1, 11)
     ORDER BY sql_name, sql_minver DESC
$$;
