// The UI-text window: the German page, the page of all languages and fields, the number
// ranges with the users' last numbers.
#include "System/UTranslate.h"

#include "Komponenten/Controls/QorGridExport.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/USysModule.h"
#include "System/LExportsHalvek.h"
#include "System/UFieldAliases.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Maintains the UI texts of table text0 in two editable views, German only and complete, plus a
// third page with the users' last numbers and the number ranges. Two datasets show the same table,
// so t_nr is the link between them: PageChanging carries it from page to page, and a post or
// delete in one flags the other for reading again. The constructor hooks the dataset events to
// methods that propose the next free number, ask about duplicates and turn deletes into marks.
// Mode box and number field hold the numbering state, which is loaded before the first page opens
// and saved on refresh of the users' list and on close. Changed texts reach the other windows when
// the form closes or Reload is pressed.
std::function<QWidget*(const QString& fileName, const QString& procName)> TFormTranslate::StartModule =
    [](const QString& fileName, const QString& procName) { return TavrinCommon::StartLibraryProc(fileName, procName); };

namespace {

// Ties the wait cursor to a scope, so early returns and exceptions, as in PageChanging, also
// switch it back.
struct THourGlass
{
    THourGlass() { TDM1::ScreenCursorSwitchToHoureGlass(true); }
    ~THourGlass() { TDM1::ScreenCursorSwitchToHoureGlass(false); }
};

// These are tab indexes, so they must match the order of the addTab calls in the constructor.
enum { kPageSmall = 0, kPageFull = 1, kPageRanges = 2 };

TServSQL2* makeSet(QObject* owner, const char* name, const char* statement)
{
    auto* set = new TServSQL2(owner);
    set->setObjectName(QString::fromLatin1(name));
    set->Set_StandardSQL(QString::fromLatin1(statement));
    // The query answers to the same name, so that other windows find the dataset by it.
    set->DataSetOf()->setObjectName(set->objectName());
    return set;
}

TQorGridView* makeGrid(QWidget* page, const char* name, TServSQL2* set)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new TQorGridView(page);
    grid->SetName(QString::fromLatin1(name));
    grid->SetDataSource(set);
    layout->addWidget(grid);
    return grid;
}

// Guards field reads: a closed or empty dataset has no current row from which a t_nr could be
// taken.
bool hasRow(const TServSQL2* set)
{
    return set->FGetActive() && !set->IsEmpty();
}

} // namespace

