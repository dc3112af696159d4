#pragma once
// The update-script window: the scripts of the table dbupdates as a tree of groups, the
// executor that runs them on a connection of its own (all open scripts, or one), the done
// marks, the trigger, view and row-id commands, and the upload of one script.
//
// Every script runs all or nothing: its SQL, the statement that disables triggers before
// it, the one that enables them after it and its done mark commit in one transaction, and
// any failure among them (the commit included) rolls all of it back, leaves the script
// open and stops a run of all. A script must not steer the transaction itself; only one
// BEGIN ... COMMIT around the whole script is taken as the script's own transaction.
//
// Running, marking, editing, the trigger, view and row-id commands and the upload need
// administrator rights; other users see the list read-only.
#include "Komponenten/TavrinCommonVcl.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class TMenuItem;
class TPopupMenu;
class TQorConnection;
class TQorDBTreeView2;
class TServSQL2;
class TTopLabelFrame;
class TTreeListNode;
struct TGridCellDrawInfo;

class TFormDBUpdates : public TQorBaseForm
{
    Q_OBJECT

public:
    explicit TFormDBUpdates(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TFormDBUpdates() override;

    // ---- components ----
    TTopLabelFrame* TopLabelFrame1 = nullptr;
    TServSQL2* QueryDBUpdates = nullptr;
    TQorDBTreeView2* TreeDBUpdates = nullptr;
    TQorConnection* UpdatesConn = nullptr;
    QLabel* lbStatus = nullptr;
    QLabel* lbClientVersion = nullptr;
    QLabel* lbDBVersion = nullptr;
    QLabel* lbSyncDB = nullptr;
    QPushButton* btSync = nullptr;
    QPushButton* btUpdatesAbschliessen = nullptr;
    QPushButton* btExecuteDBUpdates = nullptr;
    QToolButton* btDBRID = nullptr;
    QPushButton* btSearchOpen = nullptr;
    QCheckBox* cbUpdatesFilter = nullptr;
    TPopupMenu* PopupDBUpdates = nullptr;
    TPopupMenu* DropdownDBRID = nullptr;
    TMenuItem* miExecuteSingle = nullptr;
    TMenuItem* miSetDone = nullptr;
    TMenuItem* miClearDone = nullptr;
    TMenuItem* meUseTriggerView = nullptr;
    TMenuItem* miRedmineLink = nullptr;
    TMenuItem* miCIUpdateLink = nullptr;
    TMenuItem* miSyncroUpload = nullptr;
    TMenuItem* miSyncroDownload = nullptr;
    TMenuItem* miAEnderLogbuch = nullptr;
    TMenuItem* miNeedDBRID = nullptr;
    TMenuItem* miTriggersEnable = nullptr;
    TMenuItem* miTriggersDisable = nullptr;
    TMenuItem* miViewsCreate = nullptr;
    TMenuItem* miViewsDrop = nullptr;

    // ---- the executor ----
    // Runs the current script of QueryDBUpdates (FCurrentUpdate). Raises the silent abort
    // when the script failed or the user cancelled (a run of all stops then).
    void ExecuteUpdate(bool runAll, bool singleCheck, bool trigger);
    void RunDBRIDStatement(const QString& sql);
    // Runs the statements line by line on the update connection; one exception with every
    // failure at the end.
    void ExecuteDBRIDCode(const QString& name, const QString& statements);
    // The same, reporting the failures itself (critical error or error to ignore).
    void ExecuteDBRIDCodeAndHandleError(const QString& name, const QString& statements, bool critical);
    void CheckSelected(bool raiseOnLoss);
    bool HasOpenUpdates(TTreeListNode* node);
    void SetWorkPos(int position, int count);
    void SetWorkState(const QString& state);
    void ShowNumUpdates();
    void DropdownDBRIDPopup(QObject* sender = nullptr);

    // The tree made ready for a run of all (groups with open scripts expanded) and the
    // scripts the run takes, in order.
    QStringList PrepareRunAll();

    // ---- commands ----
    void btExecuteDBUpdatesClick();
    void miExecuteSingleClick();
    void miSetDoneClick();
    void miClearDoneClick();
    void btUpdatesAbschliessenClick();
    void btDBRIDClick();
    void miTriggersEnableClick(bool clicked = true);
    void miTriggersDisableClick(bool clicked = true);
    void miViewsCreateClick(bool clicked = true);
    void miViewsDropClick(bool clicked = true);
    void meUseTriggerViewClick();
    void btSearchOpenClick();
    void btSyncClick();
    void miRedmineLinkClick();
    void miCIUpdateLinkClick();
    void miSyncroUploadClick();
    void miSyncroDownloadClick();
    void miAEnderLogbuchClick();
    void cbUpdatesFilterClick();
    void PopupDBUpdatesPopup();
    // The SQL editor on upd_sql of the current row (the cell's button and a double click on
    // a row with SQL): read-only unless the list is being edited by an administrator; its own
    // run goes to the update connection, for administrators only.
    void EditUpdSql();
    // A tree column as a component, named as the column: look-ups are stored by that name.
    QObject* ColumnComponent(const QString& fieldName);
    // F2: the standard look-ups of upd_minver (5) and upd_kunde (10) while their cell is
    // edited, else the tree's own. A choice while the row is not being edited is taken back.
    void F2Lookup();
    // Moves to the script; with the 90-day filter on and the script not found, switches
    // the filter off and tries again. True when found.
    bool SearchUpdate(const QString& updId);
    // Loads the list (first time) or refreshes it.
    void LoadList();
    void RefreshList();
    // Reads the current row again.
    void RefreshRow();
    // The close checks (row-id step due, triggers disabled, views dropped).
    void FormCloseQuery();

    // The links of upd_projekt (empty: the link item is disabled).
    QStringList ProjectLinks(const QString& projekt) const;
    // The CI address of a script.
    QString CIUpdateLink(const QString& updId) const;
    // Whether the customer mask (upd_kunde, "%" as "*") matches the installation's customer.
    static bool CustomerMatches(const QString& mask, const QString& customer);

    // The update login's password when neither libpq's password file nor its service gave
    // one: asked once per login and kept in memory only. Tests replace the prompt.
    static std::function<QString(const QString& user, bool* ok)> AskUpdatePassword;
    // Opening an address (the shell's OPEN); tests replace it.
    static std::function<void(const QString& url)> OpenUrl;

    // Form fields.
    QString FCurrentUpdate;
    QString FClientVersion;
    QString FDBVersion;
    QString FCurWorkPos;
    QString FCurWorkState;
    QString FNewParentID;
    bool FWarNeuAngelegt = false;
    QString FSavedValue;
    bool RefreshOnActivate = false;
    // The scripts a run of all ran, in order (for the window's status).
    QStringList FExecutedUpdates;

protected:
    void DoCreate() override;
    void DoShow() override;
    bool CloseQuery() override;
    void DoClose(TCloseAction& action) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildComponents();
    void BuildMenus();
    void ConnectUpdates();
    void SetUpdateLogin();
    void CommitMain();
    void SendDoneDate(const QString& word, bool onUpdateConnection);
    void RunExecuteUpdateChecks(bool runAll);
    bool VersionCheck(bool runAll);
    QString TitleBlock() const;
    QString PrepareScript(const QString& rawSql, int leading) const;
    void ReportScriptFailure(const class Exception& e, const QString& sql, const QString& script, int leading, int completed,
                             int sentBefore);
    void ScriptFailed(const QString& text, const class Exception* e);
    void CheckAdmin() const;
    bool IsAdmin() const;
    void TreeCustomDraw(TGridCellDrawInfo& info, bool& done);
    void QueryBeforeInsert();
    void QueryAfterInsert();
    void QueryBeforePost();
    void QueryAfterPost();
    void InvalidateOpenCache();
    bool TriggersDisabled();
    void RunSimple(const QString& sql);
    // A trigger or view command of the row-id menu: administrators only, the question first
    // when there is one, errors shown under the handler's name, the menu refreshed after.
    void RunMenuCommand(const QString& where, const QString& question, const std::function<void()>& work);
    QString DoneDateStatement(const QString& word);
    static QString StatementLines(const QString& statements);
    QStringList RunAllOrder();

    QHash<QString, bool> m_openCache;
    bool m_openCacheValid = false;
    bool m_closing = false;
    bool m_listLoaded = false;
    bool m_lastPostWasInsert = false;
};
