/*
 * Carries the user's filter choices between the widgets and the controller's TGridFilterCriteria.
 * The drop-down and the filter box write straight into the object returned by
 * m_controller.Filter(), so a click needs no separate apply step. The builder works on a copy:
 * SetCriteria() turns the criteria into a tree of combo boxes and line edits, accept() tests
 * whether Criteria() can read that tree back, and Execute() alone writes the result to the
 * controller. Nothing here subscribes to the filter, so the box shows a change only after
 * UpdateFromFilter() has run.
 */
#include "platform/grid/GridFilterWidgets.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/ValueCompare.h"
#include "platform/grid/GridDataController.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/PlainText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

namespace GridFilterDialogs {

TExecute ExecuteHook;

int Execute(QDialog& dialog)
{
    // The route's return value is handed back as the dialog's result code, so the route decides
    // whether the caller sees QDialog::Accepted.
    if (const auto route = ExecuteHook.Get())
        return (*route)(dialog);
    // Dialogs are shown only through the application's dialog answerer; without that route
    // the dialog is not shown and counts as cancelled, so nothing ever waits.
    std::fprintf(stderr, "no dialog route: dialog \"%s\" not shown, answered Cancel\n", qPrintable(dialog.windowTitle()));
    return QDialog::Rejected;
}

} // namespace GridFilterDialogs

namespace {

// Indexed by TGridFilterDropDown::TSpecialRow: the captions must stay in the order srAll,
// srCustom, srBlanks, srNonBlanks.
const QString kSpecialCaptions[] = {
    QStringLiteral("(Alle)"),
    QStringLiteral("(Benutzerdefiniert...)"),
    QStringLiteral("(Leere)"),
    QStringLiteral("(Nicht leere)"),
};

struct TOperatorCaption
{
    TGridFilterOperator op;
    // Decoded with QString::fromUtf8, since some captions hold non-ASCII letters.
    const char* caption;
};

// The order here is only the order in the operator list. Each enum value travels as item data and
// is looked up with findData, so entries can be moved freely; an operator without an entry would
// leave the combo with no selection.
const TOperatorCaption kOperatorCaptions[] = {
    {TGridFilterOperator::Equal, "ist gleich"},
    {TGridFilterOperator::NotEqual, "ist ungleich"},
    {TGridFilterOperator::Less, "ist kleiner als"},
    {TGridFilterOperator::LessEqual, "ist kleiner oder gleich"},
    {TGridFilterOperator::Greater, "ist größer als"},
    {TGridFilterOperator::GreaterEqual, "ist größer oder gleich"},
    {TGridFilterOperator::Like, "wie"},
    {TGridFilterOperator::NotLike, "nicht wie"},
    {TGridFilterOperator::Between, "zwischen"},
    {TGridFilterOperator::NotBetween, "nicht zwischen"},
    {TGridFilterOperator::InList, "in"},
    {TGridFilterOperator::NotInList, "nicht in"},
    {TGridFilterOperator::Contains, "enthält"},
    {TGridFilterOperator::NotContains, "enthält nicht"},
    {TGridFilterOperator::BeginsWith, "beginnt mit"},
    {TGridFilterOperator::EndsWith, "endet mit"},
    {TGridFilterOperator::IsNull, "ist leer"},
    {TGridFilterOperator::IsNotNull, "ist nicht leer"},
};

// The position is the numeric value of TGridFilterBoolOperator: AddGroupItem() casts the operator
// to an index and ReadGroup() casts the index back. Unlike the operator captions, these cannot be
// reordered on their own.
const char* kBoolCaptions[] = {"UND", "ODER", "NICHT UND", "NICHT ODER"};

bool TakesNoValue(TGridFilterOperator op)
{
    return op == TGridFilterOperator::IsNull || op == TGridFilterOperator::IsNotNull;
}

// These operators and the list operators keep their operands in TGridFilterItem::Values; the
// others that take an operand use Value.
bool TakesTwoValues(TGridFilterOperator op)
{
    return op == TGridFilterOperator::Between || op == TGridFilterOperator::NotBetween;
}

bool TakesList(TGridFilterOperator op)
{
    return op == TGridFilterOperator::InList || op == TGridFilterOperator::NotInList;
}

// Patterns and parts of texts are texts whatever the column holds.
bool TakesText(TGridFilterOperator op)
{
    // For example, BeginsWith with "12" on a number column keeps the string "12", while Equal with
    // "12" goes through GridColumnFilter::ValueFromText.
    switch (op) {
    case TGridFilterOperator::Like: case TGridFilterOperator::NotLike: case TGridFilterOperator::Contains:
    case TGridFilterOperator::NotContains: case TGridFilterOperator::BeginsWith: case TGridFilterOperator::EndsWith:
        return true;
    default: return false;
    }
}

enum TTreeColumn { tcWhat, tcOperator, tcValue };
const int kKindRole = Qt::UserRole + 1;
// The kinds start at 1 because an unset role reads as 0 through toInt(), which then matches
// neither kind.
enum TNodeKind { nkGroup = 1, nkCondition = 2 };

} // namespace

