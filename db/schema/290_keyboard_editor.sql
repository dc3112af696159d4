-- The keyboard-layout editor's look-up for "Layout importieren": the stored layouts whose
-- keys can be taken over into the current one.
INSERT INTO f2poss (modulname, feldname, pos, f2_query) VALUES
    ('TFormEditKeyboard', 'btLoadLayout', NULL,
     'SELECT kblay_id, kblay_name, kblay_kunde, kblay_data FROM keyboard_layouts WHERE NOT kblay_deleted ORDER BY upper(kblay_name), kblay_id');
