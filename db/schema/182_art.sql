-- Articles, as far as the client reads them itself: the grid's article-document preview
-- finds an article's record id by its number.
CREATE TABLE IF NOT EXISTS art (
    dbrid   bigint NOT NULL DEFAULT nextval('record_dbrid_seq') PRIMARY KEY,
    ak_nr   varchar(40) NOT NULL UNIQUE
);
