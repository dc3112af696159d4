-- Stored filters of grid views. One row per form (il_group), filter save name (il_item),
-- owner (gf_minr, NULL for a filter of everybody) and name (gf_description). The client
-- reaches the rows through its item cache; a synchronised row is only ever marked deleted
-- so that the configuration transfer can tell it from one that never existed. gf_filter
-- holds the grid's filter criteria as versioned JSON.
CREATE TABLE gridfilter (
    gf_id          serial PRIMARY KEY,
    gf_item        integer NOT NULL REFERENCES itemlist (il_id) ON DELETE CASCADE,
    gf_minr        integer,
    gf_description varchar(80) NOT NULL DEFAULT '',
    gf_filter      bytea,
    gf_filterhint  varchar(1000),
    gf_default     boolean NOT NULL DEFAULT false,
    gf_sync        boolean NOT NULL DEFAULT false,
    gf_deleted     boolean NOT NULL DEFAULT false,
    sync_id        varchar(80),
    insert_date    timestamp NOT NULL DEFAULT currenttime(),
    insert_by      varchar(64) DEFAULT current_user,
    modified_date  timestamp,
    modified_by    varchar(64),
    dbrid          serial NOT NULL UNIQUE
);
-- The key the client locates by when saving: names without regard to case, NULL equal to NULL.
CREATE UNIQUE INDEX gridfilter_key ON gridfilter (gf_item, coalesce(gf_minr, -1), lower(gf_description));

CREATE FUNCTION tsystem.gridfilter__modified() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    NEW.modified_date := currenttime();
    NEW.modified_by := current_user;
    RETURN NEW;
END $$;
CREATE TRIGGER gridfilter_modified BEFORE UPDATE ON gridfilter
    FOR EACH ROW EXECUTE FUNCTION tsystem.gridfilter__modified();

INSERT INTO itemtypes (it_type, it_table, it_idfield, it_itemfield, it_deletedfield, it_groupname, it_itemname, it_description)
VALUES ('GridFilter', 'gridfilter', 'gf_id', 'gf_item', 'gf_deleted', 'Form', 'Grid', 'Grid-Filter');
