-- Log records: the server's own log and the uploaded client log files.
-- The columns are the keys of a client log file record, in the same order.
CREATE SCHEMA IF NOT EXISTS tlog;

CREATE TABLE tlog.dblog (
    dbl_id               bigserial PRIMARY KEY,
    dbl_ts_tx            timestamp NOT NULL DEFAULT clock_timestamp(),
    dbl_ts_stmt          timestamp NOT NULL DEFAULT clock_timestamp(),
    dbl_type             varchar(32) NOT NULL,
    dbl_level            varchar(32) NOT NULL,
    dbl_source           varchar(32) NOT NULL DEFAULT 'plsDB',
    dbl_conn_suser       varchar(128),
    dbl_conn_cuser       varchar(128),
    dbl_conn_ip          varchar(64),
    dbl_conn_pid         integer,
    dbl_conn_application varchar(256),
    dbl_txid             bigint,
    dbl_txid_snapshot    text,
    dbl_parent_id        bigint,
    dbl_func_name        text,
    dbl_ctx              text,
    dbl_msg              text
);
CREATE INDEX dblog_ts_idx ON tlog.dblog (dbl_ts_tx DESC, dbl_ts_stmt DESC);