TFormTranslate::TFormTranslate(QObject* owner)
    : TModulForm(owner)
{
    setWindowTitle(QStringLiteral("Übersetzung/Oberfläche"));
    resize(1100, 700);
    TopLabel()->SetTextNr(3104);
    TopLabel()->SetHintTextNr(31076);
    TopLabel()->SetBtInsertOn(true);
    TopLabel()->SetBtPrintOn(false);

    sqlSmallText = makeSet(this, "sqlSmallText", "System.Text0.Short");
    sqlText0 = makeSet(this, "sqlText0", "System.Text0.Long");
    sqlLastNr = makeSet(this, "sqlLastNr", "System.Text0.LastNrs");
    sqlNumCircles = makeSet(this, "sqlNumCircles", "System.Text0.NumCircles");
    for (TServSQL2* set : {sqlSmallText, sqlText0}) {
        set->FSetSqlTable(QStringLiteral("text0"));
        set->SetKeyFields(QStringLiteral("t_nr"));
    }
    sqlNumCircles->DoReadOnly = true;
    sqlLastNr->SetKeyFields(QStringLiteral("UserName"));
    // The write statements come out of the database, so they are set just when a connection
    // exists. Insert and update share one statement that handles both cases.
    if (DM1 && DM1->Connected()) {
        TQorDatabase& db = DM1->GetQorDatabase();
        const QString write = db.StandardSQL_Get(QStringLiteral("System.Text0.LastNrs.InsertOrUpdate"));
        sqlLastNr->SetInsertSQL(write);
        sqlLastNr->SetUpdateSQL(write);
        sqlLastNr->SetDeleteSQL(db.StandardSQL_Get(QStringLiteral("System.Text0.LastNrs.Delete")));
    }

    PCMain = new QTabWidget(ClientArea());
    PCMain->setObjectName(QStringLiteral("PCMain"));
    tsSmallText = new QWidget(PCMain);
    tsFullText = new QWidget(PCMain);
    tsNumCircle = new QWidget(PCMain);
    PCMain->addTab(tsSmallText, QStringLiteral("Deutsch"));
    PCMain->addTab(tsFullText, QStringLiteral("Alle Sprachen und Felder"));
    PCMain->addTab(tsNumCircle, QStringLiteral("Nummernbereiche"));
    GridSmallText = makeGrid(tsSmallText, "GridSmallText", sqlSmallText);
    GridText0 = makeGrid(tsFullText, "GridText0", sqlText0);
    {
        // This page is not built by makeGrid because two grids share it below the label; the
        // stretch factors 1 and 2 give the ranges twice the users' share of the height.
        auto* layout = new QVBoxLayout(tsNumCircle);
        layout->setContentsMargins(0, 0, 0, 0);
        lbLastNr = new QLabel(tsNumCircle);
        lbLastNr->setObjectName(QStringLiteral("lbLastNr"));
        lbLastNr->setTextFormat(Qt::PlainText);
        lbLastNr->setText(QStringLiteral("Benutzer mit existierendem Setting \"Text0_LastTextNr~...\" und DB-übergreifend auch in Registry"));
        layout->addWidget(lbLastNr);
        auto* range = new QHBoxLayout;
        for (const char* pattern : {"TEXT0: ###", "TEXT0: ### ENDE"}) {
            auto* e = new QLineEdit(QString::fromLatin1(pattern), tsNumCircle);
            e->setReadOnly(true);
            range->addWidget(e);
        }
        layout->addLayout(range);
        GridLastNr = new TQorGridView(tsNumCircle);
        GridLastNr->SetName(QStringLiteral("GridLastNr"));
        GridLastNr->SetDataSource(sqlLastNr);
        layout->addWidget(GridLastNr, 1);
        GridNumCircles = new TQorGridView(tsNumCircle);
        GridNumCircles->SetName(QStringLiteral("GridNumCircles"));
        GridNumCircles->SetDataSource(sqlNumCircles);
        GridNumCircles->Options().Editing = false;
        GridNumCircles->OptionsChanged();
        layout->addWidget(GridNumCircles, 2);
        // Mouse events of a scroll area arrive at its viewport, so the filter sits there and not
        // on the grid; eventFilter compares against the same two viewports.
        GridLastNr->viewport()->installEventFilter(this);
        GridNumCircles->viewport()->installEventFilter(this);
    }
    ClientLayout()->addWidget(PCMain, 1);

    btReload = ToolBar()->addAction(QStringLiteral("Reload"));
    btReload->setObjectName(QStringLiteral("btReload"));
    btReload->setToolTip(TavrinCommon::makeText(17003, QStringLiteral("Texte neu laden")));
    btSync = ToolBar()->addAction(QStringLiteral("Sync"));
    btSync->setObjectName(QStringLiteral("btSync"));
    btSync->setToolTip(TavrinCommon::makeText(3252, QStringLiteral("Synchronisation")));
    btExport = ToolBar()->addAction(QStringLiteral("Excel"));
    btExport->setObjectName(QStringLiteral("btExport"));
    btExport->setToolTip(TavrinCommon::makeText(5244, QStringLiteral("Export")));
    ConnectGuarded(btReload, &QAction::triggered, this, [this] { ReloadTexts(); });
    ConnectGuarded(btSync, &QAction::triggered, this, [this] { SyncClick(); });
    ConnectGuarded(btExport, &QAction::triggered, this, [this] { ExportClick(); });

    cbTextNrMode = new QComboBox(this);
    cbTextNrMode->setObjectName(QStringLiteral("cbTextNrMode"));
    cbTextNrMode->addItems({QStringLiteral("Inaktiv"), QStringLiteral("Aktuell + X"), QStringLiteral("Bereich + X")});
    cbTextNrMode->setToolTip(QStringLiteral("Sucht die nächste freie TextNr, beginnend an der ausgewählen Stelle"));
    edLastTextNr = new QLineEdit(this);
    edLastTextNr->setObjectName(QStringLiteral("edLastTextNr"));
    edLastTextNr->setAlignment(Qt::AlignCenter);
    // The upper bound is the largest int, so typed numbers fit the later toInt(). The validator
    // checks typing, not setText(); an empty field converts to 0.
    edLastTextNr->setValidator(new QIntValidator(0, 2147483647, edLastTextNr));
    edLastTextNr->setToolTip(QStringLiteral("Zuletzt erstellte Nummer:\nWenn Funktion aktiviert, dann wird beim nächsten INSERT die "
                                            "nachfolgende Text-Nummer automatisch übernommen."));
    t_nr = new QLineEdit(this);
    t_nr->setObjectName(QStringLiteral("t_nr"));
    t_nr->setToolTip(QStringLiteral("siehe Halvek TRANSLATE > für Parameter aus StartModulByClass"));
    // Not an input for the user: the hidden field keeps the t_nr parameter with which the
    // TRANSLATE entry opened the window.
    t_nr->hide();
    StatusBar()->addWidget(cbTextNrMode);
    StatusBar()->addWidget(edLastTextNr);
    ConnectGuarded(cbTextNrMode, &QComboBox::currentIndexChanged, this, [this] { cbTextNrModeChange(); });

    // Events of the two text datasets.
    const auto wire = [this](TServSQL2* set, TQorGridView* grid) {
        TDataSet* ds = set->DataSetOf();
        ds->BeforeEdit = [this, set](TDataSet&) { BeforeEdit(set); };
        ds->AfterInsert = [this, set, grid](TDataSet&) { AfterInsert(set, grid); };
        ds->BeforePost = [this, set](TDataSet&) { BeforePost(set); };
        ds->AfterPost = [this, set, grid](TDataSet&) { AfterPost(set, grid); };
        ds->BeforeDelete = [this, set](TDataSet&) { BeforeDelete(set); };
        ds->AfterDelete = [this, set](TDataSet&) { AfterDelete(set); };
        // LoadTextSet either opens or refreshes, so both events clear the reload flag of the
        // dataset concerned.
        ds->AfterOpen = [this, set](TDataSet&) { (set == sqlSmallText ? FReloadSmallText : FReloadFullText) = false; };
        ds->AfterRefresh = [this, set](TDataSet&) { (set == sqlSmallText ? FReloadSmallText : FReloadFullText) = false; };
        grid->OnCustomDrawCell = [this](TGridBandedView&, TGridCellDrawInfo& info, bool& done) { DrawSyncState(info, done); };
    };
    wire(sqlSmallText, GridSmallText);
    wire(sqlText0, GridText0);
    // The two pages differ before an insert: the German one just remembers the current number, the
    // full one may also move to the place where the new number belongs.
    sqlSmallText->DataSetOf()->BeforeInsert = [this](TDataSet&) { BeforeEdit(sqlSmallText); };
    sqlText0->DataSetOf()->BeforeInsert = [this](TDataSet&) { BeforeInsertFull(); };
    // The ranges are read together with the users' list: opening sqlLastNr is enough to reopen
    // sqlNumCircles and clear the flag, and PageChanging relies on that.
    sqlLastNr->DataSetOf()->AfterOpen = [this](TDataSet&) {
        sqlNumCircles->Close();
        sqlNumCircles->OpenTable();
        FReloadNumCircle = false;
    };
    // Saving comes before the re-read, so that the refreshed list can already contain the number
    // just stored.
    sqlLastNr->DataSetOf()->BeforeRefresh = [this](TDataSet&) { TextSettingsSave(); };

    // Opening.
    TopLabel()->SetBtInfoOn(false);
    // Must precede any page change: the ranges page saves mode and number, and would otherwise
    // store the still empty controls.
    TextSettingsLoad();
    // Connected after the tabs exist, because adding the first tab already emits currentChanged.
    // The first page is therefore opened by the explicit call that follows.
    ConnectGuarded(PCMain, &QTabWidget::currentChanged, this, [this](int index) { PageChanging(index); });
    PageChanging(kPageSmall);
}

