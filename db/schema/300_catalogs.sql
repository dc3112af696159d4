-- Catalogues of the system module: UI texts with their number ranges, field aliases,
-- standard look-ups, payment types, remark texts. Their named statements and helpers.

-- Whether a text is a whole number (digits with an optional sign, blanks around allowed).
CREATE FUNCTION IsNumeric(p text) RETURNS boolean
    LANGUAGE sql IMMUTABLE AS $$ SELECT coalesce(p ~ '^\s*[+-]?[0-9]+\s*$', false) $$;

-- The text a hint stands for: "xtt" (any case) followed by a text number gives that text in
-- the session's language, anything else is the hint itself.
CREATE FUNCTION tsystem.hint_text(p_hint text) RETURNS text
    LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_rest text := btrim(substr(p_hint, 4));
BEGIN
    IF lower(left(p_hint, 3)) = 'xtt' AND IsNumeric(v_rest) AND length(ltrim(v_rest, '+-0')) <= 9 THEN
        RETURN lang_text(v_rest::integer);
    END IF;
    RETURN p_hint;
END $$;

-- The caption of a field (or form class) name: its alias text in the session's language,
-- else the name itself. An alias without table wins over table-specific ones.
CREATE FUNCTION GetFieldAlias(p_name text) RETURNS text
    LANGUAGE sql STABLE AS $$
    SELECT coalesce((SELECT lang_text(fa_textno) FROM fieldalias
                      WHERE upper(fa_fieldname) = upper(btrim(p_name)) AND fa_textno IS NOT NULL
                      ORDER BY fa_tablename IS NOT NULL, fa_tablename LIMIT 1), p_name)
$$;

-- The rows of a server state setting written by the synchronisation: one line per row on
-- the central sync database, its key parts and its time stamp separated by "=" ("#" counts
-- as "="). A line that begins with "*" is deleted on the server; the "*" stays in the first
-- key part, so such a line matches no local row. A time stamp that cannot be read is an
-- error naming the setting, never a wrong state.
CREATE FUNCTION tsystem.sync_server_text_rows(p_text text, p_keyparts integer, p_what text)
    RETURNS TABLE (k1 varchar(62), k2 varchar(62), stamp timestamp)
    LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN QUERY
    SELECT CAST(split_part(x, '=', 1) AS varchar(62)),
           CASE WHEN p_keyparts > 1 THEN CAST(nullif(split_part(x, '=', 2), '') AS varchar(62)) END,
           CAST(nullif(btrim(split_part(x, '=', p_keyparts + 1)), '') AS timestamp)
      FROM unnest(string_to_array(replace(p_text, '#', '='), E'\n', '')) x
     WHERE x IS NOT NULL;
EXCEPTION WHEN invalid_datetime_format OR datetime_field_overflow OR invalid_text_representation THEN
    RAISE EXCEPTION 'Einstellung "%": Zeitstempel nicht lesbar (%)', p_what, SQLERRM
        USING ERRCODE = 'invalid_datetime_format';
END $$;
-- The same, read from the setting of that name.
CREATE FUNCTION tsystem.sync_server_rows(p_setting text, p_keyparts integer)
    RETURNS TABLE (k1 varchar(62), k2 varchar(62), stamp timestamp)
    LANGUAGE sql STABLE AS $$
    SELECT * FROM tsystem.sync_server_text_rows(tsystem.settings__get(p_setting), p_keyparts, p_setting)
$$;

-- The sync state of a row (Null unknown, 2 new, 1 local newer, -1 local older, 0 equal): a
-- row missing on the server is new unless it is marked deleted here.
CREATE FUNCTION tsystem.sync_state(p_on_server boolean, p_server_stamp timestamp, p_local_stamp timestamp,
                                   p_deleted_here boolean) RETURNS integer
    LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN NOT p_on_server AND coalesce(p_deleted_here, false) THEN 0
                WHEN NOT p_on_server THEN 2
                WHEN p_local_stamp > p_server_stamp THEN 1
                WHEN p_local_stamp < p_server_stamp THEN -1
                ELSE 0 END
$$;

