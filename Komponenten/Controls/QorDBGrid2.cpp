/*
 * Combines a stack of grid views and a navigator bar in one widget and adds services around the
 * view on top: posting when the focus leaves, text search, F2 look-up buttons, editor windows,
 * context menus and stored column layouts. AddView must register a view first, since it puts the
 * view on the stack and installs the event filter that opens its menu. Methods without a view
 * argument usually reach the shown view through MyGrid, so their result depends on which view is
 * active. Menus of the grid and its views share one entry list, and layouts go to
 * TQorGridLayoutStore under a key of module, save name, owner and detail view.
 */
#include "Komponenten/Controls/QorDBGrid2.h"
#include "platform/grid/GridCellEditorFactory.h"

#include "Komponenten/Controls/QorDBControls.Navigator.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorControls.Find.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/TavrinUtils.Rtf.h"
#include "Komponenten/UFastSearch.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridBandedView.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Menus.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The F2 definitions of a module: its own rows and those shared by all forms of the
// editable-table and F2-register families; ##### is the module name as an SQL literal.
const char* const kF2Sql =
    "SELECT DISTINCT aeoeue_upper(feldname) AS feldname, fastf2, IFTHEN(fastf2, COALESCE(f2s_query, f2_query), NULL) AS f2_query, IFTHEN(fastf2, f2_filter, NULL) AS f2_filter \n"
    "FROM f2poss LEFT JOIN f2standard ON f2_standard = f2s_name \n"
    "WHERE (aeoeue_upper(modulname) = aeoeue_upper(#####) \n"
    "    OR (##### ILIKE 'TFormEditTable-%' AND modulname ILIKE 'TFormEditTable') \n"
    "    OR (##### ILIKE 'TFrameF2Register-%' AND modulname ILIKE 'TFrameF2Register')) \n"
    "  AND NOT f2_deleted";

const QString kButtons = QStringLiteral("Buttons");
const QString kOnButtonClick = QStringLiteral("OnButtonClick");
// The column handler's F2 handler, bound by the editor kit to the owning form.
const QString kF2ButtonCode = QStringLiteral("TQorColumnHandler.F2ButtonCode");

// Builds one element of an editor's "Buttons" list. Button("glyph", false) gives a map with Kind
// "glyph" and Visible false, the form in which ApplyF2ToColumn reads the list back.
QVariantMap Button(const QString& kind, bool visible = true)
{
    return QVariantMap{{QStringLiteral("Kind"), kind}, {QStringLiteral("Visible"), visible}};
}

// Does not return, so a caller may use a pointer without a further test once this call has guarded
// the null case.
[[noreturn]] void SilentAbort()
{
    Abort();
}

QString CaptionOf(const TField* field)
{
    return QorDBControls::MemoCaption(field);
}

// A handler may be given by name or by code address, and either one counts. ApplyF2ToColumn asks
// this first so that a handler already set on the column is kept.
bool HasButtonHandler(const TGridEditorDescription& ed)
{
    return !ed.Properties.value(kOnButtonClick).toString().isEmpty()
        || ed.Properties.value(QStringLiteral("OnButtonClickCode")).toULongLong() != 0;
}

} // namespace

// ------------------------------------------------------------------ popup-menu manager

TQorGridPopupMenus::TQorGridPopupMenus(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("PopupMenus"));
}

// Both the mask and the view must match exactly, unlike MenuFor, which tests a single bit. A null
// view looks for the entry that belongs to the grid itself. The result points into m_entries, so
// do not keep it across Add or Remove.
TQorGridPopupMenus::Entry* TQorGridPopupMenus::Find(quint32 hitTypes, const QWidget* view)
{
    for (Entry& e : m_entries)
        if (e.HitTypes == hitTypes && e.View.data() == view)
            return &e;
    return nullptr;
}

// Does not look for an existing entry, so callers try Find first to avoid duplicates. The menu
// starts as null, and MenuFor passes over the entry until the caller has set one.
TQorGridPopupMenus::Entry& TQorGridPopupMenus::Add(quint32 hitTypes, QWidget* view)
{
    m_entries.push_back(Entry{nullptr, hitTypes, view});
    return m_entries.back();
}

// Compares addresses, not contents, so the pointer must come from this list; any other pointer
// removes nothing. The loop ends right after the erase because the iterator is no longer valid
// then.
void TQorGridPopupMenus::Remove(const Entry* entry)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (&*it == entry) {
            m_entries.erase(it);
            return;
        }
}

// Searches twice so that a view's own menu wins over the grid's, whatever the order of the
// entries. The hit type is a bit position: type 4 gives 16, which matches an entry with mask 24
// (16 + 8) but not one with mask 8.
TPopupMenu* TQorGridPopupMenus::MenuFor(const QWidget* view, int hitType) const
{
    const quint32 bit = 1u << hitType;
    for (const Entry& e : m_entries)
        if (e.View && e.View.data() == view && (e.HitTypes & bit) && e.Menu)
            return e.Menu;
    // The fallback does not test the hit mask, so the grid's menu opens wherever in the view the
    // click landed.
    for (const Entry& e : m_entries)
        if (!e.View && e.Menu)
            return e.Menu;
    return nullptr;
}

// ------------------------------------------------------------------ construction and views


TQorDBGrid2::TQorDBGrid2(QWidget* parent) : QWidget(parent)
{
    setFont(StandardFont());
    setFocusPolicy(Qt::NoFocus); // the views take the focus
    m_popupMenus = new TQorGridPopupMenus(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_stack = new QStackedLayout();
    outer->addLayout(m_stack, 1);
    m_dbNav = new TQorDBNavigator(this);
    m_dbNav->setObjectName(QStringLiteral("DBNav"));
    m_dbNav->SetQorDBGrid(this);
    m_dbNav->SetVisibleButtons({nbInsert, nbDelete, nbPost, nbCancel, nbRefresh});
    m_dbNav->hide();
    outer->addWidget(m_dbNav);
    // The grid takes no focus itself, so its own focus events would not tell when an editor or
    // view inside it gains or loses the focus. The application-wide signal does. Passing this as
    // context ends the connection together with the grid.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        EventBoundary::Run([&] { FocusChanged(old, now); });
    });
}

TQorDBGrid2::~TQorDBGrid2()
{
    // An exception leaving a destructor would terminate the program, so a failing sign-off from
    // the controller ends here.
    try {
        if (m_myControl)
            m_myControl->DeleteControl(this);
    } catch (...) {
        // the controller may already be half gone
    }
}

// Used in error and log texts, so an unnamed grid still gives at least its class name.
QString TQorDBGrid2::FullName() const
{
    const QString name = Components::FullName(this);
    return name.isEmpty() ? QStringLiteral("TQorDBGrid2") : name;
}

// Null and repeated views are ignored, so a view is stacked and filtered once. For a banded view
// the filter also sits on the viewport, because a scroll area receives mouse context-menu events
// there. The first view becomes active by itself; later ones need SetActiveView.
void TQorDBGrid2::AddView(QWidget* view)
{
    if (!view || m_views.contains(view))
        return;
    view->setParent(this);
    m_views << view;
    m_stack->addWidget(view);
    view->installEventFilter(this);
    if (auto* banded = qobject_cast<TGridBandedView*>(view))
        banded->viewport()->installEventFilter(this);
    if (m_views.size() == 1)
        SetActiveView(view);
}

