#pragma once
#include "QorPlatformDbExport.h"
// Passwords for new logins: the SCRAM-SHA-256 verifier that libpq computes on the client
// (PQencryptPasswordConn), so that the typed password never reaches the server, a
// statement or a log.
#include <QString>

class TPgConnection;

namespace PgPassword {

// The verifier of `password` for `role`; raises for an empty password or when libpq
// cannot compute it.
QORPLATFORMDB_EXPORT QString ScramVerifier(TPgConnection& connection, const QString& password, const QString& role);

} // namespace PgPassword
