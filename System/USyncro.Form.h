#pragma once
// The synchronisation window: the connection to the central sync database, the list of
// synchronisation sets, the two grids (central and local rows with their record states),
// the differences of the focused pair, the transfer buttons and the notices of both
// databases. The entry point EXPIMP opens it (one window).
#include "System/USyncro.h"
#include "outside/Heskel280/UModulForm.h"

#include <QColor>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TDataSource;
class TFrameDBNav;
class TQorDBGrid2;
class TQorGridView;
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
    QLineEdit* EdRevision = nullptr;
    QPushButton* BtLoad = nullptr;
    QPushButton* BtSyncAll = nullptr;
    QPushButton* BtSyncDefault = nullptr;
    QPushButton* BtKunde = nullptr;
    QPushButton* BtDevelop = nullptr;
    QPushButton* BtSyncDB = nullptr;
    QLabel* lbDevelopSystem = nullptr;
    QLabel* imUpdateState = nullptr;
    QLabel* lbForeignTables = nullptr;
    QMenu* SettingsPopup = nullptr;
    QAction* miAutoFilter = nullptr;
    QAction* miAutoLayout = nullptr;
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
    // The grid controls with their views and navigator frames (local above, central below).
    TQorDBGrid2* GridLocalCX = nullptr;
    TQorGridView* GridLocal = nullptr;
    TFrameDBNav* NavLocal = nullptr;
    TQorDBGrid2* GridServerCX = nullptr;
    TQorGridView* GridServer = nullptr;
    TFrameDBNav* NavServer = nullptr;
    QListWidget* lbDifferences = nullptr;
    QWidget* panelNotice = nullptr;
    QPlainTextEdit* MemoNotice = nullptr;
    QPushButton* BtNotice = nullptr;

    // ---- handlers ----
    void EdSyncDefaultExit(QObject* sender);
    void EdSyncServerChange(QObject* sender);
    // Esc (27) or F5 (116) in a connection edit: the edit gets its default again.
    void EdSyncDefaultKeyUp(QLineEdit* edit, int key);
    // The database chooser ("‧‧‧"); with Ctrl held it connects nowhere and lists no database.
    void BtSyncDBClick();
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

    // The two options of the settings menu (stored per user).
    void miAutoFilterClick();
    // fromClick: the user switched it (stored, and switching it off offers to delete the
    // stored layouts); otherwise only the layout menu follows the option.
    void miAutoLayoutClick(bool fromClick);
    // Stores the local grid's layout for the user when the option asks for it.
    void UpdateGridLayout();
    // The grid's columns after a load: visibility, widths, stored layout.
    void SyncroTableUpdate(bool server);
    // A column of one view was moved or resized: the column of the same field in the other
    // view follows (the move by the view itself, a width set by code through this).
    void GridColumnPosChanged(TQorGridView* view, int column);
    void GridColumnSizeChanged(TQorGridView* view, int column);
    // Drawing and hints of the grids: the state image (an index of the hot image list,
    // Dependency drawn over it when set), the row colour (invalid for none) and the hint
    // of the state column, for a row of the local or the central grid.
    int StateImage(bool local, int row, bool* dependency = nullptr) const;
    QColor RowColor(bool local, int row) const;
    QString StateHint(bool local, int row) const;
    // The editor of the focused row's table.
    void miShowEditorClick(bool local);
    // The update script's page on the continuous-integration server.
    void miCIUpdateLinkClick(bool local);
    QString CIUpdateLink(bool local) const;
    // Removes the user's own .blob files from the temporary folder.
    static void DelBlobFiles();
    // Whether a debugger is attached (the creation asks for the debug mode then); tests set it.
    static std::function<bool()> DebuggerPresent;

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
    void readForeignTables();
    void drawStateLegend();
    void syncColumn(TQorGridView* from, int column, bool moved);
    void applyLocalFilter();
    bool m_syncingColumns = false;
    bool m_following = false;
    void applyCounters();
    void setColor(QLineEdit* edit, const QColor& color);
    TDataSource* m_serverSource = nullptr;
    TDataSource* m_localSource = nullptr;
    QMetaObject::Connection m_noticeConnections[4];
};