// Leaves out views that were destroyed in the meantime. Callers loop over this copy, so the member
// list may change during the loop.
QList<QWidget*> TQorDBGrid2::Views() const
{
    QList<QWidget*> views;
    for (const QPointer<QWidget>& v : m_views)
        if (v)
            views << v.data();
    return views;
}

QWidget* TQorDBGrid2::ActiveView() const
{
    return m_stack->currentWidget();
}

// Accepts only views registered through AddView. The navigator is moved to the new view's data
// source here, so its buttons act on the data that is shown.
void TQorDBGrid2::SetActiveView(QWidget* view)
{
    if (!view || !m_views.contains(view))
        return;
    m_stack->setCurrentWidget(view);
    if (auto* banded = qobject_cast<TGridBandedView*>(view))
        m_dbNav->SetDataSource(banded->DataSource());
}

// With false a missing banded view raises an exception, so callers outside the designer can use
// the result untested. With true, or while designing, the answer is null and the caller has to
// check it.
TGridBandedView* TQorDBGrid2::MyGrid(bool returnNilIfNotFound) const
{
    if (auto* view = qobject_cast<TGridBandedView*>(ActiveView()))
        return view;
    if (returnNilIfNotFound || Designing)
        return nullptr;
    throw Exception(FullName() + QStringLiteral(".MyGrid: Result = nil"));
}

TDataSource* TQorDBGrid2::FGetDataSource() const
{
    TGridBandedView* view = MyGrid(true);
    return view ? view->DataSource() : nullptr;
}

TDataSource* TQorDBGrid2::FilledStateDataSource() const
{
    return FGetDataSource();
}

int TQorDBGrid2::FilteredRecordCount() const
{
    TGridBandedView* view = MyGrid(true);
    return view ? view->DataController().FilteredRecordCount() : 0;
}

// A filter that is switched on but has no conditions restricts nothing and counts as inactive.
bool TQorDBGrid2::FilterActive() const
{
    TGridBandedView* view = MyGrid(true);
    return view && view->DataController().Filter().Active() && !view->DataController().Filter().IsEmpty();
}

// Follows the chain from focused column to data source, dataset and field, and returns null as
// soon as one link is missing. The column index is checked at both ends because it can be negative
// when nothing is focused.
TField* TQorDBGrid2::FGetFocusedField() const
{
    TGridBandedView* view = MyGrid(true);
    if (!view || view->FocusedColumn() < 0 || view->FocusedColumn() >= view->ColumnCount())
        return nullptr;
    const TDataSource* source = view->DataSource();
    TDataSet* ds = source ? source->DataSet() : nullptr;
    return ds ? ds->FindField(view->Column(view->FocusedColumn()).FieldName) : nullptr;
}

// ------------------------------------------------------------------ columns

TGridColumn* TQorDBGrid2::ColumnByName(const QString& name) const
{
    return MyGrid(false)->ColumnByName(name);
}

