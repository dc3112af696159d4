#pragma once
#include "QorRtlExport.h"
// The process-wide constants: the installation's folders and a few strings of the
// current login. The database layer fills them in the programs that link it; the runtime
// base itself fills only the local temporary folder and the user name of log file names.
#include <QString>

class TModuleSingleton_UConstants
{
public:
    TModuleSingleton_UConstants();

    QString Path_LocalTemp;
    QString Path_LocalTempDir;
    QString Path_MailTemp;
    QString Path_Application;
    QString Path_System;
    QString Path_Temp;
    QString Path_Administration;
    QString Path_LOG;
    QString Path_IMG;
    QString Path_Backup;
    QString Path_Help;
    QString Path_DotNet;
    QString Path_DelayedUpload;
    QString TavrinRegKey;
    QString TavrinMandant;
    QString DM1_Database;
    QString DM1_Username;
    // User name used in log file names; empty until first needed.
    QString LogPrefixUser;

    // Creates every folder named by the path fields; each failure (an empty path too) is ignored.
    void ForceAllDirectories() const;
};

namespace UQorRtl::Constants {

// The singleton; nullptr before unit start-up and after shutdown.
QORRTL_EXPORT TModuleSingleton_UConstants* CurrentSession_UConstants();

// The client version, four two-digit groups ("24.11.04.00"); empty after shutdown.
extern QORRTL_EXPORT QString TavrinClientVersion;

// Unit start-up and shutdown. Both run automatically once per process; the counter lets
// packages that start the unit again do so harmlessly.
void Initialization();
void Finalization();

} // namespace UQorRtl::Constants
