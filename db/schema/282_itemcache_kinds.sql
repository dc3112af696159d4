-- Kinds of the item cache that share the help links' table: help links of components and
-- the help index of forms.
INSERT INTO itemtypes (it_type, it_table, it_idfield, it_itemfield, it_deletedfield, it_groupname, it_itemname, it_description)
VALUES ('HelpComp', 'helpindex', 'hi_id', 'hi_item', 'hi_deleted', 'Form', 'Component', 'Hilfe-Links der Komponenten'),
       ('HelpIndex', 'helpindex', 'hi_id', 'hi_item', 'hi_deleted', 'Form', NULL, 'Hilfe-Index der Formulare')
ON CONFLICT (it_type) DO NOTHING;
