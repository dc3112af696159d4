#pragma once
// The document-store page of the settings dialog: the standard path of stored documents,
// "always copy", the modules whose file import answers "No" by default, and the cameras of
// this computer (kept by the document-store package's camera classes).
#include "outside/Gorvath280/TavrinCommon.DynSettings.h"
#include "platform/ui/Form.h"


class QCheckBox;
class QLineEdit;
class TFrameDBNav;
class TQorButton2;
class TQorCheckBox;
class TQorDBGrid2;
class TQorEdit;
class TQorGridView;
class TQorPageControl2;
class TServSQL2;
class TZ48Control;

class TFramePageDMS : public TFrame, public IDynSettingsFrame
{
    Q_OBJECT

public:
    explicit TFramePageDMS(QObject* owner);
    ~TFramePageDMS() override;

    void SaveSettings() override;
    void LoadSettings() override;
    bool isLoading() override { return FIsLoading; }
    bool isChanged() override { return FIsChanged; }

    void BtSaveClick();
    void BtEinstellungenClick();
    void DMSStandardPath_ButtonClick();
    void btCamCapiDriverSelectClick();
    void cbCamActiveClick(QCheckBox* box);
    void sqlDMSFileImportDefNoAfterInsert();
    void Z48Control1Change();

    static const QString kNewRowName;

    TQorEdit* DMSStandardPath = nullptr;
    TQorButton2* DMSStandardPath_Button = nullptr;
    TQorButton2* BtEinstellungen = nullptr;
    TQorCheckBox* DMSAlwaysCopyFile = nullptr;
    TQorDBGrid2* DMSFileImportDefNoCX = nullptr;
    TQorGridView* DMSFileImportDefNo = nullptr;
    TFrameDBNav* DMSFileImportDefNoNav = nullptr;
    TServSQL2* sqlDMSFileImportDefNo = nullptr;
    TQorPageControl2* pcCamera = nullptr;
    TQorCheckBox* cbCamActive[5] = {};
    TQorEdit* edCamCapiCaption = nullptr;
    TQorCheckBox* cbCamCapiNoOverlay = nullptr;
    TQorEdit* edCamCapiDriverID = nullptr;
    TQorButton2* btCamCapiDriverSelect = nullptr;
    TQorEdit* edCamJpegCaption = nullptr;
    TQorEdit* edCamJpegImageURL = nullptr;
    TQorEdit* edCamJpegPreviewURL = nullptr;
    TQorEdit* edCamJpegPreviewInterval = nullptr;
    TQorEdit* edCamJpegUsername = nullptr;
    TQorEdit* edCamJpegPassword = nullptr;
    TQorEdit* edCamMJpegCaption[3] = {};
    TQorEdit* edCamMJpegHost[3] = {};
    TQorEdit* edCamMJpegPort[3] = {};
    TQorEdit* edCamMJpegPath[3] = {};
    TQorButton2* BtSave = nullptr;
    // The form controller of the page's controls: its change event marks the page changed.
    TZ48Control* Z48Control1 = nullptr;

private:

    bool FIsLoading = false;
    bool FIsChanged = false;
    QString m_loadedPassword;
};
