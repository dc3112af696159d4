/*
 * Compares a chosen set of records between a central server and the local database and transfers
 * rows either way from one window. The edits supply connection and filter; a load connects both
 * sides, fills two queries and rebuilds both grids, whose cursors then follow each other by
 * sync_id. Syncro holds the queries, the loaded set, the counters and the transfer flags that the
 * methods share. Typing in an edit or picking another set closes the loaded data. Guard flags stop
 * the grids from answering each other endlessly, and a disabled BtSyncAll marks a running download
 * of all sets.
 */
#include "System/USyncro.Form.h"

#include "System/LExportsHalvek.h"

#include "Komponenten/ImExp/UImpExp.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/GorvathUtils.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "Komponenten/Controls/QorGridLayout.h"
#include "Komponenten/USysModule.h"
#include "System/UDbUpdates.h"
#include "outside/Heskel280/UF2EditForm.h"
#include "outside/Heskel280/UF2Form.h"
#include "outside/Heskel280/UModulFunctions.h"
#include "outside/Heskel280/UPrint.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "outside/Nashek280/UMainMenuAbstract.h"
#include "platform/ui/KeyState.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Exception.h"
#include "rtl/UQorRtl.Utils.h"
#include "platform/core/Exception.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridView.h"
#include "outside/Heskel280/UFrameDBNav.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/db/PgConnection.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.StrUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <unistd.h>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

using namespace USyncro;

namespace {

// Fills an empty database edit, is the name EdSyncServerChange paints green, and goes to the
// database chooser as sync_db.
const QString kDefaultDB = QStringLiteral("TAVRIN-18.08");

// Esc and F5 in a connection edit, as virtual key codes.
class TKeyUpFilter : public QObject
{
public:
    TKeyUpFilter(QObject* parent, std::function<void(QLineEdit*, int)> handler)
        : QObject(parent)
        , m_handler(std::move(handler))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Acts on the release of the key and returns false below, so the edit still gets the
        // event. Escape becomes 27 and F5 becomes 116; any other key becomes 0 and calls nothing.
        // Qt does not support exceptions leaving an event handler, hence the call through
        // EventBoundary.
        if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const int vk = key == Qt::Key_Escape ? 27 : key == Qt::Key_F5 ? 116 : 0;
            if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && vk)
                EventBoundary::Run([&] { m_handler(edit, vk); });
        }
        return false;
    }

private:
    std::function<void(QLineEdit*, int)> m_handler;
};
const QColor kLightGreen(0xD0, 0xF0, 0xD0);
const QColor kLightRed(0xF7, 0xB6, 0xA6);
const QColor kLightYellow(0xFF, 0xFF, 0x80);

QString version11(const QString& v)
{
    return v.left(11);
}

// The text form in which the sync_id values of two rows are compared. Null and invalid values give
// an empty text, so both count as the same; timestamps keep their milliseconds, so two stamps
// within one second stay different.
QString varText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return v.toString();
}

} // namespace

namespace {

const QString kOptionGroup = QStringLiteral("TFormSyncro");
const QString kOptionItem = QStringLiteral("SettingsPopup");
const QColor kRowRed(0xF7, 0xB6, 0xA6); // $A6B6F7
const QColor kRowGray(0xC8, 0xC8, 0xC8);

// Reads a flag that arrives either as a boolean or as text. " T ", "true" and "1" are true; null,
// invalid and every other text, such as "f" or "0", are false.
bool truthy(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return false;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    const QString t = v.toString().trimmed().toLower();
    return t == u"t" || t == u"true" || t == u"1";
}

// The view's column of a field (names without regard to case), -1 when none.
int columnOf(const TGridBandedView* view, const QString& fieldName)
{
    // An empty field name is answered here without asking the view, so callers may pass a name
    // that is not set.
    const TGridColumn* c = fieldName.isEmpty() ? nullptr : view->ColumnByFieldName(fieldName);
    return c ? view->ColumnIndex(c) : -1;
}

// The grid view of the window: tells when the user moved one of its columns, and searches
// incrementally: typed letters go to the next row whose focused column starts with them.
class TSyncroGridView : public TQorGridView
{
public:
    using TQorGridView::TQorGridView;
    // Called after the base class has handled the move. It may stay empty; buildControls sets it
    // to mirror the move in the other grid.
    std::function<void(int column)> OnColumnPosChanged;
    const QString& IncSearchText() const { return m_incText; }

protected:
    void ColumnPosChanged(int column) override
    {
        TQorGridView::ColumnPosChanged(column);
        if (OnColumnPosChanged)
            OnColumnPosChanged(column);
    }
    void FocusedItemChanged() override
    {
        // The collected search text belongs to the column it was typed in, so changing the focused
        // item drops it. While IncSearch moves the focus, m_searching is set and the text
        // survives.
        TQorGridView::FocusedItemChanged();
        if (!m_searching)
            m_incText.clear();
    }
    void FocusedRecordChanged() override
    {
        // Going to another row by mouse or arrow key starts the next search from nothing; a row
        // chosen by IncSearch itself keeps the text, so the next letter can extend it.
        if (!m_searching)
            m_incText.clear();
        TQorGridView::FocusedRecordChanged();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Shift is missing from the mask on purpose of the search: capital letters must reach it.
        // Combinations with Ctrl, Alt or Meta, and all keys during cell editing, go to the base
        // class.
        const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (Editing() || !plain) {
            TQorGridView::keyPressEvent(event);
            return;
        }
        // Escape and Backspace are taken over only while there is a search text; otherwise they
        // fall through to the base class as keys without printable text. Backspace shortens the
        // text, "abc" to "ab", and leaves the focus where it is.
        if (event->key() == Qt::Key_Escape && !m_incText.isEmpty()) {
            m_incText.clear();
            return;
        }
        if (event->key() == Qt::Key_Backspace && !m_incText.isEmpty()) {
            m_incText.chop(1);
            return;
        }
        const QString typed = event->text();
        if (typed.isEmpty() || !typed.at(0).isPrint()) {
            TQorGridView::keyPressEvent(event);
            return;
        }
        // When no row fits, IncSearch leaves the old text alone: after "ab" a letter that matches
        // nowhere is forgotten, and the following letter is again tried behind "ab".
        EventBoundary::Run([&] { IncSearch(m_incText + typed, false); });
    }

private:
    // Focuses the first row from the focused one on whose focused column starts with the
    // text (without regard to case); true and the text kept when there is one.
    bool IncSearch(const QString& text, bool fromNext)
    {
        const int column = FocusedColumn();
        TGridDataController& c = DataController();
        // Without a focused column, or with closed data, there is nothing to compare; the text
        // already collected stays.
        if (column < 0 || column >= ColumnCount() || !c.Active())
            return false;
        const TGridColumn& col = Column(column);
        TField* field = c.Field(col.FieldName);
        if (!field)
            return false;
        const int rows = c.RowCount();
        const int start = std::max(0, FocusedRow()) + (fromNext ? 1 : 0);
        // Visits each row once, from the focused one and around the end: with 5 rows and the focus
        // on row 3 the order is 3, 4, 0, 1, 2. Starting on the focused row lets a longer text stay
        // there while it still fits. With no rows the loop body, and with it the modulo by zero,
        // is not reached.
        for (int i = 0; i < rows; ++i) {
            const int row = (start + i) % rows;
            const TGridRowInfo info = c.RowInfo(row);
            // A group row stands for no record, so it must be left out before its record index is
            // used.
            if (info.IsGroup())
                continue;
            // The displayed text is compared, not the stored value, so typing follows what the
            // user sees in the cell.
            const QString shown = DisplayText(col, info.RecordIndex, c.RecordValue(info.RecordIndex, *field));
            if (shown.startsWith(text, Qt::CaseInsensitive)) {
                // The guard must stand before the focus moves: the move runs the overrides above,
                // which would otherwise clear the text just stored. It is undone on every way out,
                // also after an exception.
                const QScopedValueRollback<bool> guard(m_searching, true);
                m_incText = text;
                SetFocusedRow(row);
                return true;
            }
        }
        return false;
    }
    QString m_incText;
    bool m_searching = false;
};

// The hint of the state column, shown where the mouse rests, hidden elsewhere.
class TStateHintFilter : public QObject
{
public:
    // The view is the parent, so the filter goes away together with it. The viewport is kept as
    // its own pointer, which lets eventFilter compare it without calling into the view.
    TStateHintFilter(TFormSyncro* form, TGridBandedView* view, bool local)
        : QObject(view)
        , m_form(form)
        , m_view(view)
        , m_viewport(view->viewport())
        , m_local(local)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type first: events of a viewport whose view is being destroyed pass untouched.
        if (event->type() != QEvent::ToolTip || watched != m_viewport)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const TGridHitTest hit = m_view->HitTest(help->pos());
        QString text;
        if (hit.Type == TGridHitType::Cell && hit.Column >= 0 && hit.Column < m_view->ColumnCount()
            && m_view->Column(hit.Column).FieldName.compare(QLatin1String("sync_state"), Qt::CaseInsensitive) == 0) {
            // The hit names a row of the view, while StateHint wants a record index; the two
            // differ once rows are sorted, filtered or grouped. For a group row the text stays
            // empty and the hint is hidden.
            const TGridRowInfo info = m_view->DataController().RowInfo(hit.Row);
            if (!info.IsGroup())
                text = m_form->StateHint(m_local, info.RecordIndex);
        }
        // The cell's rectangle goes along so that Qt removes the hint when the mouse leaves that
        // cell. The event counts as handled in both cases.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, m_view->viewport(), m_view->CellRect(hit.Row, hit.Column));
        return true;
    }

private:
    TFormSyncro* m_form;
    TGridBandedView* m_view;
    QObject* m_viewport;
    bool m_local;
};

} // namespace

// Read from the settings on each call. Besides filling an empty server edit it is the yardstick
// for that edit's colour: equal without regard to case is green, anything else red.
QString TFormSyncro::DefaultHost()
{
    return TavrinCommon::GetSetting(QStringLiteral("TFormSyncro.SyncHost"));
}
// The user that goes with the default host; BtSyncDBClick also puts it in when the chosen database
// lies on a named server.
QString TFormSyncro::DefaultUser()
{
    return TavrinCommon::GetSetting(QStringLiteral("TFormSyncro.SyncUser"));
}
// An empty setting means there is no such channel, and BtLoadClick then leaves that LISTEN out.
QString TFormSyncro::NotifyChannel()
{
    return TavrinCommon::GetSetting(QStringLiteral("TFormSyncro.SyncChannel"));
}

// The order matters: the controls must exist before the defaults, the set list and the stored
// options are written into them. The check for the update table and the debug question follow once
// the window is filled.
TFormSyncro::TFormSyncro(QObject* owner)
    : TModulForm(owner)
{
    setObjectName(QStringLiteral("FormSyncro"));
    setWindowTitle(QStringLiteral("Synchronisation"));
    TopLabel()->SetTextNr(3252);
    Syncro.WaitOwner = this;
    buildControls();
    // The grids let go of both queries before a load and take them back after it, so they do not
    // follow the reloading row by row. The lambdas look the queries up in Syncro when they run.
    Syncro.BeforeLoad = [this] {
        m_serverSource->SetDataSet(nullptr);
        m_localSource->SetDataSet(nullptr);
    };
    Syncro.AfterLoad = [this] {
        m_serverSource->SetDataSet(Syncro.ServerQuery);
        m_localSource->SetDataSet(Syncro.LocalQuery);
    };
    // Creation: a fresh transfer with closed connections, the defaults, the set list.
    UImpExp::ImpExpClear(true, false);
    Syncro.autosync = false;
    Syncro.oneonly = false;
    // All edits are still empty here, so each one with a default receives it; the password has
    // none and stays empty.
    EdSyncDefaultExit(nullptr);
    for (const TSyncroTableMenuEntry& e : cSyncroTableMenu)
        ListBoxSyncSelect->addItem(QString::fromUtf8(e.Caption));
    // Selecting the row loads nothing yet. A load needs a button, a double click or Enter, or the
    // ITEM value of the entry point.
    ListBoxSyncSelect->setCurrentRow(0);
    // The user's options.
    if (QorDM_Gorvath()) {
        const int miNr = CurrentUser().GetMitNr();
        // Both options are stored per user number; without a stored value the filter is off and
        // layout saving is on. setChecked does not emit triggered, so restoring an option does not
        // write it back.
        miAutoFilter->setChecked(QorDM_Gorvath()->GetCompOptionB(kOptionGroup, kOptionItem, QStringLiteral("miAutoFilter"), false, miNr));
        miAutoLayout->setChecked(QorDM_Gorvath()->GetCompOptionB(kOptionGroup, kOptionItem, QStringLiteral("miAutoLayout"), true, miNr));
    }
    miAutoLayoutClick(false);
    drawStateLegend();
    // Without the update-script table nothing here can work: the update window first.
    try {
        // LIMIT 0 fetches no row, so the statement serves only as a test: it fails when the table
        // is missing or cannot be read.
        DM1->GetConnection().GetQorDatabase().ExecSql(QStringLiteral("SELECT * FROM dbupdates LIMIT 0"));
    } catch (const Exception&) {
        TavrinCommon::StartLibraryProc(QStringLiteral("Halvek.M"), QStringLiteral("DBUPDATES"));
    }
    readForeignTables();
    // The hook is tested first because it can be replaced, also by an empty function. Without a
    // debugger the question is not asked and the flag keeps its value.
    if (DebuggerPresent && DebuggerPresent())
        UImpExp::ImpExp_DBUpdateDebugMode = TavrinUtils::RaiseQuestion(
            QStringLiteral("Syncho im DebugModus ausführen?\n\nJa = Es wird nicht wirklich synchronisiert und diehnt zum Testen der Prüfungen "
                           "und Transferfunktionen."),
            false);
}

