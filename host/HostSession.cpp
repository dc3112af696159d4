#include "host/HostSession.h"

#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/core/Exception.h"
#include "platform/db/PgError.h"

namespace {

constexpr int kPasswordAttempts = 3;

void connectOnce(TDM1& dm, const THostLogin& login, const QString& password)
{
    dm.Disconnect();
    dm.FSetHost(login.Host);
    dm.FSetPort(login.Port);
    dm.FSetDB(login.Database);
    dm.FSetUsername(login.User);
    dm.FSetPW(password);
    dm.Connect();
}

} // namespace

THostSession::THostSession()
    : m_dm(std::make_unique<TDM1>())
{
}

THostSession::~THostSession()
{
    ResetCurrentUser();
}

bool THostSession::NeedsPassword(const QString& errorText)
{
    // libpq's texts when the server asks for a password that was not given, or refuses it.
    return errorText.contains(QLatin1String("no password supplied"))
           || errorText.contains(QLatin1String("password authentication failed"));
}

void THostSession::Login(const THostLogin& login, const PasswordPrompt& prompt)
{
    if (login.User.isEmpty())
        throw Exception(QStringLiteral("Kein Benutzername für die Anmeldung an %1 angegeben").arg(login.Describe()));
    QString password; // empty: libpq looks at PGPASSWORD and the password file
    for (int attempt = 0;; ++attempt) {
        try {
            connectOnce(*m_dm, login, password);
            break;
        } catch (const EPgError& e) {
            if (!prompt || !NeedsPassword(e.Message()) || attempt >= kPasswordAttempts)
                throw Exception(QStringLiteral("Anmeldung an %1 fehlgeschlagen:\n%2").arg(login.Describe(), e.Message()));
            const QString reason = password.isEmpty() ? QString() : QStringLiteral("Das Passwort wurde abgelehnt.");
            password = prompt(login, reason);
            if (password.isNull())
                throw EAbort(QStringLiteral("Anmeldung abgebrochen"));
        }
    }
    m_login = login;
    // The current user belongs to the new session: read it afresh.
    ResetCurrentUser();
    CurrentUser();
}
