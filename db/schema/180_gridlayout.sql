-- Stored arrangements of grids and tree lists. One row per form (il_group), layout save
-- name (il_item), owner (gl_minr, NULL for the layout of everybody) and detail view
-- (gl_detailview, NULL for the top-level view or tree). The client reaches the rows
-- through its item cache; global rows are only ever marked deleted so that a
-- synchronised layout can be told apart from one that never existed.
CREATE TABLE gridlayout (
    gl_id         serial PRIMARY KEY,
    gl_item       integer NOT NULL REFERENCES itemlist (il_id) ON DELETE CASCADE,
    gl_minr       integer,
    gl_detailview varchar(200),
    gl_layout     bytea,
    gl_default    boolean NOT NULL DEFAULT false,
    gl_deleted    boolean NOT NULL DEFAULT false,
    gl_sync       boolean NOT NULL DEFAULT false,
    sync_id       varchar(80),
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial NOT NULL UNIQUE
);
-- The key the client locates by: texts without regard to case, NULL equal to NULL.
CREATE UNIQUE INDEX gridlayout_key ON gridlayout (gl_item, coalesce(gl_minr, -1), lower(coalesce(gl_detailview, '')));

-- The synchronisation list compares modified_date; a write made while the client has
-- switched modified-tracking off (a user's default flag) does not count as a change.
CREATE FUNCTION tsystem.gridlayout__modified() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF coalesce(current_setting('tavrin.modified_off', true), '') <> 'on' THEN
        NEW.modified_date := currenttime();
        NEW.modified_by := current_user;
    END IF;
    RETURN NEW;
END $$;
CREATE TRIGGER gridlayout_modified BEFORE UPDATE ON gridlayout
    FOR EACH ROW EXECUTE FUNCTION tsystem.gridlayout__modified();

INSERT INTO itemtypes (it_type, it_table, it_idfield, it_itemfield, it_deletedfield, it_groupname, it_itemname, it_description)
VALUES ('GridLayout', 'gridlayout', 'gl_id', 'gl_item', 'gl_deleted', 'Form', 'Grid', 'Grid-Layouts');
