/*
 * Lists the update scripts of the table dbupdates as a tree and lets administrators edit, run,
 * mark and upload them. The list lives on the main connection, while scripts run on the separate
 * connection UpdatesConn, so a run first posts and commits pending edits and reads the list or row
 * again afterwards. ConnectUpdates has to come before the DBRID_ statement texts are used in a
 * run, because it loads them. ExecuteUpdate carries out one script with its done mark in a single
 * transaction. FCurrentUpdate names the script being worked on and must be set before
 * CheckSelected compares dataset and tree with it. Changes to the rows drop the cache behind
 * HasOpenUpdates.
 */
#include "System/UDbUpdates.h"

#include "System/LExportsHalvek.h"

#include "Komponenten/Controls/QorTreeList.h"
#include "Komponenten/ImExp/UImpExp.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/USysModule.h"
#include "platform/grid/GridBandedView.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/GorvathUtils.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "outside/Gorvath280/UQorDatabase.h"
#include "outside/Heskel280/UF2Form.h"
#include "outside/Heskel280/UModulFunctions.h"
#include "outside/Heskel280/UPassW.h"
#include "outside/Heskel280/URuntimeForm.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "outside/Pomrel280/UFormEditSQL.h"
#include "platform/core/Exception.h"
#include "platform/data/Field.h"
#include "platform/db/PgError.h"
#include "platform/db/PgResult.h"
#include "platform/db/PgSqlText.h"
#include "platform/grid/GridItems.h"
#include "platform/grid/TreeListNode.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Menus.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <libpq-fe.h>

using namespace TavrinUtils;
using UQorRtl::Constants::TavrinClientVersion;
using PgSqlText::TPgTransactionControl;

namespace {

const QString kCRLF = QStringLiteral("\r\n");
const QString kSystemModule = QStringLiteral("Halvek.M");
// These five settings describe one version together. VersionCheck writes all five, and the list is
// passed to the cache as one string so that none of them is read stale afterwards.
const QString kVersionKeys = QStringLiteral("TavrinVersion,MajorVersion,MinorVersion,PatchVersion,CustomBuildVersion");
// A blank value makes SetUpdateLogin fall back to the login "postgres".
const QString kUpdateLoginSetting = QStringLiteral("DBUpdates.UpdateLoginUser");
const QString kIssuePrefixSetting = QStringLiteral("DBUpdates.IssueUrlPrefix");
const QString kCIUrlSetting = QStringLiteral("DBUpdates.CIUrl");
// Shown in the footer and used by the upload when its database field is left blank.
const QString kSyncDatabase = QStringLiteral("TAVRIN-18.08");
const QString kSyncHostSetting = QStringLiteral("DBUpdates.SyncHost");
const QString kSyncLoginSetting = QStringLiteral("DBUpdates.SyncLogin");

// Passwords of update logins asked in this process, by server and user; never stored.
QHash<QString, QString>& AskedPasswords()
{
    // ConnectUpdates builds the key as server, ":", port, "/" and user, so the same user on
    // another server or port is asked again. The table lives until the process ends.
    static QHash<QString, QString> passwords;
    return passwords;
}

QString Text(int nr, const QString& german)
{
    return TavrinCommon::makeText(nr, german);
}

// Line and column (1-based) of a 0-based position in a text.
QString LineColumn(const QString& text, int pos)
{
    int line = 1;
    int column = 1;
    for (int i = 0; i < pos && i < text.size(); ++i) {
        if (text[i] == u'\n') {
            ++line;
            column = 1;
        } else if (text[i] != u'\r') {
            ++column;
        }
    }
    return QStringLiteral("Zeile %1, Spalte %2").arg(line).arg(column);
}

// Start positions of the statements of a script (empty statements left out).
QList<int> StatementStarts(const QString& sql)
{
    QList<int> starts;
    // -1 means that no statement has begun since the last semicolon. The first piece with visible
    // text sets it, and later pieces up to the next semicolon belong to the same statement.
    int current = -1;
    for (const TPgSqlPiece& p : PgSqlText::Scan(sql, PgSqlText::ScanFor::Macros)) {
        if (p.kind == TPgSqlPiece::Semicolon) {
            current = -1;
            continue;
        }
        if (p.kind == TPgSqlPiece::Comment || current >= 0)
            continue;
        const QString piece = sql.mid(p.start, p.length);
        int offset = 0;
        // Blanks before a statement do not count as its start. In " a; ;b" the starts are 1 and 5:
        // the blank piece between the two semicolons adds nothing. PrepareScript and
        // ReportScriptFailure rely on these exact positions.
        while (offset < piece.size() && piece[offset].isSpace())
            ++offset;
        if (offset < piece.size()) {
            current = p.start + offset;
            starts.append(current);
        }
    }
    return starts;
}

// The short message of an exception as the statement lists collect it.
QString ShortMessage(const std::exception& e)
{
    // The program's own exceptions carry their text as a QString; other standard exceptions
    // deliver bytes in the local encoding, which have to be converted.
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message();
    return QString::fromLocal8Bit(e.what());
}

QColor Bgr(int r, int g, int b)
{
    return QColor(r, g, b);
}

// Ends the running command with the silent EAbort, which the callers catch without a message. Call
// it after the reason was shown or when the user cancelled. The noreturn mark allows lambdas such
// as askGoOn to end without a return value.
[[noreturn]] void AbortRun()
{
    ::Abort();
}

const TQorShowExceptionOptions kShort = TQorShowExceptionOption::sxoNoDetails;
const TQorShowExceptionOptions kNotice = TQorShowExceptionOption::sxoNoDetails | TQorShowExceptionOption::sxoNotice;

void ShowError(const Exception& e, const QString& context, TQorShowExceptionOptions options = kShort)
{
    UQorRtl::Exception::QorShowExceptionDialog(&e, context, QString(), options);
}

void ShowCurrentError(const QString& context, TQorShowExceptionOptions options = kShort)
{
    const std::unique_ptr<Exception> e = Exception::FromCurrent();
    if (e)
        ShowError(*e, context, options);
}

// A cancelled or failed script was reported already: its silent abort ends the command
// here, anything else goes on to the caller.
void RethrowUnlessAbort(const std::exception_ptr& failure)
{
    // A null pointer means that nothing failed. It has to be caught here because
    // std::rethrow_exception must not be called with one.
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const EAbort&) {
    }
}

// Paints what is pending; keyboard and mouse input waits (the tree is disabled meanwhile).
void RepaintKeepingInputOut()
{
    // Timers, paints and posted events still run in this call, so a caller must have its members
    // in order before it gets here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The button of the upd_sql cell.
void UpdSqlButtonCode(QObject* self, QObject*, int)
{
    // A plain function, since the column stores its address as a number and gets the form as a
    // separate object. The cast gives null if that object is not this form.
    if (auto* form = qobject_cast<TFormDBUpdates*>(self))
        form->EditUpdSql();
}

} // namespace

// Replaceable from outside. ConnectUpdates treats an empty function as "nobody can be asked" and
// passes the login error on; ok set to false ends the command silently.
std::function<QString(const QString& user, bool* ok)> TFormDBUpdates::AskUpdatePassword = [](const QString& user, bool* ok) {
    return UPassW::AskPassword(QStringLiteral("DBUpdates"), QStringLiteral("Passwort für ") + user, ok);
};

std::function<void(const QString& url)> TFormDBUpdates::OpenUrl = [](const QString& url) {
    TavrinCommon::DoExecute(url, QString());
};

TFormDBUpdates::TFormDBUpdates(QObject* owner, QWidget* parent)
    : TQorBaseForm(owner, parent)
{
    setObjectName(QStringLiteral("FormDBUpdates"));
    // The components come first: BuildMenus attaches its menus to TreeDBUpdates and btDBRID, which
    // are created there.
    BuildComponents();
    BuildMenus();
}

TFormDBUpdates::~TFormDBUpdates() = default;

// ---- components ----

void TFormDBUpdates::BuildComponents()
{
    resize(1100, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    QueryDBUpdates = new TServSQL2(this);
    QueryDBUpdates->setObjectName(QStringLiteral("QueryDBUpdates"));
    QueryDBUpdates->FSetSqlTable(QStringLiteral("dbupdates"));
    QueryDBUpdates->SetKeyFields(QStringLiteral("dbrid"));
    // The server state of the last synchronisation, one line per server row:
    // an optional "*" (deleted there), the id, "=" and the time stamp.
    QueryDBUpdates->SetSql(QStringLiteral(
        "SELECT CASE WHEN s.id IS NULL THEN 2\n"
        "            WHEN coalesce(d.modified_date, d.insert_date) > s.stamp THEN 1\n"
        "            WHEN coalesce(d.modified_date, d.insert_date) < s.stamp THEN -1\n"
        "            ELSE 0 END AS sync_state, d.*\n"
        "  FROM dbupdates d\n"
        "  LEFT JOIN (SELECT DISTINCT ON (id) id, stamp, deleted FROM (\n"
        "        SELECT CAST(split_part(ltrim(x, '*'), '=', 1) AS VARCHAR(30)) AS id,\n"
        "               CAST(nullif(split_part(x, '=', 2), '') AS timestamp) AS stamp,\n"
        "               x LIKE '*%' AS deleted\n"
        "          FROM unnest(string_to_array(TSystem.Settings__GetText('TFormSyncro.ServerState.dbupdates'), E'\\n', '')) x\n"
        "         WHERE x IS NOT NULL) ss ORDER BY id) s ON s.id = d.upd_id\n"
        "&WHERE\n"
        " ORDER BY d.upd_id DESC"));
    // Insert, post, refresh, open and delete change which scripts are open or how they nest, so
    // the handlers drop the cache of HasOpenUpdates, in part through the Query methods. Refresh
    // and delete also renew the counts in the footer.
    TDataSet* ds = QueryDBUpdates->DataSetOf();
    ds->BeforeInsert = [this](TDataSet&) { QueryBeforeInsert(); };
    ds->AfterInsert = [this](TDataSet&) { QueryAfterInsert(); };
    ds->BeforePost = [this](TDataSet&) { QueryBeforePost(); };
    ds->AfterPost = [this](TDataSet&) { QueryAfterPost(); };
    ds->AfterRefresh = [this](TDataSet&) {
        InvalidateOpenCache();
        ShowNumUpdates();
        FWarNeuAngelegt = false;
    };
    ds->AfterOpen = [this](TDataSet&) { InvalidateOpenCache(); };
    ds->AfterCancel = [this](TDataSet&) { FWarNeuAngelegt = false; };
    ds->AfterDelete = [this](TDataSet&) {
        InvalidateOpenCache();
        ShowNumUpdates();
        FWarNeuAngelegt = false;
    };

    // A connection of its own gives the scripts their own login and transaction, independent of
    // the main connection that feeds the list. The price is that edits must be committed there
    // before a script run can see them.
    UpdatesConn = new TQorConnection(this);
    UpdatesConn->setObjectName(QStringLiteral("UpdatesConn"));
    UpdatesConn->AssignFromMain = true;
    UpdatesConn->AssignAddName = QStringLiteral("DBUpdates");

    TopLabelFrame1 = new TTopLabelFrame(this, this);
    TopLabelFrame1->setObjectName(QStringLiteral("TopLabelFrame1"));
    TopLabelFrame1->SetHintTextNr(17689);
    TopLabelFrame1->SetBtPostOn(false);
    TopLabelFrame1->SetBtDeleteOn(false);
    TopLabelFrame1->SetDataSource(QueryDBUpdates);
    layout->addWidget(TopLabelFrame1);

    TreeDBUpdates = new TQorDBTreeView2(this);
    TreeDBUpdates->setObjectName(QStringLiteral("TreeDBUpdates"));
    struct ColumnDef
    {
        const char* field;
        int width;
        bool visible;
        bool readOnly;
    };
    // upd_id has to stay the first column: node->Values(0) is read as the script's id throughout
    // this class, and SetSortColumn(0) sorts by it. The hidden columns are still needed, for
    // example as key and parent of the tree.
    const ColumnDef columns[] = {
        {"upd_id", 80, false, false},       {"upd_parent", 80, false, false},   {"upd_bez", 400, true, false},
        {"sync_state", 20, true, true},     {"upd_minver", 90, true, false},    {"upd_kunde", 80, true, false},
        {"upd_txt", 200, true, false},      {"upd_sql", 200, true, false},      {"upd_noerr", 50, true, false},
        {"upd_donedat", 130, true, true},   {"insert_by", 90, true, true},      {"insert_date", 130, false, true},
        {"modified_by", 90, false, true},   {"modified_date", 130, false, true}, {"upd_projekt", 120, true, false},
        {"upd_sperr", 50, true, false},     {"dbrid", 60, false, true},
    };
    for (const ColumnDef& c : columns) {
        TGridColumn& col = TreeDBUpdates->CreateColumn(QString::fromLatin1(c.field));
        col.Name = QStringLiteral("col_") + QString::fromLatin1(c.field);
        col.Width = c.width;
        col.Visible = c.visible;
        col.Editor.ReadOnly = c.readOnly;
    }
    if (TGridColumn* minver = TreeDBUpdates->ColumnByFieldName(QStringLiteral("upd_minver"))) {
        minver->Editor.Kind = QStringLiteral("mask");
        minver->Editor.Properties.insert(QStringLiteral("EditMask"), QStringLiteral("00\\.00\\.00\\.00;1;_"));
    }
    if (TGridColumn* kunde = TreeDBUpdates->ColumnByFieldName(QStringLiteral("upd_kunde")))
        kunde->Editor.Properties.insert(QStringLiteral("CharCase"), QStringLiteral("ecUpperCase"));
    if (TGridColumn* sql = TreeDBUpdates->ColumnByFieldName(QStringLiteral("upd_sql"))) {
        // The cell's button opens the SQL editor instead of the memo window.
        sql->Editor.Kind = QStringLiteral("memo");
        sql->Editor.Properties.insert(QStringLiteral("Buttons"),
                                      QVariantList{QVariantMap{{QStringLiteral("Kind"), QStringLiteral("sql")},
                                                               {QStringLiteral("Visible"), true}}});
        // The address is handed over as a number together with the object that the function
        // receives as its first argument.
        sql->Editor.Properties.insert(QStringLiteral("OnButtonClickCode"), qulonglong(quintptr(&UpdSqlButtonCode)));
        sql->Editor.Properties.insert(QStringLiteral("OnButtonClickObject"), QVariant::fromValue<QObject*>(this));
    }
    for (const char* check : {"upd_noerr", "upd_sperr"}) {
        if (TGridColumn* c = TreeDBUpdates->ColumnByFieldName(QString::fromLatin1(check)))
            c->Editor.Kind = QStringLiteral("check");
    }
    // Key and parent field build the tree from flat rows: a row hangs below the row whose upd_id
    // equals its upd_parent.
    TreeDBUpdates->SetKeyField(QStringLiteral("upd_id"));
    TreeDBUpdates->SetParentField(QStringLiteral("upd_parent"));
    TreeDBUpdates->SetDataSource(QueryDBUpdates);
    TreeDBUpdates->SetSortColumn(0, Qt::DescendingOrder);
    TreeDBUpdates->OnCustomDrawCell = [this](TTreeList&, TGridCellDrawInfo& info, bool& done) { TreeCustomDraw(info, done); };
    // Mouse events of an item view arrive at its viewport, not at the view, so the filter for the
    // double click sits there.
    TreeDBUpdates->viewport()->installEventFilter(this);
    layout->addWidget(TreeDBUpdates, 1);
    TopLabelFrame1->SetQorDBGrid(TreeDBUpdates);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("QorStandardPanel1"));
    bottom->setFixedHeight(54);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(5, 5, 5, 5);
    auto* versions = new QVBoxLayout();
    lbClientVersion = new QLabel(bottom);
    lbClientVersion->setObjectName(QStringLiteral("lbClientVersion"));
    lbDBVersion = new QLabel(bottom);
    lbDBVersion->setObjectName(QStringLiteral("lbDBVersion"));
    lbSyncDB = new QLabel(bottom);
    lbSyncDB->setObjectName(QStringLiteral("lbSyncDB"));
    for (QLabel* l : {lbClientVersion, lbDBVersion, lbSyncDB}) {
        // Plain text, because a QLabel otherwise guesses the format and could take a "<" in a
        // version text for markup.
        l->setTextFormat(Qt::PlainText);
        versions->addWidget(l);
    }
    row->addLayout(versions);
    lbStatus = new QLabel(bottom);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setTextFormat(Qt::PlainText);
    QFont statusFont(QStringLiteral("Arial"), 12);
    statusFont.setBold(true);
    lbStatus->setFont(statusFont);
    // Stays hidden until SetWorkPos supplies a text; SetWorkState shows and hides it from then on.
    lbStatus->hide();
    row->addWidget(lbStatus, 1);

    cbUpdatesFilter = new QCheckBox(QStringLiteral("Älter als 90 Tage ausblenden"), bottom);
    cbUpdatesFilter->setObjectName(QStringLiteral("cbUpdatesFilter"));
    // The first LoadList therefore runs with the filter. setChecked() does not send clicked, so
    // code that changes the box itself has to load the list itself.
    cbUpdatesFilter->setChecked(true);
    row->addWidget(cbUpdatesFilter);
    btSearchOpen = new QPushButton(QStringLiteral("🔍"), bottom);
    btSearchOpen->setObjectName(QStringLiteral("btSearchOpen"));
    btSearchOpen->setToolTip(QStringLiteral("Offenes Update suchen, mehrfach klicken"));
    row->addWidget(btSearchOpen);
    btSync = new QPushButton(QStringLiteral("Syncronisation durchführen"), bottom);
    btSync->setObjectName(QStringLiteral("btSync"));
    btSync->setToolTip(QStringLiteral("Download vom Server (Syncronisationsmodul)"));
    row->addWidget(btSync);
    btUpdatesAbschliessen = new QPushButton(QStringLiteral("Alle Updates schließen"), bottom);
    btUpdatesAbschliessen->setObjectName(QStringLiteral("btUpdatesAbschliessen"));
    btUpdatesAbschliessen->setToolTip(
        QStringLiteral("Updates werden ohne Ausführung als abgeschlossen markiert.;z.B. bei Neuinstallation"));
    row->addWidget(btUpdatesAbschliessen);
    btExecuteDBUpdates = new QPushButton(QStringLiteral("Offene Updates ausführen"), bottom);
    btExecuteDBUpdates->setObjectName(QStringLiteral("btExecuteDBUpdates"));
    btExecuteDBUpdates->setToolTip(QStringLiteral("Trigger werden abgeschaltet"));
    row->addWidget(btExecuteDBUpdates);
    btDBRID = new QToolButton(bottom);
    btDBRID->setObjectName(QStringLiteral("btDBRID"));
    btDBRID->setText(QStringLiteral("DBRID + VIEWS + TRIGGER"));
    // A click on the button runs the row-id code; the arrow beside it opens the menu with the
    // single commands.
    btDBRID->setPopupMode(QToolButton::MenuButtonPopup);
    row->addWidget(btDBRID);
    layout->addWidget(bottom);

    // An exception must not escape from a slot into Qt's event loop, so the click handlers run
    // inside the boundary, which deals with it there.
    auto guarded = [](std::function<void()> f) {
        return [f = std::move(f)] { EventBoundary::Run([&] { f(); }); };
    };
    connect(btExecuteDBUpdates, &QPushButton::clicked, this, guarded([this] { btExecuteDBUpdatesClick(); }));
    connect(btUpdatesAbschliessen, &QPushButton::clicked, this, guarded([this] { btUpdatesAbschliessenClick(); }));
    connect(btDBRID, &QToolButton::clicked, this, guarded([this] { btDBRIDClick(); }));
    connect(btSearchOpen, &QPushButton::clicked, this, guarded([this] { btSearchOpenClick(); }));
    connect(btSync, &QPushButton::clicked, this, guarded([this] { btSyncClick(); }));
    connect(cbUpdatesFilter, &QCheckBox::clicked, this, guarded([this] { cbUpdatesFilterClick(); }));
}