// Ignores case and returns the first match in column order. Columns without a field name are
// skipped, so an empty search name finds nothing. The pointer refers to the view's own column, and
// changes through it take effect there.
TGridColumn* TQorDBGrid2::ColumnByFieldName(const QString& name) const
{
    TGridBandedView* view = MyGrid(false);
    for (int i = 0; i < view->ColumnCount(); ++i) {
        const TGridColumn& c = view->Column(i);
        if (!c.FieldName.isEmpty() && c.FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return &view->Column(i);
    }
    return nullptr;
}

// Works only on a TQorGridView; for another banded view the answer is false and the column stays
// as it is.
bool TQorDBGrid2::Column_Hide_IfNoValue(TGridColumn& column, bool showOnInsert, const QString& emptyStringValueIs)
{
    auto* view = qobject_cast<TQorGridView*>(MyGrid(false));
    return view && view->Column_Hide_IfNoValue(column, showOnInsert, emptyStringValueIs, true, false);
}

bool TQorDBGrid2::Column_Hide_IfAllRowsEqualColumn(TGridColumn& columnToHide, const TGridColumn& columnToCompare,
                                                   bool showOnInsert)
{
    auto* view = qobject_cast<TQorGridView*>(MyGrid(false));
    return view && view->Column_Hide_IfAllRowsEqualColumn(columnToHide, columnToCompare, showOnInsert, true);
}

// A TQorGridView calculates its own widths. Other banded views get the best fit with a limit of
// 600: a column fitted to 850 is cut to 600, one of 420 keeps its width.
void TQorDBGrid2::OptimalWidth()
{
    TGridBandedView* view = MyGrid(false);
    if (auto* qorView = qobject_cast<TQorGridView*>(view)) {
        qorView->OptimalWidth();
        return;
    }
    view->BeginUpdate();
    try {
        view->ApplyBestFit();
        for (int i = 0; i < view->ColumnCount(); ++i)
            if (view->Column(i).Width > 600)
                view->Column(i).Width = 600;
        view->ItemsChanged();
    } catch (...) {
        // Each BeginUpdate needs its EndUpdate, also when the fitting fails, or the view would
        // stay locked against updates.
        view->EndUpdate();
        throw;
    }
    view->EndUpdate();
}

// ------------------------------------------------------------------ form controller

void TQorDBGrid2::KeyDown(quint16& key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(key);
    Q_UNUSED(shift);
}

// Signs off from the old controller before signing on to the new one, so the grid is not
// registered with both. The early return keeps a repeated assignment from removing and adding the
// grid again, and null only signs off.
void TQorDBGrid2::SetMyControl(TZ48Control* value)
{
    if (m_myControl == value)
        return;
    if (m_myControl)
        m_myControl->DeleteControl(this);
    m_myControl = value; // a QPointer: the controller going away clears it
    if (m_myControl)
        m_myControl->AddControl(this);
}

// A row being inserted is not yet a record, so an empty dataset still passes while the source is
// in insert state. A true result also proves that source and dataset exist, which the editor
// handlers below rely on.
bool TQorDBGrid2::HasRecordOrInserts() const
{
    TDataSource* source = FGetDataSource();
    TDataSet* ds = source ? source->DataSet() : nullptr;
    return ds && ds->Active() && (!ds->IsEmpty() || source->State() == dsInsert);
}

// Reduces the application's focus changes to one DoEnter and one DoExit per visit. Moving from one
// cell editor to another stays inside and does nothing; a null target, as when the application
// loses the focus, counts as leaving. The flag changes before the call, so a focus change caused
// by DoEnter or DoExit does not repeat it.
void TQorDBGrid2::FocusChanged(QWidget* old, QWidget* now)
{
    const bool inside = now && (now == this || isAncestorOf(now));
    if (inside && !m_hasFocus) {
        m_hasFocus = true;
        DoEnter();
    } else if (!inside && m_hasFocus) {
        Q_UNUSED(old);
        m_hasFocus = false;
        DoExit();
    }
}

void TQorDBGrid2::DoEnter()
{
    QorDBControls::TavrinEnter(this);
    if (!FastSearchSQL.isEmpty())
        QorDBControls::InitPubFastSearchForm(this, FastSearchForm, FastSearchQuery);
    // Steps off an expanded group heading to the line below it: with the focus on row 3 and that
    // group open, row 4 gets it. A collapsed group keeps the focus, because the row after it does
    // not belong to it.
    if (_NotFocusGroupRows) {
        if (TGridBandedView* view = MyGrid(true)) {
            const int row = view->FocusedRow();
            const TGridRowInfo info = row >= 0 ? view->DataController().RowInfo(row) : TGridRowInfo{};
            if (row >= 0 && info.IsGroup() && info.Expanded) {
                // The flag is up only during this one row change and is lowered on the error path
                // as well.
                m_disableNotFocusGroupRows = true;
                try {
                    view->SetFocusedRow(row + 1);
                } catch (...) {
                    m_disableNotFocusGroupRows = false;
                    throw;
                }
                m_disableNotFocusGroupRows = false;
            }
        }
    }
    // The hand cursor shows that a menu is available, either the grid's own or one found for the
    // active view. It is set only if built-in menus are in use.
    bool menu = GetPopupMenu() != nullptr;
    if (!menu)
        if (QWidget* view = ActiveView())
            menu = m_popupMenus->MenuFor(view, 4) != nullptr;
    if (menu && PopupUseBuiltInMenus())
        setCursor(Qt::PointingHandCursor);
}

void TQorDBGrid2::DoExit()
{
    // This check comes before the posting. Otherwise a click into the search popup would already
    // save the record and close the popup from which the user wants to pick.
    if (FastSearchForm && FastSearchForm->isVisible()) {
        QWidget* active = TavrinUtils::TavrinGetActiveControl(this, true);
        if (active && active == static_cast<QWidget*>(FastSearchForm->FastSearchGrid()))
            return; // the focus only moved into the popup
    }
    TDataSource* source = FGetDataSource();
    TDataSet* ds = source ? source->DataSet() : nullptr;
    // Posts only a record with changes, so a new row left untouched is not saved here. The dialog
    // can be asked only if the source is a TQorClass; for other sources the record is posted
    // without a question.
    if (ds && ds->Modified() && (ds->State() == dsEdit || ds->State() == dsInsert) && _AutoPostOnExit) {
        auto* business = qobject_cast<TQorClass*>(source);
        if (business && _AutoPostOnExit_Dialog)
            business->DoAskBeforePost(this);
        // A No to the question cancelled the edit: nothing is left to post.
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Post();
    }
    QorDBControls::TavrinExit(this);
    if (FastSearchForm)
        FastSearchForm->hide();
}

// Takes the text chosen in the search popup into the open cell editor. The popup is closed in any
// case, also when no line edit is open to receive the text.
void TQorDBGrid2::FastSearchPicked(const QString& text)
{
    TGridBandedView* view = MyGrid(true);
    auto* edit = view ? qobject_cast<QLineEdit*>(view->Editor()) : nullptr;
    if (FastSearchForm)
        FastSearchForm->hide();
    if (!edit)
        return;
    edit->setText(text);
    // QLineEdit::setText clears the modified flag, so it must be set afterwards for the text to
    // count as user input.
    edit->setModified(true);
    edit->selectAll();
    edit->setFocus();
    FastSearchLastText = text;
}

// The grid itself refuses the focus, so the request goes to the active view. The grid is the
// target only when there is no view.
void TQorDBGrid2::SetFocus()
{
    QWidget* target = ActiveView() ? ActiveView() : this;
    QorDBControls::GuardedSetFocus(target, QStringLiteral("TQorDBGrid2"));
}

// ------------------------------------------------------------------ find

QObject* TQorDBGrid2::FindNextData(const QString& searchText, bool matchCase, bool searchDown, bool onlyVisibleCols,
                                   bool doFocusNode, QObject* startNode)
{
    Q_UNUSED(doFocusNode);
    Q_UNUSED(startNode);
    TGridBandedView* view = MyGrid(false);
    TGridDataController& c = view->DataController();
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int step = searchDown ? 1 : -1;
    // Starts one row beside the focused one, so repeating the search moves on instead of finding
    // the same row again. From row 5 it continues at 6 downwards or at 4 upwards; with no focused
    // row (-1) a downward search begins at 0. It stops at the end of the rows and does not wrap.
    for (int row = view->FocusedRow() + step; row >= 0 && row < c.RowCount(); row += step) {
        const TGridRowInfo info = c.RowInfo(row);
        if (info.IsGroup())
            continue;
        // Columns are tried from last to first, so if several cells of a row match, the one with
        // the highest column index gets the focus.
        for (int i = view->ColumnCount() - 1; i >= 0; --i) {
            const TGridColumn& column = view->Column(i);
            if (onlyVisibleCols && !column.Visible)
                continue;
            // Compares the text as the view displays it, not the raw value, so a formatted date or
            // number is found the way the user sees it.
            const QString text = view->DisplayText(column, info.RecordIndex, c.Value(row, column.FieldName));
            if (text.contains(searchText, cs)) {
                view->SetFocusedColumn(i);
                view->SetFocusedRow(row);
                view->MakeRowVisible(row);
                return view; // not nil: the dialog does not beep
            }
        }
    }
    return nullptr;
}

// Opens the search dialog with a proposal from the cell being edited: the selected part if there
// is one, otherwise the whole text. Without an open line edit the proposal is empty. The dialog
// then calls the other overload for the actual search.
void TQorDBGrid2::FindNextData(QWidget* posComp, int posX, int posY, bool onlyVisibleCols)
{
    QString initial;
    if (TGridBandedView* view = MyGrid(true))
        if (auto* edit = qobject_cast<QLineEdit*>(view->Editor()))
            initial = edit->hasSelectedText() ? edit->selectedText() : edit->text();
    TGlobalFindNextData::FindNext(
        this,
        [this](const QString& text, bool matchCase, bool down, bool onlyVisible, bool doFocusNode, QObject* startNode) {
            return FindNextData(text, matchCase, down, onlyVisible, doFocusNode, startNode);
        },
        onlyVisibleCols, posComp, QPoint(posX, posY), initial);
}

void TQorDBGrid2::FindExit()
{
    TGlobalFindNextData::FindExit(this);
}

void TQorDBGrid2::FindPanelShow(bool setFocus)
{
    Q_UNUSED(setFocus);
    TGridBandedView* view = MyGrid(true);
    if (!view)
        return;
    // In grid mode the controller does not hold all records, so a filter would miss some. The
    // question appears only in that mode, and a No leaves without opening the panel.
    if (view->DataController().GridMode()
        && !TavrinUtils::RaiseQuestionYes(QStringLiteral(
            "MyGrid.DataController.DataModeController.GridMode => not all Data Loaded, filtering not possible. Load all? > need somt Time")))
        return;
    view->ShowFindPanel();
    // Leaving grid mode loads the remaining records, which can take time, hence the hourglass. It
    // is switched back on the error path too, or the wait cursor would stay.
    if (view->DataController().GridMode()) {
        TDM1::ScreenCursorSwitchToHoureGlass(true);
        try {
            view->DataController().SetGridMode(false);
        } catch (...) {
            TDM1::ScreenCursorSwitchToHoureGlass(false);
            throw;
        }
        TDM1::ScreenCursorSwitchToHoureGlass(false);
    }
}

void TQorDBGrid2::FindPanelHide()
{
    if (TGridBandedView* view = MyGrid(true))
        view->HideFindPanel();
}

bool TQorDBGrid2::FindPanelVisible()
{
    TGridBandedView* view = MyGrid(true);
    return view && view->FindPanelVisible();
}

bool TQorDBGrid2::FindPanelFocused()
{
    TGridBandedView* view = MyGrid(true);
    return view && view->FindEdit() && view->FindEdit()->hasFocus();
}

// Writes the text into the search box so that the user sees what is filtered, then applies it
// explicitly. The filter therefore works even if the panel offers no edit field.
void TQorDBGrid2::SetFullTextFilter(const QString& value)
{
    TGridBandedView* view = MyGrid(false);
    view->ShowFindPanel();
    if (view->FindEdit())
        view->FindEdit()->setText(value);
    view->ApplyFindText(value);
}

QString TQorDBGrid2::GetFullTextFilter()
{
    TGridBandedView* view = MyGrid(true);
    return view && view->FindEdit() ? view->FindEdit()->text() : QString();
}

// ------------------------------------------------------------------ F2 look-ups

TQorQuery2& TQorDBGrid2::F2Query(const QString& moduleName)
{
    TQorDatabase& db = DM1->GetQorDatabase();
    // The escaped module name replaces all three placeholders of the statement. For a module such
    // as TFormEditTable-Orders the query returns its own rows and also those stored under
    // TFormEditTable.
    return db.GetQueryBySQL(QString::fromLatin1(kF2Sql).replace(QStringLiteral("#####"), db.EscapeString(moduleName)));
}

// Prepares the active view for its dataset: captions first, then the edit buttons, the F2
// definitions and the navigator. Everything runs inside one update block. Captions and F2 need the
// data module and are skipped in the designer.
void TQorDBGrid2::LoadF2()
{
    TGridBandedView* view = MyGrid(false);
    view->BeginUpdate();
    try {
        if (!Designing && DM1)
            TQorColumnHandler::InternalLoadFieldAlias(view, GetFieldAliasViewTableName(view->DataSource()),
                                                      TQorColumnHandler::dmCaption_Auto);
        TDataSet* ds = view->DataSource() ? view->DataSource()->DataSet() : nullptr;
        auto* business = qobject_cast<TQorClass2*>(ds);
        // Either reason is enough: the view does not allow editing, or the business dataset is
        // read-only. OptionsChanged has to follow because the option is written directly into the
        // view's settings.
        if (!view->Options().Editing || (business && business->DoReadOnly)) {
            view->Options().ShowEditButtons = 0;
            view->OptionsChanged();
        }
        if (!Designing && DM1) {
            const QString module = TavrinUtils::FindModulName(TavrinUtils::TavrinGetForm(this, true),
                                                              TavrinUtils::TavrinGetFrameOrForm(this, true));
            // One query serves all columns; ApplyF2ToColumn only moves its cursor with Locate.
            // That is why the definitions are fetched before the loop and not per column.
            TQorQuery2& f2 = F2Query(module);
            for (int i = 0; i < view->ColumnCount(); ++i) {
                // A failure is caught per column, so one faulty definition is logged and the
                // remaining columns still get their F2 buttons.
                try {
                    ApplyF2ToColumn(view->Column(i), f2);
                } catch (const std::exception& e) {
                    TTavrinLog::LogMessage(pllError, QStringLiteral("TQorDBGrid2.LoadF2: ") + objectName()
                                                         + QStringLiteral("\r\n") + QString::fromUtf8(e.what()));
                }
            }
        }
        // Sets the navigator to the visibility it already has. The purpose is the side effect:
        // SetNavigator connects it to the view's current data source.
        SetNavigator(_Navigator());
    } catch (...) {
        view->EndUpdate();
        throw;
    }
    view->EndUpdate();
}

// Enters the handler by name and, if the function is set, also by address, together with the form
// it works on. HasButtonHandler recognizes either entry later.
void TQorDBGrid2::AssignF2Handler(TGridEditorDescription& ed)
{
    ed.Properties[kOnButtonClick] = kF2ButtonCode;
    if (TQorColumnHandler::F2ButtonCode)
        ed.Properties[QStringLiteral("OnButtonClickCode")] = qulonglong(quintptr(TQorColumnHandler::F2ButtonCode));
    ed.Properties[QStringLiteral("OnButtonClickObject")] = QVariant::fromValue<QObject*>(TavrinUtils::TavrinGetForm(this, true));
}

// A column can have two definitions. The row with fastf2 true supplies the query for the search
// popup that DoEnter prepares; the row with fastf2 false puts a down button on the editor. Without
// the second row the editor stays unchanged.
void TQorDBGrid2::ApplyF2ToColumn(TGridColumn& column, TDataSet& f2)
{
    if (f2.Locate(QStringLiteral("feldname;fastf2"), QVariantList{column.Name, true}, loCaseInsensitive)) {
        FastSearchColumn = column.Name; // the last such column in column order wins
        FastSearchSQL = f2.FieldValue(QStringLiteral("f2_query")).toString();
    }
    if (!f2.Locate(QStringLiteral("feldname;fastf2"), QVariantList{column.Name, false}, loCaseInsensitive))
        return;
    // A reference to the column's own description, so the tests further down see the editor kind
    // as it is after the change just below.
    TGridEditorDescription& ed = column.Editor;
    // Only an editor nobody has configured is turned into a button editor. A text editor with a
    // single property set keeps its kind, while a mask editor without a mask counts as not
    // configured.
    const bool plain = (ed.Kind.isEmpty() || ed.Kind == GridEditorKind::Text) && ed.Properties.isEmpty();
    const bool emptyMask = ed.Kind == GridEditorKind::Mask && ed.Properties.value(QStringLiteral("EditMask")).toString().isEmpty();
    if (plain || emptyMask) {
        TQorColumnHandler::AssignPropertiesClass(&column, QStringLiteral("TcxButtonEditProperties"));
        TGridBandedView* view = MyGrid(false);
        TField* field = view->DataSource() && view->DataSource()->DataSet()
                            ? view->DataSource()->DataSet()->FindField(column.FieldName) : nullptr;
        TQorColumnHandler::InitPropertiesClass(&column, field, view);
    }
    QVariantList buttons = ed.Properties.value(kButtons).toList();
    if (ed.Kind == GridEditorKind::Button) {
        // The down button is added unless it is already first: an empty list becomes down, and a
        // list with only an ellipsis becomes ellipsis, down.
        if (buttons.isEmpty() || buttons.first().toMap().value(QStringLiteral("Kind")).toString() != u"down")
            buttons << Button(QStringLiteral("down"));
        ed.Properties[kButtons] = buttons;
        if (!HasButtonHandler(ed))
            AssignF2Handler(ed);
    } else if (ed.Kind == GridEditorKind::Blob) {
        // Brings a blob editor to three buttons. An empty list becomes a hidden glyph, ellipsis,
        // down; a single button is hidden and followed by ellipsis and down; two buttons get down
        // as the third. Lists of three or more stay as they are, so a second run adds nothing.
        if (buttons.size() <= 1) {
            if (buttons.isEmpty())
                buttons << Button(QStringLiteral("glyph"), false);
            else {
                QVariantMap first = buttons.first().toMap();
                first[QStringLiteral("Visible")] = false;
                buttons[0] = first;
            }
            buttons << Button(QStringLiteral("ellipsis")) << Button(QStringLiteral("down"));
        } else if (buttons.size() == 2) {
            buttons << Button(QStringLiteral("down"));
        }
        ed.Properties[kButtons] = buttons;
        if (!HasButtonHandler(ed)) {
            AssignF2Handler(ed);
            // Opening the popup calls FieldEditTxtBtClick, which shows the text window in its
            // place. Dropping down on activation is switched off, or merely entering the cell
            // would open that window.
            ed.Properties[QStringLiteral("OnInitPopup")] = QStringLiteral("FieldEditTxtBtClick");
            ed.Properties[QStringLiteral("ImmediateDropDownWhenActivated")] = false;
        }
    }
}

// ------------------------------------------------------------------ navigator

bool TQorDBGrid2::_Navigator() const
{
    // Asks isHidden and not isVisible because a widget counts as invisible as long as its window
    // is not shown. LoadF2 would otherwise switch the navigator off when it runs before the form
    // appears.
    return MyGrid(true) && !m_dbNav->isHidden();
}

void TQorDBGrid2::SetNavigator(bool value)
{
    // Without a banded view there is no data source to navigate, so the call has no effect.
    TGridBandedView* view = MyGrid(true);
    if (!view)
        return;
    m_dbNav->SetDataSource(view->DataSource());
    // Only insert, delete, post, cancel and refresh: moving is the grid's own business.
    m_dbNav->SetVisibleButtons({nbInsert, nbDelete, nbPost, nbCancel, nbRefresh});
    m_dbNav->setVisible(value);
}

// ------------------------------------------------------------------ text and code editors

void TQorDBGrid2::FieldEditTxtBtClick(QObject* sender)
{
    Q_UNUSED(sender);
    // This guard also makes sure that source and dataset are not null, so both are used below
    // without a test.
    if (!HasRecordOrInserts())
        SilentAbort();
    TField* field = FGetFocusedField();
    TDataSource* source = FGetDataSource();
    TDataSet* ds = source->DataSet();
    if (!field)
        SilentAbort();
    // The form is created at the first use and then kept; later calls only change its title.
    if (!m_memoForm)
        m_memoForm = QorDBControls::CreateMemoForm(this);
    MemoForm()->setWindowTitle(CaptionOf(field));
    // For a TQorQuery2 the whole query can be read-only even though the field is not, so both are
    // asked.
    bool readOnly = field->ReadOnly();
    if (auto* q = qobject_cast<TQorQuery2*>(ds))
        readOnly = q->ReadOnly() || field->ReadOnly();
    QString text = field->AsString();
    // Rich text lives in a companion field named after the plain one: for a field "note" this is
    // "note_rtf". If the dataset has no such field, the window works with plain text only.
    TField* rtfField = ds->FindField(field->FieldName() + QStringLiteral("_rtf"));
    QString rtf = rtfField ? rtfField->AsString() : QString();
    const bool accepted = RtlDialog::EditText(field->FieldName(), text, rtf, readOnly || !source->AutoEdit(),
                                              rtfField != nullptr, QChar(0), 99999, false);
    if (accepted && !readOnly) {
        // The plain field takes plain text: an empty answer takes the rich text's words,
        // never its markup.
        if (text.isEmpty() && !rtf.isEmpty())
            text = TavrinUtils::IsRtf(rtf) ? TavrinUtils::RTFToPlainText(rtf) : rtf;
        // The dataset must be in edit state before a field can be assigned.
        source->Edit();
        field->SetAsString(text);
        if (rtfField)
            rtfField->SetAsString(TavrinUtils::TrimEx(rtf));
        // An emptied text is stored through Clear, so the field does not keep an empty string as
        // its value.
        if (field->AsString().isEmpty())
            field->Clear();
    }
    SilentAbort(); // the kit's own popup of the editor does not open after the window
}

// The member holds a general object, so the cast gives null both before the form exists and when
// it is of another kind.
TAbstractMemoForm* TQorDBGrid2::MemoForm() const
{
    return qobject_cast<TAbstractMemoForm*>(m_memoForm.data());
}

// Shared body of the handlers below, which differ only in the language they pass. It ends in
// SilentAbort on each path, so nothing placed after a call to it would run.
void TQorDBGrid2::EditCode(const QString& language)
{
    if (!HasRecordOrInserts())
        SilentAbort();
    TGridBandedView* view = MyGrid(false);
    TDataSet* ds = FGetDataSource()->DataSet();
    const auto* q = qobject_cast<TQorQuery2*>(ds);
    const bool readOnly = q && q->ReadOnly();
    // The editor edits the value of the view's focused column (columns are no objects of their own).
    RtlDialog::EditSql(view, readOnly, language);
    SilentAbort();
}

void TQorDBGrid2::FieldEditSqlBtClick(QObject*) { EditCode(QString()); }
void TQorDBGrid2::FieldEditPasBtClick(QObject*) { EditCode(QStringLiteral("PAS")); }
void TQorDBGrid2::FieldEditDfmBtClick(QObject*) { EditCode(QStringLiteral("DFM")); }
void TQorDBGrid2::FieldEditPyBtClick(QObject*) { EditCode(QStringLiteral("PY")); }
void TQorDBGrid2::FieldEditXmlBtClick(QObject*) { EditCode(QStringLiteral("XML")); }
void TQorDBGrid2::FieldEditIniBtClick(QObject*) { EditCode(QStringLiteral("INI")); }
void TQorDBGrid2::FieldEditTxt2BtClick(QObject*) { EditCode(QStringLiteral("TXT")); }

// ------------------------------------------------------------------ popup menus

TPopupMenu* TQorDBGrid2::GetPopupMenu() const
{
    // The grid's own menu is the entry with the grid mask and no view. Entries of single views are
    // not considered, so null here does not mean that no view has a menu.
    for (const TQorGridPopupMenus::Entry& e : m_popupMenus->Entries())
        if (e.HitTypes == TQorGridPopupMenus::GridHitTypes && !e.View)
            return e.Menu;
    return nullptr;
}

void TQorDBGrid2::SetPopupMenu(TPopupMenu* value)
{
    // Must be read before the entry is changed, since the loop below needs the old menu to
    // recognize the views that were following it.
    TPopupMenu* previous = GetPopupMenu();
    TQorGridPopupMenus::Entry* entry = m_popupMenus->Find(TQorGridPopupMenus::GridHitTypes, nullptr);
    if (value) {
        if (!entry)
            entry = &m_popupMenus->Add(TQorGridPopupMenus::GridHitTypes, nullptr);
        entry->Menu = value;
    } else if (entry) {
        m_popupMenus->Remove(entry);
    }
    // Views that showed the grid's menu follow it; views with a menu of their own keep it.
    for (QWidget* view : Views()) {
        // Other kinds of view get no entry of their own here; MenuFor leads them to the grid's
        // menu through its fallback.
        if (!qobject_cast<TQorGridView*>(view))
            continue;
        // Looked up anew for each view because Add and Remove change the list, and an earlier
        // entry pointer may no longer be valid.
        TQorGridPopupMenus::Entry* own = m_popupMenus->Find(TQorGridPopupMenus::ViewHitTypes, view);
        TPopupMenu* current = own ? own->Menu.data() : nullptr;
        // Example: the grid has menu A, one view has A and another has B. Setting C gives C to the
        // first view and leaves B on the second. Setting null afterwards removes the first view's
        // entry, and B still stays.
        if (current == previous || current == value || current == nullptr) {
            if (value) {
                if (!own)
                    own = &m_popupMenus->Add(TQorGridPopupMenus::ViewHitTypes, view);
                own->Menu = value;
            } else if (own) {
                m_popupMenus->Remove(own);
            }
        }
    }
}

// Tests the bit for cells instead of the exact mask, so an entry that covers cells among other hit
// types is found too.
TPopupMenu* TQorDBGrid2::ViewPopupMenu(const QWidget* view) const
{
    for (const TQorGridPopupMenus::Entry& e : m_popupMenus->Entries())
        if (e.View.data() == view && (e.HitTypes & (1u << int(TGridHitType::Cell))))
            return e.Menu;
    return nullptr;
}

// The entry records the grid's menu explicitly when null is passed, which lets SetPopupMenu
// recognize the view as a follower later. If the grid has no menu either, the view's entry is
// removed.
void TQorDBGrid2::SetViewPopupMenu(QWidget* view, TPopupMenu* value)
{
    TQorGridPopupMenus::Entry* own = m_popupMenus->Find(TQorGridPopupMenus::ViewHitTypes, view);
    if (!value)
        value = GetPopupMenu(); // nil means the grid's own menu
    if (value) {
        if (!own)
            own = &m_popupMenus->Add(TQorGridPopupMenus::ViewHitTypes, view);
        own->Menu = value;
    } else if (own) {
        m_popupMenus->Remove(own);
    }
}

// Returns false if no menu applies, and the event then takes its normal way. A click beside the
// rows leaves the focused row alone, and the column changes only for a click on a cell.
bool TQorDBGrid2::PopupFor(QWidget* view, const QPoint& globalPos, const TGridHitTest& hit)
{
    TPopupMenu* menu = m_popupMenus->MenuFor(view, int(hit.Type));
    if (!menu)
        return false;
    // The menu works on the cell under the mouse: its record and its column get the focus.
    if (auto* banded = qobject_cast<TGridBandedView*>(view)) {
        if (hit.Row >= 0 && hit.Row != banded->FocusedRow())
            banded->SetFocusedRow(hit.Row);
        if (hit.Type == TGridHitType::Cell && hit.Column >= 0)
            banded->SetFocusedColumn(hit.Column);
    }
    // Set before the menu opens, so that its items can tell which view they were called for.
    menu->SetPopupComponent(view);
    menu->Popup(globalPos.x(), globalPos.y());
    return true;
}

// Context-menu events of a banded view are handled at its viewport only, because their position
// then fits the hit test. Other views have no hit test and pass an empty one. Returning true stops
// the event, so no second menu opens.
bool TQorDBGrid2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu) {
        // Stays false if the work inside the boundary does not finish, and the event then goes on
        // to the base class.
        bool handled = false;
        EventBoundary::Run([&] {
            auto* e = static_cast<QContextMenuEvent*>(event);
            for (QWidget* view : Views()) {
                auto* banded = qobject_cast<TGridBandedView*>(view);
                if (banded && watched == banded->viewport()) {
                    handled = PopupFor(view, e->globalPos(), banded->HitTest(e->pos()));
                    // Leaves only the lambda; whether the event is consumed is decided afterwards
                    // through handled.
                    return;
                }
                if (watched == view && !banded) {
                    handled = PopupFor(view, e->globalPos(), TGridHitTest{});
                    return;
                }
            }
        });
        if (handled)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TQorDBGrid2::Loaded()
{
    // Assigning the menu to itself is not idle: it reaches the views that were added after the
    // menu was set and have no entry yet.
    SetPopupMenu(GetPopupMenu());
    if (Designing)
        return;
    for (QWidget* view : Views())
        if (qobject_cast<TQorGridView*>(view) || view == MyGrid(true))
            TQorPopupMenu::MarkHeaderForLinkModules(view);
}

void TQorDBGrid2::paintEvent(QPaintEvent* event)
{
    // While designed, a view of another kind is replaced by the system's banded view.
    if (QWidget* active = ActiveView(); Designing && active && !qobject_cast<TGridBandedView*>(active)) {
        m_views.removeAll(active);
        m_stack->removeWidget(active);
        // Deleted later because this runs inside a paint event, where events for the old view may
        // still be pending.
        active->deleteLater();
        auto* view = new TQorGridView();
        view->SetName(objectName() + QStringLiteral("_View0"));
        AddView(view);
        // Needed in addition to AddView, which activates a view by itself only when it is the sole
        // one.
        SetActiveView(view);
    }
    // Done at the first paint, when the grid normally sits on its form, and only once, so a font
    // set later is not overwritten. The class name must match exactly; derived forms do not count.
    if (!m_painted) {
        const QWidget* form = TavrinUtils::TavrinGetForm(this, true);
        if (form && QLatin1String(form->metaObject()->className()) == QLatin1String("TFormAssistPart"))
            setFont(form->font());
        m_painted = true;
    }
    QWidget::paintEvent(event);
}

// ------------------------------------------------------------------ font

QFont TQorDBGrid2::StandardFont()
{
    // One point larger than the label font, for example 10 for a label of 9. IsFontStored compares
    // against the same step, so both must change together.
    QFont f = QorDBControls::QorLabelFont();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() + 1);
    else
        f.setPointSize(f.pointSize() + 1);
    return f;
}