TFormSyncro::~TFormSyncro()
{
    // The debug flag lives outside the window and would outlast it, so it is taken back here;
    // otherwise one answer would hold for later transfers as well.
    UImpExp::ImpExp_DBUpdateDebugMode = false;
    // The connections belong to DM1, not to this window, and can still report while it is being
    // taken down.
    for (auto& c : m_noticeConnections)
        disconnect(c);
    // The result sets go with Syncro, before the children that show them.
    m_serverSource->SetDataSet(nullptr);
    m_localSource->SetDataSet(nullptr);
}

// Builds the window from top to bottom: edits and buttons, the two menus, the set list on the
// left, and on the right the labels, both grids, the transfer buttons, the difference list and the
// notices. Repeated parts come from local helpers that fill the member pointers through
// references.
void TFormSyncro::buildControls()
{
    auto* top = new QWidget(ClientArea());
    auto* form = new QGridLayout(top);
    auto* keyUp = new TKeyUpFilter(this, [this](QLineEdit* e, int vk) { EdSyncDefaultKeyUp(e, vk); });
    // Each edit takes two grid rows, its label above it: row 1 here becomes grid rows 2 and 3.
    // textEdited reports typing but not setText, so code that fills an edit has to call
    // EdSyncServerChange itself where colours or loaded data must follow.
    const auto edit = [&](QLineEdit*& e, const char* name, const QString& label, int row, int col) {
        e = new QLineEdit(top);
        e->setObjectName(QString::fromLatin1(name));
        auto* l = new QLabel(label, top);
        l->setBuddy(e);
        form->addWidget(l, row * 2, col);
        form->addWidget(e, row * 2 + 1, col);
        ConnectGuarded(e, &QLineEdit::textEdited, this, [this, e] { EdSyncServerChange(e); });
        ConnectGuarded(e, &QLineEdit::editingFinished, this, [this, e] { EdSyncDefaultExit(e); });
        e->installEventFilter(keyUp);
    };
    edit(EdSyncServer, "EdSyncServer", QStringLiteral("Syncronisations-Server"), 0, 0);
    edit(EdSyncPort, "EdSyncPort", QStringLiteral("Port"), 0, 1);
    edit(EdSyncDB, "EdSyncDB", QStringLiteral("Database"), 0, 2);
    edit(EdSyncUser, "EdSyncUser", QStringLiteral("Username"), 0, 3);
    edit(EdSyncPass, "EdSyncPass", QStringLiteral("Password"), 0, 4);
    EdSyncPass->setEchoMode(QLineEdit::Password);
    edit(EdKunde, "EdKunde", QStringLiteral("KUNDE (% = ALLE)"), 1, 0);
    edit(EdVersion, "EdVersion", QStringLiteral("Version"), 1, 1);
    EdVersion->setToolTip(QStringLiteral("Version, bis zu welcher die Syncronisation Daten holt/anziegt.;z.B. DBUpdates; Leer=alles; "
                                         "Leer bei Developsystem - dann keine Versionsprüfung"));
    edit(EdClientVersion, "EdClientVersion", QStringLiteral("ClientVersion"), 1, 2);
    edit(EdDBVersion, "EdDBVersion", QStringLiteral("DBVersion"), 1, 3);
    edit(EdRevision, "EdRevision", QStringLiteral("GIT-Revision"), 1, 4);
    // These three only show values; EdSyncDefaultExit fills them anew each time, whatever they
    // hold.
    EdClientVersion->setReadOnly(true);
    EdDBVersion->setReadOnly(true);
    EdRevision->setReadOnly(true);

    // Buttons count plain grid rows, unlike the edits: row 1 here stands beside the first line of
    // edits and row 3 beside the second.
    const auto button = [&](QPushButton*& b, const char* name, const QString& caption, int row, int col) {
        b = new QPushButton(caption, top);
        b->setObjectName(QString::fromLatin1(name));
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        form->addWidget(b, row, col);
    };
    button(BtSyncDefault, "BtSyncDefault", QStringLiteral(" D "), 1, 5);
    BtSyncDefault->setToolTip(QStringLiteral("Default-Values (Server, Database, Kunde, ...)\n\nalternative: F5 or ESC into the Edits"));
    button(BtKunde, "BtKunde", QStringLiteral(" C "), 2, 5);
    BtKunde->setToolTip(QStringLiteral("Current Tavrin-Version + Kunde"));
    button(BtDevelop, "BtDevelop", QStringLiteral(" A "), 3, 5);
    BtDevelop->setToolTip(QStringLiteral("All Versions and Kunden (Developsystem)"));
    button(BtSyncDB, "BtSyncDB", QStringLiteral("‧‧‧"), 0, 5);
    BtSyncDB->setToolTip(QStringLiteral("Select Database"));
    ConnectGuarded(BtSyncDB, &QPushButton::clicked, this, [this] { BtSyncDBClick(); });
    button(BtLoad, "BtLoad", QStringLiteral("Load"), 0, 6);
    BtLoad->setToolTip(QStringLiteral("or DoubleClick in List"));
    button(BtSyncAll, "BtSyncAll", QStringLiteral("Download ALL"), 1, 6);
    // The button passes itself as the sender, which makes EdSyncDefaultExit clear the edits first.
    // Leaving an edit passes that edit and fills only what is empty.
    ConnectGuarded(BtSyncDefault, &QPushButton::clicked, this, [this] { EdSyncDefaultExit(BtSyncDefault); });
    ConnectGuarded(BtKunde, &QPushButton::clicked, this, [this] { BtKundeClick(BtKunde); });
    ConnectGuarded(BtDevelop, &QPushButton::clicked, this, [this] { BtKundeClick(BtDevelop); });
    ConnectGuarded(BtLoad, &QPushButton::clicked, this, [this] { BtLoadClick(BtLoad); });
    // The load modes.
    LoadPopup = new QMenu(this);
    LoadPopup->setObjectName(QStringLiteral("LoadPopup"));
    // Each action carries its mode as a property so that the marks can be set later. lmLoad is not
    // checkable, so the normal load shows no mark.
    const auto mode = [this](const char* name, const QString& caption, TLoadMode m) {
        QAction* a = LoadPopup->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(m != lmLoad);
        a->setProperty("loadMode", int(m));
        ConnectGuarded(a, &QAction::triggered, this, [this, m] { BtLoadClick(BtLoad, m); });
    };
    mode("miLoad", QStringLiteral("Load [DoubleClick]"), lmLoad);
    mode("miLoadAll", QStringLiteral("Load All (incl. unchanged)"), lmLoadAll);
    LoadPopup->addSeparator();
    LoadPopup->addAction(QStringLiteral("> don't compare only the ModifiedDate <"))->setEnabled(false);
    mode("miSmallCompare", QStringLiteral("Compare all Preview-Fields"), lmSmallCompare);
    mode("miFullCompare", QStringLiteral("Compare all Database-Fields"), lmFullCompare);
    // The menu shows the current load mode.
    ConnectGuarded(LoadPopup, &QMenu::aboutToShow, this, [this] {
        // Qt toggles a checkable action by itself when it is clicked, so the marks are set from
        // the stored mode each time the menu opens. After a reset to lmLoad none is marked.
        for (QAction* a : LoadPopup->actions())
            if (a->isCheckable())
                a->setChecked(a->property("loadMode").toInt() == int(Syncro.FCompareMode));
    });
    BtLoad->setContextMenuPolicy(Qt::CustomContextMenu);
    ConnectGuarded(BtLoad, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& p) { LoadPopup->popup(BtLoad->mapToGlobal(p)); });
    ConnectGuarded(BtSyncAll, &QPushButton::clicked, this, [this] { BtLoadClick(BtSyncAll); });
    lbDevelopSystem = new QLabel(QStringLiteral("IsDevelopSystem"), top);
    lbDevelopSystem->setObjectName(QStringLiteral("lbDevelopSystem"));
    lbDevelopSystem->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
    lbDevelopSystem->setVisible(UQorRtl::Utils::IsDevelopSystem());
    form->addWidget(lbDevelopSystem, 4, 6);
    auto* lbUpdateState = new QLabel(QStringLiteral("States"), top);
    lbUpdateState->setObjectName(QStringLiteral("lbUpdateState"));
    form->addWidget(lbUpdateState, 4, 0);
    imUpdateState = new QLabel(top);
    imUpdateState->setObjectName(QStringLiteral("imUpdateState"));
    // The same 166 by 16 pixels that drawStateLegend paints.
    imUpdateState->setFixedSize(166, 16);
    form->addWidget(imUpdateState, 4, 1, 1, 3);
    // The settings menu: two options of the user.
    SettingsPopup = new QMenu(QStringLiteral("Einstellungen"), this);
    SettingsPopup->setObjectName(QStringLiteral("SettingsPopup"));
    miAutoFilter = SettingsPopup->addAction(QStringLiteral("AutoFilter for CurrentUser"));
    miAutoFilter->setObjectName(QStringLiteral("miAutoFilter"));
    miAutoFilter->setCheckable(true);
    miAutoLayout = SettingsPopup->addAction(QStringLiteral("Save Layout (no AutoWidth)"));
    miAutoLayout->setObjectName(QStringLiteral("miAutoLayout"));
    miAutoLayout->setCheckable(true);
    ConnectGuarded(miAutoFilter, &QAction::triggered, this, [this] { miAutoFilterClick(); });
    ConnectGuarded(miAutoLayout, &QAction::triggered, this, [this] { miAutoLayoutClick(true); });
    // The menu hangs in the tool bar through its own action, where the window has a tool bar.
    if (ToolBar())
        ToolBar()->addAction(SettingsPopup->menuAction());
    ClientLayout()->addWidget(top);

    auto* split = new QSplitter(Qt::Horizontal, ClientArea());
    ListBoxSyncSelect = new QListWidget(split);
    ListBoxSyncSelect->setObjectName(QStringLiteral("ListBoxSyncSelect"));
    QFont bold = ListBoxSyncSelect->font();
    bold.setBold(true);
    ListBoxSyncSelect->setFont(bold);
    // Double click and Enter load; a click on another set than the loaded one starts afresh;
    // a right click selects the set under the mouse and offers the load modes there.
    ConnectGuarded(ListBoxSyncSelect, &QListWidget::itemActivated, this, [this] { BtLoadClick(ListBoxSyncSelect); });
    ConnectGuarded(ListBoxSyncSelect, &QListWidget::itemPressed, this, [this](QListWidgetItem* item) {
        // Compared with the loaded set, not with the row selected before, so pressing the loaded
        // set again keeps its data. The list as sender matches none of the edits: the data are
        // closed and no edit is recoloured.
        if (ListBoxSyncSelect->row(item) != Syncro.Set.ItemIndex)
            EdSyncServerChange(ListBoxSyncSelect);
    });
    ListBoxSyncSelect->setContextMenuPolicy(Qt::CustomContextMenu);
    ConnectGuarded(ListBoxSyncSelect, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (QListWidgetItem* item = ListBoxSyncSelect->itemAt(p)) {
            // The row must be current before the menu opens, because the load modes read the set
            // from the list's current row.
            ListBoxSyncSelect->setCurrentItem(item);
            LoadPopup->popup(ListBoxSyncSelect->viewport()->mapToGlobal(p));
        }
    });

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    auto* labels = new QHBoxLayout();
    const auto label = [&](QLabel*& l, const char* name, const QString& text) {
        l = new QLabel(text, right);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        labels->addWidget(l);
    };
    label(edSyncID, "edSyncID", QStringLiteral("---"));
    label(edSyncDate, "edSyncDate", QStringLiteral("---"));
    label(edSyncFilter, "edSyncFilter", QStringLiteral("---"));
    label(lbNewRec, "lbNewRec", QStringLiteral("new records"));
    label(lbModified, "lbModified", QStringLiteral("modified"));
    label(lbModifiedDescr, "lbModifiedDescr", QStringLiteral("modified"));
    label(lbRecords, "lbRecords", QStringLiteral("records"));
    label(lbDuration, "lbDuration", QStringLiteral("Duration..."));
    labels->addStretch(1);
    label(lbForeignTables, "lbForeignTables", QString());
    lbForeignTables->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbForeignTables->setContentsMargins(0, 0, 10, 0);
    {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(12);
        f.setBold(true);
        lbForeignTables->setFont(f);
    }
    lbForeignTables->hide();
    rightLayout->addLayout(labels);

    auto* grids = new QSplitter(Qt::Vertical, right);
    // Runs once for each side and fills the pointers of that side. The handlers below copy the
    // local flag, so each grid keeps asking about its own query.
    const auto grid = [&](TQorDBGrid2*& control, TQorGridView*& view, TFrameDBNav*& nav, bool local, TDataSource*& source,
                          TDataSet* data) {
        const QString name = local ? QStringLiteral("GridLocal") : QStringLiteral("GridServer");
        source = new TDataSource(this);
        source->SetDataSet(data);
        auto* box = new QWidget(grids);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* caption = new QLabel(local ? QStringLiteral("Local Data   (Slave)") : QStringLiteral("Synchronisation-Server   (Master)"), box);
        caption->setTextFormat(Qt::PlainText);
        layout->addWidget(caption);
        nav = new TFrameDBNav(this, box);
        nav->setObjectName(local ? QStringLiteral("NavLocal") : QStringLiteral("NavServer"));
        nav->SetBtInsertVisible(false);
        nav->SetBtDeleteVisible(false);
        nav->SetBtPostVisible(false);
        nav->SetBtOptimalWidthVisible(true);
        nav->SetDataSource(source);
        layout->addWidget(nav);
        control = new TQorDBGrid2(box);
        control->setObjectName(name + QStringLiteral("CX"));
        // Kept under its own type as well, because OnColumnPosChanged exists only in
        // TSyncroGridView while the member is a TQorGridView.
        auto* v = new TSyncroGridView(control);
        view = v;
        view->setObjectName(name);
        control->AddView(view);
        control->SetNavigator(false);
        nav->SetQorDBGrid(control);
        if (view->ColumnHandler())
            view->ColumnHandler()->SetActive(true);
        // The options are written through a reference and announced by OptionsChanged afterwards.
        // With cell editing off, letter keys stay free for the incremental search.
        TGridViewOptions& o = view->Options();
        o.ShowBandHeaders = false;
        o.CheckBoxSelection = true;
        o.CellEndEllipsis = true;
        o.Editing = false;
        o.ShowNavigator = false;
        view->OptionsChanged();
        view->DataController().SetMultiSelect(true);
        if (DMSys && DMSys->StyleOdd)
            view->SetOddStyle(DMSys->StyleOdd);
        view->SetDataSource(source);
        layout->addWidget(control, 1);
        view->OnCustomDrawCell = [this, local](TGridBandedView& gv, TGridCellDrawInfo& cell, bool& done) {
            // The row colour goes into the brush of every cell. Returning with done untouched
            // leaves the drawing to the view, now with that brush; only the sync_state cell is
            // painted completely here.
            const QColor back = RowColor(local, cell.RecordIndex);
            if (back.isValid())
                cell.BrushColor = back;
            if (!cell.Item || cell.Item->FieldName.compare(QLatin1String("sync_state"), Qt::CaseInsensitive) != 0)
                return;
            // The state image of the row 2 pixels inside the cell, the dependency drawn over it.
            TGridBandedView::DefaultDrawCell(*cell.Canvas, cell, gdpBackground);
            bool dependency = false;
            const int image = StateImage(local, cell.RecordIndex, &dependency);
            // An image number outside the list draws nothing, so a row without a state picture
            // keeps a plain background. The focus comes after the pictures, which would otherwise
            // cover it.
            if (DMSys && DMSys->ImageListHot) {
                const QPoint at = cell.Bounds.topLeft() + QPoint(2, 2);
                if (image >= 0 && image < DMSys->ImageListHot->Count())
                    cell.Canvas->drawPixmap(at, DMSys->ImageListHot->Image(image));
                if (dependency && UpdateIcon_Dependency < DMSys->ImageListHot->Count())
                    cell.Canvas->drawPixmap(at, DMSys->ImageListHot->Image(UpdateIcon_Dependency));
            }
            TGridBandedView::DefaultDrawCell(*cell.Canvas, cell, gdpFocus);
            done = true;
            Q_UNUSED(gv);
        };
        // Both grids report here, and each moves the cursor of the other one; the guard in
        // FollowPartner ends the exchange.
        view->OnFocusedRecordChanged = [this, local](TGridBandedView&) { FollowPartner(local); };
        v->OnColumnPosChanged = [this, v](int column) { GridColumnPosChanged(v, column); };
        view->viewport()->installEventFilter(new TStateHintFilter(this, view, local));
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        ConnectGuarded(view, &QWidget::customContextMenuRequested, this, [this, view, local](const QPoint& p) {
            // Built anew for each click, because captions and enabling depend on the rows that are
            // current at that moment. It deletes itself when it closes.
            QMenu* menu = BuildRowMenu(local);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(view->viewport()->mapToGlobal(p));
        });
    };
    // The local grid is made first and therefore stands above the server grid in the vertical
    // splitter.
    grid(GridLocalCX, GridLocal, NavLocal, true, m_localSource, Syncro.LocalQuery);
    grid(GridServerCX, GridServer, NavServer, false, m_serverSource, Syncro.ServerQuery);
    rightLayout->addWidget(grids, 1);

    auto* buttons = new QHBoxLayout();
    MasterDownBt = new QPushButton(QStringLiteral("DOWNLOAD  (SyncServer ► Local)"), right);
    MasterDownBt->setObjectName(QStringLiteral("MasterDownBt"));
    SlaveUpBt = new QPushButton(QStringLiteral("UPLOAD  (Local ► SyncServer)"), right);
    SlaveUpBt->setObjectName(QStringLiteral("SlaveUpBt"));
    buttons->addWidget(MasterDownBt);
    buttons->addWidget(SlaveUpBt);
    rightLayout->addLayout(buttons);
    ConnectGuarded(MasterDownBt, &QPushButton::clicked, this, [this] { UpOrDownLoad(tkDownload); });
    ConnectGuarded(SlaveUpBt, &QPushButton::clicked, this, [this] { UpOrDownLoad(tkUpload); });

    lbDifferences = new QListWidget(right);
    lbDifferences->setObjectName(QStringLiteral("lbDifferences"));
    ConnectGuarded(lbDifferences, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
                // LoadDifferences puts the kind of an entry into the first user role and the field
                // name into the next. Only entries of kind "d" have two texts to compare.
                if (item && item->data(Qt::UserRole).toString().startsWith(u'd'))
                    CompareClick(item->data(Qt::UserRole + 1).toString());
            });
    rightLayout->addWidget(lbDifferences);

    panelNotice = new QWidget(right);
    panelNotice->setObjectName(QStringLiteral("panelNotice"));
    auto* noticeLayout = new QHBoxLayout(panelNotice);
    MemoNotice = new QPlainTextEdit(panelNotice);
    MemoNotice->setObjectName(QStringLiteral("MemoNotice"));
    MemoNotice->setReadOnly(true);
    BtNotice = new QPushButton(QStringLiteral("r"), panelNotice);
    BtNotice->setObjectName(QStringLiteral("BtNotice"));
    noticeLayout->addWidget(MemoNotice, 1);
    noticeLayout->addWidget(BtNotice);
    ConnectGuarded(BtNotice, &QPushButton::clicked, this, [this] { BtNoticeClick(); });
    // Hidden until the server reports something; DoNotice and DoNotification show it, and the next
    // load hides it again.
    panelNotice->hide();
    rightLayout->addWidget(panelNotice);
    split->setStretchFactor(1, 1);
    ClientLayout()->addWidget(split, 1);
}