void TFormDBUpdates::BuildMenus()
{
    PopupDBUpdates = new TPopupMenu(this);
    PopupDBUpdates->setObjectName(QStringLiteral("PopupDBUpdates"));
    // The item is also written to the member passed by reference, since the popup handlers later
    // enable, check or caption it through that member.
    auto add = [](TPopupMenu* menu, TMenuItem*& item, const char* name, const QString& caption, std::function<void()> click) {
        item = new TMenuItem(menu);
        item->setObjectName(QString::fromLatin1(name));
        item->SetCaption(caption);
        item->OnClick = [click = std::move(click)](QObject*) { click(); };
        menu->Items()->Add(item);
    };
    auto line = [](TPopupMenu* menu) {
        auto* sep = new TMenuItem(menu);
        sep->SetCaption(QStringLiteral("-"));
        menu->Items()->Add(sep);
    };
    add(PopupDBUpdates, miExecuteSingle, "miExecuteSingle", QStringLiteral("Einzeln ausführen"), [this] { miExecuteSingleClick(); });
    line(PopupDBUpdates);
    add(PopupDBUpdates, miSetDone, "miSetDone", QStringLiteral("Als eingespielt setzen"), [this] { miSetDoneClick(); });
    add(PopupDBUpdates, miClearDone, "miClearDone", QStringLiteral("Als NICHT eingespielt setzen"), [this] { miClearDoneClick(); });
    line(PopupDBUpdates);
    add(PopupDBUpdates, meUseTriggerView, "meUseTriggerView", QStringLiteral("Trigger/Views im DBUpdate verwenden"),
        [this] { meUseTriggerViewClick(); });
    line(PopupDBUpdates);
    add(PopupDBUpdates, miRedmineLink, "miRedmineLink", QStringLiteral("Redmine-Issues oder Projekt-URL"), [this] { miRedmineLinkClick(); });
    miRedmineLink->SetImageIndex(139);
    add(PopupDBUpdates, miCIUpdateLink, "miCIUpdateLink", QStringLiteral("ci-dbupdate-link (valid if synced)"),
        [this] { miCIUpdateLinkClick(); });
    miCIUpdateLink->SetImageIndex(139);
    line(PopupDBUpdates);
    add(PopupDBUpdates, miSyncroUpload, "miSyncroUpload",
        Text(31183, QStringLiteral("Synchronisation Upload (Selektiertes exportieren)")), [this] { miSyncroUploadClick(); });
    add(PopupDBUpdates, miSyncroDownload, "miSyncroDownload",
        Text(31184, QStringLiteral("Synchronisation Download (Irgendwas importieren/updaten)")), [this] { miSyncroDownloadClick(); });
    miSyncroDownload->SetEnabled(false);
    line(PopupDBUpdates);
    add(PopupDBUpdates, miAEnderLogbuch, "miAEnderLogbuch", QStringLiteral("Änderungs-Logbuch"), [this] { miAEnderLogbuchClick(); });
    // The enabled states depend on the row under the focus, so they are set anew on opening and
    // not when the row changes.
    PopupDBUpdates->OnPopup = [this](QObject*) { PopupDBUpdatesPopup(); };
    TreeDBUpdates->PopupMenu = PopupDBUpdates;

    DropdownDBRID = new TPopupMenu(this);
    DropdownDBRID->setObjectName(QStringLiteral("DropdownDBRID"));
    add(DropdownDBRID, miNeedDBRID, "miNeedDBRID", QStringLiteral("DBRID (Create All)"), [this] { btDBRIDClick(); });
    add(DropdownDBRID, miTriggersEnable, "miTriggersEnable", QStringLiteral("Enable all Triggers"), [this] { miTriggersEnableClick(); });
    add(DropdownDBRID, miTriggersDisable, "miTriggersDisable", QStringLiteral("Disable Triggers (or Disabled Trigger exists)"),
        [this] { miTriggersDisableClick(); });
    add(DropdownDBRID, miViewsCreate, "miViewsCreate", QStringLiteral("Create all Views"), [this] { miViewsCreateClick(); });
    add(DropdownDBRID, miViewsDrop, "miViewsDrop", QStringLiteral("Drop all Views"), [this] { miViewsDropClick(); });
    DropdownDBRID->OnPopup = [this](QObject* sender) { DropdownDBRIDPopup(sender); };
    auto* qmenu = new QMenu(btDBRID);
    // The Qt menu is rebuilt whenever it opens: DoPopup runs DropdownDBRIDPopup, which reads the
    // state of triggers and views, and only then are the entries with their check marks built.
    connect(qmenu, &QMenu::aboutToShow, this, [this, qmenu] {
        EventBoundary::Run([&] {
            DropdownDBRID->DoPopup(btDBRID);
            qmenu->clear();
            std::unique_ptr<QMenu> built = DropdownDBRID->BuildMenu(qmenu);
            for (QAction* a : built->actions()) {
                // The actions belong to the temporary menu, which is destroyed at the end of this
                // block and would delete them. The new parent keeps them alive until the next
                // clear().
                a->setParent(qmenu);
                qmenu->addAction(a);
            }
        });
    });
    btDBRID->setMenu(qmenu);
}

// ---- rights ----

bool TFormDBUpdates::IsAdmin() const
{
    return CurrentRights().AdminCheck(false);
}

void TFormDBUpdates::CheckAdmin() const
{
    // The result is dropped, so a refusal can reach the caller only as an exception. Commands call
    // this first, before they commit or change anything.
    CurrentRights().AdminCheck(true);
}

// ---- creating, showing, closing ----

void TFormDBUpdates::DoCreate()
{
    TQorBaseForm::DoCreate();
    setWindowTitle(Text(11551, QStringLiteral("Datenbankupdates")));
    // Other users get a list to read: the run buttons are off, the tree does not edit and the
    // dataset is read-only. The commands test the right again themselves.
    const bool admin = IsAdmin();
    for (QWidget* w : std::initializer_list<QWidget*>{btExecuteDBUpdates, btUpdatesAbschliessen, btDBRID})
        w->setEnabled(admin);
    TreeDBUpdates->Options().Editing = admin;
    TreeDBUpdates->OptionsChanged();
    QueryDBUpdates->DoReadOnly = !admin;
    TopLabelFrame1->SetBtInsertOn(admin);
    SetUpdateLogin();
    // The marks on the DBRID button are only a hint. A failure here goes to the log, so the window
    // still opens.
    try {
        DropdownDBRIDPopup();
    } catch (const Exception& e) {
        TDM1::LogEvent(QStringLiteral("TFormDBUpdates.DropdownDBRIDPopup: ") + e.Message());
    }
    // ShowNumUpdates, which LoadList calls, should show the version stored now and not one cached
    // earlier in the session.
    TDM1::Cache_ClearSettingCache(kVersionKeys);
    try {
        LoadList();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        // The list may depend on views or row ids that a broken run left behind: show the
        // error, repair quickly and load without the filter once more.
        UQorRtl::Exception::QorShowExceptionDialog(&e, QString(), QString(), TQorShowExceptionOption::sxoUnhandled);
        // This alone loads nothing, as setChecked() does not send clicked; the LoadList below uses
        // the new state.
        cbUpdatesFilter->setChecked(false);
        try {
            // Connecting comes first because it loads the text of DBRID_ExecuteQuick that the next
            // line passes on.
            ConnectUpdates();
            ExecuteDBRIDCodeAndHandleError(QStringLiteral("DBRID_ExecuteQuick"), UQorDatabase::DBRID_ExecuteQuick, false);
        } catch (const EAbort&) {
        } catch (const Exception& e2) {
            ShowError(e2, QStringLiteral("DBRID_ExecuteQuick"));
        }
        // Tried even if the repair failed or its password question was cancelled. A second failure
        // is no longer caught and reaches the code that creates the window.
        LoadList();
    }
    TreeDBUpdates->FullCollapse();
    if (TTreeListNode* first = TreeDBUpdates->FirstNode())
        TreeDBUpdates->SetFocusedNode(first);
    RefreshOnActivate = false;
}

void TFormDBUpdates::DoShow()
{
    TQorBaseForm::DoShow();
    ShowNumUpdates();
}

bool TFormDBUpdates::eventFilter(QObject* watched, QEvent* event)
{
    // A double click on a row with SQL opens the SQL editor instead of the cell editor.
    if (event->type() == QEvent::MouseButtonDblClick && TreeDBUpdates && watched == TreeDBUpdates->viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && TreeDBUpdates->indexAt(mouse->position().toPoint()).isValid()
            && QueryDBUpdates->FGetActive() && !QueryDBUpdates->IsEmpty()
            && !QueryDBUpdates->AsString(QStringLiteral("upd_sql")).trimmed().isEmpty()) {
            EventBoundary::Run([&] { EditUpdSql(); });
            // True ends the handling, so the tree does not receive the double click. Rows without
            // SQL, such as pure groups, fall through and keep the normal behaviour.
            return true;
        }
    }
    return TQorBaseForm::eventFilter(watched, event);
}

void TFormDBUpdates::EditUpdSql()
{
    TDataSet* ds = QueryDBUpdates->DataSetOf();
    TField* field = ds->Active() ? ds->FindField(QStringLiteral("upd_sql")) : nullptr;
    // An empty dataset has no field to edit, except while its first row is being inserted.
    if (!field || (ds->IsEmpty() && ds->State() != dsInsert))
        return;
    // The cell's own editor goes first, so the SQL editor is the only one writing the field.
    if (TreeDBUpdates->IsEditing())
        TreeDBUpdates->HideEditor(false);
    const bool admin = IsAdmin();
    const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
    // The editor's own run is a script run: administrators only, on the update login.
    if (admin && !UpdatesConn->Connected())
        ConnectUpdates();
    // Writable only for an administrator whose row is already in edit or insert state; otherwise
    // the text is opened for reading. The connection is handed over to administrators alone, so
    // others get a null pointer in its place.
    UFormEditSQL::EditSql(field, !(admin && editing), QStringLiteral("SQL"), admin ? UpdatesConn : nullptr);
}

