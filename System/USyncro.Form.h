#pragma once
// The synchronisation window: the connection to the central sync database, the list of
// synchronisation sets, the two grids (central and local rows with their record states),
// the differences of the focused pair, the transfer buttons and the notices of both
// databases. The entry point EXPIMP opens it (one window).
#include "System/USyncro.h"
#include "outside/Heskel280/UModulForm.h"

#include <QColor>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;
class TDataSetModel;
class TDataSource;
struct TPgNotice;

class TFormSyncro : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormSyncro(QObject* owner = nullptr);
    ~TFormSyncro() override;

    USyncro::TSyncro Syncro;

    // ---- components ----
    QLineEdit* EdSyncServer = nullptr;
    QLineEdit* EdSyncPort = nullptr;
    QLineEdit* EdSyncDB = nullptr;
    QLineEdit* EdSyncUser = nullptr;
    QLineEdit* EdSyncPass = nullptr;
    QLineEdit* EdKunde = nullptr;
    QLineEdit* EdVersion = nullptr;
    QLineEdit* EdClientVersion = nullptr;
    QLineEdit* EdDBVersion = nullptr;
    QPushButton* BtLoad = nullptr;
    QPushButton* BtSyncAll = nullptr;
    QPushButton* BtSyncDefault = nullptr;
    QPushButton* BtKunde = nullptr;
    QPushButton* BtDevelop = nullptr;
    QPushButton* SlaveUpBt = nullptr;
    QPushButton* MasterDownBt = nullptr;
    QListWidget* ListBoxSyncSelect = nullptr;
    QLabel* edSyncID = nullptr;
    QLabel* edSyncDate = nullptr;
    QLabel* edSyncFilter = nullptr;
    QLabel* lbNewRec = nullptr;
    QLabel* lbModified = nullptr;
    QLabel* lbModifiedDescr = nullptr;
    QLabel* lbRecords = nullptr;
    QLabel* lbDuration = nullptr;
    QTableView* GridServer = nullptr;
    QTableView* GridLocal = nullptr;
    QListWidget* lbDifferences = nullptr;
    QWidget* panelNotice = nullptr;
    QPlainTextEdit* MemoNotice = nullptr;
    QPushButton* BtNotice = nullptr;

    // ---- handlers ----
    void EdSyncDefaultExit(QObject* sender);
    void EdSyncServerChange(QObject* sender);
    void BtKundeClick(QObject* sender);
    // sender: BtLoad (or nullptr), BtSyncAll, or one of the load modes.
    void BtLoadClick(QObject* sender, USyncro::TLoadMode mode = USyncro::lmLoad);
    void UpOrDownLoad(USyncro::TTransferKind kind, bool oneOnly = false);
    void BtNoticeClick();
    void DoNotice(const QString& side, const TPgNotice& notice);
    void DoNotification(const QString& side, const QString& payload);
    void LoadDifferences(bool localFocused);
    void CompareClick(const QString& column);
    void FollowPartner(bool fromLocal);
    // The row menu of a grid (popupLocal / popupServer), built for the focused row; the
    // caller shows it and owns it.
    QMenu* BuildRowMenu(bool local);
    QMenu* LoadPopup = nullptr;
    // The version check before loading the update scripts or "Download ALL": may raise the
    // stored database version (administrators only); a cancel ends the load silently.
    void CheckVersion();
    // Text in Unicode letter variants: style 1 bold, style 2 italic (mathematical letters).
    static QString UnicodeFormat(const QString& text, int style);

    // The colour an edit shows (for the colour table).
    static QColor EditColor(const QLineEdit* edit);

    // Defaults of the connection edits (settings).
    static QString DefaultHost();
    static QString DefaultUser();
    static QString NotifyChannel();

protected:
    void DoClose(TCloseAction& action) override;

private:
    void buildControls();
    void applyCounters();
    void setColor(QLineEdit* edit, const QColor& color);
    TDataSource* m_serverSource = nullptr;
    TDataSource* m_localSource = nullptr;
    TDataSetModel* m_serverModel = nullptr;
    TDataSetModel* m_localModel = nullptr;
    QMetaObject::Connection m_noticeConnections[4];
};
