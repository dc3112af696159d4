/*
 * Feeds grids with planning rows arranged by calendar week, with several resources sharing the
 * same row numbers. The container loads the planning rows and numbers the entities; a group builds
 * a calendar of the period and one table of row links; a data source keeps one indexed cursor per
 * grouping depth over those rows or the calendar. A value is read by turning a row link into a key
 * range, restricting the cursor of its depth to it and stepping to the link's entity. Opening goes
 * from container to group to data source, and the row lock is taken before the data lock.
 */
#include "planningboard/UPlantafel.DataSource.h"

#include "planningboard/UPantafel.ExprParser.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorBalancedTree.h"
#include "outside/Gorvath280/QorDB.h"
#include "platform/core/Decimal.h"
#include "platform/core/Timestamp.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetExpr.h"
#include "platform/data/ValueCompare.h"
#include "platform/grid/GridNumberFormat.h"
#include "platform/query/PgQuery.h"

#include <QBitArray>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <algorithm>
#include <limits>
#include <unordered_map>

using namespace UPlantafel::DataSourceTypes;
using UPlantafel::DataSource::MakeUniqueComponentName;

namespace UPlantafel::DataSource {

QString MakeUniqueComponentName(const QString& prefix, const QString& suffix, const void* address)
{
    return MakeUniqueComponentName(prefix, suffix, address, QDateTime::currentDateTime());
}

// The time alone can repeat within a millisecond; the address keeps names of objects that live at
// the same time apart. An empty suffix leaves two underscores in a row, as in
// CDSMasterRecords__2024_03_05_14_07_09_123_ followed by the address.
QString MakeUniqueComponentName(const QString& prefix, const QString& suffix, const void* address,
                                const QDateTime& now)
{
    // Pointers print as upper-case hexadecimal, zero-padded to the pointer's width.
    const QString hex = QStringLiteral("%1")
                            .arg(quintptr(address), int(sizeof(void*) * 2), 16, QLatin1Char('0'))
                            .toUpper();
    // All four texts go in with one arg call, so a percent sequence inside prefix or suffix is not
    // taken for a placeholder.
    return QStringLiteral("%1_%2_%3_%4")
        .arg(prefix, suffix, now.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss_zzz")), hex);
}

} // namespace UPlantafel::DataSource

namespace {

const QString kCoreStatement = QStringLiteral("PT.TPlantafelContainerDataSource_Core");
const QString kInfoStatement = QStringLiteral("PT.TPlantafelContainerDataSource_Info");
// The three macros the container fills itself in PrepareQuery. InternalOpen refuses an additional
// macro with one of these names, compared without regard to case, since it would overwrite the
// container's own text.
const QString kMacroPre = QStringLiteral("_AggregateAndGroupingFields_PRE");
const QString kMacroDat = QStringLiteral("_AggregateAndGroupingFields_DAT");
const QString kMacroResSelect = QStringLiteral("_ResourceIDSelect");
// The two parameters that carry the period. Like the macros above they are reserved, here against
// the additional parameters.
const QString kParamNow = QStringLiteral("_AssumedNow");
const QString kParamEnd = QStringLiteral("_EndDateTime");
const QString kProfiling = QStringLiteral("PT[Profiling]");
const QString kSubViewLog = QStringLiteral("PT[TPlantafelSubViewDataSource]");
constexpr int kUserLogOptions = 4;
const QString kCrLf = QStringLiteral("\r\n");

bool IsResourceDepth(TPlantafelGroupingDepth d)
{
    return d >= ptglResourceYearWeek;
}

// Takes a plain int because the number may come from a calendar row and need not be a valid
// enumerator. Being noreturn, it can also end a function such as DepthIsGroupingOnly that has no
// value left to return.
[[noreturn]] void RaiseDepth(int depth)
{
    throw EQorPlantafelException(UnsupportedDepthMessage(EnumName(TPlantafelGroupingDepth(depth))));
}

// Accepts 0 up to the number of depths minus 1. It has to run before a depth is used as an array
// index: the calendar stores depths as integers in its columns, and GetCountForGroup turns them
// back into the enumeration.
void CheckDepth(int depth)
{
    if (depth < 0 || depth >= kPlantafelGroupingDepthCount)
        RaiseDepth(depth);
}

// The level table: which rows a level reads, its keys and its index.
struct TLevelDef
{
    // True for the two depths whose cursor runs over the generated calendar; the others run over
    // the planning rows.
    bool calendar;
    // The keys of a range at this depth, in range order. ActiveRange and its low and high
    // companions get one slot per entry, so position i of a range belongs to keys[i].
    TPlantafelAggregation keys;
    // The depth whose totals can stand in for this one: TransformRangeToGrouping maps a range onto
    // it. The entity depths point to the calendar depth for the week or the day.
    TPlantafelGroupingDepth levelGrouping;
    // How many leading index fields make one group when rows are counted and located. For
    // resource, year, week and entity number it is 4, so all rows of one entity in a week are a
    // single grid row.
    int grpLvlStateIdx;
    // May be longer than the keys. The additional fields at the end set the order of the rows
    // inside a group.
    QStringList indexFields;
    TIndexOptions options;
    // Becomes the GroupingLevel of the index and from there GrpStateLvl, which limits how many
    // sort fields GetGroupState and GetAggregateValueLst look at.
    int indexGroupingLevel;
    // The field counted by the built-in aggregates; one aggregate is made for each level from
    // countFirst to countLast.
    const char* counted;
    int countFirst;
    int countLast;
    // True where the client-side filter of the group applies. The calendar depths and ptglNone are
    // built without it.
    bool filter;
};

// The depth is the array index, so the entries must stand in the order of the enumeration. The
// fifth entry, for example, serves ptglResourceYearWeekEntity: its range has the keys resource,
// year, week and entity number, its groups are formed by 4 fields, and _dayy as the fifth index
// field puts the rows of one entity in day order.
const TLevelDef& LevelDef(TPlantafelGroupingDepth depth)
{
    static const TLevelDef defs[kPlantafelGroupingDepthCount] = {
        {false, {ptfldResource}, ptglNone, 1, {"_resourceid", "ti_id"}, TIndexOptions(ixPrimary | ixUnique), 1,
         "ti_id", 1, 1, false},
        {true, {ptfldYear, ptfldWeek}, ptglYearWeek, 2, {"_year", "_week", "_dayy"}, {}, 3, "_dayy", 1, 2, false},
        {true, {ptfldYear, ptfldWeek, ptfldDay}, ptglYearWeekDay, 3, {"_year", "_week", "_dayy"}, {}, 3, "_dayy", 1,
         3, false},
        {false, {ptfldResource, ptfldYear, ptfldWeek}, ptglResourceYearWeek, 3,
         {"_resourceid", "_year", "_week", "_dayy"}, {}, 4, "ti_id", 1, 3, true},
        {false, {ptfldResource, ptfldYear, ptfldWeek, ptfldEntitySortYW}, ptglYearWeek, 4,
         {"_resourceid", "_year", "_week", "_entityidsortyw", "_dayy"}, {}, 5, "ti_id", 1, 4, true},
        {false, {ptfldResource, ptfldYear, ptfldWeek, ptfldDay}, ptglYearWeekDay, 4,
         {"_resourceid", "_year", "_week", "_dayy"}, {}, 4, "ti_id", 1, 4, true},
        {false, {ptfldResource, ptfldYear, ptfldWeek, ptfldDay, ptfldEntitySortYWD}, ptglYearWeekDay, 5,
         {"_resourceid", "_year", "_week", "_dayy", "_entityidsortywd"}, {}, 5, "ti_id", 1, 5, true},
    };
    CheckDepth(depth);
    return defs[depth];
}

TVarRec IntKey(int value)
{
    return TVarRec::Of<vtInteger>(qint32(value));
}

// Turns a range key back into a variant, for SetRange and for showing key columns of rows without
// a record. A kind that is not listed gives an invalid variant.
QVariant KeyValue(const TVarRec& key)
{
    switch (key.VType()) {
    case vtInteger: return key.Get<vtInteger>();
    case vtInt64: return key.Get<vtInt64>();
    case vtExtended: return double(key.Get<vtExtended>());
    case vtUnicodeString: return key.Get<vtUnicodeString>();
    case vtWideString: return key.Get<vtWideString>();
    case vtAnsiString: return QString::fromLatin1(key.Get<vtAnsiString>());
    // Currency keys are stored in ten-thousandths: 125000 becomes 12.5.
    case vtCurrency: return double(key.Get<vtCurrency>()) / 10000.0;
    default: return {};
    }
}

QVariantList Keys(const TConstArray& range)
{
    QVariantList keys;
    keys.reserve(range.size());
    for (const TVarRec& key : range)
        keys.append(KeyValue(key));
    return keys;
}

// Bounds the cursor by key values of its current index. Callers that want one group pass the same
// keys twice. The range stays on the cursor after the call, so whoever uses the cursor next has to
// set its own.
void RestrictTo(TClientDataSet& cds, const TConstArray& low, const TConstArray& high)
{
    cds.SetRange(Keys(low), Keys(high));
}

// Number of groups of `level` leading index fields in the current view (range), by
// stepping over whole groups.
int CountGroups(TClientDataSet& cds, int level)
{
    // The empty case is settled first, because the position arithmetic below needs a current
    // record.
    if (cds.IsEmpty())
        return 0;
    cds.First();
    // Positions count through the cursor's whole order, while RecordCount covers the range, so
    // First supplies the start. A range from position 40 with 6 records covers 40 to 45, and hi is
    // 46.
    const int lo = cds.CurrentPosition();
    const int hi = lo + cds.RecordCount();
    int count = 0;
    for (int pos = lo; pos < hi;) {
        ++count;
        // The second bound is the position after the group. If the first group ends at 43 and the
        // second at 46, the walk goes 40, 43, 46 and counts 2. The max forces a step of at least
        // one row, so the loop ends whatever the bounds say.
        pos = std::max(pos + 1, cds.GroupBounds(pos, level).second);
    }
    return count;
}

// Moves to the first row of the n-th (0-based) group of `level` leading fields in the
// current range; false when the range has fewer groups.
bool GotoGroup(TClientDataSet& cds, int level, int n)
{
    if (cds.IsEmpty())
        return false;
    cds.First();
    const int lo = cds.CurrentPosition();
    const int hi = lo + cds.RecordCount();
    int pos = lo;
    // Jumps from group start to group start. With groups starting at 40 and 43 in a range that
    // ends before 46, n = 0 stays at 40, n = 1 gives 43, and n = 2 reaches 46 and fails. On
    // failure the cursor is left on the first row of the range.
    for (int i = 0; i < n; ++i) {
        pos = std::max(pos + 1, cds.GroupBounds(pos, level).second);
        if (pos >= hi)
            return false;
    }
    // The cursor has not moved since First, so the distance from lo is the step to take.
    if (pos != lo)
        cds.MoveBy(pos - lo);
    return true;
}

// Reads by zero-based column position. A position outside the columns, among them the -1 of an
// unresolved mapping, gives an invalid variant and no error.
QVariant FieldValueAt(const TClientDataSet& cds, int position)
{
    if (position < 0 || position >= cds.FieldCount())
        return {};
    return cds.Fields()[position]->Value();
}

// Reads by name from the current record. A data set without that column gives an invalid variant,
// which callers pass on as a key value.
QVariant ColumnValue(const TClientDataSet& cds, const QString& name)
{
    const TField* field = cds.FindField(name);
    return field ? field->Value() : QVariant();
}

// The text of a date-time in the original picture syntax (yyyy, mm, dd, hh, nn, ss, zzz;
// "mm" after "hh" means minutes; quoted text literally).
QString FormatDateTimePicture(const QString& format, const QDateTime& value)
{
    // Walks the picture run by run. For 7 March 2024, 09:05, the picture dd.mm.yyyy hh:mm gives
    // 07.03.2024 09:05: the first mm follows a dot and is the month, the second follows hh and is
    // the minute.
    QString out;
    const QDate date = value.date();
    const QTime time = value.time();
    // Set while the last part that counts was an hour; a short m run then means minutes.
    bool lastWasHour = false;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'"' || c == u'\'') {
            // A quote without its partner takes the rest of the picture as literal text; i then
            // ends past the size and the loop stops.
            const int end = format.indexOf(c, i + 1);
            const int stop = end < 0 ? int(format.size()) : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // A run is the same letter repeated, upper and lower case mixed, so Mm counts as two.
        int run = 1;
        while (i + run < format.size() && format[i + run].toLower() == c.toLower())
            ++run;
        const QChar l = c.toLower();
        auto pad = [](int v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); };
        if (l == u'y') {
            // One or two y give the last two digits, 2007 as 07; longer runs give four digits.
            out += run <= 2 ? pad(date.year() % 100, 2) : pad(date.year(), 4);
        } else if (l == u'm') {
            // Three or more m are a month name even right after an hour.
            if (lastWasHour && run <= 2)
                out += run == 2 ? pad(time.minute(), 2) : QString::number(time.minute());
            else if (run >= 4)
                out += QLocale().monthName(date.month());
            else if (run == 3)
                out += QLocale().monthName(date.month(), QLocale::ShortFormat);
            else
                out += run == 2 ? pad(date.month(), 2) : QString::number(date.month());
        } else if (l == u'd') {
            if (run >= 4)
                out += QLocale().dayName(date.dayOfWeek());
            else if (run == 3)
                out += QLocale().dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else
                out += run == 2 ? pad(date.day(), 2) : QString::number(date.day());
        } else if (l == u'h') {
            out += run >= 2 ? pad(time.hour(), 2) : QString::number(time.hour());
        } else if (l == u'n') {
            out += run >= 2 ? pad(time.minute(), 2) : QString::number(time.minute());
        } else if (l == u's') {
            out += run >= 2 ? pad(time.second(), 2) : QString::number(time.second());
        } else if (l == u'z') {
            out += run >= 3 ? pad(time.msec(), 3) : QString::number(time.msec());
        } else {
            out += format.mid(i, run);
        }
        // Blanks and colons leave the flag as it is, so the minutes in hh:mm are still recognised.
        // Any other run sets it anew, the minutes themselves included.
        if (l != u' ' && l != u':')
            lastWasHour = l == u'h';
        i += run;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- strings and params

QString TPlantafelStrings::Text() const
{
    // Each line ends with CR LF, the last one too. An empty list therefore gives an empty text,
    // while one blank line gives a CR LF; the setters of the container rely on this when they
    // compare two lists as text.
    QString text;
    for (const QString& line : FLines)
        text += line + kCrLf;
    return text;
}

void TPlantafelStrings::SetText(const QString& text)
{
    QString t = text;
    t.replace(kCrLf, QStringLiteral("\n"));
    QStringList lines = t.split(u'\n');
    // The final line break leaves an empty piece after the split. Removing exactly one makes
    // SetText(Text()) restore the same lines: "a" and a blank line become three pieces, of which
    // the first two remain. An empty text gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    Assign(lines);
}

void TPlantafelStrings::Add(const QString& line)
{
    // The notice goes out before the lines change, because the container answers it by closing.
    Changing();
    FLines.append(line);
}

void TPlantafelStrings::Clear()
{
    // Clearing an empty list sends no notice, so an open board stays open.
    if (FLines.isEmpty())
        return;
    Changing();
    FLines.clear();
}

// Sends the notice even when the lines are equal to the present ones; callers that want to avoid a
// needless closing compare first, as SetResIDSelectSQL does.
void TPlantafelStrings::Assign(const QStringList& lines)
{
    Changing();
    FLines = lines;
}

// Accepts a name that is already in the list. Use the returned reference before the next Add or
// Delete, as either may move the items.
TPlantafelParam& TPlantafelParams::Add(const QString& name, const QVariant& value)
{
    Notify();
    FItems.push_back({name, value});
    return FItems.back();
}

// The index must name an existing parameter, from 0 to the count minus one.
void TPlantafelParams::Delete(int index)
{
    Notify();
    FItems.erase(FItems.begin() + index);
}

// Removes from the back by way of Delete, so each removal sends its notice while the parameter is
// still there. An empty list sends none.
void TPlantafelParams::Clear()
{
    while (!FItems.empty())
        Delete(int(FItems.size()) - 1);
}

// Names match without regard to case. Of several parameters with the same name the first one is
// found.
TPlantafelParam* TPlantafelParams::FindParam(const QString& name)
{
    for (TPlantafelParam& p : FItems)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// ---------------------------------------------------------------- aggregates mapping

TPlantafelAggregateMapping& TPlantafelAggregatesMapping::Add()
{
    // Each mapping is allocated on its own, so the returned reference stays good while further
    // ones are added.
    FItems.push_back(std::make_unique<TPlantafelAggregateMapping>());
    return *FItems.back();
}

// Expression and grouping field together identify an aggregate: Count(ti_id) by week and
// Count(ti_id) by day are two entries. Case is ignored, but blanks count, so a differently spaced
// expression is a different entry. The position returned here is what a grid column keeps as its
// FieldIndex.
int TPlantafelAggregatesMapping::IndexOf(const QString& expression, TPlantafelAggregationField groupingLevel) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->GroupingLevel == groupingLevel &&
            FItems[size_t(i)]->Expression.compare(expression, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TPlantafelAggregateMapping* TPlantafelAggregatesMapping::Find(const QString& expression,
                                                              TPlantafelAggregationField groupingLevel) const
{
    const int i = IndexOf(expression, groupingLevel);
    return i < 0 ? nullptr : FItems[size_t(i)].get();
}

// Copies the mappings into new objects. The other list must not be this one, as the items here are
// cleared before the copying starts.
void TPlantafelAggregatesMapping::Assign(const TPlantafelAggregatesMapping& other)
{
    FItems.clear();
    for (int i = 0; i < other.Count(); ++i)
        Add().Assign(other.Items(i));
}

// ---------------------------------------------------------------- data container

TPlantafelDataContainer::TPlantafelDataContainer() = default;

TPlantafelDataContainer::~TPlantafelDataContainer()
{
    FinalizeGroupingsInfo(FGroupingLevelsInfo);
}

// Turns column positions into an index by field names and makes it the current one. Alongside,
// sorting receives the aggregation field behind each position, which is how later code finds the
// grouping level that belongs to a field.
void TPlantafelDataContainer::CreateIndexCDS(TClientDataSet& dataSet, TPlantafelAggregation& sorting,
                                             const QString& name, const QList<int>& fieldPositions,
                                             int groupingLevel, int indexOptions,
                                             const TAggregationFldMapping& mapping, const TDataSet* namesFrom)
{
    sorting.clear();
    QStringList names;
    for (int position : fieldPositions) {
        // A column without a role among the aggregation fields is entered as ptfldResource. For
        // the index _resourceid;ti_id the sorting thus reads resource, resource; lookups take the
        // first match, so the second entry does not disturb them.
        TPlantafelAggregationField found = ptfldResource;
        for (int f = 0; f < kPlantafelAggregationFieldCount; ++f)
            if (mapping[size_t(f)].Index == position && !mapping[size_t(f)].Name.isEmpty()) {
                found = TPlantafelAggregationField(f);
                break;
            }
        sorting.append(found);
        // The names come from another data set when this one has no fields yet: InitCDSForDepth
        // creates the index before the cursor is cloned.
        names.append((namesFrom ? *namesFrom : static_cast<const TDataSet&>(dataSet)).Fields()[position]->FieldName());
    }
    TIndexDef& def = dataSet.IndexDefs().Add(name, names.join(u';'), TIndexOptions::fromInt(indexOptions));
    def.GroupingLevel = groupingLevel;
    dataSet.SetIndexName(name);
}

// Empties the entries but keeps the array and the depth numbers, so that InitGroupingInfo can fill
// them again. CreateData relies on this before each build.
void TPlantafelDataContainer::FinalizeGroupingsInfo(TPlantafelGroupingsInfo& levels)
{
    for (TPlantafelGroupingLevelInfo& entry : levels) {
        entry.Sorting.clear();
        entry.Aggregation.clear();
        TVarRecHelper::FinalizeVarRecArray(entry.ActiveRange);
        TVarRecHelper::FinalizeVarRecArray(entry.ActiveRangeLow);
        TVarRecHelper::FinalizeVarRecArray(entry.ActiveRangeHigh);
        entry.ActiveRange.clear();
        entry.ActiveRangeLow.clear();
        entry.ActiveRangeHigh.clear();
        // Releases this entry's share of the cursor. A copy of the entry, such as the one
        // GetCountForGroup works with, has a share of its own.
        entry.CDS.reset();
    }
}

// Gives the destination its own cursors over the same rows, so that moving or restricting them
// leaves this container's cursors where they are.
void TPlantafelDataContainer::CloneGroupingsInfo(TPlantafelGroupingsInfo& destination) const
{
    for (int d = 0; d < kPlantafelGroupingDepthCount; ++d) {
        const TPlantafelGroupingLevelInfo& src = FGroupingLevelsInfo[size_t(d)];
        TPlantafelGroupingLevelInfo& dst = destination[size_t(d)];
        dst.Level = src.Level;
        dst.LevelGrouping = src.LevelGrouping;
        dst.Sorting = src.Sorting;
        dst.Aggregation = src.Aggregation;
        // The clone carries the group-state and record-ident fields too, so counting and
        // locating work on it.
        dst.GrpLvlStateIdx = src.GrpLvlStateIdx;
        dst.GrpStateLvl = src.GrpStateLvl;
        dst.RecIdentFldVal = src.RecIdentFldVal;
        dst.RecIdentFldIdx = src.RecIdentFldIdx;
        // The new range has the length of the old one, but values are copied only for slots that
        // have a key in Aggregation.
        auto copyRange = [&](const TConstArray& from, TConstArray& to) {
            to = TConstArray(from.size());
            for (int i = 0; i < from.size() && i < src.Aggregation.size(); ++i)
                to[i] = from[i];
        };
        copyRange(src.ActiveRange, dst.ActiveRange);
        copyRange(src.ActiveRangeLow, dst.ActiveRangeLow);
        copyRange(src.ActiveRangeHigh, dst.ActiveRangeHigh);
        // Dropped before the test below, so that a level whose source is closed ends up without a
        // cursor and not with an outdated one.
        dst.CDS.reset();
        if (!src.CDS || !src.CDS->Active())
            continue;
        auto cds = std::make_shared<TClientDataSet>();
        cds->SetName(MakeUniqueComponentName(QStringLiteral("CDS"), EnumName(TPlantafelGroupingDepth(d)), &dst.CDS));
        cds->DisableControls();
        // Index first: the clone opens on the order the source keeps.
        for (int i = 0; i < src.CDS->IndexDefs().Count(); ++i)
            cds->IndexDefs().Add(QString(), QString()) = src.CDS->IndexDefs()[i];
        cds->SetIndexName(src.CDS->IndexName());
        cds->CloneCursor(*src.CDS, false, true);
        // The aggregates are added in the order of the source, because the mappings refer to them
        // by position in this list.
        for (int i = 0; i < src.CDS->Aggregates().Count(); ++i) {
            const TAggregate* a = src.CDS->Aggregates()[i];
            TAggregate* b = cds->Aggregates().Add();
            b->AggregateName = a->AggregateName;
            b->SetExpression(a->Expression());
            b->GroupingLevel = a->GroupingLevel;
            b->IndexName = a->IndexName;
            b->Visible = a->Visible;
            b->SetActive(a->Active());
        }
        cds->SetAggregatesActive(src.CDS->AggregatesActive());
        dst.CDS = std::move(cds);
    }
}

std::unique_ptr<TPlantafelDataContainer> TPlantafelDataContainer::Clone() const
{
    auto copy = std::make_unique<TPlantafelDataContainer>();
    CloneGroupingsInfo(copy->FGroupingLevelsInfo);
    return copy;
}

// Fills the destination from a data set or a query and adds index definitions and aggregates on
// request. Whatever the destination held before is closed and removed first. Its controls are left
// disabled.
bool TPlantafelDataContainer::OpenCDSFrom(TDataSet& source, TClientDataSet& destination, const TIndexDefs* indexDefs,
                                          const TClientDataSet* aggregatesFrom, bool noData)
{
    CloseCDS(destination);
    // A source that is already open is taken with the rows it has, so a caller who wants a fresh
    // run must close it first. A source opened here stays open for the caller to close.
    if (!source.Active())
        source.Open();
    if (noData) {
        destination.LoadFromDataSet(source, true);
    } else if (auto* cds = qobject_cast<TClientDataSet*>(&source)) {
        // The rows are copied, not shared: the destination owns its own store.
        destination.LoadFromDataSet(*cds);
    } else {
        destination.LoadFromDataSet(source);
    }
    // A blank definition is added and then overwritten by the source's, which brings its options
    // and grouping level along with the field list.
    if (indexDefs)
        for (int i = 0; i < indexDefs->Count(); ++i)
            destination.IndexDefs().Add(QString(), QString()) = (*indexDefs)[i];
    if (aggregatesFrom)
        for (int i = 0; i < const_cast<TClientDataSet*>(aggregatesFrom)->Aggregates().Count(); ++i) {
            const TAggregate* a = const_cast<TClientDataSet*>(aggregatesFrom)->Aggregates()[i];
            TAggregate* b = destination.Aggregates().Add();
            b->AggregateName = a->AggregateName;
            b->SetExpression(a->Expression());
            b->GroupingLevel = a->GroupingLevel;
            b->IndexName = a->IndexName;
            b->Visible = a->Visible;
            b->SetActive(a->Active());
        }
    destination.DisableControls();
    return true;
}

void TPlantafelDataContainer::CloseCDS(TClientDataSet& dataSet)
{
    // Closing drops this cursor's hold on its rows; cursors cloned from it keep theirs.
    dataSet.Close();
    // Filter, index, aggregates and field definitions go as well: they name columns which the next
    // structure loaded into this data set may not have.
    dataSet.SetFilter(QString());
    dataSet.SetFiltered(false);
    dataSet.SetIndexName(QString());
    dataSet.Aggregates().Clear();
    dataSet.IndexDefs().Clear();
    dataSet.FieldDefs().Clear();
}

// Adds one active aggregate per grouping level from firstLevel to lastLevel. The name format goes
// through printf formatting and needs one integer conversion: count_ti_id%.2d gives count_ti_id01
// for level 1 and count_ti_id02 for level 2.
void TPlantafelDataContainer::CreateAggregatesCDS(TClientDataSet& dataSet, const QString& nameFormat,
                                                  const QString& expression, int firstLevel, int lastLevel,
                                                  const QString& indexName)
{
    for (int level = firstLevel; level <= lastLevel; ++level) {
        TAggregate* agg = dataSet.Aggregates().Add();
        agg->AggregateName = QString::asprintf(nameFormat.toUtf8().constData(), level);
        agg->SetExpression(expression);
        agg->GroupingLevel = level;
        agg->IndexName = indexName;
        agg->Visible = true;
        agg->SetActive(true);
    }
}

// ---------------------------------------------------------------- container

TPlantafelContainerDataSource::TPlantafelContainerDataSource(QObject* owner)
    : TComponent(owner)
    , FMasterRecords(std::make_unique<TClientDataSet>())
    , FMasterRecordsEx(std::make_unique<TClientDataSet>())
    , FFldLookUpEx(std::make_unique<TQorBalancedTree>())
{
    // The address of the member is part of the name, so two containers made in the same
    // millisecond still differ.
    FMasterRecords->SetName(MakeUniqueComponentName(QStringLiteral("CDSMasterRecords"), QString(), &FMasterRecords));
    FMasterRecordsEx->SetName(
        MakeUniqueComponentName(QStringLiteral("CDSMasterRecordsEx"), QString(), &FMasterRecordsEx));
    // Until it is set otherwise, the period is the current calendar year, from 1 January to 31
    // December, both at midnight.
    const int year = QDate::currentDate().year();
    FStartDate = QDateTime(QDate(year, 1, 1), QTime(0, 0));
    FEndDate = QDateTime(QDate(year, 12, 31), QTime(0, 0));
    // These handlers capture this object; the destructor removes them before the members are
    // destroyed.
    FResIDSelectSQL.OnChanging = [this] { OnChanging_ResIDSelectSQL(); };
    FAdditionalMacros.OnChanging = [this] { OnChanging_AdditionalMacros(); };
    FAdditionalParams.FOnChanging = [this](TPlantafelParams& sender) { OnChanging_AdditionalParams(sender); };
}

TPlantafelContainerDataSource::~TPlantafelContainerDataSource()
{
    try {
        // Exceptions are held back here and below, since one that left a destructor would end the
        // program.
        SetActive(false);
    } catch (...) {
    }
    FResIDSelectSQL.OnChanging = nullptr;
    FAdditionalMacros.OnChanging = nullptr;
    FAdditionalParams.FOnChanging = nullptr;
    // A group leaves the list before it is closed and destroyed, so a lookup that comes in during
    // the closing no longer finds it. All groups go while the container's members still exist, as
    // they hold a reference to it.
    while (!FGroups.empty()) {
        std::unique_ptr<TPlantafelSubViewGroup> group = std::move(FGroups.front());
        FGroups.erase(FGroups.begin());
        try {
            group->SetActive(false);
        } catch (...) {
        }
    }
}

// Loads the rows and then opens the groups, or closes the groups. Closing leaves the loaded rows
// in place until the next open replaces them. Setting the present state does nothing, which the
// setters below use when they close and reopen.
void TPlantafelContainerDataSource::SetActive(bool value)
{
    if (value == FActive)
        return;
    if (value) {
        InternalOpen();
        // Must be set before the groups are opened: a group's SetActive returns without effect
        // while its container is inactive.
        FActive = true;
        try {
            for (auto& group : FGroups)
                group->SetActive(true);
        } catch (...) {
            // A group that cannot be built leaves the board closed, not half open.
            FActive = false;
            for (auto& group : FGroups)
                group->SetActive(false);
            throw;
        }
    } else {
        FActive = false;
        for (auto& group : FGroups)
            group->SetActive(false);
    }
}

void TPlantafelContainerDataSource::SetStartDate(const QDateTime& value)
{
    if (value == FStartDate)
        return;
    // The state is remembered, the date changed while closed, and the board reopened if it was
    // open, which runs the statements with the new period. If that open fails, the exception
    // leaves from here, the new date is kept and the board is closed.
    const bool was = FActive;
    SetActive(false);
    FStartDate = value;
    SetActive(was);
}

void TPlantafelContainerDataSource::SetEndDate(const QDateTime& value)
{
    if (value == FEndDate)
        return;
    // Same sequence as for the start date. Changing both dates of an open board therefore loads
    // twice; closing it first avoids that.
    const bool was = FActive;
    SetActive(false);
    FEndDate = value;
    SetActive(was);
}

void TPlantafelContainerDataSource::SetResIDSelectSQL(const QStringList& lines)
{
    // The probe brings the new lines into the same joined form as the stored ones, so equal lists
    // are recognised and the rows are not loaded again.
    TPlantafelStrings probe;
    probe.Assign(lines);
    if (probe.Text() == FResIDSelectSQL.Text())
        return;
    const bool was = FActive;
    SetActive(false);
    FResIDSelectSQL.Assign(lines);
    SetActive(was);
}

// Unlike the resource selection, a change leaves the board closed, and the caller opens it again.
// Names that are reserved are accepted here and refused at the next open.
void TPlantafelContainerDataSource::SetAdditionalMacros(const QStringList& lines)
{
    TPlantafelStrings probe;
    probe.Assign(lines);
    if (probe.Text() == FAdditionalMacros.Text())
        return;
    SetActive(false);
    FAdditionalMacros.Assign(lines);
}

// Closes without comparing and does not reopen. The argument must not be the container's own list,
// which is cleared before the copying begins.
void TPlantafelContainerDataSource::SetAdditionalParams(const TPlantafelParams& params)
{
    SetActive(false);
    FAdditionalParams.Clear();
    for (int i = 0; i < params.Count(); ++i)
        FAdditionalParams.Add(params[i].Name, params[i].Value);
}

// Reached when the lines are changed in place through their own methods. After the setter above
// has already closed the board, the call finds it inactive and does nothing.
void TPlantafelContainerDataSource::OnChanging_ResIDSelectSQL()
{
    SetActive(false);
}

void TPlantafelContainerDataSource::OnChanging_AdditionalMacros()
{
    SetActive(false);
}

void TPlantafelContainerDataSource::OnChanging_AdditionalParams(TPlantafelParams& /*sender*/)
{
    SetActive(false);
}

TPlantafelSubViewDataSource* TPlantafelContainerDataSource::GetSubViewDataSource(int groupIndex, int resourceId) const
{
    TPlantafelSubViewGroup* group = GetGroup(groupIndex);
    return group ? group->GetSubViewDataSource(resourceId) : nullptr;
}

TPlantafelSubViewDataSource* TPlantafelContainerDataSource::GetSubViewDataSource(const QString& groupName,
                                                                                int resourceId) const
{
    TPlantafelSubViewGroup* group = GetGroup(groupName);
    return group ? group->GetSubViewDataSource(resourceId) : nullptr;
}

// dataSourceIndex is the position in the group, in order of adding, and not a resource ID. An
// index outside the list gives null.
TPlantafelSubViewDataSource* TPlantafelContainerDataSource::GetSubViewDataSourceByIndex(int groupIndex,
                                                                                       int dataSourceIndex) const
{
    TPlantafelSubViewGroup* group = GetGroup(groupIndex);
    if (!group || dataSourceIndex < 0 || dataSourceIndex >= group->DataSourceCount())
        return nullptr;
    return group->DataSource(dataSourceIndex);
}

// Group names are compared with regard to case, so two names that differ in case are two groups.
TPlantafelSubViewGroup* TPlantafelContainerDataSource::GetGroup(const QString& name) const
{
    for (const auto& group : FGroups)
        if (group->Name() == name)
            return group.get();
    return nullptr;
}

TPlantafelSubViewGroup* TPlantafelContainerDataSource::GetGroup(int index) const
{
    return index >= 0 && index < GetGroupCount() ? FGroups[size_t(index)].get() : nullptr;
}

int TPlantafelContainerDataSource::GetSubViewDataSourceCount(int groupIndex) const
{
    TPlantafelSubViewGroup* group = GetGroup(groupIndex);
    return group ? group->DataSourceCount() : 0;
}

// Takes each group out of the list before closing it, as the destructor does. The container itself
// keeps its state, and pointers to the groups and their data sources end here.
void TPlantafelContainerDataSource::ClearGroups()
{
    while (!FGroups.empty()) {
        std::unique_ptr<TPlantafelSubViewGroup> group = std::move(FGroups.front());
        FGroups.erase(FGroups.begin());
        group->SetActive(false);
    }
}

// A name can be used once; the check comes before the closing, so a refused name leaves an open
// board open.
TPlantafelSubViewGroup* TPlantafelContainerDataSource::AddGroup(const QString& name, const TGroupFactory& groupClass)
{
    if (HasGroup(name))
        throw EQorPlantafelException(DuplicateGroupMessage(name));
    const bool was = FActive;
    SetActive(false);
    // Without a factory the plain group class is used. The group is in the list before the
    // reopening, so it is built together with the others; it also stays there if the reopening
    // throws.
    FGroups.push_back(groupClass ? groupClass(*this, name) : std::make_unique<TPlantafelSubViewGroup>(*this, name));
    TPlantafelSubViewGroup* group = FGroups.back().get();
    SetActive(was);
    return group;
}

TPlantafelSubViewGroup* TPlantafelContainerDataSource::AddGroup(const QString& name)
{
    return AddGroup(name, TGroupFactory());
}

TPlantafelSubViewDataSource* TPlantafelContainerDataSource::AddSubViewDataSource(const QString& groupName,
                                                                                int resourceId)
{
    // Read before a missing group closes the board, so that the last step reopens it if it was
    // open. The new group then already has its first data source and both are built in one open.
    const bool was = FActive;
    TPlantafelSubViewGroup* group = GetGroup(groupName);
    if (!group) {
        SetActive(false);
        FGroups.push_back(std::make_unique<TPlantafelSubViewGroup>(*this, groupName));
        group = FGroups.back().get();
    }
    TPlantafelSubViewDataSource* ds = group->AddSubViewDataSource(resourceId);
    SetActive(was);
    return ds;
}

// Closes the board even when the group or the resource is not found, and leaves it closed. A
// pointer to the removed data source ends here.
void TPlantafelContainerDataSource::RemoveSubViewDataSource(const QString& groupName, int resourceId)
{
    SetActive(false);
    if (TPlantafelSubViewGroup* group = GetGroup(groupName))
        group->RemoveSubViewDataSource(resourceId);
}

void TPlantafelContainerDataSource::ClearSubViewDataSources(const QString& groupName)
{
    SetActive(false);
    if (TPlantafelSubViewGroup* group = GetGroup(groupName))
        group->ClearSubViewDataSources();
}

void TPlantafelContainerDataSource::SetResIDSelectSQLFromUsedResources()
{
    QStringList ids;
    for (const auto& group : FGroups)
        for (int i = 0; i < group->DataSourceCount(); ++i)
            ids.append(QString::number(group->DataSource(i)->ResourceID()));
    // With resources 4 and 7 the text is " 4, 7 ". Without any data source -1 takes the place of
    // the list, so that the macro in the statement does not become empty. A resource used in two
    // groups appears twice.
    const QString list = ids.isEmpty() ? QStringLiteral("-1") : ids.join(QStringLiteral(", "));
    SetResIDSelectSQL({QStringLiteral(" %1 ").arg(list)});
}

// The mapping receives its name during the first open; until then ti_id is used. A data set
// without the column, such as the calendar, gives an invalid variant.
QVariant TPlantafelContainerDataSource::GetUniqueKey(const TDataSet& dataSet) const
{
    const TField* field = dataSet.FindField(FMappingRecordID.Name.isEmpty() ? QStringLiteral("ti_id")
                                                                            : FMappingRecordID.Name);
    return field ? field->Value() : QVariant();
}

int TPlantafelContainerDataSource::FieldIndexEx(const QString& name) const
{
    // The same lock that InternalOpen holds while it refills the lookup, so a question from
    // another thread waits for the complete list.
    QMutexLocker lock(&m_lockEx);
    return FFldLookUpEx->IndexOf(name);
}

void TPlantafelContainerDataSource::AssignMappingNames()
{
    // The order is that of TPlantafelAggregationField, whose values index FMappingAggFlds. A new
    // field needs its name at the matching place.
    static const char* const names[kPlantafelAggregationFieldCount] = {
        "_resourceid", "_entityid", "_year", "_week", "_dayy", "_date", "_yweek", "_entityidsortyw",
        "_entityidsortywd"};
    for (int i = 0; i < kPlantafelAggregationFieldCount; ++i)
        FMappingAggFlds[size_t(i)].Name = QString::fromLatin1(names[i]);
    FMappingRecordID.Name = QStringLiteral("ti_id");
    FMappingSortFld[0].Name = QStringLiteral("ti_date_start");
    FMappingSortFld[1].Name = QStringLiteral("_entityidsortyw");
    FMappingSortFld[2].Name = QStringLiteral("_entityidsortywd");
    FMappingSortEx[0].Name = QStringLiteral("ti_conflicted");
    FMappingSortEx[1].Name = QStringLiteral("a2_ab_ix");
    FMappingSortEx[2].Name = QStringLiteral("a2_n");
}

namespace {
// Puts the column names into the select lines. Line i belongs to order[i], so the lists in
// PrepareQuery must follow it and must not be longer. The order also decides the place of year,
// week and day directly behind the resource, on which the position check in InternalOpen depends.
QString ColumnList(const QStringList& lines, const TAggregationFldMapping& m, bool lastWithLineEnd)
{
    const TPlantafelAggregationField order[] = {ptfldResource, ptfldYear, ptfldWeek, ptfldDay, ptfldDate,
                                                ptfldYearAndWeek, ptfldEntitySortYW, ptfldEntitySortYWD,
                                                ptfldEntity};
    QStringList out;
    for (int i = 0; i < lines.size(); ++i)
        out.append(lines[i].arg(m[order[i]].Name));
    return out.join(kCrLf) + (lastWithLineEnd ? kCrLf : QString());
}

// Compares without regard to case and returns the reserved spelling, or an empty string if the
// name is free.
QString ReservedName(const QString& name, const QStringList& reserved)
{
    for (const QString& r : reserved)
        if (name.compare(r, Qt::CaseInsensitive) == 0)
            return r;
    return {};
}

// A line has the form name=value. Without an equals sign the whole line is the name, so a bare
// reserved name is caught as well.
QString MacroName(const QString& line)
{
    const int eq = line.indexOf(u'=');
    return eq < 0 ? line : line.left(eq);
}
} // namespace

// Sets a query up for one of the two statements. Both go through the same steps: a macro or an
// additional parameter that the statement does not have is passed over, so one list of extras can
// serve both.
void TPlantafelContainerDataSource::PrepareQuery(TPgQuery& query, const QString& statementName)
{
    if (!DM1)
        throw EQorPlantafelException(
            QStringLiteral("%1: no database session to run \"%2\"").arg(QString::fromLatin1(metaObject()->className()), statementName));
    query.Close();
    query.SetConnection(&DM1->GetConnection());
    query.SetSQL(DM1->GetQorDatabase().StandardSQL_Get(statementName, TStandardSQLOptions::fromInt(8)));

    // Columns for the leading block: year, week and day are 0, which sorts these rows before every
    // dated week and matches the calendar row that CreateGroupingsBase adds. The two -1 columns
    // are places for the entity numbers that CalcEntitySorted writes.
    const QStringList pre = {
        QStringLiteral("  scheduling.resource_timeline.ti_resource_id AS %1,"), QStringLiteral("  0::int AS %1,"),
        QStringLiteral("  0::int AS %1,"), QStringLiteral("  0::int AS %1,"),
        QStringLiteral("  scheduling.resource_timeline.ti_date_start::DATE AS %1,"), QStringLiteral("  0::int AS %1,"),
        QStringLiteral("  -1::int AS %1,"), QStringLiteral("  -1::int AS %1,"),
        QStringLiteral("  scheduling.resource_timeline.ti_a2_id AS %1")};
    // Columns for the dated rows, by the ISO calendar so that year, week and day agree around New
    // Year. 30 December 2024 gives year 2025, week 1, day 1 and the year-and-week number 202501.
    // The calendar query uses the same formats; if one changed without the other, rows and weeks
    // would no longer meet.
    const QStringList dat = {
        QStringLiteral("  scheduling.resource_timeline.ti_resource_id AS %1,"),
        QStringLiteral("  to_char( ti_date_start, 'IYYY' )::int AS %1,"),
        QStringLiteral("  to_char( ti_date_start, 'IW' )::int AS %1,"),
        QStringLiteral("  to_char( ti_date_start, 'IDDD' )::int AS %1,"),
        QStringLiteral("  scheduling.resource_timeline.ti_date_start::DATE AS %1,"),
        QStringLiteral("  to_char( ti_date_start, 'IYYYIW' )::int AS %1,"), QStringLiteral("  -1::int AS %1,"),
        QStringLiteral("  -1::int AS %1,"), QStringLiteral("  scheduling.resource_timeline.ti_a2_id AS %1")};

    auto findMacro = [&](const QString& name) -> TPgMacro* {
        for (TPgMacro& m : query.Macros())
            if (m.Name().compare(name, Qt::CaseInsensitive) == 0)
                return &m;
        return nullptr;
    };
    if (TPgMacro* m = findMacro(kMacroPre))
        m->SetValue(ColumnList(pre, FMappingAggFlds, true));
    if (TPgMacro* m = findMacro(kMacroDat))
        m->SetValue(ColumnList(dat, FMappingAggFlds, false));
    if (TPgMacro* m = findMacro(kMacroResSelect)) {
        QString text = FResIDSelectSQL.Text();
        // Text() ends with CR LF, and the resource list may end with a blank; both are cut before
        // the text goes into the statement.
        while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\r' || text.back() == u'\n'))
            text.chop(1);
        m->SetValue(text);
    }
    for (const QString& line : FAdditionalMacros.Lines()) {
        const int eq = line.indexOf(u'=');
        // A line without an equals sign carries no value and is passed over.
        if (eq < 0)
            continue;
        // The first equals sign separates, so the value may contain more of them: cond=a=b sets
        // the macro cond to a=b.
        if (TPgMacro* m = findMacro(line.left(eq)))
            m->SetValue(line.mid(eq + 1));
    }
    // Wall-clock texts: the period never passes a time zone.
    query.ParamByName(kParamNow).SetAsString(FStartDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    query.ParamByName(kParamEnd).SetAsString(FEndDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    for (int i = 0; i < FAdditionalParams.Count(); ++i)
        if (TPgParam* p = query.FindParam(FAdditionalParams[i].Name))
            p->SetValue(FAdditionalParams[i].Value);
}

// Called when an open fails. The -1 marks a column position as unknown, and FieldValueAt answers
// it with an invalid variant.
void TPlantafelContainerDataSource::ClearMasterRecords()
{
    TPlantafelDataContainer::CloseCDS(*FMasterRecords);
    for (TFieldMappingInfo& m : FMappingAggFlds)
        m.Index = -1;
    FMappingRecordID.Index = -1;
    for (TFieldMappingInfo& m : FMappingSortFld)
        m.Index = -1;
    for (TFieldMappingInfo& m : FMappingSortEx)
        m.Index = -1;
    FExLinkMasterFldIdx = -1;
}

// Loads the planning rows, numbers the entities, builds the index and then loads the additional
// columns. The groups clone their cursors from the result, so it has to be complete when SetActive
// turns to them.
void TPlantafelContainerDataSource::InternalOpen()
{
    // Held for the whole open, because the column lookup and the additional rows are replaced
    // here. RefreshMasterRecordsEx takes the same lock again further down, so the mutex must
    // remain recursive.
    QMutexLocker lockEx(&m_lockEx);
    AssignMappingNames();
    const QString className = QString::fromLatin1(metaObject()->className());
    // Reserved names are checked before anything runs.
    for (const QString& line : FAdditionalMacros.Lines()) {
        const QString name = MacroName(line);
        if (!ReservedName(name, {kMacroPre, kMacroDat, kMacroResSelect}).isEmpty())
            throw EQorPlantafelException(ReservedMacroMessage(name, className));
    }
    for (int i = 0; i < FAdditionalParams.Count(); ++i)
        if (!ReservedName(FAdditionalParams[i].Name, {kParamNow, kParamEnd}).isEmpty())
            throw EQorPlantafelException(ReservedParamMessage(FAdditionalParams[i].Name, className));

    auto query = std::make_unique<TPgQuery>();
    try {
        PrepareQuery(*query, kCoreStatement);
        TPlantafelDataContainer::OpenCDSFrom(*query, *FMasterRecords, nullptr, nullptr, false);
        FMasterRecords->DisableControls();
        FMasterRecords->SetLogChanges(false);
        // FieldNo counts from 1, the positions kept in the mappings from 0. FieldByName is used
        // because each of these columns is required.
        auto position = [&](TFieldMappingInfo& m) { m.Index = FMasterRecords->FieldByName(m.Name)->FieldNo() - 1; };
        position(FMappingRecordID);
        for (TFieldMappingInfo& m : FMappingSortFld)
            position(m);
        for (TFieldMappingInfo& m : FMappingAggFlds)
            position(m);
        for (TFieldMappingInfo& m : FMappingSortEx)
            position(m);
        FExLinkMasterFldIdx = FMasterRecords->FieldByName(QStringLiteral("ti_a2_id"))->FieldNo() - 1;
        // The calendar data set is addressed with these positions: they must be 1 to 3.
        if (FMappingAggFlds[ptfldYear].Index != 1 || FMappingAggFlds[ptfldWeek].Index != 2 ||
            FMappingAggFlds[ptfldDay].Index != 3)
            throw EQorPlantafelException(
                QStringLiteral("%1: the columns _year, _week and _dayy of \"%2\" must be its columns 2 to 4")
                    .arg(className, kCoreStatement));
        // The rows are copied by now; the same query object is set up for the second statement
        // below.
        query->Close();

        // Has to come before the index, which includes _entityidsortyw: until this call that
        // column has the placeholder from the statement.
        CalcEntitySorted();

        TPlantafelAggregation sorting;
        QList<int> positions;
        for (TPlantafelAggregationField f : {ptfldResource, ptfldYear, ptfldWeek, ptfldDay, ptfldEntitySortYW})
            positions.append(FMappingAggFlds[f].Index);
        TPlantafelDataContainer::CreateIndexCDS(*FMasterRecords, sorting, QStringLiteral("idx_master"), positions, 0,
                                                0, FMappingAggFlds);

        // The flag holds for one open. It skips the second statement, and additional rows from an
        // earlier open stay in use.
        if (!FNextOpenWithoutEx) {
            PrepareQuery(*query, kInfoStatement);
            // The query moves into the container, as the refresh methods run it again later; the
            // local pointer is empty from here on.
            FMasterRecordsExSrc = std::move(query);
            RefreshMasterRecordsEx();
        }
        FNextOpenWithoutEx = false;
        FFldLookUpEx->Clear();
        // If no additional rows were ever loaded the lookup remains empty, and names are then
        // found among the planning columns or not at all.
        if (FMasterRecordsEx->Active())
            for (int i = 0; i < FMasterRecordsEx->FieldCount(); ++i)
                FFldLookUpEx->Add(FMasterRecordsEx->Fields()[i]->FieldName(), i);
    } catch (...) {
        // A failed open leaves no half-numbered rows behind.
        ClearMasterRecords();
        throw;
    }
}

namespace {
// Identifies an entity within one resource and week. The field d has the day in the daily pass and
// 0 in the weekly one. The flag keeps a NULL entity apart from an entity numbered 0, since
// IntegerOf returns 0 for both.
struct TEntityKey
{
    qint64 a, b, c, d, entity;
    bool entityNull;
    bool operator==(const TEntityKey&) const = default;
};
struct TEntityKeyHash
{
    size_t operator()(const TEntityKey& k) const
    {
        size_t h = std::hash<qint64>()(k.a);
        for (qint64 v : {k.b, k.c, k.d, k.entity, qint64(k.entityNull)})
            h = h * 1000003u ^ std::hash<qint64>()(v);
        return h;
    }
};
// A key value as a number (NULL as 0, as toLongLong has it); stored integers read in place.
qint64 IntegerOf(const QVariant& v)
{
    if (v.data_ptr().is_null)
        return v.toLongLong();
    // Reading the stored number through its own type avoids a general conversion for each key of
    // each row.
    switch (v.typeId()) {
    case QMetaType::Int: return *static_cast<const int*>(v.constData());
    case QMetaType::LongLong: return *static_cast<const qlonglong*>(v.constData());
    default: return v.toLongLong();
    }
}
} // namespace

void TPlantafelContainerDataSource::CalcEntitySorted()
{
    // Entities are numbered within each resource and week (and day) in the order of their
    // earliest planning row, by the sorting index (resource, year, week[, day], start,
    // conflict, sort index, name; equal rows by arrival). A number goes to each
    // (resource, week[, day], entity) in the order in which a walk along that index would
    // meet it first: its first row is the least of its rows by the index, so one pass
    // finds each key's first row and sorting those first rows gives the numbers, without
    // sorting all rows. Every row gets its key's number, written straight into the rows
    // (the cursors over them are told once, at the end).
    TRowStore& store = *FMasterRecords->StorePtr();
    struct TColumn
    {
        int index;
        TFieldType type;
    };
    auto column = [&](const QString& name) {
        const TField* f = FMasterRecords->FieldByName(name);
        return TColumn{f->FieldNo() - 1, f->DataType()};
    };
    const TColumn res = column(FMappingAggFlds[ptfldResource].Name);
    const TColumn yr = column(FMappingAggFlds[ptfldYear].Name);
    const TColumn wk = column(FMappingAggFlds[ptfldWeek].Name);
    const TColumn dy = column(FMappingAggFlds[ptfldDay].Name);
    const TColumn ent = column(FMappingAggFlds[ptfldEntity].Name);
    const std::vector<TColumn> tail{column(QStringLiteral("ti_date_start")), column(QStringLiteral("ti_conflicted")),
                                    column(QStringLiteral("a2_ab_ix")), column(QStringLiteral("a2_n"))};
    const TColumn targets[2] = {column(FMappingAggFlds[ptfldEntitySortYW].Name),
                                column(FMappingAggFlds[ptfldEntitySortYWD].Name)};

    // Returns a reference into the store where it can, else into the caller's scratch variant. The
    // scratch must therefore outlive the use of the result.
    auto value = [&](TRowId row, const TColumn& c, QVariant& scratch) -> const QVariant& {
        if (const QVariant* stored = store.StoredValue(row, c.index))
            return *stored;
        scratch = store.Value(row, c.index);
        return scratch;
    };
    auto number = [&](TRowId row, const TColumn& c) {
        QVariant scratch;
        return IntegerOf(value(row, c, scratch));
    };
    // Whether row a stands before row b in the sorting index of that pass (samePrefix: their
    // resource, year, week and day are known to be equal).
    auto before = [&](TRowId a, TRowId b, bool daily, bool samePrefix = false) {
        // Two scratch variants, because both values are compared at the same time; with one,
        // reading b could overwrite the value just read for a.
        QVariant sa, sb;
        auto compare = [&](const TColumn& c) {
            return ValueCompare::Compare(c.type, value(a, c, sa), value(b, c, sb));
        };
        if (!samePrefix) {
            for (const TColumn* c : {&res, &yr, &wk})
                if (const int r = compare(*c))
                    return r < 0;
            if (daily)
                if (const int r = compare(dy))
                    return r < 0;
        }
        for (const TColumn& c : tail)
            if (const int r = compare(c))
                return r < 0;
        // The row id breaks the remaining ties. Without it two equal rows would have no defined
        // order, and the sort could number their entities either way.
        return a < b;
    };

    auto isInteger = [](TFieldType type) {
        return type == ftSmallint || type == ftWord || type == ftInteger || type == ftAutoInc || type == ftLargeint;
    };
    // Comparing keys as plain numbers is allowed only if all four columns are integers; otherwise
    // the comparison by column type has to do it.
    const bool integerPrefix = isInteger(res.type) && isInteger(yr.type) && isInteger(wk.type) && isInteger(dy.type);
    const std::vector<TRowId> rows = store.NaturalOrder();
    // Every row's key fields, read once: both passes and the numbering use them.
    struct TRowKey
    {
        qint64 res, yr, wk, dy, entity;
        bool entityNull;
    };
    std::vector<TRowKey> rowKeys;
    rowKeys.reserve(rows.size());
    for (TRowId row : rows) {
        QVariant scratch;
        const QVariant& e = value(row, ent, scratch);
        rowKeys.push_back({number(row, res), number(row, yr), number(row, wk), number(row, dy), IntegerOf(e), e.isNull()});
    }
    // Per pass, each row's number (the number of its key).
    std::vector<int> rowNumbers[2];
    // Pass 0 numbers the entities per week, pass 1 per day.
    for (int daily = 0; daily < 2; ++daily) {
        // Each key gets an id in order of arrival; per id the key's first row by the index.
        std::unordered_map<TEntityKey, int, TEntityKeyHash> ids;
        ids.reserve(rows.size() / 4 + 1);
        std::vector<TRowId> firstRow;
        std::vector<int> rowKeyIds(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const TRowKey& k = rowKeys[i];
            const TEntityKey key{k.res, k.yr, k.wk, daily ? k.dy : 0, k.entity, k.entityNull};
            // For a new key the id is the present size of firstRow, where its row is then
            // appended, so ids and positions in firstRow stay the same. For a known key
            // try_emplace keeps the old id.
            auto [it, added] = ids.try_emplace(key, int(firstRow.size()));
            if (added)
                firstRow.push_back(rows[i]);
            else if (before(rows[i], firstRow[size_t(it->second)], daily != 0))
                firstRow[size_t(it->second)] = rows[i];
            rowKeyIds[i] = it->second;
        }
        // Releases the hash table before the sort; from here on rowKeyIds tells which key a row
        // belongs to.
        ids = {};
        // Integer calendar keys (as the statements deliver them) are compared as numbers,
        // NULL first as the index has it; the rest of the index only where they are equal.
        struct TFirst
        {
            TRowId row;
            int keyId;
            qint64 prefix[4];
            bool nulls[4];
        };
        // The weekly pass leaves the day out of the prefix; there the start time, which follows in
        // the index, orders the days.
        const int prefixLength = daily ? 4 : 3;
        std::vector<TFirst> firsts;
        firsts.reserve(firstRow.size());
        for (size_t id = 0; id < firstRow.size(); ++id) {
            TFirst f{firstRow[id], int(id), {}, {}};
            int i = 0;
            for (const TColumn* c : {&res, &yr, &wk, &dy}) {
                QVariant scratch;
                const QVariant& v = value(f.row, *c, scratch);
                f.nulls[i] = v.isNull();
                f.prefix[i++] = IntegerOf(v);
            }
            firsts.push_back(f);
        }
        std::sort(firsts.begin(), firsts.end(), [&](const TFirst& a, const TFirst& b) {
            if (integerPrefix)
                for (int i = 0; i < prefixLength; ++i) {
                    if (a.nulls[i] != b.nulls[i])
                        return a.nulls[i];
                    if (a.prefix[i] != b.prefix[i])
                        return a.prefix[i] < b.prefix[i];
                }
            // With integer prefixes this is reached only when they are equal, so before can skip
            // those columns. Otherwise it compares the whole index itself.
            return before(a.row, b.row, daily != 0, integerPrefix);
        });
        // The place in the sorted list is the number, running on from 0 over all resources and
        // weeks. If five keys precede a week in which entity 70 starts on Monday and entity 50 on
        // Tuesday, 70 gets 5 and 50 gets 6. Counted as groups within the week they are offsets 0
        // and 1, which is what a row link stores.
        std::vector<int> numberOfKey(firsts.size());
        for (size_t i = 0; i < firsts.size(); ++i)
            numberOfKey[size_t(firsts[i].keyId)] = int(i);
        rowNumbers[daily].resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            rowNumbers[daily][i] = numberOfKey[size_t(rowKeyIds[i])];
    }
    bool changed = false;
    for (size_t i = 0; i < rows.size(); ++i)
        for (int daily = 0; daily < 2; ++daily) {
            const TRowId row = rows[i];
            const int number = rowNumbers[daily][i];
            const TColumn& target = targets[daily];
            // An integer column that already holds the number is left alone without a copy.
            if (const QVariant* stored = store.StoredValue(row, target.index);
                stored && target.type == ftInteger && !stored->isNull() && stored->typeId() == QMetaType::Int
                && *static_cast<const int*>(stored->constData()) == number)
                continue;
            // A column of another type gets the number converted to that type, so that the
            // comparison below is between values of the same kind.
            const QVariant n = target.type == ftInteger ? QVariant(number) : ValueCompare::Convert(target.type, number);
            if (store.Value(row, target.index) != n) {
                store.SetLoadedValue(row, target.index, n);
                changed = true;
            }
        }
    if (changed)
        store.NotifyReset();
}

// Runs the second statement again and replaces the additional rows as a whole. Before the first
// open that loads them there is no query, and the call does nothing.
void TPlantafelContainerDataSource::RefreshMasterRecordsEx()
{
    QMutexLocker lockEx(&m_lockEx);
    if (!FMasterRecordsExSrc)
        return;
    // OpenCDSFrom takes an open source as it is, so the query must be closed here to be run again.
    FMasterRecordsExSrc->Close();
    TPlantafelDataContainer::OpenCDSFrom(*FMasterRecordsExSrc, *FMasterRecordsEx, nullptr, nullptr, false);
    FMasterRecordsExSrc->Close();
    FMasterRecordsEx->DisableControls();
    FMasterRecordsEx->SetLogChanges(false);
    // The link between the two row sets: ti_a2_id of a planning row equals a2_id here.
    FExLinkMasterFldExIdx = FMasterRecordsEx->FieldByName(QStringLiteral("a2_id"))->FieldNo() - 1;
    FMasterRecordsEx->IndexDefs().Add(QStringLiteral("idx_masterex"), QStringLiteral("a2_id"));
    // FindKey searches by the current index. ReadValue and the refresh by parameter look rows up
    // by a2_id, so this index has to stay selected.
    FMasterRecordsEx->SetIndexName(QStringLiteral("idx_masterex"));
}

// Runs the second statement with one parameter changed and writes the rows it returns over the
// loaded ones with the same a2_id. Rows that were not loaded before are not added, and loaded rows
// missing from the result stay as they are.
void TPlantafelContainerDataSource::RefreshMasterRecordsEx(const QString& paramName, const QVariant& paramValue)
{
    QMutexLocker lockEx(&m_lockEx);
    if (!FMasterRecordsExSrc || !FMasterRecordsEx->Active())
        return;
    TPgParam* param = FMasterRecordsExSrc->FindParam(paramName);
    if (!param)
        return;
    const QVariant remembered = param->Value();
    // Gives the parameter its old value back on each way out, exceptions included; otherwise a
    // later full refresh would run with the narrower value. The parameter is looked up by name
    // again, not through the pointer taken before the run.
    struct Restore
    {
        TPgQuery& query;
        QString name;
        QVariant value;
        ~Restore()
        {
            query.Close();
            if (TPgParam* p = query.FindParam(name))
                p->SetValue(value);
        }
    } restore{*FMasterRecordsExSrc, paramName, remembered};
    FMasterRecordsExSrc->Close();
    param->SetValue(paramValue);
    TClientDataSet temp;
    TPlantafelDataContainer::OpenCDSFrom(*FMasterRecordsExSrc, temp, nullptr, nullptr, false);
    const TField* tempId = temp.FieldByName(QStringLiteral("a2_id"));
    // Columns are paired by position, which works because both sets come from the same statement;
    // the smaller count bounds the loop.
    const int fields = std::min(temp.FieldCount(), FMasterRecordsEx->FieldCount());
    for (temp.First(); !temp.Eof(); temp.Next()) {
        if (!FMasterRecordsEx->FindKey({tempId->Value()}))
            continue;
        // A row that cannot be written is cancelled and logged, and the remaining rows are still
        // refreshed.
        try {
            FMasterRecordsEx->Edit();
            for (int i = 0; i < fields; ++i)
                FMasterRecordsEx->Fields()[i]->SetValue(temp.Fields()[i]->Value());
            FMasterRecordsEx->Post();
        } catch (const std::exception& e) {
            FMasterRecordsEx->Cancel();
            TDM1::UserLog(kSubViewLog, QStringLiteral("RefreshMasterRecordsEx: a2_id %1 not refreshed: %2")
                                           .arg(tempId->Value().toString(), QString::fromUtf8(e.what())),
                          kUserLogOptions);
        }
    }
    temp.Close();
}

// ---------------------------------------------------------------- levels

void TPlantafelContainerDataSource::AddAggregates(TPlantafelGroupingLevelInfo& entry,
                                                  TPlantafelAggregatesMapping& aggregates)
{
    // Gives the cursor an aggregate for each mapping that makes sense at this depth and notes its
    // position in FMapping. Mappings whose grouping field is not in the index, or whose expression
    // needs a column the depth lacks, stay without one.
    TClientDataSet& cds = *entry.CDS;
    for (int i = 0; i < aggregates.Count(); ++i) {
        TPlantafelAggregateMapping& item = aggregates.Items(i);
        // The starting value means no aggregate at this depth; readers answer it with an invalid
        // variant.
        item.FMapping[entry.Level] = -1;
        int level = -1;
        for (int s = 0; s < entry.Sorting.size(); ++s) {
            const TPlantafelAggregationField f = entry.Sorting[s];
            // The grouping level is the place of the field in the index plus one: in resource,
            // year, week, day an aggregate by week gets level 3. Grouping by entity is matched to
            // either entity number, as those stand for the entities in the index.
            if (f == item.GroupingLevel ||
                (item.GroupingLevel == ptfldEntity && (f == ptfldEntitySortYW || f == ptfldEntitySortYWD))) {
                level = s + 1;
                break;
            }
        }
        int existing = -1;
        // An aggregate with the same level and expression is shared. Count(ti_id) by week at
        // ptglResourceYearWeek, for instance, is already there as a built-in count.
        for (int a = 0; a < cds.Aggregates().Count(); ++a)
            if (cds.Aggregates()[a]->GroupingLevel == level && cds.Aggregates()[a]->Expression() == item.Expression) {
                existing = a;
                break;
            }
        if (existing >= 0) {
            item.FMapping[entry.Level] = existing;
            continue;
        }
        if (level == -1)
            continue;
        // One bit per column of this cursor; the parser sets those the expression reads.
        QBitArray read(cds.FieldCount());
        try {
            DataSetExpr::TFieldResolver fields(cds);
            // The object is built for what its constructor does: it checks the expression against
            // the columns of this depth and fills the bits. Errors other than a missing field pass
            // through and stop the opening of the group.
            TPlantafelExprParser parser(fields, item.Expression, {},
                                        ExprParserOption::ExtendedSyntax | ExprParserOption::Aggregate |
                                            ExprParserOption::FieldDependencies,
                                        QString(), &read, true);
        } catch (const EPlantafelExprException&) {
            // A field this level lacks: no aggregate here.
            continue;
        }
        // Keeps the read columns that are aggregation fields, matched by name.
        // LocateRecordByRecordHandleInGrouping uses the set to decide which trailing keys of a
        // range may be left out.
        TPlantafelAggregationFieldSet deps;
        for (int b = 0; b < read.size(); ++b)
            if (read.testBit(b))
                for (int f = 0; f < kPlantafelAggregationFieldCount; ++f)
                    if (FMappingAggFlds[size_t(f)].Name == cds.Fields()[b]->FieldName())
                        deps.Include(TPlantafelAggregationField(f));
        item.FDependentFlds = deps;
        TAggregate* agg = cds.Aggregates().Add();
        agg->AggregateName = QStringLiteral("%1 [%2(%3)]").arg(item.Expression, EnumName(item.GroupingLevel)).arg(level);
        agg->SetExpression(item.Expression);
        agg->GroupingLevel = level;
        agg->IndexName = cds.IndexName();
        agg->Visible = true;
        agg->SetActive(true);
        // The new aggregate is the last in the list. Positions noted earlier stay valid because
        // the list is only added to.
        item.FMapping[entry.Level] = cds.Aggregates().Count() - 1;
    }
}

// Prepares the cursor of one depth from its entry in the level table: index, shared rows, built-in
// counts, requested aggregates and filter, in that order. entry.Level has to be set already.
void TPlantafelContainerDataSource::InitCDSForDepth(TPlantafelGroupingLevelInfo& entry, TClientDataSet& masterRecords,
                                                    TClientDataSet& grouping, TPlantafelAggregatesMapping& aggregates,
                                                    const QString& filter)
{
    const TLevelDef& def = LevelDef(entry.Level);
    TClientDataSet& cds = *entry.CDS;
    TClientDataSet& source = def.calendar ? grouping : masterRecords;
    // The index is set before the cursor opens, so it opens on the order the other
    // resources' cursors already keep instead of copying the rows' natural order first.
    cds.Close();
    cds.SetFilter(QString());
    cds.SetFiltered(false);
    cds.SetMasterSource(nullptr);
    cds.IndexDefs().Clear();
    QList<int> positions;
    for (const QString& name : def.indexFields)
        positions.append(source.FieldByName(name)->FieldNo() - 1);
    const QString indexName = QString::asprintf("idx_def_%.2d", int(entry.Level));
    TPlantafelDataContainer::CreateIndexCDS(cds, entry.Sorting, indexName, positions, def.indexGroupingLevel,
                                            int(def.options), FMappingAggFlds, &source);
    // From here on the cursor has fields and rows; the aggregates below name those fields.
    cds.CloneCursor(source, false, true);
    cds.DisableControls();
    cds.SetLogChanges(false);
    const QString counted = QString::fromLatin1(def.counted);
    // These come before the requested aggregates, so that an equal request finds them and no
    // second one is calculated.
    TPlantafelDataContainer::CreateAggregatesCDS(cds, QStringLiteral("count_%1%.2d").arg(counted),
                                                 QStringLiteral("Count(%1)").arg(counted), def.countFirst,
                                                 def.countLast, cds.IndexName());
    AddAggregates(entry, aggregates);
    cds.SetAggregatesActive(true);
    if (def.filter) {
        // A filter of blanks counts as no filter.
        const QString trimmed = filter.trimmed();
        if (!trimmed.isEmpty()) {
            cds.SetFilter(trimmed);
            cds.SetFiltered(true);
        }
    }
}

// Builds the entries of all depths for one data source. The resource is not known here: the ranges
// start with zeros, and the data source enters its ID afterwards.
void TPlantafelContainerDataSource::InitGroupingInfo(TPlantafelGroupingsInfo& levels, TClientDataSet& masterRecords,
                                                     TClientDataSet& grouping, TPlantafelAggregatesMapping& aggregates,
                                                     const QString& filter)
{
    for (int d = 0; d < kPlantafelGroupingDepthCount; ++d) {
        TPlantafelGroupingLevelInfo& entry = levels[size_t(d)];
        const auto depth = TPlantafelGroupingDepth(d);
        entry.CDS = std::make_shared<TClientDataSet>();
        entry.CDS->SetName(MakeUniqueComponentName(QStringLiteral("CDS"), EnumName(depth), &entry.CDS));
        entry.CDS->DisableControls();
        // Set before InitCDSForDepth, which selects the level definition by it, and before
        // AddAggregates, which uses it as the index into FMapping.
        entry.Level = depth;
        entry.RecIdentFldVal = -1;
        entry.RecIdentFldIdx = -1;
        InitCDSForDepth(entry, masterRecords, grouping, aggregates, filter);
        const TLevelDef& def = LevelDef(depth);
        entry.GrpLvlStateIdx = def.grpLvlStateIdx;
        entry.LevelGrouping = def.levelGrouping;
        entry.Aggregation = def.keys;
        // One slot per key. Later code overwrites slots in place or copies from here, so the
        // length must match the number of keys.
        entry.ActiveRange = TConstArray(def.keys.size(), IntKey(0));
        entry.ActiveRangeLow = entry.ActiveRange;
        entry.ActiveRangeHigh = entry.ActiveRange;
        entry.GrpStateLvl = entry.CDS->IndexDefs().Count() > 0 ? entry.CDS->IndexDefs()[0].GroupingLevel : 0;
        if (const TField* rowNumber = entry.CDS->FindField(QStringLiteral("row_number")))
            entry.RecIdentFldIdx = rowNumber->FieldNo() - 1;
    }
}

// Builds the calendar: one row per day of the period, with a depth and a count column for each
// grouping depth, and one row with zeros for the leading block in front. CreateGroupings then
// fills in the depths.
void TPlantafelContainerDataSource::CreateGroupingsBase(TClientDataSet& destination)
{
    QString depthList;
    QString countList;
    for (int d = 0; d < kPlantafelGroupingDepthCount; ++d) {
        const QString name = EnumName(TPlantafelGroupingDepth(d));
        // The suffix _d stands on the depth column and _c on the count column of a depth; the
        // positions follow once the data set is open.
        FMappingDepthFlds[size_t(d)][ptgdfDepth].Name = name + QStringLiteral("_d");
        FMappingDepthFlds[size_t(d)][ptgdfCount].Name = name + QStringLiteral("_c");
        depthList = QStringLiteral("%1%2::INTEGER AS %3,%4  ").arg(depthList, QStringLiteral("0"),
                                                                     FMappingDepthFlds[size_t(d)][ptgdfDepth].Name, kCrLf);
        countList = QStringLiteral("%1%2::INTEGER AS %3,%4  ").arg(countList, QStringLiteral("0"),
                                                                     FMappingDepthFlds[size_t(d)][ptgdfCount].Name, kCrLf);
    }
    // Removes the end of the last entry, a comma, CR LF and two blanks, which makes five
    // characters.
    depthList.chop(5);
    countList.chop(5);
    // Dates only: the calendar never passes a time zone.
    const QString start = FStartDate.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString end = FEndDate.date().toString(QStringLiteral("yyyy-MM-dd"));
    // The series includes both ends: from 1 to 31 January the offsets are 0 to 30, giving 31 rows.
    // A period whose end lies before its start gives no dated rows. Year, week and day stand in
    // columns 2 to 4, as in the planning rows.
    const QStringList lines = {
        "WITH", "  seq_days AS", "  (",
        "    SELECT  GENERATE_SERIES(0, (SELECT DATE_PART('day', '%1'::TIMESTAMP - '%2'::TIMESTAMP)::INTEGER)) AS _offset",
        "  ),", "  seq_dates AS", "  (", "    SELECT", "      _offset::INTEGER + '%3'::DATE AS _date", "    FROM",
        "      seq_days", "  )", "SELECT", "  0::INTEGER AS %4,", "  to_char( _date, 'IYYY' )::int AS %5,",
        "  to_char( _date, 'IW'   )::int AS %6,", "  to_char( _date, 'IDDD' )::int AS %7,", "  _date AS %8,",
        "  -1::int AS %9,", "  %10,", "  %11", "FROM", "  seq_dates", ";"};
    // The first call has seven texts and fills %1 to %7, the second fills %8 to %11. The end date
    // is %1; the start date is needed twice, as %2 and %3.
    const QString sql = lines.join(kCrLf).arg(end, start, start, FMappingAggFlds[ptfldResource].Name,
                                             FMappingAggFlds[ptfldYear].Name, FMappingAggFlds[ptfldWeek].Name,
                                             FMappingAggFlds[ptfldDay].Name)
                            .arg(FMappingAggFlds[ptfldDate].Name, FMappingAggFlds[ptfldEntity].Name, depthList,
                                 countList);
    if (!DM1)
        throw EQorPlantafelException(QStringLiteral("TPlantafelContainerDataSource: no database session for the calendar"));
    {
        TPgQuery query;
        query.SetConnection(&DM1->GetConnection());
        query.SetSQL(sql);
        TPlantafelDataContainer::OpenCDSFrom(query, destination, nullptr, nullptr, false);
    }
    for (int d = 0; d < kPlantafelGroupingDepthCount; ++d)
        for (int k = 0; k < 2; ++k) {
            TFieldMappingInfo& m = FMappingDepthFlds[size_t(d)][size_t(k)];
            m.Index = destination.FieldByName(m.Name)->FieldNo() - 1;
        }
    // The three fields identify a day, and the row with 0, 0, 0 fits in as well and sorts first.
    TIndexDef& idx = destination.IndexDefs().Add(QStringLiteral("Idx_GrpInfo_Primary"), QStringLiteral("_year;_week;_dayy"),
                                                 TIndexOptions(ixPrimary | ixUnique));
    idx.GroupingLevel = 3;
    destination.SetIndexName(QStringLiteral("Idx_GrpInfo_Primary"));

    // The leading-block row: the first row's values with year, week and day 0.
    destination.CancelRange();
    destination.First();
    QVariantList first;
    // Taken before the append, while the cursor stands on the first day. An empty calendar
    // supplies invalid values instead.
    for (int i = 0; i < destination.FieldCount(); ++i)
        first.append(destination.IsEmpty() ? QVariant() : destination.Fields()[i]->Value());
    {
        // The row is appended through a second cursor over the same rows, so destination receives
        // it without entering an insert state itself.
        TClientDataSet appender;
        appender.CloneCursor(destination, true);
        appender.DisableControls();
        appender.SetLogChanges(false);
        appender.Append();
        for (int i = 0; i < appender.FieldCount(); ++i)
            appender.Fields()[i]->SetValue(first[i]);
        // These positions were found in the planning rows. They fit here because InternalOpen
        // insists on year, week and day at positions 1 to 3.
        for (TPlantafelAggregationField f : {ptfldYear, ptfldWeek, ptfldDay})
            appender.Fields()[FMappingAggFlds[f].Index]->SetValue(0);
        appender.Post();
    }
    TPlantafelDataContainer::CreateAggregatesCDS(destination, QStringLiteral("Agg_GrpInfo_DefaultGrouping%d"),
                                                 QStringLiteral("Count(_dayy)"), 1, 3, destination.IndexName());
    destination.SetAggregatesActive(true);
    destination.DisableControls();
    destination.First();
}

// Decides for each week at which depth its rows are shown and writes that into the calendar. With
// ptsvmCalendarWeekGroupedFirstWeekDays the leading block is shown by entity, the first dated week
// by day and entity, and the later weeks by entity; with ptsvmCalendarWeekGroupedByWeek all are
// shown by entity.
void TPlantafelContainerDataSource::CreateGroupings(TPlantafelSubViewMode mode, TClientDataSet& destination)
{
    CreateGroupingsBase(destination);
    bool firstWeek;
    switch (mode) {
    // FTopLevel is the depth at which GetRecordCount starts its walk.
    case ptsvmCalendarWeekGroupedFirstWeekDays: FTopLevel = ptglYearWeek; firstWeek = true; break;
    case ptsvmCalendarWeekGroupedByWeek: FTopLevel = ptglYearWeek; firstWeek = false; break;
    default: throw EQorPlantafelException(UnsupportedDepthMessage(EnumName(mode)));
    }
    TField* depthField = destination.Fields()[FMappingDepthFlds[ptglYearWeek][ptgdfDepth].Index];
    TField* countField = destination.Fields()[FMappingDepthFlds[ptglYearWeek][ptgdfCount].Index];
    const TField* yearField = destination.Fields()[FMappingAggFlds[ptfldYear].Index];
    bool leading = true;
    destination.First();
    while (!destination.Eof()) {
        destination.Edit();
        // The depth is written on the first day of a week, because GetCountForGroup steps from
        // week to week and reads it there. The other days keep 0.
        if (destination.GetGroupState(2).testFlag(gbFirst)) {
            const int depth = mode == ptsvmCalendarWeekGroupedFirstWeekDays && firstWeek && !leading
                                  ? int(ptglResourceYearWeekDayEntity)
                                  : int(ptglResourceYearWeekEntity);
            depthField->SetValue(depth);
            countField->SetValue(0);
        }
        // Rows without a change leave the edit state by Cancel, so nothing is written for them.
        if (destination.Modified())
            destination.Post();
        else
            destination.Cancel();
        const bool wasLeading = leading;
        destination.Next();
        if (destination.Eof())
            break;
        // Checked after the step: the first dated week is over when the row just reached begins
        // another week. The step away from the leading row is left out, otherwise the first dated
        // week would end before it began.
        if (firstWeek && !wasLeading)
            firstWeek = !destination.GetGroupState(2).testFlag(gbFirst);
        // Turns false at the first row with a real year and stays so.
        leading = leading && yearField->Value().toInt() == 0;
    }
    destination.SetLogChanges(true);
    destination.First();
}

// ---------------------------------------------------------------- sub-view group

TPlantafelSubViewGroup::TPlantafelSubViewGroup(TPlantafelContainerDataSource& container, const QString& name)
    : FContainer(container)
    , FName(name)
    , FAggsMapping(std::make_unique<TPlantafelAggregatesMapping>(this))
    , FAggsIncluded(std::make_unique<TPlantafelAggregatesMapping>(this))
{
}

TPlantafelSubViewGroup::~TPlantafelSubViewGroup()
{
    try {
        SetActive(false);
    } catch (...) {
    }
    FDataSources.clear();
    FreeData();
}

void TPlantafelSubViewGroup::SetMode(TPlantafelSubViewMode mode)
{
    // A change leaves the group closed; setting the present mode changes nothing.
    if (mode == FMode)
        return;
    if (mode == ptsvmCustom || mode > ptsvmCalendarWeekGroupedByWeek)
        throw EQorPlantafelException(UnsupportedModeMessage(mode));
    SetActive(false);
    FMode = mode;
}

// Opens or closes the group with its data sources. While the container is inactive a request to
// open is passed over without an error, and the container asks again when it opens.
void TPlantafelSubViewGroup::SetActive(bool value)
{
    if (value == FActive)
        return;
    QMutexLocker row(&m_rowLock);
    if (value) {
        if (!FContainer.Active())
            return;
        try {
            // Calendar and aggregate list come first: each data source clones cursors from the one
            // and creates aggregates from the other when it opens.
            CreateData();
            LoadAggregates();
            // Set before the data sources are opened, as they do nothing while their group is
            // inactive.
            FActive = true;
            for (auto& ds : FDataSources) {
                if (!ds->Data())
                    ds->SetData(std::make_unique<TPlantafelDataContainer>());
                ds->SetActive(true);
            }
        } catch (...) {
            FActive = false;
            FRecordCount = 0;
            for (auto& ds : FDataSources)
                ds->SetActive(false);
            FreeData();
            throw;
        }
        // -1 means not counted yet. The row table is built when a grid first asks for the number
        // of rows.
        FRecordCount = -1;
        for (auto& ds : FDataSources)
            ds->DataChanged();
    } else {
        // State and count are reset before the grids are told. A grid that asks for the count
        // during DataChanged gets 0 and does not start a new row table, although its data source
        // is still open at that moment.
        FActive = false;
        FRecordCount = 0;
        for (auto& ds : FDataSources)
            ds->DataChanged();
        FreeData();
        for (auto& ds : FDataSources)
            ds->SetActive(false);
    }
}

void TPlantafelSubViewGroup::CreateData()
{
    FGrouping = std::make_unique<TClientDataSet>();
    FGrouping->SetName(MakeUniqueComponentName(QStringLiteral("CDSGrouping"), EnumName(FMode), &FGrouping));
    FContainer.CreateGroupings(FMode, *FGrouping);
}

// Removes the links together with the calendar they were made from, so that no row refers to a
// week that is gone.
void TPlantafelSubViewGroup::FreeData()
{
    QMutexLocker row(&m_rowLock);
    ClearLinks();
    FRecordCount = 0;
    FGrouping.reset();
}

void TPlantafelSubViewGroup::InitGroupingInfo(TPlantafelGroupingsInfo& levels)
{
    FContainer.InitGroupingInfo(levels, FContainer.MasterData(), *FGrouping, *FAggsMapping, FFilter);
}

// Starts from the aggregates that were included explicitly and adds those the grid columns ask
// for, one for each pair of expression and grouping field. The positions in this list become the
// FieldIndex of aggregate columns, so the order must hold while the group is open.
void TPlantafelSubViewGroup::LoadAggregates()
{
    FAggsMapping->Assign(*FAggsIncluded);
    for (auto& ds : FDataSources)
        for (TGridCustomDataProvider* provider : ds->GetProviders())
            for (int i = 0; i < provider->ItemCount(); ++i) {
                auto* binding = dynamic_cast<TQorGridItemCustomDSDataBinding*>(provider->ItemBinding(i));
                if (!binding || binding->FieldKind != TQorGridItemCustomDSFieldKind::Aggregate)
                    continue;
                if (FAggsMapping->IndexOf(binding->AggExpression, binding->AggGroupingLevel) >= 0)
                    continue;
                TPlantafelAggregateMapping& item = FAggsMapping->Add();
                item.Expression = binding->AggExpression;
                item.GroupingLevel = binding->AggGroupingLevel;
            }
}

TPlantafelSubViewDataSource* TPlantafelSubViewGroup::GetSubViewDataSource(int resourceId) const
{
    for (const auto& ds : FDataSources)
        if (ds->ResourceID() == resourceId)
            return ds.get();
    return nullptr;
}

// A group has one data source per resource; asking again returns the existing one. The sources are
// allocated separately, so earlier pointers stay good as the list grows.
TPlantafelSubViewDataSource* TPlantafelSubViewGroup::AddSubViewDataSource(int resourceId)
{
    if (TPlantafelSubViewDataSource* ds = GetSubViewDataSource(resourceId))
        return ds;
    QMutexLocker row(&m_rowLock);
    FDataSources.push_back(std::make_unique<TPlantafelSubViewDataSource>(*this, resourceId));
    return FDataSources.back().get();
}

void TPlantafelSubViewGroup::RemoveSubViewDataSource(int resourceId)
{
    QMutexLocker row(&m_rowLock);
    for (auto it = FDataSources.begin(); it != FDataSources.end(); ++it)
        if ((*it)->ResourceID() == resourceId) {
            // Taken out of the list before it is closed, so that walks over the list no longer
            // meet it. The loop ends here because the erase makes the iterator unusable.
            std::unique_ptr<TPlantafelSubViewDataSource> ds = std::move(*it);
            FDataSources.erase(it);
            ds->SetActive(false);
            return;
        }
}

void TPlantafelSubViewGroup::ClearSubViewDataSources()
{
    QMutexLocker row(&m_rowLock);
    while (!FDataSources.empty()) {
        std::unique_ptr<TPlantafelSubViewDataSource> ds = std::move(FDataSources.front());
        FDataSources.erase(FDataSources.begin());
        ds->SetActive(false);
    }
}

// Destroys the row links; record handles given out earlier are no longer to be used.
void TPlantafelSubViewGroup::ClearLinks()
{
    QMutexLocker row(&m_rowLock);
    FLinks.clear();
    // A later link may be allocated at the address of a destroyed one. The generation number tells
    // them apart, so that LocateRecordByRecordHandle does not take a remembered position for the
    // new row.
    ++m_linksGeneration;
}

int TPlantafelSubViewGroup::LinkCount() const
{
    QMutexLocker row(&m_rowLock);
    return int(FLinks.size());
}

// True for the two depths that run over the calendar and have no resource key. The answer must
// agree with the calendar flag in the level table. A value outside the enumeration ends in the
// exception below.
bool TPlantafelSubViewGroup::DepthIsGroupingOnly(TPlantafelGroupingDepth depth)
{
    switch (depth) {
    case ptglNone: return false;
    case ptglYearWeek:
    case ptglYearWeekDay: return true;
    case ptglResourceYearWeek:
    case ptglResourceYearWeekEntity:
    case ptglResourceYearWeekDay:
    case ptglResourceYearWeekDayEntity: return false;
    }
    RaiseDepth(depth);
}

// Switching on starts all figures from zero; switching off keeps them for reading.
void TPlantafelSubViewGroup::SetIsProfilingActive(bool on)
{
    if (on) {
        std::lock_guard<std::mutex> lock(m_stopWatchLock);
        FStopWatch = 0;
        FStopWatchCount = 0;
        FNatCmpCnt = 0;
        m_stopWatchDepth = 0;
    }
    FIsProfilingActive = on;
}

namespace {
// Nanoseconds since the first call. Only the difference between two readings has a meaning.
qint64 NowNs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed();
}
} // namespace

void TPlantafelSubViewGroup::Profiling_Start()
{
    if (!FIsProfilingActive)
        return;
    std::lock_guard<std::mutex> lock(m_stopWatchLock);
    // Only the outermost question starts the clock. GetDisplayText calls GetValue, and both start
    // profiling: the depth goes 1, 2, 1, 0 and one question is counted.
    if (m_stopWatchDepth++ == 0) {
        ++FStopWatchCount;
        m_stopWatchStarted = NowNs();
    }
}

void TPlantafelSubViewGroup::Profiling_Stop()
{
    if (!FIsProfilingActive)
        return;
    std::lock_guard<std::mutex> lock(m_stopWatchLock);
    // The test for a depth above 0 covers a question that began while profiling was off and ends
    // after it was switched on: it finds 0 and adds no time.
    if (m_stopWatchDepth > 0 && --m_stopWatchDepth == 0)
        FStopWatch += NowNs() - m_stopWatchStarted;
}

// Remembers an aggregate that no column shows. It takes effect at the next opening, when
// LoadAggregates copies this list, and is kept for later ones.
void TPlantafelSubViewGroup::IncludeAggregate(const QString& expression, TPlantafelAggregationField groupingLevel)
{
    if (FAggsIncluded->IndexOf(expression, groupingLevel) >= 0)
        return;
    TPlantafelAggregateMapping& item = FAggsIncluded->Add();
    item.Expression = expression;
    item.GroupingLevel = groupingLevel;
}

// The cursors receive the filter when they are built, so an open group is closed and opened again
// around the change.
void TPlantafelSubViewGroup::ApplyClientSideFilter(const QString& filter)
{
    const bool was = FActive;
    SetActive(false);
    FFilter = filter;
    SetActive(was);
}

// --- ranges

void TPlantafelSubViewGroup::SetRangeFromInfo(const TPlantafelGroupingLevelInfo& source,
                                              const TPlantafelGroupingLevelInfo& dest, TConstArray& rangeStart,
                                              TConstArray& rangeEnd, int length)
{
    // Makes low and high bounds at dest for the record on which the source cursor stands. Shared
    // keys among the first length keys of source get the current value on both sides, others reach
    // from minimum to maximum, and the resource stays as dest has it. From week 10 of 2024 to
    // ptglResourceYearWeekEntity the bounds are resource, 2024, 10, minimum and resource, 2024,
    // 10, maximum.
    rangeStart = dest.ActiveRangeLow;
    rangeEnd = dest.ActiveRangeHigh;
    for (int i = 0; i < dest.Aggregation.size() && i < rangeStart.size() && i < rangeEnd.size(); ++i) {
        const TPlantafelAggregationField key = dest.Aggregation[i];
        if (key == ptfldResource)
            continue;
        TVarRecHelper::SetMinForRange(rangeStart[i]);
        TVarRecHelper::SetMaxForRange(rangeEnd[i]);
        const int j = source.Aggregation.indexOf(key);
        if (j >= 0 && j < length) {
            const QVariant v = ColumnValue(*source.CDS, FContainer.FMappingAggFlds[key].Name);
            TVarRecHelper::SetVal(rangeStart[i], v);
            TVarRecHelper::SetVal(rangeEnd[i], v);
        }
    }
}

void TPlantafelSubViewGroup::SetRangeFromInfo(const TPlantafelGroupingLevelInfo& source,
                                              const TPlantafelGroupingLevelInfo& dest, TConstArray& range,
                                              int resourceId, int length)
{
    // Makes a range of exact values and stops at the first key that neither source nor the
    // resource can supply. From week 10 of 2024 to ptglResourceYearWeekDayEntity for resource 7
    // the result is 7, 2024, 10: the day is missing, so the range covers the whole week.
    range.clear();
    for (int i = 0; i < dest.Aggregation.size() && i < length; ++i) {
        const TPlantafelAggregationField key = dest.Aggregation[i];
        TVarRec value = i < dest.ActiveRange.size() ? dest.ActiveRange[i] : IntKey(0);
        if (source.Aggregation.contains(key))
            TVarRecHelper::SetVal(value, ColumnValue(*source.CDS, FContainer.FMappingAggFlds[key].Name));
        else if (key == ptfldResource)
            TVarRecHelper::SetVal(value, QVariant(resourceId));
        else
            break;
        range.append(value);
    }
}

void TPlantafelSubViewGroup::SetRangeFromInfo(const TPlantafelGroupingLevelInfo& source,
                                              const TPlantafelGroupingLevelInfo& dest,
                                              const TConstArray& sourceRange, TConstArray& range)
{
    // Converts a range without looking at a record. The keys are matched by field: 7, 2024, 10 at
    // ptglResourceYearWeek becomes 2024, 10 at ptglYearWeek. It stops at the first key without a
    // value, because a range is a run of leading index fields and cannot have a gap.
    range.clear();
    for (int i = 0; i < dest.Aggregation.size(); ++i) {
        const int j = source.Aggregation.indexOf(dest.Aggregation[i]);
        if (j < 0 || j >= sourceRange.size())
            break;
        range.append(sourceRange[j]);
    }
}

void TPlantafelSubViewGroup::SetRangeFromInfo(const TPlantafelGroupingLevelInfo& entry, int length,
                                              TConstArray& range)
{
    // Takes the active range of the depth and fills its first length slots from the current record
    // of the same depth.
    range = entry.ActiveRange;
    for (int i = 0; i < length && i < range.size() && i < entry.Aggregation.size(); ++i)
        TVarRecHelper::SetVal(range[i], ColumnValue(*entry.CDS, FContainer.FMappingAggFlds[entry.Aggregation[i]].Name));
}

void TPlantafelSubViewGroup::SetValuesInRange(const TPlantafelGroupingLevelInfo& entry,
                                              TPlantafelAggregationFieldSet fields, TConstArray& range,
                                              const QVariantList& values)
{
    if (values.isEmpty())
        return;
    for (int i = 0; i < range.size() && i < entry.Aggregation.size(); ++i)
        if (fields.Contains(entry.Aggregation[i]))
            TVarRecHelper::SetVal(range[i], values.first());
}

bool TPlantafelSubViewGroup::TransformRangeToGrouping(const TPlantafelGroupingsInfo& levels,
                                                      TPlantafelGroupingDepth depth,
                                                      TPlantafelAggregationFieldSet drop,
                                                      const TConstArray& sourceRange, TConstArray& range)
{
    // Turns a range of one depth into a range of the depth that holds its totals and tells whether
    // each remaining key has a value. The keys in drop may be left out if they stand at the end.
    const TPlantafelGroupingDepth grouping = levels[depth].LevelGrouping;
    // A calendar depth is its own grouping, so there is nothing to convert.
    if (DepthIsGroupingOnly(depth) && DepthIsGroupingOnly(grouping))
        return false;
    const TPlantafelGroupingLevelInfo& g = levels[grouping];
    range = g.ActiveRange;
    QList<bool> filled(range.size(), false);
    bool all = true;
    for (int i = 0; i < range.size() && i < g.Aggregation.size(); ++i) {
        const int j = levels[depth].Aggregation.indexOf(g.Aggregation[i]);
        if (j >= 0 && j < sourceRange.size()) {
            range[i] = sourceRange[j];
            filled[i] = true;
        } else {
            all = false;
        }
    }
    if (all)
        return true;
    // Shortens the range from the back while the last key may be dropped. A first-week row with 7,
    // 2024, 10 maps to year, week, day without a day; with the day in drop the range becomes 2024,
    // 10 and the call succeeds. A missing key further forward still makes it fail.
    while (!range.isEmpty() && range.size() <= g.Aggregation.size() && drop.Contains(g.Aggregation[range.size() - 1])) {
        range.removeLast();
        filled.removeLast();
    }
    return !filled.contains(false);
}

// --- counting and the row table

int TPlantafelSubViewGroup::GetChildCountFor(TPlantafelSubViewDataSource& ds, TPlantafelGroupingDepth depth,
                                             bool /*flag*/, const TConstArray& range)
{
    // Restricts the cursor of this depth to the range and counts its groups, which at an entity
    // depth are the entities. The cursor keeps the range afterwards.
    QMutexLocker data(&ds.DataLock());
    const TPlantafelGroupingLevelInfo& entry = ds.Data()->FGroupingLevelsInfo[depth];
    RestrictTo(*entry.CDS, range, range);
    return CountGroups(*entry.CDS, entry.GrpLvlStateIdx);
}

// Walks the groups of startDepth between the two bounds and returns how many there are. At the
// first row of each group it works out the depth and the bounds for the next level and hands them
// to the callback, which builds the row table. Bounds may be shorter than the keys; two empty ones
// mean everything the data source covers.
int TPlantafelSubViewGroup::GetCountForGroup(TPlantafelSubViewDataSource& ds, TPlantafelGroupingDepth startDepth,
                                             const TConstArray& rangeStart, const TConstArray& rangeEnd,
                                             bool includeGroup, bool recursive, TCountCallback callback)
{
    QMutexLocker data(&ds.DataLock());
    CheckDepth(startDepth);
    const TPlantafelGroupingsInfo& levels = ds.Data()->FGroupingLevelsInfo;
    // A copy of the entry, so the bounds can be changed here; the cursor behind CDS is the shared
    // one and does move.
    TPlantafelGroupingLevelInfo entry = levels[startDepth];
    TVarRecHelper::CopyFromRange(rangeStart, false, entry.ActiveRangeLow);
    TVarRecHelper::CopyFromRange(rangeEnd, false, entry.ActiveRangeHigh);
    // Fills the keys the caller left out: a leading resource key gets the ID of this data source,
    // the others the smallest and, below, the largest value.
    for (int i = int(rangeStart.size()); i < entry.ActiveRangeLow.size(); ++i) {
        if (i == 0 && entry.Aggregation.value(0) == ptfldResource)
            TVarRecHelper::SetVal(entry.ActiveRangeLow[0], QVariant(ds.ResourceID()));
        else
            TVarRecHelper::SetMinForRange(entry.ActiveRangeLow[i]);
    }
    for (int i = int(rangeEnd.size()); i < entry.ActiveRangeHigh.size(); ++i) {
        if (i == 0 && entry.Aggregation.value(0) == ptfldResource)
            TVarRecHelper::SetVal(entry.ActiveRangeHigh[0], QVariant(ds.ResourceID()));
        else
            TVarRecHelper::SetMaxForRange(entry.ActiveRangeHigh[i]);
    }
    TClientDataSet& cds = *entry.CDS;
    RestrictTo(cds, entry.ActiveRangeLow, entry.ActiveRangeHigh);
    const bool groupingOnly = DepthIsGroupingOnly(startDepth);
    const int depthPos = FContainer.FMappingDepthFlds[startDepth][ptgdfDepth].Index;
    int count = 0;
    // From group to group: the rows within a group are stepped over, not visited.
    const int level = entry.GrpLvlStateIdx;
    auto moveTo = [&](int target) { // an absolute position; past the range means Eof
        // RecNo counts from 1 within the range, so position 43 with RecNo 4 puts the start of the
        // range at 40. Adding RecordCount gives the first position after it.
        const int end = cds.CurrentPosition() - (cds.RecNo() - 1) + cds.RecordCount();
        if (target >= end) {
            cds.Last();
            cds.Next();
        } else {
            cds.MoveBy(target - cds.CurrentPosition());
        }
    };
    for (cds.First(); !cds.Eof();) {
        const int pos = cds.CurrentPosition();
        const auto [groupFirst, groupEnd] = cds.GroupBounds(pos, level);
        const int after = std::max(pos + 1, groupEnd);
        // Groups are handled at their first row. If the cursor stands inside one, which a nested
        // walk over the same cursor can cause, the rest of that group is skipped.
        if (groupFirst != pos) {
            moveTo(after);
            continue;
        }
        TPlantafelGroupingDepth next = startDepth;
        // At a calendar depth the week itself says how its rows are shown, in the column
        // CreateGroupings filled. The number is checked before it is used as a depth.
        if (groupingOnly) {
            const int value = FieldValueAt(cds, depthPos).toInt();
            CheckDepth(value);
            next = TPlantafelGroupingDepth(value);
        }
        TConstArray nextStart, nextEnd;
        SetRangeFromInfo(entry, levels[next], nextStart, nextEnd, int(entry.Aggregation.size()));
        if (includeGroup)
            ++count;
        if (callback)
            (this->*callback)(entry, next, ds, nextStart, nextEnd);
        // Adds the groups of the next level to the count, for callers that want the total and not
        // only the groups of this level.
        if (recursive) {
            if (next == ptglResourceYearWeek || next == ptglResourceYearWeekDay)
                count += GetCountForGroup(ds, next, nextStart, nextEnd, includeGroup, recursive, callback);
            else if (next == ptglResourceYearWeekEntity || next == ptglResourceYearWeekDayEntity)
                count += GetChildCountFor(ds, next, false, nextStart);
        }
        if (cds.CurrentPosition() == pos)
            moveTo(after);
        else if (!cds.Eof())
            cds.Next(); // moved by a nested walk: go on from there, as row by row would
    }
    return count;
}

// The callback that turns weeks into grid rows. A week shown by entity becomes a block of
// consecutive links, and its height is decided by all data sources of the group together, so that
// every resource has the same row numbers.
void TPlantafelSubViewGroup::GetRecordCount_OnSub(const TPlantafelGroupingLevelInfo& entry,
                                                  TPlantafelGroupingDepth nextDepth, TPlantafelSubViewDataSource& ds,
                                                  const TConstArray& rangeStart, const TConstArray& rangeEnd)
{
    QMutexLocker data(&ds.DataLock());
    switch (nextDepth) {
    case ptglYearWeek: return;
    case ptglYearWeekDay:
    case ptglResourceYearWeek:
    case ptglResourceYearWeekDay:
        GetCountForGroup(ds, nextDepth, rangeStart, rangeEnd, true, false, &TPlantafelSubViewGroup::GetRecordCount_OnSub);
        return;
    case ptglResourceYearWeekEntity:
    case ptglResourceYearWeekDayEntity: {
        int block = 0;
        TConstArray range;
        for (auto& other : FDataSources) {
            if (!other->Data())
                continue;
            QMutexLocker otherData(&other->DataLock());
            const TPlantafelGroupingLevelInfo& dest = other->Data()->FGroupingLevelsInfo[nextDepth];
            if (!dest.CDS)
                continue;
            // From a calendar week the range has to be put together for the other resource; an
            // entry of a planning depth already has the keys in its own range.
            if (DepthIsGroupingOnly(entry.Level))
                SetRangeFromInfo(entry, dest, range, other->ResourceID(), int(dest.Aggregation.size()));
            else
                SetRangeFromInfo(entry, int(entry.Aggregation.size()), range);
            // The block is as high as the data source with the most entities, plus one row. With 3
            // entities for one resource and 5 for another it has 6 rows with offsets 0 to 5; at
            // offset 5 neither finds an entity.
            block = std::max(block, GetChildCountFor(*other, nextDepth, false, range) + 1);
        }
        for (int offset = 0; offset < block; ++offset) {
            auto link = std::make_unique<TPlantafelGridRowLink>();
            link->FDepth = nextDepth;
            // The resource in this range is that of the last data source visited.
            // RangeForDataSource puts in the right one when the link is used.
            link->FDataRange = range;
            link->FEntityOffset = offset;
            // The link knows its own row number, which is also its key in FLinks; IsOwnLink
            // depends on the two being equal.
            link->FRIdx = FRecordCount;
            FLinks[FRecordCount] = std::move(link);
            ++FRecordCount;
        }
        return;
    }
    }
    RaiseDepth(nextDepth);
}

// Returns the number of grid rows and builds the row table if it is not there yet. The data source
// that happens to ask lends its cursors for the walk, but the result holds for the whole group.
int TPlantafelSubViewGroup::GetRecordCount(TPlantafelSubViewDataSource& ds)
{
    QMutexLocker row(&m_rowLock);
    if (FRecordCount != -1)
        return FRecordCount;
    QMutexLocker data(&ds.DataLock());
    FRecordCount = 0;
    const bool profiling = IsProfilingActive();
    if (profiling)
        TDM1::UserLog(kProfiling, QStringLiteral("TPlantafelSubViewGroup.GetRecordCount started"), kUserLogOptions);
    try {
        // The return value, the number of weeks, is not needed: the callback counts the rows in
        // FRecordCount while it adds links.
        GetCountForGroup(ds, FContainer.FTopLevel, {}, {}, true, false, &TPlantafelSubViewGroup::GetRecordCount_OnSub);
    } catch (...) {
        // Never a cut-off row table: the next question builds it again.
        FLinks.clear();
        ++m_linksGeneration;
        FRecordCount = -1;
        throw;
    }
    if (profiling)
        TDM1::UserLog(kProfiling, QStringLiteral("TPlantafelSubViewGroup.GetRecordCount done"), kUserLogOptions);
    return FRecordCount;
}

bool TPlantafelSubViewGroup::IsOwnLink(const TPlantafelGridRowLink* link) const
{
    if (!link)
        return false;
    // A link belongs to this group if its row number leads back to the same object in the present
    // table.
    const auto it = FLinks.find(link->FRIdx);
    return it != FLinks.end() && it->second.get() == link;
}

// The links are shared by all data sources of the group; only the resource differs. A stored range
// 7, 2024, 10 is read as 9, 2024, 10 by the data source of resource 9.
TConstArray TPlantafelSubViewGroup::RangeForDataSource(const TPlantafelSubViewDataSource& ds,
                                                       const TPlantafelGridRowLink& link) const
{
    TConstArray range = link.FDataRange;
    if (!DepthIsGroupingOnly(link.FDepth)) {
        const TPlantafelAggregation& keys = LevelDef(link.FDepth).keys;
        const int r = keys.indexOf(ptfldResource);
        if (r >= 0 && r < range.size())
            TVarRecHelper::SetVal(range[r], QVariant(ds.ResourceID()));
    }
    return range;
}

// Puts the cursor of the link's depth on the row the link describes. It returns false when this
// resource has no entity at that offset, for example offset 4 in a week with 3 entities.
bool TPlantafelSubViewGroup::LocateRecordByRecordHandle(TPlantafelSubViewDataSource& ds,
                                                        const TPlantafelGridRowLink* link)
{
    // Row lock first, data lock second, as in the other questions; taking them in another order
    // could block two threads against each other. Both are recursive, so the questions can call
    // one another.
    QMutexLocker row(&m_rowLock);
    QMutexLocker data(&ds.DataLock());
    if (!IsOwnLink(link) || !ds.Data())
        return false;
    const TPlantafelGroupingLevelInfo& entry = ds.Data()->FGroupingLevelsInfo[link->FDepth];
    if (!entry.CDS)
        return false;
    TClientDataSet& cds = *entry.CDS;
    TPlantafelSubViewDataSource::TLocated& last = ds.FLocated;
    // A grid asks for many columns of the same row, so a repeated search is avoided. Another range
    // or filter shows in the view version, changed rows in the store version, and a rebuilt table
    // in the link generation; with any of them different the search runs again.
    if (last.link == link && last.links == m_linksGeneration && last.cds == &cds && cds.Active()
        && last.view == cds.ViewVersion() && last.store == cds.StorePtr()->Version() && last.pos >= 0
        && last.pos == cds.CurrentPosition())
        return true; // the cursor still stands where this row's last locate left it
    // Forgotten before the search, so that a failure leaves no old position that a later call
    // could accept.
    last = {};
    const TConstArray range = RangeForDataSource(ds, *link);
    RestrictTo(cds, range, range);
    if (!GotoGroup(cds, entry.GrpLvlStateIdx, link->FEntityOffset))
        return false;
    // Remembered after the move, since the versions and the position must be those of the finished
    // search.
    last = {link, m_linksGeneration, &cds, cds.ViewVersion(), cds.StorePtr()->Version(), cds.CurrentPosition()};
    return true;
}

// Finds the calendar or week record that holds the totals for a row, for cases in which the row
// has no record of its own. On success groupingDepth tells which cursor now stands on it.
bool TPlantafelSubViewGroup::LocateRecordByRecordHandleInGrouping(TPlantafelSubViewDataSource& ds,
                                                                  const TPlantafelGridRowLink* link,
                                                                  TPlantafelGroupingDepth& groupingDepth,
                                                                  int mappingPos)
{
    QMutexLocker row(&m_rowLock);
    QMutexLocker data(&ds.DataLock());
    if (!IsOwnLink(link) || !ds.Data())
        return false;
    const TPlantafelGroupingsInfo& levels = ds.Data()->FGroupingLevelsInfo;
    const TConstArray source = RangeForDataSource(ds, *link);
    TConstArray range;
    // The exact range is tried first. Only if a key is missing are the fields the aggregate
    // depends on allowed to drop out, which widens a day to its week.
    bool ok = TransformRangeToGrouping(levels, link->FDepth, {}, source, range);
    if (!ok && mappingPos >= 0 && mappingPos < FAggsMapping->Count()) {
        TPlantafelAggregationFieldSet drop = FAggsMapping->Items(mappingPos).FDependentFlds;
        // Date and day name the same thing in two columns, so a dependency on one permits leaving
        // out either.
        if (drop.Contains(ptfldDate))
            drop.Include(ptfldDay);
        if (drop.Contains(ptfldDay))
            drop.Include(ptfldDate);
        ok = TransformRangeToGrouping(levels, link->FDepth, drop, source, range);
    }
    if (!ok)
        return false;
    const TPlantafelGroupingDepth g = levels[link->FDepth].LevelGrouping;
    RestrictTo(*levels[g].CDS, range, range);
    groupingDepth = g;
    levels[g].CDS->First();
    return !levels[g].CDS->IsEmpty();
}

// --- handles and values

QVariant TPlantafelSubViewGroup::GetRecordId(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link)
{
    // The locate call takes both locks itself, but they are held here so that no other question
    // moves the cursor before the key is read.
    QMutexLocker row(&m_rowLock);
    QMutexLocker data(&ds.DataLock());
    if (!LocateRecordByRecordHandle(ds, link))
        return {};
    return FContainer.GetUniqueKey(*ds.Data()->FGroupingLevelsInfo[link->FDepth].CDS);
}

// The table exists after GetRecordCount has run; a row number outside it raises an exception. The
// link stays the property of the group and lives until the table is cleared.
TPlantafelGridRowLink* TPlantafelSubViewGroup::GetRecordHandle(TPlantafelSubViewDataSource& /*ds*/, int rowIndex)
{
    QMutexLocker row(&m_rowLock);
    const auto it = FLinks.find(rowIndex);
    if (it == FLinks.end())
        throw EQorPlantafelException(
            QStringLiteral("TPlantafelSubViewGroup \"%1\": no grid row %2 (rows: %3)").arg(FName).arg(rowIndex).arg(FLinks.size()));
    return it->second.get();
}

// The index refers to the items of the first provider. A binding of another class gives null.
TQorGridItemCustomDSDataBinding* TPlantafelSubViewGroup::GetItemHandle(TPlantafelSubViewDataSource& ds, int itemIndex)
{
    const auto& providers = ds.GetProviders();
    if (providers.isEmpty())
        return nullptr;
    TGridCustomDataProvider* provider = providers.first();
    if (itemIndex < 0 || itemIndex >= provider->ItemCount())
        return nullptr;
    return dynamic_cast<TQorGridItemCustomDSDataBinding*>(provider->ItemBinding(itemIndex));
}

// Resolves the column names of all bindings into positions once, so that reading a value needs no
// search by name.
void TPlantafelSubViewGroup::LoadRecordHandles(TPlantafelSubViewDataSource& ds)
{
    QMutexLocker row(&m_rowLock);
    QMutexLocker data(&ds.DataLock());
    if (!ds.Data() || !ds.Data()->FGroupingLevelsInfo[ptglNone].CDS)
        return;
    for (TGridCustomDataProvider* provider : ds.GetProviders())
        for (int i = 0; i < provider->ItemCount(); ++i) {
            auto* b = dynamic_cast<TQorGridItemCustomDSDataBinding*>(provider->ItemBinding(i));
            if (!b)
                continue;
            switch (b->FieldKind) {
            case TQorGridItemCustomDSFieldKind::Data:
                // Both positions are stored. ReadValue uses the one among the planning columns and
                // turns to the additional rows only if that one is -1.
                b->FieldIndex = ds.GetFieldIndex(b->FieldName);
                b->FieldIndexEx = ds.GetFieldIndexEx(b->FieldName);
                break;
            case TQorGridItemCustomDSFieldKind::Aggregate:
                // For an aggregate this is the position in the group's mapping list, not a column.
                b->FieldIndex = FAggsMapping->IndexOf(b->AggExpression, b->AggGroupingLevel);
                break;
            default: b->FieldIndex = -1; break;
            }
        }
}

// Logs an unknown column once per data source and name; the set is emptied when the data source is
// built again. Without it each painted cell would write a line.
void TPlantafelSubViewGroup::ReportMissing(TPlantafelSubViewDataSource& ds, const QString& name)
{
    if (name.isEmpty() || ds.FReportedMssingFlds.contains(name))
        return;
    ds.FReportedMssingFlds.insert(name);
    TDM1::UserLog(kSubViewLog, QStringLiteral("GetValue: ItemHandle(field[") + name + QStringLiteral("]) unknown"),
                  kUserLogOptions);
}

// Supplies the key columns for rows of a block that this resource does not fill, so that week and
// year still appear there. The values come from the range of the link, since there is no record to
// read.
QVariant TPlantafelSubViewGroup::ValueNotLocated(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink& link,
                                                 int fieldPos)
{
    const TPlantafelAggregation& keys = LevelDef(link.FDepth).keys;
    const TConstArray range = RangeForDataSource(ds, link);
    auto keyValue = [&](TPlantafelAggregationField f) -> QVariant {
        const int i = keys.indexOf(f);
        return i >= 0 && i < range.size() ? KeyValue(range[i]) : QVariant();
    };
    // Put together like the column in the statement: year 2024 and week 10 give 202410. A key
    // missing from the range counts as 0.
    if (fieldPos == FContainer.FMappingAggFlds[ptfldYearAndWeek].Index)
        return keyValue(ptfldYear).toInt() * 100 + keyValue(ptfldWeek).toInt();
    // Only keys that the range really contains have a value; at an entity depth the range made
    // from a week ends before the entity number.
    for (int i = 0; i < keys.size() && i < range.size(); ++i)
        if (FContainer.FMappingAggFlds[keys[i]].Index == fieldPos)
            return KeyValue(range[i]).toString();
    return {};
}

// Reads one value for a row, by kind of column: a planning or additional column, a calculated one
// or an aggregate. GetValue and GetValueByFieldname both end here and differ in how they obtain
// the positions.
QVariant TPlantafelSubViewGroup::ReadValue(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link,
                                           int fieldPos, int fieldPosEx, const QString& fieldName, int kind,
                                           const TQorGridItemCustomDSDataBinding* item)
{
    QMutexLocker row(&m_rowLock);
    QMutexLocker data(&ds.DataLock());
    const auto fieldKind = TQorGridItemCustomDSFieldKind(kind);
    // Only a data column can be missing: calculated columns have no position and still
    // compute their value.
    if (fieldKind == TQorGridItemCustomDSFieldKind::Data && fieldPos == -1 && fieldPosEx == -1) {
        ReportMissing(ds, fieldName);
        return {};
    }
    if (!ds.Data())
        return {};
    if (LocateRecordByRecordHandle(ds, link)) {
        TClientDataSet& cds = *ds.Data()->FGroupingLevelsInfo[link->FDepth].CDS;
        switch (fieldKind) {
        case TQorGridItemCustomDSFieldKind::Data:
            if (fieldPos == -1) {
                // The column belongs to the additional rows, so the current planning row supplies
                // the key for finding the matching one.
                const QVariant key = FieldValueAt(cds, FContainer.FExLinkMasterFldIdx);
                // The additional rows are one cursor for all groups, and FindKey moves it. The
                // lock is held until the value is read, and it is taken after the row and data
                // locks.
                QMutexLocker lockEx(&FContainer.FLockEx());
                TClientDataSet& ex = FContainer.MasterDataEx();
                if (ex.Active() && ex.FindKey({key}))
                    return FieldValueAt(ex, fieldPosEx);
                return {};
            }
            return FieldValueAt(cds, fieldPos);
        case TQorGridItemCustomDSFieldKind::Calculated:
        case TQorGridItemCustomDSFieldKind::InternalCalculated:
            // The handler receives the cursor while it stands on the record of this row.
            if (item && item->OnCalc)
                return item->OnCalc(const_cast<TQorGridItemCustomDSDataBinding&>(*item), cds);
            return {};
        case TQorGridItemCustomDSFieldKind::Aggregate: {
            if (fieldPos < 0 || fieldPos >= FAggsMapping->Count())
                return {};
            // FMapping is kept per depth, because the same aggregate can have different positions,
            // or none, in the cursors of different depths.
            const int m = FAggsMapping->Items(fieldPos).FMapping[link->FDepth];
            return m >= 0 && m < cds.Aggregates().Count() ? cds.Aggregates()[m]->Value() : QVariant();
        }
        case TQorGridItemCustomDSFieldKind::Lookup: return {};
        }
        return {};
    }
    if (fieldKind == TQorGridItemCustomDSFieldKind::Data && fieldPos >= 0 && IsOwnLink(link))
        return ValueNotLocated(ds, *link, fieldPos);
    return {};
}

// Uses the positions that LoadRecordHandles stored in the binding; until it has run they are -1.
QVariant TPlantafelSubViewGroup::GetValue(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link,
                                          const TQorGridItemCustomDSDataBinding* item)
{
    if (!item)
        return {};
    return ReadValue(ds, link, item->FieldIndex.load(), item->FieldIndexEx.load(), item->FieldName,
                     int(item->FieldKind), item);
}

QVariant TPlantafelSubViewGroup::GetValueByFieldname(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link,
                                                     const QString& fieldName)
{
    QMutexLocker row(&m_rowLock);
    QMutexLocker data(&ds.DataLock());
    // Looks the name up on each call and treats it as a data column, so calculated columns and
    // aggregates cannot be read this way.
    return ReadValue(ds, link, ds.GetFieldIndex(fieldName), ds.GetFieldIndexEx(fieldName), fieldName,
                     int(TQorGridItemCustomDSFieldKind::Data), nullptr);
}

// Reads an aggregate for a row from its own record if that is allowed and there is one, otherwise
// from the record of its grouping depth. The second way gives rows without an entity the value of
// their week or day.
QVariant TPlantafelSubViewGroup::GetAggregateValue(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link,
                                                   TPlantafelDataSetTypeSet allowed, int mappingPos)
{
    QMutexLocker row(&m_rowLock);
    QMutexLocker data(&ds.DataLock());
    if (!ds.Data() || mappingPos < 0 || mappingPos >= FAggsMapping->Count())
        return {};
    const TPlantafelAggregateMapping& item = FAggsMapping->Items(mappingPos);
    // Reads the aggregate where the cursor of that depth stands, so a successful locate has to
    // come first.
    auto valueAt = [&](TPlantafelGroupingDepth depth) -> QVariant {
        const int m = item.FMapping[depth];
        TClientDataSet& cds = *ds.Data()->FGroupingLevelsInfo[depth].CDS;
        return m >= 0 && m < cds.Aggregates().Count() ? cds.Aggregates()[m]->Value() : QVariant();
    };
    if (allowed.Contains(ptdstData) && LocateRecordByRecordHandle(ds, link))
        return valueAt(link->FDepth);
    TPlantafelGroupingDepth g = ptglNone;
    if (allowed.Contains(ptdstGrouping) && LocateRecordByRecordHandleInGrouping(ds, link, g, mappingPos))
        return valueAt(g);
    return {};
}

QVariant TPlantafelSubViewGroup::GetAggregateValue(TPlantafelSubViewDataSource& ds, int mappingPos,
                                                   TPlantafelDataSetType type)
{
    QMutexLocker row(&m_rowLock);
    QMutexLocker data(&ds.DataLock());
    if (!ds.Data() || mappingPos < 0 || mappingPos >= FAggsMapping->Count())
        return {};
    // Without a row a fixed depth is used: the planning rows by week for data, the calendar by
    // week otherwise.
    const TPlantafelGroupingDepth depth = type == ptdstData ? ptglResourceYearWeek : ptglYearWeek;
    const int m = FAggsMapping->Items(mappingPos).FMapping[depth];
    TClientDataSet& cds = *ds.Data()->FGroupingLevelsInfo[depth].CDS;
    if (m < 0 || m >= cds.Aggregates().Count())
        return {};
    // Planning rows are limited to this resource; the calendar has no resource and is used in
    // full.
    if (type == ptdstData)
        cds.SetRange({ds.ResourceID()}, {ds.ResourceID()});
    else
        cds.CancelRange();
    if (cds.IsEmpty())
        return {};
    cds.First();
    // Read on the first row, so this is the value of the group to which that row belongs.
    return cds.Aggregates()[m]->Value();
}

// Collects the aggregate once for each value of its grouping field within the range of a row,
// together with chosen columns of the first record. The list is emptied first and stays empty if
// no suitable depth is found.
void TPlantafelSubViewGroup::GetAggregateValueLst(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link,
                                                  TPlantafelAggregateValueLst& list, const QList<int>& fieldPositions,
                                                  TPlantafelGroupingDepthSet allowedDepths, int mappingPos)
{
    QMutexLocker row(&m_rowLock);
    QMutexLocker data(&ds.DataLock());
    list.clear();
    if (!ds.Data() || !IsOwnLink(link) || mappingPos < 0 || mappingPos >= FAggsMapping->Count())
        return;
    const TPlantafelAggregateMapping& item = FAggsMapping->Items(mappingPos);
    const TPlantafelGroupingsInfo& levels = ds.Data()->FGroupingLevelsInfo;
    TPlantafelGroupingDepth source = link->FDepth;
    bool located = false;
    if (allowedDepths.Contains(link->FDepth)) {
        located = LocateRecordByRecordHandle(ds, link);
    } else {
        // The row's own depth is not allowed, so the deepest allowed one that has the aggregate is
        // taken. If there is none, ptglNone remains and the call ends below.
        source = ptglNone;
        for (int d = ptglResourceYearWeekDayEntity; d >= ptglNone; --d)
            if (allowedDepths.Contains(TPlantafelGroupingDepth(d)) && item.FMapping[d] >= 0) {
                source = TPlantafelGroupingDepth(d);
                break;
            }
    }
    const TPlantafelGroupingLevelInfo& entry = levels[source];
    if (source != link->FDepth) {
        TConstArray range;
        // The range of the row is translated to the keys of the chosen depth; the row itself need
        // not have a record there.
        SetRangeFromInfo(levels[link->FDepth], entry, RangeForDataSource(ds, *link), range);
        RestrictTo(*entry.CDS, range, range);
    } else if (!located) {
        return;
    }
    if (source == ptglNone || item.FMapping[source] < 0)
        return;
    // The grouping field must be one of the leading sort fields, because the loops below recognise
    // a new group by a change of value between neighbouring rows.
    const int keyPos = entry.Sorting.mid(0, entry.GrpStateLvl).indexOf(item.GroupingLevel);
    if (keyPos < 0)
        return;
    TClientDataSet& cds = *entry.CDS;
    const TField* keyField = cds.IndexField(keyPos);
    TAggregate* agg = cds.Aggregates()[item.FMapping[source]];
    int changes = 0;
    QVariant last;
    // Tells the first row from a later one, so that a NULL key in the first row still opens an
    // entry.
    bool any = false;
    // The first walk counts the changes in order to reserve the list, the second fills it. The
    // keys 60, 60, 61, 62, 62 give 3 entries.
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const QVariant v = keyField->Value();
        if (!any || v != last) {
            ++changes;
            last = v;
            any = true;
        }
    }
    list.reserve(changes);
    any = false;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const QVariant v = keyField->Value();
        if (any && v == last)
            continue;
        any = true;
        last = v;
        TPlantafelAggregateValueLstEntry e;
        e.Value = v;
        e.Aggregate = agg->Value();
        for (int p : fieldPositions)
            e.Flds.append(FieldValueAt(cds, p));
        list.append(e);
    }
}

// Tells where in its group the row stands for a field, for instance whether it is the first of its
// week. Rows without a record give an empty answer.
TGroupPosInds TPlantafelSubViewGroup::GetGroupState(TPlantafelSubViewDataSource& ds, const TPlantafelGridRowLink* link,
                                                    TPlantafelAggregationField field, TPlantafelDataSetTypeSet /*allowed*/)
{
    QMutexLocker row(&m_rowLock);
    QMutexLocker data(&ds.DataLock());
    if (!ds.Data())
        return {};
    const bool located = LocateRecordByRecordHandle(ds, link);
    // If the row is not found, ptglNone is taken, and the next test ends the call.
    const TPlantafelGroupingLevelInfo& entry = ds.Data()->FGroupingLevelsInfo[located ? link->FDepth : ptglNone];
    if (entry.Level == ptglNone)
        return {};
    const int level = entry.Sorting.mid(0, entry.GrpStateLvl).indexOf(field);
    if (level < 0)
        return {};
    // Group levels count from 1: in resource, year, week, day the week has place 2 and level 3.
    return entry.CDS->GetGroupState(level + 1);
}

// ---------------------------------------------------------------- binding

void TQorGridItemCustomDSDataBinding::Assign(const TGridItemDataBinding& source)
{
    TGridItemDataBinding::Assign(source);
    if (const auto* other = dynamic_cast<const TQorGridItemCustomDSDataBinding*>(&source)) {
        // The aggregate's expression and key stay the column's own.
        FieldName = other->FieldName;
        FieldKind = other->FieldKind;
        DisplayFormat = other->DisplayFormat;
        OnCalc = other->OnCalc;
        // The old positions belong to the columns of the source binding. They count as unresolved
        // until LoadRecordHandles has run for this one.
        FieldIndex = -1;
        FieldIndexEx = -1;
    }
}

// ---------------------------------------------------------------- sub-view data source

namespace {
// Runs a question between the group's Profiling_Start and Profiling_Stop.
struct TProfiled
{
    explicit TProfiled(TPlantafelSubViewGroup& g) : group(g) { group.Profiling_Start(); }
    // Runs on an exception as well, so the depth of the profiling clock always returns to its
    // earlier value.
    ~TProfiled() { group.Profiling_Stop(); }
    TPlantafelSubViewGroup& group;
};

// The handle must be one that GetRecordHandle gave out; the group then tests with IsOwnLink
// whether it belongs to the present table.
const TPlantafelGridRowLink* LinkOf(void* recordHandle)
{
    return static_cast<const TPlantafelGridRowLink*>(recordHandle);
}

// Item handles of this data source are data bindings.
const TQorGridItemCustomDSDataBinding* BindingOf(void* itemHandle)
{
    return itemHandle ? dynamic_cast<const TQorGridItemCustomDSDataBinding*>(static_cast<TGridItemDataBinding*>(itemHandle))
                      : nullptr;
}

// The common end of appending, deleting, inserting and setting a value: the rows come from the
// statements and the grid cannot change them.
[[noreturn]] void RaiseReadOnly()
{
    throw EQorPlantafelException::CreateTxtNr(TxtNrReadOnly);
}
} // namespace

TPlantafelSubViewDataSource::TPlantafelSubViewDataSource(TPlantafelSubViewGroup& group, int resourceId)
    : FGroup(group)
    , FResourceID(resourceId)
    , FFldLookUp(std::make_unique<TQorBalancedTree>())
{
}

TPlantafelSubViewDataSource::~TPlantafelSubViewDataSource()
{
    try {
        SetActive(false);
    } catch (...) {
    }
    FData.reset();
}

QString TPlantafelSubViewDataSource::FullName() const
{
    return QStringLiteral("%1.%2.%3").arg(FGroup.Container().FullName(), FGroup.Name()).arg(FResourceID);
}

void TPlantafelSubViewDataSource::SetData(std::unique_ptr<TPlantafelDataContainer> data)
{
    QMutexLocker row(&FGroup.RowLock());
    FData = std::move(data);
    // The remembered position refers to a cursor of the old data.
    FLocated = {};
}

// Which mutex this is depends on FData, and SetData and SetActive replace that under the row lock.
// Questions that take the row lock first therefore get the mutex of the data they go on to read.
QRecursiveMutex& TPlantafelSubViewDataSource::DataLock() const
{
    // Without level data there is nothing to guard but the row table.
    return FData ? FData->FLock : FGroup.RowLock();
}

// Builds the level cursors or drops them. Like a group in an inactive container, a data source in
// an inactive group stays closed without an error.
void TPlantafelSubViewDataSource::SetActive(bool value)
{
    if (value == FActive)
        return;
    QMutexLocker row(&FGroup.RowLock());
    FLocated = {};
    if (!value) {
        FActive = false;
        FData.reset();
        return;
    }
    if (!FGroup.Active())
        return;
    if (!FData)
        FData = std::make_unique<TPlantafelDataContainer>();
    try {
        CreateData();
    } catch (...) {
        // Half-built cursors are removed, and as FActive is still false a later attempt starts
        // from new.
        FData.reset();
        throw;
    }
    FActive = true;
}

void TPlantafelSubViewDataSource::CreateData()
{
    QMutexLocker data(&FData->FLock);
    if (IsProfilingActive())
        TDM1::UserLog(kProfiling, QStringLiteral("TPlantafelSubViewDataSource.CreateData started"), kUserLogOptions);
    TPlantafelDataContainer::FinalizeGroupingsInfo(FData->FGroupingLevelsInfo);
    // Fills all depths through the group, which supplies the planning rows, the calendar, the
    // aggregate list and the filter.
    FGroup.InitGroupingInfo(FData->FGroupingLevelsInfo);
    // Enters the resource ID in the first slot, which is the resource key at the planning depths.
    // GetCountForGroup and the range methods take it from there.
    for (TPlantafelGroupingLevelInfo& entry : FData->FGroupingLevelsInfo)
        for (TConstArray* range : {&entry.ActiveRange, &entry.ActiveRangeLow, &entry.ActiveRangeHigh})
            if (!range->isEmpty())
                TVarRecHelper::SetVal((*range)[0], QVariant(FResourceID));
    FFldLookUp->Clear();
    // The planning depths are cursors over the same rows, so the column positions of ptglNone hold
    // for all of them.
    const TClientDataSet& level0 = *FData->FGroupingLevelsInfo[ptglNone].CDS;
    for (int i = 0; i < level0.FieldCount(); ++i)
        FFldLookUp->Add(level0.Fields()[i]->FieldName(), i);
    FReportedMssingFlds.clear();
    if (IsProfilingActive())
        TDM1::UserLog(kProfiling, QStringLiteral("TPlantafelSubViewDataSource.CreateData done"), kUserLogOptions);
}

int TPlantafelSubViewDataSource::GetFieldIndex(const QString& name) const
{
    return FFldLookUp->IndexOf(name);
}

int TPlantafelSubViewDataSource::GetFieldIndexEx(const QString& name) const
{
    return FGroup.Container().FieldIndexEx(name);
}

void TPlantafelSubViewDataSource::AppendRecord()
{
    RaiseReadOnly();
}

void TPlantafelSubViewDataSource::DeleteRecord(void* /*recordHandle*/)
{
    RaiseReadOnly();
}

void TPlantafelSubViewDataSource::InsertRecord(void* /*recordHandle*/)
{
    RaiseReadOnly();
}

void TPlantafelSubViewDataSource::SetValue(void* /*recordHandle*/, void* /*itemHandle*/, const QVariant& /*value*/)
{
    RaiseReadOnly();
}

int TPlantafelSubViewDataSource::GetRecordCount()
{
    // A closed data source answers 0 without asking the group, which might otherwise build its row
    // table for it.
    return FActive ? FGroup.GetRecordCount(*this) : 0;
}

void* TPlantafelSubViewDataSource::GetRecordHandle(int recordIndex)
{
    return FGroup.GetRecordHandle(*this, recordIndex);
}

QVariant TPlantafelSubViewDataSource::GetRecordId(void* recordHandle)
{
    return FGroup.GetRecordId(*this, LinkOf(recordHandle));
}

void* TPlantafelSubViewDataSource::GetItemHandle(int itemIndex)
{
    // Converted to the base class before it becomes a void pointer, because BindingOf converts
    // back to exactly that type; a derived pointer could have another address.
    return static_cast<TGridItemDataBinding*>(FGroup.GetItemHandle(*this, itemIndex));
}

QVariant TPlantafelSubViewDataSource::GetValue(void* recordHandle, void* itemHandle)
{
    TProfiled profiled(FGroup);
    return FGroup.GetValue(*this, LinkOf(recordHandle), BindingOf(itemHandle));
}

QVariant TPlantafelSubViewDataSource::GetValueByFieldname(void* recordHandle, const QString& fieldName)
{
    TProfiled profiled(FGroup);
    return FGroup.GetValueByFieldname(*this, LinkOf(recordHandle), fieldName);
}

// Uses the display format of the column if it has one, else the plain text of the value. The
// nested GetValue call is not counted as a second question by the profiling.
QString TPlantafelSubViewDataSource::GetDisplayText(void* recordHandle, void* itemHandle)
{
    TProfiled profiled(FGroup);
    const QVariant value = GetValue(recordHandle, itemHandle);
    const TQorGridItemCustomDSDataBinding* binding = BindingOf(itemHandle);
    if (binding && !binding->DisplayFormat.isEmpty())
        return GetDisplayTextFromValue(value, binding->DisplayFormat);
    return value.isNull() || !value.isValid() ? QString() : value.toString();
}

// Formats by the stored type: numbers through the grid's number format, dates and times through
// the picture format, and other types as plain text. A missing or NULL value gives an empty text.
QString TPlantafelSubViewDataSource::GetDisplayTextFromValue(const QVariant& value, const QString& format)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == qMetaTypeId<TDecimal>())
        return GridNumberFormat::Format(format, value.value<TDecimal>());
    if (value.typeId() == qMetaTypeId<TTimestamp>()) {
        // The wall clock's own fields: no time zone in between.
        const TTimestamp t = value.value<TTimestamp>();
        // An infinite timestamp has no year, month or day to format, so its own text is shown.
        if (!t.IsFinite())
            return t.ToString();
        // Microseconds are cut to whole milliseconds: 1500 microseconds become 1.
        return FormatDateTimePicture(format, QDateTime(QDate(t.Year(), t.Month(), t.Day()),
                                                       QTime::fromMSecsSinceStartOfDay(int(t.MicrosOfDay() / 1000))));
    }
    switch (value.typeId()) {
    // With a display format set, texts, byte arrays, Booleans and single characters give an empty
    // text.
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Bool:
    case QMetaType::QChar: return {};
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return GridNumberFormat::Format(format, TDecimal::FromDouble(value.toDouble()));
    // A detour through double would lose digits above 2 to the power of 53: 9007199254740993 would
    // turn into 9007199254740992. The decimal is therefore parsed from the text of the number.
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // 64-bit integers keep every digit.
        if (auto exact = TDecimal::Parse(value.toString()))
            return GridNumberFormat::Format(format, *exact);
        return value.toString();
    case QMetaType::Float:
    case QMetaType::Double: return GridNumberFormat::Format(format, TDecimal::FromDouble(value.toDouble()));
    // A pure date is given midnight, so time parts in the picture print as zeros.
    case QMetaType::QDate: return FormatDateTimePicture(format, QDateTime(value.toDate(), QTime(0, 0)));
    case QMetaType::QDateTime: return FormatDateTimePicture(format, value.toDateTime());
    default: break;
    }
    return value.toString();
}

// There is no column binding here and so no display format; the value appears as plain text.
QString TPlantafelSubViewDataSource::GetDisplayTextByFieldname(void* recordHandle, const QString& fieldName)
{
    TProfiled profiled(FGroup);
    const QVariant value = GetValueByFieldname(recordHandle, fieldName);
    return value.isNull() || !value.isValid() ? QString() : value.toString();
}

QVariant TPlantafelSubViewDataSource::GetAggregateValue(void* recordHandle, int mappingPos,
                                                        TPlantafelDataSetTypeSet allowed)
{
    TProfiled profiled(FGroup);
    return FGroup.GetAggregateValue(*this, LinkOf(recordHandle), allowed, mappingPos);
}

QVariant TPlantafelSubViewDataSource::GetAggregateValue(int mappingPos, TPlantafelDataSetType type)
{
    TProfiled profiled(FGroup);
    return FGroup.GetAggregateValue(*this, mappingPos, type);
}

void TPlantafelSubViewDataSource::GetAggregateValueLst(void* recordHandle, int mappingPos,
                                                       TPlantafelGroupingDepthSet allowedDepths,
                                                       const QList<int>& fieldPositions, TPlantafelAggregateValueLst& list)
{
    TProfiled profiled(FGroup);
    FGroup.GetAggregateValueLst(*this, LinkOf(recordHandle), list, fieldPositions, allowedDepths, mappingPos);
}

TGroupPosInds TPlantafelSubViewDataSource::GetGroupState(void* recordHandle, TPlantafelAggregationField field,
                                                         TPlantafelDataSetTypeSet allowed)
{
    TProfiled profiled(FGroup);
    return FGroup.GetGroupState(*this, LinkOf(recordHandle), field, allowed);
}

void TPlantafelSubViewDataSource::LoadRecordHandles()
{
    // The bindings get their positions first, so they are resolved when the base class goes on
    // with its own loading.
    FGroup.LoadRecordHandles(*this);
    TGridCustomDataSource::LoadRecordHandles();
}

// Compares two rows for sorting by a column. The year-and-week column is compared by value; for
// the others the order of the row table decides, so sorting by them keeps the rows of a week
// together.
int TPlantafelSubViewDataSource::NativeCompareFunc(void* recordHandle1, void* recordHandle2, void* itemHandle)
{
    FGroup.CountNativeCompare();
    const TQorGridItemCustomDSDataBinding* binding = BindingOf(itemHandle);
    // An unresolved binding has -1, and so has an unresolved mapping; the test for 0 or more keeps
    // the two from counting as equal.
    if (binding && binding->FieldKind == TQorGridItemCustomDSFieldKind::Data &&
        binding->FieldIndex >= 0 && binding->FieldIndex == FGroup.Container().FMappingAggFlds[ptfldYearAndWeek].Index) {
        const double a = GetValue(recordHandle1, itemHandle).toDouble();
        const double b = GetValue(recordHandle2, itemHandle).toDouble();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // A missing handle counts as row -1 and sorts before all rows.
    const int a = LinkOf(recordHandle1) ? LinkOf(recordHandle1)->FRIdx : -1;
    const int b = LinkOf(recordHandle2) ? LinkOf(recordHandle2)->FRIdx : -1;
    return a < b ? -1 : (a > b ? 1 : 0);
}

void TPlantafelSubViewDataSource::DataChanged()
{
    TGridCustomDataSource::DataChanged();
}

// Gives the caller a cursor of its own over the planning rows of all resources. Moving or
// restricting it does not disturb the cursor this data source reads with.
std::shared_ptr<IPlantafelCustomDataSourceDataSet> TPlantafelSubViewDataSource::GetSourceDataSet()
{
    QMutexLocker data(&DataLock());
    if (!FData || !FData->FGroupingLevelsInfo[ptglNone].CDS)
        throw EQorPlantafelException(QStringLiteral("%1: the data source is not active").arg(FullName()));
    const TClientDataSet& level0 = *FData->FGroupingLevelsInfo[ptglNone].CDS;
    auto cds = std::make_unique<TClientDataSet>();
    cds->CloneCursor(const_cast<TClientDataSet&>(level0), true);
    for (int i = 0; i < level0.IndexDefs().Count(); ++i)
        cds->IndexDefs().Add(QString(), QString()) = level0.IndexDefs()[i];
    // The clone was opened without an order; the first index of ptglNone, by resource and ti_id,
    // is selected here.
    if (cds->IndexDefs().Count() > 0)
        cds->SetIndexName(cds->IndexDefs()[0].Name);
    cds->DisableControls();
    return std::make_shared<TPlantafelCustomDataSourceDataSetImpl>(FullName(), std::move(cds));
}
