-- Update scripts: one row per script, run once per database in the order of upd_id.
-- The package data module counts the open ones at start-up; the update form runs them.
CREATE TABLE dbupdates (
    dbrid         serial PRIMARY KEY,
    upd_id        varchar(40) NOT NULL UNIQUE,
    upd_parent    varchar(40),
    upd_bez       varchar(200),
    upd_minver    varchar(11) NOT NULL DEFAULT '00.00.00.00',
    upd_kunde     varchar(40),
    upd_txt       text,
    upd_sql       text,
    upd_noerr     boolean NOT NULL DEFAULT false,
    upd_donedat   timestamp,
    upd_projekt   text,
    upd_sperr     boolean NOT NULL DEFAULT false,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64)
);
CREATE INDEX dbupdates_open ON dbupdates (upd_minver) WHERE upd_donedat IS NULL AND NOT upd_sperr;

-- The version of the database and its four parts (text settings); empty until the first
-- update run writes them.
INSERT INTO settings (s_vari, s_inha) VALUES
    ('TavrinVersion', ''),
    ('MajorVersion', ''),
    ('MinorVersion', ''),
    ('PatchVersion', ''),
    ('CustomBuildVersion', '');
