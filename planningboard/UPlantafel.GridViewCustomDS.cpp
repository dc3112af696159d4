/*
 * Shows the records of a planning-board data source in a banded grid and saves, loads and compares
 * the grid's layouts. Each column has a binding, kept by column name, that tells the data source
 * which value to deliver; a read-only data set with one field per column passes those values to
 * the grid's controller. Changes in the source arrive through DataChanged and lead to Reload,
 * which rebuilds the fields and reopens the data set, or are held back while a full update is
 * running. Layouts travel as JSON made of the grid's own store plus the bindings, and the view
 * remembers which layout it last applied or saved so that GetLayoutState can detect changes. The
 * view class is registered when the package is loaded and removed again at shutdown.
 */
#include "planningboard/UPlantafel.GridViewCustomDS.h"

#include "Komponenten/Controls/QorGridLayout.h"
#include "Komponenten/Controls/QorGridView.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/RowStore.h"
#include "platform/ui/ClassRegistry.h"
#include "rtl/UQorRtl.Exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {
const QString kViewClass = QStringLiteral("TQorGridViewCustomDS");
const QString kBindings = QStringLiteral("bindings");

// The returned texts are part of the stored layout format; changing one makes existing layouts
// with that kind fail in SetLayoutData.
QString FieldKindName(TQorGridItemCustomDSFieldKind kind)
{
    switch (kind) {
    case TQorGridItemCustomDSFieldKind::Data: return QStringLiteral("data");
    case TQorGridItemCustomDSFieldKind::Calculated: return QStringLiteral("calculated");
    case TQorGridItemCustomDSFieldKind::InternalCalculated: return QStringLiteral("internalCalc");
    case TQorGridItemCustomDSFieldKind::Aggregate: return QStringLiteral("aggregate");
    case TQorGridItemCustomDSFieldKind::Lookup: return QStringLiteral("lookup");
    }
    return {};
}

// Searches by means of FieldKindName, so reading and writing use the same texts. A new kind must
// be added to this list as well as to the switch. An unknown or empty name returns false and
// leaves the output untouched.
bool FieldKindOf(const QString& name, TQorGridItemCustomDSFieldKind& kind)
{
    for (auto k : {TQorGridItemCustomDSFieldKind::Data, TQorGridItemCustomDSFieldKind::Calculated,
                   TQorGridItemCustomDSFieldKind::InternalCalculated, TQorGridItemCustomDSFieldKind::Aggregate,
                   TQorGridItemCustomDSFieldKind::Lookup})
        if (FieldKindName(k) == name) {
            kind = k;
            return true;
        }
    return false;
}

// Finds the value by trying the name of each ordinal below the field count; the output is set only
// on success.
bool AggregationFieldOf(const QString& name, TPlantafelAggregationField& field)
{
    for (int f = 0; f < kPlantafelAggregationFieldCount; ++f)
        if (UPlantafel::DataSourceTypes::EnumName(TPlantafelAggregationField(f)) == name) {
            field = TPlantafelAggregationField(f);
            return true;
        }
    return false;
}

[[noreturn]] void Unreadable(const QString& view, const QString& what)
{
    throw EGridStoreError(QStringLiteral("%1: stored layout cannot be read: %2").arg(view, what));
}
} // namespace

// The rows of the data source as a dataset: one field per column, values read on demand
// from the data source, so the grid kit's controller and painter work unchanged.
class TPlantafelViewDataSet : public TDataSet
{
public:
    explicit TPlantafelViewDataSet(TQorGridViewCustomDS& view) : m_view(view) { SetReadOnly(true); }

protected:
    void InternalOpen() override
    {
        // Row source that fetches a cell when it is asked for. It refers to the view directly,
        // which is sound because the view owns the data set that holds it.
        class Source : public IRowSource
        {
        public:
            Source(TQorGridViewCustomDS& view, int rows) : m_view(view), m_rows(rows) {}
            int RowCount() const override { return m_rows; }
            QVariant Value(int row, int column) const override
            {
                // The source is read from the view on each call, so a view whose source has been
                // taken away delivers empty values. The column number serves as field number too,
                // since Reload adds the fields in column order.
                TPlantafelSubViewDataSource* ds = m_view.m_source;
                if (!ds || column < 0 || column >= m_view.ColumnCount())
                    return {};
                return ds->GetValue(ds->GetRecordHandle(row), m_view.DataBinding(column));
            }

        private:
            TQorGridViewCustomDS& m_view;
            int m_rows;
        };
        // The row count is fixed at opening. Records added to or removed from the source later
        // appear only after the next Reload.
        const int rows = m_view.m_source ? m_view.m_source->GetRecordCount() : 0;
        auto store = std::make_shared<TRowStore>(FieldDefs().Types());
        store->AppendSource(std::make_shared<Source>(m_view, rows));
        SetSharedStore(std::move(store));
        TDataSet::InternalOpen();
    }

private:
    TQorGridViewCustomDS& m_view;
};

