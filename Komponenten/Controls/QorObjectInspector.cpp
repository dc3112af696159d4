/*
 * Extends a property grid with editors suited to dashboard frames, tiles, navigator entries and
 * chart series. A row passes through two steps: one picks the kind of editor from the class of the
 * row's object and the property name, the other fills that editor according to its type, with
 * pictures, a choice list or a click handler. Choice lists are built by walking from the inspected
 * object to its frame and page and collecting queries or field names there. SQL rows open a
 * dialog, and its result goes back through the row's text unless the row is read-only or nothing
 * changed.
 */
#include "Komponenten/Controls/QorObjectInspector.h"

#include "Komponenten/Controls/QorPageNavigator.h"
#include "Komponenten/Controls/QorSerializer.h"
#include "Komponenten/Controls/QorTileControl.h"
#include "Komponenten/UQorInterfacesVcl.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QTreeWidget>

namespace {

bool named(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Compares the exact class name, so a descendant class does not match; null gives false.
bool classNamed(const QObject* object, const char* className)
{
    return object && QLatin1String(object->metaObject()->className()).compare(QLatin1String(className), Qt::CaseInsensitive) == 0;
}

// The page a frame lies on: the first dashboard frame up the owner chain, the frame itself first.
QObject* pageOf(QObject* frame)
{
    for (QObject* o = frame; o; o = Components::Owner(o)) {
        if (ClassRegistry::InheritsFrom(o, QStringLiteral("TQorDashboardFrame")) || qobject_cast<IQorDashboardFrame*>(o))
            return o;
    }
    return nullptr;
}

// The owner of a component; queries of the business layer know theirs as their Qt parent.
QObject* ownerOf(const QObject* component)
{
    // The component owner wins over the Qt parent, so a query that has both is placed under its
    // owner.
    QObject* owner = Components::Owner(component);
    return owner ? owner : component->parent();
}

// The queries a frame owns, in the order it got them.
QList<QObject*> queriesOf(QObject* frame)
{
    QList<QObject*> queries;
    for (QObject* c : Components::OwnedComponents(frame))
        if (qobject_cast<TServSQL2*>(c))
            queries.append(c);
    // Second pass for queries that are tied to the frame only as direct Qt children. One that has
    // a component owner is skipped here: it was either listed above or belongs to another
    // component.
    for (QObject* c : frame->findChildren<TServSQL2*>(QString(), Qt::FindDirectChildrenOnly))
        if (!queries.contains(c) && !Components::Owner(c))
            queries.append(c);
    return queries;
}

} // namespace

// ------------------------------------------------------------------------- editors

void TQorImageComboBoxProperties::UpdateItemsFromImages()
{
    // Without pictures the items stay as they were.
    if (!Images || Images->Count() < 1)
        return;
    Items.clear();
    // Starts at -1 so that an index matching no picture can be chosen too: three pictures give the
    // four items -1, 0, 1 and 2.
    for (int i = -1; i < Images->Count(); ++i)
        Items.append({QStringLiteral("  Index: %1").arg(i), i, i});
}

// ------------------------------------------------------------------------- inspector

const QStringList TQorObjectInspector::CKnownFrameClasses{QStringLiteral("TLayoutFrameGrid"), QStringLiteral("TLayoutFrameChart")};

bool TQorObjectInspector::IsKnownFrameClass(const QObject* object)
{
    // Only the two listed classes themselves count, in any letter case; a class derived from them
    // is not known.
    return object && CKnownFrameClasses.contains(QLatin1String(object->metaObject()->className()), Qt::CaseInsensitive);
}

TQorObjectInspector::TQorObjectInspector(QWidget* parent)
    : TPropertyGrid(parent)
{
}

void TQorObjectInspector::DataChanged()
{
    // Property names of the page's objects are long ("Text1FontSize", "_MainMenuText"):
    // the name column takes the longest one, the values keep the rest.
    if (auto* tree = findChild<QTreeWidget*>(QStringLiteral("PropertyTree"), Qt::FindDirectChildrenOnly))
        tree->resizeColumnToContents(0);
    QObject* object = InspectedObject();
    if (object != m_lastInspected) {
        // Remembered before the signal goes out, so a handler that causes another data change for
        // the same object does not trigger it again. A change to no object is signalled as well.
        m_lastInspected = object;
        Q_EMIT OnAfterSetInspectedObject(this, object);
    }
}

void TQorObjectInspector::ScrollToLastProperty()
{
    if (!InspectedObject() || RowCount() < 1)
        return;
    SetFocusedRow(RowCount() - 1);
    SetTopRow(RowCount() - 1);
}

void TQorObjectInspector::ScrollToProperty(const QString& pname)
{
    if (!InspectedObject())
        return;
    const int row = FindRow(pname);
    // An unknown property name leaves focus and scroll position alone.
    if (row < 0)
        return;
    SetFocusedRow(row);
    SetTopRow(row);
}

// Builds a dotted path by putting each owner's name in front, up to and including
// "DashboardPages": query Q1 in frame F1 on page P1 becomes "DashboardPages.P1.F1.Q1". Without an
// owner of that name the path runs up to the topmost one.
QString TQorObjectInspector::FullQueryName(const QObject* query)
{
    QString name = query->objectName();
    for (const QObject* o = ownerOf(query); o; o = ownerOf(o)) {
        name = o->objectName() + QLatin1Char('.') + name;
        if (o->objectName().compare(QLatin1String("DashboardPages"), Qt::CaseInsensitive) == 0)
            break;
    }
    return name;
}

std::unique_ptr<TEditProperties> TQorObjectInspector::CreateEditProperties(int row)
{
    // Class and property name must both fit, since the same name on another object needs the base
    // grid's editor. The type returned here is what PrepareEditProperties later tells the cases
    // apart by.
    const TPropertyRow& r = Row(row);
    const QObject* object = r.Object.data();
    if ((qobject_cast<const TQorTileControlItem*>(object) && named(r.Name, {"_ImageIndex"}))
        || (ClassRegistry::InheritsFrom(object, QStringLiteral("TdxLayoutGroupCaptionOptions")) && named(r.Name, {"ImageIndex"}))
        || ((qobject_cast<const TQorPageNavigatorGroup*>(object) || qobject_cast<const TQorPageNavigatorItem*>(object))
            && named(r.Name, {"SmallImageIndex"})))
        return std::make_unique<TQorImageComboBoxProperties>();
    if (IsKnownFrameClass(object) && named(r.Name, {"_StandardSQLWrap", "_SQL"}))
        return std::make_unique<TQorSQLEditProperties>();
    if ((IsKnownFrameClass(object) && named(r.Name, {"_ParentSource", "_DatenQuelle"}))
        || (classNamed(object, "TLayoutFrameChart") && named(r.Name, {"_XCategoriesFieldName"}))
        || (classNamed(object, "TChartSeriesItem") && named(r.Name, {"FieldName"})))
        return std::make_unique<TComboBoxProperties>();
    return TPropertyGrid::CreateEditProperties(row);
}

void TQorObjectInspector::PrepareEditProperties(int row, TEditProperties& properties)
{
    // The base grid prepares first, so the settings made below have the last word.
    TPropertyGrid::PrepareEditProperties(row, properties);
    const TPropertyRow& r = Row(row);
    if (auto* images = dynamic_cast<TQorImageComboBoxProperties*>(&properties)) {
        if (auto* item = qobject_cast<TQorTileControlItem*>(r.Object.data())) {
            images->Images = item->GlyphImages();
        } else {
            // Groups and links show the pictures of the navigator they stand in.
            QObject* parent = nullptr;
            if (auto* group = qobject_cast<TQorPageNavigatorGroup*>(r.Object.data()))
                parent = group->ParentComponent();
            else if (auto* link = qobject_cast<TQorPageNavigatorItem*>(r.Object.data()))
                parent = link->ParentComponent();
            // With no navigator found, no pictures are assigned here.
            if (auto* navigator = qobject_cast<TQorPageNavigator*>(parent))
                images->Images = navigator->SmallImages();
        }
        images->UpdateItemsFromImages();
    } else if (auto* sql = dynamic_cast<TQorSQLEditProperties*>(&properties)) {
        // The editor hands over the row when clicked, so the handler keeps no reference to the row
        // data.
        sql->OnButtonClick = [this](int sqlRow) { EditSqlProperty(sqlRow); };
    } else if (auto* combo = dynamic_cast<TComboBoxProperties*>(&properties)) {
        prepareCombo(r, *combo);
    }
}

void TQorObjectInspector::prepareCombo(const TPropertyRow& row, TComboBoxProperties& combo)
{
    QObject* inspected = row.Object.data();
    QObject* frame = inspected;
    // A FieldName row belongs to a chart series, not to a frame; the series names its frame in the
    // OwnerFrame property. If that is unset the result is null and the list is left untouched.
    if (named(row.Name, {"FieldName"}))
        frame = inspected ? inspected->property("OwnerFrame").value<QObject*>() : nullptr;
    if (!IsKnownFrameClass(frame))
        return;
    QObject* page = pageOf(frame);
    if (!page)
        return;
    // Cleared only once frame and page are known, so the early returns above keep existing items.
    combo.Items.clear();
    if (named(row.Name, {"_ParentSource", "_DatenQuelle"})) {
        for (QObject* other : Components::OwnedComponents(page)) {
            // A frame must not be offered its own queries as a source; it is recognised by its
            // object name, which therefore has to be unique on the page.
            if (!IsKnownFrameClass(other) || other->objectName() == frame->objectName())
                continue;
            for (QObject* query : queriesOf(other)) {
                // Queries with "filter" anywhere in their name, such as "qryFilter1", are not
                // offered as sources.
                if (!query->objectName().contains(QLatin1String("filter"), Qt::CaseInsensitive))
                    combo.Items.append(FullQueryName(query));
            }
        }
    } else if (named(row.Name, {"_XCategoriesFieldName"})) {
        if (auto* layout = qobject_cast<IQorLayoutFrame*>(inspected))
            combo.Items = layout->LoadData();
    } else if (auto* layout = qobject_cast<IQorLayoutFrame*>(frame)) {
        combo.Items = layout->LoadData();
    }
}

void TQorObjectInspector::EditSqlProperty(int row)
{
    const TPropertyRow& r = Row(row);
    QObject* object = r.Object.data();
    if (!object)
        return;
    QString initial;
    bool readOnly = false;
    auto* layout = qobject_cast<IQorLayoutFrame*>(object);
    // A string-list _SQL of a layout frame shows the text the frame supplies, and the frame
    // decides whether it may be edited. Other rows start from their own text. The rights check
    // that follows can only add the read-only state, not lift it.
    if (named(r.Name, {"_SQL"}) && r.Property.metaType().id() == QMetaType::QStringList && layout) {
        initial = layout->GetVirtualSQL().trimmed();
        readOnly = layout->AsReadOnly();
    } else {
        initial = RowValueText(row).trimmed();
    }
    // Page texts are shared by every user: without the write right the SQL is only shown.
    if (!CurrentRights().CanDoGUIAction(TQorSerializer::DashboardGroup, DashboardName, atWrite, false))
        readOnly = true;
    const QString caption = QStringLiteral("%1.%2").arg(object->objectName(), r.Name);
    const QString edited = RtlDialog::EditSql(caption, initial, readOnly, QStringLiteral("SQL")).trimmed();
    // Both texts are trimmed, so a change in leading or trailing blanks alone writes nothing.
    if (readOnly || edited == initial)
        return;
    QString text = edited;
    // Line ends are stored as plain line feeds: "a\r\nb" becomes "a\nb".
    text.remove(QLatin1Char('\r'));
    SetRowValueText(row, text);
}
