/*
 * Gives a banded grid view its application behaviour: selected and filtered values, deletion, row
 * loops, filters, sorting, stored layouts and painting. The constructor swaps in a data controller
 * of its own, hooks the filter's change callback and creates the column handler; most later work
 * goes through that controller. A filter change first refreshes the controller, then runs the
 * registered handlers and last the user filter's tab. The value getters with typed or text results
 * build on GetRecordValues, which reads grid rows and walks the dataset only for collapsed groups.
 * The loop methods share two flags and the focused row, so a loop is started with LoopStart and
 * driven by LoopCheckNext.
 */
#include "Komponenten/Controls/QorGridView.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/UMigration.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/ValueCompare.h"
#include "platform/expr/ExprValues.h"
#include "platform/ui/Component.h"
#include "rtl/UQorRtl.Exception.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>

using TavrinUtils::RaiseCriticalError;
using TavrinUtils::RaiseQuestionYes;
using TavrinCommon::makeText;

namespace {

// The stored owner name of layouts of the current form.
const QString kStoreOwner = QStringLiteral("GridStoreName");

// Same value: numbers by value (1 equals 1.0), everything else as stored.
bool SameValue(const QVariant& a, const QVariant& b)
{
    // Null equals only Null. Without this test a Null would match an empty text in the string
    // comparison below.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    int order = 0;
    if (ExprValues::CompareValuesAsNumbers(a, b, order))
        return order == 0;
    // One string is enough to compare as text, so a value and its written form match when their
    // texts are the same.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    return a == b;
}

bool IsGroupRow(const TGridDataController& c, int row)
{
    return c.RowInfo(row).IsGroup();
}

} // namespace

// When set, this replaces the database's quoting in GetFilteredRecordValuesList, which then needs
// no connection.
std::function<QString(const QString&)> TQorGridView::EscapeStringHook;

// ------------------------------------------------------------------ controller

QString TQorGridDBDataController::SummaryValueFormat(const TGridSummaryItem& item, bool footer) const
{
    // Only a sum over a numeric field is changed, and only if its format is empty or the plain
    // "0.00"; 1234.5 then gets a thousands separator and two decimals. Counts and formats such as
    // "0.0" go to the base class.
    const TField* field = Field(item.FieldName);
    const bool numeric = field && ValueCompare::IsNumeric(field->DataType());
    if (item.Kind == TGridSummaryKind::Sum && numeric && (item.Format.isEmpty() || item.Format == u"0.00"))
        return QStringLiteral("#,##0.00");
    return TGridDataController::SummaryValueFormat(item, footer);
}

void TQorGridDBDataController::DoSelectionChanged()
{
    // In a selection of several rows every entry must name a data row.
    BeginSelectionUpdate();
    // The search starts over after each removal, because deselecting a row changes the list being
    // searched. A group row selected alone may stay: of two selected group rows the first is
    // dropped and the loop ends with one left.
    while (SelectedRowCount() > 1) {
        int groupRow = -1;
        for (int i = 0; i < SelectedRowCount() && groupRow < 0; ++i)
            if (RowInfo(SelectedRow(i)).IsGroup())
                groupRow = SelectedRow(i);
        if (groupRow < 0)
            break;
        SelectRow(groupRow, false);
    }
    // The base class is notified last, so its listeners meet the selection without the group rows.
    EndSelectionUpdate();
    TGridDataController::DoSelectionChanged();
}

// ------------------------------------------------------------------ selected values

TSelectedRecordValue TSelectedRecordValue::Create(const QVariant& value, bool isGroup, int row, const TQorGridView* view)
{
    // The view is only pointed to and must outlive the value. Row -1 marks a value without a grid
    // row, for which RowValue raises.
    TSelectedRecordValue v;
    v.Value = value;
    v.isGroup = isGroup;
    v.Row = row;
    v.View = view;
    return v;
}

QString TSelectedRecordValue::AsString() const
{
    // A decimal is turned into text by its own ToString(), without relying on a conversion
    // registered with QVariant.
    return Value.isNull() ? QString() : Value.metaType() == QMetaType::fromType<TDecimal>() ? Value.value<TDecimal>().ToString()
                                                                                           : Value.toString();
}

int TSelectedRecordValue::AsInteger() const
{
    // Text that is no number gives 0 as well, just like Null, so the two cannot be told apart
    // here.
    return Value.isNull() ? 0 : Value.toInt();
}

QVariant TSelectedRecordValue::RowValue(const QString& fieldName) const
{
    // Row is the index at the time the value was collected. Sorting, filtering or expanding groups
    // afterwards can put another record there, so read it before the grid changes.
    if (!View || Row < 0)
        throw EGridError(QStringLiteral("RowValue(%1): the value has no grid row").arg(fieldName));
    if (!View->ColumnByFieldName(fieldName))
        throw EGridError(QStringLiteral("RowValue(%1): no column for the field").arg(fieldName));
    return View->DataController().Value(Row, fieldName);
}

// ------------------------------------------------------------------ view

TQorGridView::TQorGridView(QWidget* parent) : TGridBandedView(parent)
{
    // The controller built by the base constructor is the kit's: replace it by ours.
    ReplaceDataController(CreateDataController());
    // These are the defaults of this application's views; OptionsChanged() below makes the view
    // take them over as one change.
    TGridViewOptions& o = Options();
    o.ShowBandHeaders = true;
    o.ShowGroupByBox = false;
    o.ShowIndicator = true;
    o.CellEndEllipsis = true;
    o.ColumnHidingOnGrouping = false;
    o.ImmediateEditor = true;
    o.ExtendedFindSyntax = true;
    OptionsChanged();
    // Hooked up after the controller was replaced, since the callback sits on that controller's
    // filter and would be lost with it. The controller refilters first, so the handlers called by
    // DoFilterChanged see the new rows.
    DataController().Filter().OnChanged = [this] {
        DataController().FilterChanged();
        DoFilterChanged();
    };
    // Views on assistant-part forms keep joined and calculated fields editable.
    bool assistant = false;
    // The class chain is searched by name, so a form derived from TFormAssistPart counts too and
    // its header is not needed here. A view without a form gets the ordinary handler.
    if (QWidget* form = TavrinUtils::TavrinGetForm(this, true))
        for (const QMetaObject* m = form->metaObject(); m && !assistant; m = m->superClass())
            assistant = qstrcmp(m->className(), "TFormAssistPart") == 0;
    m_columnHandler = assistant ? new TQorGridViewColumnHandler_Assistent(this) : new TQorGridViewColumnHandler(this);
    m_columnHandler->SetGridView(this);
    // Called after the handler exists, because SetName also passes a derived name on to it.
    SetName(objectName());
    // The navigator's delete asks like the view's own (the whole selection, through the answerer).
    OnNavigatorDelete = [this](TGridBandedView&) {
        // True is returned whether or not the user confirmed the deletion.
        DeleteSelection();
        return true;
    };
}

TQorGridView::~TQorGridView() = default;

