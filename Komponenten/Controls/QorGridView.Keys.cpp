// Keys of the grid view's in-place editor: Ctrl+Enter opens the memo window of a blob or
// memo cell, keyboard shortcuts insert their texts into text cells, F5 brings back the
// value last entered in the column, and a cell's value is remembered once when its editor
// closes with a posted value (never that of a password cell).
#include "Komponenten/Controls/QorGridView.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/core/VirtualKeys.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/ValueCompare.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

bool IsPasswordCell(const TGridColumn& column, const QWidget* editor)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(editor); edit && edit->echoMode() != QLineEdit::Normal)
        return true;
    const QVariantMap& p = column.Editor.Properties;
    return column.Editor.Kind == u"password" || !p.value(QStringLiteral("PasswordChar")).toString().isEmpty()
        || p.value(QStringLiteral("EchoMode")).toString().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
}

bool IsBlobKind(const TGridEditorDescription& editor)
{
    return editor.Kind == u"blob" || editor.Kind == u"memo";
}

} // namespace

QString TQorGridView::CellValueKey(const TGridColumn& column) const
{
    return ModuleName() + u'~' + objectName() + u'~' + (column.Name.isEmpty() ? column.FieldName : column.Name);
}

bool TQorGridView::EditKeyDown(QWidget* editor, QKeyEvent& event)
{
    const int column = EditColumn();
    if (column < 0)
        return false;
    const TGridColumn& c = Column(column);
    if ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && (event.modifiers() & Qt::ControlModifier)) {
        if (!IsBlobKind(EditorFor(c, DataController().FocusedRecordIndex())))
            return false;
        if (!m_memoForm)
            m_memoForm = QorDBControls::CreateMemoForm(this);
        if (OnBlobInitPopup)
            OnBlobInitPopup(this, c);
        return true;
    }
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit || IsPasswordCell(c, editor))
        return false;
    const int vk = VirtualKeys::VirtualKeyFromQtKey(event.key(), event.modifiers());
    if (vk <= 0 || vk == VirtualKeys::VK_F5)
        return false;
    // The text goes into the editor only: the editor posts it like typed text.
    return QorDBControls::InsertShortcutText(edit, vk, event.modifiers());
}

void TQorGridView::EditKeyUp(QWidget* editor, QKeyEvent& event)
{
    const int column = EditColumn();
    if (column < 0 || event.key() != Qt::Key_F5)
        return;
    const TGridColumn& c = Column(column);
    TDataSource* source = DataSource();
    TDataSet* ds = DataController().DataSet();
    TField* field = DataController().Field(c.FieldName);
    if (!source || !source->AutoEdit() || !ds || !field || IsPasswordCell(c, editor))
        return;
    const QString key = CellValueKey(c);
    if (!TavrinCommon::ExistsLastVal(key))
        return; // nothing remembered: the cell keeps its value
    const QString text = TavrinCommon::LoadLastVal(key);
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    if (text.isEmpty() && !ValueCompare::IsText(field->DataType()))
        field->Clear();
    else
        field->SetAsString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text); // the editor posts its text: it must be the value just loaded
        edit->selectAll();
    }
}

void TQorGridView::EditorClosed(QWidget* editor, bool posted)
{
    const int column = EditColumn();
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!posted || column < 0 || !edit || !DM1)
        return;
    const TGridColumn& c = Column(column);
    if (IsPasswordCell(c, editor))
        return;
    try {
        TavrinCommon::SaveLastVal(CellValueKey(c), edit->text(), true);
    } catch (const std::exception& e) {
        // A value that cannot be remembered is no reason to lose the edit.
        TDM1::LogEvent(QStringLiteral("TQorGridView.EditorClosed"), e);
    }
}

TAbstractMemoForm* TQorGridView::MemoForm() const
{
    return m_memoForm;
}
