-- Client log files uploaded into the database log.
--
-- A file is a sequence of records "<id>" 0x02 0x01 "{json}" 0x01 CR LF; the json keys are
-- the columns of tlog.dblog. A large file comes in several slices (each ending at a record
-- boundary) within one transaction: the client's ids are replaced by new ones, and parent
-- ids are mapped through a table that lives until the transaction ends, so a parent in an
-- earlier slice is still found. The connection columns name the importing connection: the
-- file only holds placeholders. A line that cannot be parsed is kept whole as a warning
-- record, so that no record is lost and the import is never blocked by one broken line.

-- Raw control characters are not valid inside JSON strings; other writers (or an older
-- client) may have left some. They are written as \u escapes before parsing.
CREATE OR REPLACE FUNCTION tlog.dblog__json_escape_controls(p_json text)
RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    v_result text := p_json;
    i integer;
BEGIN
    FOR i IN 1..31 LOOP
        IF strpos(v_result, chr(i)) > 0 THEN
            v_result := replace(v_result, chr(i), '\u' || lpad(to_hex(i), 4, '0'));
        END IF;
    END LOOP;
    RETURN v_result;
END;
$$;

CREATE OR REPLACE FUNCTION tlog.dblog__logfile__client_import(p_data bytea)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
    v_count integer;
    v_broken integer;
BEGIN
    IF p_data IS NULL OR length(p_data) = 0 THEN
        RETURN 0;
    END IF;
    CREATE TEMPORARY TABLE IF NOT EXISTS dblog_client_import_ids (
        old_id bigint PRIMARY KEY,
        new_id bigint NOT NULL
    ) ON COMMIT DROP;

    CREATE TEMPORARY TABLE dblog_client_import_rows ON COMMIT DROP AS
    WITH lines AS (
        SELECT t.ord, t.line
        FROM regexp_split_to_table(convert_from(p_data, 'UTF8'), E'\\x01\\r\\n') WITH ORDINALITY AS t(line, ord)
        WHERE t.line <> ''
    ), split AS (
        SELECT l.ord, l.line, strpos(l.line, E'\x02\x01') AS framing
        FROM lines l
    )
    SELECT s.ord,
           s.line,
           CASE WHEN s.framing > 1 AND substr(s.line, 1, s.framing - 1) ~ '^-?[0-9]{1,18}$'
                THEN substr(s.line, 1, s.framing - 1)::bigint END AS old_id,
           CASE WHEN s.framing > 1 THEN substr(s.line, s.framing + 2) END AS json_text,
           nextval(pg_get_serial_sequence('tlog.dblog', 'dbl_id')) AS new_id,
           NULL::jsonb AS doc
    FROM split s;

    -- All lines at once; when one of them is broken, each line on its own, so that one
    -- broken line does not stop the others.
    BEGIN
        UPDATE dblog_client_import_rows
           SET doc = (CASE WHEN json_text ~ '[\x01-\x1f]' THEN tlog.dblog__json_escape_controls(json_text)
                           ELSE json_text END)::jsonb
         WHERE json_text IS NOT NULL;
    EXCEPTION WHEN others THEN
        DECLARE
            r record;
        BEGIN
            FOR r IN SELECT ord, json_text FROM dblog_client_import_rows WHERE json_text IS NOT NULL LOOP
                BEGIN
                    UPDATE dblog_client_import_rows
                       SET doc = tlog.dblog__json_escape_controls(r.json_text)::jsonb
                     WHERE ord = r.ord;
                EXCEPTION WHEN others THEN
                    NULL; -- kept whole below
                END;
            END LOOP;
        END;
    END;
    -- A record must at least name its type and level; anything else is kept whole.
    UPDATE dblog_client_import_rows SET doc = NULL
     WHERE doc IS NOT NULL AND (jsonb_typeof(doc) <> 'object' OR NOT doc ? 'dbl_type' OR NOT doc ? 'dbl_level');

    INSERT INTO dblog_client_import_ids (old_id, new_id)
    SELECT DISTINCT ON (old_id) old_id, new_id
    FROM dblog_client_import_rows
    WHERE doc IS NOT NULL AND old_id IS NOT NULL
    ORDER BY old_id, ord DESC
    ON CONFLICT (old_id) DO UPDATE SET new_id = EXCLUDED.new_id;

    INSERT INTO tlog.dblog (dbl_id, dbl_ts_tx, dbl_ts_stmt, dbl_type, dbl_level, dbl_source,
                            dbl_conn_suser, dbl_conn_cuser, dbl_conn_ip, dbl_conn_pid, dbl_conn_application,
                            dbl_txid, dbl_txid_snapshot, dbl_parent_id, dbl_func_name, dbl_ctx, dbl_msg)
    SELECT i.new_id,
           coalesce(p.dbl_ts_tx, clock_timestamp()),
           coalesce(p.dbl_ts_stmt, p.dbl_ts_tx, clock_timestamp()),
           coalesce(p.dbl_type, 'pltDebugging'),
           coalesce(p.dbl_level, 'pllInfo'),
           coalesce(p.dbl_source, 'plsClient'),
           session_user, current_user, coalesce(host(inet_client_addr()), 'local'), pg_backend_pid(),
           current_setting('application_name'),
           p.dbl_txid, p.dbl_txid_snapshot,
           CASE WHEN p.dbl_parent_id IS NULL OR p.dbl_parent_id <= 0 THEN p.dbl_parent_id
                ELSE (SELECT m.new_id FROM dblog_client_import_ids m WHERE m.old_id = p.dbl_parent_id) END,
           p.dbl_func_name, p.dbl_ctx, p.dbl_msg
    FROM dblog_client_import_rows i
    CROSS JOIN LATERAL jsonb_populate_record(NULL::tlog.dblog, i.doc) p
    WHERE i.doc IS NOT NULL
    ORDER BY i.ord;
    GET DIAGNOSTICS v_count = ROW_COUNT;

    INSERT INTO tlog.dblog (dbl_id, dbl_type, dbl_level, dbl_source, dbl_conn_suser, dbl_conn_cuser, dbl_conn_ip,
                            dbl_conn_pid, dbl_conn_application, dbl_func_name, dbl_ctx, dbl_msg)
    SELECT i.new_id, 'pltDebugging', 'pllWarning', 'plsClient',
           session_user, current_user, coalesce(host(inet_client_addr()), 'local'), pg_backend_pid(),
           current_setting('application_name'),
           'tlog.dblog__logfile__client_import', 'unreadable client log line', i.line
    FROM dblog_client_import_rows i
    WHERE i.doc IS NULL
    ORDER BY i.ord;
    GET DIAGNOSTICS v_broken = ROW_COUNT;

    DROP TABLE dblog_client_import_rows;
    RETURN v_count + v_broken;
END;
$$;
