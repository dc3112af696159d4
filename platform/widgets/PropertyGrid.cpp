/*
 * Shows the stored properties of an object as a two-column tree and edits them in place.
 * RefreshInspectedProperties rebuilds everything: buildRows flattens the object and its nested
 * objects into m_rows, and fillTree makes one tree item per row. m_rows, m_items and
 * m_editProperties share one row index, which each tree item also carries as user data and which
 * holds until the next refresh. When the current item changes, showEditor places an editor in the
 * value column; its input goes through SetRowValueText, which writes the property and rereads all
 * values.
 */
#include "platform/widgets/PropertyGrid.h"

#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using StreamProperties::TObjectRole;

TPropertyGrid::TPropertyGrid(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("PropertyTree"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("Eigenschaft"), QStringLiteral("Wert")});
    m_tree->setUniformRowHeights(true);
    m_tree->setRootIsDecorated(true);
    layout->addWidget(m_tree);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // No current item is passed on as -1, for which showEditor just removes the old editor.
        EventBoundary::Run([&] { showEditor(current ? current->data(0, Qt::UserRole).toInt() : -1); });
    });
}

TPropertyGrid::~TPropertyGrid() = default;

void TPropertyGrid::SetInspectedObject(QObject* object)
{
    m_object = object;
    RefreshInspectedProperties();
}

void TPropertyGrid::RefreshInspectedProperties()
{
    // Remembered as a path and taken before m_rows is cleared, because row numbers shift when
    // properties or collection items come and go. A path that no longer exists leaves no row
    // focused.
    const QString focusedPath = FocusedRow() >= 0 ? Row(FocusedRow()).Path : QString();
    m_rows.clear();
    m_editProperties.clear();
    if (m_object)
        buildRows(m_object, QString(), 0);
    // One empty slot per row, filled on demand by EditProperties. This has to happen before
    // SetFocusedRow, which leads through the tree's signal to showEditor and so to these slots.
    m_editProperties.resize(m_rows.size());
    fillTree();
    if (const int again = FindRow(focusedPath); again >= 0 && !focusedPath.isEmpty())
        SetFocusedRow(again);
    DataChanged();
}

// Adds the rows depth first, each header directly before its children; fillTree depends on that
// order. A property Width in the first item of a collection Columns gives the rows Columns (depth
// 0), [0] (depth 1) and Width (depth 2), the last with the path Columns[0].Width.
void TPropertyGrid::buildRows(QObject* object, const QString& prefix, int depth)
{
    // Ends the recursion when objects are nested very deeply or refer back to each other.
    if (depth > MaxNesting)
        return;
    for (const QMetaProperty& p : StreamProperties::StoredProperties(object->metaObject())) {
        TPropertyRow row;
        row.Name = QLatin1String(p.name());
        row.Path = prefix + row.Name;
        row.Object = object;
        row.Property = p;
        row.Role = StreamProperties::RoleOf(object, p);
        row.Depth = depth;
        if (row.Role == TObjectRole::SubObject) {
            row.Header = true;
            m_rows.push_back(row);
            // A null sub-object keeps its header row but gets no children.
            if (QObject* sub = p.read(object).value<QObject*>())
                buildRows(sub, row.Path + QLatin1Char('.'), depth + 1);
        } else if (row.Role == TObjectRole::Collection) {
            row.Header = true;
            m_rows.push_back(row);
            auto* collection = qobject_cast<TCollection*>(p.read(object).value<QObject*>());
            for (int i = 0; collection && i < collection->Count(); ++i) {
                TPropertyRow item;
                item.Name = QStringLiteral("[%1]").arg(i);
                item.Path = row.Path + item.Name;
                item.Object = collection->Item(i);
                item.Depth = depth + 1;
                // An item row has no property of its own, and Header keeps RowValueText and
                // SetRowValueText from using the unset Property.
                item.Header = true;
                m_rows.push_back(item);
                buildRows(collection->Item(i), item.Path + QLatin1Char('.'), depth + 2);
            }
        } else {
            m_rows.push_back(row);
        }
    }
}

