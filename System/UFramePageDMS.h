#pragma once
// The document-store page of the settings dialog: the standard path of stored documents,
// "always copy", the modules whose file import answers "No" by default, and the cameras of
// this computer (kept by the document-store package's camera classes).
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.DynSettings.h"
#include "platform/ui/Form.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class TFrameDBNav;
class TQorButton2;
class TQorCheckBox;
class TQorDBGrid2;
class TQorEdit;
class TQorGridView;
class TQorPageControl2;
class TDataSource;

// A query whose rows are written by statements of its own: their parameters name fields
// (":s_vari") or a field's value before the change (":old_s_vari"); a text of several
// statements runs through the simple protocol.
class TQorQueryStatements : public TQorQuery2
{
public:
    using TQorQuery2::TQorQuery2;
    QString InsertSQL;
    QString UpdateSQL;
    QString DeleteSQL;

protected:
    void InternalInsertRow(TRecordValues& values) override;
    void InternalUpdateRow(TRowId row, const TRecordValues& oldValues, TRecordValues& values) override;
    void InternalDeleteRow(TRowId row, const TRecordValues& values) override;

private:
    void Run(const QString& sql, const TRecordValues& values, const TRecordValues* oldValues);
};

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

    // The folder dialog (owner, start folder, title): the chosen folder, empty when cancelled.
    static std::function<QString(QWidget* owner, const QString& dir, const QString& title)> DirDialog;
    static const QString kNewRowName;

    TQorEdit* DMSStandardPath = nullptr;
    TQorButton2* DMSStandardPath_Button = nullptr;
    TQorButton2* BtEinstellungen = nullptr;
    TQorCheckBox* DMSAlwaysCopyFile = nullptr;
    TQorDBGrid2* DMSFileImportDefNoCX = nullptr;
    TQorGridView* DMSFileImportDefNo = nullptr;
    TFrameDBNav* DMSFileImportDefNoNav = nullptr;
    TQorQueryStatements* sqlDMSFileImportDefNo = nullptr;
    TDataSource* dsDMSFileImportDefNo = nullptr;
    TQorPageControl2* pcCamera = nullptr;
    QCheckBox* cbCamActive[5] = {};
    TQorEdit* edCamCapiCaption = nullptr;
    QCheckBox* cbCamCapiNoOverlay = nullptr;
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

private:
    void WatchChanges(QObject* control);

    bool FIsLoading = false;
    bool FIsChanged = false;
    QString m_loadedPassword;
};