// ---------------------------------------------------------------- view information

int TQorGridViewCustomDSTableViewInfo::TouchableSize(double scaleFactor)
{
    // The smallest comfortable touch target, 24 units scaled and rounded: a factor of 1.5 gives
    // 36.
    return int(std::lround(24.0 * scaleFactor));
}

// Works out how far a group level is indented and where its button sits. With a button of 9 and no
// extra indent, the level takes 9 + 0 + 3 + 3 = 15. In touch mode at scale 1.0 that is below 24,
// so the 15 units left beside the button are split, the half is rounded up to 8, and the level
// becomes 9 + 0 + 2 * 8 = 25.
TQorGridViewCustomDSTableViewInfo::TExpandButtonParams
TQorGridViewCustomDSTableViewInfo::CalculateExpandButtonParams(int expandButtonSize, bool touchMode,
                                                                double scaleFactor) const
{
    TExpandButtonParams p;
    p.ButtonIndent = 3;
    p.LevelIndent = expandButtonSize + FExtraLevelIndent + p.ButtonIndent + 3;
    if (touchMode) {
        const int touchable = TouchableSize(scaleFactor);
        if (p.LevelIndent < touchable) {
            p.LevelIndent = touchable;
            const int rest = p.LevelIndent - expandButtonSize;
            // Rounding the half up keeps the final width from falling below the touchable size
            // when the rest is odd.
            p.ButtonIndent = rest / 2 + (rest % 2 != 0 ? 1 : 0);
            p.LevelIndent = expandButtonSize + FExtraLevelIndent + 2 * p.ButtonIndent;
        }
    }
    return p;
}

// ---------------------------------------------------------------- view

TQorGridViewCustomDS::TQorGridViewCustomDS(QWidget* parent)
    : TGridBandedView(parent)
    , m_dataSet(std::make_unique<TPlantafelViewDataSet>(*this))
    , m_dataSourceLink(std::make_unique<TDataSource>())
{
    // Columns are placed in bands, and SetLayoutData moves columns without a band to band 0, so at
    // least one band has to exist.
    if (BandCount() == 0)
        AddBand();
    m_dataSourceLink->SetDataSet(m_dataSet.get());
    DataController().SetDataSource(m_dataSourceLink.get());
    UpdateLevelIndent(false, 1.0);
}

TQorGridViewCustomDS::~TQorGridViewCustomDS()
{
    // The controller must let go of the link first, because the link and the data set are members
    // and are destroyed right after this body. Detaching from the source keeps it from notifying a
    // view that is gone.
    DataController().SetDataSource(nullptr);
    if (m_source)
        m_source->DetachProvider(this);
}

// Moves the view from one source to another; null is allowed and leaves the grid without rows. The
// view detaches from the old source before it attaches to the new one, and it does not take
// ownership. Setting the same source again does nothing, not even a reload.
void TQorGridViewCustomDS::SetCustomDataSource(TPlantafelSubViewDataSource* source)
{
    if (source == m_source)
        return;
    if (m_source)
        m_source->DetachProvider(this);
    m_source = source;
    if (m_source)
        m_source->AttachProvider(this);
    Reload();
}