void TPropertyGrid::fillTree()
{
    // The tree owns the editor and drops it with its items. Letting go of the pointer first keeps
    // showEditor, which clear() can trigger through the current item, from touching that widget.
    m_editor = nullptr;
    m_tree->clear();
    m_items.clear();
    QList<QTreeWidgetItem*> parents;
    for (int i = 0; i < RowCount(); ++i) {
        const TPropertyRow& row = m_rows[size_t(i)];
        // parents holds the open headers, one per level, so cutting it to Depth entries leaves the
        // row's own parent last. After Columns, [0] and Width, the row [1] of depth 1 finds two
        // headers, drops [0] and goes under Columns.
        while (parents.size() > row.Depth)
            parents.removeLast();
        auto* item = parents.isEmpty() ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(parents.last());
        item->setText(0, row.Name);
        item->setData(0, Qt::UserRole, i);
        m_items.append(item);
        if (row.Header)
            parents.append(item);
    }
    m_tree->expandAll();
    updateValues();
}

void TPropertyGrid::updateValues()
{
    // Rereads all rows and not just an edited one, since a property's setter may change other
    // properties too.
    for (int i = 0; i < RowCount(); ++i)
        m_items[i]->setText(1, RowValueText(i));
}

QTreeWidgetItem* TPropertyGrid::itemOf(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items[row] : nullptr;
}

