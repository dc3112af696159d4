// The main-menu editor window.
#include "System/UMainMenuEdit.h"

#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/USysModule.h"
#include "System/LExportsHalvek.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "outside/Nashek280/UMainMenuAbstract.h"
#include "outside/Pomrel280/UFormEditSQL.h"
#include "platform/data/DataSource.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// AfterScroll works out afresh for each of these columns whether it can be edited, because that
// depends on the action code of the current row.
const char* const kActionFields[] = {"mm_sql", "mm_macro", "mm_config", "mm_library", "mm_proc", "mm_formclassname"};
// The order must match the tabs added in the constructor (SQL, Config, Macro), since the tab index
// is used directly as the index here. A new tab also needs the bound 3 raised in MemoField and
// AfterScroll.
const char* const kMemoFields[] = {"mm_sql", "mm_config", "mm_macro"};
const char* const kBoldFields[] = {"mm_id", "mm_textno", "mm_text", "mmtext", "mm_action"};

// Compares whole names without regard to case: "MM_ID" matches "mm_id", but "mm_id2" does not.
bool isOneOf(const QString& field, std::initializer_list<const char*> list)
{
    for (const char* f : list)
        if (field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// The dataset opens only after the timer, labels, memo and grid exist, because the scroll handler
// touches all of them.
TFormMainMenuEdit::TFormMainMenuEdit(QObject* owner)
    : TModulForm(owner)
{
    setWindowTitle(QStringLiteral("Hauptmenü bearbeiten"));
    resize(1200, 700);
    TopLabel()->SetTextNr(17862);
    TopLabel()->SetHintTextNr(17863);
    TopLabel()->SetBtInsertOn(true);
    TopLabel()->SetBtRefreshOn(true);
    if (QToolButton* refresh = TopLabel()->Button(TTopLabelFrame::tbRefresh))
        refresh->setToolTip(refresh->toolTip() + QStringLiteral("\n\nAktualisiert ebenfalls das Hauptmenü."));

    SqlMainMenu = new TQorMainMenuSql(this);
    SqlMainMenu->SetUpdatingTable(QStringLiteral("mainmenu"));
    DsMainMenu = new TDataSource(this);
    DsMainMenu->SetDataSet(SqlMainMenu);
    SqlMainMenu->BeforeInsert = [this](TDataSet&) { BeforeInsert(); };
    SqlMainMenu->AfterInsert = [this](TDataSet&) { AfterInsert(); };
    SqlMainMenu->BeforeEdit = [this](TDataSet&) { BeforeEdit(); };
    SqlMainMenu->BeforePost = [this](TDataSet&) { BeforePost(); };
    SqlMainMenu->AfterPost = [this](TDataSet&) { AfterPost(); };
    SqlMainMenu->BeforeDelete = [this](TDataSet&) { BeforeDelete(); };
    // The host is reloaded here anyway; a sync still pending would fold up its tree again shortly
    // afterwards.
    SqlMainMenu->AfterRefresh = [this](TDataSet&) {
        SyncTimer->stop();
        if (TFormMainMenuAbstract* host = HostMenu())
            host->RefreshMenu();
    };

    // Single shot and restarted on each scroll, so running through many rows moves the host's menu
    // once, a second after the last step.
    SyncTimer = new QTimer(this);
    SyncTimer->setObjectName(QStringLiteral("SyncTimer"));
    SyncTimer->setSingleShot(true);
    SyncTimer->setInterval(1000);
    ConnectGuarded(SyncTimer, &QTimer::timeout, this, [this] { SyncTimerTimer(); });

    auto* splitter = new QSplitter(Qt::Vertical, ClientArea());
    GridMainMenuCX = new TQorGridView(splitter);
    GridMainMenuCX->SetName(QStringLiteral("GridMainMenuCX"));
    GridMainMenuCX->Options().CellEndEllipsis = true;
    GridMainMenuCX->OptionsChanged();
    GridMainMenuCX->OnCustomDrawCell = [this](TGridBandedView&, TGridCellDrawInfo& info, bool& done) { DrawCell(info, done); };
    auto* detail = new QWidget(splitter);
    auto* grid = new QGridLayout(detail);
    // Takes the pointer by reference so that it fills the member itself. Plain text keeps Qt from
    // reading angle brackets in a caption as markup.
    auto label = [&](QLabel*& l, const char* name, int row, int col) {
        l = new QLabel(detail);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        grid->addWidget(l, row, col);
    };
    label(lbAction, "lbAction", 0, 0);
    label(lbSql, "lbSql", 0, 1);
    label(lbProc, "lbProc", 0, 2);
    label(lbOptions, "lbOptions", 1, 0);
    // Moves the label from the single cell that label() gave it to one spanning all three columns.
    grid->addWidget(lbOptions, 1, 0, 1, 3);
    TabMemo = new QTabBar(detail);
    TabMemo->setObjectName(QStringLiteral("TabMemo"));
    TabMemo->addTab(QStringLiteral("SQL"));
    TabMemo->addTab(QStringLiteral("Config"));
    TabMemo->addTab(QStringLiteral("Macro"));
    TabMemo->setShape(QTabBar::RoundedWest);
    grid->addWidget(TabMemo, 2, 0);
    mm_sql = new QPlainTextEdit(detail);
    mm_sql->setObjectName(QStringLiteral("mm_sql"));
    mm_sql->setReadOnly(true);
    // Mouse events over the text arrive at the viewport, not at the edit itself, so the filter for
    // the double click has to sit there.
    mm_sql->viewport()->installEventFilter(this);
    grid->addWidget(mm_sql, 2, 1, 1, 2);
    ConnectGuarded(TabMemo, &QTabBar::currentChanged, this, [this] { ShowMemo(); });
    ClientLayout()->addWidget(splitter, 1);

    PopupMainMenu = new QMenu(this);
    PopupMainMenu->setObjectName(QStringLiteral("PopupMainMenu"));
    miSetIcon = PopupMainMenu->addAction(QStringLiteral("Bild zuweisen (24x24 Pixel)"));
    miDeleteIcon = PopupMainMenu->addAction(QStringLiteral("Bild entfernen (Default)"));
    PopupMainMenu->addSeparator();
    miRights = PopupMainMenu->addAction(TavrinCommon::makeText(5216, QStringLiteral("Berechtigungen")));
    ConnectGuarded(miSetIcon, &QAction::triggered, this, [this] {
        if (!RtlDialog::RaiseOpenDialog(this, QStringLiteral("Default"), QString(), QString(), QString(),
                                        QStringLiteral("PNG (*.png)|*.png|BMP (*.bmp)|*.bmp|Symbole (*.ico)|*.ico|JPG (*.jpg)|*.jpg"),
                                        QString(), false))
            return;
        SetIconClick(RtlDialog::RaiseDialogFileName);
    });
    ConnectGuarded(miDeleteIcon, &QAction::triggered, this, [this] { DeleteIconClick(); });
    ConnectGuarded(miRights, &QAction::triggered, this, [this] { RightsClick(); });
    GridMainMenuCX->SetPopupMenu(PopupMainMenu);

    // Creating: open without the after-scroll reaction, follow the host's entry, then attach it.
    SqlMainMenu->Open(false);
    // SetEditorOpen(true) is paired with the false in DoDestroy. An id of 0 means the host has no
    // current entry, and the editor then stays where it opened.
    if (TFormMainMenuAbstract* host = HostMenu()) {
        host->SetEditorOpen(true);
        if (const int id = host->SqlMainMenu()->CurrentMenuId())
            SqlMainMenu->LocateMenuId(id);
    }
    GridMainMenuCX->SetDataSource(DsMainMenu);
    BuildGrid();
    // Attached only now: during the locate above it would have started SyncTimer and sent the host
    // to the entry it had just supplied.
    SqlMainMenu->AfterScroll = [this](TDataSet&) { AfterScroll(true); };
    m_afterScrollOn = true;
    // A new action code changes which fields the row uses without any scrolling, so the panel and
    // the editable columns are worked out again. Changes without a field are ignored.
    DsMainMenu->OnDataChange = [this](TDataSource&, TField* field) {
        if (field && field->FieldName().compare(QLatin1String("mm_action"), Qt::CaseInsensitive) == 0)
            AfterScroll(true);
    };
    // False fills the panel without starting the timer, as the host needs no move yet.
    AfterScroll(false);
}

TFormMainMenuEdit::~TFormMainMenuEdit() = default;

// Looked up on each call and not kept, so callers must test for null: there may be no main form,
// or one without a menu window.
TFormMainMenuAbstract* TFormMainMenuEdit::HostMenu()
{
    HauptFormAbstract* main = HauptFormAbstract::Instance();
    return main ? main->MainMenuForm() : nullptr;
}

// With false the check only answers. The dataset hooks call it with true and ignore the result, so
// there a refusal has to come as an exception.
bool TFormMainMenuEdit::MayEdit()
{
    return CurrentRights().AdminCheck(false);
}

// Creates the columns from the open dataset, then adjusts them by field name. Needs SqlMainMenu
// open and the data source already set.
void TFormMainMenuEdit::BuildGrid()
{
    GridMainMenuCX->CreateAllColumns();
    const bool editing = MayEdit();
    GridMainMenuCX->Options().Editing = editing;
    GridMainMenuCX->OptionsChanged();
    for (int i = 0; i < GridMainMenuCX->ColumnCount(); ++i) {
        TGridColumn& c = GridMainMenuCX->Column(i);
        TField* field = SqlMainMenu->FindField(c.FieldName);
        const QString display = field ? field->DisplayLabel() : c.FieldName;
        c.AlternateCaption = display.isEmpty() ? c.FieldName : display;
        // Gives "Label (mm_text)" when the field has a label of its own, otherwise just the field
        // name.
        c.Hint = display != c.FieldName && !display.isEmpty() ? display + QStringLiteral(" (") + c.FieldName + u')' : c.FieldName;
        // The longer prefix is tested first: "mm_text" becomes "text", while testing "mm" first
        // would leave "_text". "mmtext" also becomes "text", and "mmp_id" becomes "p_id".
        QString caption = c.Caption.isEmpty() ? c.FieldName : c.Caption;
        if (caption.startsWith(QLatin1String("mm_"), Qt::CaseInsensitive))
            caption = caption.mid(3);
        else if (caption.startsWith(QLatin1String("mm"), Qt::CaseInsensitive))
            caption = caption.mid(2);
        c.Caption = caption;
        if (isOneOf(c.FieldName, {"mm_id", "fav_id", "usrbt_id", "mmp_id", "mmt_id"})) {
            c.Visible = true;
            c.VisibleForCustomization = true;
        }
        if (isOneOf(c.FieldName, {"mm_image", "mm_stamp", "dbrid"}))
            c.Editable = false;
        c.Sortable = false;
    }
    GridMainMenuCX->ItemsChanged();
}

// Gives an invalid QVariant for an unknown field or a closed dataset, so callers can read optional
// fields without a test.
QVariant TFormMainMenuEdit::Value(const QString& field) const
{
    TField* f = SqlMainMenu->FindField(field);
    return f && SqlMainMenu->Active() ? f->Value() : QVariant();
}

// Rights come first; only then do the row's action and the field's own content decide. The content
// counts because a field the action does not use stays editable while it is still filled.
bool TFormMainMenuEdit::ColumnEditable(const QString& fieldName) const
{
    if (!MayEdit())
        return false;
    return UMainMenuEdit::ColumnEditable(fieldName, Value(QStringLiteral("mm_action")), Value(fieldName));
}

// Without a current tab the index is -1, and the SQL field is used.
QString TFormMainMenuEdit::MemoField() const
{
    const int i = TabMemo->currentIndex();
    return QString::fromLatin1(kMemoFields[i >= 0 && i < 3 ? i : 0]);
}

void TFormMainMenuEdit::AfterScroll(bool fromDataSet)
{
    // The timer starts only while this window is active or the application has no active window. A
    // scroll made while another window is active does not move the host.
    if (fromDataSet) {
        SyncTimer->stop();
        QWidget* active = QApplication::activeWindow();
        if (!active || active == this)
            SyncTimer->start();
    }
    const QVariant action = Value(QStringLiteral("mm_action"));
    const UMainMenuEdit::TActionInfo info = UMainMenuEdit::ActionInfo(action);
    lbAction->setText(info.Action);
    lbSql->setText(info.Sql);
    lbProc->setText(info.Proc);
    lbOptions->setText(info.Options);
    if (TGridColumn* raw = GridMainMenuCX->ColumnByFieldName(QStringLiteral("mm_action"))) {
        // A code outside the known list has no proper caption, so the raw column is switched on.
        // Nothing here hides it again on later rows.
        if (info.Unknown && !raw->Visible) {
            raw->Visible = true;
            GridMainMenuCX->ItemsChanged();
        }
    }
    for (const char* f : kActionFields)
        if (TGridColumn* c = GridMainMenuCX->ColumnByFieldName(QString::fromLatin1(f)))
            c->Editable = ColumnEditable(QString::fromLatin1(f));
    for (int i = 0; i < 3; ++i) {
        const bool editable = ColumnEditable(QString::fromLatin1(kMemoFields[i]));
        QIcon icon;
        // Image 69 exists only in a list of at least 70 images; without it a locked tab simply has
        // no icon.
        if (!editable && DMSys && DMSys->ImageListHot && 69 < DMSys->ImageListHot->Count())
            icon = DMSys->ImageListHot->Icon(69);
        TabMemo->setTabIcon(i, icon);
        TabMemo->setTabData(i, editable);
    }
    ShowMemo();
}

// The memo itself is read-only; the background shows whether a double click leads to an editable
// field. Both colours come from the application palette, so the colour set for the previous row
// has no influence.
void TFormMainMenuEdit::ShowMemo()
{
    const QString field = MemoField();
    mm_sql->setPlainText(Value(field).toString());
    QPalette p = mm_sql->palette();
    p.setColor(QPalette::Base, ColumnEditable(field) ? QApplication::palette().color(QPalette::Base)
                                                      : QApplication::palette().color(QPalette::ToolTipBase));
    mm_sql->setPalette(p);
}

// The editor also opens for a locked field, with the second argument telling it so. The memo is
// filled again afterwards because it holds only a copy of the text.
void TFormMainMenuEdit::MemoDblClick()
{
    TField* field = SqlMainMenu->FindField(MemoField());
    if (!field)
        return;
    UFormEditSQL::EditSql(field, !ColumnEditable(MemoField()), QStringLiteral("SQL"));
    ShowMemo();
}

// Returning true swallows the double click, so the memo does not select a word as well. The
// handler runs in EventBoundary::Run because Qt does not support exceptions leaving an event
// handler.
bool TFormMainMenuEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mm_sql->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        EventBoundary::Run([this] { MemoDblClick(); });
        return true;
    }
    return TModulForm::eventFilter(watched, event);
}

