-- The document store: one row per stored or linked document, attached to a record of the
-- application by table name and record id. The content of a stored document lies in the
-- large object pd_blob; a linked document only names its file in pd_path.
CREATE TABLE picndoku (
    pd_id           serial PRIMARY KEY,
    pd_tablename    varchar(64),
    pd_dbrid        bigint,
    pd_parentid     integer REFERENCES picndoku (pd_id) ON DELETE SET NULL,
    pd_nodeident    integer,
    pd_dokumentfile varchar(255),
    pd_dokident     varchar(100),
    pd_doktype      varchar(50),
    pd_txt          text,
    pd_cmmnt        text,
    pd_path         text,
    pd_source       varchar(100),
    pd_date         timestamp NOT NULL DEFAULT currenttime(),
    pd_standard     boolean NOT NULL DEFAULT false,
    pd_archive      boolean NOT NULL DEFAULT false,
    pd_hidden       boolean NOT NULL DEFAULT false,
    pd_revision_id  integer,
    pd_blob         oid,
    pd_blobprv      oid,
    pd_size         bigint,
    insert_date     timestamp NOT NULL DEFAULT currenttime(),
    insert_by       varchar(64) DEFAULT current_user,
    modified_date   timestamp,
    modified_by     varchar(64),
    dbrid           serial NOT NULL UNIQUE
);
CREATE INDEX picndoku_record ON picndoku (lower(pd_tablename), pd_dbrid);

-- A large object belongs to exactly one document row: it goes when the row goes or when the
-- row gets another object, so no content is left behind unreachable.
CREATE FUNCTION picndoku__blob__unlink() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        IF OLD.pd_blob IS NOT NULL AND EXISTS (SELECT 1 FROM pg_largeobject_metadata WHERE oid = OLD.pd_blob) THEN
            PERFORM lo_unlink(OLD.pd_blob);
        END IF;
        IF OLD.pd_blobprv IS NOT NULL AND EXISTS (SELECT 1 FROM pg_largeobject_metadata WHERE oid = OLD.pd_blobprv) THEN
            PERFORM lo_unlink(OLD.pd_blobprv);
        END IF;
        RETURN OLD;
    END IF;
    IF OLD.pd_blob IS DISTINCT FROM NEW.pd_blob AND OLD.pd_blob IS NOT NULL
       AND EXISTS (SELECT 1 FROM pg_largeobject_metadata WHERE oid = OLD.pd_blob) THEN
        PERFORM lo_unlink(OLD.pd_blob);
    END IF;
    IF OLD.pd_blobprv IS DISTINCT FROM NEW.pd_blobprv AND OLD.pd_blobprv IS NOT NULL
       AND EXISTS (SELECT 1 FROM pg_largeobject_metadata WHERE oid = OLD.pd_blobprv) THEN
        PERFORM lo_unlink(OLD.pd_blobprv);
    END IF;
    RETURN NEW;
END $$;
CREATE TRIGGER picndoku__blob__unlink AFTER UPDATE OF pd_blob, pd_blobprv OR DELETE ON picndoku
    FOR EACH ROW EXECUTE FUNCTION picndoku__blob__unlink();