// The palette makes the colour visible, and the property keeps it readable for EditColor, which
// gives an invalid colour for an edit that was not painted yet.
void TFormSyncro::setColor(QLineEdit* edit, const QColor& color)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, color);
    edit->setPalette(p);
    edit->setProperty("syncColor", color);
}

QColor TFormSyncro::EditColor(const QLineEdit* edit)
{
    return edit->property("syncColor").value<QColor>();
}

// Three kinds of call end here. The default button empties the fields and restores every default;
// an edit that is left, or cleared by Esc or F5, has only the gaps filled; a null sender at
// creation fills the empty window.
void TFormSyncro::EdSyncDefaultExit(QObject* sender)
{
    // The second test keeps a null sender from matching a button that does not exist.
    if (sender == BtSyncDefault && BtSyncDefault) {
        for (QLineEdit* e : {EdSyncServer, EdSyncPort, EdSyncDB, EdSyncUser, EdSyncPass, EdKunde, EdVersion})
            e->clear();
        for (QLabel* l : {edSyncID, edSyncDate, edSyncFilter}) {
            l->setText(QStringLiteral("---"));
            l->setToolTip({});
        }
    }
    // The cached version settings are dropped first, so that the reads below see a version changed
    // in the meantime.
    TDM1::Cache_ClearSettingCache(QStringLiteral("TavrinVersion,MajorVersion,MinorVersion,PatchVersion,CustomBuildVersion"));
    const QString dbVersion = version11(TavrinCommon::GetSetting(QStringLiteral("TavrinVersion")));
    // Writes only into an edit that is empty or holds blanks, so typed values stay. A port edit
    // emptied and left shows 5432 again, while a typed 5433 remains.
    const auto fill = [](QLineEdit* e, const QString& v) {
        if (e->text().trimmed().isEmpty())
            e->setText(v);
    };
    fill(EdSyncServer, DefaultHost());
    fill(EdSyncPort, QStringLiteral("5432"));
    fill(EdSyncDB, kDefaultDB);
    fill(EdSyncUser, DefaultUser());
    // The default password is empty: libpq's password file supplies it.
    if (EdSyncUser->text().compare(DefaultUser(), Qt::CaseInsensitive) == 0 && sender == BtSyncDefault)
        EdSyncPass->clear();
    const QString kunde = DM1 ? DM1->FGetKunde() : QString();
    fill(EdKunde, kunde.isEmpty() ? QStringLiteral("%") : kunde);
    // The version of the database comes first; the client's own version steps in when the setting
    // is empty.
    fill(EdVersion, dbVersion.isEmpty() ? version11(UQorRtl::Constants::TavrinClientVersion) : dbVersion);
    EdRevision->setText(TDMSys::BuildRevision());
    EdRevision->setToolTip(QStringLiteral("GIT-Revision (from Gorvath.bpl)\n") + UQorRtl::Constants::TavrinClientVersion + u'\n'
                           + TDMSys::BuildRevision());
    EdClientVersion->setText(version11(UQorRtl::Constants::TavrinClientVersion));
    EdDBVersion->setText(dbVersion);
    // Only super administrators and development systems may choose whose data are loaded. The
    // develop button follows the same rule because it writes "%" into that edit.
    const bool kundeEnabled = CurrentRights().GetSuperAdmin() || UQorRtl::Utils::IsDevelopSystem();
    EdKunde->setEnabled(kundeEnabled);
    BtDevelop->setEnabled(kundeEnabled);
    // With a null sender the edits are only recoloured; a loaded set and its connections are left
    // alone.
    EdSyncServerChange(nullptr);
}

// With a sender, something the loaded data depend on has changed, so they are closed; then only
// that edit is recoloured. With null all edits are recoloured and nothing is closed.
void TFormSyncro::EdSyncServerChange(QObject* sender)
{
    if (sender) {
        Syncro.FCompareMode = lmLoad;
        // Must come before the queries close: the layout is saved only while the local query is
        // open and has rows.
        UpdateGridLayout();
        UImpExp::ImpExpClear(true, false);
        Syncro.ServerQuery->Close();
        Syncro.LocalQuery->Close();
    }
    // A null sender stands for every edit at once.
    const auto is = [&](QObject* e) { return !sender || sender == e; };
    if (is(EdSyncServer))
        setColor(EdSyncServer, EdSyncServer->text().compare(DefaultHost(), Qt::CaseInsensitive) == 0 ? kLightGreen : kLightRed);
    if (is(EdSyncUser))
        setColor(EdSyncUser, EdSyncUser->text().compare(DefaultUser(), Qt::CaseInsensitive) == 0 ? kLightGreen : kLightRed);
    if (is(EdSyncPass))
        setColor(EdSyncPass, EdSyncPass->text().isEmpty() ? kLightGreen : palette().color(QPalette::WindowText));
    if (is(EdSyncPort))
        setColor(EdSyncPort, EdSyncPort->text() == u"5432" ? kLightGreen : palette().color(QPalette::WindowText));
    if (is(EdSyncDB)) {
        // Green marks the default name, yellow a name of the same pattern: "TAVRIN-18.08" is
        // green, "tavrin-22.04" yellow, since case does not count. The pattern is static and so
        // compiled once.
        static const QRegularExpression mask(QStringLiteral("^(TAVRIN-[0-9][0-9].*|TAVRIN-SQL-.*)$"), QRegularExpression::CaseInsensitiveOption);
        const QString db = EdSyncDB->text();
        setColor(EdSyncDB, db.compare(kDefaultDB, Qt::CaseInsensitive) == 0 ? kLightGreen
                               : mask.match(db).hasMatch()                    ? kLightYellow
                                                                              : palette().color(QPalette::Window));
    }
}

