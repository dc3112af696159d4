-- The item list: one row per (kind, group, item); configuration rows of each kind's own
-- table point to it. Kinds are rows of itemtypes.
CREATE TABLE itemtypes (
    dbrid           serial PRIMARY KEY,
    it_type         varchar(40) NOT NULL UNIQUE,
    it_table        varchar(62),
    it_idfield      varchar(62),
    it_itemfield    varchar(62),
    it_deletedfield varchar(62),
    it_groupname    varchar(62),
    it_itemname     varchar(62),
    it_description  text,
    insert_date     timestamp NOT NULL DEFAULT currenttime(),
    modified_date   timestamp
);

CREATE TABLE itemlist (
    il_id         serial PRIMARY KEY,
    il_type       varchar(40) NOT NULL,
    il_group      varchar(200) NOT NULL,
    il_item       varchar(200),
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64)
);
CREATE UNIQUE INDEX itemlist_type_group_item_key ON itemlist (il_type, il_group, coalesce(il_item, ''));

-- The il_id of a combination; the row is created when it is missing (safe against a
-- concurrent insert of the same combination). Runs with the administrators' rights
-- (900_grants.sql), so a login that may not write itemlist can still add its entry.
CREATE FUNCTION itemlist_getitem(p_type text, p_group text, p_item text) RETURNS integer
    LANGUAGE plpgsql AS $$
DECLARE
    id integer;
BEGIN
    LOOP
        SELECT il_id INTO id FROM itemlist
         WHERE il_type = p_type AND il_group = p_group AND coalesce(il_item, '') = coalesce(p_item, '');
        IF FOUND THEN
            RETURN id;
        END IF;
        BEGIN
            INSERT INTO itemlist (il_type, il_group, il_item, insert_by) VALUES (p_type, p_group, p_item, session_user)
                RETURNING il_id INTO id;
            RETURN id;
        EXCEPTION WHEN unique_violation THEN
            -- someone else created it meanwhile: read it on the next round
        END;
    END LOOP;
END $$;

-- Component options by item, option name and employee number (NULL: for everybody).
CREATE TABLE component_options (
    dbrid         serial UNIQUE,
    co_id         serial PRIMARY KEY,
    co_item       integer NOT NULL REFERENCES itemlist (il_id) ON DELETE CASCADE,
    co_name       varchar(200) NOT NULL,
    co_value      text,
    co_minr       integer,
    co_sync       boolean NOT NULL DEFAULT false,
    sync_id       varchar(80),
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64)
);
CREATE UNIQUE INDEX component_options_key ON component_options (co_item, lower(co_name), coalesce(co_minr, -1));

INSERT INTO itemtypes (it_type, it_table, it_idfield, it_itemfield, it_deletedfield, it_groupname, it_itemname, it_description)
VALUES ('CompOption', 'component_options', 'co_id', 'co_item', NULL, 'Form', 'Component', 'Komponenten-Optionen');

-- Whether any configuration row of a known kind refers to the item.
CREATE FUNCTION itemdata_islinked(p_il_id integer) RETURNS boolean
    LANGUAGE plpgsql STABLE AS $$
DECLARE
    t record;
    linked boolean;
BEGIN
    FOR t IN SELECT DISTINCT it_table, it_itemfield FROM itemtypes
              WHERE it_table IS NOT NULL AND it_itemfield IS NOT NULL
                AND to_regclass(quote_ident(it_table)) IS NOT NULL LOOP
        EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I WHERE %I = $1)', t.it_table, t.it_itemfield)
            INTO linked USING p_il_id;
        IF linked THEN
            RETURN true;
        END IF;
    END LOOP;
    RETURN false;
END $$;

-- The sync identity of an item's configuration row: kind, group, item and name.
CREATE FUNCTION itemdata_syncid(p_il_id integer, p_name text) RETURNS text
    LANGUAGE sql STABLE AS $$
    SELECT concat(il_type, '*', il_group, '*', il_item, '*', p_name) FROM itemlist WHERE il_id = p_il_id
$$;