void TFormDBUpdates::changeEvent(QEvent* event)
{
    TQorBaseForm::changeEvent(event);
    // btSyncClick sets the flag, because the module it starts can change rows while this window is
    // in the background. Coming back to the window then reads them again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && RefreshOnActivate)
        EventBoundary::Run([this] { RefreshList(); });
}

bool TFormDBUpdates::CloseQuery()
{
    if (!TQorBaseForm::CloseQuery())
        return false;
    // The questions come after the base class has agreed to close. They offer repairs but do not
    // decide about closing: the result is true whatever the user answers.
    FormCloseQuery();
    return true;
}

void TFormDBUpdates::DoClose(TCloseAction& action)
{
    TQorBaseForm::DoClose(action);
    action = caFree;
}

void TFormDBUpdates::FormCloseQuery()
{
    // The questions below open dialogs, during which closing can be requested again. The flag
    // keeps a second request from asking the same things twice.
    if (m_closing)
        return;
    m_closing = true;
    TDM1::ScreenCursorSwitchToHoureGlass(false);
    try {
        if (!IsAdmin())
            return;
        // A run writes these settings, so they are read fresh and not from the cache.
        TDM1::Cache_ClearSettingCache(QStringLiteral("DoCREATEIDFIELD,triggersdisabled"));
        // The setting is switched on before a run and signals that the row-id code is still due.
        // If the user accepts, the other two questions are left out.
        if (TavrinCommon::GetBoolSetting(QStringLiteral("DoCREATEIDFIELD"))
            && RaiseQuestion(Text(31208, QStringLiteral("DBRID wurde nicht ausgeführt.\nJetzt ausführen?")))) {
            btDBRIDClick();
            return;
        }
        if (TriggersDisabled()) {
            if (RaiseQuestion(Text(31209, QStringLiteral("Trigger sind deaktiviert.\nJetzt aktivieren?"))))
                miTriggersEnableClick(false);
        }
        // The connection is needed for the check itself and because connecting loads the text of
        // DBRID_ViewsExistsCheck. A blank text skips the question about views.
        ConnectUpdates();
        if (!UQorDatabase::DBRID_ViewsExistsCheck.trimmed().isEmpty()
            && !UpdatesConn->GetQorDatabase().LoadBool(UQorDatabase::DBRID_ViewsExistsCheck)) {
            if (RaiseQuestion(Text(31210, QStringLiteral("Alle Views sind gelöscht.\nJetzt erstellen?"))))
                miViewsCreateClick(false);
        }
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        // The error is shown and swallowed, so a server that cannot be reached does not keep the
        // window open.
        ShowError(e, QStringLiteral("TFormDBUpdates.FormCloseQuery"), {});
    }
}

void TFormDBUpdates::keyPressEvent(QKeyEvent* event)
{
    EventBoundary::Run([&] {
        if (event->key() == Qt::Key_F && event->modifiers() == Qt::ControlModifier) {
            TreeDBUpdates->FindPanelShow(true);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
            event->accept();
            F2Lookup();
            return;
        }
        // Left and right fold a group only while the tree has the focus and no cell is being
        // edited; in an editor the keys must move the cursor. Rows without children leave the key
        // to the base class.
        if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && TreeDBUpdates->hasFocus()
            && !TreeDBUpdates->IsEditing()) {
            if (TTreeListNode* node = TreeDBUpdates->FocusedNode(); node && node->HasChildren()) {
                if (event->key() == Qt::Key_Left)
                    node->Collapse(false);
                else
                    node->Expand(false);
                event->accept();
                return;
            }
        }
        TQorBaseForm::keyPressEvent(event);
    });
}

void TFormDBUpdates::F2Lookup()
{
    UF2Form::TF2Request request;
    // The standard look-ups write into the open cell editor; the list gets the value when
    // the editor posts.
    QObject* component = TreeDBUpdates;
    // Only with an open cell editor on one of the two columns is a standard look-up chosen and the
    // editor made its target. In other cases the look-up starts from the tree itself.
    if (QWidget* editor = TreeDBUpdates->IsEditing() ? TreeDBUpdates->InplaceEditor() : nullptr) {
        const TGridColumn* col = TreeDBUpdates->FocusedColumn();
        if (col && col->FieldName == QLatin1String("upd_minver"))
            request.StandardNr = QStringLiteral("5");
        else if (col && col->FieldName == QLatin1String("upd_kunde"))
            request.StandardNr = QStringLiteral("10");
        if (!request.StandardNr.isEmpty())
            component = editor;
    }
    const TF2Result r = UF2Form::MakeF2(this, component, request);
    // Nothing is left to do when the look-up was cancelled or brought no row, or when the dataset
    // is in edit state and can take the value from the editor.
    if (!r.Ok() || r.Row.isEmpty() || QueryDBUpdates->FInEdit())
        return;
    // The row is not being edited: the cell editor, the only control of this form a
    // look-up writes into, is closed without posting, so the choice never reaches the list.
    if (TreeDBUpdates->IsEditing())
        TreeDBUpdates->HideEditor(false);
    RaiseError(QStringLiteral("DBU-Datensatz nicht im Editmodus"));
}

// ---- the list ----

void TFormDBUpdates::cbUpdatesFilterClick()
{
    // Before the first load or while hidden the click only renews the captions; the load that
    // follows later reads the box anyway.
    const bool wasVisible = isVisible() && m_listLoaded;
    if (wasVisible) {
        try {
            LoadList();
        } catch (...) {
            // A failed load leaves the box unchecked, so the next attempt runs without the filter.
            // The error still goes on to the caller.
            cbUpdatesFilter->setChecked(false);
            ShowNumUpdates();
            throw;
        }
    }
    ShowNumUpdates();
}

void TFormDBUpdates::LoadList()
{
    QueryDBUpdates->Close();
    // The filter is a server function that returns the ids to show. An empty macro lists the whole
    // table.
    const QString where = cbUpdatesFilter->isChecked()
        ? QStringLiteral("WHERE upd_id IN (SELECT * FROM dbupdates__filtered__nodes__upd_ids__get() )")
        : QString();
    QueryDBUpdates->FGetQuerySql()->MacroByName(QStringLiteral("WHERE")).SetValue(where);
    QueryDBUpdates->OpenTable();
    m_listLoaded = true;
    InvalidateOpenCache();
    ShowNumUpdates();
}

void TFormDBUpdates::RefreshList()
{
    // Refresh repeats the open statement with its current filter; a list that was not opened yet
    // or was closed by a failed load is loaded in full.
    if (QueryDBUpdates->FGetActive())
        QueryDBUpdates->Refresh();
    else
        LoadList();
    InvalidateOpenCache();
    ShowNumUpdates();
}

void TFormDBUpdates::RefreshRow()
{
    // The one row from the server; the whole list only when that is not possible.
    // Narrowed to the row's key the 90-day filter adds nothing but its cost: it is left out.
    TPgMacro& where = QueryDBUpdates->FGetQuerySql()->MacroByName(QStringLiteral("WHERE"));
    // The filter is put back on success and on failure alike. Otherwise the next full refresh
    // would silently list the whole table although the box is still checked.
    const QString filter = where.Value();
    try {
        where.SetValue(QString());
        QueryDBUpdates->FGetQuerySql()->RefreshRecord();
        where.SetValue(filter);
    } catch (const Exception&) {
        where.SetValue(filter);
        // Runs after the filter is back in place, so the fallback reads the same selection of rows
        // that the list showed before.
        QueryDBUpdates->Refresh();
    }
    InvalidateOpenCache();
}

void TFormDBUpdates::InvalidateOpenCache()
{
    // Cheap by design: the next HasOpenUpdates call rebuilds the cache, so several changes in a
    // row cost one pass over the data.
    m_openCacheValid = false;
}

bool TFormDBUpdates::HasOpenUpdates(TTreeListNode* node)
{
    if (!node)
        return false;
    if (!m_openCacheValid) {
        // One pass over the rows: every open or locked script marks itself and its groups.
        m_openCache.clear();
        TDataSet* ds = QueryDBUpdates->DataSetOf();
        if (QueryDBUpdates->FGetActive()) {
            const TField& fId = *ds->FieldByName(QStringLiteral("upd_id"));
            const TField& fParent = *ds->FieldByName(QStringLiteral("upd_parent"));
            const TField& fDone = *ds->FieldByName(QStringLiteral("upd_donedat"));
            const TField& fLock = *ds->FieldByName(QStringLiteral("upd_sperr"));
            const int n = ds->RecordCount();
            QHash<QString, QString> parents;
            // The rows are read by index through RecordValue, so the pass works without moving the
            // current record that the commands depend on.
            parents.reserve(n);
            QStringList openIds;
            for (int i = 0; i < n; ++i) {
                const QString id = ds->RecordValue(i, fId).toString();
                parents.insert(id, ds->RecordValue(i, fParent).toString());
                // Locked scripts count as open here even when they have a done date. PrepareRunAll
                // therefore filters once more for a missing date.
                if (ds->RecordValue(i, fDone).isNull() || ds->RecordValue(i, fLock).toBool())
                    openIds.append(id);
            }
            for (QString id : openIds) {
                int guard = 0;
                // The walk climbs from an open script to its top group and stops at an id that is
                // already marked. If B and C lie in A and both are open, B marks B and A, then C
                // marks C and stops at A. The marks also end a circle of parents, and the guard
                // limits the steps to the number of rows.
                while (!id.isEmpty() && !m_openCache.value(id) && guard++ <= n) {
                    m_openCache.insert(id, true);
                    id = parents.value(id);
                }
            }
        }
        m_openCacheValid = true;
    }
    // An id that was not marked gives false, the default value of the hash. The id is the node's
    // first column.
    return m_openCache.value(node->Values(0).toString());
}

void TFormDBUpdates::ShowNumUpdates()
{
    TDM1::Cache_ClearSettingCache(QStringLiteral("TavrinVersion"));
    // Eleven characters hold four two-digit groups with their dots. Both versions are cut alike,
    // since VersionCheck and TreeCustomDraw compare them as text; call this method after the
    // stored version changed.
    FClientVersion = TavrinClientVersion.left(11);
    try {
        FDBVersion = TavrinCommon::GetSetting(QStringLiteral("TavrinVersion")).left(11);
    } catch (const Exception& e) {
        // The old FDBVersion stays in use when the setting cannot be read.
        TDM1::LogEvent(QStringLiteral("ShowNumUpdates: ") + e.Message());
    }
    // The null variant asks for rows whose done date is missing. The number goes into the caption
    // of the button, which btExecuteDBUpdatesClick reuses as its question.
    const int open = QueryDBUpdates->GetCount(QStringLiteral("upd_donedat"), QVariant());
    btExecuteDBUpdates->setText(Text(11550, QStringLiteral("Offene Updates ausführen")) + QStringLiteral(" (")
                                + QString::number(open) + u')');
    cbUpdatesFilter->setText(QStringLiteral("Älter 90 Tage ausblenden (%1)")
                                 .arg(QLocale(QLocale::German).toString(qint64(QueryDBUpdates->RecordCount()))));
    lbClientVersion->setText(QStringLiteral("ClientVersion: ") + FClientVersion);
    lbDBVersion->setText(QStringLiteral("DBVersion:     ") + FDBVersion);
    QFont f = lbDBVersion->font();
    // Bold marks that client and database differ, in whichever direction.
    f.setBold(FClientVersion != FDBVersion);
    lbDBVersion->setFont(f);
    lbSyncDB->setText(QStringLiteral("SyncDB:         ") + kSyncDatabase);
}

bool TFormDBUpdates::SearchUpdate(const QString& updId)
{
    if (!QueryDBUpdates->FGetActive())
        return false;
    if (QueryDBUpdates->Locate(QStringLiteral("upd_id"), updId))
        return true;
    // With the filter on, the script may just be hidden. The list is then loaded without it and
    // searched once more; the filter stays off afterwards.
    if (!cbUpdatesFilter->isChecked())
        return false;
    cbUpdatesFilter->setChecked(false);
    LoadList();
    return QueryDBUpdates->Locate(QStringLiteral("upd_id"), updId);
}

// ---- progress ----

void TFormDBUpdates::SetWorkPos(int position, int count)
{
    // A count of 0 clears the position, -1 stands for a run whose number of scripts is not shown,
    // and other counts fill the text. SetWorkPos(3, 12) gives "Update 3 von 12 ausführen...".
    if (count == 0)
        FCurWorkPos.clear();
    else if (count == -1)
        FCurWorkPos = Text(31211, QStringLiteral("Update ausführen..."));
    else
    {
        QString text = Text(31212, QStringLiteral("Update %d von %d ausführen..."));
        const int first = text.indexOf(QStringLiteral("%d"));
        if (first >= 0)
            text.replace(first, 2, QString::number(position));
        // The search goes on from the first replacement. The number put there has no placeholder
        // in it, so the second one is found; a translated text with fewer placeholders is left as
        // it is.
        const int second = text.indexOf(QStringLiteral("%d"), first < 0 ? 0 : first);
        if (second >= 0)
            text.replace(second, 2, QString::number(count));
        FCurWorkPos = text;
    }
    // Shows the new position together with the state that was set last.
    SetWorkState(FCurWorkState);
}

void TFormDBUpdates::SetWorkState(const QString& state)
{
    FCurWorkState = state;
    const QString caption = Text(11551, QStringLiteral("Datenbankupdates"));
    setWindowTitle(state.isEmpty() ? caption : caption + QStringLiteral("  [") + state + u']');
    // The position decides about the label and not the state: outside a run the state appears in
    // the window title alone.
    if (FCurWorkPos.isEmpty()) {
        lbStatus->clear();
        lbStatus->hide();
    } else {
        lbStatus->setText(state.isEmpty() ? FCurWorkPos : FCurWorkPos + QStringLiteral("  [") + state + u']');
        lbStatus->show();
    }
    if (isVisible())
        RepaintKeepingInputOut();
}

// ---- the update connection ----

void TFormDBUpdates::SetUpdateLogin()
{
    QString user = TavrinCommon::GetSetting(kUpdateLoginSetting).trimmed();
    if (user.isEmpty())
        user = QStringLiteral("postgres");
    // Only the name is set. A connection that is already open keeps its login until ConnectUpdates
    // opens it anew.
    UpdatesConn->Username = user;
}