// setText does not count as typing, so a loaded set stays open with its old filter; the new values
// take effect with the next load.
void TFormSyncro::BtKundeClick(QObject* sender)
{
    if (sender == BtDevelop) {
        EdKunde->setText(QStringLiteral("%"));
        EdVersion->setText(QStringLiteral("88.88.88.88"));
        return;
    }
    const QString kunde = DM1 ? DM1->FGetKunde() : QString();
    EdKunde->setText(kunde.isEmpty() ? QStringLiteral("%") : kunde);
    const QString db = version11(TavrinCommon::GetSetting(QStringLiteral("TavrinVersion")));
    EdVersion->setText(db.isEmpty() ? version11(UQorRtl::Constants::TavrinClientVersion) : db);
}

// Brings both sides up and loads the selected set, or with BtSyncAll as sender loads and downloads
// every set in turn. A null or other sender loads just the selected one, in the given mode.
void TFormSyncro::BtLoadClick(QObject* sender, TLoadMode mode)
{
    TDM1::ScreenCursorSwitchToHoureGlass(true);
    // Its destructor sets the cursor back on every way out, including the early returns and the
    // exceptions further down.
    struct Off
    {
        ~Off() { TDM1::ScreenCursorSwitchToHoureGlass(false); }
    } off;
    panelNotice->hide();
    // Saves the layout of the set shown so far, while its query still holds rows.
    UpdateGridLayout();
    UImpExp::ImpExpClear(false, true);
    TQorConnection& central = DM1->Syncro_SyncDB();
    // The edits reach the connection only while it is closed. An open one keeps its parameters, so
    // a change in the edits counts after the connection has been closed.
    if (!central.Connected()) {
        central.Server = EdSyncServer->text().trimmed();
        central.Port = EdSyncPort->text().toInt();
        central.Database = EdSyncDB->text().trimmed();
        central.Username = EdSyncUser->text().trimmed();
        central.SetPassword(EdSyncPass->text());
    }
    Syncro.ConnectBoth();
    // Listen on both connections; names are quoted as identifiers.
    const QString user = EdSyncUser->text().trimmed().toLower();
    // The server comes first, then the local database; this order also fixes the slots in
    // m_noticeConnections.
    const std::pair<TQorConnection*, QString> sides[] = {{&central, QStringLiteral("SERVER")},
                                                         {&DM1->Syncro_LocalDB(), QStringLiteral("LOCAL")}};
    int k = 0;
    for (const auto& [conn, side] : sides) {
        TQorDatabase& db = conn->GetQorDatabase();
        // Listening lasts as long as the session, so UNLISTEN * first drops the channels of an
        // earlier load, for example that of another user. An empty user or channel setting adds no
        // LISTEN.
        QString listen = QStringLiteral("UNLISTEN *; LISTEN \"_allusers_\"; ");
        if (!NotifyChannel().isEmpty())
            listen += QStringLiteral("LISTEN ") + db.EscapeName(NotifyChannel()) + QStringLiteral("; ");
        if (!user.isEmpty())
            listen += QStringLiteral("LISTEN ") + db.EscapeName(user) + u';';
        db.ExecSql(listen);
        // Slots 0 and 1 belong to the server, 2 and 3 to the local side, each with notice before
        // notification. Without dropping the old connection a second load would show every message
        // twice.
        disconnect(m_noticeConnections[k]);
        m_noticeConnections[k++] = ConnectGuarded(conn, &TPgConnection::Notice, this,
                                           [this, side](const TPgNotice& n) { DoNotice(side, n); });
        disconnect(m_noticeConnections[k]);
        m_noticeConnections[k++] = ConnectGuarded(conn, &TPgConnection::Notification, this,
                                           [this, side](const QString&, int, const QString& payload) {
                                               DoNotification(side, payload);
                                           });
    }
    TDM1::Cache_ClearSettingCache(QStringLiteral("TavrinVersion"));
    // Before all sets, or before the update scripts, the versions are compared. CheckVersion may
    // abort, and then nothing is loaded.
    if (sender == BtSyncAll || ListBoxSyncSelect->currentRow() == synctable_dbupdates)
        CheckVersion();
    UImpExp::ImpExpTransferCols_LastError.clear();
    // Answers given "to all" hold for one run and must not carry over into the next.
    Syncro.NoToAll = Syncro.YesToAll = false;
    // An empty customer becomes "%", the pattern for all, while an empty version is passed on as
    // it is.
    Syncro.Filter.Kunde = EdKunde->text().trimmed().isEmpty() ? QStringLiteral("%") : EdKunde->text().trimmed();
    Syncro.Filter.Version = EdVersion->text().trimmed();
    Syncro.Filter.SyncDB = central.Database;
    Syncro.SyncServerName = EdSyncServer->text();
    if (sender == BtSyncAll) {
        if (!TavrinUtils::RaiseQuestion(QStringLiteral("Download ALL?"), false))
            return;
        // The disabled button is also the sign of the running download: UpdateGridLayout then
        // saves nothing and SyncroTableUpdate leaves out fitting the widths. The destructor below
        // enables it again even after an exception.
        BtSyncAll->setEnabled(false);
        struct Enable
        {
            QPushButton* b;
            ~Enable() { b->setEnabled(true); }
        } enable{BtSyncAll};
        // The rows of the list and the set numbers run alike from 0, so one index selects the row
        // and loads the set.
        for (int i = 0; i < synctable_Count; ++i) {
            ListBoxSyncSelect->setCurrentRow(i);
            Syncro.LoadSyncroTableData(i, lmLoad);
            applyCounters();
            // The grid's filter is dropped before the transfer. An empty or closed server query
            // has nothing to bring and the set is passed over.
            GridLocal->FilterClear();
            if (Syncro.ServerQuery->Active() && !Syncro.ServerQuery->IsEmpty())
                Syncro.UpOrDownLoad(tkDownloadAll);
        }
        // Widths were not fitted during the loop, so this is done once for the set shown last,
        // unless a stored layout supplies them.
        if (GridLocal->LoadedGridLayout().isEmpty()) {
            GridServerCX->OptimalWidth();
            GridLocalCX->OptimalWidth();
        }
        return;
    }
    const int row = ListBoxSyncSelect->currentRow();
    // Also reached when the entry point was given an ITEM beyond the list, which leaves no row
    // current.
    if (row < 0)
        throw Exception(QStringLiteral("ListBoxSyncSelect: nichts selektiert"));
    // These sets hold local ids that differ between the databases by nature, so a comparison of
    // all fields reports them as changed. The user is told before the load.
    if (mode == lmFullCompare
        && (row == synctable_DokSealSQL || row == synctable_report_translations || row == synctable_component_options
            || row == synctable_gridlayout || row == synctable_gridfilter || row == synctable_helpindex))
        TavrinUtils::RaiseInformation(QStringLiteral(
            "Einige Felder werden immer als \"geändert\" angezeigt, \nobwohl sie es womöglich nicht sind.\n\nLokale IDs, welche garnicht "
            "oder nicht direkt synchronisiert werden.\n\nTeilweise müssten sie im Vergleich ignoriert werden\n  z.B. co_id, gl_id, gf_id und "
            "hi_id\noder sie müssten für den Vergleich aufgelöst/umgewandelt werden,\num sie \"richtig\" vergleichen zu können.\n  z.B. "
            "dss_pd_id, tr_r_id, co_item, gl_item, gf_item und hi_item"));
    else if (mode == lmFullCompare && row == synctable_Keyboard_Layouts)
        TavrinUtils::RaiseInformation(
            QStringLiteral("Vergleich/Locate hat Probleme mit Umlauten in der sync_id und löst einen Fehler aus. (ErrorStatus)"));
    lbDifferences->clear();
    for (QLabel* l : {edSyncID, edSyncDate, edSyncFilter})
        l->setText(QStringLiteral("---"));
    // The load comes first because the counters and columns are taken from its result. The filter
    // needs the finished columns, and the difference list needs both cursors in place.
    Syncro.LoadSyncroTableData(row, mode);
    applyCounters();
    applyLocalFilter();
    LoadDifferences(GridLocal->hasFocus());
}

// Offers to raise the stored database version when the client is newer. Keeping it returns and
// lets the load go on; cancelling raises Abort, which also ends the load in BtLoadClick.
void TFormSyncro::CheckVersion()
{
    const QString client = version11(UQorRtl::Constants::TavrinClientVersion);
    const QString database = version11(TavrinCommon::GetSetting(QStringLiteral("TavrinVersion")));
    if (!(client > database))
        return;
    const QString maxSub = DM1->Syncro_SyncDB().GetQorDatabase().LoadStr(
        QStringLiteral("SELECT * FROM ( \n  SELECT :DBVersion AS minver \n  UNION \n  SELECT upd_minver FROM dbupdates \n  UNION \n"
                       "  SELECT r_minver FROM reports \n  UNION \n  SELECT sql_minver FROM systemsqlstatement \n) AS temp \n"
                       "WHERE minver <= (substring(:DBVersion, 1, 6) || '99.99') \nORDER BY 1 DESC \nLIMIT 1"),
        {database});
    // When nothing higher was found the middle button is left out, which moves the upgrade button
    // from third to second place.
    const bool withMax = maxSub != database;
    QStringList buttons{QStringLiteral("Datenbank-Version belassen")};
    // These texts belong to the buttons by position, so both lists must grow together.
    QStringList longs{QStringLiteral("nichts ändern und fortsetzen \n")
                      + UQorRtl::StrUtils::UnicodeFormat(QStringLiteral("( Abrechen oder [X] = nicht ändern und nichts downloaden )"), UQorRtl::StrUtils::ufItalic)};
    if (withMax) {
        buttons << QStringLiteral("auf Max-SubVersion der Update-Datenbank aktualisieren");
        longs << UQorRtl::StrUtils::UnicodeFormat(maxSub.left(5), UQorRtl::StrUtils::ufBold) + UQorRtl::StrUtils::UnicodeFormat(maxSub.mid(5), UQorRtl::StrUtils::ufItalic);
    }
    buttons << QStringLiteral("Datenbank-Version auf Tavrin-Version upgraden");
    longs << UQorRtl::StrUtils::UnicodeFormat(UQorRtl::Constants::TavrinClientVersion, UQorRtl::StrUtils::ufBold);
    const QString expand = QStringLiteral("Nicht, wenn Tavrin-Testversion auf Produktiv-Datenbank. (z.B. ") + UQorRtl::StrUtils::UnicodeFormat(QStringLiteral("TEST-LIVE"), UQorRtl::StrUtils::ufBold)
        + QStringLiteral(")\nEbenfalls nicht bei unseren \"älteren\" DEMO-Datenbanken, für bestimmte Tavrin-Versionen. (z.B. ")
        + UQorRtl::StrUtils::UnicodeFormat(QStringLiteral("DEMO-23.24"), UQorRtl::StrUtils::ufBold) + QStringLiteral(")\n\n");
    TavrinUtils::RaiseQuestionEx(QStringLiteral("Tavrin-Version ist neuer als Datenbank-Version."),
                                 QStringLiteral("Tavrin:        ") + client + QStringLiteral("\nDatenbank: ") + database, buttons, longs,
                                 expand, 0, _TTaskDialogCommonButtons{_tcbCancel},
                                 QStringLiteral("Upgrade der Datenbank auf Tavrin-Version bestätigen"), false);
    // The dialog leaves its answer in a shared result; both parts are copied before another
    // question is asked.
    const int r = TavrinUtils::RaiseQuestionExResult.Result;
    const bool confirmed = TavrinUtils::RaiseQuestionExResult.VerificationChecked;
    QString version;
    if (r == 2) // Cancel
        Abort();
    // Custom buttons come back as negative positions, so -1 is the first one, which keeps the
    // version.
    if (r == -1 || r == 7 || r == 5 || r == 0)
        return; // keep
    // With the middle button, -2 is the highest sub-version and -3 the upgrade; without it, -2 is
    // already the upgrade. That is why withMax is tested first and the last button is found
    // through the size of the list.
    if (withMax && r == -2)
        version = maxSub;
    else if (r == -int(buttons.size())) {
        // The check box of the dialog replaces the second question. Without the mark the user is
        // asked again, and a No aborts.
        if (!confirmed
            && !TavrinUtils::RaiseQuestion(QStringLiteral("Wirklich von ") + database + QStringLiteral(" auf ") + client + QStringLiteral(" upgraden?"),
                                           true))
            Abort();
        version = UQorRtl::Constants::TavrinClientVersion;
    } else
        Abort();
    try {
        // Number of parts and permission are checked before the first setting is written, so a
        // refused change leaves all five as they were. Both refusals reach the user through the
        // handler below.
        const QStringList parts = version.split(u'.');
        if (parts.size() != 4)
            throw Exception(QStringLiteral("Variable TavrinVersion \"%1\" ist ungültig.").arg(version));
        // The stored version steers every client: administrators only.
        if (!CurrentRights().AdminCheck(false))
            throw Exception(QStringLiteral("Nur Administratoren dürfen die Datenbank-Version ändern."));
        TavrinCommon::SetSetting(QStringLiteral("TavrinVersion"), version);
        TavrinCommon::SetSetting(QStringLiteral("MajorVersion"), parts[0]);
        TavrinCommon::SetSetting(QStringLiteral("MinorVersion"), parts[1]);
        TavrinCommon::SetSetting(QStringLiteral("PatchVersion"), parts[2]);
        TavrinCommon::SetSetting(QStringLiteral("CustomBuildVersion"), parts[3]);
        // The two edits follow the new version without sending their signals.
        const QSignalBlocker b1(EdDBVersion), b2(EdVersion);
        EdDBVersion->setText(version11(version));
        EdVersion->setText(version11(version));
    } catch (const Exception& e) {
        TavrinUtils::RaiseError(QStringLiteral("Update TavrinVersion-Settings:\n") + e.Message());
    }
    // Later reads must not find the old version in the cache; the same five names as in the
    // settings above are dropped.
    TDM1::Cache_ClearSettingCache(QStringLiteral("TavrinVersion,MajorVersion,MinorVersion,PatchVersion,CustomBuildVersion"));
    EdSyncServerChange(nullptr);
}