// ------------------------------------------------------------------ drop-down

TGridFilterDropDown::TGridFilterDropDown(TGridDataController& controller, const QString& fieldName, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_controller(controller), m_fieldName(fieldName)
{
    setObjectName(QStringLiteral("GridFilterDropDown"));
    // Closing the popup also deletes it, so whoever keeps a pointer to it needs one that clears
    // itself, such as the QPointer in TGridFilterPanel.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lbFilterValues"));
    layout->addWidget(m_list);
    Fill();
    ConnectGuarded(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ActivateRow(m_list->row(item)); });
}

void TGridFilterDropDown::Fill()
{
    // The values are read once, when the drop-down is built. From here on list row srCount + k
    // belongs to m_values.Values[k], and ActivateRow() depends on that pairing.
    m_values = GridColumnFilter::ValueList(m_controller, m_fieldName);
    const QList<QVariant> checked = GridColumnFilter::CheckedValues(m_controller.Filter(), m_fieldName);
    const TField* field = m_controller.Field(m_fieldName);
    for (int i = 0; i < srCount; ++i)
        m_list->addItem(kSpecialCaptions[i]);
    for (const TGridFilterValue& value : m_values.Values) {
        auto* item = new QListWidgetItem(value.DisplayText, m_list); // a list item shows its text literally
        // Without ItemIsSelectable a click does not highlight the row; the check mark alone shows
        // the state.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // A value is on when one of the filter's checked values compares equal under the field's
        // data type, not by plain QVariant equality.
        bool on = false;
        for (const QVariant& c : checked)
            if (ValueCompare::Compare(field->DataType(), c, value.Value, true) == 0)
                on = true;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // The two rows are hidden rather than removed, because removing them would shift the value
    // rows and break the srCount offset.
    if (!m_values.HasBlanks) {
        m_list->item(srBlanks)->setHidden(true);
        m_list->item(srNonBlanks)->setHidden(true);
    }
}

// Special rows change the filter, or call OnCustomize, and close the popup. A value row flips its
// own check, then hands the complete set of checked values to the filter and leaves the popup open
// for more.
void TGridFilterDropDown::ActivateRow(int row)
{
    if (row < 0 || row >= m_list->count())
        return;
    TGridFilterCriteria& filter = m_controller.Filter();
    switch (row) {
    case srAll: GridColumnFilter::Clear(filter, m_fieldName); close(); return;
    case srBlanks: GridColumnFilter::SetBlanks(filter, m_fieldName, true); close(); return;
    case srNonBlanks: GridColumnFilter::SetBlanks(filter, m_fieldName, false); close(); return;
    case srCustom: {
        // The popup closes first so that it is gone when the callback opens its dialog. Qt defers
        // the deletion to the event loop, so OnCustomize can still be read after close().
        close();
        if (OnCustomize)
            OnCustomize();
        return;
    }
    default: break;
    }
    QListWidgetItem* clicked = m_list->item(row);
    clicked->setCheckState(clicked->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    QList<TGridFilterValue> values;
    // Collects from all value rows, not just the clicked one. With four special rows, list row 6
    // yields Values[2].
    for (int i = srCount; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            values.append(m_values.Values[i - srCount]);
    // The list is empty when the last check has just been taken away.
    GridColumnFilter::SetValues(filter, m_fieldName, values);
}

// ------------------------------------------------------------------ filter box

TGridFilterBox::TGridFilterBox(TGridDataController& controller, QWidget* parent) : QFrame(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("GridFilterBox"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("btnFilterClear"));
    m_clear->setText(QStringLiteral("X"));
    m_clear->setToolTip(QStringLiteral("Filter leeren"));
    m_active = new QCheckBox(this);
    m_active->setObjectName(QStringLiteral("cbFilterActive"));
    m_text = PlainText::NewLabel(QString(), this);
    m_text->setObjectName(QStringLiteral("lbFilterText"));
    // The Ignored policy keeps a long filter text from widening the box; the label takes whatever
    // width the buttons leave.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_history = new QToolButton(this);
    m_history->setObjectName(QStringLiteral("btnFilterHistory"));
    m_history->setText(QStringLiteral("v"));
    m_history->setPopupMode(QToolButton::InstantPopup);
    m_historyMenu = new QMenu(m_history);
    m_history->setMenu(m_historyMenu);
    m_customize = new QToolButton(this);
    m_customize->setObjectName(QStringLiteral("btnFilterCustomize"));
    m_customize->setText(tr("Customize..."));
    layout->addWidget(m_clear);
    layout->addWidget(m_active);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_history);
    layout->addWidget(m_customize);

    ConnectGuarded(m_clear, &QToolButton::clicked, this, [this] { m_controller.Filter().Clear(); });
    ConnectGuarded(m_active, &QCheckBox::toggled, this, [this](bool on) { m_controller.Filter().SetActive(on); });
    // The menu is filled each time it opens, so its entries and their indexes match the history at
    // that moment.
    ConnectGuarded(m_historyMenu, &QMenu::aboutToShow, this, [this] { FillHistoryMenu(); });
    ConnectGuarded(m_customize, &QToolButton::clicked, this, [this] {
        if (OnCustomize)
            OnCustomize();
    });
    UpdateFromFilter();
}

bool TGridFilterBox::HasContent() const
{
    return !m_controller.Filter().IsEmpty();
}

QString TGridFilterBox::Text() const
{
    return m_text->text();
}

// Brings every control in line with the criteria. A filter whose text cannot be built shows the
// exception's message in place of the text, and an active filter that the controller reports an
// error for shows that error in parentheses behind its text.
void TGridFilterBox::UpdateFromFilter()
{
    const TGridFilterCriteria& filter = m_controller.Filter();
    QString text;
    try {
        text = filter.FilterText();
    } catch (const Exception& e) {
        text = e.Message();
    }
    if (filter.Active() && !filter.IsEmpty())
        m_controller.Refresh(); // so that the error shown is the current filter's
    if (filter.Active() && !filter.IsEmpty() && !m_controller.FilterError().isEmpty())
        text += QStringLiteral("  (") + m_controller.FilterError() + u')';
    PlainText::Set(m_text, text);
    // Without the blocker, setChecked() would emit toggled, and its handler would write the state
    // back into the filter while it is only being displayed.
    const QSignalBlocker block(m_active);
    m_active->setChecked(filter.Active());
    // With no conditions there is nothing to switch or clear, so both controls are disabled; the
    // history stays usable as long as it has entries.
    m_active->setEnabled(!filter.IsEmpty());
    m_clear->setEnabled(!filter.IsEmpty());
    m_history->setEnabled(m_controller.FilterHistory().Count() > 0);
    m_customize->setVisible(CustomizeButton);
}

void TGridFilterBox::FillHistoryMenu()
{
    m_historyMenu->clear();
    const TGridFilterHistory& history = m_controller.FilterHistory();
    for (int i = 0; i < history.Count(); ++i) {
        QString caption;
        // Caught per entry, so one filter that cannot be written as text shows its message and the
        // remaining entries are still listed.
        try {
            caption = history.Item(i).FilterText();
        } catch (const Exception& e) {
            caption = e.Message();
        }
        // A menu entry treats "&" as a mnemonic marker: double it to show the text as it is.
        QAction* action = m_historyMenu->addAction(caption.replace(u'&', QStringLiteral("&&")));
        // The action keeps the index, not the filter; ApplyHistory() checks the range again before
        // using it.
        ConnectGuarded(action, &QAction::triggered, this, [this, i] { ApplyHistory(i); });
    }
}

void TGridFilterBox::ApplyHistory(int i)
{
    const TGridFilterHistory& history = m_controller.FilterHistory();
    if (i < 0 || i >= history.Count())
        throw EGridError(QStringLiteral("Der Filterverlauf hat keinen Eintrag %1").arg(i));
    const TGridFilterCriteria chosen = history.Item(i); // a copy: applying it reorders the history
    TGridFilterCriteria& filter = m_controller.Filter();
    // Replacing the criteria and switching them on are bracketed as one update. The entry is
    // activated even if it was stored switched off.
    filter.BeginUpdate();
    filter = chosen;
    filter.SetActive(true);
    filter.EndUpdate();
}

// ------------------------------------------------------------------ builder

TGridFilterBuilder::TGridFilterBuilder(const TGridDataController& controller, QWidget* parent)
    : QDialog(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("GridFilterBuilder"));
    setWindowTitle(tr("Filter Builder"));
    auto* layout = new QVBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvConditions"));
    m_tree->setColumnCount(3);
    m_tree->setHeaderLabels({tr("Column"), tr("Operator"), tr("Value")});
    layout->addWidget(m_tree, 1);
    auto* buttons = new QHBoxLayout;
    auto* addCondition = new QPushButton(QStringLiteral("Bedingung hinzufügen"), this);
    addCondition->setObjectName(QStringLiteral("btnAddCondition"));
    auto* addGroup = new QPushButton(QStringLiteral("Gruppe hinzufügen"), this);
    addGroup->setObjectName(QStringLiteral("btnAddGroup"));
    auto* remove = new QPushButton(tr("Remove"), this);
    remove->setObjectName(QStringLiteral("btnRemove"));
    buttons->addWidget(addCondition);
    buttons->addWidget(addGroup);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_error = PlainText::NewLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("lbError"));
    m_error->setWordWrap(true);
    layout->addWidget(m_error);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btn1"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btn2"));
    layout->addWidget(box);
    // Goes through the overridden accept(), so the OK button cannot close the dialog while a
    // condition is unreadable.
    ConnectGuarded(box, &QDialogButtonBox::accepted, this, [this] { accept(); });
    ConnectGuarded(box, &QDialogButtonBox::rejected, this, [this] { reject(); });
    ConnectGuarded(addCondition, &QPushButton::clicked, this, [this] { AddCondition(); });
    ConnectGuarded(addGroup, &QPushButton::clicked, this, [this] { AddGroup(); });
    ConnectGuarded(remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    // Loading empty criteria creates the root group, so TargetGroup() and Criteria() find a
    // top-level item even if the caller never loads a filter.
    SetCriteria(TGridFilterCriteria());
}