// Adds a column together with an empty binding, which the caller fills through DataBinding. The
// name must be new and not empty because bindings are found by it; a bad name raises before
// anything is created. The new column delivers no values until the next Reload gives it a field.
TGridColumn& TQorGridViewCustomDS::CreateItem(const QString& name, int bandIndex)
{
    if (name.isEmpty() || ColumnByName(name))
        throw EGridError(QStringLiteral("%1: a column needs a new name (\"%2\")").arg(objectName(), name));
    TGridColumn& column = CreateColumn(name, bandIndex);
    column.Name = name;
    column.FieldName = name; // the view's dataset has one field per column, named as it
    column.Editable = false; // the data source refuses every write
    m_bindings[name] = std::make_unique<TQorGridItemCustomDSDataBinding>();
    // The binding is looked up by column name at the time of drawing, so a binding filled or
    // replaced after this point is used.
    column.OnGetDisplayText = [this](TGridBandedView&, const TGridColumn& c, int recordIndex, const QVariant&,
                                     QString& text) {
        // Group rows and rows beyond the table keep the kit's text.
        if (!m_source || recordIndex < 0 || recordIndex >= m_dataSet->RecordCount())
            return;
        text = m_source->GetDisplayText(m_source->GetRecordHandle(recordIndex),
                                        static_cast<TGridItemDataBinding*>(DataBinding(c)));
    };
    return column;
}

TQorGridItemCustomDSDataBinding* TQorGridViewCustomDS::DataBinding(const TGridColumn& column) const
{
    // Returns null for a column that has no binding, so callers have to test the result. The map
    // keeps ownership.
    const auto it = m_bindings.find(column.Name);
    return it == m_bindings.end() ? nullptr : it->second.get();
}

TQorGridItemCustomDSDataBinding* TQorGridViewCustomDS::DataBinding(int column) const
{
    return column >= 0 && column < ColumnCount() ? DataBinding(Column(column)) : nullptr;
}

QString TQorGridViewCustomDS::DefaultCaption(const TGridColumn& column) const
{
    const TQorGridItemCustomDSDataBinding* b = DataBinding(column);
    return b ? b->FieldName : QString();
}

int TQorGridViewCustomDS::ItemCount() const
{
    return ColumnCount();
}

TGridItemDataBinding* TQorGridViewCustomDS::ItemBinding(int index) const
{
    return DataBinding(index);
}

// Full updates may be nested. Two begins, three change notices and two ends lead to a single
// Reload at the second end, and with no notice in between there is none.
void TQorGridViewCustomDS::BeginFullUpdate()
{
    ++m_fullUpdate;
}

void TQorGridViewCustomDS::EndFullUpdate()
{
    // The counter is tested before it is lowered, so a surplus end call is ignored and cannot
    // drive it below zero.
    if (m_fullUpdate > 0 && --m_fullUpdate == 0 && m_reloadPending)
        Reload();
}

// The kind and place of the change do not matter, since every notice leads to a complete rebuild.
void TQorGridViewCustomDS::DataChanged(TGridDataChange /*change*/, int /*itemIndex*/, int /*recordIndex*/)
{
    if (m_fullUpdate > 0)
        m_reloadPending = true;
    else
        Reload();
}

// Rebuilds the data set from the present columns and source. The data set is closed before its
// field list changes. A missing or inactive source leaves it closed, with the fields already
// defined. A direct call runs at once, even inside a full update, and clears the pending mark so
// that the closing EndFullUpdate does not repeat the work.
void TQorGridViewCustomDS::Reload()
{
    m_reloadPending = false;
    m_dataSet->Close();
    m_dataSet->FieldDefs().Clear();
    // The fields follow the column index, which the row source relies on to find the binding for a
    // field.
    for (int i = 0; i < ColumnCount(); ++i)
        m_dataSet->FieldDefs().Add(Column(i).FieldName, ftVariant);
    if (m_source && m_source->Active()) {
        // The record handles must be loaded before opening, as opening takes the record count and
        // each cell is then addressed by its row's handle.
        m_source->LoadRecordHandles();
        m_dataSet->Open();
    }
    for (int i = 0; i < ColumnCount(); ++i)
        if (Column(i).Caption.isEmpty())
            Column(i).Caption = DefaultCaption(Column(i));
    viewport()->update();
}

void TQorGridViewCustomDS::UpdateLevelIndent(bool touchMode, double scaleFactor, int expandButtonSize)
{
    Options().IndentWidth = m_viewInfo.CalculateExpandButtonParams(expandButtonSize, touchMode, scaleFactor).LevelIndent;
    viewport()->update();
}

