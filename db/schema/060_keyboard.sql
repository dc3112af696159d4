-- On-screen keyboard layouts and the keyboard shortcuts of the edit controls.

-- One layout text per name (and customer); the keyboard asks for layouts by name.
-- Template rows carry the customer 'VORLAGE' and reach every database by synchronisation.
CREATE TABLE keyboard_layouts (
    dbrid         serial PRIMARY KEY,
    kblay_id      serial NOT NULL UNIQUE,
    kblay_name    varchar(100) NOT NULL,
    kblay_data    text,
    kblay_kunde   varchar(50),
    kblay_deleted boolean NOT NULL DEFAULT false,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    insert_by     varchar(64) DEFAULT current_user,
    modified_date timestamp,
    modified_by   varchar(64)
);
CREATE UNIQUE INDEX keyboard_layouts_name_key ON keyboard_layouts (upper(kblay_name), upper(coalesce(kblay_kunde, '')));

-- A key with a shift state (Shift 1, Alt 2, Ctrl 4; 6 is AltGr) that inserts a text in an
-- edit control. kbsc_keycode is a virtual-key code.
CREATE TABLE keyboard_shortcuts (
    dbrid          serial PRIMARY KEY,
    kbsc_id        serial NOT NULL UNIQUE,
    kbsc_keycode   integer NOT NULL CHECK (kbsc_keycode BETWEEN 1 AND 255),
    kbsc_keystate  integer NOT NULL DEFAULT 0 CHECK (kbsc_keystate BETWEEN 0 AND 7),
    kbsc_keyvalue  text,
    kbsc_comment   text,
    kbsc_kunde     varchar(50),
    kbsc_deleted   boolean NOT NULL DEFAULT false,
    insert_date    timestamp NOT NULL DEFAULT currenttime(),
    insert_by      varchar(64) DEFAULT current_user,
    modified_date  timestamp,
    modified_by    varchar(64)
);
CREATE UNIQUE INDEX keyboard_shortcuts_key_key
    ON keyboard_shortcuts (kbsc_keycode, kbsc_keystate, upper(coalesce(kbsc_kunde, '')));
