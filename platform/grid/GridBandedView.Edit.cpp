// In-place editing in the banded grid view: the editor of the focused cell (the factory's or
// the plain line edit), what it writes back (nothing when the value is unchanged), and its keys.
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridBandedView.Private.h"
#include "platform/grid/GridCellEditorFactory.h"
#include "platform/grid/GridStoreEnvelope.h"
#include "platform/grid/GridValueText.h"
#include "platform/grid/GridFilterWidgets.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/ValueCompare.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/PlainText.h"
#include "platform/widgets/KitControls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

namespace {

// The plain editor's text when it opened, kept on the editor itself.
constexpr const char* kEditStartText = "qorEditStartText";

} // namespace

bool TGridBandedView::Editing() const { return m_impl->editing.editor != nullptr; }

int TGridBandedView::EditColumn() const { return m_impl->editing.column; }

int TGridBandedView::EditRow() const { return m_impl->editing.row; }

const TGridEditorDescription& TGridBandedView::EditorFor(const TGridColumn& column, int recordIndex) const
{
    auto& self = const_cast<TGridBandedView&>(*this);
    if (column.OnGetProperties)
        if (const TGridEditorDescription* d = column.OnGetProperties(self, column, recordIndex))
            return *d;
    if (OnGetProperties)
        if (const TGridEditorDescription* d = self.OnGetProperties(self, column, recordIndex))
            return *d;
    return column.Editor;
}

QWidget* TGridBandedView::Editor() const
{
    return m_impl->editing.editor;
}

bool TGridBandedView::ShowEditor()
{
    const int row = m_impl->controller->FocusedRow();
    const TGridRowInfo info = m_impl->controller->RowInfo(row);
    if (!m_impl->options.Editing || info.IsGroup() || row < 0 || m_impl->focusedColumn < 0)
        return false;
    TGridColumn& column = Column(m_impl->focusedColumn);
    TField* field = m_impl->controller->Field(column.FieldName);
    TDataSet* ds = m_impl->controller->DataSet();
    const TGridEditorDescription& editor = EditorFor(column, info.RecordIndex);
    if (!field || !ds || editor.ReadOnly || field->ReadOnly() || !ds->CanModify() || !column.Focusable || !column.Editable)
        return false;
    if (editor.Kind == GridEditorKind::Check) { // toggles in place, no editor window
        if (ds->State() != dsEdit && ds->State() != dsInsert)
            ds->Edit();
        field->SetValue(!field->Value().toBool());
        if (editor.ImmediatePost)
            ds->Post();
        return true;
    }
    const QRect rect = CellRect(row, m_impl->focusedColumn);
    if (rect.isEmpty())
        return false;
    if (std::unique_ptr<TGridCellEditor> cell = CreateCellEditor(column, editor, field, viewport()))
        return ShowCellEditor(std::move(cell), row, rect, field->Value());
    auto* edit = new QLineEdit(viewport());
    // The exact form of the value (every digit, a four-digit year, seconds): a text the
    // user leaves as it is reads back to the same value, and is not written at all.
    const QString startText = GridValueText::EditText(field->Value(), field->DataType());
    edit->setText(startText);
    edit->setProperty(kEditStartText, startText);
    edit->setGeometry(rect);
    edit->setFrame(false);
    m_impl->editing.editor = edit;
    m_impl->editing.row = row;
    m_impl->editing.column = m_impl->focusedColumn;
    // The first typed change puts the record into edit state, as any data-aware edit does.
    ConnectGuarded(edit, &QLineEdit::textEdited, this, [this] {
        TDataSet* ds = m_impl->controller->DataSet();
        TDataSource* source = m_impl->controller->DataSource();
        if (ds && source && source->AutoEdit() && ds->State() != dsEdit && ds->State() != dsInsert)
            ds->Edit();
    });
    ConnectGuarded(edit, &QLineEdit::returnPressed, this, [this] {
        HideEditor(true);
        setFocus();
    });
    edit->installEventFilter(this);
    if (OnInitEdit)
        OnInitEdit(*this, edit);
    edit->show();
    edit->setFocus();
    edit->selectAll();
    return true;
}

std::unique_ptr<TGridCellEditor> TGridBandedView::CreateCellEditor(const TGridColumn&, const TGridEditorDescription&,
                                                                   TField*, QWidget*)
{
    return nullptr;
}

