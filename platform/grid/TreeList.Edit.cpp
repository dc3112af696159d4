// Editing in the tree list: the cell editors, what they write back (nothing when the value
// is unchanged) and, in a bound tree, the record behind the node.
#include "platform/grid/TreeList.Private.h"
#include "platform/grid/GridStoreEnvelope.h"
#include "platform/grid/GridSummary.h"
#include "platform/grid/GridValueText.h"

#include "platform/core/Decimal.h"
#include "platform/core/TimeOfDay.h"
#include "platform/core/Timestamp.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/SortKeyColumn.h"
#include "platform/grid/GridFindText.h"
#include "platform/data/ValueCompare.h"
#include "platform/grid/GridNumberFormat.h"
#include "platform/grid/GridExactSum.h"
#include "platform/ui/EventBoundary.h"

#include <QAbstractItemModel>
#include <limits>
#include <numeric>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

// --- editing

TGridEditRepository& TTreeList::EditRepository() { return m_impl->editRepository; }
bool TTreeList::IsEditing() const { return !m_impl->editor.isNull(); }
QWidget* TTreeList::InplaceEditor() const { return m_impl->editor; }

// Opens the editor on the current cell whatever edit triggers are set, since AllEditTriggers
// forces it. The call lands in edit() below, which records the editor.
bool TTreeList::ShowEditor()
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return false;
    return edit(index, AllEditTriggers, nullptr);
}

void TTreeList::HideEditor(bool post)
{
    if (m_impl->editor.isNull())
        return;
    QWidget* editor = m_impl->editor;
    // CommitEditor throws on an invalid value, so none of the closing steps below run and the
    // editing state stays as it was.
    if (post)
        CommitEditor(editor); // a value that cannot be written keeps the editor open
    // Calls the base class directly and not the override below, so DoEdited does not run on this
    // path and the state has to be cleared here.
    QTreeView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    m_impl->editor = nullptr;
    m_impl->editColumn = -1;
    m_impl->cellEditor.reset();
}

// Lets the base class open the editor and then has to find out which widget it is, trying the
// index widget, the focus widget and finally a visible line edit in the viewport.
bool TTreeList::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!QTreeView::edit(index, trigger, event))
        return false;
    if (QWidget* editor = indexWidget(index)) {
        m_impl->editor = editor;
    } else {
        // The delegate's editor is the focus widget right after it opened.
        m_impl->editor = QApplication::focusWidget() && QApplication::focusWidget()->parentWidget() == viewport() ? QApplication::focusWidget() : nullptr;
    }
    if (!m_impl->editor) {
        for (QObject* child : viewport()->children())
            if (auto* w = qobject_cast<QLineEdit*>(child); w && w->isVisible())
                m_impl->editor = w;
    }
    m_impl->editColumn = index.column();
    // Runs after editor and column are recorded, so an OnInitEdit handler can already use
    // InplaceEditor(). The editor passed is null if none was found.
    EventBoundary::Run([&] { DoInitEdit(index.column(), m_impl->editor); });
    return true;
}

void TTreeList::DoInitEdit(int column, QWidget* editor)
{
    if (OnInitEdit)
        OnInitEdit(*this, column, editor);
}

void TTreeList::DoEdited(int column)
{
    if (OnEdited)
        OnEdited(*this, column);
}

std::unique_ptr<TGridCellEditor> TTreeList::CreateCellEditor(const TGridColumn&, TField*, QWidget*)
{
    return nullptr;
}

// Writes the editor's value to the focused node by one of two routes: through the cell editor
// object if this widget belongs to it, otherwise as the text of a QLineEdit. Both write nothing
// for an unchanged value and throw ETreeListError for an invalid one.
void TTreeList::CommitEditor(QWidget* editor)
{
    if (m_impl->cellEditor && editor == m_impl->cellEditorWidget) {
        TTreeListNode* node = FocusedNode();
        const int column = m_impl->editColumn >= 0 ? m_impl->editColumn : currentIndex().column();
        if (!node || column < 0 || column >= ColumnCount())
            return;
        bool ok = true;
        const QVariant value = m_impl->cellEditor->Value(ok);
        if (!ok)
            throw ETreeListError(QStringLiteral("%1: der eingegebene Text ist kein gültiger Wert").arg(Column(column).FieldName));
        const QVariant old = NodeValue(node, column);
        // The null states are compared as well, so a change between null and a value that compares
        // equal to it is still written.
        if (value == old && value.isNull() == old.isNull())
            return;
        WriteCell(node, column, value, [&value](TField& field) {
            if (value.isNull())
                field.Clear();
            else
                field.SetValue(value);
        });
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(editor);
    TTreeListNode* node = FocusedNode();
    const int column = m_impl->editColumn >= 0 ? m_impl->editColumn : currentIndex().column();
    if (!edit || !node || column < 0 || column >= ColumnCount())
        return;
    const QString text = edit->text();
    const TFieldType type = ColumnType(column);
    // Compared as text, before parsing, so leaving a cell untouched does not put the data set into
    // edit state.
    if (text == GridValueText::EditText(NodeValue(node, column), type))
        return; // unchanged: nothing written
    const std::optional<QVariant> value = GridValueText::Parse(text, type);
    // An empty text in a number or date column is no error: Parse returns a null value for it, and
    // the field is cleared below.
    if (!value)
        throw ETreeListError(QStringLiteral("'%1' ist kein gültiger Wert für die Spalte \"%2\"").arg(text, ColumnCaption(Column(column))));
    WriteCell(node, column, *value, [&value](TField& field) {
        if (value->isNull())
            field.Clear();
        else
            field.SetValue(*value);
    });
}

// An unbound tree stores nodeValue in the node and does not call assign. A bound tree does the
// reverse: assign changes the record's field, and the node is not touched here.
void TTreeList::WriteCell(TTreeListNode* node, int column, const QVariant& nodeValue, const std::function<void(TField&)>& assign)
{
    if (!IsBound()) {
        node->SetValue(column, nodeValue);
        return;
    }
    TField* field = ColumnField(Column(column));
    TDataSet* ds = m_impl->dataSource->DataSet();
    if (!field || !ds)
        return;
    // Has to come before Edit(), which works on the data set's current record; otherwise the value
    // could land in a record other than the node's.
    SyncDataSetFromFocus(node);
    // A data set that is already being edited or inserted into keeps its state, and the value
    // joins the pending changes. Nothing is posted here.
    if (ds->State() == dsBrowse)
        m_impl->dataSource->Edit();
    assign(*field);
}

void TTreeList::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Copied first, because editColumn is already -1 when DoEdited needs the column.
    const int column = m_impl->editColumn;
    QTreeView::closeEditor(editor, hint);
    if (editor == m_impl->cellEditorWidget)
        m_impl->cellEditor.reset();
    if (editor == m_impl->editor) {
        // Cleared before DoEdited runs, so an OnEdited handler sees IsEditing() as false.
        m_impl->editor = nullptr;
        m_impl->editColumn = -1;
        EventBoundary::Run([&] { DoEdited(column); });
    }
}