-- Mode and last number of a "Text0_AutoTextNr" value ("time stamp|mode|number"): the part up
-- to the first "|" is dropped; where a "|" is missing the whole rest stands for both.
CREATE FUNCTION tsystem.text0_autotextnr_mode(p_value text) RETURNS text
    LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN r LIKE '%|%' THEN split_part(r, '|', 1) ELSE r END
      FROM (SELECT CASE WHEN p_value LIKE '%|%' THEN substr(p_value, strpos(p_value, '|') + 1) ELSE coalesce(p_value, '') END AS r) x
$$;
CREATE FUNCTION tsystem.text0_autotextnr_nr(p_value text) RETURNS text
    LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN r LIKE '%|%' THEN substr(r, strpos(r, '|') + 1) ELSE r END
      FROM (SELECT CASE WHEN p_value LIKE '%|%' THEN substr(p_value, strpos(p_value, '|') + 1) ELSE coalesce(p_value, '') END AS r) x
$$;

-- Captions of texts are looked up by number when aliases are listed with their texts.
CREATE INDEX fieldalias_textno_idx ON fieldalias (fa_textno);
-- Range markers ("TEXT0: name" ... "TEXT0: name ENDE") are found by their prefix.
CREATE INDEX text0_marker_idx ON text0 (t_nr) WHERE t_feld0 LIKE 'TEXT0: %';

-- The statements of the text window.
INSERT INTO systemsqlstatement (sql_name, sql_descr, sql_sql) VALUES
('System.Text0.Short', 'Texte, nur Deutsch, mit Sync-Status und Feldnamen, die sie nutzen',
$sql$SELECT tsystem.sync_state(s.k1 IS NOT NULL, s.stamp, coalesce(t.t_modified, t.modified_date, t.insert_date),
                          t.t_feld0 = :Text0Deleted) AS sync_state,
       t.dbrid, t.t_nr, t.t_feld0, fa.names AS fa_fieldname_string_agg,
       coalesce(t.t_feld0 = :Text0Deleted, false) AS qorgray,
       coalesce(btrim(t.t_feld0), '') = '' AS qorred,
       coalesce(t.t_feld0 LIKE 'TEXT0: %', false) AS t_nr_qorbold
  FROM text0 t
  LEFT JOIN tsystem.sync_server_rows('TFormSyncro.ServerState.text0', 1) s ON s.k1 = t.t_nr::text
  LEFT JOIN (SELECT fa_textno, string_agg(fa_fieldname, ', ' ORDER BY fa_fieldname) AS names
               FROM fieldalias WHERE fa_textno IS NOT NULL GROUP BY fa_textno) fa ON fa.fa_textno = t.t_nr
 ORDER BY t.t_nr$sql$),
('System.Text0.Long', 'Texte, alle Sprachen und Felder, mit Sync-Status',
$sql$SELECT tsystem.sync_state(s.k1 IS NOT NULL, s.stamp, coalesce(t.t_modified, t.modified_date, t.insert_date),
                          t.t_feld0 = :Text0Deleted) AS sync_state,
       t.*,
       coalesce(t.t_feld0 = :Text0Deleted, false) AS qorgray,
       coalesce(btrim(t.t_feld0), '') = '' AS qorred,
       coalesce(t.t_feld0 LIKE 'TEXT0: %', false) AS t_nr_qorbold
  FROM text0 t
  LEFT JOIN tsystem.sync_server_rows('TFormSyncro.ServerState.text0', 1) s ON s.k1 = t.t_nr::text
 ORDER BY t.t_nr$sql$),