TFormTranslate::~TFormTranslate() = default;

TServSQL2* TFormTranslate::VisibleTextSet() const
{
    // On the ranges page the answer is the German dataset, so callers get a text dataset there
    // too.
    return PCMain->currentIndex() == kPageFull ? sqlText0 : sqlSmallText;
}

// Goes by m_page, not by the tab: when currentChanged arrives the tab has already switched, while
// m_page still names the page being left. Without a row there, or when coming from the ranges
// page, the German dataset is asked first, then the full one; 0 means no number at all.
int TFormTranslate::CurrentNumber() const
{
    if (m_page == kPageSmall && hasRow(sqlSmallText))
        return sqlSmallText->AsInteger(QStringLiteral("t_nr"));
    if (m_page == kPageFull && hasRow(sqlText0))
        return sqlText0->AsInteger(QStringLiteral("t_nr"));
    if (hasRow(sqlSmallText))
        return sqlSmallText->AsInteger(QStringLiteral("t_nr"));
    if (hasRow(sqlText0))
        return sqlText0->AsInteger(QStringLiteral("t_nr"));
    return 0;
}

void TFormTranslate::LoadTextSet(TServSQL2* set, TQorGridView* grid)
{
    // Set before both ways of reading, since the statement takes the deletion marker as a
    // parameter.
    set->ParamByName(QStringLiteral("Text0Deleted")).SetValue(QString::fromLatin1(UTranslate::kDeleted));
    if (set->FGetActive())
        set->Refresh();
    else
        set->OpenTable();
    // Columns are created on the first load alone, so later reloads leave the grid's column layout
    // as it is.
    if (grid->ColumnCount() == 0) {
        grid->CreateAllColumns();
        for (int i = 0; i < grid->ColumnCount(); ++i) {
            TGridColumn& c = grid->Column(i);
            const QString f = c.FieldName.toLower();
            // Technical columns stay in the grid but hidden; the comparison uses the lower-cased
            // field name.
            if (f.startsWith(QLatin1String("qor")) || f.endsWith(QLatin1String("_qorbold")) || f == QLatin1String("dbrid"))
                c.Visible = false;
            if (f == QLatin1String("sync_state") || f == QLatin1String("fa_fieldname_string_agg")) {
                c.Editable = false;
                // Just wide enough for the small image that DrawSyncState paints in place of the
                // value.
                if (f == QLatin1String("sync_state"))
                    c.Width = 24;
            }
        }
        grid->ItemsChanged();
    }
}