bool TGridBandedView::ShowCellEditor(std::unique_ptr<TGridCellEditor> cell, int row, const QRect& rect, const QVariant& value)
{
    QWidget* widget = cell->Widget();
    if (!widget)
        return false;
    m_impl->editing.cell = std::move(cell);
    m_impl->editing.cell->SetValue(value);
    m_impl->editing.cell->OnCommit = [this] {
        EventBoundary::Run([this] {
            HideEditor(true);
            setFocus();
        });
    };
    widget->setGeometry(rect);
    m_impl->editing.editor = widget;
    m_impl->editing.row = row;
    m_impl->editing.column = m_impl->focusedColumn;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Typed edits: the first change puts the record into edit state.
        ConnectGuarded(edit, &QLineEdit::textEdited, this, [this] {
            TDataSet* ds = m_impl->controller->DataSet();
            TDataSource* source = m_impl->controller->DataSource();
            if (ds && source && source->AutoEdit() && ds->State() != dsEdit && ds->State() != dsInsert)
                ds->Edit();
        });
    }
    widget->installEventFilter(this);
    if (OnInitEdit)
        OnInitEdit(*this, widget);
    widget->show();
    widget->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    return true;
}

void TGridBandedView::CommitEditor()
{
    if (m_impl->editing.cell && m_impl->editing.column >= 0) {
        TDataSet* ds = m_impl->controller->DataSet();
        TGridColumn& column = Column(m_impl->editing.column);
        TField* field = m_impl->controller->Field(column.FieldName);
        if (!ds || !field)
            return;
        bool ok = true;
        const QVariant value = m_impl->editing.cell->Value(ok);
        if (!ok)
            throw EGridError(QStringLiteral("%1: the entered text is no valid value").arg(column.FieldName));
        if (value == field->Value() && value.isNull() == field->Value().isNull())
            return; // unchanged: the record stays as it is
        if (ds->State() != dsEdit && ds->State() != dsInsert)
            ds->Edit();
        if (value.isNull())
            field->Clear();
        else
            field->SetValue(value);
        if (EditorFor(column, m_impl->controller->RowInfo(m_impl->editing.row).RecordIndex).ImmediatePost)
            ds->Post();
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(m_impl->editing.editor);
    TDataSet* ds = m_impl->controller->DataSet();
    if (!edit || !ds || m_impl->editing.column < 0)
        return;
    TGridColumn& column = Column(m_impl->editing.column);
    TField* field = m_impl->controller->Field(column.FieldName);
    if (!field)
        return;
    const QString text = edit->text();
    if (text == edit->property(kEditStartText).toString())
        return; // unchanged: no edit state, nothing posted
    const std::optional<QVariant> value = GridValueText::Parse(text, field->DataType());
    if (!value)
        throw EGridError(QStringLiteral("'%1' ist kein gültiger Wert für das Feld \"%2\"").arg(text, field->DisplayLabel()));
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    if (value->isNull())
        field->Clear();
    else
        field->SetValue(*value);
    if (EditorFor(column, m_impl->controller->RowInfo(m_impl->editing.row).RecordIndex).ImmediatePost)
        ds->Post();
}

void TGridBandedView::HideEditor(bool post)
{
    if (!m_impl->editing.editor)
        return;
    QWidget* editor = m_impl->editing.editor;
    m_impl->editing.editor = nullptr; // first: committing may scroll, which hides the editor again
    if (post) {
        // A text that does not read keeps the editor open with what was typed; the error
        // travels on to the caller and nothing is written.
        m_impl->editing.editor = editor;
        CommitEditor();
        m_impl->editing.editor = nullptr;
    }
    editor->hide();
    editor->deleteLater();
    EditorClosed(editor, post);
    m_impl->editing.cell.reset(); // the widget itself goes with TDrop
    m_impl->editing.row = -1;
    m_impl->editing.column = -1;
    viewport()->update();
}

bool TGridBandedView::EditKeyDown(QWidget*, QKeyEvent&)
{
    return false;
}

void TGridBandedView::EditKeyUp(QWidget*, QKeyEvent&) {}

void TGridBandedView::EditorClosed(QWidget*, bool) {}

bool TGridBandedView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_impl->editing.editor && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        bool consumed = false;
        EventBoundary::Run([&] {
            auto& key = static_cast<QKeyEvent&>(*event);
            if (event->type() == QEvent::KeyPress)
                consumed = EditKeyDown(m_impl->editing.editor, key);
            else
                EditKeyUp(m_impl->editing.editor, key);
        });
        if (consumed)
            return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}