// When the user leaves the window with a sync still pending, it runs at once, so the host shows
// the right entry without the delay.
void TFormMainMenuEdit::changeEvent(QEvent* event)
{
    TModulForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && SyncTimer->isActive())
        EventBoundary::Run([this] { SyncTimerTimer(); });
}

// Stops the timer itself because changeEvent calls this while it is still running. Collapsing
// comes before locating; the other way round the entry just found would be folded away.
void TFormMainMenuEdit::SyncTimerTimer()
{
    SyncTimer->stop();
    TFormMainMenuAbstract* host = HostMenu();
    if (!host)
        return;
    if (QTreeWidget* tree = host->MenuTree())
        tree->collapseAll();
    if (const int id = SqlMainMenu->CurrentMenuId())
        host->LocateMenuId(id);
}

void TFormMainMenuEdit::RefreshMenu()
{
    SqlMainMenu->RefreshKeepingEntry();
    // Stopped after the reload, since a scroll during it may have started the timer.
    SyncTimer->stop();
    if (TFormMainMenuAbstract* host = HostMenu())
        host->RefreshMenu();
}

// The parent is read before the insert, while the old row is still current, so the new entry
// becomes its sibling: on a row with mm_parent 12 it gets 12.
void TFormMainMenuEdit::BeforeInsert()
{
    CurrentRights().AdminCheck(true);
    FCurrentParent = SqlMainMenu->Active() && !SqlMainMenu->IsEmpty() ? Value(QStringLiteral("mm_parent")) : QVariant();
    // A null of type int is null but still valid. AfterPost tests isValid, so an insert without a
    // parent still counts as an insert.
    if (!FCurrentParent.isValid())
        FCurrentParent = QVariant(QMetaType::fromType<int>());
}