// Puts the result of a load or a transfer on the screen: columns of both grids first, then the
// labels. Without a loaded set, or with a closed server query, everything stays as it is.
void TFormSyncro::applyCounters()
{
    if (Syncro.Set.ItemIndex < 0 || !Syncro.ServerQuery->Active())
        return;
    SyncroTableUpdate(true);
    SyncroTableUpdate(false);
    // Long expressions are cut to 25 characters and an ellipsis; the hint keeps the whole text.
    QString id = Syncro.Set.IdentityExpression();
    edSyncID->setToolTip(id);
    edSyncID->setText(id.size() > 25 ? id.left(25) + QStringLiteral("…") : id);
    edSyncDate->setText(Syncro.Set.DateField);
    const QString t = Syncro.Set.UpdatingTable.toLower();
    if (t == u"dbupdates" || t == u"reports")
        edSyncFilter->setText(QStringLiteral("Kunde\r\nVersion"));
    else if (t == u"f2poss" || t == u"report_links")
        edSyncFilter->setText(QStringLiteral("Kunde"));
    else
        edSyncFilter->setText(QStringLiteral("---"));
    // The pairs have the local number on the left and the server's on the right, except for the
    // modified rows, which show the locally newer before the older or changed ones.
    lbNewRec->setText(QStringLiteral("%1 | %2").arg(Syncro.NewLocal).arg(Syncro.NewServer));
    lbModified->setText(QStringLiteral("%1 | %2").arg(Syncro.LocalNewer).arg(Syncro.LocalOlderOrModified));
    lbRecords->setText(QStringLiteral("%1 | %2").arg(Syncro.LocalQuery->RecordCount()).arg(Syncro.ServerQuery->RecordCount()));
    lbModifiedDescr->setText(Syncro.RealModify > 0 ? QStringLiteral("modified +%1").arg(Syncro.RealModify) : QStringLiteral("modified"));
    lbDuration->setText(Syncro.Duration);
}

// Common path of both buttons, the row menus and the automatic start. The server name is read from
// the edit anew, and the counters are refreshed after the transfer because it changes them.
void TFormSyncro::UpOrDownLoad(TTransferKind kind, bool oneOnly)
{
    Syncro.oneonly = oneOnly;
    Syncro.SyncServerName = EdSyncServer->text();
    Syncro.OnOpenUpdates = [] { TavrinCommon::StartLibraryProc(QStringLiteral("Halvek.M"), QStringLiteral("DBUPDATES")); };
    Syncro.UpOrDownLoad(kind);
    applyCounters();
}

void TFormSyncro::BtNoticeClick()
{
    panelNotice->hide();
}

void TFormSyncro::DoNotice(const QString& side, const TPgNotice& notice)
{
    // New messages are put in front of the old text, so the latest one is in view without
    // scrolling.
    panelNotice->show();
    MemoNotice->setPlainText(QStringLiteral("NOTICE %1 from %2: %3").arg(0).arg(side, notice.message) + u'\n' + MemoNotice->toPlainText());
    TDM1::Add2SQLMonitor(QStringLiteral("NOTICE ") + notice.message);
}

void TFormSyncro::DoNotification(const QString& side, const QString& payload)
{
    panelNotice->show();
    MemoNotice->setPlainText(QStringLiteral("NOTIFICATION from %1: %2").arg(side, payload) + u'\n' + MemoNotice->toPlainText());
    TDM1::Add2SQLMonitor(QStringLiteral("NOTIFICATION ") + payload);
}

void TFormSyncro::FollowPartner(bool fromLocal)
{
    // Moving the partner's cursor moves its grid, whose focus change lands here again.
    if (m_following)
        return;
    // Set for the whole method and undone on leaving, so the focus change of the partner's grid
    // returns at the test above.
    const QScopedValueRollback<bool> guard(m_following, true);
    TSyncroQuery* from = fromLocal ? Syncro.LocalQuery : Syncro.ServerQuery;
    TSyncroQuery* to = fromLocal ? Syncro.ServerQuery : Syncro.LocalQuery;
    // The partner needs an open query with a sync_id field. When it holds no such row,
    // LoadDifferences finds different ids under the cursors and shows the row as new.
    if (!Syncro.FDoSync && from->Active() && !from->IsEmpty() && to->Active() && to->FindField(QStringLiteral("sync_id")))
        to->Locate(QStringLiteral("sync_id"), from->FieldValue(QStringLiteral("sync_id")));
    LoadDifferences(fromLocal);
}

// Lists how the two current rows differ, seen from the focused side, and then the difference lines
// the load has stored in sync_fulldiff. The list is emptied first, also when a query is closed and
// nothing can be compared.
void TFormSyncro::LoadDifferences(bool localFocused)
{
    lbDifferences->clear();
    if (Syncro.FDoSync || !Syncro.LocalQuery->Active() || !Syncro.ServerQuery->Active())
        return;
    TSyncroQuery* focused = localFocused ? Syncro.LocalQuery : Syncro.ServerQuery;
    TSyncroQuery* other = localFocused ? Syncro.ServerQuery : Syncro.LocalQuery;
    // The kind decides the look and the behaviour: "d" is blue and opens a text comparison, "e" is
    // red for a field missing on the focused side, "i" is gray, and "h" is plain. Only "d" entries
    // are given a column.
    const auto add = [&](const QString& kind, const QString& text, const QString& column = {}) {
        auto* item = new QListWidgetItem(kind == u"d" ? QStringLiteral("🗘 ") + text : text, lbDifferences);
        item->setData(Qt::UserRole, kind);
        item->setData(Qt::UserRole + 1, column);
        QFont f = item->font();
        if (kind == u"d") {
            f.setBold(true);
            item->setForeground(Qt::blue);
        } else if (kind == u"e")
            item->setForeground(Qt::red);
        else if (kind == u"i")
            item->setForeground(Qt::gray);
        item->setFont(f);
    };
    // The rows belong together only when their sync_id agrees. A partner that is empty, lacks the
    // field or stands on another row means that the focused row has no counterpart.
    if (focused->IsEmpty() || !other->FindField(QStringLiteral("sync_id")) || other->IsEmpty()
        || varText(focused->FieldValue(QStringLiteral("sync_id"))) != varText(other->FieldValue(QStringLiteral("sync_id")))) {
        add(QStringLiteral("i"), QStringLiteral("[ new record ]"));
    } else {
        // Helper columns of the comparison itself, not data of the record; names ending in qorred
        // or qorgray are left out below as well.
        static const QStringList skip{"sync_fulldiff", "sync_iddummy", "sync_id", "sync_key2", "sync_users", "sync_state",
                                      "sync_depend", "lm", "qorred", "qorgray"};
        // The names may be separated by commas, semicolons or blanks in any mixture: "a; b,c"
        // gives a, b and c.
        const QStringList notThis = Syncro.Set.NotThisFields.split(QRegularExpression(QStringLiteral("[,; ]+")), Qt::SkipEmptyParts);
        int items = 0;
        // Runs over the fields of the other side, so a field that exists only on the focused side
        // is not listed.
        for (TField* f : other->Fields()) {
            const QString name = f->FieldName();
            if (skip.contains(name, Qt::CaseInsensitive) || name.endsWith(QLatin1String("qorred"), Qt::CaseInsensitive)
                || name.endsWith(QLatin1String("qorgray"), Qt::CaseInsensitive))
                continue;
            TField* mine = focused->FindField(name);
            if (!mine) {
                add(QStringLiteral("e"), name);
                ++items;
                continue;
            }
            const QVariant a = f->Value(), b = mine->Value();
            // Two nulls are equal, and null against a value is a difference, even if that value is
            // an empty text.
            if (a.isNull() == b.isNull() && (a.isNull() || a == b))
                continue;
            ++items;
            // Excluded fields are still listed and counted when they differ, only in gray. This
            // test comes first, so an excluded long text offers no comparison.
            if (notThis.contains(name, Qt::CaseInsensitive) || cNoDiffFields.contains(name, Qt::CaseInsensitive))
                add(QStringLiteral("i"), name);
            else if (DiffableFields().contains(name, Qt::CaseInsensitive))
                add(QStringLiteral("d"), name, name);
            else
                add(QStringLiteral("h"), name);
        }
        if (items == 0)
            add(QStringLiteral("i"), QStringLiteral("[ no changes ]"));
    }
    // These lines are taken from the local row, whichever side has the focus, since the local
    // query is the one read for them.
    const QString full = Syncro.LocalQuery->IsEmpty() || !Syncro.LocalQuery->FindField(QStringLiteral("sync_fulldiff"))
        ? QString()
        : Syncro.LocalQuery->FieldValue(QStringLiteral("sync_fulldiff")).toString();
    for (const QString& line : full.split(u'\n', Qt::SkipEmptyParts))
        add(QStringLiteral("h"), line.trimmed());
}

// Opens the comparison window for one field of the two current rows. The ids are checked again
// here, because the cursors may have moved since the list or the menu was filled.
void TFormSyncro::CompareClick(const QString& column)
{
    TSyncroQuery* s = Syncro.ServerQuery;
    TSyncroQuery* l = Syncro.LocalQuery;
    if (!s->Active() || !l->Active() || s->IsEmpty() || l->IsEmpty()
        || varText(s->FieldValue(QStringLiteral("sync_id"))) != varText(l->FieldValue(QStringLiteral("sync_id"))))
        return;
    TField* sf = s->FindField(column);
    TField* lf = l->FindField(column);
    if (!sf || !lf)
        return;
    // The arguments are pairs in one flat list, each name followed by its value; server on the
    // left, local on the right.
    TavrinCommon::StartLibraryProcPairs(
        QStringLiteral("Halvek.M"), QStringLiteral("DODIFF"),
        {QStringLiteral("LeftName"), QStringLiteral("SERVER: ") + s->UpdatingTable() + u'.' + sf->DisplayLabel(), QStringLiteral("LeftText"),
         sf->AsString(), QStringLiteral("RightName"), QStringLiteral("LOCAL: ") + l->UpdatingTable() + u'.' + lf->DisplayLabel(),
         QStringLiteral("RightText"), lf->AsString()});
}

