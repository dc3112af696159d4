-- The shortcut page's keyboard asks for the layout "QWERTZ": the German demo layout under
-- that name, and a few shortcuts of the edit controls on it.
INSERT INTO keyboard_layouts (kblay_name, kblay_kunde, kblay_data)
SELECT 'QWERTZ', kblay_kunde, kblay_data FROM keyboard_layouts WHERE kblay_name = 'Deutsch' AND NOT kblay_deleted;

INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate, kbsc_keyvalue, kbsc_comment) VALUES
    (69, 6, '€', 'Euro-Zeichen'),
    (77, 4, 'mit freundlichen Grüßen', 'Grußformel'),
    (68, 5, 'Datum: ', 'Datumsvorgabe'),
    (81, 6, '@', 'At-Zeichen');
