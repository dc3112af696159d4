// The editing controller: the editor of the focused cell (the factory's or the plain line
// edit), what it writes back (nothing when the value is unchanged), and its keys.
#include "platform/grid/GridEditController.h"
#include "platform/grid/GridBandedView.Private.h"
#include "platform/grid/GridCellEditorFactory.h"
#include "platform/grid/GridValueText.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/EventBoundary.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The plain editor's text when it opened, kept on the editor itself.
constexpr const char* kEditStartText = "qorEditStartText";

// The first typed change puts the record into edit state, as any data-aware edit does.
void EditOnFirstChange(TGridDataController& controller)
{
    TDataSet* ds = controller.DataSet();
    TDataSource* source = controller.DataSource();
    if (ds && source && source->AutoEdit() && ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
}

} // namespace

TGridEditController::TGridEditController(TGridBandedView& view) : m_view(view) {}

TGridEditController::~TGridEditController() = default;

bool TGridEditController::Show()
{
    TGridBandedView::TPrivate& d = *m_view.m_impl;
    TGridDataController& controller = *d.controller;
    const int row = controller.FocusedRow();
    const TGridRowInfo info = controller.RowInfo(row);
    if (!d.options.Editing || info.IsGroup() || row < 0 || d.focusedColumn < 0)
        return false;
    TGridColumn& column = m_view.Column(d.focusedColumn);
    TField* field = controller.Field(column.FieldName);
    TDataSet* ds = controller.DataSet();
    const TGridEditorDescription& editor = m_view.EditorFor(column, info.RecordIndex);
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
    const QRect rect = m_view.CellRect(row, d.focusedColumn);
    if (rect.isEmpty())
        return false;
    if (std::unique_ptr<TGridCellEditor> cell = m_view.CreateCellEditor(column, editor, field, m_view.viewport()))
        return ShowCell(std::move(cell), row, rect, field->Value());
    auto* edit = new QLineEdit(m_view.viewport());
    // The exact form of the value (every digit, a four-digit year, seconds): a text the
    // user leaves as it is reads back to the same value, and is not written at all.
    const QString startText = GridValueText::EditText(field->Value(), field->DataType());
    edit->setText(startText);
    edit->setProperty(kEditStartText, startText);
    edit->setGeometry(rect);
    edit->setFrame(false);
    m_editor = edit;
    m_row = row;
    m_column = d.focusedColumn;
    ConnectGuarded(edit, &QLineEdit::textEdited, &m_view, [&controller] { EditOnFirstChange(controller); });
    ConnectGuarded(edit, &QLineEdit::returnPressed, &m_view, [this] {
        Hide(true);
        m_view.setFocus();
    });
    edit->installEventFilter(&m_view);
    if (m_view.OnInitEdit)
        m_view.OnInitEdit(m_view, edit);
    edit->show();
    edit->setFocus();
    edit->selectAll();
    return true;
}

bool TGridEditController::ShowCell(std::unique_ptr<TGridCellEditor> cell, int row, const QRect& rect, const QVariant& value)
{
    QWidget* widget = cell->Widget();
    if (!widget)
        return false;
    m_cell = std::move(cell);
    m_cell->SetValue(value);
    m_cell->OnCommit = [this] {
        EventBoundary::Run([this] {
            Hide(true);
            m_view.setFocus();
        });
    };
    widget->setGeometry(rect);
    m_editor = widget;
    m_row = row;
    m_column = m_view.m_impl->focusedColumn;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        TGridDataController& controller = *m_view.m_impl->controller;
        ConnectGuarded(edit, &QLineEdit::textEdited, &m_view, [&controller] { EditOnFirstChange(controller); });
    }
    widget->installEventFilter(&m_view);
    if (m_view.OnInitEdit)
        m_view.OnInitEdit(m_view, widget);
    widget->show();
    widget->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    return true;
}

void TGridEditController::Commit()
{
    TGridDataController& controller = *m_view.m_impl->controller;
    TDataSet* ds = controller.DataSet();
    if (!ds || m_column < 0)
        return;
    TGridColumn& column = m_view.Column(m_column);
    TField* field = controller.Field(column.FieldName);
    if (!field)
        return;
    QVariant value;
    if (m_cell) {
        bool ok = true;
        value = m_cell->Value(ok);
        if (!ok)
            throw EGridError(QStringLiteral("%1: der eingegebene Text ist kein gültiger Wert").arg(column.FieldName));
        if (value == field->Value() && value.isNull() == field->Value().isNull())
            return; // unchanged: the record stays as it is
    } else {
        auto* edit = qobject_cast<QLineEdit*>(m_editor);
        if (!edit)
            return;
        const QString text = edit->text();
        if (text == edit->property(kEditStartText).toString())
            return; // unchanged: no edit state, nothing posted
        const std::optional<QVariant> parsed = GridValueText::Parse(text, field->DataType());
        if (!parsed)
            throw EGridError(QStringLiteral("'%1' ist kein gültiger Wert für das Feld \"%2\"").arg(text, field->DisplayLabel()));
        value = *parsed;
    }
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    if (value.isNull())
        field->Clear();
    else
        field->SetValue(value);
    if (m_view.EditorFor(column, controller.RowInfo(m_row).RecordIndex).ImmediatePost)
        ds->Post();
}

void TGridEditController::Hide(bool post)
{
    if (!m_editor)
        return;
    QWidget* editor = m_editor;
    m_editor = nullptr; // first: committing may scroll, which hides the editor again
    if (post) {
        // A text that does not read keeps the editor open with what was typed; the error
        // travels on to the caller and nothing is written.
        m_editor = editor;
        Commit();
        m_editor = nullptr;
    }
    editor->hide();
    editor->deleteLater();
    m_view.EditorClosed(editor, post);
    m_cell.reset(); // the widget itself goes with deleteLater
    m_row = -1;
    m_column = -1;
    m_view.viewport()->update();
}

bool TGridEditController::FilterKey(QObject* watched, QEvent* event)
{
    if (watched != m_editor || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    bool consumed = false;
    EventBoundary::Run([&] {
        auto& key = static_cast<QKeyEvent&>(*event);
        if (event->type() == QEvent::KeyPress)
            consumed = m_view.EditKeyDown(m_editor, key);
        else
            m_view.EditKeyUp(m_editor, key);
    });
    return consumed;
}