void TQorGridViewCustomDS::DrawIndentPart(QPainter& painter, int row, const TGridRowInfo& info, int level,
                                          const QRect& rect)
{
    // Group rows are drawn by the base class. For data rows the drawing is handed to
    // TQorGridViewDataClass, which receives the ordinary line drawing as a callback.
    if (info.IsGroup()) {
        TGridBandedView::DrawIndentPart(painter, row, info, level, rect);
        return;
    }
    TQorGridViewDataClass::DrawDataRowIndentPart(*this, painter, TGridIndentInfo{row, info, level}, rect,
                                                 [&] { DrawIndentLines(painter, info, level, rect); });
}

// ---------------------------------------------------------------- stored layouts

QString TQorGridViewCustomDS::GetLayoutSaveName() const
{
    // The save name is one part of the key under which a layout is stored; with no name set, the
    // object name takes its place.
    return _LayoutSaveName.isEmpty() ? objectName() : _LayoutSaveName;
}

QString TQorGridViewCustomDS::FormClassName() const
{
    return TQorGridLayoutStore::ModuleNameOf(this);
}

// Used for the texts of errors, where a view without a full name should still be recognisable by
// its class.
QString TQorGridViewCustomDS::FullNameOr(const QString& fallbackClass) const
{
    const QString name = Components::FullName(this);
    return name.isEmpty() ? fallbackClass : name;
}

// Writes the grid's own JSON under the form's class name and adds the bindings to it. The store
// name is swapped only for that call, so the object is changed for a moment although the method is
// const. Field positions are not saved. QJsonObject keeps its keys sorted, so equal content gives
// equal bytes, which GetLayoutState needs for its comparison.
QByteArray TQorGridViewCustomDS::GetLayoutData() const
{
    auto* self = const_cast<TQorGridViewCustomDS*>(this);
    const QString saved = StoreName();
    self->SetStoreName(FormClassName());
    QByteArray bytes = StoreToJson();
    self->SetStoreName(saved);
    QJsonObject o = QJsonDocument::fromJson(bytes).object();
    QJsonArray bindings;
    for (int i = 0; i < ColumnCount(); ++i) {
        const TQorGridItemCustomDSDataBinding* b = DataBinding(i);
        if (!b)
            continue;
        bindings.append(QJsonObject{
            {QStringLiteral("column"), Column(i).Name},
            {QStringLiteral("fieldName"), b->FieldName},
            {QStringLiteral("fieldKind"), FieldKindName(b->FieldKind)},
            {QStringLiteral("displayFormat"), b->DisplayFormat},
            {QStringLiteral("aggExpression"), b->AggExpression},
            {QStringLiteral("aggGroupingLevel"), UPlantafel::DataSourceTypes::EnumName(b->AggGroupingLevel)}});
    }
    o[kBindings] = bindings;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Applies a stored layout in three steps: parse and check the bytes, let the base class restore
// bands and columns, then set the bindings. Empty bytes are accepted; they restore nothing, yet
// missing bindings are still added and the view is reloaded.
void TQorGridViewCustomDS::SetLayoutData(const QByteArray& bytes)
{
    const QString view = FullNameOr(kViewClass);
    if (bytes.size() > kMaxStoreBytes)
        Unreadable(view, QStringLiteral("%1 bytes").arg(bytes.size()));
    // Everything is read before anything changes: bytes that fail leave the view as it was.
    QJsonObject o;
    if (!bytes.isEmpty()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            Unreadable(view, QStringLiteral("not a stored view of this program"));
        o = doc.object();
    }
    struct TStoredBinding
    {
        QString column;
        TQorGridItemCustomDSDataBinding binding;
    };
    std::vector<std::unique_ptr<TStoredBinding>> stored;
    const QJsonValue list = o.value(kBindings);
    // A layout without a bindings entry is accepted as one with none, but an entry that is not a
    // list is refused.
    if (!list.isUndefined() && !list.isArray())
        Unreadable(view, kBindings);
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject b = v.toObject();
        auto s = std::make_unique<TStoredBinding>();
        s->column = b.value(u"column").toString();
        // toObject gives an empty object for a value of another type, so a wrong type and a
        // missing column name both end here.
        if (!v.isObject() || s->column.isEmpty())
            Unreadable(view, QStringLiteral("a binding without column"));
        s->binding.FieldName = b.value(u"fieldName").toString();
        s->binding.DisplayFormat = b.value(u"displayFormat").toString();
        s->binding.AggExpression = b.value(u"aggExpression").toString();
        // Field kind and grouping level must be known names, so leaving them out is an error. The
        // three texts read before may be missing and then stay empty.
        if (!FieldKindOf(b.value(u"fieldKind").toString(), s->binding.FieldKind))
            Unreadable(view, QStringLiteral("field kind \"%1\"").arg(b.value(u"fieldKind").toString()));
        if (!AggregationFieldOf(b.value(u"aggGroupingLevel").toString(), s->binding.AggGroupingLevel))
            Unreadable(view, QStringLiteral("grouping level \"%1\"").arg(b.value(u"aggGroupingLevel").toString()));
        stored.push_back(std::move(s));
    }
    // A column in no band goes into the first band.
    QJsonArray columns = o.value(u"columns").toArray();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        QJsonObject c = columns[i].toObject();
        if (c.value(u"band").isDouble() && c.value(u"band").toDouble() < 0) {
            c[QStringLiteral("band")] = 0;
            // The object taken from the array is a copy, so the corrected one has to be written
            // back.
            columns[i] = c;
        }
    }
    // The list is put back only when the layout had one; otherwise the base class would be given
    // an empty column list that was never stored.
    if (o.contains(u"columns"))
        o[QStringLiteral("columns")] = columns;
    // The bindings are this class's addition, so the base class gets the text without them.
    o.remove(kBindings);

    BeginUpdate();
    const QString saved = StoreName();
    try {
        SetStoreName(FormClassName());
        if (!bytes.isEmpty())
            RestoreFromJson(QJsonDocument(o).toJson(QJsonDocument::Compact));
        SetStoreName(saved);
    } catch (...) {
        // The store name and the update lock are put back before the error goes on; otherwise the
        // view would stay locked under the wrong name.
        SetStoreName(saved);
        EndUpdate();
        throw;
    }
    for (auto& s : stored) {
        // A binding whose column does not exist after the restore is dropped.
        TGridColumn* column = ColumnByName(s->column);
        if (!column)
            continue;
        auto& binding = m_bindings[s->column];
        if (!binding)
            binding = std::make_unique<TQorGridItemCustomDSDataBinding>();
        // The values are copied into the existing binding object, so pointers handed out earlier
        // by DataBinding stay valid.
        binding->FieldName = s->binding.FieldName;
        binding->FieldKind = s->binding.FieldKind;
        binding->DisplayFormat = s->binding.DisplayFormat;
        binding->AggExpression = s->binding.AggExpression;
        binding->AggGroupingLevel = s->binding.AggGroupingLevel;
        // The binding may now name another field, so positions found for the former one must not
        // be kept.
        binding->FieldIndex = -1;
        binding->FieldIndexEx = -1;
    }
    // Columns the bytes brought without a binding read nothing.
    for (int i = 0; i < ColumnCount(); ++i) {
        TGridColumn& c = Column(i);
        // Bindings are keyed by column name, so a restored column without one takes its field name
        // before the lookup below.
        if (c.Name.isEmpty())
            c.Name = c.FieldName;
        if (!m_bindings.count(c.Name))
            m_bindings[c.Name] = std::make_unique<TQorGridItemCustomDSDataBinding>();
        if (c.BandIndex < 0)
            c.BandIndex = 0;
    }
    EndUpdate();
    // The restore may have changed the columns, and the data set needs one field for each of them.
    Reload();
}

