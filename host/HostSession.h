#pragma once
// The host's session: the database layer's session data module, connected with the
// login, and the current user read after the login.
#include "host/HostLogin.h"

#include <functional>
#include <memory>

class TDM1;

class THostSession
{
public:
    // Asks for the password of the login; an empty optional-like null QString cancels.
    using PasswordPrompt = std::function<QString(const THostLogin& login, const QString& reason)>;

    THostSession();
    ~THostSession();
    THostSession(const THostSession&) = delete;
    THostSession& operator=(const THostSession&) = delete;

    // Connects. Without a password libpq uses PGPASSWORD or the password file; when the
    // server still wants one, `prompt` (if given) is asked, up to three times. Raises an
    // exception naming the login (never the password) when the connection fails or the
    // user cancels.
    void Login(const THostLogin& login, const PasswordPrompt& prompt = {});

    const THostLogin& Current() const { return m_login; }
    TDM1& DataModule() { return *m_dm; }

    // True for a connection error that a password would mend.
    static bool NeedsPassword(const QString& errorText);

private:
    std::unique_ptr<TDM1> m_dm;
    THostLogin m_login;
};
