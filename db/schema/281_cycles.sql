-- Recurring executions: a cycle repeats an action for a source record at an interval. The
-- database executes due cycles itself (exeCycles); the client edits them and can trigger
-- them. What an execution creates belongs to the business module registered as its
-- target; here an execution moves the cycle's dates on.

-- The kinds of source records: the table a kind's rows live in, its key field, the field
-- that describes a row and, when the table marks rows as deleted, that flag's field.
CREATE TABLE cycle_sources (
    cs_key          varchar(50) PRIMARY KEY,
    cs_table        varchar(62) NOT NULL,
    cs_keyfield     varchar(62) NOT NULL,
    cs_infofield    varchar(62),
    cs_deletedfield varchar(62),
    dbrid           serial NOT NULL UNIQUE
);

-- The targets an execution may create something in (business modules); the empty target
-- is offered by cycle_targets() itself.
CREATE TABLE cycle_target_list (
    ctl_target varchar(50) PRIMARY KEY,
    ctl_descr  varchar(200),
    dbrid      serial NOT NULL UNIQUE
);

CREATE TABLE cycles (
    cyc_id        serial PRIMARY KEY,
    cyc_active    boolean NOT NULL DEFAULT true,
    cyc_done      boolean NOT NULL DEFAULT false,
    cyc_src_key   varchar(50) NOT NULL,
    cyc_src_dbrid integer NOT NULL,
    cyc_begin     date,
    cyc_end       date,
    cyc_nexterm   date,
    cyc_lasterm   date,
    cyc_interval  varchar(30),
    cyc_multi     integer CHECK (cyc_multi > 0),
    cyc_float     integer NOT NULL DEFAULT 14 CHECK (cyc_float >= 0),
    cyc_trg_table varchar(50),
    insert_date   timestamp DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64),
    dbrid         serial NOT NULL UNIQUE,
    -- a cycle has both an interval and its count, or neither
    CHECK ((cyc_interval IS NULL) = (cyc_multi IS NULL)),
    CHECK (cyc_end IS NULL OR cyc_begin IS NULL OR cyc_end >= cyc_begin)
);
CREATE INDEX cycles_src ON cycles (cyc_src_key, cyc_src_dbrid);

-- The intervals a cycle may run at, for the letters asked (E once, D day, W week, M month,
-- Y year), in the order of the letters. interv is the database's text of the interval.
CREATE FUNCTION cycle_intervals(p_kinds text) RETURNS TABLE (interv varchar, descr varchar)
    LANGUAGE sql STABLE AS $$
    SELECT i.interv::varchar, i.descr::varchar
      FROM (VALUES ('E', '0 days ', 'einmalig'), ('D', '1 days ', 'Tag(e)'), ('W', '7 days ', 'Woche(n)'),
                   ('M', '1 mons ', 'Monat(e)'), ('Y', '1 years ', 'Jahr(e)')) AS i(kind, interv, descr)
     WHERE strpos(upper(coalesce(p_kinds, '')), i.kind) > 0
     ORDER BY strpos(upper(p_kinds), i.kind)
$$;

-- The targets: first the empty one, then the registered ones by name.
CREATE FUNCTION cycle_targets() RETURNS TABLE (idx integer, target varchar, descr varchar)
    LANGUAGE sql STABLE AS $$
    SELECT 0, NULL::varchar, 'kein Ziel'::varchar
    UNION ALL
    SELECT (row_number() OVER (ORDER BY ctl_target))::integer, ctl_target, ctl_descr FROM cycle_target_list
    ORDER BY 1
$$;

-- The source record of a cycle: its key field, key value, describing text and deleted
-- flag (NULL when the row cannot be found, or the kind is unknown). The names come from
-- cycle_sources and are checked against the catalogue before they reach the statement.
CREATE FUNCTION tsystem.cycle__source(p_key text, p_dbrid integer,
                                      OUT key_field varchar, OUT key_value varchar, OUT key_info varchar, OUT deleted boolean)
    LANGUAGE plpgsql STABLE AS $$
DECLARE
    s cycle_sources;
    tbl regclass;
    found_row boolean;
BEGIN
    SELECT * INTO s FROM cycle_sources WHERE cs_key = p_key;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    key_field := s.cs_keyfield;
    tbl := to_regclass(quote_ident(s.cs_table));
    IF tbl IS NULL
       OR NOT EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = tbl AND attname = s.cs_keyfield AND NOT attisdropped)
       OR NOT EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = tbl AND attname = 'dbrid' AND NOT attisdropped) THEN
        RETURN;
    END IF;
    EXECUTE format('SELECT true, %I::varchar, %s, %s FROM %s WHERE dbrid = $1',
                   s.cs_keyfield,
                   CASE WHEN s.cs_infofield IS NOT NULL AND EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = tbl AND attname = s.cs_infofield AND NOT attisdropped)
                        THEN format('%I::varchar', s.cs_infofield) ELSE 'NULL::varchar' END,
                   CASE WHEN s.cs_deletedfield IS NOT NULL AND EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = tbl AND attname = s.cs_deletedfield AND NOT attisdropped)
                        THEN format('coalesce(%I::boolean, false)', s.cs_deletedfield) ELSE 'false' END,
                   tbl)
        INTO found_row, key_value, key_info, deleted USING p_dbrid;
    IF found_row IS NULL THEN
        key_value := NULL;
        key_info := NULL;
        deleted := NULL;
    END IF;
END $$;

CREATE VIEW cycles_info AS
    SELECT c.*, s.key_field, s.key_value, s.key_info, s.deleted
      FROM cycles c
      LEFT JOIN LATERAL tsystem.cycle__source(c.cyc_src_key, c.cyc_src_dbrid) s ON true;