// Tells whether the font differs from the standard one and has to be saved. With a label font of 9
// points, a grid font of 10 in the same family and style gives false, and 11 gives true.
bool TQorDBGrid2::IsFontStored() const
{
    const QFont label = QorDBControls::QorLabelFont();
    const QFont f = font();
    return f.family() != label.family() || f.pointSizeF() != label.pointSizeF() + 1 || f.bold() != label.bold()
        || f.italic() != label.italic() || f.underline() != label.underline() || f.strikeOut() != label.strikeOut();
}

// ------------------------------------------------------------------ stored layouts

QString TQorDBGrid2::ModuleName() const
{
    return TQorGridLayoutStore::ModuleNameOf(this);
}

// An explicit save name wins over the object name, so a view can be renamed without losing its
// stored layouts. A null view gives an empty name.
QString TQorDBGrid2::GridLayoutSaveName(const QWidget* gridView) const
{
    if (const auto* view = qobject_cast<const TQorGridView*>(gridView); view && !view->_LayoutSaveName.isEmpty())
        return view->_LayoutSaveName;
    return gridView ? gridView->objectName() : QString();
}

// Null stands for the active view. The result is still null if that view is banded but not a
// TQorGridView, so callers check it.
TQorGridView* TQorDBGrid2::LayoutView(TQorGridView* gridView) const
{
    if (gridView)
        return gridView;
    return qobject_cast<TQorGridView*>(MyGrid(false));
}