void TFormMainMenuEdit::AfterInsert()
{
    SqlMainMenu->FieldByName(QStringLiteral("mm_parent"))->SetValue(FCurrentParent);
    m_inserted = true;
}

// Clears what an earlier insert left behind, so that AfterPost does not take this edit for a new
// entry.
void TFormMainMenuEdit::BeforeEdit()
{
    CurrentRights().AdminCheck(true);
    FCurrentParent = QVariant();
    m_inserted = false;
}

void TFormMainMenuEdit::BeforePost()
{
    CurrentRights().AdminCheck(true);
    UMainMenuEdit::CheckLibraryName(Value(QStringLiteral("mm_library")));
    const QVariant action = Value(QStringLiteral("mm_action"));
    const QVariant normalized = UMainMenuEdit::NormalizedAction(action, Value(QStringLiteral("mm_proc")));
    // Null and 0 both give 0 from toInt, so the null state is compared separately. Action 0
    // without a procedure becomes Null and is written; an unchanged value is not.
    if (normalized.isNull() != action.isNull() || (!action.isNull() && normalized.toInt() != action.toInt()))
        SqlMainMenu->FieldByName(QStringLiteral("mm_action"))->SetValue(normalized);
}

void TFormMainMenuEdit::AfterPost()
{
    // Only a new entry makes the host reload and move to it. The cache below is refreshed after
    // edits too.
    if (m_inserted && FCurrentParent.isValid()) {
        const int id = SqlMainMenu->CurrentMenuId();
        if (TFormMainMenuAbstract* host = HostMenu()) {
            host->RefreshMenu();
            host->LocateMenuId(id);
        }
    }
    m_inserted = false;
    if (TQorDM_Gorvath* cache = QorDM_Gorvath())
        cache->RefreshCache(SqlMainMenu->UpdatingTable());
}