void TGridFilterBuilder::SetCriteria(const TGridFilterCriteria& criteria)
{
    m_tree->clear();
    // The hash is keyed by item pointers, and clearing the tree has just destroyed those items.
    m_originals.clear();
    // The dialog has no control for this flag; it is kept so that Criteria() returns the same
    // state it was given.
    m_active = criteria.Active();
    QTreeWidgetItem* root = AddGroupItem(nullptr, criteria.Root().BoolOperator);
    LoadGroup(root, criteria.Root());
    m_tree->expandAll();
    FitColumns();
}

void TGridFilterBuilder::FitColumns()
{
    // The lists are as wide as their longest entry: no field or operator shows cut short.
    m_tree->resizeColumnToContents(tcWhat);
    m_tree->resizeColumnToContents(tcOperator);
}

// A null parent makes the item top-level, which SetCriteria() uses for the root. The combo sits in
// the same column as a condition's field combo, so the kind stored under kKindRole is what tells
// the two rows apart.
QTreeWidgetItem* TGridFilterBuilder::AddGroupItem(QTreeWidgetItem* parent, TGridFilterBoolOperator op)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setData(tcWhat, kKindRole, nkGroup);
    auto* combo = new QComboBox(m_tree);
    combo->setObjectName(QStringLiteral("cbBoolOperator"));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const char* caption : kBoolCaptions)
        combo->addItem(QString::fromUtf8(caption));
    combo->setCurrentIndex(int(op));
    // The tree takes ownership of the widget and ties it to this item.
    m_tree->setItemWidget(item, tcWhat, combo);
    item->setExpanded(true);
    return item;
}

