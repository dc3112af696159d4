-- Demo main menu: the administration module's entry points, grouped under nodes, with
-- their captions in the text table. Starting an entry needs the module file Halvek.M
-- beside the program; without it the host reports the missing module.
CREATE TEMP TABLE demo_menu (id integer, parent integer, posi integer, caption text, action integer,
                             proc text, config text);
INSERT INTO demo_menu VALUES
    (1,    NULL, 1, 'Administration',                          NULL, NULL, NULL),
    (10,   1,    1, 'System',                                  NULL, NULL, NULL),
    (11,   10,   1, 'Datenbankupdates',                        0, 'DBUPDATES', NULL),
    (12,   10,   2, 'Synchronisation',                         0, 'EXPIMP', 'ITEM=0'),
    (13,   10,   3, 'Übersetzung/Oberfläche',                  0, 'TRANSLATE', NULL),
    (14,   10,   4, 'Feldbezeichnungen',                       0, 'FIELDALIAS', NULL),
    (15,   10,   5, 'Standard-F2',                             0, 'F2STANDARD', NULL),
    (16,   10,   6, 'Zahlungsarten',                           0, 'ZAHLARTEN', NULL),
    (17,   10,   7, 'Bemerkungsverwaltung',                    0, 'BELARZU', NULL),
    (18,   10,   8, 'Betriebskalender',                        0, 'JAHRESKAL', NULL),
    (19,   10,   9, 'Item-Cache',                              0, 'ITEMCACHE', NULL),
    (20,   10,  10, 'Hauptmenü bearbeiten',                    0, 'DOFORMEDITMAINMENU', NULL),
    (21,   10,  11, 'Wiederkehrende Ausführungen',             0, 'CYCLES', NULL),
    (22,   10,  12, 'Einzelne Ausführung',                     0, 'ONECYCLE', 'caption=Einzelne Ausführung'),
    (30,   1,    2, 'Benutzer und Rechte',                     NULL, NULL, NULL),
    (31,   30,   1, 'Benutzerverwaltung',                      0, 'USERS', NULL),
    (32,   30,   2, 'Rollen',                                  0, 'GROUPS', NULL),
    (33,   30,   3, 'Rollenstruktur und Berechtigungsregeln',  0, 'ROLESANDRULES', NULL),
    (34,   30,   4, 'Einstellungen',                           0, 'EINSTELLUNGENDYN', NULL),
    (35,   30,   5, 'Keyboard-Layouts',                        0, 'EditKeyboard', NULL),
    (40,   1,    3, 'Dokumente',                               NULL, NULL, NULL),
    (41,   40,   1, 'Externe Dokumente einlesen',              0, 'DOKIMPORT', NULL),
    (42,   40,   2, 'Einstellungen DMS',                       0, 'DOKSEALPICTURES', NULL),
    (50,   1,    4, 'SQL und Diagnose',                        NULL, NULL, NULL),
    (51,   50,   1, 'SQL-Abfragen',                            0, 'DOSQL', NULL),
    (52,   50,   2, 'SQL-Generator',                           0, 'SQLSELECT', NULL),
    (53,   50,   3, 'Tabelle bearbeiten',                      0, 'EditTable', NULL),
    (54,   50,   4, 'alle Quellen durchsuchen',                0, 'DBINFO', NULL),
    (55,   50,   5, 'Textcompare-Tool',                        0, 'DODIFF', NULL),
    (56,   50,   6, 'SQL Log',                                 0, 'LOGFORM', NULL),
    (57,   50,   7, 'Testmodul (DoChecks)',                    0, 'DOFORMCHECKS', NULL),
    (90,   NULL, 9, 'Beenden',                                 5000, NULL, NULL);

INSERT INTO text0 (t_nr, t_feld0)
SELECT 990000 + id, caption FROM demo_menu;

INSERT INTO mainmenu (mm_id, mm_parent, mm_posi, mm_textno, mm_text, mm_action, mm_library, mm_proc, mm_config, mm_system)
SELECT id, parent, posi, 990000 + id, caption, action,
       CASE WHEN proc IS NOT NULL THEN 'Halvek.M' END, proc, config, true
  FROM demo_menu;
SELECT setval(pg_get_serial_sequence('mainmenu', 'mm_id'), (SELECT max(mm_id) FROM mainmenu));
DROP TABLE demo_menu;

-- Rights: system settings, users and rights, and SQL and diagnosis are for administrators
-- (interface rules of the main menu on those nodes, held by the administrators' role); the
-- entries below them inherit their node's rights. Documents and "Beenden" are free.
UPDATE mainmenu SET mm_checkrights = true WHERE mm_id IN (10, 30, 50);
UPDATE mainmenu SET mm_inheritedrights = true WHERE mm_parent IN (10, 30, 50);
INSERT INTO rules (ru_bez, ru_type, ru_object, ru_subobject, ru_action)
SELECT 'Hauptmenü: ' || mm_text, 'GUI', 'TFormMainMenu', mm_id::text, 1
  FROM mainmenu WHERE mm_id IN (10, 30, 50);
INSERT INTO rolepermissions (rp_lro_id, rp_ru_id)
SELECT 2, ru_id FROM rules WHERE ru_object = 'TFormMainMenu';