// The main view is left out because its layout is stored without a detail name. Views without a
// save name are left out too, since their key could not be told apart from others.
QList<TQorGridView*> TQorDBGrid2::DetailViews(const TQorGridView* main) const
{
    QList<TQorGridView*> details;
    for (QWidget* view : Views())
        if (auto* q = qobject_cast<TQorGridView*>(view); q && q != main && !GridLayoutSaveName(q).isEmpty())
            details << q;
    return details;
}

// Only writes a log entry; the layout operation goes on. It reports a grid that has no form yet or
// whose module is the assistant's main form, since layouts would then be filed under the wrong
// module.
void TQorDBGrid2::CheckAssistentParent(const QString& operation) const
{
    if (!TavrinUtils::TavrinGetForm(this, true) || ModuleName() == u"TFormAssistentMain")
        TDM1::LogEvent(QStringLiteral("FEHLER TQorDBGrid2") + operation + u' ' + objectName()
                       + QStringLiteral(": TFormAssistentMain wurde als ParentForm erkannt."));
}

// The four parts identify one stored layout. An invalid detail stands for the main view; a detail
// view is stored under the main view's save name with its own name in the last part.
TGridLayoutKey TQorDBGrid2::Key(const QString& saveName, TGridLayoutType typ, const QVariant& detail) const
{
    return TGridLayoutKey{ModuleName(), saveName, TQorGridLayoutStore::OwnerValue(typ), detail};
}

