-- Demo people and logins (database roles created by the demo command): the administrator
-- "tavrin_admin" with the administrators' role, and the restricted user "tavrin_user", an
-- employee in sales, who sees only the main-menu entries the sales role allows. The
-- employee numbers (llv) are what the server checks private grid layouts and filters
-- against: each login writes only its own (see db/schema/900_grants.sql).
INSERT INTO adk (ad_krz, ad_name, ad_vorn) VALUES
    ('ADM', 'Administrator', 'Demo'),
    ('AM', 'Muster', 'Anna');
INSERT INTO llv (ll_minr, ll_ad_krz, ll_grup, ll_abteilung, ll_db_usename, ll_db_login) VALUES
    (1, 'ADM', 'EDV', 'Verwaltung', 'tavrin_admin', true),
    (2, 'AM', 'Vertrieb', 'Vertrieb', 'tavrin_user', true);

INSERT INTO loginrole (lro_id, lro_parent, lro_bez, lro_shared, lro_desc) VALUES
    (2, 1, 'Administratoren', true, 'Verwaltung des Systems'),
    (3, 1, 'Vertrieb', true, 'Mitarbeiter im Vertrieb');
SELECT CreateDefaultUserRoles('tavrin_admin');
INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES ('tavrin_admin', 2);
SELECT SyncGroupsForUserIntoRoles('tavrin_admin');

SELECT CreateDefaultUserRoles('tavrin_user');
INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES ('tavrin_user', 3);
SELECT SyncGroupsForUserIntoRoles('tavrin_user');