// Creates the menu for one grid, and the caller frees it. Without rows the entries stay visible
// but disabled.
QMenu* TFormSyncro::BuildRowMenu(bool local)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(local ? QStringLiteral("popupLocal") : QStringLiteral("popupServer"));
    TSyncroQuery* q = local ? Syncro.LocalQuery : Syncro.ServerQuery;
    TSyncroQuery* other = local ? Syncro.ServerQuery : Syncro.LocalQuery;
    const bool rows = q->Active() && !q->IsEmpty();
    // The action comes back to the caller so that it can be changed further, as the compare
    // entries do with their name.
    const auto add = [&](const char* name, const QString& caption, bool enabled, std::function<void()> f) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        ConnectGuarded(a, &QAction::triggered, this, [f = std::move(f)] { f(); });
        return a;
    };
    if (local)
        add("uploadthisone1", QStringLiteral("Upload this"), rows, [this] { UpOrDownLoad(tkUpload, true); });
    else
        add("downloadone1", QStringLiteral("Download this"), rows, [this] { UpOrDownLoad(tkDownload, true); });
    add(local ? "moZurckstellenSlave" : "moZurckstellenMaster", QStringLiteral("Zurückstellen (Nach Refresh wieder da)"), rows,
        [this, q] { Syncro.HideRow(*q); });
    if (local) {
        // The mark for deletion is offered for these two sets only; the other sets leave the plain
        // local deletion below.
        add("moSetDeletedSlave", QStringLiteral("Löschkennzeichen vergeben - Element wird über Syncronisation überall gelöscht"),
            rows && (Syncro.Set.ItemIndex == synctable_f2poss || Syncro.Set.ItemIndex == synctable_reports),
            [this] { Syncro.SetDeletedLocalRow(); });
        add("moDeleteSlave",
            QStringLiteral("Element lokal ohne Syncronisation löschen - wenn bereits auf Server, würde diese wieder heruntergeladen"), rows,
            [this] { Syncro.DeleteLocalRow(); });
    } else {
        add("moDeleteMaster", QStringLiteral("Endgültig auf dem Server löschen. Achtung - Sync würde erneut hochladen."), rows, [this] {
            Syncro.SyncServerName = EdSyncServer->text();
            Syncro.DeleteServerRow();
        });
    }
    // "Compare " items for the long texts that differ from the partner row.
    if (rows) {
        // A comparison makes sense only when the partner's cursor stands on the same record;
        // otherwise every compare entry is disabled.
        const bool partner = other->Active() && !other->IsEmpty()
            && varText(other->FieldValue(QStringLiteral("sync_id"))) == varText(q->FieldValue(QStringLiteral("sync_id")));
        for (TField* f : q->Fields()) {
            if (!DiffableFields().contains(f->FieldName(), Qt::CaseInsensitive))
                continue;
            // An empty or missing text on the partner's side also disables the entry, as there is
            // nothing to set against the current one.
            TField* o = partner ? other->FindField(f->FieldName()) : nullptr;
            const bool differs = o && !o->AsString().isEmpty() && o->AsString() != f->AsString();
            const QString column = f->FieldName();
            QAction* a = add("miCompare", QStringLiteral("Compare ") + f->DisplayLabel(), differs, [this, column] { CompareClick(column); });
            // The name gets the column behind it, because several compare entries can stand in one
            // menu.
            a->setObjectName(QStringLiteral("miCompare_") + column);
        }
    }
    return menu;
}

// The layout is saved first, while the local query is still open, and then the transfer is cleared
// and the temporary files are removed. Texts and menu are reloaded only if this window has
// downloaded some.
void TFormSyncro::DoClose(TCloseAction& action)
{
    TDM1::ScreenCursorSwitchToHoureGlass(true);
    UpdateGridLayout();
    UImpExp::ImpExpClear(true, false);
    DelBlobFiles();
    // The flag is copied and cleared before the question, so a second close does not ask again,
    // whatever the answer was.
    const bool text = Syncro.FTextDownloaded;
    Syncro.FTextDownloaded = false;
    if (text && TavrinUtils::RaiseQuestion(QStringLiteral("Text-Cache aktualisieren? (Text0/FieldAlias)"), false)) {
        TDM1::ReloadTextX();
        // An error in a window that receives the event must not keep the field aliases from being
        // reloaded or the window from closing.
        try {
            TModulForm::SendReloadEvent(QStringLiteral("LANG"));
        } catch (const std::exception&) {
        }
        TDM1::ReloadFieldAlias();
    }
    const bool menu = Syncro.FMenuDownloaded;
    Syncro.FMenuDownloaded = false;
    // The main window or its menu may be absent, and then there is nothing to refresh.
    if (menu) {
        HauptFormAbstract* main = HauptFormAbstract::Instance();
        if (main && main->MainMenuForm())
            main->MainMenuForm()->SqlMainMenu()->RefreshKeepingEntry();
    }
    TDM1::ScreenCursorSwitchToHoureGlass(false);
    TModulForm::DoClose(action);
}

// ---- the entry point ----

namespace {

// Registered while the library loads. An open window is used again instead of a second one, so its
// connections and the loaded set can be from an earlier call.
const LExportsHalvek::TEntryRegistration kEntry("EXPIMP", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = UModulFunctions::CreateOrGetModule<TFormSyncro>();
    call.Show(form);
    if (!call.Value(QStringLiteral("ITEM")).isEmpty()) {
        // The text must be a number: "5" selects row 5, while "abc" falls back to row 0. The load
        // follows at once.
        bool ok = false;
        int item = call.Value(QStringLiteral("ITEM")).trimmed().toInt(&ok);
        if (!ok)
            item = 0;
        form->ListBoxSyncSelect->setCurrentRow(item);
        form->BtLoadClick(nullptr);
    }
    // The mark is set before the question, so it already holds when the transfer starts. A No
    // shows a reminder and closes the window again.
    if (call.ValueBool(QStringLiteral("autosync"))) {
        form->Syncro.autosync = true;
        if (TavrinUtils::RaiseQuestion(QStringLiteral("Neue Daten liegen auf dem Server bereit (Syncronisation) - diese jetzt herunterladen?"), true))
            form->UpOrDownLoad(tkDownloadAll);
        else {
            TavrinUtils::RaiseInformation(QStringLiteral("Bitte führen Sie eine Syncronisation durch um die aktuellen Daten herunterzuladen."));
            form->close();
        }
    }
    return form;
});

} // namespace

// ---- chooser, options, layouts, drawing, hints, editor jumps ----


std::function<bool()> TFormSyncro::DebuggerPresent = [] { return UQorRtl::Utils::IsDebuggerPresent(); };

// Clearing the edit first is what brings the default back, because EdSyncDefaultExit fills only
// empty edits. A cleared password stays empty.
void TFormSyncro::EdSyncDefaultKeyUp(QLineEdit* edit, int key)
{
    if (key != 27 && key != 116)
        return;
    edit->clear();
    EdSyncDefaultExit(edit);
}

// Fetches the database names from the typed server over a connection of its own, lets the user
// choose one and puts the choice into the edits. The connection used for loading is not touched
// until a choice is made.
void TFormSyncro::BtSyncDBClick()
{
    QString dblist;
    // With Ctrl held the server is not asked and the chooser gets an empty list, which helps when
    // the server cannot be reached.
    if (!KeyState::Held(Qt::Key_Control)) {
        TQorConnection probe;
        TPgConnectParams p;
        p.host = EdSyncServer->text().trimmed();
        p.port = EdSyncPort->text().trimmed().toInt();
        p.user = EdSyncUser->text().trimmed();
        p.password = EdSyncPass->text();
        p.applicationName = QStringLiteral("TavrinERP-SyncChooser");
        // 1500 ms asked; libpq counts whole seconds and takes 2 as its least.
        p.connectTimeoutSeconds = 2;
        // The maintenance database is tried first, since it exists on an ordinary server whatever
        // the edit says. If it refuses, the typed database is the second try; if that fails too,
        // the second message is added to the first error.
        p.database = QStringLiteral("postgres");
        try {
            probe.Open(p);
        } catch (const Exception& first) {
            p.database = EdSyncDB->text().trimmed();
            try {
                probe.Open(p);
            } catch (const Exception& second) {
                TQorExceptionHelper::InsertStackInfo(QStringLiteral("##### INNER #####\n") + second.Message() + QStringLiteral("\n##########"),
                                                     &first);
            }
        }
        // One text with the names in order, separated by commas, without templates and without the
        // maintenance database. With no database left string_agg gives null, which becomes an
        // empty list.
        dblist = probe
                     .ExecuteOrdered(QStringLiteral("SELECT string_agg(datname, ',' ORDER BY datname) FROM pg_database "
                                                    "WHERE NOT datistemplate AND datname <> :WartungsDB"),
                                     {QStringLiteral("postgres")})
                     .Value(0, 0)
                     .toString();
    }
    TQorConnection& main = DM1->GetConnection();
    UF2Form::TF2Request request;
    // Each entry is a name, an equals sign and the value. The chooser gets the defaults and the
    // current main connection beside the list.
    request.NamedValues = {QStringLiteral("dblist=") + dblist,
                           QStringLiteral("default_db=TAVRIN"),
                           QStringLiteral("develop_db=TAVRIN-DEV-24"),
                           QStringLiteral("sync_mask=^(TAVRIN-[0-9][0-9].*|TAVRIN-SQL-.*)$"),
                           QStringLiteral("develop_mask=^(TAVRIN-.*|DEVELOP.*|DEV-.*|DEMO.*)$"),
                           QStringLiteral("drop_mask=^(DROP\\..*|.*\\.DROP*)$"),
                           QStringLiteral("sync_host=") + DefaultHost(),
                           QStringLiteral("sync_port=5432"),
                           QStringLiteral("sync_db=") + kDefaultDB,
                           QStringLiteral("cur_host=") + main.Server,
                           QStringLiteral("cur_port=") + QString::number(main.Port),
                           QStringLiteral("cur_db=") + main.Database};
    const TF2Result result = UF2Form::MakeF2(this, BtSyncDB, request);
    // Cancelling leaves all edits and the loaded data as they were.
    if (!result.Ok() || result.Row.isEmpty())
        return;
    EdSyncDB->setText(result.Value(QStringLiteral("datname")).toString());
    const QString server = result.Value(QStringLiteral("Server")).toString().trimmed();
    // A row without a server keeps host, port, user and password and changes the database alone.
    if (!server.isEmpty()) {
        EdSyncServer->setText(server);
        EdSyncPort->setText(result.Value(QStringLiteral("Port")).toString().trimmed());
        // A typed password never goes to a newly chosen host.
        EdSyncUser->setText(DefaultUser());
        EdSyncPass->clear();
    }
    // Filling the edits by code does not count as typing. The first call therefore closes the old
    // data and connections, and the second recolours all edits, since server, port and user may
    // have changed too.
    EdSyncServerChange(EdSyncDB);
    EdSyncServerChange(nullptr);
}

// Tells the user when the text tables are not stored here but come from another database. Errors
// are logged and hide the label, so the window opens all the same.
void TFormSyncro::readForeignTables()
{
    QString text;
    try {
        TQorQuery2 q;
        q.SetQorConnection(&DM1->GetConnection());
        // The pattern takes the name between "dbname=" and the next blank: options such as
        // "dbname=TAVRIN-18.08 port=5432" give "TAVRIN-18.08".
        q.SetSQL(QStringLiteral("SELECT foreign_table_name AS table, "
                                "substring((TSystem.fdw__get_server_options(foreign_server_name::VARCHAR)).options from 'dbname=(.*?) ') AS dbname"
                                " FROM information_schema.foreign_tables"));
        q.Open(false);
        for (q.First(); !q.Eof(); q.Next()) {
            const QString table = q.FieldByName(QStringLiteral("table"))->AsString();
            if (table.compare(QLatin1String("text0"), Qt::CaseInsensitive) == 0
                || table.compare(QLatin1String("fieldalias"), Qt::CaseInsensitive) == 0)
                text += QStringLiteral("  ") + table + QStringLiteral(" @") + q.FieldByName(QStringLiteral("dbname"))->AsString();
        }
    } catch (const Exception& e) {
        TTavrinLog::Error(QStringLiteral("ForeignTables: ") + e.Message());
        // Drops what was collected before the error, so the label does not show half a list.
        text.clear();
    }
    lbForeignTables->setText(text.isEmpty() ? QString() : QStringLiteral("ForeignTables:") + text);
    lbForeignTables->setVisible(!text.isEmpty());
}

void TFormSyncro::drawStateLegend()
{
    // At least 166 pixels wide, because the last picture starts at 146.
    QPixmap legend(std::max(imUpdateState->width(), 166), 16);
    legend.fill(QColor(0xC0, 0xC0, 0xC0));
    {
        QPainter p(&legend);
        // Picture and position go together by index, and the hint below lists the states in the
        // same order. Neighbours stand 18 pixels apart and groups 28, which gives 2, 3 and 3
        // pictures.
        const int images[] = {UpdateIcon_New,        UpdateIcon_NewDeleted, UpdateIcon_LocalNewer, UpdateIcon_Equal,
                              UpdateIcon_LocalOlder, UpdateIcon_Deleted,    UpdateIcon_Dependency, UpdateIcon_NewConflict};
        const int xs[] = {0, 18, 46, 64, 82, 110, 128, 146};
        for (int i = 0; i < 8; ++i)
            if (DMSys && DMSys->ImageListHot && images[i] < DMSys->ImageListHot->Count())
                p.drawPixmap(xs[i], 1, DMSys->ImageListHot->Image(images[i]));
    }
    // The painter's block has ended here, so it has let go of the pixmap before the label takes
    // it.
    imUpdateState->setPixmap(legend);
    imUpdateState->setToolTip(QStringLiteral("UpdateStates:  (%1, %2,   %3, %4, %5,   %6, %7, %8)\n\nNew, NewDeleted,   LocalNewer, Equal, "
                                             "LocalOlder,   BothDeleted, Dependency, NewConflict")
                                  .arg(2)
                                  .arg(-9)
                                  .arg(1)
                                  .arg(0)
                                  .arg(-1)
                                  .arg(-8)
                                  .arg(QStringLiteral("-"))
                                  .arg(3));
}

void TFormSyncro::miAutoFilterClick()
{
    if (QorDM_Gorvath())
        QorDM_Gorvath()->SetCompOption(kOptionGroup, kOptionItem, QStringLiteral("miAutoFilter"), miAutoFilter->isChecked(),
                                       CurrentUser().GetMitNr());
}

