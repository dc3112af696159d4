-- Configuration tables that move between the local database and the central sync database
-- row by row. A row is known in both databases by its stamp; ids are local, except where a
-- transfer carries them over. A *_localmodified flag marks a row changed locally.

-- Runtime forms: scripts and forms stored as text; their id is carried over, so both
-- databases use the same rtf_id.
CREATE TABLE runtimeforms (
    rtf_id            serial PRIMARY KEY,
    rtf_stamp         varchar(40) NOT NULL UNIQUE DEFAULT gen_random_uuid()::varchar,
    rtf_name          varchar(200),
    rtf_modul         varchar(100),
    rtf_text          text,
    rtf_localmodified boolean NOT NULL DEFAULT false,
    insert_date       timestamp DEFAULT currenttime(),
    insert_by         varchar(64) DEFAULT current_user,
    modified_date     timestamp,
    modified_by       varchar(64),
    dbrid             serial NOT NULL UNIQUE
);

-- Standard F2 queries of the fast search.
CREATE TABLE f2standard (
    f2s_id        serial PRIMARY KEY,
    f2s_stamp     varchar(40) NOT NULL UNIQUE DEFAULT gen_random_uuid()::varchar,
    f2s_name      varchar(200),
    f2s_query     text,
    wherescript   integer REFERENCES runtimeforms (rtf_id) ON DELETE SET NULL,
    insert_date   timestamp DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial NOT NULL UNIQUE
);

-- Upper case that treats ä, ö and ü alike whatever the cluster's locale (module and field
-- names are compared with it).
CREATE FUNCTION aeoeue_upper(p text) RETURNS text
    LANGUAGE sql IMMUTABLE AS $$
    SELECT translate(p, 'abcdefghijklmnopqrstuvwxyzäöü', 'ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ')
$$;

-- F2 look-up definitions per module and field.
CREATE TABLE f2poss (
    f2_id            serial PRIMARY KEY,
    f2_stamp         varchar(40) NOT NULL UNIQUE DEFAULT gen_random_uuid()::varchar,
    modulname        varchar(100),
    feldname         varchar(100),
    f2_query         text,
    -- fast search: the look-up opens while the user types; its query may come from a
    -- shared definition of f2standard (f2_standard = f2s_name)
    fastf2           boolean NOT NULL DEFAULT false,
    f2_filter        text,
    f2_standard      varchar(200),
    f2_deleted       boolean NOT NULL DEFAULT false,
    f2_macro         text,
    f2_uniquekey     varchar(200),
    runtimeforms     integer REFERENCES runtimeforms (rtf_id) ON DELETE SET NULL,
    f2_localmodified boolean NOT NULL DEFAULT false,
    insert_date      timestamp DEFAULT currenttime(),
    insert_by        varchar(64) DEFAULT current_user,
    modified_date    timestamp,
    modified_by      varchar(64),
    dbrid            serial NOT NULL UNIQUE
);

-- Remark categories of an F2 definition; they go with their definition.
CREATE TABLE f2rck (
    f2r_id        serial PRIMARY KEY,
    f2r_f2_id     integer NOT NULL REFERENCES f2poss (f2_id) ON DELETE CASCADE,
    f2r_category  varchar(100),
    f2r_text      text,
    insert_date   timestamp DEFAULT currenttime(),
    modified_date timestamp,
    dbrid         serial NOT NULL UNIQUE
);
CREATE INDEX f2rck_f2_id ON f2rck (f2r_f2_id);

-- Reports: the layout lies in the large object r_blob.
CREATE TABLE reports (
    r_id            serial PRIMARY KEY,
    r_stamp         varchar(40) NOT NULL UNIQUE DEFAULT gen_random_uuid()::varchar,
    r_detail        varchar(200),
    r_modul         varchar(100),
    r_kunde         varchar(40),
    r_deleted       boolean NOT NULL DEFAULT false,
    r_visible       boolean NOT NULL DEFAULT true,
    r_blob          oid,
    r_wherertf      integer REFERENCES runtimeforms (rtf_id) ON DELETE SET NULL,
    r_afterrtf      integer REFERENCES runtimeforms (rtf_id) ON DELETE SET NULL,
    r_localmodified boolean NOT NULL DEFAULT false,
    insert_date     timestamp DEFAULT currenttime(),
    insert_by       varchar(64) DEFAULT current_user,
    modified_date   timestamp,
    modified_by     varchar(64),
    dbrid           serial NOT NULL UNIQUE
);