QTreeWidgetItem* TGridFilterBuilder::AddConditionItem(QTreeWidgetItem* parent, const TGridFilterItem& condition)
{
    auto* item = new QTreeWidgetItem(parent);
    item->setData(tcWhat, kKindRole, nkCondition);
    auto* field = new QComboBox(m_tree);
    field->setObjectName(QStringLiteral("cbField"));
    field->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Without a dataset the list starts empty. The label is what the user sees; the field name
    // goes along as item data and is what ReadCondition() reads.
    if (const TDataSet* ds = m_controller.DataSet())
        for (const TField* f : ds->Fields())
            field->addItem(f->DisplayLabel(), f->FieldName());
    int fieldIndex = -1;
    for (int i = 0; i < field->count(); ++i)
        if (field->itemData(i).toString().compare(condition.FieldName, Qt::CaseInsensitive) == 0)
            fieldIndex = i;
    if (fieldIndex < 0 && !condition.FieldName.isEmpty()) { // a column the dataset lost: keep it visible
        field->addItem(condition.FieldName, condition.FieldName);
        fieldIndex = field->count() - 1;
    }
    // A new condition has no field name, so it starts on the first column.
    field->setCurrentIndex(std::max(fieldIndex, 0));
    auto* op = new QComboBox(m_tree);
    op->setObjectName(QStringLiteral("cbOperator"));
    op->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const TOperatorCaption& entry : kOperatorCaptions)
        op->addItem(QString::fromUtf8(entry.caption), int(entry.op));
    op->setCurrentIndex(op->findData(int(condition.Operator)));
    auto* value = new QLineEdit(m_tree);
    value->setObjectName(QStringLiteral("edValue"));
    // The text is kept next to the original condition, because ReadCondition() detects an edit by
    // comparing it with the line edit.
    const QString text = condition.FieldName.isEmpty() ? QString() : ValueText(condition);
    value->setText(text);
    m_tree->setItemWidget(item, tcWhat, field);
    m_tree->setItemWidget(item, tcOperator, op);
    m_tree->setItemWidget(item, tcValue, value);
    // New conditions are not recorded, so they are always parsed from their editors.
    if (!condition.FieldName.isEmpty())
        m_originals.insert(item, {condition, text});
    return item;
}