bool TQorDBGrid2::GridLayoutExists(TQorGridView* gridView, TGridLayoutType typ)
{
    TQorGridView* view = LayoutView(gridView);
    if (!view)
        return false;
    CheckAssistentParent(QStringLiteral(".GridLayoutExists"));
    if (TQorGridLayoutStore::CacheEmpty())
        return false;
    return TQorGridLayoutStore::Exists(Key(GridLayoutSaveName(view), typ, QVariant()));
}

// Besides answering, it refreshes m_layoutLocalFavor from the store. Using the setter instead
// would write the default and load the layout, and loading calls this method again.
bool TQorDBGrid2::GridLayoutExistsAndDefault(TQorGridView* gridView, TGridLayoutType typ)
{
    TQorGridView* view = LayoutView(gridView);
    if (!view)
        return false;
    CheckAssistentParent(QStringLiteral(".GridLayoutExists"));
    const bool result = !TQorGridLayoutStore::CacheEmpty()
        && TQorGridLayoutStore::Exists(Key(GridLayoutSaveName(view), typ, QVariant()), true);
    m_layoutLocalFavor = result; // the field, not the setter: nothing is written here
    return result;
}

// Reads the marker that the last load or save left on the view; the store is not asked.
bool TQorDBGrid2::GridLayoutIsGlobal(TQorGridView* gridView)
{
    TQorGridView* view = LayoutView(gridView);
    return view && view->LoadedGridLayout() == TQorGridLayoutGlobal;
}