// Searches twice: a row hidden by the grid's filter can be missed the first time, so the filter is
// cleared and the search repeated. A filter is thus given up only when it is in the way. False
// also when the dataset is closed.
bool TFormTranslate::LocateNr(TServSQL2* set, TQorGridView* grid, int nr)
{
    if (!set->FGetActive())
        return false;
    if (set->Locate(QStringLiteral("t_nr"), nr))
        return true;
    grid->FilterClear();
    return set->Locate(QStringLiteral("t_nr"), nr);
}

void TFormTranslate::PageChanging(int newIndex)
{
    THourGlass wait;
    // Read before m_page changes, because CurrentNumber depends on the page being left.
    const int nr = CurrentNumber();
    // The other text page follows the number, or is read again when it lacks it.
    if (m_page == kPageSmall && sqlText0->FGetActive() && nr != 0
        && !(hasRow(sqlText0) && sqlText0->AsInteger(QStringLiteral("t_nr")) == nr))
        FReloadFullText = !sqlText0->Locate(QStringLiteral("t_nr"), nr) || FReloadFullText;
    // The same in the other direction. Locate stands left of the ||, so the cursor moves even when
    // the flag is already set. Example: leaving the full page on 3104, with 3104 missing in the
    // German dataset, Locate fails, the flag becomes true and the German page is read again below.
    if (m_page == kPageFull && sqlSmallText->FGetActive() && nr != 0
        && !(hasRow(sqlSmallText) && sqlSmallText->AsInteger(QStringLiteral("t_nr")) == nr))
        FReloadSmallText = !sqlSmallText->Locate(QStringLiteral("t_nr"), nr) || FReloadSmallText;
    m_page = newIndex;
    // Callers such as ShowPage arrive with the old tab still in front. The signal is blocked
    // because setCurrentIndex would otherwise enter this method a second time.
    if (PCMain->currentIndex() != newIndex) {
        QSignalBlocker block(PCMain);
        PCMain->setCurrentIndex(newIndex);
    }
    if (newIndex == kPageSmall || newIndex == kPageFull) {
        TServSQL2* set = newIndex == kPageSmall ? sqlSmallText : sqlText0;
        TQorGridView* grid = newIndex == kPageSmall ? GridSmallText : GridText0;
        TopLabel()->SetDataSource(set);
        TopLabel()->SetQorDBGrid(grid);
        if (set->IsEmpty() || (newIndex == kPageSmall ? FReloadSmallText : FReloadFullText))
            LoadTextSet(set, grid);
        // Needed after the load as well, since the number may have become available just through
        // it.
        if (nr != 0)
            set->Locate(QStringLiteral("t_nr"), nr);
        return;
    }
    TopLabel()->SetDataSource(sqlLastNr);
    TopLabel()->SetQorDBGrid(GridLastNr);
    if (sqlNumCircles->IsEmpty() || FReloadNumCircle) {
        // The order counts: save, close, open. The open then reads what was stored and, through
        // AfterOpen, fills the ranges, so both datasets are open when the columns are created.
        TextSettingsSave();
        sqlLastNr->Close();
        sqlLastNr->OpenTable();
        if (GridLastNr->ColumnCount() == 0) {
            GridLastNr->CreateAllColumns();
            GridNumCircles->CreateAllColumns();
            for (TQorGridView* g : {GridLastNr, GridNumCircles}) {
                for (int i = 0; i < g->ColumnCount(); ++i)
                    if (g->Column(i).FieldName.contains(QLatin1String("qor"), Qt::CaseInsensitive))
                        g->Column(i).Visible = false;
                g->ItemsChanged();
            }
        }
    }
    // Done on each visit, also when the lists were not read again, so the login's own row is the
    // current one.
    if (DM1)
        sqlLastNr->LocateIC(QStringLiteral("UserName"), DM1->FGetUsername());
}