('System.Text0.NumCircles', 'Nummernbereiche der Texte (TEXT0: Name ... TEXT0: Name ENDE)',
$sql$SELECT r.start_group, r.start_group + 1 AS start_nr, coalesce(r.end_group - 1, r.start_group + 1) AS end_nr,
       r.end_group, r.descr,
       (SELECT count(*) FROM text0 x WHERE x.t_nr > r.start_group AND x.t_nr < coalesce(r.end_group, r.start_group + 1))::integer AS count_nrs,
       r.end_group IS NULL AS descr_qorred,
       false AS start_group_qorgray,
       r.end_group IS NULL AS end_group_qorgray,
       r.end_group IS NOT NULL
         AND (SELECT count(*) FROM text0 x WHERE x.t_nr > r.start_group AND x.t_nr < r.end_group) >= r.end_group - r.start_group - 1 AS qoryellow,
       r.end_group IS NOT NULL
         AND (SELECT count(*) FROM text0 x WHERE x.t_nr > r.start_group AND x.t_nr < r.end_group) < r.end_group - r.start_group - 1 AS qorgreen
  FROM (SELECT s.t_nr AS start_group, substr(s.t_feld0, 8) AS descr,
               (SELECT min(e.t_nr) FROM text0 e WHERE e.t_nr > s.t_nr AND e.t_feld0 = s.t_feld0 || ' ENDE') AS end_group
          FROM text0 s
         WHERE s.t_feld0 LIKE 'TEXT0: %' AND s.t_feld0 NOT LIKE '% ENDE') r
 ORDER BY r.start_group$sql$),
('System.Text0.GetNextNr', 'Nächste freie Textnummer nach einer Nummer und die nächste Bereichsmarke',
$sql$SELECT (SELECT min(c.n) FROM (SELECT CAST(:TextNr AS integer) + 1 AS n
                                   UNION ALL SELECT t_nr + 1 FROM text0 WHERE t_nr > CAST(:TextNr AS integer)) c
              WHERE NOT EXISTS (SELECT 1 FROM text0 x WHERE x.t_nr = c.n)) AS next_free_nr,
       (SELECT min(t_nr) FROM text0 WHERE t_nr > CAST(:TextNr AS integer) AND t_feld0 LIKE 'TEXT0: %') AS next_group_mark$sql$),
('System.Text0.LastNrs', 'Zuletzt vergebene Textnummern der Benutzer (Setting Text0_AutoTextNr~Benutzer)',
$sql$SELECT u.username AS "UserName", u.modus AS "Modus", u.lastnr AS "LastNr",
       r.descr AS "Nummernbereich", r.end_group AS "End of Group",
       CASE WHEN r.end_group IS NOT NULL AND IsNumeric(u.lastnr) THEN r.end_group - u.lastnr::bigint - 1 END AS "Free",
       u.alter AS "Alter",
       lower(u.username) = lower(session_user::text) AS qorgreen,
       coalesce(u.modus, '0') IN ('', '0') AS qorgray
  FROM (SELECT substr(st.s_vari, strpos(st.s_vari, '~') + 1) AS username,
               tsystem.text0_autotextnr_mode(st.s_inha) AS modus,
               btrim(tsystem.text0_autotextnr_nr(st.s_inha)) AS lastnr,
               coalesce(st.modified_date, st.insert_date) AS alter
          FROM settings st
         WHERE lower(st.s_vari) LIKE 'text0\_autotextnr~%') u
  LEFT JOIN LATERAL (
        SELECT substr(s.t_feld0, 8) AS descr,
               (SELECT min(e.t_nr) FROM text0 e WHERE e.t_nr > s.t_nr AND e.t_feld0 = s.t_feld0 || ' ENDE') AS end_group
          FROM text0 s
         WHERE IsNumeric(u.lastnr) AND length(ltrim(u.lastnr, '+-0')) <= 9
           AND s.t_feld0 LIKE 'TEXT0: %' AND s.t_feld0 NOT LIKE '% ENDE' AND s.t_nr <= u.lastnr::integer
         ORDER BY s.t_nr DESC LIMIT 1) r ON true
 ORDER BY lower(u.username)$sql$),
('System.Text0.LastNrs.Delete', 'Setting Text0_AutoTextNr eines Benutzers löschen',
$sql$DELETE FROM settings WHERE lower(s_vari) = lower('Text0_AutoTextNr~' || :old_UserName)$sql$),
('System.Text0.LastNrs.InsertOrUpdate', 'Setting Text0_AutoTextNr eines Benutzers schreiben',
$sql$SELECT tsystem.settings__set('Text0_AutoTextNr~' || :UserName,
                             to_char(currenttime(), 'YYMMDDHH24MISS') || '|' || coalesce(CAST(:Modus AS text), '0')
                             || '|' || coalesce(btrim(CAST(:LastNr AS text)), ''))$sql$);

