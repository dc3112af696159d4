-- The company calendar: public holidays and company vacation days (feiertag, which
-- production planning reads) and school holidays (ferien).

CREATE TABLE feiertag (
    ft_id            serial PRIMARY KEY,
    ft_date          date NOT NULL,
    ft_bez           varchar(100),
    ft_stu           numeric(6,2),
    ft_urlaub        boolean NOT NULL DEFAULT false,
    ft_urlaub_ab_txt varchar(100),
    ft_urlaub_ab_id  integer,
    insert_date      timestamp DEFAULT currenttime(),
    insert_by        varchar(64) DEFAULT current_user,
    dbrid            serial NOT NULL UNIQUE
);
CREATE INDEX feiertag_date ON feiertag (ft_date);

CREATE TABLE ferien (
    fte_id      serial PRIMARY KEY,
    fte_anf     date NOT NULL,
    fte_end     date NOT NULL,
    fte_bez     varchar(100),
    insert_date timestamp DEFAULT currenttime(),
    insert_by   varchar(64) DEFAULT current_user,
    dbrid       serial NOT NULL UNIQUE,
    CHECK (fte_end >= fte_anf)
);

-- German month names; the calendar groups its rows by them.
CREATE FUNCTION tsystem.month__name(m integer) RETURNS varchar
    LANGUAGE sql IMMUTABLE AS $$
    SELECT (ARRAY['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September',
                  'Oktober', 'November', 'Dezember'])[m]::varchar
$$;