void TQorGridView::Log(const QString& text)
{
    TGridBandedView::Log(text);
    TDM1::LogEvent(text);
}

std::unique_ptr<TGridDataController> TQorGridView::CreateDataController()
{
    return std::make_unique<TQorGridDBDataController>(this);
}

// The cast is unchecked: it relies on the controller being the one CreateDataController makes,
// which the constructor puts in place.
TQorGridDBDataController& TQorGridView::Controller()
{
    return static_cast<TQorGridDBDataController&>(DataController());
}

const TQorGridDBDataController& TQorGridView::Controller() const
{
    return static_cast<const TQorGridDBDataController&>(DataController());
}

// Keeps the handler's name in step: "gvItems" gives "gvItemsQorColumnHandler", and an empty name
// empties both. Calling setObjectName() directly would leave the handler with its old name.
void TQorGridView::SetName(const QString& name)
{
    setObjectName(name);
    if (m_columnHandler)
        m_columnHandler->setObjectName(name.isEmpty() ? QString() : name + QStringLiteral("QorColumnHandler"));
}

QString TQorGridView::FullName() const
{
    return Components::FullName(this);
}

int TQorGridView::SelectedCount() const
{
    return DataController().SelectedRowCount();
}

// An unknown field is an error, but a selection number out of range is not: it gives Null. The
// typed variants below turn that Null into an empty text, false, 0 or, for dates, 1.0.
QVariant TQorGridView::SelectedRowValueByFieldName(int selNoItem, const QString& fieldName) const
{
    try {
        if (!ColumnByFieldName(fieldName))
            throw EGridError(FullName() + QStringLiteral(": Spalte \"%1\" im Grid nicht gefunden.").arg(fieldName));
        if (selNoItem < 0 || selNoItem >= DataController().SelectedRowCount())
            return {};
        return DataController().Value(DataController().SelectedRow(selNoItem), fieldName);
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(
            FullName() + QStringLiteral(".SelectedRowValueByFieldName (FieldName=%1, SelNoItem=%2): ").arg(fieldName).arg(selNoItem), &e);
    }
}

QString TQorGridView::SelectedRowValueByFieldName_String(int selNoItem, const QString& fieldName) const
{
    // Row -1 does no harm, as the wrapper is used only for its conversion to text.
    return TSelectedRecordValue::Create(SelectedRowValueByFieldName(selNoItem, fieldName), false, -1).AsString();
}

bool TQorGridView::SelectedRowValueByFieldName_Boolean(int selNoItem, const QString& fieldName) const
{
    const QVariant v = SelectedRowValueByFieldName(selNoItem, fieldName);
    return v.isNull() ? false : v.toBool();
}

int TQorGridView::SelectedRowValueByFieldName_Integer(int selNoItem, const QString& fieldName) const
{
    const QVariant v = SelectedRowValueByFieldName(selNoItem, fieldName);
    return v.isNull() ? 0 : v.toInt();
}

double TQorGridView::SelectedRowValueByFieldName_Double(int selNoItem, const QString& fieldName) const
{
    const QVariant v = SelectedRowValueByFieldName(selNoItem, fieldName);
    if (v.isNull())
        return 0.0;
    if (v.metaType() == QMetaType::fromType<TDecimal>())
        return v.value<TDecimal>().ToDouble();
    return v.toDouble();
}

double TQorGridView::SelectedRowValueByFieldName_Date(int selNoItem, const QString& fieldName) const
{
    const QVariant v = SelectedRowValueByFieldName(selNoItem, fieldName);
    if (v.isNull())
        return 1.0; // as the callers expect: one day after the zero date
    if (v.metaType() == QMetaType::fromType<TTimestamp>())
        return v.value<TTimestamp>().ToDayNumber();
    // A value that is no date ends in the same 1.0 as Null.
    return ExprValues::ToDayNumber(v).value_or(1.0);
}

// Counts from 1, unlike the controller's record index: record 0 gives 1. A selection number
// outside the selection gives -1.
int TQorGridView::SelectedRowRecordIndex(int selNoItem) const
{
    if (selNoItem < 0 || selNoItem >= DataController().SelectedRowCount())
        return -1;
    return DataController().SelectedRecordIndex(selNoItem) + 1;
}

// Works only from a focused group row and otherwise changes nothing. Without doClearSelection the
// group's rows are added to what is already selected.
void TQorGridView::SelectChilds(bool doClearSelection)
{
    TGridDataController& c = DataController();
    const int focused = c.FocusedRow();
    if (focused < 0)
        return;
    const TGridRowInfo info = c.RowInfo(focused);
    if (!info.IsGroup())
        return;
    c.BeginSelectionUpdate();
    if (doClearSelection)
        c.ClearSelection();
    // Expanded with all its levels first, since the rows of a collapsed group are not in the row
    // list that the loop goes through.
    c.SetExpanded(focused, true, true);
    const int groupRow = c.GroupRow(info.GroupIndex);
    // The group ends at the first row that is not deeper. Under a group of level 0, rows of levels
    // 1, 2, 2, 1, 0 are visited up to the fourth; subgroup rows among them are passed over.
    for (int r = groupRow + 1; r < c.RowCount() && c.RowInfo(r).Level > info.Level; ++r)
        if (!c.RowInfo(r).IsGroup())
            c.SelectRow(r, true);
    c.SetFocusedRow(groupRow);
    c.EndSelectionUpdate();
}

void TQorGridView::SelectionInvert()
{
    DataController().InvertSelection();
}

// Returns -1 if no column qualifies. The const_cast is there to call Band() from a const method;
// only the position is read.
int TQorGridView::GetFirstVisibleColumnIndex(bool onlyFocusable) const
{
    int candidate = -1;
    int bestCol = ColumnCount() + 1;
    int bestBand = BandCount() + 1;
    for (int i = 0; i < ColumnCount(); ++i) {
        const TGridColumn& c = Column(i);
        if (!c.Visible || (onlyFocusable && !c.Focusable))
            continue;
        const int bandPos = const_cast<TQorGridView*>(this)->Band(c.BandIndex).Position;
        if (c.ColIndex < bestCol && bandPos <= bestBand) {
            bestCol = c.ColIndex;
            bestBand = bandPos;
            candidate = i;
        }
    }
    return candidate;
}

void TQorGridView::SetFirstVisibleColumnFocus(bool setGridFocus)
{
    // A hidden or disabled view does not take the keyboard focus, but its focused column is still
    // set below.
    if (setGridFocus && isVisible() && isEnabled())
        setFocus();
    const int first = GetFirstVisibleColumnIndex(true);
    if (first >= 0)
        SetFocusedColumn(first);
}

QStringList TQorGridView::GetGroupFieldNames() const
{
    QStringList names;
    for (const TGridColumn* c : GroupedColumns())
        names.append(c->FieldName);
    return names;
}