int TPropertyGrid::FindRow(const QString& path) const
{
    for (int i = 0; i < RowCount(); ++i)
        if (m_rows[size_t(i)].Path.compare(path, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TPropertyGrid::FocusedRow() const
{
    QTreeWidgetItem* current = m_tree->currentItem();
    return current ? current->data(0, Qt::UserRole).toInt() : -1;
}

void TPropertyGrid::SetFocusedRow(int row)
{
    // A row out of range gives a null item, which clears the current item and with it the editor.
    m_tree->setCurrentItem(itemOf(row));
}

int TPropertyGrid::TopRow() const
{
    QTreeWidgetItem* top = m_tree->itemAt(QPoint(1, 1));
    // If no item lies at the top left corner, row 0 is reported as long as there are rows,
    // otherwise -1.
    return top ? top->data(0, Qt::UserRole).toInt() : (RowCount() > 0 ? 0 : -1);
}

void TPropertyGrid::SetTopRow(int row)
{
    if (QTreeWidgetItem* item = itemOf(row))
        m_tree->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

// Strings and string lists are shown as they are, lists with one entry per line; a reference shows
// its target's object name and binary data just its size, so 12 bytes read "(12 Bytes)". Other
// types use the form text notation, and a value without one shows as empty.
QString TPropertyGrid::RowValueText(int row) const
{
    const TPropertyRow& r = Row(row);
    if (r.Header || !r.Object)
        return QString();
    const QVariant value = r.Property.read(r.Object);
    if (r.Role == TObjectRole::Reference) {
        QObject* target = value.value<QObject*>();
        return target ? target->objectName() : QString();
    }
    if (r.Property.metaType().id() == QMetaType::QString)
        return value.toString();
    if (r.Property.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char('\n'));
    const std::optional<FormText::TValue> v = StreamProperties::ToValue(r.Property, value);
    if (!v)
        return QString();
    if (v->kind == FormText::TValue::Binary)
        return QStringLiteral("(%1 Bytes)").arg(v->bytes.size());
    return FormText::WriteValue(*v);
}

void TPropertyGrid::SetRowValueText(int row, const QString& text)
{
    const TPropertyRow& r = Row(row);
    // Headers, object references and collections are refused here with EConvertError.
    if (r.Header || !r.Object || r.Role != TObjectRole::NotObject)
        throw EConvertError(QStringLiteral("%1: dieser Wert wird nicht als Text bearbeitet").arg(r.Path));
    QVariant value;
    const int type = r.Property.metaType().id();
    if (type == QMetaType::QString) {
        // Plain strings are taken untrimmed and may be empty; the types parsed below are trimmed
        // first.
        value = text;
    } else if (type == QMetaType::QStringList) {
        value = text.split(QLatin1Char('\n'));
    } else {
        FormText::TValue v;
        const QString t = text.trimmed();
        bool ok = false;
        if (type == QMetaType::Double || type == QMetaType::Float) {
            const double d = t.toDouble(&ok);
            v = FormText::TValue::OfFloat(d);
        } else if (r.Property.isEnumType() || type == QMetaType::Bool) {
            v = FormText::TValue::OfIdent(t);
            // Only an empty name is refused here; the name itself goes to FromValue as an
            // identifier.
            ok = !t.isEmpty();
        } else {
            v = FormText::TValue::OfInteger(t.toLongLong(&ok));
        }
        if (!ok)
            throw EConvertError(QStringLiteral("%1: \"%2\" ist kein gültiger Wert").arg(r.Path, text));
        value = StreamProperties::FromValue(r.Property, v);
    }
    if (!r.Property.write(r.Object, value))
        throw EConvertError(QStringLiteral("%1: der Wert konnte nicht gesetzt werden").arg(r.Path));
    // Done before the signal, so that its receivers already find the new values in the grid.
    updateValues();
    Q_EMIT RowValueChanged(row);
}

std::unique_ptr<TEditProperties> TPropertyGrid::CreateEditProperties(int)
{
    return std::make_unique<TTextEditProperties>();
}

void TPropertyGrid::PrepareEditProperties(int, TEditProperties&)
{
}

TEditProperties* TPropertyGrid::EditProperties(int row)
{
    if (row < 0 || row >= RowCount() || Row(row).Header)
        return nullptr;
    std::unique_ptr<TEditProperties>& slot = m_editProperties[size_t(row)];
    // Created and prepared once per row and then kept until the next refresh, so changes made to
    // the returned object last that long. Headers and rows out of range get null.
    if (!slot) {
        slot = CreateEditProperties(row);
        PrepareEditProperties(row, *slot);
    }
    return slot.get();
}

void TPropertyGrid::showEditor(int row)
{
    if (m_editor) {
        // Deferred, because the old editor may still be inside one of its own signal handlers when
        // the current row changes.
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    QTreeWidgetItem* item = itemOf(row);
    TEditProperties* properties = EditProperties(row);
    if (!item || !properties)
        return;
    const QString value = RowValueText(row);
    QWidget* editor = nullptr;
    // The casts below trust Kind(): a class that reports ComboBox, for example, must be a
    // TComboBoxProperties.
    switch (properties->Kind()) {
    case TEditProperties::Text: {
        auto* edit = new QLineEdit(value);
        connect(edit, &QLineEdit::editingFinished, this, [this, row, edit] {
            EventBoundary::Run([&] {
                // editingFinished also comes when the field merely loses the focus. Without this
                // test, leaving an untouched reference row would raise the error SetRowValueText
                // has for such rows.
                if (edit->text() != RowValueText(row))
                    SetRowValueText(row, edit->text());
            });
        });
        editor = edit;
        break;
    }
    case TEditProperties::ComboBox: {
        auto* combo = new QComboBox;
        // Editable, so that a value missing from Items can still be shown and typed.
        combo->setEditable(true);
        combo->addItems(static_cast<TComboBoxProperties*>(properties)->Items);
        combo->setCurrentText(value);
        connect(combo, &QComboBox::textActivated, this, [this, row](const QString& text) {
            EventBoundary::Run([&] { SetRowValueText(row, text); });
        });
        editor = combo;
        break;
    }
    case TEditProperties::ImageComboBox: {
        auto* combo = new QComboBox;
        auto* images = static_cast<TImageComboBoxProperties*>(properties);
        for (const TImageComboBoxProperties::TItem& i : std::as_const(images->Items))
            combo->addItem(images->Images ? images->Images->Icon(i.ImageIndex) : QIcon(), i.Description, i.Value);
        // Items are matched by their value, not their position: an entry with value 3 at position
        // 0 is found for "3", and choosing it writes "3". A value without an entry leaves the box
        // with no selection.
        combo->setCurrentIndex(combo->findData(value.toInt()));
        connect(combo, &QComboBox::activated, this, [this, row, combo](int index) {
            EventBoundary::Run([&] { SetRowValueText(row, QString::number(combo->itemData(index).toInt())); });
        });
        editor = combo;
        break;
    }
    case TEditProperties::ButtonEdit: {
        auto* box = new QWidget;
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        // The field shows the first line of a longer text and cannot be typed in; changes are left
        // to OnButtonClick, which receives the row.
        auto* edit = new QLineEdit(value.section(QLatin1Char('\n'), 0, 0), box);
        edit->setReadOnly(true);
        auto* button = new QToolButton(box);
        button->setObjectName(QStringLiteral("EditButton"));
        button->setText(QStringLiteral("…"));
        layout->addWidget(edit);
        layout->addWidget(button);
        auto* buttonEdit = static_cast<TButtonEditProperties*>(properties);
        connect(button, &QToolButton::clicked, this, [this, row, buttonEdit] {
            EventBoundary::Run([&] {
                if (buttonEdit->OnButtonClick)
                    buttonEdit->OnButtonClick(row);
            });
        });
        editor = box;
        break;
    }
    }
    // The tree takes ownership of the editor here; m_editor just remembers it for the next change
    // of row.
    m_tree->setItemWidget(item, 1, editor);
    m_editor = editor;
}
