/*
 * Turns a form description stored as text into a modal input dialog and returns the entries as
 * name=value lines. The text is parsed into a node tree, CheckTree tests it against the permitted
 * classes before a widget exists, and TFormReader then builds the controls inside a TRuntimeForm.
 * ExecuteRTF runs the whole path: load, build, fill in start values, show, and collect the results
 * after OK. ValueControls decides which widgets count as inputs; reading, filling and password
 * masking all rely on it. Failures detected here are thrown as ERuntimeFormError.
 */
#include "outside/Heskel280/URuntimeForm.h"

#include "Komponenten/TavrinUtils.ControlValues.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "platform/stream/FormStream.h"
#include "platform/stream/FormText.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

// QAbstractSpinBox also covers Qt's date and time edits, which derive from it.
bool IsValueControl(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QCheckBox*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w);
}

// Matches part of a name in either spelling and any case, so edUserPassword and PASSWORT2 both
// count.
bool IsPasswordName(const QString& name)
{
    return name.contains(QLatin1String("password"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("passwort"), Qt::CaseInsensitive);
}

// Being noreturn, it lets BoolValue end on a call to it without a return value.
[[noreturn]] void Refuse(const QString& what, int line, const QString& message)
{
    throw ERuntimeFormError(QStringLiteral("Laufzeitformular %1, Zeile %2: %3").arg(what).arg(line).arg(message));
}

// The names a stored root may carry: it is always read into the runtime window.
bool IsRootClass(const QString& name)
{
    static const QStringList roots{QStringLiteral("TRuntimeForm"), QStringLiteral("TForm"),
                                   QStringLiteral("TQorBaseForm"), QStringLiteral("TfrmToDesignBase")};
    return roots.contains(name, Qt::CaseInsensitive);
}

// The Has flags separate "not given" from a given value; only properties present in the text are
// applied once the widgets exist.
struct TShownState
{
    bool HasVisible = false;
    bool Visible = true;
    bool HasEnabled = false;
    bool Enabled = true;
};

bool BoolValue(const FormText::TPropertyNode& p, const QString& what)
{
    // Only a bare identifier counts, in any case. A value of another kind is refused even if it
    // reads like True.
    if (p.value.kind == FormText::TValue::Ident) {
        if (p.value.text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (p.value.text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
    }
    Refuse(what, p.line, QStringLiteral("%1: True oder False erwartet").arg(p.name));
}

// Checks every object of the tree before anything is built: allowed classes only, plain
// objects only; takes Visible and Enabled (which the widgets do not stream) out of the
// nodes into `shown`.
void CheckTree(FormText::TObjectNode& node, const QString& what, QHash<QString, TShownState>& shown, int depth)
{
    // The root is not examined here; CreateFromText has done that. The tree is changed in place,
    // so the reader later gets nodes without Visible and Enabled.
    const QStringList allowed = URuntimeForm::AllowedClasses();
    for (FormText::TObjectNode& child : node.children) {
        if (child.kind != FormText::TObjectNode::Object)
            Refuse(what, child.line, QStringLiteral("\"%1\": nur \"object\"-Blöcke sind erlaubt").arg(child.name));
        // A listed class must also be registered. Testing both here gives an error with the line
        // of the block, before anything is built.
        if (!allowed.contains(child.className, Qt::CaseInsensitive) || !ClassRegistry::FindClass(child.className))
            Refuse(what, child.line, QStringLiteral("die Klasse \"%1\" ist in Laufzeitformularen nicht erlaubt")
                                         .arg(child.className));
        // Shown states, start values and results are all addressed by name, so a nameless control
        // could not be reached.
        if (child.name.isEmpty())
            Refuse(what, child.line, QStringLiteral("ein Steuerelement der Klasse \"%1\" hat keinen Namen")
                                         .arg(child.className));
        // A block with Visible = False and no Enabled gives HasVisible true, Visible false and
        // HasEnabled false; its enabled state is then left alone.
        TShownState state;
        std::vector<FormText::TPropertyNode> kept;
        for (const FormText::TPropertyNode& p : child.properties) {
            if (p.name.compare(QLatin1String("Visible"), Qt::CaseInsensitive) == 0) {
                state.HasVisible = true;
                state.Visible = BoolValue(p, what);
            } else if (p.name.compare(QLatin1String("Enabled"), Qt::CaseInsensitive) == 0) {
                state.HasEnabled = true;
                state.Enabled = BoolValue(p, what);
            } else {
                kept.push_back(p);
            }
        }
        child.properties = std::move(kept);
        if (state.HasVisible || state.HasEnabled)
            shown.insert(child.name.toLower(), state);
        CheckTree(child, what, shown, depth + 1);
    }
}

} // namespace

// ------------------------------------------------------------------------ TRuntimeForm

TRuntimeForm::TRuntimeForm(QObject* owner, QWidget* parent)
    : TQorBaseForm(owner, parent)
{
    SetBorderStyle(bsDialog);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    // The buttons take the names the answerer assigns to their modal results.
    m_ok->setObjectName(UQorDialogAnswerer::ButtonName(mrOk));
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setObjectName(UQorDialogAnswerer::ButtonName(mrCancel));
    connect(m_ok, &QPushButton::clicked, this, [this] { OkClick(m_ok); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { CancelClick(m_cancel); });
}

void TRuntimeForm::OkClick(QObject*)
{
    SetModalResult(mrOk);
}

void TRuntimeForm::CancelClick(QObject*)
{
    SetModalResult(mrCancel);
}

QList<QWidget*> TRuntimeForm::ValueControls() const
{
    QList<QWidget*> out;
    // Searches at any depth, so inputs inside panels and group boxes are found too.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || !IsValueControl(w))
            continue;
        // The line edit inside a combo or date edit belongs to its control.
        bool inner = false;
        // The name test alone would not drop these: Qt names the editor inside a spin box
        // qt_spinbox_lineedit. The walk up ends at the form, and panels on the way do not matter.
        for (QWidget* p = w->parentWidget(); p && p != this; p = p->parentWidget())
            if (IsValueControl(p)) {
                inner = true;
                break;
            }
        if (!inner)
            out.append(w);
    }
    return out;
}

QVariant TRuntimeForm::Value(const QString& controlName) const
{
    for (QWidget* w : ValueControls())
        if (w->objectName().compare(controlName, Qt::CaseInsensitive) == 0) {
            QVariant value;
            // When GetControlValue reports failure, line edits and check boxes are read directly.
            // For another kind the value stays as the call left it, and Values writes a null one
            // as empty text.
            if (!TavrinUtils::GetControlValue(value, w)) {
                if (auto* line = qobject_cast<QLineEdit*>(w))
                    value = line->text();
                else if (auto* check = qobject_cast<QCheckBox*>(w))
                    value = check->isChecked();
            }
            return value;
        }
    // An unknown name is an error here, whereas ApplyStartValues passes over it.
    throw ERuntimeFormError(QStringLiteral("Laufzeitformular %1: kein Eingabefeld \"%2\"").arg(RtfId).arg(controlName));
}

QStringList TRuntimeForm::Values() const
{
    QStringList out;
    for (QWidget* w : ValueControls()) {
        const QVariant v = Value(w->objectName());
        QString text;
        // A ticked check box chkAll gives "chkAll=True", a spelling that ApplyStartValues reads
        // back. A null value gives the name and "=" alone.
        if (v.typeId() == QMetaType::Bool)
            text = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else if (!v.isNull())
            text = v.toString();
        out.append(w->objectName() + u'=' + text);
    }
    return out;
}

void TRuntimeForm::ApplyStartValues(const QStringList& startValues)
{
    for (const QString& line : startValues) {
        // Only the first "=" separates: "edFilter=a=b" sets edFilter to "a=b". A line without one
        // is a name with an empty value. The name is trimmed, the value is not.
        const qsizetype eq = line.indexOf(u'=');
        const QString name = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (name.isEmpty())
            continue;
        if (name.compare(QLatin1String("CAPTION"), Qt::CaseInsensitive) == 0) {
            setWindowTitle(value);
            continue;
        }
        if (name.compare(QLatin1String("VisibleControls"), Qt::CaseInsensitive) == 0) {
            // Can only show controls, never hide them. "VisibleControls=edFrom, edTo" shows both,
            // since the parts are trimmed; a part that yields no widget is skipped.
            for (const QString& part : value.split(u',', Qt::SkipEmptyParts)) {
                auto* w = qobject_cast<QWidget*>(Components::FindComponent(this, part.trimmed()));
                if (w)
                    w->setVisible(true);
            }
            continue;
        }
        // Names without a value control of that name are start values for other forms.
        for (QWidget* w : ValueControls())
            if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                // If SetControlValue reports failure, line edits and check boxes are set directly.
                // A check box is ticked by "True" in any case or by "1", and cleared by other
                // text.
                if (!TavrinUtils::SetControlValue(value, w, {}, TavrinUtils::scvAllowAccessToReadOnlyFields)) {
                    if (auto* lineEdit = qobject_cast<QLineEdit*>(w))
                        lineEdit->setText(value);
                    else if (auto* check = qobject_cast<QCheckBox*>(w))
                        check->setChecked(value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
                                          || value == QLatin1String("1"));
                }
                break;
            }
    }
}

void TRuntimeForm::PlaceButtons()
{
    int bottom = 0;
    int right = 0;
    // Direct children only, because geometry() is relative to the parent and nested controls would
    // give misleading positions. Hidden controls count too, so one shown later by VisibleControls
    // does not end up under the buttons.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == m_ok || w == m_cancel)
            continue;
        bottom = qMax(bottom, w->geometry().bottom());
        right = qMax(right, w->geometry().right());
    }
    const QSize ok = m_ok->sizeHint();
    const QSize cancel = m_cancel->sizeHint();
    const int top = bottom + 12;
    // The 36 is two outer margins and the gap, 12 each. With controls reaching right 299 and
    // bottom 199 and buttons of 80 x 25, top is 211 and width max(311, 196) = 311. Cancel then
    // starts at 219 and OK at 127, with 12 between them.
    const int width = qMax(right + 12, ok.width() + cancel.width() + 36);
    m_cancel->setGeometry(width - 12 - cancel.width(), top, cancel.width(), cancel.height());
    m_ok->setGeometry(width - 24 - cancel.width() - ok.width(), top, ok.width(), ok.height());
    // Only enlarges: a bigger size from the form text is kept. In the example the height must be
    // at least 248. this-> is needed because the local width hides the member function.
    resize(qMax(this->width(), width), qMax(height(), top + ok.height() + 12));
}