// A group column without a dataset field gives -1 rather than being left out, so entry i still
// belongs to grouping level i.
QList<int> TQorGridView::GetGroupFieldIndize() const
{
    QList<int> indexes;
    const TDataSet* ds = DataController().DataSet();
    for (const TGridColumn* c : GroupedColumns()) {
        const TField* f = ds ? ds->FindField(c->FieldName) : nullptr;
        indexes.append(f ? f->Index() : -1);
    }
    return indexes;
}

double TQorGridView::FooterSummary_Get(const TGridColumn& column) const
{
    // An empty dataset gives 0.0, the same as a column without a summary, so callers cannot tell
    // the two apart.
    const TDataSet* ds = DataController().DataSet();
    if (!ds || ds->IsEmpty())
        return 0.0;
    const auto& items = DataController().FooterSummaries();
    // A summary item is matched by its column name, or by field name if it carries no column. The
    // first match wins, so a second summary of the same column is not reached.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].ColumnName.compare(column.Name, Qt::CaseInsensitive) == 0
            || (items[i].ColumnName.isEmpty() && items[i].FieldName.compare(column.FieldName, Qt::CaseInsensitive) == 0)) {
            const QVariant v = DataController().FooterSummaryValue(i);
            if (v.metaType() == QMetaType::fromType<TDecimal>())
                return v.value<TDecimal>().ToDouble();
            return v.toDouble();
        }
    return 0.0;
}

void TQorGridView::DeleteSelection()
{
    TGridDataController& c = DataController();
    TDataSet* ds = c.DataSet();
    if (!ds || ds->IsEmpty() || !ds->CanModify())
        return;
    const int focused = c.FocusedRow();
    // One selected row also counts as a selection if it is not the focused one: with focus on row
    // 5 and only row 2 selected, row 2 is deleted. If the selected row is the focused one, the
    // simple case below handles it.
    const bool multi = c.MultiSelect() && c.SelectedRowCount() > 0
                       && (c.SelectedRowCount() > 1 || c.SelectedRow(0) != focused);
    if (ConfirmDelete) {
        const QString text = multi ? QStringLiteral("Delete all selected records?") : QStringLiteral("Delete record?");
        if (!RaiseQuestionYes(text, true))
            return;
    }
    // The in-place editor is closed before records disappear, so it does not stay open over a
    // deleted one.
    HideEditor(false);
    // Bookmarks are collected before the first deletion, because each deletion shifts the record
    // indexes while a bookmark keeps naming its record.
    QList<TBookmark> doomed;
    if (multi) {
        for (int i = 0; i < c.SelectedRowCount(); ++i) {
            const int record = c.SelectedRecordIndex(i);
            // A selected group row has no record of its own and deletes nothing.
            if (record >= 0)
                doomed.append(ds->RecordBookmark(record));
        }
    } else if (c.FocusedRecordIndex() >= 0) {
        doomed.append(ds->RecordBookmark(c.FocusedRecordIndex()));
    }
    ds->DisableControls();
    try {
        // Each bookmark is tested just before use, as an earlier deletion may have removed its
        // record already.
        for (const TBookmark& b : doomed)
            if (ds->BookmarkValid(b)) {
                ds->GotoBookmark(b);
                ds->Delete();
            }
    } catch (...) {
        // Records deleted before the error are not brought back here, and the selection is left
        // standing.
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    c.ClearSelection();
}

// Rewrites dotted date parts in the order and with the separator of the locale, keeping the widths
// of the source. With a short format "M/d/yy", the text "dd.mm.yyyy" becomes "mm/dd/yyyy".
QString TQorGridView::TranslateGermanDateFormatToSystemLocale(const QString& format, const QLocale& locale)
{
    // Destination: the locale's short date format, its parts by letter in its order.
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat).toLower();
    QChar separator = u'/';
    QStringList destination;
    QString part;
    // Splits the locale's format into runs of d, m and y: "m/d/yy" gives "m", "d", "yy". The
    // separator is the character straight after the first part, and "/" stays if there is none.
    for (const QChar c : shortFormat) {
        if (c == u'd' || c == u'm' || c == u'y') {
            part.append(c);
            continue;
        }
        if (!part.isEmpty()) {
            if (destination.isEmpty())
                separator = c;
            destination.append(part);
            part.clear();
        }
    }
    // A format that ends in a letter has one part still open after the loop.
    if (!part.isEmpty())
        destination.append(part);

    // Group 1 is only the shared definition of a date part, so the parts found are captures 2 to
    // 4. The third is optional, which lets "dd.mm" match as well as a full date.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:"[^"]*"[^"]*?\K|(*SKIP))+(?(DEFINE)(?'z'd{1,4}|m{1,4}|y{2,4}))(?<![dmy.])((?P>z))\.(?!\2)((?P>z))(?:\.(?!\2|\3)((?P>z)))?(?!\.?[dmy]))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString result = format;
    auto it = pattern.globalMatch(format);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QStringList sourceParts;
        for (int g = 2; g <= m.lastCapturedIndex(); ++g)
            if (!m.captured(g).isEmpty())
                sourceParts.append(m.captured(g));
        if (sourceParts.size() < 2)
            continue;
        // Every source part needs a partner of its letter; widths stay the source's.
        bool complete = true;
        for (const QString& s : sourceParts) {
            bool found = false;
            for (const QString& d : destination)
                found = found || d.front() == s.front().toLower();
            complete = complete && found;
        }
        // If the locale's format lacks one of the letters, the date stays as written, because
        // reordering would drop a part.
        if (!complete)
            continue;
        // The outer loop follows the locale and the inner one picks the source's part with that
        // letter. Parts that only the locale has are left out: "dd.mm" becomes "mm/dd" although
        // the locale also has a year.
        QStringList ordered;
        for (const QString& d : destination)
            for (const QString& s : sourceParts)
                if (s.front().toLower() == d.front())
                    ordered.append(s);
        result.replace(sourceParts.join(u'.'), ordered.join(separator));
    }
    return result;
}

// ------------------------------------------------------------------ filters

void TQorGridView::FilterClear()
{
    DataController().Filter().Clear();
}

void TQorGridView::FilterBeginUpdate()
{
    DataController().Filter().BeginUpdate();
}

void TQorGridView::FilterEndUpdate()
{
    DataController().Filter().EndUpdate();
}

void TQorGridView::FilterAdd(const TGridColumn& column, TGridFilterOperator op, const QVariant& value)
{
    // The value goes in twice: as it is for comparing, and as text for display.
    DataController().Filter().AddItem(column.FieldName, op, value, value.toString());
}

void TQorGridView::FilterAddEqual(const TGridColumn& column, const QVariant& value, TGridFilterGroup* group)
{
    TGridFilterCriteria& f = DataController().Filter();
    if (!group) {
        f.AddItem(column.FieldName, TGridFilterOperator::Equal, value, value.toString());
        return;
    }
    // An item put straight into a group bypasses the criteria's own AddItem, so the filter is
    // switched on and the change announced by hand. The group must belong to this view's filter.
    group->AddItem({column.FieldName, TGridFilterOperator::Equal, value, {}, value.toString()});
    f.SetActive(true);
    f.Changed();
}