namespace {
// Sets the view's save name for the length of one call.
struct TSaveNameScope
{
    // The target is held by reference and must outlive the scope. The destructor puts the old name
    // back on every way out, exceptions included. With an empty name, GetLayoutSaveName falls back
    // to the object name.
    TSaveNameScope(QString& target, const QString& name) : target(target), previous(target) { target = name; }
    ~TSaveNameScope() { target = previous; }
    QString& target;
    QString previous;
};
} // namespace

// Stores the present layout for all users or for the current one. Owner and rights are checked
// before the layout is built and written. The remembered layout and its bytes change only after
// the write has succeeded, so a failed save leaves GetLayoutState's basis as it was.
void TQorGridViewCustomDS::SaveLayout(bool global, bool checkRights)
{
    const QString step = FullNameOr(kViewClass) + QStringLiteral(".SaveLayout");
    try {
        TQorGridLayoutStore::Reload();
        const QVariant owner = TQorGridLayoutStore::OwnerValue(global ? gltGlobal : gltUser);
        TQorGridLayoutStore::CheckOwner(owner, FullNameOr(QStringLiteral("TQorGridView")),
                                        QStringLiteral(".GridLayoutSave"));
        TQorGridLayoutStore::CheckRights(global ? gltGlobal : gltUser, checkRights);
        const QByteArray data = GetLayoutData();
        TQorGridLayoutStore::Write({FormClassName(), GetLayoutSaveName(), owner, QVariant()}, data, false, step);
        FLoadetGridLayout = global ? TQorGridLayoutGlobal : TQorGridLayoutLocal;
        FLoadetGridLayoutData = data;
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        // An error whose text already names this step goes on unchanged, so the step is not added
        // twice.
        if (e.Message().contains(step))
            throw;
        TQorExceptionHelper::InsertStackInfo(step, &e);
    }
}

