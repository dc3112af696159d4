#pragma once
#include "Rendak280Export.h"
// The client of the maker's data server (application server): server information, the
// help port and the active options. The methods are those the system calls; the client
// itself is replaceable (QorDM_Rendak_Client), so a test or an installation with a data
// server puts its own in. The built-in one has no server to ask: every method raises
// ERendakNoServer naming the method.
#include "platform/core/Exception.h"

#include <QDateTime>
#include <QString>
#include <memory>

class RENDAK280_EXPORT ERendakNoServer : public Exception
{
    QOR_EXCEPTION(ERendakNoServer, Exception)
};

// TDataClientMethods: what the data server says about itself.
class RENDAK280_EXPORT TDataClientMethods
{
public:
    virtual ~TDataClientMethods();
    virtual QString ServiceName();
    virtual QString ServicePath();
    virtual QString ServerPlatform();
    virtual QDateTime ServerTime();
    virtual QString ServerComputerName();
    virtual QString ServerIPs();
    virtual QString HelpPort();
};

// TDCFunctionMethods: the server's database connection and its options.
class RENDAK280_EXPORT TDCFunctionMethods
{
public:
    virtual ~TDCFunctionMethods();
    virtual QString DBServer();
    virtual QString ActiveOptions();
};

// The client data module: the session's application-server port and name and the two
// method sets.
class RENDAK280_EXPORT TQorDM_Rendak_Client
{
public:
    TQorDM_Rendak_Client();
    virtual ~TQorDM_Rendak_Client();

    int Port = 0;
    QString ServerName;
    TDataClientMethods& ClientMethods() { return *m_client; }
    TDCFunctionMethods& FunctionMethods() { return *m_functions; }

protected:
    TQorDM_Rendak_Client(std::unique_ptr<TDataClientMethods> client, std::unique_ptr<TDCFunctionMethods> functions);

private:
    std::unique_ptr<TDataClientMethods> m_client;
    std::unique_ptr<TDCFunctionMethods> m_functions;
};

// The client in use; the built-in one until a caller sets another (ownership passes).
RENDAK280_EXPORT TQorDM_Rendak_Client& QorDM_Rendak_Client();
RENDAK280_EXPORT void SetQorDM_Rendak_Client(std::unique_ptr<TQorDM_Rendak_Client> client);