// The counterpart of the parsing in ReadCondition(): a between condition on 10 and 20 is shown as
// "10;20", and an operator without a value gives an empty text.
QString TGridFilterBuilder::ValueText(const TGridFilterItem& item) const
{
    const TField* field = m_controller.Field(item.FieldName);
    // If the column no longer exists there is no field to format with, so the plain string form is
    // used.
    auto text = [&](const QVariant& v) {
        return field && !TakesText(item.Operator) ? GridColumnFilter::TextFromValue(*field, v) : v.toString();
    };
    if (TakesNoValue(item.Operator))
        return {};
    if (TakesTwoValues(item.Operator) || TakesList(item.Operator)) {
        QStringList parts;
        for (const QVariant& v : item.Values)
            parts.append(text(v));
        return parts.join(u';');
    }
    return text(item.Value);
}

// Walks the criteria depth first and adds rows in node order, so that ReadGroup() later rebuilds
// the nodes in the same order.
void TGridFilterBuilder::LoadGroup(QTreeWidgetItem* parent, const TGridFilterGroup& group)
{
    for (int i = 0; i < group.Count(); ++i) {
        if (const auto* item = std::get_if<TGridFilterItem>(&group.Node(i))) {
            AddConditionItem(parent, *item);
        } else {
            // A node is either a condition or an owned subgroup, so std::get cannot miss here.
            const TGridFilterGroup& sub = *std::get<std::unique_ptr<TGridFilterGroup>>(group.Node(i));
            LoadGroup(AddGroupItem(parent, sub.BoolOperator), sub);
        }
    }
}