// Loads the layout of the wanted type, falls back to the other type if there is none, and resets
// the columns on request. The result tells whether a stored layout was applied. After the layout,
// captions are set again and OnLayoutLoaded is called.
bool TQorDBGrid2::GridLayoutLoad(TGridLayoutType typ, bool withSubGrids, TQorGridView* gridView, bool resetFields)
{
    TQorGridView* view = LayoutView(gridView);
    if (!view)
        return false;
    try {
        CheckAssistentParent(QStringLiteral(".GridLayoutLoad"));
        const bool askedDefault = typ == gltDefault;
        // The first call updates m_layoutLocalFavor, which the two lines after it and
        // ResolveDefault use, so it has to come first. From here on typ is a concrete type, and
        // askedDefault remembers that the caller left the choice open.
        if (askedDefault) {
            // The view being loaded decides, also when it is not the active one.
            GridLayoutExistsAndDefault(view, gltUser);
            const bool global = GridLayoutExists(view, gltGlobal);
            const bool local = m_layoutLocalFavor || GridLayoutExists(view, gltUser);
            typ = TQorGridLayoutStore::ResolveDefault(global, local, m_layoutLocalFavor);
        }
        const QString saveName = GridLayoutSaveName(view);
        // Cleared first, so that the view does not keep the marker of an earlier layout if none is
        // found now.
        view->SetLoadedGridLayout({}, {});
        bool result = false;
        bool applied = false;
        if (!TQorGridLayoutStore::CacheEmpty()) {
            bool found = false;
            const QByteArray bytes = TQorGridLayoutStore::Read(Key(saveName, typ, QVariant()), &found);
            if (found) {
                const QString marker = typ == gltGlobal ? TQorGridLayoutGlobal : TQorGridLayoutLocal;
                view->SetLoadedGridLayout(marker, bytes);
                // The answer tells whether the data was in the older form, which leads to the
                // renewed save below.
                bool oldForm = view->SetLayoutData(bytes);
                if (withSubGrids)
                    for (TQorGridView* detail : DetailViews(view)) {
                        bool detailFound = false;
                        const QByteArray detailBytes = TQorGridLayoutStore::Read(
                            Key(saveName, typ, GridLayoutSaveName(detail)), &detailFound);
                        // A detail view without a stored layout keeps its present columns.
                        if (!detailFound)
                            continue;
                        detail->SetLoadedGridLayout(marker, detailBytes);
                        // The call stands left of the "or" on purpose: the other way round, one
                        // old layout would keep the remaining detail views from being loaded.
                        oldForm = detail->SetLayoutData(detailBytes) || oldForm;
                    }
                // Layouts of the older form are stored again at once (migration), by
                // whoever may write them.
                if (oldForm
                    && (TQorGridLayoutStore::IsAdmin() || TQorGridLayoutStore::IsAdminUser() || typ != gltGlobal))
                    GridLayoutSave(typ, withSubGrids, view, false, true);
                result = true;
                applied = true;
            } else if (typ != gltGlobal) {
                // Without a user layout the global one is tried. This call ends the chain, because
                // it asks for a concrete type and a missing global layout then leads no further.
                return GridLayoutLoad(gltGlobal, withSubGrids, view, resetFields);
            } else if (askedDefault) {
                // Reached only if the default resolved to global and nothing was found. If the
                // user layout is missing as well, the search goes from user to global once more
                // and stops there. Returning the inner result keeps captions and OnLayoutLoaded
                // from running twice.
                return GridLayoutLoad(gltUser, withSubGrids, view, resetFields);
            }
        }
        // Also with an empty table: deleting the last layout must still reset the columns.
        if (resetFields && !applied) {
            TDataSource* source = view->DataSource();
            TDataSet* ds = source ? source->DataSet() : nullptr;
            for (int i = 0; i < view->ColumnCount(); ++i) {
                TGridColumn& c = view->Column(i);
                // Puts the columns back into their natural order. Visibility follows the dataset
                // field; a column without a field is shown.
                c.ColIndex = i;
                const TField* field = ds && !c.FieldName.isEmpty() ? ds->FindField(c.FieldName) : nullptr;
                c.Visible = !field || field->Visible();
            }
            view->ItemsChanged();
        }
        if (TQorGridViewColumnHandler* handler = view->ColumnHandler(); handler && handler->Active())
            handler->InitColumns();
        else if (DM1)
            TQorColumnHandler::InternalLoadFieldAlias(view, GetFieldAliasViewTableName(view->DataSource()),
                                                      TQorColumnHandler::dmCaption_Auto);
        if (OnLayoutLoaded)
            OnLayoutLoaded(this);
        return result;
    } catch (const Exception& e) {
        // A cancel is passed on unchanged, so that it is not turned into an error with added stack
        // information.
        if (TQorExceptionHelper::IsCancel(&e))
            throw;
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".GridLayoutLoad"), &e);
    }
}