void TFormTranslate::ShowPage(int index)
{
    PageChanging(index);
}

bool TFormTranslate::SelectLastNr(int nr)
{
    if (nr <= 0)
        nr = edLastTextNr->text().trimmed().toInt();
    TServSQL2* set = VisibleTextSet();
    if (!set->FGetActive() || nr <= 0)
        return false;
    // With nr 3104 it tries 3104, 3103 and so on down to 3004; with nr 50 it ends at 1. A free
    // number thus leads to the closest text below it.
    for (int n = nr; n >= nr - 100 && n > 0; --n)
        if (set->Locate(QStringLiteral("t_nr"), n))
            return true;
    return false;
}

void TFormTranslate::cbTextNrModeChange()
{
    // A disabled field keeps its text, and TextSettingsSave still stores it with mode 0.
    edLastTextNr->setEnabled(cbTextNrMode->currentIndex() != 0);
}

void TFormTranslate::TextSettingsLoad()
{
    const UTranslate::TAutoTextNr v = UTranslate::LoadAutoTextNr();
    cbTextNrMode->setCurrentIndex(v.Mode());
    edLastTextNr->setText(v.Nr);
    // Called explicitly because the box starts at index 0: loading mode 0 changes nothing, emits
    // no signal and would leave the number field enabled.
    cbTextNrModeChange();
}

void TFormTranslate::TextSettingsSave()
{
    // In write mode the stored number stays untouched, for instance after the TRANSLATE entry has
    // jumped to a number given by its caller.
    if (TopLabel()->WriteMode())
        return;
    TServSQL2* set = VisibleTextSet();
    // Mode 2 keeps its number as the place in the chosen range; in modes 0 and 1 the number
    // follows the current row. With mode 1 on row 3104, mode 1 and number 3104 are saved.
    if (cbTextNrMode->currentIndex() != 2 && hasRow(set))
        edLastTextNr->setText(set->AsString(QStringLiteral("t_nr")));
    UTranslate::SaveAutoTextNr(cbTextNrMode->currentIndex(), edLastTextNr->text());
}