QComboBox* TGridFilterBuilder::FieldCombo(QTreeWidgetItem* item) const
{
    // The kind must be checked first: a group row also has a QComboBox in this column, and the
    // cast alone would return its and/or list.
    return item && item->data(tcWhat, kKindRole).toInt() == nkCondition ? qobject_cast<QComboBox*>(m_tree->itemWidget(item, tcWhat)) : nullptr;
}

QComboBox* TGridFilterBuilder::OperatorCombo(QTreeWidgetItem* item) const
{
    // No kind check is needed, since group rows carry no widget in the operator and value columns.
    return item ? qobject_cast<QComboBox*>(m_tree->itemWidget(item, tcOperator)) : nullptr;
}

QLineEdit* TGridFilterBuilder::ValueEdit(QTreeWidgetItem* item) const
{
    return item ? qobject_cast<QLineEdit*>(m_tree->itemWidget(item, tcValue)) : nullptr;
}

QComboBox* TGridFilterBuilder::GroupCombo(QTreeWidgetItem* item) const
{
    return item && item->data(tcWhat, kKindRole).toInt() == nkGroup ? qobject_cast<QComboBox*>(m_tree->itemWidget(item, tcWhat)) : nullptr;
}

QTreeWidgetItem* TGridFilterBuilder::TargetGroup() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return m_tree->topLevelItem(0);
    // With a condition selected, the new row becomes its sibling. A condition always has a parent,
    // because the only top-level item is the root group.
    return item->data(tcWhat, kKindRole).toInt() == nkGroup ? item : item->parent();
}

QTreeWidgetItem* TGridFilterBuilder::AddCondition()
{
    QTreeWidgetItem* item = AddConditionItem(TargetGroup(), TGridFilterItem());
    m_tree->expandAll();
    FitColumns();
    m_tree->setCurrentItem(item);
    return item;
}

QTreeWidgetItem* TGridFilterBuilder::AddGroup()
{
    QTreeWidgetItem* item = AddGroupItem(TargetGroup(), TGridFilterBoolOperator::And);
    m_tree->setCurrentItem(item);
    return item;
}

// Removes the current row with everything below it; without a current row nothing happens.
void TGridFilterBuilder::RemoveSelected()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || !item->parent())
        return; // the root group stays
    // Entries are dropped for the whole subtree while its items still exist. A stale key could
    // otherwise match a later item allocated at the same address and give it the wrong original.
    std::function<void(QTreeWidgetItem*)> forget = [&](QTreeWidgetItem* i) {
        m_originals.remove(i);
        for (int c = 0; c < i->childCount(); ++c)
            forget(i->child(c));
    };
    forget(item);
    // Deleting the item also detaches it from its parent and deletes its children.
    delete item;
}