void TQorGridView::FilterAddLike(const TGridColumn& column, const QVariant& value)
{
    DataController().Filter().AddItem(column.FieldName, TGridFilterOperator::Like, value, value.toString());
}

void TQorGridView::FilterAddNotLike(const TGridColumn& column, const QVariant& value)
{
    DataController().Filter().AddItem(column.FieldName, TGridFilterOperator::NotLike, value, value.toString());
}

// "Is empty" is stored as equality with a Null value, displayed with the translated word for
// empty. Without a group the item goes to the root.
void TQorGridView::FilterAddNull(const TGridColumn& column, TGridFilterGroup* group)
{
    TGridFilterCriteria& f = DataController().Filter();
    const QString display = makeText(924, QStringLiteral("leer"));
    TGridFilterGroup& target = group ? *group : f.Root();
    target.AddItem({column.FieldName, TGridFilterOperator::Equal, QVariant(), {}, display});
    f.SetActive(true);
    f.Changed();
}

void TQorGridView::FilterAddNotNull(const TGridColumn& column, TGridFilterGroup* group)
{
    TGridFilterCriteria& f = DataController().Filter();
    const QString display = makeText(924, QStringLiteral("leer"));
    TGridFilterGroup& target = group ? *group : f.Root();
    // The display word is the same as for FilterAddNull; the operator alone expresses the
    // negation.
    target.AddItem({column.FieldName, TGridFilterOperator::NotEqual, QVariant(), {}, display});
    f.SetActive(true);
    f.Changed();
}

// One handler per key: a second registration under the same key is ignored and does not replace
// the first, so unregister before changing a handler. The key is only compared, never followed.
void TQorGridView::RegisterFilterChangedEvent(const void* key, TNotifyEvent event)
{
    for (const auto& entry : m_filterChangedEvents)
        if (entry.first == key)
            return;
    m_filterChangedEvents.emplace_back(key, std::move(event));
}

// An unknown key is simply not found, so unregistering twice does no harm.
void TQorGridView::UnregisterFilterChangedEvent(const void* key)
{
    std::erase_if(m_filterChangedEvents, [key](const auto& entry) { return entry.first == key; });
}

// Registered handlers run in the order of their registration, then OldFilterChanged, then the user
// filter's tab. A standard exception from a handler is logged and does not keep the others from
// running.
void TQorGridView::DoFilterChanged()
{
    const QString name = QStringLiteral("TQorGridView(") + objectName() + u')';
    // Because of the copy, a handler removed during this run may still be called once more in it,
    // and one added now is first called at the next change.
    const auto handlers = m_filterChangedEvents; // a handler may unregister itself
    for (const auto& [key, handler] : handlers) {
        try {
            handler(this);
        } catch (const std::exception& e) {
            TDM1::LogEvent(name + QStringLiteral(".DoFilterChanged"), e);
        }
    }
    if (OldFilterChanged) {
        try {
            OldFilterChanged(this);
        } catch (const std::exception& e) {
            TDM1::LogEvent(name + QStringLiteral(".DoFilterChanged-Old"), e);
        }
    }
    DoUserFilterTab();
}

// Only records that pass the filter are searched, and the first match ends the search. A Null key
// finds a record whose field is Null. An unknown field raises instead of reporting "not found".
bool TQorGridView::LocateRecordInFilteredData(const QString& keyField, const QVariant& keyValue, bool syncSelection)
{
    TGridDataController& c = DataController();
    const TField* field = c.Field(keyField);
    if (!field)
        throw EGridError(FullName() + QStringLiteral(".LocateRecordInFilteredData: field \"%1\" not found").arg(keyField));
    for (int p = 0; p < c.FilteredRecordCount(); ++p) {
        const int record = c.FilteredRecordIndex(p);
        // Compares by value, so a key of 5 also finds 5.0.
        if (!SameValue(c.RecordValue(record, *field), keyValue))
            continue;
        // With syncSelection off this only answers whether the record is there, and the focus
        // stays put.
        if (syncSelection) {
            const int row = c.RowOfRecord(record, true);
            SetFocusedRow(row);
        }
        return true;
    }
    return false;
}

// ------------------------------------------------------------------ loops

bool TQorGridView::LoopIsEmpty()
{
    // Prepares the flags like LoopStart but leaves the focus alone, so a loop begun with this call
    // alone starts at the row focused at the time.
    const bool empty = DataController().RowCount() == 0;
    m_loopIsFirstRow = !empty;
    m_loopIsLastRow = empty;
    return empty;
}

void TQorGridView::LoopStart()
{
    const bool any = DataController().RowCount() > 0;
    if (any)
        SetFocusedRow(0);
    // An empty grid starts with the last-row flag set, which makes the first LoopCheckNext return
    // false at once.
    m_loopIsFirstRow = any;
    m_loopIsLastRow = !any;
}

// Meant as the condition of a while loop. With three data rows, LoopStart focuses row 0; the calls
// then give rows 0, 1 and 2, and the fourth puts the focus back on row 0 and returns false.
bool TQorGridView::LoopCheckNext()
{
    try {
        TGridDataController& c = DataController();
        if (m_loopIsLastRow) {
            if (c.RowCount() > 0)
                SetFocusedRow(0);
            return false;
        }
        // The focused row is the loop's only position, so the loop's body must not move the focus,
        // or rows are skipped or repeated.
        int row = c.FocusedRow();
        // The first call takes the focused row itself; only later calls step on.
        if (m_loopIsFirstRow)
            m_loopIsFirstRow = false;
        else
            ++row;
        // Expanding puts the group's children right behind its row, so the next step meets them; a
        // nested group is opened in turn. The groups stay expanded after the loop.
        while (row < c.RowCount() && IsGroupRow(c, row)) {
            c.SetExpanded(row, true); // the loop visits every data row
            ++row;
        }
        if (row >= c.RowCount()) {
            m_loopIsLastRow = true;
            if (c.RowCount() > 0)
                SetFocusedRow(0);
            return false;
        }
        SetFocusedRow(row);
        // The row count is read again here, as groups expanded above have lengthened the list.
        m_loopIsLastRow = row >= c.RowCount() - 1;
        return true;
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".LoopCheckNext"), &e);
    }
}

// ------------------------------------------------------------------ record values