void TFormDBUpdates::ConnectUpdates()
{
    // Closing first makes changed settings take effect and drops whatever was open on the old
    // connection. Do not call this in the middle of a script's transaction.
    UpdatesConn->Disconnect();
    SetUpdateLogin();
    UpdatesConn->UpdateDBAndLogin();
    // Built after server and login were updated, because all three parts go into it. Example:
    // "db1:5432/postgres".
    const QString key = UpdatesConn->Server + u':' + QString::number(UpdatesConn->Port) + u'/' + UpdatesConn->Username;
    UpdatesConn->SetPassword(AskedPasswords().value(key));
    try {
        // Loading the statements is the first access to the server, so a failed login shows up
        // here and not earlier.
        UQorDatabase::DBRID_LoadStatements(*UpdatesConn);
    } catch (const EPgError& e) {
        // No password from libpq's password file or service: ask once for this login.
        const bool needsPassword = UpdatesConn->Password().isEmpty()
            && (e.ErrorCode() == QLatin1String("28P01")
                || e.Message().contains(QLatin1String("no password supplied"), Qt::CaseInsensitive)
                || e.Message().contains(QLatin1String("password authentication failed"), Qt::CaseInsensitive));
        // The question comes only when no password was set. If a remembered password is refused,
        // the error goes on to the caller.
        if (!needsPassword || !AskUpdatePassword)
            throw;
        bool ok = false;
        const QString password = AskUpdatePassword(UpdatesConn->Username, &ok);
        if (!ok)
            AbortRun();
        UpdatesConn->SetPassword(password);
        UQorDatabase::DBRID_LoadStatements(*UpdatesConn);
        // Stored after the second attempt succeeded, so a mistyped password is not remembered.
        AskedPasswords().insert(key, password);
    }
    if (!UpdatesConn->Connected())
        RaiseCriticalError(QStringLiteral("no connection"));
}

void TFormDBUpdates::CommitMain()
{
    // The scripts run on another connection, which sees the user's edits only after they are
    // committed. The commit also releases row locks on which the done mark would otherwise have to
    // wait.
    QueryDBUpdates->Post();
    TQorDatabase& db = DM1->GetQorDatabase();
    if (db.InTransaction())
        db.Commit();
}

void TFormDBUpdates::SendDoneDate(const QString& word, bool onUpdateConnection)
{
    TQorDatabase& db = onUpdateConnection ? UpdatesConn->GetQorDatabase() : DM1->GetQorDatabase();
    // The update run loaded it with the other statements; the marks read it themselves.
    const QString sql = onUpdateConnection
        ? UQorDatabase::DBUPDATE_SetDoneDate
        : db.StandardSQL_Get(QStringLiteral("DBUPDATE_SetDoneDate"), TStandardSQLOptions(ssoNoCache | ssoNoSysMacros));
    if (sql.trimmed().isEmpty())
        throw EQorException(QStringLiteral("DBUPDATE_SetDoneDate fehlt"));
    // "doneall" concerns no single row and sends null as the id. The other words act on the
    // dataset's current row, so callers run CheckSelected first.
    const QVariant dbrid = word == QLatin1String("doneall") ? QVariant() : QVariant(QueryDBUpdates->AsLargeInt(QStringLiteral("dbrid")));
    db.ExecSql(sql, {dbrid, word});
}

QString TFormDBUpdates::DoneDateStatement(const QString& word)
{
    // Builds the mark as text instead of a call with parameters, because ExecuteUpdate sends it in
    // one script together with the statements after it and COMMIT.
    QString sql = UQorDatabase::DBUPDATE_SetDoneDate.trimmed();
    if (sql.isEmpty())
        throw EQorException(QStringLiteral("DBUPDATE_SetDoneDate fehlt"));
    // The row id is a number of our own row and the word one of four constants; both go
    // in as escaped literals.
    const qint64 dbrid = QueryDBUpdates->AsLargeInt(QStringLiteral("dbrid"));
    const QStringList names = PgSqlText::ParamNames(sql);
    // The first parameter receives the row id and the second the word. A statement with another
    // number of parameters is refused before anything is sent.
    if (names.size() != 2)
        throw EQorException(QStringLiteral("DBUPDATE_SetDoneDate: zwei Parameter erwartet (DBRID, Aktion)"));
    const QString wordLiteral = UpdatesConn->EscapeString(word);
    sql = PgSqlText::InlineParams(sql, [&](int i) { return i == 0 ? QString::number(dbrid) : wordLiteral; }).text;
    // Exactly one semicolon must end the mark, since further text is put behind it: "x;;" becomes
    // "x;".
    while (sql.endsWith(u';'))
        sql.chop(1);
    return sql + u';';
}

QString TFormDBUpdates::StatementLines(const QString& statements)
{
    QStringList lines;
    for (const QString& line : statements.split(u'\n')) {
        // The lists hold one statement per line. "A;" followed by an empty line and "B" becomes
        // "A;" and "B;", so the lines can be joined into one script; a statement must not be
        // spread over several lines.
        const QString sql = line.trimmed();
        if (!sql.isEmpty())
            lines << (sql.endsWith(u';') ? sql : sql + u';');
    }
    return lines.join(u'\n');
}

void TFormDBUpdates::RunSimple(const QString& sql)
{
    // Uses an open connection as it is and logs in only when there is none, so a series of
    // commands does not reload the statements.
    if (!UpdatesConn->Connected())
        ConnectUpdates();
    UpdatesConn->ExecuteScript(sql);
}

// ---- row check ----

void TFormDBUpdates::CheckSelected(bool raiseOnLoss)
{
    // Dialogs and repaints during a run let events through, which may move the current row. This
    // check compares dataset and tree with FCurrentUpdate, so that marks and scripts do not hit
    // another row.
    bool red = false;
    if (QueryDBUpdates->FGetActive() && QueryDBUpdates->AsString(QStringLiteral("upd_id")) != FCurrentUpdate) {
        // Locate tries to return to the right row. If the script is no longer in the list, going
        // on is pointless and the command ends here.
        if (!QueryDBUpdates->Locate(QStringLiteral("upd_id"), FCurrentUpdate))
            throw EQorException(QStringLiteral("TFormDBUpdates.CheckSelected: DBUpdate verloren."));
        red = true;
        TopLabelFrame1->SetWarning(QStringLiteral("TFormDBUpdates.CheckSelected: FocusError"), QColor(255, 0, 0));
        QApplication::beep();
        // With raiseOnLoss the command stops even though the row was found again. The run uses it
        // after a script, where a moved row means that someone or something scrolled meanwhile.
        if (raiseOnLoss)
            throw EQorException(QStringLiteral("TFormDBUpdates.CheckSelected:\nDataSet hat Datensatz verloren.\n\n"
                                               "Im Grid wurde scheinbar während des Einspielens des DBUpdates gescrollt."));
    }
    TTreeListNode* focused = TreeDBUpdates->FocusedNode();
    if (!focused || focused->Values(0).toString() != FCurrentUpdate) {
        // A wrong focus in the tree alone is just a yellow warning, as the commands read their
        // values from the dataset. A red warning set above is kept.
        if (!red)
            TopLabelFrame1->SetWarning(QStringLiteral("TFormDBUpdates.CheckSelected: FocusError"), QColor(255, 255, 0));
        QApplication::beep();
    }
}

// ---- statement lists ----

// One line of a row-id statement list: shown in the work state by its middle part (the
// statement heads are all alike), run on the update connection, reconnecting if it dropped.
void TFormDBUpdates::RunDBRIDStatement(const QString& sql)
{
    // The first 15 characters are cut off and at most 40 are shown. From "SELECT
    // TSystem.views__all__create();" this leaves "views__all__create();", and the trimming below
    // turns it into "views__all__create".
    QString shown = sql.mid(15, 40);
    static const QRegularExpression trimEnds(QStringLiteral("^[ ();]+|[ ();]+$"));
    shown.remove(trimEnds);
    SetWorkState(QStringLiteral("DBRID: ") + shown);
    if (!UpdatesConn->Connected())
        ConnectUpdates();
    UpdatesConn->ExecuteScript(sql);
}

void TFormDBUpdates::ExecuteDBRIDCode(const QString& name, const QString& statements)
{
    QStringList failedLines;
    QStringList messages;
    for (const QString& line : statements.split(u'\n')) {
        const QString sql = line.trimmed();
        if (sql.isEmpty())
            continue;
        try {
            RunDBRIDStatement(sql);
        } catch (const EAbort&) {
            throw;
        } catch (const EPgConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            failedLines << sql;
            messages << ShortMessage(e);
        }
    }
    if (failedLines.isEmpty())
        return;
    QString text = name + u':';
    for (const QString& l : failedLines)
        text += kCRLF + l;
    for (const QString& m : messages)
        text += kCRLF + kCRLF + m;
    throw EQorException(text);
}

void TFormDBUpdates::ExecuteDBRIDCodeAndHandleError(const QString& name, const QString& statements, bool critical)
{
    // Runs the lines one after the other and goes on after a failure, so one bad line does not
    // prevent the rest. The failed lines and their messages are collected and reported together at
    // the end.
    QString lines;
    QString messages;
    for (const QString& line : statements.split(u'\n')) {
        const QString sql = line.trimmed();
        if (sql.isEmpty())
            continue;
        try {
            RunDBRIDStatement(sql);
        } catch (const EAbort&) {
            // A cancelled password question ends the list at once. Other failures, a lost
            // connection included, are collected, since RunDBRIDStatement connects again for the
            // next line.
            throw;
        } catch (const std::exception& e) {
            const QString message = ShortMessage(e);
            lines += sql + kCRLF;
            messages += kCRLF + kCRLF + message;
            // A database without this drop function reports it by this text. The fixed script
            // below then drops the views one group at a time in its place.
            if (message.contains(QLatin1String("views__all__drop does not exists"), Qt::CaseInsensitive)
                || sql.contains(QLatin1String("views__all__drop does not exists"), Qt::CaseInsensitive)) {
                RaiseInformation(QStringLiteral("Kompatibilität: TSystem.views__all__drop() existiert noch nicht.\n"
                                                "Alter DROP-VIEWS-Code wird jetzt ausgeführt."));
                try {
                    UpdatesConn->ExecuteScript(QStringLiteral(
                        "CREATE OR REPLACE FUNCTION DropBelegViews() RETURNS VOID AS $$\n"
                        "BEGIN\n"
                        "  DROP VIEW IF EXISTS eingrech CASCADE;\n"
                        "  DROP VIEW IF EXISTS eingrech_pos CASCADE;\n"
                        "  DROP VIEW IF EXISTS lieferschein CASCADE;\n"
                        "  DROP VIEW IF EXISTS lieferschein_pos CASCADE;\n"
                        "END $$ LANGUAGE plpgsql;\n"
                        "SELECT TReporting.DropViews();\n"
                        "SELECT TCache.CachedViews_Clear();\n"
                        "SELECT TWawi.DropViews();\n"
                        "SELECT TCache.CachedViews_Clear();\n"
                        "DROP VIEW IF EXISTS textx CASCADE;\n"
                        "DROP VIEW IF EXISTS art_lang CASCADE;\n"
                        "DROP VIEW IF EXISTS bdepabsum CASCADE;\n"
                        "DROP VIEW IF EXISTS urlaubsum CASCADE;\n"
                        "SELECT DropBelegViews();\n"
                        "SELECT DropAdressenViews();\n"
                        "SELECT x_900_export.DropVarialViews();"));
                } catch (const std::exception& e2) {
                    // A failure of the replacement joins the same report and does not stop the
                    // list.
                    lines += QStringLiteral("DROP VIEWS...  -- old DropAllView-Function \n");
                    messages += QStringLiteral("\n\n") + ShortMessage(e2);
                }
            }
        }
    }
    // Outside a run the title is cleaned here. During a run the position is set and the caller
    // looks after the state.
    if (FCurWorkPos.isEmpty())
        SetWorkState(QString());
    // The lines may have changed triggers or views, so the marks on the button are read again. A
    // failure there must not hide the report below.
    try {
        DropdownDBRIDPopup();
    } catch (const Exception& e) {
        TDM1::LogEvent(QStringLiteral("DropdownDBRIDPopup: ") + e.Message());
    }
    if (lines.isEmpty())
        return;
    const QString text = name + QStringLiteral(":\n") + lines.trimmed() + messages;
    // A critical list must not be passed over: btExecuteDBUpdatesClick uses it before its first
    // script. For other lists the report is given and the work continues.
    if (critical)
        RaiseCriticalError(text);
    RaiseErrorIgnore(text);
}

// ---- trigger and view marks ----

bool TFormDBUpdates::TriggersDisabled()
{
    // Scripts and menu commands change the setting through another connection, so the cached value
    // cannot be relied on.
    TDM1::Cache_ClearSettingCache(QStringLiteral("triggersdisabled"));
    // Either source is enough: the stored setting, or a trigger that the server itself lists as
    // inactive. The query is saved when the setting already says yes.
    if (TavrinCommon::GetBoolSetting(QStringLiteral("triggersdisabled")))
        return true;
    return DM1->GetQorDatabase().LoadBool(
        QStringLiteral("SELECT EXISTS(SELECT * FROM tsystem.database__triggers_inaktiv__get())"));
}

void TFormDBUpdates::DropdownDBRIDPopup(QObject*)
{
    bool failed = false;
    bool triggersOff = false;
    bool viewsMissing = false;
    bool dbridDue = false;
    TDM1::Cache_ClearSettingCache(QStringLiteral("triggersdisabled,DoCREATEIDFIELD"));
    // The three states are read in separate blocks, so one that cannot be read does not hide the
    // other two.
    try {
        triggersOff = TriggersDisabled();
    } catch (const Exception&) {
        failed = true;
    }
    try {
        dbridDue = TavrinCommon::GetBoolSetting(QStringLiteral("DoCREATEIDFIELD"));
    } catch (const Exception&) {
        failed = true;
    }
    try {
        // Before the first ConnectUpdates the loaded text is still empty, so the check statement
        // is then fetched over the main connection.
        const QString check = UQorDatabase::DBRID_ViewsExistsCheck.trimmed().isEmpty()
            ? DM1->GetQorDatabase().StandardSQL_Get(QStringLiteral("DBRID_ViewsExistsCheck"))
            : UQorDatabase::DBRID_ViewsExistsCheck;
        // The statement answers whether the views exist. Without a statement nothing is reported
        // as missing.
        viewsMissing = !check.trimmed().isEmpty() && !DM1->GetQorDatabase().LoadBool(check);
    } catch (const Exception&) {
        failed = true;
    }
    miTriggersEnable->SetChecked(!triggersOff);
    miTriggersDisable->SetChecked(triggersOff);
    miViewsCreate->SetChecked(!viewsMissing);
    miViewsDrop->SetChecked(viewsMissing);
    miNeedDBRID->Default = dbridDue;
    QFont f = btDBRID->font();
    // Bold asks for attention, struck out means that a state could not be read. The tooltip names
    // the reasons, one per line.
    f.setBold(failed || triggersOff || viewsMissing || dbridDue);
    f.setStrikeOut(failed);
    btDBRID->setFont(f);
    QStringList why;
    if (triggersOff)
        why << QStringLiteral("Trigger sind deaktiviert");
    if (viewsMissing)
        why << QStringLiteral("Views fehlen");
    if (dbridDue)
        why << QStringLiteral("DBRID ist nötig");
    if (failed)
        why << QStringLiteral("Status konnte nicht gelesen werden");
    btDBRID->setToolTip(why.join(u'\n'));
}