// Also serves as BeforeInsert of the German page. The number has to be taken now, because after
// the insert the current row is the new one; AfterInsert then searches onwards from it.
void TFormTranslate::BeforeEdit(TServSQL2* set)
{
    if (cbTextNrMode->currentIndex() != 2 && hasRow(set))
        edLastTextNr->setText(set->AsString(QStringLiteral("t_nr")));
}

void TFormTranslate::BeforeInsertFull()
{
    if (GridText0->isVisible())
        GridText0->setFocus();
    // In range mode the cursor first goes near the number to come: if 3110 is the next free one
    // and 3109 exists, the insert starts from 3109. The number field is not changed here, so
    // AfterInsert searches from the same start.
    if (cbTextNrMode->currentIndex() == 2) {
        const UTranslate::TNextNr next = UTranslate::GetNextNr(DM1->GetQorDatabase(), edLastTextNr->text().trimmed().toInt());
        if (!next.NextFreeNr.isNull())
            SelectLastNr(next.NextFreeNr.toInt());
    } else if (hasRow(sqlText0)) {
        edLastTextNr->setText(sqlText0->AsString(QStringLiteral("t_nr")));
    }
}

void TFormTranslate::AfterInsert(TServSQL2* set, TQorGridView* grid)
{
    // Ends write mode, so that TextSettingsSave stores the number again from here on.
    TopLabel()->SetWriteMode(false);
    // -1 stands for no proposed number; AfterPost then leaves the number field alone.
    FAutoTextNr = -1;
    const int mode = cbTextNrMode->currentIndex();
    if (mode == 1 || mode == 2) {
        const UTranslate::TNextNr next = UTranslate::GetNextNr(DM1->GetQorDatabase(), edLastTextNr->text().trimmed().toInt());
        set->SetValue(QStringLiteral("t_nr"), next.NextFreeNr);
        // The number is filled in despite the warning. If the next range mark is 3150 and the next
        // free number 3151, the range is full and 3151 already lies outside it.
        if (mode == 2 && next.PassedRangeEnd())
            TavrinUtils::RaiseQuestionBtn(QStringLiteral("ACHTUNG, Ende dieses Nummernbereichs erreicht.\nNeue Nummer liegt bereits außerhalb."),
                                          QStringLiteral("Close"), mbClose, mtWarning);
    }
    const QVariant nr = set->AsVariant(QStringLiteral("t_nr"));
    const QString focusField = nr.isNull() ? QStringLiteral("t_feld0") : QStringLiteral("t_nr");
    if (!nr.isNull())
        FAutoTextNr = nr.toInt();
    if (TGridColumn* c = grid->ColumnByFieldName(focusField))
        grid->SetFocusedColumn(grid->ColumnIndex(c));
}

void TFormTranslate::BeforePost(TServSQL2* set)
{
    // Kept for AfterPost, which must find the row again even if the dataset stands elsewhere by
    // then.
    FSavedTextNr = set->AsInteger(QStringLiteral("t_nr"));
    const QString text = set->AsString(QStringLiteral("t_feld0"));
    // Every text marked as deleted has this same content, so the duplicate question would come up
    // for each further one.
    if (text == QLatin1String(UTranslate::kDeleted))
        return;
    // Abort() stops the post when the user declines, so the row is not written.
    if (UTranslate::DuplicateText(DM1->GetQorDatabase(), FSavedTextNr, text)
        && !TavrinUtils::RaiseQuestion(QStringLiteral("Dieser Text existiert bereits. Soll wirklich gespeichert werden?"), false))
        Abort();
}