// Stores the current columns of the view and, if wanted, its detail views. Owner and rights are
// checked before the first write, so a refused save leaves the store as it was. GridLayoutLoad
// switches the rights check off when it renews an older layout, having tested the permission
// itself.
void TQorDBGrid2::GridLayoutSave(TGridLayoutType typ, bool withSubGrids, TQorGridView* gridView, bool checkRights,
                                 bool asDefault)
{
    TQorGridView* view = LayoutView(gridView);
    if (!view)
        return;
    CheckAssistentParent(QStringLiteral(".GridLayoutSave"));
    const QString step = FullName() + QStringLiteral(".GridLayoutSave");
    // Brings the cached layouts up to date before writing, as another user may have changed them.
    TQorGridLayoutStore::Reload();
    const QVariant owner = TQorGridLayoutStore::OwnerValue(typ);
    TQorGridLayoutStore::CheckOwner(owner, FullName(), QStringLiteral(".GridLayoutSave"));
    TQorGridLayoutStore::CheckRights(typ, checkRights);
    const QString marker = typ == gltGlobal ? TQorGridLayoutGlobal : TQorGridLayoutLocal;
    const QString saveName = GridLayoutSaveName(view);
    const QByteArray data = view->GetLayoutData();
    TQorGridLayoutStore::Write(Key(saveName, typ, QVariant()), data, asDefault, step);
    // Set after the write, so the view is marked with this layout only if storing it succeeded.
    view->SetLoadedGridLayout(marker, data);
    if (withSubGrids)
        for (TQorGridView* detail : DetailViews(view)) {
            const QByteArray detailData = detail->GetLayoutData();
            TQorGridLayoutStore::Write(Key(saveName, typ, GridLayoutSaveName(detail)), detailData, asDefault, step);
            detail->SetLoadedGridLayout(marker, detailData);
        }
    if (OnLayoutSaved)
        OnLayoutSaved(this);
}

// Deletes the stored layout and then loads whatever applies next. If no layout of this type
// exists, there is no rights check and nothing is deleted, but the view is still reloaded.
void TQorDBGrid2::GridLayoutDelete(TGridLayoutType typ, bool withSubGrids, TQorGridView* gridView, bool checkRights)
{
    TQorGridView* view = LayoutView(gridView);
    if (!view)
        return;
    const QString step = FullName() + QStringLiteral(".GridLayoutDelete");
    TQorGridLayoutStore::Reload();
    view->SetLoadedGridLayout({}, {});
    const QList<TQorGridView*> details = withSubGrids ? DetailViews(view) : QList<TQorGridView*>{};
    for (TQorGridView* detail : details)
        detail->SetLoadedGridLayout({}, {});
    const QString saveName = GridLayoutSaveName(view);
    // The main layout decides for the group: layouts of detail views are deleted only together
    // with it.
    if (TQorGridLayoutStore::Locate(Key(saveName, typ, QVariant()), true)) {
        TQorGridLayoutStore::CheckRights(typ, checkRights);
        TQorGridLayoutStore::Delete(Key(saveName, typ, QVariant()), step);
        for (TQorGridView* detail : details)
            TQorGridLayoutStore::Delete(Key(saveName, typ, GridLayoutSaveName(detail)), step);
    }
    // Reset is requested, so deleting the last layout brings the columns back to their natural
    // order instead of leaving the deleted arrangement on screen.
    GridLayoutLoad(gltDefault, withSubGrids, view, true);
}

// Changes only the default mark of the user's layouts, for the main view and its detail views
// alike. The current column arrangement is not read or saved.
void TQorDBGrid2::GridLayoutLocalSave(bool asDefault)
{
    const QString step = FullName() + QStringLiteral(".GridLayoutSaveDefault");
    TQorGridLayoutStore::Reload();
    auto* view = qobject_cast<TQorGridView*>(MyGrid(false));
    if (!view)
        return;
    const QVariant owner = TQorGridLayoutStore::OwnerValue(gltUser);
    TQorGridLayoutStore::CheckOwner(owner, FullName(), QStringLiteral(".GridLayoutSaveDefault"));
    const QString saveName = GridLayoutSaveName(view);
    TQorGridLayoutStore::WriteDefault(Key(saveName, gltUser, QVariant()), asDefault, step);
    for (TQorGridView* detail : DetailViews(view))
        TQorGridLayoutStore::WriteDefault(Key(saveName, gltUser, GridLayoutSaveName(detail)), asDefault, step);
}

// Saving must come before loading, because the load reads the mark back from the store and
// overwrites the field with it. An unchanged value returns early and avoids both.
void TQorDBGrid2::SetLayoutLocalFavor(bool value)
{
    if (value == m_layoutLocalFavor)
        return;
    m_layoutLocalFavor = value;
    GridLayoutLocalSave(value);
    GridLayoutLoad(gltDefault, true, nullptr, false);
}

// Meant for start-up: a layout that cannot be loaded is logged, and the form opens with the
// columns it has.
void TQorDBGrid2::InitLayout(bool withSubGrids)
{
    try {
        GridLayoutLoad(gltDefault, withSubGrids, nullptr, false);
    } catch (const std::exception& e) {
        TDM1::LogEventFmt(QStringLiteral("TQorDBGrid2.InitLayout(%s.%s): Fehler beim Laden der GridLayout"),
                          {ModuleName(), objectName()});
        TDM1::LogEvent(QStringLiteral("TQorDBGrid2.InitLayout"), e);
    }
}