TGridColumn* TQorGridView::LastColumnByFieldName(const QString& fieldName) const
{
    // The search runs to the end, so of several columns over one field the last is taken. The
    // comparison ignores case.
    TGridColumn* found = nullptr;
    for (int i = 0; i < ColumnCount(); ++i)
        if (Column(i).FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            found = const_cast<TGridColumn*>(&Column(i));
    return found;
}

// Goes once through the chosen rows, selected or all. A data row gives its value directly; a group
// row gives its own value, the values of its records or nothing, depending on the options and on
// whether it is expanded. Missing columns raise, while a missing dataset gives an empty list.
QList<TSelectedRecordValue> TQorGridView::GetRecordValues(const QString& columnName, const QString& groupColumnName,
                                                          TRecordValueOptions options, const TRecordFilter& filter)
{
    QList<TSelectedRecordValue> result;
    // Nulls are kept only together with doubles: rvoLeaveNulls without rvoLeaveDoubles is dropped
    // here and has no effect.
    if (!options.testFlag(rvoLeaveDoubles))
        options &= ~TRecordValueOptions(rvoLeaveNulls);
    const TGridColumn* column = LastColumnByFieldName(columnName);
    if (!column)
        RaiseCriticalError(QStringLiteral("TQorGridView.GetSelectedRecordValues: Es wurde keine GridColumn für das Feld ")
                           + columnName + QStringLiteral(" gefunden."));
    const TGridColumn* groupColumn = groupColumnName.isEmpty() ? nullptr : LastColumnByFieldName(groupColumnName);
    if (!groupColumnName.isEmpty() && !groupColumn)
        RaiseCriticalError(QStringLiteral("TQorGridView.GetSelectedRecordValues: Es wurde keine GridColumn (Group) für das Feld ")
                           + groupColumnName + QStringLiteral(" gefunden."));
    TGridDataController& c = DataController();
    TDataSet* ds = c.DataSet();
    if (!ds)
        return result;
    TField* field = ds->FieldByName(columnName);
    QList<TField*> groupFields;
    if (!options.testFlag(rvoDoNotExpandGroups))
        for (const QString& name : GetGroupFieldNames())
            groupFields.append(ds->FieldByName(name));
    // With grouping in grid mode only the selection can be collected; a pass over all rows is
    // refused instead of giving a partial result.
    if (c.GridMode() && (!groupColumnName.isEmpty() || !GroupedColumns().isEmpty()) && !options.testFlag(rvoOnlySelected))
        RaiseCriticalError(QStringLiteral("TQorGridView.GetRecordValues: Diese Operation wird im Grid-Mode nicht unterstützt. (IsGridMode=True)"));

    // Group and data entries are kept apart, so a group value 5 does not suppress a data value 5.
    // Each test scans the whole result, so long lists of distinct values get slow unless doubles
    // are allowed.
    auto contains = [&](const TSelectedRecordValue& v) {
        for (const TSelectedRecordValue& r : result)
            if (r.isGroup == v.isGroup && SameValue(r.Value, v.Value))
                return true;
        return false;
    };
    auto add = [&](const TSelectedRecordValue& v, QObject* rowObject) {
        // The filter is asked before the test for doubles and so also sees values that are then
        // dropped as repeats. It receives the dataset for a record read there and null for a grid
        // row.
        if (filter && !filter(*this, rowObject, v))
            return;
        if (options.testFlag(rvoLeaveDoubles) || !contains(v))
            result.append(v);
    };

    QList<int> rows;
    if (options.testFlag(rvoOnlySelected)) {
        for (int i = 0; i < c.SelectedRowCount(); ++i)
            rows.append(c.SelectedRow(i));
    } else {
        for (int r = 0; r < c.RowCount(); ++r)
            rows.append(r);
    }
    // Needed for expanded groups, to recognise children that have their own turn in this pass.
    const QSet<int> visited(rows.begin(), rows.end());
    // The dataset is walked only for collapsed groups; its position and its controls are
    // restored on every path, also when a filter raises.
    int savedRecNo = -1;
    bool scrolled = false;
    auto restore = [&] {
        if (!scrolled)
            return;
        // Reset first, so a second call does nothing: the controls are enabled exactly as often as
        // they were disabled.
        scrolled = false;
        try {
            if (savedRecNo > 0)
                ds->SetRecNo(savedRecNo);
        } catch (...) {
            ds->EnableControls();
            throw;
        }
        ds->EnableControls();
    };
    try {
        for (const int row : rows) {
            const TGridRowInfo info = c.RowInfo(row);
            if (!info.IsGroup()) {
                // A data row is skipped if its group's value is already in the result as a group
                // entry. After group "A" was added, the rows under "A" add nothing, since the
                // group stands for them.
                if (groupColumn) {
                    const TSelectedRecordValue g = TSelectedRecordValue::Create(c.Value(row, groupColumn->FieldName), true, row, this);
                    if (contains(g))
                        continue;
                }
                const QVariant value = c.RecordValue(info.RecordIndex, *field);
                if (options.testFlag(rvoLeaveNulls) || !value.isNull())
                    add(TSelectedRecordValue::Create(value, false, row, this), nullptr);
                continue;
            }
            const bool noExpand = options.testFlag(rvoDoNotExpandGroups) || options.testFlag(rvoNoGroupRows);
            if (noExpand || !info.Expanded) {
                // Neither expanding nor scrolling is allowed, so the group row can at most
                // contribute its own value. That needs rvoDoNotExpandGroups, a group column and no
                // rvoNoGroupRows.
                if (noExpand || options.testFlag(rvoDoNotScroll)) {
                    if (options.testFlag(rvoDoNotExpandGroups) && groupColumn && !options.testFlag(rvoNoGroupRows)) {
                        const QVariant value = c.Value(row, groupColumn->FieldName);
                        if (options.testFlag(rvoLeaveNulls) || !value.isNull())
                            add(TSelectedRecordValue::Create(value, true, row, this), nullptr);
                    }
                    continue;
                }
                // A collapsed group: its records are read through the dataset.
                if (!scrolled) {
                    // Position and controls are saved once, at the first collapsed group, and
                    // shared by all later ones.
                    savedRecNo = ds->RecNo();
                    ds->DisableControls();
                    scrolled = true;
                }
                const QList<int> groupIndexes = GetGroupFieldIndize();
                QVariantList groupValues;
                // Collects the group's path from the inside out, prepending so that the outermost
                // comes first: a collapsed "Berlin" under "DE" gives "DE", "Berlin". The order
                // must match groupFields, as both are compared level by level.
                for (int g = info.GroupIndex, level = info.Level; level >= 0 && g >= 0; --level) {
                    groupValues.prepend(c.GroupValue(g));
                    // the parent group: the nearest earlier group one level up
                    int parent = g - 1;
                    // Groups are numbered in display order, so siblings and their subgroups are
                    // stepped over until a lower level appears; -1 ends the climb.
                    while (parent >= 0 && c.GroupLevel(parent) >= c.GroupLevel(g))
                        --parent;
                    g = parent;
                }
                // Each collapsed group costs a full pass over the dataset. Only the fields down to
                // the group's own level are compared, so a collapsed outer group takes in the
                // records of its subgroups.
                for (ds->First(); !ds->Eof(); ds->Next()) {
                    bool member = true;
                    for (int level = 0; level <= info.Level && level < groupFields.size() && member; ++level)
                        member = SameValue(groupValues.value(level), groupFields[level]->Value());
                    if (!member)
                        continue;
                    // These values get row -1 because no grid row shows their record. A filter
                    // must read other fields from the dataset it is given, not through RowValue.
                    const QVariant value = field->Value();
                    if (options.testFlag(rvoLeaveNulls) || !value.isNull())
                        add(TSelectedRecordValue::Create(value, false, -1, this), ds);
                }
                Q_UNUSED(groupIndexes);
                continue;
            }
            // An expanded group: its visible child rows, unless they are visited as rows
            // themselves (counting them twice would double their values).
            for (int child = row + 1; child < c.RowCount() && c.RowInfo(child).Level > info.Level; ++child) {
                // Only direct data children count; a nested group is left out. With rows 3 and 4
                // under a selected group in row 2 and row 3 selected as well, row 4 is added here
                // and row 3 in its own turn.
                const TGridRowInfo ci = c.RowInfo(child);
                if (ci.IsGroup() || ci.Level != info.Level + 1 || visited.contains(child))
                    continue;
                const QVariant value = c.RecordValue(ci.RecordIndex, *field);
                if (options.testFlag(rvoLeaveNulls) || !value.isNull())
                    add(TSelectedRecordValue::Create(value, false, child, this), nullptr);
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

// The two added options make group rows contribute nothing and keep the dataset where it is.
// Records inside a collapsed group are therefore not in the result.
QVariantList TQorGridView::GetFilteredRecordValues(const QString& columnName, TRecordValueOptions options, const TRecordFilter& filter)
{
    QVariantList values;
    for (const TSelectedRecordValue& v : GetRecordValues(columnName, {}, options | rvoNoGroupRows | rvoDoNotScroll, filter))
        values.append(v.Value);
    return values;
}

// Null becomes 0 and cannot be told from a real 0; it appears only if the options keep Nulls.
QList<int> TQorGridView::GetFilteredRecordValuesInt(const QString& columnName, TRecordValueOptions options, const TRecordFilter& filter)
{
    QList<int> values;
    for (const QVariant& v : GetFilteredRecordValues(columnName, options, filter))
        values.append(v.isNull() ? 0 : v.toInt());
    return values;
}

QStringList TQorGridView::GetFilteredRecordValuesStr(const QString& columnName, TRecordValueOptions options, const TRecordFilter& filter)
{
    QStringList values;
    for (const QVariant& v : GetFilteredRecordValues(columnName, options, filter))
        values.append(TSelectedRecordValue::Create(v, false, -1).AsString());
    return values;
}

// Builds a comma-separated list for SQL: numbers bare, other values quoted, such as 1,2,3. Without
// values the result is an empty text, so a caller must test for that before putting it between the
// brackets of an IN.
QString TQorGridView::GetFilteredRecordValuesList(const QString& columnName, TRecordValueOptions options, const TRecordFilter& filter)
{
    const QVariantList values = GetFilteredRecordValues(columnName, options, filter);
    const TGridColumn* column = LastColumnByFieldName(columnName);
    const TField* field = column ? DataController().Field(column->FieldName) : nullptr;
    QStringList texts;
    for (const QVariant& v : values) {
        // Without a field there is no data type to choose a notation by, so the values go in as
        // plain, unquoted text.
        if (!field) {
            texts.append(TSelectedRecordValue::Create(v, false, -1).AsString());
            continue;
        }
        // A Null is written as NULL, so the list stays valid SQL.
        if (v.isNull() && !options.testFlag(rvoStringsWithoutEscape)) {
            texts.append(QStringLiteral("NULL"));
            continue;
        }
        switch (field->DataType()) {
        case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc:
            // Null arrives here only with rvoStringsWithoutEscape and then gives an empty entry,
            // so the number of entries stays right.
            texts.append(v.isNull() ? QString() : QString::number(v.toLongLong()));
            break;
        case ftBoolean:
            texts.append(v.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
            break;
        case ftFloat: case ftCurrency:
            // Seventeen digits bring a double back unchanged when it is read again, at the price
            // of forms like 0.10000000000000001 for 0.1.
            texts.append(QLocale::c().toString(v.toDouble(), 'g', 17)); // point as decimal separator
            break;
        // Whatever has no case of its own, such as dates and texts, is written as text. It is
        // quoted by the hook if there is one, else by the database; with neither, raising is
        // better than an unquoted value in a statement.
        default: {
            const QString text = TSelectedRecordValue::Create(v, false, -1).AsString();
            if (options.testFlag(rvoStringsWithoutEscape))
                texts.append(text);
            else if (EscapeStringHook)
                texts.append(EscapeStringHook(text));
            else if (DM1)
                texts.append(DM1->GetQorDatabase().EscapeString(text));
            else
                throw EGridError(FullName() + QStringLiteral(".GetFilteredRecordValuesList: no database to quote the values"));
        }
        }
    }
    return texts.join(u',');
}

QVariantList TQorGridView::GetSelectedRecordValues(const QString& columnName, TRecordValueOptions options, const TRecordFilter& filter)
{
    // The selected variants differ from the filtered ones by this one option, so changes there
    // apply here too.
    return GetFilteredRecordValues(columnName, options | rvoOnlySelected, filter);
}

QList<int> TQorGridView::GetSelectedRecordValuesInt(const QString& columnName, TRecordValueOptions options, const TRecordFilter& filter)
{
    return GetFilteredRecordValuesInt(columnName, options | rvoOnlySelected, filter);
}

QStringList TQorGridView::GetSelectedRecordValuesStr(const QString& columnName, TRecordValueOptions options, const TRecordFilter& filter)
{
    return GetFilteredRecordValuesStr(columnName, options | rvoOnlySelected, filter);
}

QString TQorGridView::GetSelectedRecordValuesList(const QString& columnName, TRecordValueOptions options, const TRecordFilter& filter)
{
    return GetFilteredRecordValuesList(columnName, options | rvoOnlySelected, filter);
}

QVariant TQorGridView::GetCellValue(int rowIndex, int colIndex) const
{
    // Only the column is checked here; the row index goes to the controller as it is.
    if (colIndex < 0 || colIndex >= ColumnCount())
        return {};
    return DataController().Value(rowIndex, Column(colIndex).FieldName);
}

// ------------------------------------------------------------------ columns as a whole

void TQorGridView::OptimalWidth()
{
    BeginUpdate();
    for (int i = 0; i < ColumnCount(); ++i) {
        TGridColumn& c = Column(i);
        if (!c.Visible)
            continue;
        c.Width = BestFitWidth(c);
        // A fit of 600 stays, one of 640 becomes 250, so a single long text cannot push the other
        // columns out of view.
        if (c.Width > 600)
            c.Width = 250;
        // This and the next rule look for exactly 250, in practice the columns just cut back: a
        // status column fitted at 640 ends at 40, one fitted at 120 keeps 120.
        if (c.FieldName.contains(QStringLiteral("lang_artmgc"), Qt::CaseInsensitive) && c.Width == 250)
            c.Width = 90;
        if (c.FieldName.contains(QStringLiteral("status"), Qt::CaseInsensitive) && c.Width == 250)
            c.Width = 40;
    }
    EndUpdate();
}

// Looks for the first record whose value counts as filled and shows or hides the column by it.
// True means that no value was found; false also comes back if the source is missing or disabled
// and nothing was decided.
bool TQorGridView::Column_Hide_IfNoValue(TGridColumn& column, bool showOnInsert, const QString& emptyStringValueIs,
                                         bool basedOnFilteredRecords, bool emptyBoolIsNull)
{
    try {
        TGridDataController& c = DataController();
        TDataSource* source = c.DataSource();
        TDataSet* ds = c.DataSet();
        if (!source || !source->Enabled() || !ds)
            return false;
        // While a record is being inserted the user needs the column to fill it in, even if no
        // record has a value yet.
        if (ds->State() == dsInsert && showOnInsert) {
            column.Visible = true; // visible for customisation
            ItemsChanged();
            return false;
        }
        const TField* field = c.Field(column.FieldName);
        bool found = false;
        // The index i means a place among the filtered records or a record number, depending on
        // this choice; it is translated in the loop.
        const int n = basedOnFilteredRecords ? c.FilteredRecordCount() : ds->RecordCount();
        for (int i = 0; i < n && field && !found; ++i) {
            const int record = basedOnFilteredRecords ? c.FilteredRecordIndex(i) : i;
            const QVariant v = c.RecordValue(record, *field);
            if (emptyStringValueIs.isEmpty() && v.isNull())
                continue;
            switch (field->DataType()) {
            case ftString: case ftWideString: case ftMemo: case ftWideMemo:
                // Trimmed first, so surrounding spaces do not make a value differ from the one
                // that counts as empty.
                found = v.toString().trimmed() != emptyStringValueIs;
                break;
            case ftInteger: {
                bool ok = false;
                // With "-1" given, -1 is the empty number and 0 counts as a value. A text that is
                // no number falls back to 0.
                const int empty = emptyStringValueIs.toInt(&ok);
                found = !v.isNull() && v.toInt() != (ok ? empty : 0);
                break;
            }
            case ftBoolean:
                // By default False counts as empty, so a column of nothing but False is hidden;
                // with emptyBoolIsNull only Null does.
                found = emptyBoolIsNull ? !v.isNull() : v.toBool();
                break;
            case ftFloat: {
                bool ok = false;
                const double empty = emptyStringValueIs.toDouble(&ok);
                found = !v.isNull() && v.toDouble() != (ok ? empty : 0.0);
                break;
            }
            default: found = !v.isNull();
            }
        }
        // The focused column keeps its visibility, so it does not vanish under the user. The
        // result still reports what was found, not whether the column was hidden.
        if (ColumnIndex(&column) != FocusedColumn()) {
            column.Visible = found;
            ItemsChanged();
        }
        if (!found)
            Band_Hide_IfNoColumnVisible(column);
        return !found;
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".Column_Hide_IfNoValue: "), &e);
    }
}

// Hides a column that adds nothing to another one. The first non-Null value that differs from its
// partner in the same record keeps it visible. Without records, or if one of the fields is
// missing, nothing differs and the column is hidden.
bool TQorGridView::Column_Hide_IfAllRowsEqualColumn(TGridColumn& columnToHide, const TGridColumn& columnToCompare,
                                                    bool showOnInsert, bool basedOnFilteredRecords)
{
    try {
        TGridDataController& c = DataController();
        TDataSource* source = c.DataSource();
        TDataSet* ds = c.DataSet();
        if (!source || !source->Enabled() || !ds)
            return false;
        if (ds->State() == dsInsert && showOnInsert) {
            columnToHide.Visible = true;
            ItemsChanged();
            return false;
        }
        const TField* a = c.Field(columnToHide.FieldName);
        const TField* b = c.Field(columnToCompare.FieldName);
        bool found = false;
        const int n = basedOnFilteredRecords ? c.FilteredRecordCount() : ds->RecordCount();
        for (int i = 0; i < n && a && b && !found; ++i) {
            const int record = basedOnFilteredRecords ? c.FilteredRecordIndex(i) : i;
            const QVariant v = c.RecordValue(record, *a);
            // A Null in the column to hide is no difference, whereas a value beside a Null is one.
            // Numbers compare by value, so 2 and 2.0 are equal.
            found = !v.isNull() && !SameValue(v, c.RecordValue(record, *b));
        }
        columnToHide.Visible = found;
        ItemsChanged();
        return !found;
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(FullName() + QStringLiteral(".Column_Hide_IfAllRowsEqualColumn: "), &e);
    }
}

// Works in both directions: the band is shown again as soon as one of its columns is visible. True
// means that the band is now hidden. The column must be this view's own, since it is looked up by
// its address.
bool TQorGridView::Band_Hide_IfNoColumnVisible(const TGridColumn& column)
{
    if (ColumnIndex(&column) < 0 || column.BandIndex < 0 || column.BandIndex >= BandCount())
        return false;
    bool anyColumn = false;
    bool anyVisible = false;
    for (int i = 0; i < ColumnCount(); ++i)
        if (Column(i).BandIndex == column.BandIndex) {
            anyColumn = true;
            anyVisible = anyVisible || Column(i).Visible;
        }
    if (!anyColumn)
        return false;
    Band(column.BandIndex).Visible = anyVisible;
    ItemsChanged();
    return !anyVisible;
}

QString TQorGridView::GetSorting() const
{
    QStringList parts;
    const QList<TGridColumn*> sorted = SortedColumns();
    for (int i = 0; i < sorted.size(); ++i) {
        const TGridColumn* c = sorted[i];
        // Sort indexes must run 0, 1, 2 without gaps, or the text would not reproduce the sorting
        // when read back.
        if (c->SortIndex != i)
            throw EGridError(QStringLiteral("TQorGridViewSort.GetSorting: Fehler in Sortierung"));
        // Gives texts such as "Name, Date DESC". SetSorting reads the same form, with ascending
        // order left unmarked.
        QString part = c->FieldName.isEmpty() ? c->Name : c->FieldName;
        if (c->SortOrder == TGridSortOrder::Descending)
            part += QStringLiteral(" DESC");
        else if (c->SortOrder == TGridSortOrder::None)
            part += QStringLiteral(" NONE");
        parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

// The text is cleaned up, split at commas, and each part read as a field followed by optional
// words. The new sorting replaces the old one except on grouped columns.
void TQorGridView::SetSorting(const QString& value)
{
    // Compares the plain text, so the same sorting written with other spacing is applied again;
    // that costs time but changes nothing.
    if (value == GetSorting())
        return;
    BeginUpdate();
    try {
        for (int i = 0; i < ColumnCount(); ++i)
            if (Column(i).GroupIndex < 0) { // the grouping stays
                Column(i).SortOrder = TGridSortOrder::None;
                Column(i).SortIndex = -1;
            }
        QString text = value.trimmed();
        // Repeated because trimming can uncover another comma, as in ", ,Name".
        while (text.startsWith(u',') || text.endsWith(u',')) {
            if (text.startsWith(u','))
                text.remove(0, 1);
            if (text.endsWith(u','))
                text.chop(1);
            text = text.trimmed();
        }
        // Repeated until nothing changes, since one replacement can create work for another. "A ,
        // , B" becomes "A ,,B", then "A,,B", then "A,B".
        for (bool changed = true; changed;) {
            const QString before = text;
            text.replace(QStringLiteral("  "), QStringLiteral(" "));
            text.replace(QStringLiteral(", "), QStringLiteral(","));
            text.replace(QStringLiteral(" ,"), QStringLiteral(","));
            text.replace(QStringLiteral(",,"), QStringLiteral(","));
            changed = text != before;
        }
        for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
            const QStringList words = part.split(u' ', Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            // The field name is tried first and must match in case. The column name comes second
            // and ignores case; there the last match wins.
            TGridColumn* column = nullptr;
            for (int i = 0; i < ColumnCount() && !column; ++i)
                if (Column(i).FieldName == words[0])
                    column = &Column(i);
            if (!column)
                for (int i = 0; i < ColumnCount(); ++i)
                    if (Column(i).Name.compare(words[0], Qt::CaseInsensitive) == 0)
                        column = &Column(i);
            if (!column)
                continue; // unknown fields are skipped
            // Other words, ASC among them, are ignored and leave the order ascending. If NONE and
            // DESC both stand there, NONE wins.
            TGridSortOrder order = TGridSortOrder::Ascending;
            bool none = false;
            for (int w = 1; w < words.size(); ++w) {
                if (words[w].compare(QStringLiteral("DESC"), Qt::CaseInsensitive) == 0)
                    order = TGridSortOrder::Descending;
                if (words[w].compare(QStringLiteral("NONE"), Qt::CaseInsensitive) == 0)
                    none = true;
            }
            SetColumnSortOrder(*column, none ? TGridSortOrder::None : order, true);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The form's class name goes through a translation before it becomes the module name; without a
// form an empty text is translated. The key of remembered cell values begins with this name.
QString TQorGridView::ModuleName() const
{
    const QWidget* form = TavrinUtils::TavrinGetForm(this, true);
    return TFormClassTranslate::TranslateModulNames(form ? QString::fromLatin1(form->metaObject()->className()) : QString());
}

QByteArray TQorGridView::GetLayoutData() const
{
    // The store name is swapped only for the time of writing, so the bytes carry "GridStoreName"
    // and the view's name whatever form shows it. GridLayoutState compares such bytes, so anything
    // that changes between two calls would make a layout look modified. The const_cast serves this
    // swap.
    auto* self = const_cast<TQorGridView*>(this);
    const QString saved = StoreName();
    self->SetStoreName(kStoreOwner + u'.' + objectName());
    const QByteArray bytes = StoreToJson();
    self->SetStoreName(saved);
    return bytes;
}

// True asks the caller to store the layout again because it still carries another name. False
// means that the name is current or that loading failed; the failure is only logged.
bool TQorGridView::SetLayoutData(const QByteArray& bytes)
{
    try {
        // Parsed here only to read the name before restoring. The cut limits the work on oversized
        // data, which then no longer parses and leaves the name empty.
        const QJsonDocument doc = QJsonDocument::fromJson(bytes.left(kMaxStoreBytes + 1));
        const QString stored = doc.isObject() ? doc.object().value(u"storeName").toString() : QString();
        const QString newName = kStoreOwner + u'.' + objectName();
        const QString oldName = ModuleName() + u'.' + objectName();
        RestoreFromJson(bytes);
        if (stored == newName)
            return false;
        Q_UNUSED(oldName); // an old name or the plain "GridView": the caller stores it again in the new form
        return true;
    } catch (const std::exception& e) {
        TDM1::LogEvent(QStringLiteral("Error loading layout: ") + objectName(), e);
        return false;
    }
}

// ------------------------------------------------------------------ indent painting

void TQorGridViewDataClass::DrawDataRowIndentPart(TGridBandedView& view, QPainter& painter, const TGridIndentInfo& info,
                                                  const QRect& rect, const std::function<void()>& drawLines)
{
    // A background image comes first and ends the method early. Otherwise the view's handler may
    // paint, and the plain colour fills in if it does not report done. Whichever way is taken, the
    // lines come last so that they lie on top.
    const QImage& background = view.Options().LevelIndentBackground;
    if (!background.isNull()) {
        painter.fillRect(rect, view.palette().color(QPalette::Base));
        painter.drawTiledPixmap(rect, QPixmap::fromImage(background)); // the handler is not asked
        drawLines();
        return;
    }
    // A view that is no TQorGridView can still supply a handler through the interface; with
    // neither, the colour is used.
    TOnCustomDrawIndentArea handler;
    if (auto* qorView = qobject_cast<TQorGridView*>(&view))
        handler = qorView->GetOnCustomDrawIndentArea();
    else if (auto* withInterface = qobject_cast<IDevExOnCustomDrawIndentArea*>(&view))
        handler = withInterface->GetOnCustomDrawIndentArea();
    bool done = false;
    const QColor brush = view.IndentColor(info.Level);
    if (handler) {
        // Pen, brush and other settings the handler changes are undone, so they do not leak into
        // the lines and the next indents.
        painter.save();
        painter.setBrush(brush);
        handler(&view, &painter, info, info.Level, rect, done);
        painter.restore();
    }
    if (!done)
        painter.fillRect(rect, brush);
    drawLines();
}

void TQorGridView::DrawIndentPart(QPainter& painter, int row, const TGridRowInfo& info, int level, const QRect& rect)
{
    if (info.IsGroup()) { // group rows keep the kit's painting
        painter.fillRect(rect, IndentColor(level));
        DrawIndentLines(painter, info, level, rect);
        return;
    }
    // The line drawing is passed as a callback because the shared painting code decides when the
    // lines are due.
    TQorGridViewDataClass::DrawDataRowIndentPart(*this, painter, TGridIndentInfo{row, info, level}, rect,
                                                 [&] { DrawIndentLines(painter, info, level, rect); });
}

// Zero or a negative GroupRowHeight means the default of 19. The handler gets the height by
// reference, so one that leaves it alone keeps this value.
int TQorGridView::GroupRowHeightOf(int groupIndex) const
{
    int height = GroupRowHeight > 0 ? GroupRowHeight : 19;
    if (OnGetGroupCellHeight)
        OnGetGroupCellHeight(const_cast<TQorGridView&>(*this), groupIndex, height);
    return height;
}

void TQorGridView::CustomDrawCell(const TGridColumn& column, TGridCellDrawInfo& cell, bool& done)
{
    // The odd-row style under a column's own style and the row styling.
    if (m_oddStyle && m_oddStyle->ColorAssigned() && !cell.Selected && column.StyleName.isEmpty() && cell.Row % 2 == 1)
        cell.BrushColor = Graphics::ToQColor(m_oddStyle->Color());
    // Runs after the odd-row colour, so the handler's row styling can replace it. Rows count from
    // 0, so the second, fourth and sixth rows are the odd ones.
    if (m_columnHandler && m_columnHandler->Active())
        m_columnHandler->RowStyle(cell);
    TGridBandedView::CustomDrawCell(column, cell, done);
}