void TFormTranslate::AfterPost(TServSQL2* set, TQorGridView* grid)
{
    // The number field advances if the proposed number was kept. Proposed 3105 and saved as 3105
    // makes the next search start at 3105; if the user typed 4000 instead, the field stays as it
    // was.
    if (FAutoTextNr >= 0 && FAutoTextNr == FSavedTextNr)
        edLastTextNr->setText(QString::number(FSavedTextNr));
    const int row = grid->FocusedRow();
    // The saved row may no longer be current, or a filter may hide it. LocateNr clears the filter
    // if needed, and the message appears when even that does not find the number.
    if (!(row >= 0 && hasRow(set) && set->AsInteger(QStringLiteral("t_nr")) == FSavedTextNr)) {
        if (!LocateNr(set, grid, FSavedTextNr))
            TavrinUtils::RaiseErrorIgnore(
                QStringLiteral("Probleme beim Speichern des Textes: t_nr %1 nach Speichern nicht gefunden").arg(FSavedTextNr));
    }
    FModified = true;
    // The dataset that was not edited now holds old data; it is read again when its page is next
    // opened, not at once. The ranges depend on the texts too.
    if (set == sqlSmallText)
        FReloadFullText = true;
    else
        FReloadSmallText = true;
    FReloadNumCircle = true;
    TopLabel()->SetWriteMode(false);
}

void TFormTranslate::BeforeDelete(TServSQL2* set)
{
    const bool deleted = set->AsString(QStringLiteral("t_feld0")) == QLatin1String(UTranslate::kDeleted);
    // Instead of removing the row, its text is replaced by the marker and Abort() cancels the
    // delete. The row is left in edit state, so the marker is written with the next post, where
    // BeforePost skips the duplicate check. If the answer is false, the real delete goes on and
    // AfterDelete follows.
    if (TavrinUtils::RaiseDeleteMarkable(deleted)) {
        set->Edit();
        set->SetValue(QStringLiteral("t_feld0"), QString::fromLatin1(UTranslate::kDeleted));
        Abort();
    }
}

void TFormTranslate::AfterDelete(TServSQL2* set)
{
    FModified = true;
    if (set == sqlSmallText)
        FReloadFullText = true;
    else
        FReloadSmallText = true;
    FReloadNumCircle = true;
}

void TFormTranslate::ReloadTexts()
{
    THourGlass wait;
    // The texts are loaded before the event goes out, so windows reacting to it can already use
    // the new ones.
    TDM1::ReloadTextX();
    TModulForm::SendReloadEvent(QStringLiteral("LANG"));
}

void TFormTranslate::SyncClick()
{
    StartModule(QStringLiteral("HALVEK.M"), QStringLiteral("EXPIMP"));
}

void TFormTranslate::ExportClick()
{
    // From the ranges page the German grid is exported.
    TQorGridView* grid = PCMain->currentIndex() == kPageFull ? GridText0 : GridSmallText;
    if (!RtlDialog::RaiseSaveDialog(this, QString::fromLatin1(metaObject()->className()), QString::fromLatin1(metaObject()->className()),
                                    QStringLiteral("xlsx"), {}, QStringLiteral("Excel (*.xlsx)|*.xlsx"), {}, false))
        return;
    const QString written = QorGridExport::ExportViewToXlsx(*grid, RtlDialog::RaiseDialogFileName);
    TavrinCommon::DoExecute(written, {}, false);
}

