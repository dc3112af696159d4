-- Document store: a file-name import configuration (employee documents named by the
-- employee's short name), two document types, an archive and the base document tree.
INSERT INTO DokVerwaltung (dv_showname, dv_aktiv, dv_tablename, dv_doktype, dv_standdok, dv_fileschema,
                           dv_filepath, dv_recursive, dv_maxfileage, dv_onlyaslink, dv_sqlstring)
VALUES ('Mitarbeiter-Dokumente', true, 'adk', 'MA', false, '[ad_krz].pdf', '/tmp/tavrin-dokimport', true, NULL,
        false, 'SELECT * FROM &DestTable WHERE ad_krz = :ad_krz');

INSERT INTO dokutypes (dt_id, dt_descr, dt_abteilung, dt_sync) VALUES
    (1, 'Lieferschein', 'Versand', true),
    (2, 'Mitarbeiter-Dokument', 'Personal', false);

INSERT INTO dokuarchiv (da_name, da_descr, da_path) VALUES ('ARCHIV1', 'Belegarchiv', '/tmp/tavrin-archiv');

INSERT INTO dokutrees (dtl_description) VALUES ('Grundbaum');
INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_position, dtn_caption, dtn_image)
    SELECT dtl_id, 1, 1, 'Dokumente', 1 FROM dokutrees WHERE dtl_tablename IS NULL;
INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_parentid, dtn_position, dtn_caption, dtn_image)
    SELECT n.dtn_dtl_id, v.nodeid, n.dtn_id, v.pos, v.caption, 2
    FROM dokutreenodes n
    JOIN dokutrees t ON t.dtl_id = n.dtn_dtl_id AND t.dtl_tablename IS NULL
    CROSS JOIN (VALUES (2, 1, 'Eingang'), (3, 2, 'Verträge'), (4, 3, 'Archiv')) AS v (nodeid, pos, caption)
    WHERE n.dtn_nodeid = 1;

-- A list import: three employee documents named row by row, stored as type "MA" under
-- the root folder and renamed to "*.imported" once stored (the demo command writes the
-- sample files). "Prüfen" shows their statuses without storing anything.
INSERT INTO DokVerwaltung (dv_showname, dv_aktiv, dv_tablename, dv_filepath, dv_sqlstring, dv_sqlupdate)
VALUES ('Mitarbeiter-Liste', true, '*', '/tmp/tavrin-dokimport/liste',
        $sql$SELECT v.id AS ImportID, '/tmp/tavrin-dokimport/liste/' || v.datei AS ImportFile,
  'adk'::varchar AS DestTable, a.dbrid AS DestDBRID, v.titel AS Caption, 'MA'::varchar AS DokuType,
  true AS RenameFile, &ControlFields
FROM (VALUES ('L-1', 'ADM_Vertrag.txt', 'ADM', 'Arbeitsvertrag'),
             ('L-2', 'AM_Vertrag.txt', 'AM', 'Arbeitsvertrag'),
             ('L-3', 'AM_Zeugnis.txt', 'AM', 'Zeugnis')) AS v (id, datei, krz, titel)
JOIN adk a ON a.ad_krz = v.krz
ORDER BY v.id$sql$,
        NULL);