QString TRTFResult::Value(const QString& name) const
{
    // The first match wins, and a missing name gives a null string instead of an error. Lines
    // without "=" are passed over.
    for (const QString& line : Values) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

// ------------------------------------------------------------------------ URuntimeForm

namespace URuntimeForm {

QStringList AllowedClasses()
{
    // Applied twice: by CheckTree before building and by the reader's OnFindClass while building.
    return {QStringLiteral("TQorLabel"),    QStringLiteral("TQorEdit"),     QStringLiteral("TQorCheckBox"),
            QStringLiteral("TQorPickEdit"), QStringLiteral("TQorDateEdit"), QStringLiteral("TQorMemo"),
            QStringLiteral("TQorPanel"),    QStringLiteral("TQorGroupBox"), QStringLiteral("TQorButton"),
            QStringLiteral("TQorButton2")};
}

std::unique_ptr<TRuntimeForm> CreateFromText(const QString& text, const QString& what)
{
    FormText::TObjectNode tree;
    try {
        tree = FormText::Parse(text);
    } catch (const EFormTextError& e) {
        // Parser errors are rethrown in the form's own error type, keeping their line.
        Refuse(what, e.Line(), QString::fromUtf8(e.what()));
    }
    if (tree.kind != FormText::TObjectNode::Object || !IsRootClass(tree.className))
        Refuse(what, tree.line, QStringLiteral("die Klasse \"%1\" ist kein Laufzeitformular").arg(tree.className));
    QHash<QString, TShownState> shown;
    CheckTree(tree, what, shown, 0);

    std::unique_ptr<TRuntimeForm> form(TForm::Create<TRuntimeForm>(nullptr));
    TFormReader reader;
    const QStringList allowed = AllowedClasses();
    reader.OnFindClass = [&allowed](const QString& name) -> const QMetaObject* {
        // Null for a class outside the list leaves the reader without a class to create.
        return allowed.contains(name, Qt::CaseInsensitive) ? ClassRegistry::FindClass(name) : nullptr;
    };
    // Handlers come only from the runtime window itself.
    reader.OnFindMethod = [&form](const QString&, const QMetaMethod&) -> QObject* { return form.get(); };
    // The root class was checked above; the reader reads into the window made here.
    tree.className = QString::fromLatin1(TRuntimeForm::staticMetaObject.className());
    reader.ReadTree(tree, form.get());
    if (reader.HasErrors()) {
        // Only the first error is reported, with its place in front, for instance "edName.Text:
        // ..." when component and property are both known. The throw also frees the half-built
        // window.
        const TReadError& e = reader.Errors().first();
        QString where = e.property;
        if (e.component && !e.component->objectName().isEmpty())
            where = e.component->objectName() + (where.isEmpty() ? QString() : QString(u'.' + where));
        Refuse(what, e.line, where.isEmpty() ? e.message : QString(where + QStringLiteral(": ") + e.message));
    }
    // Possible only now that the widgets exist. An explicit setVisible(false) lasts when the
    // window itself is shown, so these controls stay hidden until VisibleControls names them.
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        auto* w = qobject_cast<QWidget*>(Components::FindComponent(form.get(), it.key()));
        if (!w)
            continue;
        if (it->HasVisible)
            w->setVisible(it->Visible);
        if (it->HasEnabled)
            w->setEnabled(it->Enabled);
    }
    // Runs after the read and so has the last word on the echo mode of these edits.
    for (QWidget* w : form->ValueControls())
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && IsPasswordName(edit->objectName()))
            edit->setEchoMode(QLineEdit::Password);
    // Comes last, since the positions follow from the finished controls.
    form->PlaceButtons();
    return form;
}