void TQorGridViewCustomDS::SaveLayout(bool global, bool checkRights, const QString& layoutName)
{
    TSaveNameScope scope(_LayoutSaveName, layoutName);
    SaveLayout(global, checkRights);
}

// Looks for the user's layout first and then for the global one. LoadLayout(false, true) without a
// user row calls itself with global set; if that row is missing too, the columns are reset and
// false is returned. True means that a stored layout was applied. With an empty cache neither row
// is looked up.
bool TQorGridViewCustomDS::LoadLayout(bool global, bool resetFields)
{
    bool result = false;
    try {
        if (TQorGridLayoutStore::CacheEmpty())
            result = false;
        else {
            const TGridLayoutKey key{FormClassName(), GetLayoutSaveName(),
                                     TQorGridLayoutStore::OwnerValue(global ? gltGlobal : gltUser), QVariant()};
            bool found = false;
            const QByteArray bytes = TQorGridLayoutStore::Read(key, &found);
            if (found) {
                SetLayoutData(bytes);
                FLoadetGridLayout = global ? TQorGridLayoutGlobal : TQorGridLayoutLocal;
                FLoadetGridLayoutData = bytes;
                // Returning here skips the reset below, which would overwrite the order and
                // visibility just loaded.
                return true;
            }
            if (!global)
                return LoadLayout(true, resetFields);
        }
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(FullNameOr(kViewClass) + QStringLiteral(".LoadLayout"), &e);
    }
    if (resetFields) {
        BeginUpdate();
        for (int i = 0; i < ColumnCount(); ++i) {
            TGridColumn& c = Column(i);
            const TQorGridItemCustomDSDataBinding* b = DataBinding(c);
            // The fallback arrangement puts the columns in index order and shows only those bound
            // to a named data field; calculated, aggregate and lookup columns are hidden.
            c.ColIndex = i;
            c.Visible = b && b->FieldKind == TQorGridItemCustomDSFieldKind::Data && !b->FieldName.isEmpty();
        }
        EndUpdate();
    }
    return result;
}

bool TQorGridViewCustomDS::LoadLayout(bool global, bool resetFields, const QString& layoutName)
{
    TSaveNameScope scope(_LayoutSaveName, layoutName);
    return LoadLayout(global, resetFields);
}

// Removes the stored row and leaves the columns on screen as they are. A missing row is no error,
// and rights are checked only when there is something to delete.
void TQorGridViewCustomDS::DeleteLayout(bool global, bool checkRights)
{
    const QString step = FullNameOr(kViewClass) + QStringLiteral(".DeleteLayout");
    try {
        TQorGridLayoutStore::Reload();
        // The view forgets its loaded layout before the row is looked up, so it counts as having
        // none loaded even if no row existed.
        FLoadetGridLayout.clear();
        FLoadetGridLayoutData.clear();
        const TGridLayoutKey key{FormClassName(), GetLayoutSaveName(),
                                 TQorGridLayoutStore::OwnerValue(global ? gltGlobal : gltUser), QVariant()};
        if (!TQorGridLayoutStore::Exists(key))
            return;
        TQorGridLayoutStore::CheckRights(global ? gltGlobal : gltUser, checkRights);
        TQorGridLayoutStore::Delete(key, step);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        if (e.Message().contains(step))
            throw;
        TQorExceptionHelper::InsertStackInfo(step, &e);
    }
}

void TQorGridViewCustomDS::DeleteLayout(bool global, bool checkRights, const QString& layoutName)
{
    TSaveNameScope scope(_LayoutSaveName, layoutName);
    DeleteLayout(global, checkRights);
}