// Stores the option and, when it was switched off, offers to delete the user's saved layouts. The
// constructor calls it with false, which must neither write the option nor ask.
void TFormSyncro::miAutoLayoutClick(bool fromClick)
{
    if (!fromClick)
        return; // the grids have no layout menu of their own to follow the option
    const int miNr = CurrentUser().GetMitNr();
    if (QorDM_Gorvath())
        QorDM_Gorvath()->SetCompOption(kOptionGroup, kOptionItem, QStringLiteral("miAutoLayout"), miAutoLayout->isChecked(), miNr);
    if (miAutoLayout->isChecked())
        return;
    if (!TavrinUtils::RaiseQuestion(QStringLiteral("Layout-Speichern deaktiviert.\n\nGespeicherte Layouts jetzt löschen?\nWenn ja, dann wird "
                                                   "zukünftig AutoWidth genutzt."),
                                    true))
        return;
    // Both grids use the same module name and the table name as the key, so one pass over the sets
    // covers server and local side.
    const QString module = TQorGridLayoutStore::ModuleNameOf(GridLocal);
    for (const TSyncroTableMenuEntry& e : cSyncroTableMenu) {
        const QString table = QString::fromUtf8(e.TableName);
        if (table.isEmpty())
            continue;
        // Repeated until the store returns false, so that more than one layout under the same key
        // is removed.
        while (TQorGridLayoutStore::Delete({module, table, miNr, QVariant()}, QStringLiteral("miAutoLayoutClick")))
            ;
    }
    // Without a stored layout the widths are fitted to the contents, so the grids on the screen
    // are brought to that state at once.
    GridServerCX->OptimalWidth();
    GridLocalCX->OptimalWidth();
}

void TFormSyncro::UpdateGridLayout()
{
    // Nothing is saved during a download of all sets, with the option off, or from an empty grid,
    // which would tell nothing about the columns. Only the local grid is stored; the server grid
    // reads the layout by the same table name.
    if (!BtSyncAll->isEnabled() || !miAutoLayout->isChecked() || !Syncro.LocalQuery->Active() || Syncro.LocalQuery->IsEmpty()
        || GridLocal->_LayoutSaveName.isEmpty())
        return;
    GridLocalCX->GridLayoutSave(gltUser, true, nullptr, true, true);
}

// Rebuilds the columns of one grid for the loaded set: old ones out, new ones in with the stored
// layout, then visibility, widths and styles by rule. It may run again at any time, as after each
// transfer.
void TFormSyncro::SyncroTableUpdate(bool server)
{
    TQorDBGrid2* control = server ? GridServerCX : GridLocalCX;
    TQorGridView* view = server ? GridServer : GridLocal;
    TSyncroQuery* q = server ? Syncro.ServerQuery : Syncro.LocalQuery;
    if (!q->Active())
        return;
    // Creating and moving columns would otherwise be mirrored into the other grid, which may still
    // hold the columns of the former set.
    const QScopedValueRollback<bool> guard(m_syncingColumns, true);
    const bool downloadAll = !BtSyncAll->isEnabled();
    // Every set brings other fields: the columns anew, with the user's stored layout.
    view->BeginUpdate();
    try {
        // Deleted from the end, so the positions of the remaining ones do not shift. On an error
        // the update lock must be released before the exception goes on, or the view would stay
        // locked.
        while (view->ColumnCount() > 0)
            view->DeleteColumn(view->ColumnCount() - 1);
    } catch (...) {
        view->EndUpdate();
        throw;
    }
    view->EndUpdate();
    // The name must be set before the columns are created, as the stored layout is found by it;
    // UpdateGridLayout saves under the same name.
    view->_LayoutSaveName = q->UpdatingTable();
    const bool loaded = view->CreateAllItemsAndLayout(false, true);
    if (server)
        StartQorComponent();
    control->LoadF2();
    // Stored widths are the user's own and are kept. During a download of all sets the fitting is
    // left to the end.
    if (!loaded && !downloadAll)
        view->OptimalWidth();
    if (TQorGridViewColumnHandler* handler = view->ColumnHandler(); handler && handler->Active())
        handler->InitColumns();

    const TSyncroSet& set = Syncro.Set;
    const bool showIds = set.ShowIDField;
    // An empty name in the set matches no column, so a set without, say, a KundeField hides
    // nothing by accident.
    const auto is = [](const QString& a, const QString& b) { return !b.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; };
    // Looks for the field as a whole word in the id query. The underscore counts as part of a
    // word, so "id" is not found in "r_id".
    const auto namedByIdQuery = [&](const QString& name) {
        return !set.IDQuery.isEmpty()
            && QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(name) + QStringLiteral("\\b"),
                                  QRegularExpression::CaseInsensitiveOption)
                   .match(set.IDQuery)
                   .hasMatch();
    };
    const QStringList diffable = DiffableFields();
    view->BeginUpdate();
    for (int c = 0; c < view->ColumnCount(); ++c) {
        TGridColumn& column = view->Column(c);
        const QString name = column.FieldName;
        TField* field = q->FindField(name);
        column.VisibleForCustomization = true;
        // The rules below run in a fixed order and a later one overrides an earlier one. The old
        // value is kept to see whether the column has changed at all.
        const bool before = column.Visible;
        bool visible = before;
        // Either the parts of the key are shown or the combined sync_id. With ShowIDField false,
        // IDField "r_id" and SyncIDField "r_stamp", both are hidden and sync_id is visible; true
        // turns this around.
        const bool idOrStamp = is(name, set.IDField) || is(name, set.SyncIDField);
        if ((!idOrStamp || is(set.SyncIDField, QStringLiteral("sync_id"))) && namedByIdQuery(name))
            visible = showIds;
        if (idOrStamp)
            visible = showIds;
        static const QStringList always{"sync_state", "sync_user", "sync_modified", "Kunde"};
        if (always.contains(name, Qt::CaseInsensitive))
            visible = true;
        if (is(name, QStringLiteral("sync_id")))
            visible = !showIds;
        static const QStringList hidden{"sync_key2", "sync_depend", "sync_fulldiff", "insert_by", "insert_date", "Deleted"};
        // Comes after the fields that are shown by name, so a "Kunde" column that is also the
        // set's KundeField is hidden at this point.
        if (hidden.contains(name, Qt::CaseInsensitive) || is(name, set.DateField) || is(name, set.KundeField) || is(name, set.DeletedField))
            visible = false;
        // The modification date is of secondary interest when the set compares by another date
        // field; it is hidden, and gray if the user shows it.
        if (is(name, QStringLiteral("modified_date")) && !is(name, set.DateField)) {
            visible = false;
            if (DMSys && DMSys->StyleGray)
                view->SetColumnContentStyle(c, DMSys->StyleGray);
        }
        // The last word on the customer column: with "%" in the filter the rows can belong to
        // different customers, so it is shown; for one fixed customer it stays hidden.
        if (is(name, set.KundeField) && EdKunde->text().contains(u'%'))
            visible = true;
        column.Visible = visible;
        // Only a column whose visibility was just changed is fitted; the others got their width
        // from OptimalWidth or the stored layout.
        if (visible != before && !loaded && !downloadAll)
            column.Width = view->BestFitWidth(column);
        // The state column has room for its picture alone; all others are limited to 350, so one
        // long text does not push the rest out of view.
        if (is(name, QStringLiteral("sync_state"))) {
            column.MinWidth = 16;
            column.Width = 22;
        } else if (column.Width > 350)
            column.Width = 350;
        // Long texts that can be compared: link look with the header icon.
        if (diffable.contains(name, Qt::CaseInsensitive)) {
            // A column in the information style gets the link form of that style, and one without
            // any style the plain link. Any other style is left as it is.
            const bool infoBk = column.StyleName == TQorColumnHandler::StyleInfoBkName;
            if (infoBk && QorDBControls::StyleInfoBk_Link)
                view->SetColumnContentStyle(c, QorDBControls::StyleInfoBk_Link);
            else if (column.StyleName.isEmpty() && QorDBControls::StyleLink)
                view->SetColumnContentStyle(c, QorDBControls::StyleLink);
            if (QorDBControls::StyleInfoHeaderIcon)
                view->SetColumnHeaderGlyph(c, QorDBControls::StyleInfoHeaderIcon);
        }
        TQorColumnHandler::SetPropertiesClass(&column, field, view);
        TQorColumnHandler::SetColumnReadOnly(view, &column, field, true);
        static const QStringList keepInfoBk{"sync_id", "sync_state", "sync_depend", "sync_users", "dbrid"};
        // The information background is kept for the helper fields named here and taken off
        // everything else.
        if (column.StyleName == TQorColumnHandler::StyleInfoBkName && !keepInfoBk.contains(name, Qt::CaseInsensitive))
            column.StyleName.clear();
        if (is(name, QStringLiteral("sync_state")))
            column.Editable = false;
    }
    // The set's own rules: "name" hides, "+name" shows, "*name" keeps it at most 80 wide.
    for (const QString& rule : set.HiddenFields.split(u',', Qt::SkipEmptyParts)) {
        const QString r = rule.trimmed();
        const bool show = r.startsWith(u'+');
        const bool narrow = r.startsWith(u'*');
        // The leading sign is cut off before the search. In "a,+b,*c" this finds a, b and c; a
        // name without a column in this grid is passed over.
        TGridColumn* column = view->ColumnByFieldName(show || narrow ? r.mid(1) : r);
        if (!column)
            continue;
        // Narrowing changes the width only and leaves the visibility to the rules above.
        if (narrow) {
            if (column->Width > 80)
                column->Width = 80;
        } else
            column->Visible = show;
    }
    // Reported while the view is still locked, so all changes become visible together.
    view->ItemsChanged();
    view->EndUpdate();
}

void TFormSyncro::applyLocalFilter()
{
    // The local rows of the current user only, when the option asks for it and there are any.
    GridLocal->FilterClear();
    TSyncroQuery* q = Syncro.LocalQuery;
    TField* su = q->Active() ? q->FindField(QStringLiteral("sync_user")) : nullptr;
    TGridColumn* column = GridLocal->ColumnByFieldName(QStringLiteral("sync_user"));
    if (!miAutoFilter->isChecked() || !su || !column)
        return;
    const QString user = DM1 ? DM1->FGetUsername() : QString();
    // The first matching row is enough to set the filter. Without a match it is left off, since it
    // would leave an empty grid.
    for (int r = 0; r < q->RecordCount(); ++r)
        if (q->RecordValue(r, *su).toString() == user) {
            GridLocal->FilterAddEqual(*column, user);
            return;
        }
}

// Runs for each painted state cell, so an index outside the data is answered without touching a
// record.
int TFormSyncro::StateImage(bool local, int row, bool* dependency) const
{
    const TSyncroQuery* q = local ? Syncro.LocalQuery : Syncro.ServerQuery;
    // Set before the first return, so the caller gets a defined value on every path.
    if (dependency)
        *dependency = false;
    if (!q->Active() || row < 0 || row >= q->RecordCount())
        return UpdateIcon__Nothing;
    // FindField and RecordValue are reached through a non-const pointer; the method itself only
    // reads.
    auto* qq = const_cast<TSyncroQuery*>(q);
    const TField* st = qq->FindField(QStringLiteral("sync_state"));
    const TField* dep = qq->FindField(QStringLiteral("sync_depend"));
    if (dependency && dep) {
        const QVariant d = qq->RecordValue(row, *dep);
        *dependency = d.isValid() && !d.isNull();
    }
    // A missing field or a null state gives the picture for unknown, as does a number without a
    // case below. A dependency is reported separately and drawn over the picture.
    const QVariant v = st ? qq->RecordValue(row, *st) : QVariant();
    if (!v.isValid() || v.isNull())
        return UpdateIcon__Unknown;
    switch (v.toInt()) {
    case UpdateState_Equal: return UpdateIcon_Equal;
    case UpdateState_LocalNewer: return UpdateIcon_LocalNewer;
    case UpdateState_New: return UpdateIcon_New;
    case UpdateState_NewConflict: return UpdateIcon_NewConflict;
    case UpdateState_NewDeleted: return UpdateIcon_NewDeleted;
    case UpdateState_Deleted: return UpdateIcon_Deleted;
    case UpdateState_RealModify: return UpdateIcon_RealModify;
    case UpdateState_LocalOlder: return UpdateIcon_LocalOlder;
    default: return UpdateIcon__Unknown;
    }
}

// An invalid colour means that the row has none of its own, and the drawing code then keeps the
// normal background.
QColor TFormSyncro::RowColor(bool local, int row) const
{
    auto* q = const_cast<TSyncroQuery*>(local ? Syncro.LocalQuery : Syncro.ServerQuery);
    if (!q->Active() || row < 0 || row >= q->RecordCount())
        return {};
    // An unset name or a field missing from the query counts as false, so sets without these
    // helper columns need no special case.
    const auto flag = [&](const QString& name) {
        const TField* f = name.isEmpty() ? nullptr : q->FindField(name);
        return f && truthy(q->RecordValue(row, *f));
    };
    QColor color;
    if (local && (flag(QStringLiteral("lm")) || flag(QStringLiteral("qorred"))))
        color = kRowRed;
    // Tested after red on purpose of precedence: a deleted or gray row is gray even if it is also
    // marked red. Red exists on the local side only.
    if (flag(QStringLiteral("qorgray")) || flag(Syncro.Set.DeletedField))
        color = kRowGray;
    return color;
}

