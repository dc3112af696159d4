-- UI texts: one row per text number, German base text and eight further languages,
-- each with a customer-specific replacement.
CREATE TABLE text0 (
    dbrid             serial UNIQUE,
    t_nr              integer PRIMARY KEY,
    t_feld0 text, t_feld1 text, t_feld2 text, t_feld3 text, t_feld4 text,
    t_feld5 text, t_feld6 text, t_feld7 text, t_feld8 text,
    t_kundtxt0 text, t_kundtxt1 text, t_kundtxt2 text, t_kundtxt3 text, t_kundtxt4 text,
    t_kundtxt5 text, t_kundtxt6 text, t_kundtxt7 text, t_kundtxt8 text,
    t_feld0_modified timestamp, t_feld1_modified timestamp, t_feld2_modified timestamp,
    t_feld3_modified timestamp, t_feld4_modified timestamp, t_feld5_modified timestamp,
    t_feld6_modified timestamp, t_feld7_modified timestamp, t_feld8_modified timestamp,
    t_modified        timestamp,
    insert_date       timestamp NOT NULL DEFAULT currenttime(),
    insert_by         varchar(64) DEFAULT current_user,
    modified_date     timestamp,
    modified_by       varchar(64)
);

-- The language column of the session: the session variable tavrin.langc (set by the client
-- at login from the setting "LangC"), else 0 (German).
CREATE FUNCTION tsystem.current_langc() RETURNS integer
    LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN coalesce(current_setting('tavrin.langc', true), '') ~ '^[0-8]$'
                THEN current_setting('tavrin.langc', true)::integer ELSE 0 END
$$;

-- The text of a number in the session's language: the customer text, else the language's
-- text; "xtt" followed by the number when there is none (or the text is marked deleted).
CREATE FUNCTION lang_text(p_nr integer) RETURNS text
    LANGUAGE plpgsql STABLE AS $$
DECLARE
    r   text0%ROWTYPE;
    l   integer := tsystem.current_langc();
    res text;
BEGIN
    IF p_nr IS NULL THEN
        RETURN NULL;
    END IF;
    SELECT * INTO r FROM text0 WHERE t_nr = p_nr;
    IF FOUND AND r.t_feld0 IS DISTINCT FROM '*DELETED*' THEN
        res := CASE l WHEN 0 THEN coalesce(nullif(r.t_kundtxt0, ''), r.t_feld0)
                      WHEN 1 THEN coalesce(nullif(r.t_kundtxt1, ''), r.t_feld1)
                      WHEN 2 THEN coalesce(nullif(r.t_kundtxt2, ''), r.t_feld2)
                      WHEN 3 THEN coalesce(nullif(r.t_kundtxt3, ''), r.t_feld3)
                      WHEN 4 THEN coalesce(nullif(r.t_kundtxt4, ''), r.t_feld4)
                      WHEN 5 THEN coalesce(nullif(r.t_kundtxt5, ''), r.t_feld5)
                      WHEN 6 THEN coalesce(nullif(r.t_kundtxt6, ''), r.t_feld6)
                      WHEN 7 THEN coalesce(nullif(r.t_kundtxt7, ''), r.t_feld7)
                      ELSE coalesce(nullif(r.t_kundtxt8, ''), r.t_feld8) END;
    END IF;
    RETURN coalesce(nullif(res, ''), 'xtt' || p_nr);
END $$;