void TFormMainMenuEdit::BeforeDelete()
{
    CurrentRights().AdminCheck(true);
    // An entry already marked is really deleted. For others the user chooses: yes sets the mark
    // and Abort stops the delete, no lets the real delete go on.
    if (Value(QStringLiteral("mm_kunde")).toString() == QLatin1String(UMainMenuEdit::kDeleted))
        return;
    if (TavrinUtils::RaiseQuestion(TavrinCommon::makeText(17461, QStringLiteral("Eintrag nur als gelöscht markieren?")), false)) {
        SqlMainMenu->Edit();
        SqlMainMenu->FieldByName(QStringLiteral("mm_kunde"))->SetValue(QString::fromLatin1(UMainMenuEdit::kDeleted));
        if (TField* gray = SqlMainMenu->FindField(QStringLiteral("qorgray")))
            gray->SetValue(true);
        Abort();
    }
}

void TFormMainMenuEdit::SetIconClick(const QString& fileName)
{
    CurrentRights().AdminCheck(true);
    SqlMainMenu->SetIcon(fileName);
}

void TFormMainMenuEdit::DeleteIconClick()
{
    CurrentRights().AdminCheck(true);
    const QString caption = Value(QStringLiteral("mm_text")).toString();
    if (!TavrinUtils::RaiseQuestion(miDeleteIcon->text() + u' ' + caption + u'?', false))
        return;
    SqlMainMenu->DeleteIcon();
}