std::unique_ptr<TRuntimeForm> CreateRTF(int rtfId)
{
    // The id as text goes into the messages of CreateFromText, because RtfId is set only after the
    // build succeeded.
    const QString what = QString::number(rtfId);
    if (!DM1)
        throw ERuntimeFormError(QStringLiteral("Laufzeitformular %1: keine Datenbankverbindung").arg(rtfId));
    const TPgResult r = DM1->GetQorDatabase().Select(
        QStringLiteral("SELECT rtf_textdfm FROM runtimeforms WHERE rtf_id = :rtf_id"), {rtfId});
    if (r.RowCount() == 0)
        throw ERuntimeFormError(QStringLiteral("Laufzeitformular %1 nicht gefunden").arg(rtfId));
    const QString text = r.Value(0, 0).toString();
    if (text.trimmed().isEmpty())
        throw ERuntimeFormError(QStringLiteral("Laufzeitformular %1 hat keinen Formulartext").arg(rtfId));
    std::unique_ptr<TRuntimeForm> form = CreateFromText(text, what);
    form->RtfId = rtfId;
    return form;
}

int ShowRTF(TRuntimeForm& form)
{
    TShownDialog record;
    record.Kind = TShownDialogKind::Input;
    record.Caption = form.windowTitle();
    record.Text = QStringLiteral("Laufzeitformular %1").arg(form.RtfId); // never the values
    record.DefaultResult = mrOk;
    record.Buttons.append({form.OkButton()->text(), mrOk, false, {}});
    record.Buttons.append({form.CancelButton()->text(), mrCancel, false, {}});
    // ShowModal is passed as a callback, not called here, so the answerer receives the record
    // before the window opens.
    const int result = UQorDialogAnswerer::Execute(form, record, [&form] { return form.ShowModal(); });
    // A dialog that ends without a result counts as cancelled, so callers never see mrNone.
    return result == mrNone ? int(mrCancel) : result;
}

TRTFResult ExecuteRTF(int rtfId, const QStringList& startValues)
{
    std::unique_ptr<TRuntimeForm> form = CreateRTF(rtfId);
    // Must come before ShowRTF, which copies the window title into its record; a CAPTION line
    // would otherwise be missing there.
    form->ApplyStartValues(startValues);
    TRTFResult result;
    result.ModalResult = ShowRTF(*form);
    // After Cancel the result carries only ModalResult; Values and Sql stay empty.
    if (result.Ok()) {
        result.Values = form->Values();
        result.Sql = form->SQL.join(u'\n');
    }
    return result;
}

void InitializeUnit()
{
    ClassRegistry::Register<TRuntimeForm>();
}

void FinalizeUnit()
{
    ClassRegistry::UnregisterClass(&TRuntimeForm::staticMetaObject);
}

namespace {
const Heskel280Package::TUnitRegistration registration("URuntimeForm", &InitializeUnit, &FinalizeUnit);
}

} // namespace URuntimeForm
