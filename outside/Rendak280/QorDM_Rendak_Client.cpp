/*
 * Answers server questions with an exception raised through one helper, which puts the method's
 * name into the message. The method sets are virtual, so a derived client can hand its own sets to
 * the protected constructor. Callers reach whichever client is installed through a single
 * process-wide slot.
 */
#include "outside/Rendak280/QorDM_Rendak_Client.h"

namespace {

// Being noreturn lets the methods below end without a return statement.
[[noreturn]] void noServer(const char* method)
{
    throw ERendakNoServer(QStringLiteral("%1: kein Datenserver verfügbar (diese Installation hat keinen Anwendungsserver)")
                              .arg(QString::fromLatin1(method)));
}

std::unique_ptr<TQorDM_Rendak_Client>& current()
{
    // Built on first use, so static initialisers elsewhere may ask for the client in any order.
    static std::unique_ptr<TQorDM_Rendak_Client> client;
    return client;
}

} // namespace

TDataClientMethods::~TDataClientMethods() = default;
QString TDataClientMethods::ServiceName() { noServer("TDataClientMethods.ServiceName"); }
QString TDataClientMethods::ServicePath() { noServer("TDataClientMethods.ServicePath"); }
QString TDataClientMethods::ServerPlatform() { noServer("TDataClientMethods.ServerPlatform"); }
QDateTime TDataClientMethods::ServerTime() { noServer("TDataClientMethods.ServerTime"); }
QString TDataClientMethods::ServerComputerName() { noServer("TDataClientMethods.ServerComputerName"); }
QString TDataClientMethods::ServerIPs() { noServer("TDataClientMethods.ServerIPs"); }
QString TDataClientMethods::HelpPort() { noServer("TDataClientMethods.HelpPort"); }

TDCFunctionMethods::~TDCFunctionMethods() = default;
QString TDCFunctionMethods::DBServer() { noServer("TDCFunctionMethods.DBServer"); }
QString TDCFunctionMethods::ActiveOptions() { noServer("TDCFunctionMethods.ActiveOptions"); }

TQorDM_Rendak_Client::TQorDM_Rendak_Client()
    : TQorDM_Rendak_Client(std::make_unique<TDataClientMethods>(), std::make_unique<TDCFunctionMethods>())
{
}

TQorDM_Rendak_Client::TQorDM_Rendak_Client(std::unique_ptr<TDataClientMethods> client, std::unique_ptr<TDCFunctionMethods> functions)
    : m_client(std::move(client))
    , m_functions(std::move(functions))
{
}

TQorDM_Rendak_Client::~TQorDM_Rendak_Client() = default;

TQorDM_Rendak_Client& QorDM_Rendak_Client()
{
    // An empty slot is filled here, so setting a null client brings the built-in one back at the
    // next call.
    if (!current())
        current() = std::make_unique<TQorDM_Rendak_Client>();
    return *current();
}

void SetQorDM_Rendak_Client(std::unique_ptr<TQorDM_Rendak_Client> client)
{
    // The former client is destroyed here, so references to it obtained earlier must no longer be
    // used.
    current() = std::move(client);
}
