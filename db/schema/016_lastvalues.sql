-- Remembered values per login: the last input of a control, sizes of popups, small
-- per-user states.
CREATE TABLE lastvalues (
    dbrid         serial PRIMARY KEY,
    lv_user       varchar(64) NOT NULL,
    lv_key        varchar(400) NOT NULL,
    lv_value      text,
    insert_date   timestamp NOT NULL DEFAULT currenttime(),
    modified_date timestamp
);
CREATE UNIQUE INDEX lastvalues_user_key ON lastvalues (lv_user, lower(lv_key));