-- Standard look-ups: the columns the editor shows.
ALTER TABLE f2standard
    ADD COLUMN f2s_name_txt      varchar(200),
    ADD COLUMN f2s_standardsuche varchar(200),
    ADD COLUMN f2s_table         varchar(100),
    ADD COLUMN f2s_querysub      text,
    ADD COLUMN f2s_deleted       boolean NOT NULL DEFAULT false;

-- Types of data-row states offered to a standard look-up.
CREATE TABLE datarowstate (
    drs_id        serial PRIMARY KEY,
    drs_type      varchar(50) NOT NULL,
    drs_state     varchar(50),
    drs_textno    integer,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial NOT NULL UNIQUE
);

INSERT INTO systemsqlstatement (sql_name, sql_descr, sql_sql) VALUES
('TFormStandardF2.F2Standard', 'Standard-F2-Abfragen mit ihrer Verwendung',
$sql$SELECT f.f2s_name, f.f2s_name_txt, f.f2s_standardsuche, f.f2s_drstype, f.f2s_regconfig, f.f2s_table,
       f.f2s_query, f.f2s_querysub, f.wherescript, f.f2s_deleted, f.f2s_stamp, f.f2s_modified, f.f2s_id, f.dbrid,
       f.insert_date, f.insert_by, f.modified_date, f.modified_by,
       coalesce(u.used, 0) || ' F2' AS xtt15865,
       coalesce(u.used, 0) AS xtt15865_sort,
       f.f2s_deleted AS qorred,
       coalesce(u.used, 0) = 0 AS qoryellow
  FROM f2standard f
  LEFT JOIN (SELECT f2_standard, count(*)::integer AS used FROM f2poss
              WHERE NOT f2_deleted GROUP BY f2_standard) u ON u.f2_standard = f.f2s_name
 ORDER BY f.f2s_name$sql$);

-- Payment types and their texts per language.
CREATE TABLE zahlart (
    za_id         integer PRIMARY KEY,
    za_bez        varchar(100),
    za_buchcode   varchar(20),
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial NOT NULL UNIQUE
);
CREATE TABLE zahlart_lang (
    zal_id        serial PRIMARY KEY,
    zal_za_id     integer NOT NULL REFERENCES zahlart (za_id) ON UPDATE CASCADE ON DELETE CASCADE,
    zal_spr_key   varchar(10),
    zal_txt       text,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial NOT NULL UNIQUE
);
CREATE INDEX zahlart_lang_za_idx ON zahlart_lang (zal_za_id);

-- Languages of the application (keys) and the text number of a language's name.
CREATE TABLE sprach (
    dbrid         serial PRIMARY KEY,
    spr_key       varchar(10) NOT NULL UNIQUE,
    spr_bez       varchar(100),
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64)
);
ALTER TABLE adkspco ADD COLUMN s_sprach integer;

-- Remark texts per module (form class), group ("main" or "main.sub") and language.
CREATE TABLE belarzu (
    zu_id         serial PRIMARY KEY,
    zu_tform      varchar(100),
    zu_gruppe     varchar(200),
    zu_tit        varchar(100),
    zu_txt1       text,
    zu_txt1_rtf   text,
    zu_spr_key    varchar(10),
    zu_readonly   boolean NOT NULL DEFAULT false,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial NOT NULL UNIQUE
);
CREATE INDEX belarzu_tform_idx ON belarzu (zu_tform, zu_gruppe);

INSERT INTO text0 (t_nr, t_feld0) VALUES
    (3104, 'Übersetzung/Oberfläche'),
    (3252, 'Synchronisation'),
    (5125, 'Im StandardF2-Fenster sollte kein WHERE/GROUP BY/ORDER BY usw. stehen!'),
    (5216, 'Berechtigungen'),
    (10084, 'Freie Gruppe'),
    (15721, 'keine Zuordnung'),
    (15865, 'Verwendung'),
    (17359, 'Text (Vorschau)'),
    (17360, 'Links (Vorschau)'),
    (17349, 'Hilfe im Tavrin-Wiki aufrufen'),
    (17874, 'Änderungs-Logbuch'),
    (29314, 'keine Untergruppe')
ON CONFLICT (t_nr) DO NOTHING;
