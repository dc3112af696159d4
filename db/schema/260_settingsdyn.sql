-- Definitions of the dynamic settings dialog: a tree of menu entries, pages, groups and
-- controls; value controls name the setting (table settings) they edit. The rows reach a
-- customer database by synchronisation; the client only reads them.
CREATE TABLE settingsdyn (
    dbrid           serial,
    sd_id           integer PRIMARY KEY,
    sd_name         text NOT NULL DEFAULT '',
    sd_vartxtnr     integer,
    sd_parentid     integer NOT NULL DEFAULT 0,
    sd_settingstype text,
    sd_settingsname text,
    sd_config       text,
    sd_type         text,
    sd_deleted      boolean NOT NULL DEFAULT false,
    insert_date     timestamp NOT NULL DEFAULT currenttime(),
    insert_by       varchar(64) DEFAULT current_user,
    modified_date   timestamp,
    modified_by     varchar(64)
);
CREATE UNIQUE INDEX settingsdyn_dbrid_key ON settingsdyn (dbrid);
CREATE INDEX settingsdyn_sd_parentid ON settingsdyn (sd_parentid);

-- One value of an INI text: the line "key=value" of the section [section] (names without
-- regard to case); NULL when the section or the key is missing. Linear in the text.
CREATE FUNCTION tsystem.ini__value(p_text text, p_section text, p_key text) RETURNS text
    LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    v_line   text;
    v_in     boolean := false;
    v_pos    integer;
BEGIN
    IF p_text IS NULL OR p_section IS NULL OR p_key IS NULL THEN
        RETURN NULL;
    END IF;
    FOREACH v_line IN ARRAY regexp_split_to_array(p_text, E'\r?\n') LOOP
        v_line := btrim(v_line);
        IF v_line LIKE '[%]' THEN
            v_in := lower(btrim(substr(v_line, 2, length(v_line) - 2))) = lower(p_section);
        ELSIF v_in THEN
            v_pos := strpos(v_line, '=');
            IF v_pos > 0 AND lower(btrim(left(v_line, v_pos - 1))) = lower(p_key) THEN
                RETURN substr(v_line, v_pos + 1);
            END IF;
        END IF;
    END LOOP;
    RETURN NULL;
END $$;

-- The objects of other modules the settings pages touch: the receipt number sequence of
-- the cash desk, the unit default of the operation steps and the field catalogue entry
-- that mirrors it.
CREATE SEQUENCE IF NOT EXISTS belkopf_be_bnr_kasse_seq;

CREATE TABLE IF NOT EXISTS op2 (
    dbrid       serial PRIMARY KEY,
    o2_zeinh_tr integer DEFAULT 1
);

CREATE TABLE IF NOT EXISTS tablefieldinfo (
    dbrid     serial PRIMARY KEY,
    tablename text NOT NULL,
    field     text NOT NULL,
    def       text,
    UNIQUE (tablename, field)
);
INSERT INTO tablefieldinfo (tablename, field, def) VALUES ('op2', 'o2_zeinh_tr', '1');

-- The address the settings dialog's address datasets stand on.
INSERT INTO adk (ad_krz, ad_name) VALUES ('#', 'Einstellungen') ON CONFLICT (ad_krz) DO NOTHING;

-- The two statements of the dialog. The full list comes depth first (every parent before
-- its children, siblings by id), restricted to the items of one module when :modul is
-- given (the items whose own or inherited link names it, and their ancestors). The link
-- name and its read-only flag come from the section :section of sd_config. sd_mainparent
-- is the nearest menu entry above the item (0 for none).
INSERT INTO systemsqlstatement (sql_name, sql_descr, sql_sql) VALUES
('TFormEinstellungenDyn.SQL_MenuItems_Get', 'Dynamische Einstellungen: alle Einträge, Eltern vor Kindern',
$sql$WITH RECURSIVE
  live AS (
    SELECT sd.*,
           tsystem.ini__value(sd_config, :section, :modul_name) AS link_name,
           coalesce(upper(btrim(tsystem.ini__value(sd_config, :section, :modul_readonly)))
                    IN ('T', 'TRUE', '1', 'Y', 'YES', 'J', 'JA'), false) AS link_readonly
      FROM settingsdyn sd
     WHERE NOT sd_deleted
  ),
  tree AS (
    SELECT l.*, ARRAY[l.sd_id] AS path,
           0 AS sd_mainparent, l.link_name AS inherited_link
      FROM live l
     WHERE l.sd_parentid = 0 OR NOT EXISTS (SELECT 1 FROM live p WHERE p.sd_id = l.sd_parentid)
    UNION ALL
    SELECT c.*, t.path || c.sd_id,
           CASE WHEN lower(t.sd_type) = 'menuitem' THEN t.sd_id ELSE t.sd_mainparent END,
           coalesce(c.link_name, t.inherited_link)
      FROM live c JOIN tree t ON c.sd_parentid = t.sd_id
     WHERE c.sd_id <> ALL (t.path) AND cardinality(t.path) < 64
  ),
  wanted AS (
    SELECT DISTINCT unnest(path) AS sd_id FROM tree
     WHERE coalesce(:modul, '') = '' OR lower(inherited_link) = lower(:modul)
  )
SELECT t.sd_id, t.sd_name, t.sd_vartxtnr, t.sd_parentid, t.sd_mainparent, t.sd_settingstype,
       t.sd_settingsname, t.sd_config, t.sd_type,
       coalesce(t.link_readonly, false) AS sd_readonly, coalesce(t.link_name, '') AS sd_link
  FROM tree t
 WHERE t.sd_id IN (SELECT sd_id FROM wanted)
 ORDER BY t.path$sql$),
('TFormEinstellungenDyn.SQL_Childs_Get', 'Dynamische Einstellungen: die Einträge einer Seite, Eltern vor Kindern',
$sql$WITH RECURSIVE tree AS (
    SELECT sd.*, ARRAY[sd.sd_id] AS path
      FROM settingsdyn sd
     WHERE sd.sd_parentid = :id AND NOT sd.sd_deleted AND sd.sd_id <> :id
       AND lower(coalesce(sd.sd_type, '')) NOT IN ('menuitem', 'group')
    UNION ALL
    SELECT c.*, t.path || c.sd_id
      FROM settingsdyn c JOIN tree t ON c.sd_parentid = t.sd_id
     WHERE NOT c.sd_deleted AND c.sd_id <> ALL (t.path) AND cardinality(t.path) < 64
       AND lower(coalesce(c.sd_type, '')) NOT IN ('menuitem', 'group')
  )
SELECT sd_id, sd_name, sd_vartxtnr, sd_parentid, sd_settingstype, sd_settingsname, sd_config, sd_type
  FROM tree
 ORDER BY path$sql$);

-- Boolean settings as the client stores them ("T" or "F"), for statements that pass a
-- Boolean (the document-store page's import defaults).
CREATE FUNCTION tsystem.settings__set(p_name text, p_value boolean) RETURNS void
    LANGUAGE sql AS $$ SELECT tsystem.settings__set(p_name, CASE WHEN p_value THEN 'T' ELSE 'F' END) $$;