// ---- the executor ----

QString TFormDBUpdates::TitleBlock() const
{
    const QDateTime modified = QueryDBUpdates->AsVariant(QStringLiteral("modified_date")).toDateTime();
    const QDateTime inserted = QueryDBUpdates->AsVariant(QStringLiteral("insert_date")).toDateTime();
    // The modification date counts when it is valid and later than the insert date, or when there
    // is no insert date; in other cases the insert date is shown.
    const QDateTime later = (modified.isValid() && (!inserted.isValid() || modified > inserted)) ? modified : inserted;
    return QStringLiteral("Titel: ") + QueryDBUpdates->AsString(QStringLiteral("upd_bez")) + kCRLF + QStringLiteral("Erstellt: ")
        + QueryDBUpdates->AsString(QStringLiteral("insert_by")) + kCRLF + QStringLiteral("Bearbeitet: ")
        + QueryDBUpdates->AsString(QStringLiteral("modified_by")) + kCRLF + QStringLiteral("Datum: ")
        + later.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

bool TFormDBUpdates::CustomerMatches(const QString& mask, const QString& customer)
{
    // "%" and "*" stand for any text; nothing else is special.
    QString mask2 = mask.trimmed();
    // The mask becomes an anchored pattern: "AB%" turns into AB.* between start and end, so it
    // matches "ab-nord" but not "XAB". Escaping the parts keeps a dot or bracket in a name
    // literal. A blank mask would match only a blank customer, so both callers test for it first.
    mask2.replace(u'%', u'*');
    QStringList parts = mask2.split(u'*');
    for (QString& part : parts)
        part = QRegularExpression::escape(part);
    const QRegularExpression re(QStringLiteral("\\A") + parts.join(QStringLiteral(".*")) + QStringLiteral("\\z"),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re.match(customer.trimmed()).hasMatch();
}

bool TFormDBUpdates::VersionCheck(bool runAll)
{
    const QString minver = QueryDBUpdates->AsString(QStringLiteral("upd_minver"));
    // Text comparison is enough for versions with two-digit groups. An empty minimum version sorts
    // before everything and passes, and so does an equal one.
    const bool newerThanDb = QString::compare(minver, FDBVersion) > 0;
    const bool newerThanClient = QString::compare(minver, FClientVersion) > 0;
    if (!newerThanDb && !newerThanClient)
        return true;
    // Below 0 the database is older than the client, above 0 it is newer. The result selects the
    // note and decides whether writing the client version is offered.
    const int dbVsClient = QString::compare(FDBVersion, FClientVersion);
    QString runNote;
    if (dbVsClient == 0)
        runNote = QStringLiteral("Obwohl die Update-Version zu neu ist");
    else if (dbVsClient > 0)
        runNote = QStringLiteral("Obwohl die Update-Version zu neu ist,\nsowie dieser Client älter als die DB");
    else if (newerThanClient)
        runNote = QStringLiteral("Version zu neu für diesen Client");
    else
        runNote = QStringLiteral("Version passend zum Client,\naber großer als die Datenbank");
    // One note per button, in the order of the button list below; the cancel button has an empty
    // one.
    const QStringList notes = {QString(),
                               runAll ? QStringLiteral("Weiter mit nächstem DBUpdate")
                                      : QStringLiteral("Überspringen (also Abbrechen, da nur dieses Eine)"),
                               runNote};
    QString text;
    if (newerThanDb && newerThanClient)
        text = QStringLiteral("Version des DBUpdates ist neuer als Datenbank und Client.\n");
    else if (newerThanClient)
        text = QStringLiteral("Version des DBUpdates ist neuer als der Client.\n");
    else
        text = QStringLiteral("Version des DBUpdates ist neuer als die Datenbank.\n");
    text += QStringLiteral("DBUpdate wirklich einspielen?\n\n");
    // Raising the stored version makes sense only when the database is behind the client, so the
    // check box stays away in the other cases.
    const bool offerWrite = dbVsClient < 0;
    if (offerWrite)
        text += QStringLiteral("Datenbank-Version auf ") + FClientVersion + QStringLiteral(" setzen?\n")
            + QStringLiteral("(NICHT, wenn Tavrin-Testversion auf Produktiv-Datenbank)\n\n");
    text += QStringLiteral("DBUpdate:  ") + minver + QStringLiteral("\nTavrin:        ") + FClientVersion
        + QStringLiteral("\nDatenbank: ") + FDBVersion;
    const QString expanded = QStringLiteral(
        "\nAchtung, es ist nicht nur das \"Settings\" TavrinVersion,\nsondern auch MajorVersion, MinorVersion, PatchVersion "
        "und CustomBuildVersion.\n\nWenn die DBVersion unbedingt manuell geändert werden muß, dann besser \nüber die "
        "Debugging-Funktion im SQL-Ausführen, anstatt via SetSetting.");
    RaiseQuestionEx(QStringLiteral("TAVRIN ERP"), text,
                    {QStringLiteral("Abbrechen"), QStringLiteral("Überspringen"), QStringLiteral("Dennoch einspielen")}, notes,
                    expanded, mrCancel, _TTaskDialogCommonButtons{_tcbCancel},
                    offerWrite ? QStringLiteral("TavrinVersion in der DB aktualisieren") : QString(), false);
    // Copied at once: the result sits in a shared variable that the further question below may
    // replace.
    const TRaiseQuestionExResultR answer = RaiseQuestionExResult;
    // -2 skips this script, and a run of all continues with the next. -3 runs it in spite of its
    // version. Whatever else comes back ends the whole command.
    if (answer.Result == -2)
        return false;
    if (answer.Result != -3)
        AbortRun();
    if (offerWrite && answer.VerificationChecked) {
        if (!RaiseQuestion(QStringLiteral("Wirklich von ") + FDBVersion + QStringLiteral(" auf ") + FClientVersion
                               + QStringLiteral(" upgraden?"),
                           true))
            AbortRun();
        try {
            CheckAdmin();
            const QStringList parts = TavrinClientVersion.split(u'.');
            if (parts.size() != 4)
                throw EQorException(QStringLiteral("Variable TavrinVersion \"%1\" ist ungültig.").arg(TavrinClientVersion));
            TavrinCommon::SetSetting(QStringLiteral("TavrinVersion"), TavrinClientVersion);
            TavrinCommon::SetSetting(QStringLiteral("MajorVersion"), parts[0]);
            TavrinCommon::SetSetting(QStringLiteral("MinorVersion"), parts[1]);
            TavrinCommon::SetSetting(QStringLiteral("PatchVersion"), parts[2]);
            TavrinCommon::SetSetting(QStringLiteral("CustomBuildVersion"), parts[3]);
            TDM1::Cache_ClearSettingCache(kVersionKeys);
        } catch (const Exception& e) {
            // The failure is shown, yet the script still runs, as the user has already confirmed
            // that.
            ShowError(e, QStringLiteral("Update TavrinVersion-Settings"));
        }
    }
    // Reads the version again, so the following scripts of the run are compared with the new value
    // and do not ask once more.
    ShowNumUpdates();
    return true;
}

// The script as it runs: one BEGIN ... COMMIT around the whole script is the script's own
// transaction and is left out (blanked, so error positions stay right); any other
// transaction control refuses the script before anything runs.
QString TFormDBUpdates::PrepareScript(const QString& rawSql, int leading) const
{
    // Positions in this trimmed text are short by the number of leading blanks, which the caller
    // passes as leading and which is added again for messages.
    const QString sql = rawSql.trimmed();
    const QList<TPgTransactionControl> controls = PgSqlText::TransactionControls(sql);
    if (controls.isEmpty())
        return sql;
    auto isBegin = [](const QString& k) { return k == QLatin1String("BEGIN") || k == QLatin1String("START TRANSACTION"); };
    auto isCommit = [](const QString& k) { return k == QLatin1String("COMMIT") || k == QLatin1String("END"); };
    const QList<int> starts = StatementStarts(sql);
    // Exactly two controls are accepted: a begin that starts the first statement and a commit that
    // starts the last one. The pair is dropped because ExecuteUpdate needs the done mark inside
    // the same transaction.
    if (controls.size() == 2 && isBegin(controls[0].keyword) && isCommit(controls[1].keyword) && !starts.isEmpty()
        && starts.first() == controls[0].start && starts.last() == controls[1].start) {
        QString script = sql;
        for (const TPgTransactionControl& c : controls) {
            // Blanks replace the text from the keyword through its semicolon, or to the end if
            // there is none. "BEGIN; SELECT 1; COMMIT;" keeps SELECT at position 7, and kept line
            // ends leave the line numbers unchanged.
            int end = script.indexOf(u';', c.start);
            end = end < 0 ? script.size() : end + 1;
            for (int i = c.start; i < end; ++i) {
                if (script[i] != u'\n' && script[i] != u'\r')
                    script[i] = u' ';
            }
        }
        return script;
    }
    // The first statement that does not fit the one outer pair.
    const TPgTransactionControl* bad = &controls.first();
    if (isBegin(controls[0].keyword) && !starts.isEmpty() && starts.first() == controls[0].start) {
        for (int i = 1; i < controls.size(); ++i) {
            // With a fitting begin, the culprit is the first later control that is not the closing
            // commit. In BEGIN, COMMIT, BEGIN, COMMIT that is the first COMMIT. A script that does
            // not start with a begin is reported at its first control.
            const bool finalCommit = i == controls.size() - 1 && isCommit(controls[i].keyword) && controls[i].start == starts.last();
            if (!finalCommit) {
                bad = &controls[i];
                break;
            }
        }
    }
    throw EQorException(QStringLiteral("Transaktionssteuerung im DBUpdate nicht erlaubt: %1 in %2.\n"
                                       "Nur ein BEGIN ... COMMIT um das ganze SQL ist erlaubt. "
                                       "Das DBUpdate wurde nicht ausgeführt und bleibt offen.")
                            .arg(bad->keyword, LineColumn(rawSql, bad->start + leading)));
}

void TFormDBUpdates::ScriptFailed(const QString& text, const Exception* e)
{
    if (e)
        ShowError(*e, text);
    else
        RaiseError(text);
}

void TFormDBUpdates::ReportScriptFailure(const Exception& e, const QString& sql, const QString& script, int leading,
                                         int completed, int sentBefore)
{
    // Positions in the text sent (sentBefore characters, then upd_sql without its leading
    // blanks) are shown in upd_sql.
    QString where;
    // The server counts from 1 over the text sent. With 7 characters before the script, 2 leading
    // blanks and position 12, the place in upd_sql is 12 - 1 - 7 + 2 = 6, counted from 0.
    if (const auto* pg = dynamic_cast<const EPgError*>(&e); pg && pg->Position() > sentBefore) {
        where = LineColumn(sql, pg->Position() - 1 - sentBefore + leading);
    } else if (completed >= 0) {
        // Without a usable position the count of finished statements helps: after two finished
        // ones, the statement with index 2 is the one that failed. A negative count means that the
        // script did not get that far.
        const QList<int> starts = StatementStarts(script);
        if (completed < starts.size())
            where = LineColumn(sql, starts[completed] + leading);
    }
    QString text = TitleBlock();
    if (!where.isEmpty())
        text += kCRLF + QStringLiteral("Fehler in upd_sql, ") + where;
    if (const auto* pg = dynamic_cast<const EPgError*>(&e)) {
        if (!pg->DetailMsg().isEmpty())
            text += kCRLF + QStringLiteral("Detail: ") + pg->DetailMsg();
        if (!pg->Hint().isEmpty())
            text += kCRLF + QStringLiteral("Hinweis: ") + pg->Hint();
    }
    ShowError(e, text);
}

// Runs the script of the current row: confirmations, checks of the text, then transaction, script
// and done mark. A normal return means that it was applied or skipped; a stop of the whole command
// comes as an exception. With trigger the statements that switch triggers off and on are put
// around the script, and runAll and singleCheck choose the check that follows. FCurrentUpdate must
// name the row, and a dropped connection is opened here.
void TFormDBUpdates::ExecuteUpdate(bool runAll, bool singleCheck, bool trigger)
{
    CheckAdmin();
    SetWorkState(QStringLiteral("checks"));
    CheckSelected(false);

    const QString caption = windowTitle();
    // In a run of all, no and cancel differ: no skips this script, cancel ends the run. For a
    // single script both would mean the same, so cancel is left out.
    const _TTaskDialogCommonButtons buttons = runAll ? _TTaskDialogCommonButtons{_tcbYes, _tcbNo, _tcbCancel}
                                                     : _TTaskDialogCommonButtons{_tcbYes, _tcbNo};
    const int defaultButton = runAll ? mrCancel : mrNo;
    // Returns true for yes and false for no; other answers, such as closing the dialog, abort. The
    // script's description is added below the question.
    auto askGoOn = [&](const QString& text) {
        RaiseQuestionEx(caption, text + QStringLiteral("\r\n\r\n") + QueryDBUpdates->AsString(QStringLiteral("upd_txt")), {}, {},
                        QString(), defaultButton, buttons);
        const int answer = RaiseQuestionExResult.Result;
        if (answer == mrYes)
            return true;
        if (answer == mrNo)
            return false;
        AbortRun();
    };
    if (QueryDBUpdates->AsBoolean(QStringLiteral("upd_sperr"))) {
        const QString text = Text(31213, QStringLiteral("\"%s\" ist gesperrt.\n\nSoll es dennoch eingespielt werden?"))
                                 .replace(QStringLiteral("%s"), QueryDBUpdates->AsString(QStringLiteral("upd_bez")));
        if (!askGoOn(text))
            return;
    }
    // The dialog above let events through, so the row is checked again before its fields are read.
    // The same holds after the other questions.
    CheckSelected(false);
    const QString kunde = QueryDBUpdates->AsString(QStringLiteral("upd_kunde")).trimmed();
    // Asked when the script names a customer that does not match this installation. Development
    // systems skip the question, and a blank customer means that the script is meant for everyone.
    if (!kunde.isEmpty() && !UQorRtl::Utils::IsDevelopSystem() && !CustomerMatches(kunde, DM1->FGetKunde())) {
        QString text = Text(31214, QStringLiteral("\"%s\" ist einem anderen Kunde \"%s\" zugeordnet.\n\nSoll es dennoch eingespielt werden?"));
        const int first = text.indexOf(QStringLiteral("%s"));
        if (first >= 0)
            text.replace(first, 2, QueryDBUpdates->AsString(QStringLiteral("upd_bez")));
        const int second = text.indexOf(QStringLiteral("%s"), first < 0 ? 0 : first);
        if (second >= 0)
            text.replace(second, 2, kunde);
        if (!askGoOn(text))
            return;
    }
    CheckSelected(false);
    if (!VersionCheck(runAll))
        return;

    CheckSelected(false);
    const QString rawSql = QueryDBUpdates->AsString(QStringLiteral("upd_sql"));
    const QString sql = rawSql.trimmed();
    // Remembers how many blanks precede the SQL, because messages refer to the text as it stands
    // in upd_sql.
    int leading = 0;
    while (leading < rawSql.size() && rawSql[leading].isSpace())
        ++leading;
    // A row without SQL, such as a group, has nothing to run. It is marked over the main
    // connection, without a transaction on the update connection.
    if (sql.isEmpty()) {
        SetWorkState(QStringLiteral("set done"));
        SendDoneDate(QStringLiteral("close"), false);
        RefreshRow();
        InvalidateOpenCache();
        return;
    }

    QString script;
    try {
        // Unfit transaction control is found here, before a single statement is sent, and ends the
        // whole run.
        script = PrepareScript(rawSql, leading);
    } catch (const Exception& e) {
        ScriptFailed(TitleBlock(), &e);
        AbortRun();
    }

    TQorConnection& conn = *UpdatesConn;
    // Two round trips per script: BEGIN, the statements that switch triggers off and the
    // script go in the first; the done mark, the statements that switch triggers on again
    // and COMMIT in the second. The count of finished statements tells which one failed.
    const QString before = trigger ? StatementLines(UQorDatabase::DBRID_DBUpdateBefore) : QString();
    const QString after = trigger ? StatementLines(UQorDatabase::DBRID_DBUpdateAfter) : QString();
    const QString prefix = before.isEmpty() ? QStringLiteral("BEGIN;\n") : QStringLiteral("BEGIN;\n") + before + u'\n';
    // BEGIN counts as one. With two statements before the script this is 3: fewer finished
    // statements point to the preparation, and the number minus 3 is the index within the script.
    const int prefixStatements = 1 + int(StatementStarts(before).size());
    const int afterStatements = int(StatementStarts(after).size());
    // The server counts error positions in characters of the whole text sent.
    const int prefixChars = int(prefix.toUcs4().size());

    SetWorkState(QStringLiteral("start transaction"));
    try {
        // An open connection is reused, so a run of all logs in once and not before each script.
        if (!conn.Connected())
            ConnectUpdates();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        ShowError(e, QStringLiteral("Transaction.Start"));
        AbortRun();
    }

    // May be called repeatedly: it acts only while a transaction is open. Errors are swallowed
    // because it also runs in the destructor below, where an exception during unwinding would end
    // the program.
    auto rollback = [&] {
        try {
            if (conn.Connected() && conn.InTransaction()) {
                SetWorkState(QStringLiteral("rollback"));
                conn.Rollback();
            }
        } catch (...) {
        }
    };
    // Whatever leaves this stretch with the transaction still open rolls it back.
    struct Guard
    {
        std::function<void()> rollback;
        ~Guard() { rollback(); }
    } guard{rollback};

    // A failure among BEGIN and the statements before the script ends the script.
    auto beforeFailed = [&](const Exception& e, int begun) {
        rollback();
        // Zero finished statements means that BEGIN itself failed; otherwise a statement that
        // switches the triggers off did.
        if (begun == 0)
            ShowError(e, QStringLiteral("Transaction.Start"));
        else
            ShowError(e, QStringLiteral("Before DBUpdate:\n\nTrigger konnten nicht disabled werden.\n"
                                        "DBUpdate ggfs. manuell OHNE Deaktivieren ausführen."));
        AbortRun();
    };

    auto lost = [&](const Exception& e) {
        // The server rolled the transaction back with the connection: nothing is applied.
        ShowError(e, TitleBlock() + kCRLF + QStringLiteral("Verbindung verloren: das DBUpdate wurde NICHT eingespielt."));
        // Closing makes Connected() false, so the next command logs in again.
        conn.Close();
        AbortRun();
    };

    // The connection broke while COMMIT ran: the mark, read on a new connection, tells.
    auto commitUnknown = [&](const Exception& e) {
        conn.Close();
        QString outcome;
        try {
            ConnectUpdates();
            // The mark was written in the same transaction as the script, so a date found here is
            // taken as the sign that the commit went through.
            const bool done = !UpdatesConn->GetQorDatabase()
                                   .LoadVar(QStringLiteral("SELECT upd_donedat FROM dbupdates WHERE dbrid = :dbrid"),
                                            {QueryDBUpdates->AsLargeInt(QStringLiteral("dbrid"))})
                                   .isNull();
            outcome = done ? QStringLiteral("Das DBUpdate wurde trotzdem eingespielt (Einspieldatum ist gesetzt).")
                           : QStringLiteral("Das DBUpdate wurde NICHT eingespielt.");
        } catch (const Exception&) {
            outcome = QStringLiteral("Ob das DBUpdate eingespielt wurde, ist unbekannt: bitte prüfen.");
        }
        ShowError(e, TitleBlock() + kCRLF + QStringLiteral("Fehler beim Abschluß der Transaktion.") + kCRLF + outcome);
        RefreshRow();
        InvalidateOpenCache();
        // Even a confirmed commit ends the run, since the connection had to be replaced in the
        // middle of it.
        AbortRun();
    };

    try {
        if (trigger)
            SetWorkState(QStringLiteral("before update"));
        SetWorkState(QStringLiteral("execute"));
        CheckSelected(false);
        int completed = 0;
        try {
            conn.ExecuteScript(prefix + script, &completed);
            // The script must leave its transaction open. If it did not, the mark below would
            // stand outside and could no longer succeed or fail together with the script.
            if (!conn.InTransaction())
                throw EQorException(QStringLiteral("not started"));
        } catch (const EPgConnectionLost&) {
            throw;
        } catch (const Exception& e) {
            // The server parses the whole text before it runs any of it: a syntax error in
            // the script stops the statements before it as well.
            const auto* pg = dynamic_cast<const EPgError*>(&e);
            // A syntax error in the script can arrive with 0 finished statements, but its position
            // lies behind the prefix. It is then handled as a failure of the script and not of the
            // preparation.
            if (completed < prefixStatements && !(pg && pg->Position() > prefixChars))
                beforeFailed(e, completed);
            // With upd_noerr a failed script counts as done. Its partial work is lost in the
            // rollback, and the prefix has to run again because the rollback undid that as well;
            // the code after this block then finds an open transaction as usual.
            if (QueryDBUpdates->AsBoolean(QStringLiteral("upd_noerr"))) {
                // The script's failure is accepted: a fresh transaction gets its mark.
                rollback();
                int begun = 0;
                try {
                    conn.ExecuteScript(prefix, &begun);
                } catch (const EPgConnectionLost&) {
                    throw;
                } catch (const Exception& again) {
                    beforeFailed(again, begun);
                }
            } else {
                CheckSelected(false);
                rollback();
                // The difference is the index of the failed statement within the script. It is
                // negative after a syntax error, in which case the position from the server is
                // used.
                ReportScriptFailure(e, rawSql, script, leading, completed - prefixStatements, prefixChars);
                AbortRun();
            }
        }

        // The mark, the after statement and the commit belong to the script: a failure
        // of any of them leaves the script unapplied and open.
        SetWorkState(QStringLiteral("set done"));
        // DoneDateStatement reads dbrid from the current row, so the row must be the right one
        // before the mark is built.
        CheckSelected(false);
        int marked = 0;
        try {
            const QString mark = DoneDateStatement(QStringLiteral("done"));
            // Mark, trigger statements and COMMIT travel together, and marked counts the finished
            // ones. With two statements in between, 0 means that the mark failed, 1 or 2 that
            // switching the triggers on failed, and 3 that COMMIT did.
            const TPgResult last =
                conn.ExecuteScript(mark + u'\n' + (after.isEmpty() ? QString() : after + u'\n') + QStringLiteral("COMMIT;"), &marked);
            // A transaction that failed ends with ROLLBACK although COMMIT was asked for.
            if (last.CommandStatus() != QLatin1String("COMMIT")) {
                TPgErrorInfo info;
                info.severity = QStringLiteral("ERROR");
                info.sqlState = QStringLiteral("40000");
                info.message = QStringLiteral("COMMIT wurde vom Server mit %1 beantwortet: die Transaktion wurde verworfen")
                                   .arg(last.CommandStatus());
                info.statement = QStringLiteral("COMMIT");
                // Turned into an ordinary database error so that the handler below reports it and
                // ends the run, just like a failure the server announces itself.
                throw EPgError(info);
            }
        } catch (const EPgConnectionLost& e) {
            if (marked < 1 + afterStatements)
                throw; // lost before COMMIT: nothing can have been committed
            commitUnknown(e);
        } catch (const Exception& e) {
            rollback();
            QString what;
            if (marked == 0)
                what = QStringLiteral("DoneDat: Einspieldaum konnte nicht gesetzt werden.");
            else if (marked < 1 + afterStatements)
                what = QStringLiteral("Fehler beim Reaktivieren der Trigger.");
            else
                what = QStringLiteral("Fehler beim Abschluß der Transaktion.");
            ShowError(e, TitleBlock() + kCRLF + what + kCRLF + QStringLiteral("Das DBUpdate wurde NICHT eingespielt."));
            AbortRun();
        }
    } catch (const EPgConnectionLost& e) {
        // Handles a connection lost during the script as well as one lost before COMMIT was
        // reached; both leave nothing applied.
        lost(e);
    }

    // A run of all reads the whole list again when it ends; reading each row after its
    // script as well would cost a statement per script on the main connection.
    if (!runAll)
        RefreshRow();
    InvalidateOpenCache();

    QString pattern;
    QString repair;
    // The repair statement follows only if the script text matches the loaded pattern. With both
    // flags false nothing is checked, because the caller then runs DBRID_ExecuteQuick itself.
    if (runAll) {
        pattern = UQorDatabase::DBRID_AfterCheck_RE;
        repair = UQorDatabase::DBRID_AfterRepair;
    } else if (singleCheck) {
        pattern = UQorDatabase::DBRID_AfterCheck_Once_RE;
        repair = UQorDatabase::DBRID_AfterRepair_Once;
    }
    CheckSelected(false);
    // A blank pattern has to be ruled out first, as an empty regular expression matches every text
    // and would start the repair after each script.
    if (!pattern.trimmed().isEmpty() && QRegularExpression(pattern.trimmed()).match(rawSql).hasMatch()) {
        SetWorkState(QStringLiteral("after-check"));
        try {
            UpdatesConn->ExecuteScript(repair);
        } catch (const Exception& e) {
            // The script is already committed at this point, so a failed repair is shown but does
            // not end the run.
            ShowError(e, QStringLiteral("After-Check"));
        }
    }
}

QStringList TFormDBUpdates::RunAllOrder()
{
    // A group's scripts before its own row, siblings in ascending upd_id (as text); only
    // groups with open scripts are entered.
    QStringList order;
    std::function<void(TTreeListNode*)> visit = [&](TTreeListNode* parent) {
        QList<TTreeListNode*> children;
        for (int i = 0; i < parent->Count(); ++i)
            children << parent->Item(i);
        std::sort(children.begin(), children.end(), [](TTreeListNode* a, TTreeListNode* b) {
            // Ids are compared as text: "10" comes before "2". Ids of equal length sort as
            // expected.
            return QString::compare(a->Values(0).toString(), b->Values(0).toString()) < 0;
        });
        for (TTreeListNode* child : children) {
            if (!HasOpenUpdates(child))
                continue;
            if (child->HasChildren())
                visit(child);
            // The group's own id follows its children, so a group is run or marked after the
            // scripts inside it.
            order << child->Values(0).toString();
        }
    };
    // The root is only the starting point and does not appear in the result, which is empty when
    // there is no root.
    if (TTreeListNode* root = TreeDBUpdates->Root())
        visit(root);
    return order;
}

QStringList TFormDBUpdates::PrepareRunAll()
{
    TreeDBUpdates->HideFindPanel();
    // The tree is folded and then opened where work is waiting. The update bracket combines the
    // many changes into one redraw.
    TreeDBUpdates->BeginUpdate();
    TreeDBUpdates->FullCollapse();
    for (TTreeListNode* n = TreeDBUpdates->FirstNode(); n; n = n->GetNext()) {
        if (n->HasChildren() && HasOpenUpdates(n))
            n->Expand(false);
    }
    TreeDBUpdates->EndUpdate();
    // Returned as ids and not as nodes, since refreshing the list during a run can replace the
    // nodes.
    const QStringList order = RunAllOrder();
    RepaintKeepingInputOut();
    DropdownDBRIDPopup();
    ShowNumUpdates();

    // Only scripts without a done date run; locked executed ones keep their group open.
    QStringList toRun;
    TDataSet* ds = QueryDBUpdates->DataSetOf();
    QSet<QString> openIds;
    {
        const TField& fId = *ds->FieldByName(QStringLiteral("upd_id"));
        const TField& fDone = *ds->FieldByName(QStringLiteral("upd_donedat"));
        for (int i = 0, n = ds->RecordCount(); i < n; ++i) {
            // A locked script that was already executed appears in the order because it counts as
            // open there; without this second test it would be run again.
            if (ds->RecordValue(i, fDone).isNull())
                openIds.insert(ds->RecordValue(i, fId).toString());
        }
    }
    for (const QString& id : order) {
        if (openIds.contains(id))
            toRun << id;
    }
    return toRun;
}

// Runs the open scripts in the order of PrepareRunAll and finishes with the row-id code. Errors
// are kept in failure and not thrown at once, so the closing work and the reset of cursor, title
// and tree take place after a broken run too.
void TFormDBUpdates::btExecuteDBUpdatesClick()
{
    CheckAdmin();
    // Commit, then refresh: the count in the question and the order of the scripts should rest on
    // the rows as they are stored now.
    CommitMain();
    QueryDBUpdates->Refresh();
    InvalidateOpenCache();
    if (!RaiseQuestion(btExecuteDBUpdates->text() + QStringLiteral(" ?")))
        return;

    const QStringList toRun = PrepareRunAll();
    const int count = QueryDBUpdates->GetCount(QStringLiteral("upd_donedat"), QVariant());
    if (count == 0)
        return;

    FExecutedUpdates.clear();
    TDM1::ScreenCursorSwitchToHoureGlass(true);
    SetWorkPos(0, -1);
    std::exception_ptr failure;
    try {
        SetWorkState(QStringLiteral("start update"));
        // Set before anything runs. If the program stops halfway, the setting remains and
        // FormCloseQuery or the next start can tell that the row-id code is still due.
        TavrinCommon::SetSetting(QStringLiteral("DoCREATEIDFIELD"), true);
        // Must precede the next line, which uses a statement text loaded while connecting.
        ConnectUpdates();
        ExecuteDBRIDCodeAndHandleError(QStringLiteral("DBRID_DBUpdateBeforeAll"), UQorDatabase::DBRID_DBUpdateBeforeAll, true);
        // With the tree disabled the user cannot scroll to another row while scripts run. It is
        // enabled again outside the try block, so this also happens after an error.
        TreeDBUpdates->setEnabled(false);
        int counter = 0;
        for (const QString& id : toRun) {
            TTreeListNode* node = TreeDBUpdates->FindNodeByKey(id);
            if (node) {
                TreeDBUpdates->MakeNodeVisible(node);
                TreeDBUpdates->SetFocusedNode(node);
            }
            // Set together with the focus and before CheckSelected, which would otherwise pull the
            // dataset back to the previous script.
            FCurrentUpdate = id;
            ++counter;
            SetWorkPos(counter, toRun.size());
            CheckSelected(false);
            ExecuteUpdate(true, false, true);
            // Scripts that the user skipped are listed too, because ExecuteUpdate returns normally
            // for them.
            FExecutedUpdates << id;
            // True makes a lost row end the run before the next script starts.
            CheckSelected(true);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    TreeDBUpdates->setEnabled(true);
    try {
        SetWorkPos(0, -1);
        SetWorkState(QStringLiteral("DBRID"));
        try {
            // Runs after a failed or cancelled run as well, since DBRID_DBUpdateBeforeAll may have
            // taken effect already. A silent abort in it does not prevent the refresh.
            ExecuteDBRIDCodeAndHandleError(QStringLiteral("DBRID_Execute"), UQorDatabase::DBRID_Execute, false);
        } catch (const EAbort&) {
        }
        SetWorkState(QStringLiteral("refresh"));
        QueryDBUpdates->Refresh();
        InvalidateOpenCache();
    } catch (...) {
        // The first failure is the cause and is kept; a later one is passed on only if nothing
        // failed before.
        if (!failure)
            failure = std::current_exception();
    }
    SetWorkPos(0, 0);
    SetWorkState(QString());
    TDM1::ScreenCursorSwitchToHoureGlass(false);
    ShowNumUpdates();
    // Comes last, when the window is back in its normal state, because it may throw.
    RethrowUnlessAbort(failure);
}

void TFormDBUpdates::miExecuteSingleClick()
{
    CheckAdmin();
    // The focused node names the script. The later CheckSelected then holds the dataset to it,
    // even if posting moves the current row.
    if (TTreeListNode* node = TreeDBUpdates->FocusedNode())
        FCurrentUpdate = node->Values(0).toString();
    CommitMain();
    CheckSelected(false);
    // The row is read back after the commit, so what runs is the stored text, including changes
    // made by others.
    RefreshRow();
    SetWorkState(QStringLiteral("load settings"));
    // Connecting before the question is needed for the hint: the pattern that tells whether the
    // SQL may need the row-id code is loaded with the statements.
    ConnectUpdates();
    SetWorkState(QString());

    QString hint;
    const QString needs = UQorDatabase::DBRID_SqlNeedsDBRID_RE.trimmed();
    if (!needs.isEmpty() && QRegularExpression(needs).match(QueryDBUpdates->AsString(QStringLiteral("upd_sql"))).hasMatch())
        hint = QStringLiteral("\n\n") + Text(31217, QStringLiteral("DBRID nach diesem SQL eventuell nötig."));
    // Yes switches off the triggers only, OK also runs the statements that precede a full run, and
    // Ignore leaves triggers and views as they are. Other answers end the command before anything
    // has changed.
    const int answer = RaiseQuestionBtn(
        Text(31215, QStringLiteral("Einzelnes DBUpdate ausführen?\nDISABLE TRIGGERs, DROP VIEWs und DBRID.\n\n"
                                   "Trigger deaktivieren, Views belassen (Standard) = nur Trigger deaktivieren\n"
                                   "Trigger + Views deaktivieren = Trigger/Views deaktivieren und DBRID ausführen\n"
                                   "Nichts deaktivieren = Trigger und Views bleiben aktiv (NUR in Sonderfällen❗❗❗)"))
            + hint,
        Text(31216, QStringLiteral("Yes=&Trigger deaktivieren, Views belassen|OK=Trigger + &Views deaktivieren|Ignore=&Nichts "
                                   "deaktivieren|Cancel")),
        mbYes, mtConfirmation);
    if (answer != mrYes && answer != mrOk && answer != mrIgnore)
        return;

    TDM1::ScreenCursorSwitchToHoureGlass(true);
    SetWorkPos(0, -1);
    SetWorkState(QStringLiteral("start update"));
    std::exception_ptr failure;
    try {
        if (answer == mrYes) {
            // In this mode the row-id code is not run, only noted as due when the hint applied;
            // FormCloseQuery asks about it later.
            if (!hint.isEmpty())
                TavrinCommon::SetSetting(QStringLiteral("DoCREATEIDFIELD"), true);
            try {
                ExecuteUpdate(false, true, true);
            } catch (...) {
                failure = std::current_exception();
            }
        } else if (answer == mrOk) {
            TavrinCommon::SetSetting(QStringLiteral("DoCREATEIDFIELD"), true);
            ExecuteDBRIDCodeAndHandleError(QStringLiteral("DBRID_DBUpdateBeforeAll"), UQorDatabase::DBRID_DBUpdateBeforeAll, true);
            try {
                ExecuteUpdate(false, false, true);
            } catch (...) {
                // The failure is held back so that DBRID_ExecuteQuick below still follows the
                // preparation that has already run.
                failure = std::current_exception();
            }
            SetWorkState(QStringLiteral("DBRID"));
            try {
                ExecuteDBRIDCodeAndHandleError(QStringLiteral("DBRID_ExecuteQuick"), UQorDatabase::DBRID_ExecuteQuick, false);
            } catch (const EAbort&) {
            }
        } else {
            try {
                // The false for trigger leaves out the statements around the script; the single
                // check after the script still applies.
                ExecuteUpdate(false, true, false);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        RefreshRow();
        InvalidateOpenCache();
        ShowNumUpdates();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        // Reads the marks once more whatever happened. Errors are dropped, since the outcome of
        // the script matters more.
        DropdownDBRIDPopup();
    } catch (...) {
    }
    SetWorkPos(0, 0);
    SetWorkState(QString());
    TDM1::ScreenCursorSwitchToHoureGlass(false);
    RethrowUnlessAbort(failure);
}

// ---- marks ----

void TFormDBUpdates::miSetDoneClick()
{
    CheckAdmin();
    if (TTreeListNode* node = TreeDBUpdates->FocusedNode())
        FCurrentUpdate = node->Values(0).toString();
    if (!RaiseQuestion(miSetDone->Caption() + u'?'))
        return;
    // Edits are committed before the mark is set, and the row is checked because SendDoneDate
    // takes the id from the dataset.
    CommitMain();
    CheckSelected(false);
    SendDoneDate(QStringLiteral("close"), false);
    QueryDBUpdates->Refresh();
    InvalidateOpenCache();
    ShowNumUpdates();
}

void TFormDBUpdates::miClearDoneClick()
{
    CheckAdmin();
    if (TTreeListNode* node = TreeDBUpdates->FocusedNode())
        FCurrentUpdate = node->Values(0).toString();
    if (!RaiseQuestion(miClearDone->Caption() + u'?'))
        return;
    // Taking the mark away makes the script open again, so the next run of all would execute it a
    // second time. That is why an access code is asked for on top of the confirmation.
    if (!UImpExp::ImpExpAskAccessCode())
        RaiseCriticalError(Text(17180, QStringLiteral("Zugriff verweigert. (Benutzerrechte)")));
    CommitMain();
    CheckSelected(false);
    SendDoneDate(QStringLiteral("clear"), false);
    QueryDBUpdates->Refresh();
    InvalidateOpenCache();
    ShowNumUpdates();
}

void TFormDBUpdates::btUpdatesAbschliessenClick()
{
    CheckAdmin();
    if (!RaiseQuestion(Text(31207, QStringLiteral("Updates wirklich ohne einzuspielen entfernen?\n(alles auf eingespielt setzen)"))))
        return;
    CommitMain();
    // Marks the scripts as done without running them; no row id is involved, so CheckSelected is
    // not needed.
    SendDoneDate(QStringLiteral("doneall"), false);
    QueryDBUpdates->Refresh();
    InvalidateOpenCache();
    ShowNumUpdates();
}

// ---- row id, triggers, views ----

void TFormDBUpdates::btDBRIDClick()
{
    CheckAdmin();
    if (!RaiseQuestion(QStringLiteral("DBRID ausführen?")))
        return;
    try {
        ConnectUpdates();
        ExecuteDBRIDCodeAndHandleError(QStringLiteral("DBRID_Execute"), UQorDatabase::DBRID_Execute, false);
    } catch (...) {
        // Closed after success and failure alike: a run that broke off may also have changed
        // tables which the cached field definitions describe.
        Cache_FieldDefs().Close();
        throw;
    }
    Cache_FieldDefs().Close();
}

void TFormDBUpdates::RunMenuCommand(const QString& where, const QString& question, const std::function<void()>& work)
{
    // Common frame of the trigger and view commands: right, optional question, work, then new
    // marks. Errors are shown under the name given in where and do not reach the caller, so
    // FormCloseQuery can go on with its next check.
    CheckAdmin();
    if (!question.isEmpty() && !RaiseQuestion(question))
        return;
    try {
        work();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e, where);
    }
    DropdownDBRIDPopup();
}

void TFormDBUpdates::miTriggersEnableClick(bool)
{
    RunMenuCommand(QStringLiteral("TFormDBUpdates.miTriggersEnableClick"), {},
                   [this] { RunSimple(QStringLiteral("SELECT TSystem.triggers__all__enable();")); });
}

void TFormDBUpdates::miTriggersDisableClick(bool clicked)
{
    // The caption serves as question when the user picked the menu item; with clicked set to false
    // the command runs unasked.
    RunMenuCommand(QStringLiteral("TFormDBUpdates.miTriggersDisableClick"),
                   clicked ? miTriggersDisable->Caption() + u'?' : QString(),
                   [this] { RunSimple(QStringLiteral("SELECT TSystem.triggers__all__disable();")); });
}

void TFormDBUpdates::miViewsCreateClick(bool)
{
    RunMenuCommand(QStringLiteral("TFormDBUpdates.miViewsCreateClick"), {}, [this] {
        // Existing views are dropped first so that the creation starts from a clean state. A
        // database error in the drop is ignored, and creating the views is tried in any case.
        try {
            RunSimple(QStringLiteral("SELECT TSystem.views__all__drop();"));
        } catch (const EPgError&) {
        }
        RunSimple(QStringLiteral("SELECT TSystem.views__all__create();"));
    });
}

void TFormDBUpdates::miViewsDropClick(bool clicked)
{
    RunMenuCommand(QStringLiteral("TFormDBUpdates.miViewsDropClick"), clicked ? miViewsDrop->Caption() + u'?' : QString(),
                   [this] { RunSimple(QStringLiteral("SELECT TSystem.views__all__drop();")); });
}

void TFormDBUpdates::meUseTriggerViewClick()
{
    RaiseInformation(QStringLiteral(
        "Trigger/Views in DBUpdates verwenden:\n\nPer Statement im entsprechenden DBUpdate aktivieren.\n"
        "SELECT TSystem.views__all__create();\nSELECT TSystem.triggers__all__enable();\nStrg+C 😉\n\n"
        "Wird am Ende wieder automatisch zurückgestellt.\nPer Standard sind Trigger und Views immer inaktiv,\n"
        "aber beim \"Einzeln ausführen\" können Views aktiv bleiben."));
}

// ---- search, links, sync ----

void TFormDBUpdates::btSearchOpenClick()
{
    TTreeListNode* start = TreeDBUpdates->FocusedNode();
    if (!start)
        start = TreeDBUpdates->FirstNode();
    if (!start)
        return;
    TDataSet* ds = QueryDBUpdates->DataSetOf();
    const TField* fDone = ds->FieldByName(QStringLiteral("upd_donedat"));
    const TField* fLock = ds->FieldByName(QStringLiteral("upd_sperr"));
    // Starts behind the focused node, wraps around at the end and stops on reaching the start
    // again, so the starting node itself is not tested. Repeated clicks step from one open or
    // locked script to the next.
    for (TTreeListNode* n = start->GetNext() ? start->GetNext() : TreeDBUpdates->FirstNode(); n && n != start;
         n = n->GetNext() ? n->GetNext() : TreeDBUpdates->FirstNode()) {
        if (TreeDBUpdates->NodeFieldValue(n, *fDone).isNull() || TreeDBUpdates->NodeFieldValue(n, *fLock).toBool()) {
            TreeDBUpdates->MakeNodeVisible(n);
            TreeDBUpdates->SetFocusedNode(n);
            return;
        }
    }
}

void TFormDBUpdates::btSyncClick()
{
    TavrinCommon::StartLibraryProc(kSystemModule, QStringLiteral("EXPIMP"), QStringLiteral("ITEM=0"));
    // Reading the list now would be too early, as the synchronisation has just been started;
    // changeEvent does it when the window becomes active again.
    RefreshOnActivate = true;
}

QStringList TFormDBUpdates::ProjectLinks(const QString& projekt) const
{
    const QString value = projekt.trimmed();
    // A value that starts with http is taken as a complete address and gives one link or none: it
    // must parse strictly, use http or https and name a host.
    if (value.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        const QUrl url(value, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
            return {url.toString(QUrl::FullyEncoded)};
        return {};
    }
    QString prefix = TavrinCommon::GetSetting(kIssuePrefixSetting).trimmed();
    // The stored prefix is raised to https; 7 is the length of the scheme part being replaced. A
    // prefix that is empty or has another scheme gives no links.
    if (prefix.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        prefix = QStringLiteral("https://") + prefix.mid(7);
    const QUrl base(prefix, QUrl::StrictMode);
    if (prefix.isEmpty() || !base.isValid() || base.scheme().toLower() != QLatin1String("https") || base.host().isEmpty())
        return {};
    QStringList links;
    for (const QString& part : value.split(u';')) {
        bool ok = false;
        const qint64 nr = part.trimmed().toLongLong(&ok);
        // "12; 034;abc" gives links for 12 and 34. Text, zero and negative numbers are left out,
        // and a leading plus is refused separately because the conversion would accept it.
        if (ok && nr > 0 && !part.trimmed().startsWith(u'+'))
            links << prefix + QString::number(nr);
    }
    return links;
}

QString TFormDBUpdates::CIUpdateLink(const QString& updId) const
{
    const QString base = TavrinCommon::GetSetting(kCIUrlSetting).trimmed();
    if (base.isEmpty())
        return {};
    // Encoded so that blanks or slashes in the id cannot change the structure of the link: "a b"
    // becomes "a%20b".
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(updId));
    encoded.replace(u':', QStringLiteral("%3A"));
    return base + encoded;
}

void TFormDBUpdates::miRedmineLinkClick()
{
    for (const QString& link : ProjectLinks(QueryDBUpdates->AsString(QStringLiteral("upd_projekt"))))
        OpenUrl(link);
}

void TFormDBUpdates::miCIUpdateLinkClick()
{
    const QString link = CIUpdateLink(QueryDBUpdates->AsString(QStringLiteral("upd_id")));
    if (!link.isEmpty())
        OpenUrl(link);
}

void TFormDBUpdates::PopupDBUpdatesPopup()
{
    const bool active = QueryDBUpdates->FGetActive() && !QueryDBUpdates->IsEmpty();
    const bool admin = IsAdmin();
    // An open script can be marked as done, and a done one can have its mark cleared. Single
    // execution is offered for both, so a done script can be repeated on purpose.
    const bool open = active && QueryDBUpdates->AsVariant(QStringLiteral("upd_donedat")).isNull();
    miSetDone->SetEnabled(admin && open);
    miClearDone->SetEnabled(admin && active && !open);
    miExecuteSingle->SetEnabled(admin && active);
    miSyncroUpload->SetEnabled(admin && active);
    miRedmineLink->SetEnabled(active && !ProjectLinks(QueryDBUpdates->AsString(QStringLiteral("upd_projekt"))).isEmpty());
    miCIUpdateLink->SetEnabled(active && !TavrinCommon::GetSetting(kCIUrlSetting).trimmed().isEmpty());
    miSyncroDownload->SetEnabled(false);
}

void TFormDBUpdates::miSyncroDownloadClick()
{
    throw EQorException(QStringLiteral("nicht implementiert ... zum Abgucken siehe EditF2"));
}

void TFormDBUpdates::miAEnderLogbuchClick()
{
    UF2Form::TF2Request request;
    // The log's statement reads the current script by these names.
    if (QueryDBUpdates->FGetActive() && !QueryDBUpdates->IsEmpty())
        request.NamedValues = {QStringLiteral("upd_id=") + QueryDBUpdates->AsString(QStringLiteral("upd_id")),
                               QStringLiteral("dbrid=") + QueryDBUpdates->AsString(QStringLiteral("dbrid"))};
    UF2Form::MakeF2(this, ColumnComponent(QStringLiteral("upd_id")), request);
}

QObject* TFormDBUpdates::ColumnComponent(const QString& fieldName)
{
    const TGridColumn* column = TreeDBUpdates->ColumnByFieldName(fieldName);
    if (!column)
        throw EQorException(QStringLiteral("TreeDBUpdates: keine Spalte für ") + fieldName);
    // The look-up expects a QObject, which a grid column is not. A small child object with the
    // column's name stands for it; it is made once, found again by name later and deleted together
    // with the tree.
    if (QObject* existing = TreeDBUpdates->findChild<QObject*>(column->Name, Qt::FindDirectChildrenOnly))
        return existing;
    auto* component = new QObject(TreeDBUpdates);
    component->setObjectName(column->Name);
    return component;
}

void TFormDBUpdates::miSyncroUploadClick()
{
    CheckAdmin();
    if (TTreeListNode* node = TreeDBUpdates->FocusedNode())
        FCurrentUpdate = node->Values(0).toString();
    CommitMain();
    UImpExp::ImpExpClear(true, false);
    // Works on every way out, including a cancelled dialog and exceptions: the transfer data is
    // cleared and the cursor and row are restored. The calls are wrapped because the destructor
    // can run while another exception is on its way.
    struct Finally
    {
        TFormDBUpdates* form;
        ~Finally()
        {
            try {
                UImpExp::ImpExpClear(true, false);
            } catch (...) {
            }
            TDM1::ScreenCursorSwitchToHoureGlass(false);
            try {
                form->RefreshRow();
            } catch (...) {
            }
        }
    } finally{this};

    TQorConnection& sync = DM1->Syncro_SyncDB();
    // The password is never put into the form: the user types it, or libpq's password
    // file supplies it.
    const TRTFResult r = URuntimeForm::ExecuteRTF(
        10010, {QStringLiteral("CAPTION=Syncro: DBUpdate-Export"), QStringLiteral("edHost=") + sync.Server,
                QStringLiteral("edPort=") + (sync.Port > 0 ? QString::number(sync.Port) : QString()),
                QStringLiteral("edDatabase=") + sync.Database, QStringLiteral("edUsername=") + sync.Username,
                QStringLiteral("edPassword=")});
    if (!r.Ok())
        return;
    // A blank entry takes the default and other entries lose their outer blanks. The password is
    // left out of this and passed on exactly as typed.
    auto orDefault = [](const QString& v, const QString& d) { return v.trimmed().isEmpty() ? d : v.trimmed(); };
    const QString host = orDefault(r.Value(QStringLiteral("edHost")), TavrinCommon::GetSetting(kSyncHostSetting));
    bool portOk = false;
    const int port = orDefault(r.Value(QStringLiteral("edPort")), QStringLiteral("5432")).toInt(&portOk);
    const QString database = orDefault(r.Value(QStringLiteral("edDatabase")), kSyncDatabase);
    const QString user = orDefault(r.Value(QStringLiteral("edUsername")), TavrinCommon::GetSetting(kSyncLoginSetting));
    // Disconnected before the new values are set, so that the upload cannot go to the server of an
    // earlier connection.
    sync.Disconnect();
    sync.Server = host;
    // Text, zero or a negative number as port ends in 5432, the usual PostgreSQL port; "5433" is
    // used as entered.
    sync.Port = portOk && port > 0 ? port : 5432;
    sync.Database = database;
    sync.Username = user;
    sync.SetPassword(r.Value(QStringLiteral("edPassword")));

    // The dialog was open for a while, so the row is verified before its lock is read and again
    // before it is copied.
    CheckSelected(false);
    if (QueryDBUpdates->AsBoolean(QStringLiteral("upd_sperr")))
        RaiseCriticalError(Text(31198, QStringLiteral("Gesperrte DBUpdates dürfen nicht hochgeladen werden.\n\n"
                                                      "Sie können aber in der anderen DB von hier (z.B. DEVELOP/TAVRIN-DEMO) "
                                                      "runtergeladen werden.")));
    if (!UImpExp::ImpExpCheckIsSyncAdmin(host, nullptr))
        RaiseCriticalError(Text(31185, QStringLiteral("Nur berechtigte Administratoren dürfen auf diesen Server uploaden")));

    TDM1::ScreenCursorSwitchToHoureGlass(true);
    try {
        if (!DM1->Syncro_LocalDB().Connected())
            DM1->Syncro_LocalDB().Connect();
        if (!sync.Connected())
            sync.Connect();
        CheckSelected(false);
        UImpExp::ImpExpTransferCols_LastError.clear();
        UImpExp::ImpExpTable(QueryDBUpdates->AsString(QStringLiteral("upd_id")), false, false, QStringLiteral("dbupdates"),
                             QStringLiteral("SELECT * FROM dbupdates WHERE upd_id = :id"), QString(), QString(),
                             QStringLiteral("upd_donedat"));
        UImpExp::ImpExpStateUpdate(QStringLiteral("dbupdates"), QStringLiteral("upd_id"), QStringLiteral("modified_date"), QString());
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        ShowError(e, QStringLiteral("TFormDBUpdates.miSyncroUploadClick"));
    }
    // A failed transfer was shown above and does not end the method; only a row that moved
    // meanwhile raises here.
    CheckSelected(true);
}

// ---- editing ----


void TFormDBUpdates::QueryBeforeInsert()
{
    // Must happen before the insert, while the old row is still the current one. A new script
    // becomes a sibling of a row that has a parent, and a child of a row without one.
    if (QueryDBUpdates->IsEmpty())
        FNewParentID.clear();
    else if (!QueryDBUpdates->AsString(QStringLiteral("upd_parent")).isEmpty())
        FNewParentID = QueryDBUpdates->AsString(QStringLiteral("upd_parent"));
    else
        FNewParentID = QueryDBUpdates->AsString(QStringLiteral("upd_id"));
}

void TFormDBUpdates::QueryAfterInsert()
{
    // The client version is the preset minimum, so a new script asks for confirmation on
    // installations that are older.
    QueryDBUpdates->SetValue(QStringLiteral("upd_minver"), FClientVersion);
    if (!FNewParentID.isEmpty())
        QueryDBUpdates->SetValue(QStringLiteral("upd_parent"), FNewParentID);
    FWarNeuAngelegt = true;
}

void TFormDBUpdates::QueryBeforePost()
{
    // Both values are noted for QueryAfterPost: the row id to find the row again and whether this
    // post was an insert, which can no longer be seen afterwards.
    FSavedValue = QueryDBUpdates->AsString(QStringLiteral("dbrid"));
    m_lastPostWasInsert = QueryDBUpdates->FGetNeuAngelegt();
    const QString projekt = QueryDBUpdates->AsString(QStringLiteral("upd_projekt")).trimmed();
    QString prefix = TavrinCommon::GetSetting(kIssuePrefixSetting).trimmed();
    if (prefix.isEmpty())
        return;
    QString rest = prefix;
    const int colon = rest.indexOf(QLatin1String("://"));
    rest = colon >= 0 ? rest.mid(colon + 3) : rest;
    for (const QString& scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        const QString full = scheme + rest;
        if (projekt.startsWith(full, Qt::CaseInsensitive)) {
            QueryDBUpdates->SetValue(QStringLiteral("upd_projekt"), projekt.mid(full.size()));
            return;
        }
    }
}

void TFormDBUpdates::QueryAfterPost()
{
    InvalidateOpenCache();
    const QString dbrid = QueryDBUpdates->AsString(QStringLiteral("dbrid"));
    TTreeListNode* focused = TreeDBUpdates->FocusedNode();
    const bool shown = focused && QueryDBUpdates->AsString(QStringLiteral("upd_id")) == focused->Values(0).toString();
    // If the tree is on another row or the id changed, the row is searched again. The find panel
    // is closed first because its filter could hide the row.
    if (!shown || dbrid != FSavedValue) {
        TreeDBUpdates->HideFindPanel();
        // An empty id after the post falls back to the one saved before it.
        if (!QueryDBUpdates->Locate(QStringLiteral("dbrid"), dbrid.isEmpty() ? FSavedValue : dbrid))
            RaiseErrorIgnore(QStringLiteral("Probleme beim Speichern des DBUpdates: DBRID %1 nach Speichern nicht gefunden")
                                 .arg(dbrid.isEmpty() ? FSavedValue : dbrid));
    }
    if (m_lastPostWasInsert)
        ShowNumUpdates();
    FWarNeuAngelegt = false;
}

// ---- drawing ----

void TFormDBUpdates::TreeCustomDraw(TGridCellDrawInfo& info, bool& done)
{
    if (!info.Item || !QueryDBUpdates->FGetActive())
        return;
    // The index of a cell carries its node.
    const QModelIndex index = TreeDBUpdates->indexAt(info.Bounds.center());
    auto* node = index.isValid() ? static_cast<TTreeListNode*>(index.internalPointer()) : nullptr;
    if (!node)
        return;
    TDataSet* ds = QueryDBUpdates->DataSetOf();
    // A field that is absent from the dataset gives an invalid variant, which reads as null or
    // false, so a different statement does not break the drawing.
    auto value = [&](const char* field) {
        const TField* f = ds->FindField(QString::fromLatin1(field));
        return f ? TreeDBUpdates->NodeFieldValue(node, *f) : QVariant();
    };
    const QString field = info.Item->FieldName;
    const QColor red(247, 182, 166);
    // Bold marks open scripts and the groups above them, so work inside a folded group is still
    // noticed.
    if ((field == QLatin1String("upd_bez") || field == QLatin1String("upd_minver")) && HasOpenUpdates(node))
        info.Font.setBold(true);
    // Marks rows without SQL. With the filter off, a row must also have children, so an unfilled
    // script does not look like a group.
    if (field == QLatin1String("upd_bez") && value("upd_sql").isNull() && (node->HasChildren() || cbUpdatesFilter->isChecked()))
        info.FontColor = QColor(16, 81, 153);
    if (value("upd_sperr").toBool())
        info.BrushColor = red;
    if (field == QLatin1String("upd_minver")) {
        const QString minver = info.Value.toString();
        if (QString::compare(FClientVersion, minver) < 0)
            info.BrushColor = QColor(255, 255, 128);
        // Comes after the test for the client, so red replaces yellow when the database is older
        // than the script's version as well.
        if (QString::compare(FDBVersion, minver) < 0)
            info.BrushColor = red;
    }
    if (field == QLatin1String("upd_kunde") && !info.Value.toString().trimmed().isEmpty() && DM1
        && CustomerMatches(info.Value.toString(), DM1->FGetKunde()))
        info.BrushColor = red;
    if (field == QLatin1String("sync_state")) {
        const QVariant state = info.Value;
        // 135 stands in for a null or unexpected state, and -1 means that no picture is drawn,
        // which is the case for rows that agree with the server.
        int image = 135;
        if (!state.isNull()) {
            switch (state.toInt()) {
            case 2: image = 292; break;
            case 1: image = 296; break;
            case -1: image = 298; break;
            case 0: image = -1; break;
            default: image = 135; break;
            }
        }
        // The background is painted here because done tells the tree that the cell is finished.
        info.Canvas->fillRect(info.Bounds, info.BrushColor);
        if (image >= 0 && DMSys && DMSys->ImageListHot && image < DMSys->ImageListHot->Count())
            info.Canvas->drawPixmap(info.Bounds.topLeft() + QPoint(2, 2), DMSys->ImageListHot->Image(image));
        done = true;
        return;
    }
    if (field == QLatin1String("upd_bez") && node->Expanded()) {
        int visible = 0;
        // Counts the children that are neither hidden nor filtered out. If 3 of 7 remain, "3 / 7"
        // is drawn; when none is missing the cell keeps its normal drawing.
        for (int i = 0; i < node->Count(); ++i)
            visible += node->Item(i)->Visible() && !node->Item(i)->Filtered() ? 1 : 0;
        if (visible != node->Count()) {
            // The normal content goes first, then the counter on top of it. save() and restore()
            // keep font and pen from leaking into the next cells.
            TGridBandedView::DefaultDrawCell(*info.Canvas, info, gdpBackground | gdpContent | gdpFocus);
            QFont small = info.Font;
            small.setPointSize(7);
            small.setBold(true);
            info.Canvas->save();
            info.Canvas->setFont(small);
            info.Canvas->setPen(QColor(128, 0, 0));
            info.Canvas->drawText(info.Bounds.adjusted(0, 1, -3, 0), Qt::AlignRight | Qt::AlignTop,
                                  QStringLiteral("%1 / %2").arg(visible).arg(node->Count()));
            info.Canvas->restore();
            done = true;
        }
    }
}

// ---- the entry point ----

namespace {

const LExportsHalvek::TEntryRegistration kEntry("DBUPDATES", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    // Has to be asked before the next line, which may create the window. A new window has loaded
    // its list in DoCreate, so only one that was already open is refreshed.
    const bool wasOpen = UModulFunctions::FindModule(&TFormDBUpdates::staticMetaObject, false) != nullptr;
    auto* form = UModulFunctions::CreateOrGetModule<TFormDBUpdates>();
    call.Show(form);
    if (wasOpen)
        form->RefreshList();
    return form;
});

} // namespace