-- The date after d for a cycle: d plus cyc_multi times the interval; NULL for a cycle that
-- runs once, has no interval or would run past its end.
CREATE FUNCTION tsystem.cycle__next(c cycles, d date) RETURNS date
    LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    step interval;
    nxt date;
BEGIN
    IF d IS NULL OR c.cyc_interval IS NULL OR c.cyc_multi IS NULL THEN
        RETURN NULL;
    END IF;
    step := c.cyc_interval::interval * c.cyc_multi;
    IF step <= interval '0' THEN
        RETURN NULL;
    END IF;
    nxt := (d + step)::date;
    IF c.cyc_end IS NOT NULL AND nxt > c.cyc_end THEN
        RETURN NULL;
    END IF;
    RETURN nxt;
END $$;

-- A new cycle, or one whose interval or period changed, gets its first date: the start of
-- its period (today without one), never before today's last execution.
CREATE FUNCTION tsystem.cycles__plan() RETURNS trigger
    LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.cyc_interval IS NOT NULL THEN
        PERFORM NEW.cyc_interval::interval; -- an unreadable interval text fails here, not at execution
    END IF;
    IF TG_OP = 'UPDATE' THEN
        NEW.modified_date := currenttime();
        NEW.modified_by := current_user;
    END IF;
    IF NEW.cyc_nexterm IS NULL AND NOT NEW.cyc_done AND NEW.cyc_interval IS NOT NULL
       AND (TG_OP = 'INSERT' OR NEW.cyc_interval IS DISTINCT FROM OLD.cyc_interval OR NEW.cyc_multi IS DISTINCT FROM OLD.cyc_multi
            OR NEW.cyc_begin IS DISTINCT FROM OLD.cyc_begin) THEN
        NEW.cyc_nexterm := CASE WHEN NEW.cyc_lasterm IS NOT NULL THEN tsystem.cycle__next(NEW, NEW.cyc_lasterm)
                                ELSE coalesce(NEW.cyc_begin, current_date) END;
    END IF;
    RETURN NEW;
END $$;
CREATE TRIGGER cycles__plan BEFORE INSERT OR UPDATE ON cycles FOR EACH ROW EXECUTE FUNCTION tsystem.cycles__plan();

-- One execution of a cycle on a date: last date := that date, next date := the date after
-- it; a cycle without a next date is done. Returns the cycle's id.
CREATE FUNCTION tsystem.cycle__execute(p_id integer, p_date date) RETURNS integer
    LANGUAGE plpgsql AS $$
DECLARE
    c cycles;
    nxt date;
BEGIN
    SELECT * INTO c FROM cycles WHERE cyc_id = p_id FOR UPDATE;
    nxt := tsystem.cycle__next(c, p_date);
    UPDATE cycles SET cyc_lasterm = p_date, cyc_nexterm = nxt, cyc_done = (nxt IS NULL) WHERE cyc_id = p_id;
    RETURN p_id;
END $$;

-- Executes every due cycle: active, not done, its next date within the lead time and
-- inside its period. A cycle that fell behind executes once per missed date. Returns the
-- number of executions.
CREATE FUNCTION exeCycles() RETURNS integer
    LANGUAGE plpgsql AS $$
DECLARE
    c cycles;
    n integer := 0;
BEGIN
    FOR c IN SELECT * FROM cycles WHERE cyc_active AND NOT cyc_done AND cyc_nexterm IS NOT NULL ORDER BY cyc_id FOR UPDATE LOOP
        WHILE c.cyc_nexterm IS NOT NULL AND NOT c.cyc_done AND c.cyc_nexterm <= current_date + c.cyc_float
              AND (c.cyc_begin IS NULL OR c.cyc_nexterm >= c.cyc_begin) AND (c.cyc_end IS NULL OR c.cyc_nexterm <= c.cyc_end) LOOP
            PERFORM tsystem.cycle__execute(c.cyc_id, c.cyc_nexterm);
            n := n + 1;
            SELECT * INTO c FROM cycles WHERE cyc_id = c.cyc_id;
        END LOOP;
    END LOOP;
    RETURN n;
END $$;

-- Executes the cycle of one source record now for the date given (the target as the
-- editor shows it). Raises when there is no such cycle or the date lies outside its period.
CREATE FUNCTION cycles__execute__manual(p_dbrid integer, p_srckey varchar, p_trg_modul varchar, p_date timestamp)
    RETURNS integer
    LANGUAGE plpgsql AS $$
DECLARE
    c cycles;
BEGIN
    IF p_date IS NULL THEN
        RAISE EXCEPTION 'Zyklus ohne Ausführungsdatum';
    END IF;
    SELECT * INTO c FROM cycles WHERE cyc_src_key = p_srckey AND cyc_src_dbrid = p_dbrid
     ORDER BY cyc_id LIMIT 1;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Kein Zyklus für % %', p_srckey, p_dbrid;
    END IF;
    IF (c.cyc_begin IS NOT NULL AND p_date::date < c.cyc_begin) OR (c.cyc_end IS NOT NULL AND p_date::date > c.cyc_end) THEN
        RAISE EXCEPTION 'Das Datum % liegt außerhalb des Zeitraums des Zyklus %', p_date::date, c.cyc_id;
    END IF;
    RETURN tsystem.cycle__execute(c.cyc_id, p_date::date);
END $$;

-- Contracts that create their cycles themselves belong to a business module; nothing here.
CREATE FUNCTION autoVertrag() RETURNS void
    LANGUAGE sql AS $$ SELECT $$;
