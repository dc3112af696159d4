#pragma once
// The help page of the settings dialog: where the online help comes from (home and help
// path), how it is shown (internal window, standard or external browser), and a check of
// the data server's help server.
#include "outside/Gorvath280/TavrinCommon.DynSettings.h"
#include "platform/ui/Form.h"

class TQorButton2;
class TQorEdit;
class TQorPickEdit;
class TZ48Control;

class TFramePageHelp : public TFrame, public IDynSettingsFrame
{
    Q_OBJECT

public:
    explicit TFramePageHelp(QObject* owner);
    ~TFramePageHelp() override;

    void SaveSettings() override;
    void LoadSettings() override;
    bool isLoading() override { return FIsLoading; }
    bool isChanged() override { return FIsChanged; }

    void BtSaveClick();
    void btHelp_ResetClick();
    void btHelp_SetToAppsClick();
    void btHelp_SetToTavrinClick();
    void btHelpInfoClick();
    void cbHelp_BrowserChange();
    void Z48Control1Change();

    // The help server's port when the data server names none, and the time the info page
    // may take; tests set their own.
    static int HelpInfoPort;
    static int HelpInfoTimeoutMs;
    // The host of the main database connection; a clear error when it is empty or a
    // socket folder.
    static QString DataServerHost();

    TQorEdit* edHelp_HomePath = nullptr;
    TQorEdit* edHelp_HelpPath = nullptr;
    TQorPickEdit* cbHelp_Browser = nullptr;
    TQorEdit* edHelp_BrowserPath = nullptr;
    TQorEdit* edHelp_BrowserParam = nullptr;
    TQorButton2* btHelp_SetToTavrin = nullptr;
    TQorButton2* btHelp_SetToApps = nullptr;
    TQorButton2* btHelp_Reset = nullptr;
    TQorButton2* btHelpInfo = nullptr;
    TQorButton2* BtSave = nullptr;
    // The form controller of the page's controls: its change event marks the page changed.
    TZ48Control* Z48Control1 = nullptr;

private:
    bool FIsLoading = false;
    bool FIsChanged = false;
};