// Gathers one line per fact, in the order flags, state, dependency. An equal row without flags
// gives an empty text, and the filter then shows no hint at all.
QString TFormSyncro::StateHint(bool local, int row) const
{
    auto* q = const_cast<TSyncroQuery*>(local ? Syncro.LocalQuery : Syncro.ServerQuery);
    if (!q->Active() || row < 0 || row >= q->RecordCount())
        return {};
    const auto value = [&](const QString& name) {
        const TField* f = name.isEmpty() ? nullptr : q->FindField(name);
        return f ? q->RecordValue(row, *f) : QVariant();
    };
    QStringList lines;
    if (truthy(value(QStringLiteral("qorgray"))))
        lines << QStringLiteral("Grau");
    if (truthy(value(Syncro.Set.DeletedField)))
        lines << QStringLiteral("Gelöscht");
    const QVariant st = value(QStringLiteral("sync_state"));
    // Null and an unlisted number are told apart: the first reads "Unknown2", the second
    // "Unknown".
    if (!st.isValid() || st.isNull())
        lines << QStringLiteral("Unknown2");
    else {
        switch (st.toInt()) {
        case UpdateState_Equal: break;
        case UpdateState_LocalNewer: lines << QStringLiteral("LocalNewer"); break;
        case UpdateState_New: lines << QStringLiteral("New"); break;
        case UpdateState_NewConflict: lines << QStringLiteral("NewConflict"); break;
        case UpdateState_NewDeleted: lines << QStringLiteral("NewDeleted"); break;
        case UpdateState_Deleted: lines << QStringLiteral("Deleted"); break;
        case UpdateState_RealModify: lines << QStringLiteral("RealModify"); break;
        case UpdateState_LocalOlder: lines << QStringLiteral("LocalOlder"); break;
        default: lines << QStringLiteral("Unknown"); break;
        }
    }
    const QVariant dep = value(QStringLiteral("sync_depend"));
    if (dep.isValid() && !dep.isNull())
        lines << QStringLiteral("Dependency: ") + dep.toString();
    return lines.join(u'\n');
}

void TFormSyncro::GridColumnPosChanged(TQorGridView* view, int column)
{
    syncColumn(view, column, true);
}

void TFormSyncro::GridColumnSizeChanged(TQorGridView* view, int column)
{
    syncColumn(view, column, false);
}

// Carries a moved or resized column over to the other grid. The partner is found by field name,
// because the two grids may hold different columns in different places.
void TFormSyncro::syncColumn(TQorGridView* from, int column, bool moved)
{
    // The flag stops the echo, since the change made below is reported by the other grid in turn.
    // It also covers the rebuilding in SyncroTableUpdate.
    if (m_syncingColumns || column < 0 || column >= from->ColumnCount())
        return;
    TQorGridView* to = from == GridLocal ? GridServer : GridLocal;
    const TGridColumn& source = from->Column(column);
    const int other = columnOf(to, source.FieldName);
    if (other < 0)
        return;
    const QScopedValueRollback<bool> guard(m_syncingColumns, true);
    TGridColumn& target = to->Column(other);
    if (!moved) {
        target.Width = source.Width;
        to->ItemsChanged();
        return;
    }
    // The same place among the columns of its row: before the column that holds it now.
    const auto ordered = [](TQorGridView* v, const TGridColumn& like) {
        // Collects the columns that share band and row with the given one and sorts them by their
        // place; hidden columns count as well.
        std::vector<int> row;
        for (int i = 0; i < v->ColumnCount(); ++i)
            if (v->Column(i).BandIndex == like.BandIndex && v->Column(i).RowIndex == like.RowIndex)
                row.push_back(i);
        std::stable_sort(row.begin(), row.end(), [v](int a, int b) { return v->Column(a).ColIndex < v->Column(b).ColIndex; });
        return row;
    };
    const std::vector<int> fromRow = ordered(from, source);
    // If D is moved in A B C D to give A D B C, its place is 1. The other row without D is A B C,
    // where place 1 holds B, so D goes before B and both grids read A D B C.
    const int place = int(std::find(fromRow.begin(), fromRow.end(), column) - fromRow.begin());
    std::vector<int> toRow = ordered(to, target);
    // The column itself is taken out first, otherwise it would shift the places behind it by one.
    toRow.erase(std::remove(toRow.begin(), toRow.end(), other), toRow.end());
    target.Visible = source.Visible;
    if (toRow.empty())
        return;
    // A place beyond the other row's end, possible when that grid has fewer columns, puts the
    // column behind the last one.
    if (place < int(toRow.size()))
        to->MoveColumn(other, toRow[size_t(place)], false);
    else
        to->MoveColumn(other, toRow.back(), true);
}

// Joins the address from the settings and the encoded id of the current row. An empty result
// stands for no link: no address set, no current row, or a set without upd_id.
QString TFormSyncro::CIUpdateLink(bool local) const
{
    TSyncroQuery* q = local ? Syncro.LocalQuery : Syncro.ServerQuery;
    const QString base = TavrinCommon::GetSetting(QStringLiteral("DBUpdates.CIUrl")).trimmed();
    if (base.isEmpty() || !q->Active() || q->IsEmpty() || !q->FindField(QStringLiteral("upd_id")))
        return {};
    // The id is encoded so that blanks and special characters do not break the address; "a b"
    // becomes "a%20b".
    QString id = QString::fromLatin1(QUrl::toPercentEncoding(q->FieldValue(QStringLiteral("upd_id")).toString()));
    id.replace(u':', QStringLiteral("%3A"));
    return base + id;
}

void TFormSyncro::miCIUpdateLinkClick(bool local)
{
    const QString link = CIUpdateLink(local);
    if (!link.isEmpty())
        TFormDBUpdates::OpenUrl(link);
}

// Runs when the window closes and removes the user's blob files from the session's temporary
// folder. Subfolders are not entered, and other file types stay.
void TFormSyncro::DelBlobFiles()
{
    const QString folder = UQorRtl::Constants::CurrentSession_UConstants()->Path_Temp;
    // Without this test an empty path would make QDir work on the current directory.
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    const uint me = ::getuid();
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (fi.suffix().compare(QLatin1String("blob"), Qt::CaseInsensitive) != 0)
            continue;
        // Only regular files of the user's own: nothing through a link, nothing of others.
        if (!fi.isFile() || fi.isSymLink() || fi.ownerId() != me)
            continue;
        QFile::remove(fi.absoluteFilePath());
    }
}

// Opens the editing window that belongs to the loaded table and moves it to the current row of the
// chosen grid. A table without a branch below opens nothing.
void TFormSyncro::miShowEditorClick(bool local)
{
    TDM1::ScreenCursorSwitchToHoureGlass(true);
    struct Off
    {
        ~Off() { TDM1::ScreenCursorSwitchToHoureGlass(false); }
    } off;
    TSyncroQuery* q = local ? Syncro.LocalQuery : Syncro.ServerQuery;
    if (!q->Active() || q->IsEmpty())
        return;
    // The branch is chosen by the local query's table for both sides; the key value comes from the
    // row of the clicked side.
    const QString table = Syncro.LocalQuery->UpdatingTable().toLower();
    // The window the jump opened must be there with its dataset; otherwise say which is missing.
    const auto locate = [](QObject* form, const QString& formClass, const QString& dataset, const QString& field, const QVariant& value) {
        // Each failure names the window or the dataset that was looked for, so a jump does not end
        // silently on the wrong record.
        if (!form)
            throw Exception(QStringLiteral("Das Fenster %1 ist nicht geöffnet").arg(formClass));
        auto* ds = form->findChild<TDataSet*>(dataset);
        if (!ds)
            throw Exception(QStringLiteral("%1: Datenmenge %2 nicht gefunden").arg(formClass, dataset));
        ds->Locate(field, value);
    };
    if (table == u"dbupdates") {
        // An open update window is used again; a new one is created only when none is found. It is
        // searched first and then brought to the front.
        auto* form = qobject_cast<TFormDBUpdates*>(UModulFunctions::FindModule(&TFormDBUpdates::staticMetaObject, true));
        if (!form)
            form = UModulFunctions::CreateOrGetModule<TFormDBUpdates>();
        form->SearchUpdate(q->FieldValue(QStringLiteral("upd_id")).toString());
        form->show();
        form->raise();
    } else if (table == u"text0") {
        QWidget* form = UModulFunctions::StartModule(QStringLiteral("Halvek.M"), QStringLiteral("TRANSLATE"), QStringLiteral("TFormTranslate"), {});
        locate(form, QStringLiteral("TFormTranslate"), QStringLiteral("sqlSmallText"), QStringLiteral("t_nr"), q->FieldValue(QStringLiteral("t_nr")));
    } else if (table == u"mainmenu") {
        HauptFormAbstract* main = HauptFormAbstract::Instance();
        if (!main || !main->MainMenuForm())
            TavrinUtils::RaiseCriticalError(QStringLiteral("kein Hauptmenü vorhanden"));
        TFormMainMenuAbstract* menu = main->MainMenuForm();
        // The menu must stand on the entry before editing starts, because EditCurrentEntry works
        // on the current one. Only then can the edit window be found and positioned.
        menu->LocateMenuId(q->FieldValue(QStringLiteral("mm_id")).toInt());
        menu->EditCurrentEntry();
        locate(UModulFunctions::FindModule(QStringLiteral("TFormMainMenuEdit"), true), QStringLiteral("TFormMainMenuEdit"), QStringLiteral("SqlMainMenu"), QStringLiteral("mm_id"),
               q->FieldValue(QStringLiteral("mm_id")));
    } else if (table == u"runtimeforms") {
        // The module starts with its palette window, while the list of forms is a window of its
        // own and is looked up separately.
        UModulFunctions::StartModule(QStringLiteral("MARBECK.M"), QStringLiteral("CreateRTF"), QStringLiteral("TfrmPalette"), {});
        locate(UModulFunctions::FindModule(QStringLiteral("TFormForms"), true), QStringLiteral("TFormForms"), QStringLiteral("QueryForms"), QStringLiteral("rtf_id"),
               q->FieldValue(QStringLiteral("rtf_id")));
    } else if (table == u"f2standard") {
        QWidget* form = UModulFunctions::StartModule(QStringLiteral("Halvek.M"), QStringLiteral("F2STANDARD"), QStringLiteral("TFormStandardF2"), {});
        locate(form, QStringLiteral("TFormStandardF2"), QStringLiteral("QueryF2Standard"), QStringLiteral("f2s_name"), q->FieldValue(QStringLiteral("f2s_name")));
    } else if (table == u"f2poss") {
        TF2EditForm* editor = nullptr;
        for (TForm* f : UModulFunctions::ModuleWindows(&TF2EditForm::staticMetaObject)) {
            auto* e = qobject_cast<TF2EditForm*>(f);
            if (e && e->isVisible() && !e->F2Poss->Params().isEmpty() && e->F2Poss->Params().first().AsString() != u"%%") {
                editor = e;
                break;
            }
        }
        if (!editor) {
            TQorQuery2 mm;
            mm.SetSQL(QStringLiteral("SELECT * FROM mainmenu WHERE mm_id = :mmid"));
            mm.ParamByName(QStringLiteral("mmid")).SetValue(2710);
            mm.Open(false);
            if (mm.IsEmpty())
                throw Exception(QStringLiteral("Haupmenüeintrag mm_id=%1 nicht gefunden.").arg(2710));
            // The main menu's entry opens the editor over every module.
            editor = TF2EditForm::Open(QStringLiteral("%"));
        }
        // Whether found or newly opened, the editor is shown first and then positioned on the
        // entry by its f2_id.
        editor->show();
        editor->raise();
        editor->F2Poss->Locate(QStringLiteral("f2_id"), q->FieldValue(QStringLiteral("f2_id")));
    } else if (table == u"reports") {
        TPrintForm* print = TPrintForm::Print(QStringLiteral("%"));
        // The list shows no r_id (a local key); its stamp names the same report.
        print->QorReport1->Locate(QStringLiteral("r_stamp"), q->FieldValue(QStringLiteral("r_stamp")));
    } else if (table == u"systemsqlstatement") {
        QWidget* form = UModulFunctions::StartModule(QStringLiteral("Halvek.M"), QStringLiteral("EditTable"), QStringLiteral("TFormEditTable"),
                                                     {QStringLiteral("MENUID=15448")});
        // The stamp is handed over as a date and time, not as text, so that it is compared by
        // value.
        locate(form, QStringLiteral("TFormEditTable"), QStringLiteral("ServSqlEditTable"), QStringLiteral("sql_stamp"), q->FieldValue(QStringLiteral("sql_stamp")).toDateTime());
    }
}