void TFormMainMenuEdit::RightsClick()
{
    CurrentRights().AdminCheck(true);
    const int id = SqlMainMenu->CurrentMenuId();
    if (id == 0)
        return;
    // The export changes the rights outside this dataset, so the rows are read again afterwards.
    UMainMenuEdit::EditMenuBerech(id);
    SqlMainMenu->RefreshKeepingEntry();
}

void TFormMainMenuEdit::DrawCell(TGridCellDrawInfo& info, bool& done)
{
    if (!info.Item)
        return;
    const QString field = info.Item->FieldName;
    // Reads from the row being drawn, whereas Value() reads the current row and would give each
    // line the same look.
    const auto recordValue = [&](const char* name) {
        TField* f = SqlMainMenu->FindField(QString::fromLatin1(name));
        return f && info.RecordIndex >= 0 ? SqlMainMenu->RecordValue(info.RecordIndex, *f) : QVariant();
    };
    const QVariant action = recordValue("mm_action");
    const QVariant proc = recordValue("mm_proc");
    if (UMainMenuEdit::FieldNotUsed(field, action)) {
        info.BrushColor = QApplication::palette().color(QPalette::ToolTipBase);
        info.FontColor = QColor(192, 192, 192);
    }
    if (UMainMenuEdit::IsNode(action, proc)) {
        for (const char* f : kBoldFields)
            if (field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
                info.Font.setBold(true);
    }
    // This column shows a picture instead of its number: background first, then the image, then
    // the focus frame on top. Setting done keeps the grid from drawing the number.
    if (field.compare(QLatin1String("sync_state"), Qt::CaseInsensitive) == 0) {
        TGridBandedView::DefaultDrawCell(*info.Canvas, info, gdpBackground);
        const QVariant state = info.Value;
        // 135 stands for Null and for codes outside -1 to 2: state 1 gives 296, state 5 stays at
        // 135. State 0 gives -1, which fails the test below, so no picture is drawn.
        int image = 135;
        if (!state.isNull()) {
            switch (state.toInt()) {
            case 2: image = 292; break;
            case 1: image = 296; break;
            case -1: image = 298; break;
            case 0: image = -1; break;
            default: break;
            }
        }
        if (image >= 0 && DMSys && DMSys->ImageListHot && image < DMSys->ImageListHot->Count())
            info.Canvas->drawPixmap(info.Bounds.topLeft() + QPoint(2, 2), DMSys->ImageListHot->Image(image));
        TGridBandedView::DefaultDrawCell(*info.Canvas, info, gdpFocus);
        done = true;
    }
}

void TFormMainMenuEdit::DoDestroy()
{
    SyncTimer->stop();
    if (TFormMainMenuAbstract* host = HostMenu()) {
        host->SetEditorOpen(false);
        // A host that is itself being destroyed must not load its menu again.
        if (!host->property("destroying").toBool())
            host->RefreshMenu();
    }
    TModulForm::DoDestroy();
}

namespace {

// Registered while static objects are constructed, so the entry name is known before the window is
// first called for.
const LExportsHalvek::TEntryRegistration kMainMenuEdit("DOFORMEDITMAINMENU", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = TForm::Create<TFormMainMenuEdit>(call.Owner());
    call.Show(form);
    return form;
});

} // namespace