// Collects flags for the layout's origin and for changes. The present layout is compared byte by
// byte with the stored row and with the bytes last loaded or saved, and a difference in either
// marks it as modified. A stored text that differs only in spacing therefore counts as modified
// too.
TQorGridViewCustomDS::TLayoutState TQorGridViewCustomDS::GetLayoutState() const
{
    TLayoutState state;
    try {
        const QString module = FormClassName();
        const QString name = GetLayoutSaveName();
        const bool any = TQorGridLayoutStore::ExistsAnyOwner(module, name);
        if (!FLoadetGridLayout.isEmpty())
            state |= FLoadetGridLayout == TQorGridLayoutGlobal ? glsGlobalLayout : glsUserLayout;
        else if (any)
            state |= glsNoLayoutLoaded;
        const QByteArray current = GetLayoutData();
        if (any) {
            // The applied layout's own row, never another user's.
            bool found = false;
            QByteArray stored;
            if (FLoadetGridLayout == TQorGridLayoutGlobal) {
                stored = TQorGridLayoutStore::Read({module, name, QVariant(), QVariant()}, &found);
            } else {
                stored = TQorGridLayoutStore::Read({module, name, TQorGridLayoutStore::OwnerValue(gltUser), QVariant()},
                                                   &found);
                // The global row, stored with an invalid QVariant as owner, stands in only while
                // no layout is loaded. If a user layout is loaded and its row has since gone,
                // nothing is compared here.
                if (!found && FLoadetGridLayout.isEmpty())
                    stored = TQorGridLayoutStore::Read({module, name, QVariant(), QVariant()}, &found);
            }
            if (found && stored != current)
                state |= glsModifiedLayout;
        }
        // After DeleteLayout the remembered bytes are empty, so the view counts as modified until
        // a layout is loaded or saved or UpdateLoadetGridLayoutDataWithCurrent is called.
        if (current != FLoadetGridLayoutData)
            state |= glsModifiedLayout;
    } catch (...) {
        // The error flag is added to the flags found so far, and no exception leaves this query.
        state |= glsError;
    }
    return state;
}

// Makes the present layout the basis for later comparison without storing it; the loaded layout's
// origin stays as it is.
void TQorGridViewCustomDS::UpdateLoadetGridLayoutDataWithCurrent()
{
    FLoadetGridLayoutData = GetLayoutData();
}

// ---------------------------------------------------------------- registration

namespace UPlantafel::GridViewCustomDS {

namespace {
QList<TRegisteredView>& Views()
{
    // Created on first use, which happens inside the constructor of g_unitRegistration. The list
    // is therefore complete before that object is, and is destroyed after it, so the shutdown in
    // its destructor still finds the list.
    static QList<TRegisteredView> views;
    return views;
}
int g_startups = 0;
} // namespace

const QList<TRegisteredView>& RegisteredViews()
{
    return Views();
}

// Start-ups are counted and only the first one registers. If the loader and one caller both start
// the package, the count is 2, and the view stays registered until the second shutdown.
void PackageStartup()
{
    if (g_startups++ > 0)
        return;
    Views().append({kViewClass, QStringLiteral("Plantafel View"),
                    [](QWidget* parent) -> TGridBandedView* { return new TQorGridViewCustomDS(parent); }});
    ClassRegistry::RegisterClass(&TQorGridViewCustomDS::staticMetaObject, [](QObject* owner) -> QObject* {
        // An owner that is not a widget gives a null parent, and the new view then belongs to the
        // caller.
        return new TQorGridViewCustomDS(qobject_cast<QWidget*>(owner));
    });
}

void PackageShutdown()
{
    // A shutdown without a matching start-up is ignored, so the count never becomes negative.
    if (g_startups == 0 || --g_startups > 0)
        return;
    Views().removeIf([](const TRegisteredView& v) { return v.ClassName == kViewClass; });
    ClassRegistry::UnregisterClass(&TQorGridViewCustomDS::staticMetaObject);
}

namespace {
// The unit's own start-up and finalisation: registered while the package is loaded.
struct TUnitRegistration
{
    // The registration object must stay below kViewClass in this unit: statics are set up in order
    // of definition, and start-up already uses that name.
    TUnitRegistration() { PackageStartup(); }
    ~TUnitRegistration() { PackageShutdown(); }
} g_unitRegistration;
} // namespace

} // namespace UPlantafel::GridViewCustomDS