-- A report's large object belongs to its row alone: it goes with the row or when the row
-- gets another object, in the same transaction.
CREATE FUNCTION reports__blob__unlink() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        IF OLD.r_blob IS NOT NULL AND EXISTS (SELECT 1 FROM pg_largeobject_metadata WHERE oid = OLD.r_blob) THEN
            PERFORM lo_unlink(OLD.r_blob);
        END IF;
        RETURN OLD;
    END IF;
    IF OLD.r_blob IS DISTINCT FROM NEW.r_blob AND OLD.r_blob IS NOT NULL
       AND EXISTS (SELECT 1 FROM pg_largeobject_metadata WHERE oid = OLD.r_blob) THEN
        PERFORM lo_unlink(OLD.r_blob);
    END IF;
    RETURN NEW;
END $$;
CREATE TRIGGER reports__blob__unlink AFTER UPDATE OF r_blob OR DELETE ON reports
    FOR EACH ROW EXECUTE FUNCTION reports__blob__unlink();

-- The datasets (named statements) of a report.
CREATE TABLE report_datasets (
    rds_id        serial PRIMARY KEY,
    rds_r_id      integer NOT NULL REFERENCES reports (r_id) ON DELETE CASCADE,
    rds_name      varchar(100),
    rds_sql       text,
    insert_date   timestamp DEFAULT currenttime(),
    modified_date timestamp,
    dbrid         serial NOT NULL UNIQUE
);
CREATE INDEX report_datasets_r_id ON report_datasets (rds_r_id);

-- Follow-up reports: after the report rla_r_stamp, the report rla_after_r_stamp is offered.
CREATE TABLE report_afterrep (
    rla_id             serial PRIMARY KEY,
    rla_stamp          varchar(40) NOT NULL UNIQUE DEFAULT gen_random_uuid()::varchar,
    rla_r_stamp        varchar(40) NOT NULL,
    rla_after_r_stamp  varchar(40) NOT NULL,
    rla_pos            integer,
    insert_date        timestamp DEFAULT currenttime(),
    modified_date      timestamp,
    dbrid              serial NOT NULL UNIQUE
);

-- Special functions offered in the modules.
CREATE TABLE sondfunc (
    sf_id         serial PRIMARY KEY,
    sf_stamp      varchar(40) NOT NULL UNIQUE DEFAULT gen_random_uuid()::varchar,
    sf_modul      varchar(100),
    sf_caption    varchar(200),
    sf_sql        text,
    insert_date   timestamp DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial NOT NULL UNIQUE
);

-- Analysis (OLAP/BI) settings; obi_system_sync marks rows that belong to the system set.
CREATE TABLE olapbisettings (
    obi_id          serial PRIMARY KEY,
    obi_stamp       varchar(40) NOT NULL UNIQUE DEFAULT gen_random_uuid()::varchar,
    obi_name        varchar(200),
    obi_sql         text,
    obi_data        text,
    obi_default     boolean NOT NULL DEFAULT false,
    obi_system_sync boolean NOT NULL DEFAULT false,
    obi_deleted     boolean NOT NULL DEFAULT false,
    insert_date     timestamp DEFAULT currenttime(),
    insert_by       varchar(64) DEFAULT current_user,
    modified_date   timestamp,
    modified_by     varchar(64),
    dbrid           serial NOT NULL UNIQUE
);

-- Scripts of document-store seals; each names the seal picture it stamps.
CREATE TABLE doksealsql (
    dss_id        serial PRIMARY KEY,
    dss_stamp     varchar(40) NOT NULL UNIQUE DEFAULT gen_random_uuid()::varchar,
    dss_pd_id     integer REFERENCES picndoku (pd_id) ON DELETE SET NULL,
    dss_name      varchar(200),
    dss_sql       text,
    insert_date   timestamp DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial NOT NULL UNIQUE
);

-- Document-store images (seal pictures) are known across databases by their stamp.
ALTER TABLE picndoku ADD COLUMN pd_stamp varchar(40) UNIQUE DEFAULT gen_random_uuid()::varchar;
