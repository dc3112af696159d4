// In-place editors of the grid view: the column's editor description picks the system's
// edit control for the cell (button, mask, nullable date and time, look-up combo, memo
// popup, time span); text cells keep the kit's plain line edit and check boxes toggle in
// place.
#include "Komponenten/Controls/QorCellEditors.h"
#include "Komponenten/Controls/QorDBControls.Date.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBControls.Memo.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/Controls/QorTimeEdit.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/grid/GridCellEditorFactory.h"
#include "platform/ui/EventBoundary.h"
#include "platform/widgets/EditMask.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>

namespace {

// Enter in the cell commits a value that converts; one that does not keeps the editor
// open with its error icon. The edit controls' own Enter handling never sees the key.
class TEnterFilter final : public QObject
{
public:
    explicit TEnterFilter(std::function<void()> enter) : m_enter(std::move(enter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ControlModifier)) {
                m_enter();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_enter;
};

// The value travels through the kit edit's edit value; a text that does not convert
// writes nothing.
class TKitCellEditor final : public TGridCellEditor
{
public:
    explicit TKitCellEditor(TKitEdit* edit, bool readOnlyValue = false)
        : m_edit(edit), m_readOnlyValue(readOnlyValue), m_guard(std::make_unique<TEnterFilter>([this] {
              // An untouched editor commits without reading its text back.
              if (m_readOnlyValue || Untouched() || m_edit->PostEditValue())
                  if (OnCommit)
                      OnCommit();
          }))
    {
        edit->installEventFilter(m_guard.get());
    }
    QWidget* Widget() const override { return m_edit; }
    void SetValue(const QVariant& value) override
    {
        m_original = value;
        m_edit->SetEditValue(value);
        m_edit->setModified(false);
    }
    QVariant Value(bool& ok) override
    {
        // A memo's lines are edited in its window, never in the cell; and an editor the
        // user left as it was gives the value back untouched (it may show less than the
        // value holds, a date-time without its seconds, say).
        if (m_readOnlyValue || Untouched()) {
            ok = true;
            return m_original;
        }
        ok = m_edit->PostEditValue();
        return m_edit->EditValue();
    }

private:
    // Nothing typed and nothing picked since the value came in.
    bool Untouched() const
    {
        const QVariant shown = m_edit->EditValue();
        const bool typed = m_edit->isModified() || m_edit->ModifiedAfterEnter();
        return !typed && shown == m_original && shown.isNull() == m_original.isNull();
    }

public:

private:
    QPointer<TKitEdit> m_edit;
    bool m_readOnlyValue;
    QVariant m_original;
    std::unique_ptr<TEnterFilter> m_guard; // goes with the adapter, and its filter with it
};

class TLookupCellEditor final : public TGridCellEditor
{
public:
    explicit TLookupCellEditor(TQorLookupEdit* edit) : m_edit(edit), m_guard(std::make_unique<QObject>())
    {
        QObject::connect(edit, &TLookupCombo::Committed, m_guard.get(), [this](const QVariant&) {
            if (OnCommit)
                OnCommit();
        });
    }
    QWidget* Widget() const override { return m_edit; }
    void SetValue(const QVariant& value) override { m_edit->SetEditValue(value); }
    QVariant Value(bool& ok) override
    {
        ok = true;
        return m_edit->EditValue();
    }

private:
    QPointer<TQorLookupEdit> m_edit;
    std::unique_ptr<QObject> m_guard;
};

// A pick list (the stored combo box): the typed or picked text is the value.
class TPickCellEditor final : public TGridCellEditor
{
public:
    explicit TPickCellEditor(TPickCombo* combo) : m_combo(combo), m_guard(std::make_unique<QObject>())
    {
        QObject::connect(combo, &TPickCombo::Committed, m_guard.get(), [this](const QVariant&) {
            if (OnCommit)
                OnCommit();
        });
    }
    QWidget* Widget() const override { return m_combo; }
    void SetValue(const QVariant& value) override
    {
        m_original = value;
        m_combo->SetEditValue(value);
        m_startText = m_combo->currentText();
    }
    QVariant Value(bool& ok) override
    {
        ok = true;
        return m_combo->currentText() == m_startText ? m_original : m_combo->EditValue();
    }

private:
    QPointer<TPickCombo> m_combo;
    QVariant m_original;
    QString m_startText;
    std::unique_ptr<QObject> m_guard;
};

QIcon ButtonIcon(const QString& kind)
{
    QStyle* style = QApplication::style();
    if (kind.compare(QLatin1String("down"), Qt::CaseInsensitive) == 0)
        return style->standardIcon(QStyle::SP_ArrowDown);
    if (kind.compare(QLatin1String("ellipsis"), Qt::CaseInsensitive) == 0)
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    return style->standardIcon(QStyle::SP_DialogOkButton);
}

// The visible buttons of the description, each clicking with its index in the description.
void AddButtons(TKitEdit* edit, const TGridEditorDescription& d, const std::function<void(int)>& click)
{
    const QVariantList buttons = d.Properties.value(QStringLiteral("Buttons")).toList();
    for (int i = 0; i < buttons.size(); ++i) {
        const QVariantMap b = buttons[i].toMap();
        if (!b.value(QStringLiteral("Visible"), true).toBool())
            continue;
        const QString kind = b.value(QStringLiteral("Kind")).toString();
        const int index = edit->AddButton(ButtonIcon(kind), kind);
        QObject::connect(edit, &TKitEdit::ButtonClicked, edit, [i, index, click](int clicked) {
            if (clicked == index)
                EventBoundary::Run([&] { click(i); });
        });
    }
}

TQorEdit* PlainEdit(const TGridEditorDescription& d, QWidget* parent)
{
    auto* edit = new TQorEdit(parent);
    const QString charCase = d.Properties.value(QStringLiteral("CharCase")).toString();
    edit->SetCharCase(charCase.compare(QLatin1String("upper"), Qt::CaseInsensitive) == 0   ? ecUpperCase
                      : charCase.compare(QLatin1String("lower"), Qt::CaseInsensitive) == 0 ? ecLowerCase
                                                                                           : ecNormal);
    edit->setFrame(false);
    return edit;
}

} // namespace

void TQorGridView::ClickEditButton(const TGridColumn& column, int buttonIndex)
{
    const QVariantMap& p = column.Editor.Properties;
    if (const auto code = reinterpret_cast<TQorColumnHandler::TButtonClickCode>(
            quintptr(p.value(QStringLiteral("OnButtonClickCode")).toULongLong()))) {
        code(p.value(QStringLiteral("OnButtonClickObject")).value<QObject*>(), this, buttonIndex);
        return;
    }
    if (OnEditButtonClick)
        OnEditButtonClick(*this, column, buttonIndex);
}

namespace {

using TRequest = TGridCellEditorRequest;

std::unique_ptr<TGridCellEditor> ButtonEditor(const TRequest& r)
{
    TQorEdit* edit = PlainEdit(r.Editor, r.Parent);
    AddButtons(edit, r.Editor, r.Click);
    return std::make_unique<TKitCellEditor>(edit);
}

std::unique_ptr<TGridCellEditor> MaskEditor(const TRequest& r)
{
    const TGridEditorDescription& d = r.Editor;
    TQorEdit* edit = PlainEdit(d, r.Parent);
    const QString mask = d.Properties.value(QStringLiteral("EditMask")).toString();
    if (d.Properties.value(QStringLiteral("MaskKind")).toString().compare(QLatin1String("regex"), Qt::CaseInsensitive) == 0)
        EditMask::ApplyRegEx(edit, mask);
    else if (!mask.isEmpty())
        EditMask::ApplyOriginal(edit, mask);
    AddButtons(edit, d, r.Click);
    return std::make_unique<TKitCellEditor>(edit);
}

std::unique_ptr<TGridCellEditor> DateEditor(const TRequest& r, TDateEdit::TKind kind)
{
    auto* edit = new TQorDateEdit(r.Parent);
    edit->SetKind(kind);
    edit->setFrame(false);
    return std::make_unique<TKitCellEditor>(edit);
}

// A date-time field edits date and time unless the column asks for the day alone.
std::unique_ptr<TGridCellEditor> DateTimeEditor(const TRequest& r)
{
    return DateEditor(r, r.Editor.Properties.value(QStringLiteral("DateOnly")).toBool() ? TDateEdit::dkDate
                                                                                          : TDateEdit::dkDateTime);
}

std::unique_ptr<TGridCellEditor> TimeSpanEditor(const TRequest& r)
{
    auto* edit = new TQorTimeEdit(r.Parent);
    edit->setFrame(false);
    return std::make_unique<TKitCellEditor>(edit);
}

// The cell shows the text; its lines are edited in the memo window (button or Ctrl+Enter).
std::unique_ptr<TGridCellEditor> MemoEditor(const TRequest& r)
{
    const TGridEditorDescription& d = r.Editor;
    TQorEdit* edit = PlainEdit(d, r.Parent);
    edit->setReadOnly(true);
    TGridEditorDescription withButton = d;
    QVariantList buttons = d.Properties.value(QStringLiteral("Buttons")).toList();
    if (buttons.isEmpty()) {
        buttons << QVariantMap{{QStringLiteral("Kind"), QStringLiteral("ellipsis")}};
        withButton.Properties.insert(QStringLiteral("Buttons"), buttons);
    }
    AddButtons(edit, withButton, [click = r.Click, memoWindow = r.MemoWindow, buttons](int index) {
        // The ellipsis opens the memo window; the other buttons run their handler.
        if (buttons.value(index).toMap().value(QStringLiteral("Kind")).toString().compare(
                QLatin1String("ellipsis"), Qt::CaseInsensitive) != 0)
            click(index);
        else if (memoWindow)
            memoWindow();
    });
    return std::make_unique<TKitCellEditor>(edit, true);
}

std::unique_ptr<TGridCellEditor> LookupEditor(const TRequest& r)
{
    const TGridEditorDescription& d = r.Editor;
    auto* edit = new TQorLookupEdit(r.Parent);
    edit->SetKeyFieldName(d.Properties.value(QStringLiteral("KeyFieldNames")).toString());
    edit->SetListFieldName(d.Properties.value(QStringLiteral("ListFieldNames")).toString());
    edit->SetListSource(qobject_cast<TDataSource*>(d.Properties.value(QStringLiteral("ListSource")).value<QObject*>()));
    return std::make_unique<TLookupCellEditor>(edit);
}

std::unique_ptr<TGridCellEditor> CalcEditor(const TRequest& r)
{
    auto* edit = new TCalcEdit(r.Parent);
    edit->setFrame(false);
    AddButtons(edit, r.Editor, r.Click);
    return std::make_unique<TKitCellEditor>(edit);
}

std::unique_ptr<TGridCellEditor> ComboEditor(const TRequest& r)
{
    auto* combo = new TPickCombo(r.Parent);
    combo->setEditable(true);
    combo->addItems(r.Editor.Properties.value(QStringLiteral("Items")).toStringList());
    return std::make_unique<TPickCellEditor>(combo);
}

// A picture or a progress bar is shown, not typed: the cell opens read only and writes
// nothing.
std::unique_ptr<TGridCellEditor> ShownOnlyEditor(const TRequest& r)
{
    TQorEdit* edit = PlainEdit(r.Editor, r.Parent);
    edit->setReadOnly(true);
    return std::make_unique<TKitCellEditor>(edit, true);
}

// The system's edit controls join the one cell-editor factory when this library loads.
// Text (and every kind without an entry) keeps the view's plain line edit.
const bool registered = [] {
    using F = TGridCellEditorFactory;
    namespace K = GridEditorKind;
    F::Register(K::Button, ButtonEditor);
    F::Register(K::Mask, MaskEditor);
    F::Register(K::Date, [](const TRequest& r) { return DateEditor(r, TDateEdit::dkDate); });
    F::Register(K::Date, DateTimeEditor, ftDateTime);
    F::Register(K::Date, DateTimeEditor, ftTimeStamp);
    F::Register(K::Date, [](const TRequest& r) { return DateEditor(r, TDateEdit::dkTime); }, ftTime);
    F::Register(K::Time, [](const TRequest& r) { return DateEditor(r, TDateEdit::dkTime); });
    F::Register(K::TimeSpan, TimeSpanEditor);
    F::Register(K::Memo, MemoEditor);
    F::Register(K::Blob, MemoEditor);
    F::Register(K::Lookup, LookupEditor);
    F::Register(K::Calc, CalcEditor);
    F::Register(K::Combo, ComboEditor);
    F::Register(K::Image, ShownOnlyEditor);
    F::Register(K::Progress, ShownOnlyEditor);
    return true;
}();

} // namespace

std::unique_ptr<TGridCellEditor> QorCellEditors::Create(const TGridEditorDescription& d, TField* field, QWidget* parent,
                                                        const std::function<void(int)>& click,
                                                        const std::function<void()>& memoWindow,
                                                        const QString& columnName,
                                                        const std::function<void(const QString&)>& log)
{
    Q_UNUSED(registered);
    return TGridCellEditorFactory::Create(TGridCellEditorRequest{d, field, parent, columnName, click, memoWindow, log});
}

std::unique_ptr<TGridCellEditor> TQorGridView::CreateCellEditor(const TGridColumn& column,
                                                                const TGridEditorDescription& d, TField* field,
                                                                QWidget* parent)
{
    const QString columnName = column.Name;
    // Columns move while a button runs: the column is looked up by its name.
    auto find = [this, columnName]() -> const TGridColumn* {
        for (int i = 0; i < ColumnCount(); ++i)
            if (Column(i).Name == columnName)
                return &Column(i);
        return nullptr;
    };
    return QorCellEditors::Create(
        d, field, parent,
        [this, find](int index) {
            if (const TGridColumn* c = find())
                ClickEditButton(*c, index);
        },
        [this, find] {
            if (const TGridColumn* c = find(); c && OnBlobInitPopup)
                OnBlobInitPopup(this, *c);
        },
        column.Name.isEmpty() ? column.FieldName : column.Name, [this](const QString& text) { Log(text); });
}