// Returns the recorded condition if column, operator and text are all unchanged; otherwise it
// builds a new one by parsing the text for the chosen field. Raises EGridFilterError for an
// unknown column or a wrong number of between values.
TGridFilterItem TGridFilterBuilder::ReadCondition(const QTreeWidgetItem* item) const
{
    auto* self = const_cast<QTreeWidgetItem*>(item);
    const QString fieldName = FieldCombo(self)->currentData().toString();
    const auto op = TGridFilterOperator(OperatorCombo(self)->currentData().toInt());
    const QString text = ValueEdit(self)->text();
    // Reparsing could alter an untouched condition: a list value that itself contains ";" would be
    // split in two, for example. This check also comes before the field lookup, so an untouched
    // condition on a lost column survives.
    const auto original = m_originals.constFind(item);
    if (original != m_originals.constEnd() && original->Item.FieldName == fieldName && original->Item.Operator == op
        && original->ValueText == text)
        return original->Item; // untouched: its values exactly as they were
    const TField* field = m_controller.Field(fieldName);
    if (!field)
        throw EGridFilterError(QStringLiteral("Das Raster hat keine Spalte \"%1\" zum Filtern").arg(fieldName));
    TGridFilterItem condition;
    condition.FieldName = field->FieldName();
    condition.Operator = op;
    // Any text left in the value editor is ignored for these operators.
    if (TakesNoValue(op))
        return condition;
    auto value = [&](const QString& part) {
        return TakesText(op) ? QVariant(part) : GridColumnFilter::ValueFromText(*field, part);
    };
    if (TakesTwoValues(op) || TakesList(op)) {
        // "10;20" gives two parts and suits between; "10" gives one and "10;20;30" three, and both
        // are refused. A list accepts any number, and an empty text still counts as one empty
        // part.
        const QStringList parts = text.split(u';');
        if (TakesTwoValues(op) && parts.size() != 2)
            throw EGridFilterError(QStringLiteral("\"%1\" zwischen braucht zwei durch \";\" getrennte Werte, nicht \"%2\"")
                                       .arg(field->FieldName(), text));
        for (const QString& part : parts)
            condition.Values.append(value(part));
    } else {
        condition.Value = value(text);
    }
    condition.DisplayValue = text;
    return condition;
}

// Fills the group from the row's children, recursing into nested groups. Errors from
// ReadCondition() pass straight through to the caller.
void TGridFilterBuilder::ReadGroup(const QTreeWidgetItem* item, TGridFilterGroup& group) const
{
    group.BoolOperator = TGridFilterBoolOperator(GroupCombo(const_cast<QTreeWidgetItem*>(item))->currentIndex());
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem* child = item->child(i);
        if (child->data(tcWhat, kKindRole).toInt() == nkGroup) {
            // The subgroup is read completely before it is tested, so a group that holds nothing
            // but empty groups is dropped as well.
            TGridFilterGroup sub;
            ReadGroup(child, sub);
            if (!sub.IsEmpty()) // an empty group filters nothing
                group.AddGroup(sub.BoolOperator) = std::move(sub);
        } else {
            group.AddItem(ReadCondition(child));
        }
    }
}

TGridFilterCriteria TGridFilterBuilder::Criteria() const
{
    TGridFilterCriteria criteria;
    criteria.SetActive(m_active);
    ReadGroup(m_tree->topLevelItem(0), criteria.Root());
    criteria.ExpressionText(); // a field name the expression cannot carry is refused here, not later
    return criteria;
}

void TGridFilterBuilder::accept()
{
    try {
        // Run only for its exceptions; the result is discarded and Execute() reads the tree again
        // after the dialog has closed.
        Criteria();
    } catch (const EGridFilterError& e) {
        PlainText::Set(m_error, e.Message());
        return; // the dialog stays open: the user corrects the value
    }
    QDialog::accept();
}

// Cancelling, or having no dialog route, returns false and leaves the controller's filter as it
// was.
bool TGridFilterBuilder::Execute(TGridDataController& controller, QWidget* parent)
{
    TGridFilterBuilder builder(controller, parent);
    builder.SetCriteria(controller.Filter());
    if (GridFilterDialogs::Execute(builder) != QDialog::Accepted)
        return false;
    // Read before the controller's filter is touched. The route supplies the result code, so
    // Accepted does not prove that accept() ran, and an exception here still leaves the old filter
    // in place.
    TGridFilterCriteria criteria = builder.Criteria();
    // Applying from the builder switches the filter on, even if it was off when the dialog opened.
    criteria.SetActive(true);
    TGridFilterCriteria& filter = controller.Filter();
    filter.BeginUpdate();
    filter = criteria;
    filter.EndUpdate();
    return true;
}