void TFormTranslate::GridNumCirclesDblClick(bool users)
{
    TQorDatabase& db = DM1->GetQorDatabase();
    int nr = 0;
    if (users) {
        if (!hasRow(sqlLastNr))
            return;
        // The stored number need not have a text any more, so the highest one at or below it is
        // used. A LastNr that is not a number counts as 0.
        nr = UTranslate::LastNrAtOrBelow(db, sqlLastNr->AsString(QStringLiteral("LastNr")).trimmed().toInt());
    } else {
        if (!hasRow(sqlNumCircles))
            return;
        nr = UTranslate::RangeTargetNr(db, sqlNumCircles->AsVariant(QStringLiteral("start_group")),
                                       sqlNumCircles->AsInteger(QStringLiteral("start_nr")), sqlNumCircles->AsInteger(QStringLiteral("end_nr")),
                                       sqlNumCircles->AsVariant(QStringLiteral("end_group")));
    }
    // The filter goes first, since it could hide the target from the Locate calls.
    GridSmallText->FilterClear();
    if (!sqlSmallText->FGetActive())
        LoadTextSet(sqlSmallText, GridSmallText);
    // A miss can mean that the loaded data is older than the number, so the dataset is read once
    // more before the second try.
    if (!sqlSmallText->Locate(QStringLiteral("t_nr"), nr)) {
        LoadTextSet(sqlSmallText, GridSmallText);
        sqlSmallText->Locate(QStringLiteral("t_nr"), nr);
    }
    // Must follow the Locate: coming from the ranges page, PageChanging takes the number of the
    // German row and restores it even if it has to reload.
    PageChanging(kPageSmall);
    // A range becomes the start for new numbers. With numbering inactive, mode 2 is switched on,
    // which also enables the number field; modes 1 and 2 stay. A user's row changes neither.
    if (!users) {
        edLastTextNr->setText(QString::number(nr));
        if (cbTextNrMode->currentIndex() == 0)
            cbTextNrMode->setCurrentIndex(2);
    }
    // Write mode has to be off before the refresh, because BeforeRefresh calls TextSettingsSave,
    // which does nothing in write mode.
    TopLabel()->SetWriteMode(false);
    if (sqlLastNr->FGetActive())
        sqlLastNr->Refresh();
}

void TFormTranslate::DrawSyncState(TGridCellDrawInfo& info, bool& done)
{
    // Other columns return with done untouched and keep their normal drawing.
    if (!info.Item || info.Item->FieldName.compare(QLatin1String("sync_state"), Qt::CaseInsensitive) != 0)
        return;
    // Background, image, focus, in this order, so the image is not painted over and the focus
    // stays visible on top.
    TGridBandedView::DefaultDrawCell(*info.Canvas, info, gdpBackground);
    const int image = UFieldAliases::SyncStateImage(info.Value);
    // A negative index means no image. The image list may be absent or shorter than the index, in
    // which case the cell shows just background and focus.
    if (image >= 0 && DMSys && DMSys->ImageListHot && image < DMSys->ImageListHot->Count())
        info.Canvas->drawPixmap(info.Bounds.topLeft() + QPoint(2, 2), DMSys->ImageListHot->Image(image));
    TGridBandedView::DefaultDrawCell(*info.Canvas, info, gdpFocus);
    done = true;
}

bool TFormTranslate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick
        && (watched == GridLastNr->viewport() || watched == GridNumCircles->viewport())) {
        const bool users = watched == GridLastNr->viewport();
        // Qt does not support exceptions passing through its event handlers, so the work runs
        // inside the boundary. Returning true keeps the grid from handling the double click as
        // well.
        EventBoundary::Run([this, users] { GridNumCirclesDblClick(users); });
        return true;
    }
    return TModulForm::eventFilter(watched, event);
}

void TFormTranslate::DoClose(TCloseAction& action)
{
    // Saved before the base class closes the form, while the datasets and controls can still be
    // read. The texts are reloaded just when something was posted or deleted.
    TextSettingsSave();
    if (FModified && m_closingByUser)
        ReloadTexts();
    TModulForm::DoClose(action);
}

namespace {

// A global object, so the entry is registered during static initialisation, before anyone can call
// it.
const LExportsHalvek::TEntryRegistration kTranslate("TRANSLATE", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = TForm::Create<TFormTranslate>(call.Owner());
    call.Show(form);
    const QString text = call.Value(QStringLiteral("t_nr")).trimmed();
    form->t_nr->setText(text);
    bool ok = false;
    // An empty or non-numeric parameter leaves ok false, and the window then goes to the
    // remembered number. With 3104 given and just 3103 present, it lands on 3103 and turns write
    // mode on, so closing without an insert or post does not replace the user's stored number.
    const int nr = text.toInt(&ok);
    if (ok && form->SelectLastNr(nr))
        form->TopLabel()->SetWriteMode(true);
    else
        form->SelectLastNr(0);
    return form;
});

} // namespace
