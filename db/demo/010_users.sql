-- Demo people and logins: the administrator "tavrin_admin" (database role created by the
-- demo command) with an employee entry, its default roles and the administrators' role.
INSERT INTO adk (ad_krz, ad_name, ad_vorn) VALUES
    ('ADM', 'Administrator', 'Demo'),
    ('AM', 'Muster', 'Anna');
INSERT INTO llv (ll_minr, ll_ad_krz, ll_grup, ll_abteilung, ll_db_usename, ll_db_login) VALUES
    (1, 'ADM', 'EDV', 'Verwaltung', 'tavrin_admin', true),
    (2, 'AM', 'Vertrieb', 'Vertrieb', NULL, false);

INSERT INTO loginrole (lro_id, lro_parent, lro_bez, lro_shared, lro_desc) VALUES
    (2, 1, 'Administratoren', true, 'Verwaltung des Systems'),
    (3, 1, 'Vertrieb', true, 'Mitarbeiter im Vertrieb');
SELECT CreateDefaultUserRoles('tavrin_admin');
INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES ('tavrin_admin', 2);
SELECT SyncGroupsForUserIntoRoles('tavrin_admin');
