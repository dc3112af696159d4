// Registration of the data-aware controls: class registry (for form text) and the
// control-value table (how each control reads and writes its value).
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorDBPivotGrid.h"
#include "Komponenten/Controls/QorTreeList.h"
#include "Komponenten/Controls/QorDBControls.Check.h"
#include "Komponenten/Controls/QorDBControls.Date.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBControls.Memo.h"
#include "Komponenten/Controls/QorDBControls.Navigator.h"
#include "Komponenten/Controls/QorDBControls.Pick.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorTimeEdit.h"
#include "Komponenten/TavrinUtils.ControlValues.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/core/Timestamp.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"
#include "rtl/UQorRtl.Exception.h"

using namespace TavrinUtils;

namespace {

// Both read-only refusals, of bound and unbound controls, end here, so the user sees the same
// text. Callers rely on it not returning: the code after the check writes without testing again.
[[noreturn]] void raiseReadOnly()
{
    throw EQorBaseUserNotify(QStringLiteral("schreibgeschützt"));
}

// The bound field of a data-aware control after the binding checks of reading and writing.
TField* boundField(TDataSource* source, const QString& fieldName, bool forWriting)
{
    // Checks run from the source outwards: data source, data set, then for writing an active data
    // set. Reading works on a closed data set. A field name that is not found is no error here but
    // gives a null pointer, which readBound turns into an empty value and writeBound into an
    // exception.
    if (!source)
        throw EQorDBaseUserNotify(QStringLiteral("keine DataSource angegeben"));
    TDataSet* ds = source->DataSet();
    if (!ds)
        throw EQorDBaseUserNotify(QStringLiteral("kein DataSet angegeben"));
    if (forWriting && !ds->Active())
        throw EQorDBaseUserNotify(QStringLiteral("kein aktiver Datensatz"));
    return ds->FindField(fieldName);
}

// Chooses between three origins of the value: the field lookup for an empty data set, what the
// control shows, or the field's stored value. Callers steer the choice by passing an empty
// function when the control's own content should not count. It returns true from both later paths,
// even when the value is empty.
bool readBound(TDataSource* source, const QString& fieldName, TGetControlValueOptions options, QVariant& value,
               const std::function<QVariant()>& focusedValue)
{
    TField* f = boundField(source, fieldName, false);
    TDataSet* ds = source->DataSet();
    // This test must stand before the focused one. With scvUseParamsIfEmpty on an empty data set,
    // the lookup through the field wins even while the user is typing in the control.
    if ((options & scvUseParamsIfEmpty) && ds->IsEmpty() && f)
        return GetControlValue(value, f, {}, options);
    // An empty std::function tests false, which is how a control without focus falls through to
    // the field. A focused control may show typed text that the field does not hold yet.
    if (focusedValue) {
        value = focusedValue();
        return true;
    }
    // A missing field and a null field read the same: an invalid QVariant, which keeps null apart
    // from an empty string or zero.
    value = f && !f->IsNull() ? f->Value() : QVariant();
    return true;
}

// Refusals come in a fixed order: unknown field, calculated field, read-only.
// scvAllowAccessToReadOnlyFields lifts only the last of them, so a calculated field stays closed
// to writing whatever that option says.
bool writeBound(QWidget* control, TDataSource* source, const QString& fieldName, const QVariant& value,
                TSetControlValueOptions options)
{
    TField* f = boundField(source, fieldName, true);
    if (!f)
        throw EQorDBaseUserNotify(QStringLiteral("Feld %1 nicht gefunden").arg(fieldName));
    if (f->Calculated()) {
        // A caller that fills many controls in a row can pass scvIgnoreCalcFields and gets false
        // for a calculated field instead of an exception.
        if (options & scvIgnoreCalcFields)
            return false;
        throw EQorDBaseUserNotify(QStringLiteral("berechnetes Feld"));
    }
    // Either the control or its data set can block the write. The property is looked up by name,
    // and a control without a ReadOnly property gives an invalid QVariant, which counts as not
    // read-only.
    const bool ro = control->property("ReadOnly").toBool() || source->DataSet()->ReadOnly();
    if (ro && !(options & scvAllowAccessToReadOnlyFields))
        raiseReadOnly();
    return SetControlValue(value, f, {}, options | scvNotAddSourceToException);
}

// Turns typed text into the type its field would deliver, so a focused read and a read from the
// field can be compared. Text that does not parse is returned unchanged as a string rather than
// dropped, so a caller can meet a string even for a number or date field.
QVariant convertForField(const QString& text, const TField* f)
{
    // Cleared text means null for each field type, strings included, and this also covers a
    // control without a field.
    if (text.isEmpty())
        return {};
    if (!f)
        return text;
    switch (f->DataType()) {
    case ftFloat:
    case ftCurrency: {
        bool ok = false;
        const double v = TQorEdit::ParseNumber(text, ok);
        return ok ? QVariant(v) : QVariant(text);
    }
    // Decimal fields do not take the way through double, because a value such as 0.1 has no exact
    // binary form and would come back slightly changed.
    case ftBCD:
    case ftFMTBCD: {
        // Exact, as typed in the locale's form.
        const std::optional<TDecimal> v = TQorEdit::ParseDecimal(text);
        return v ? QVariant::fromValue(*v) : QVariant(text);
    }
    case ftDate: {
        bool ok = false;
        const QVariant v = TDateEdit::ParseText(text, TDateEdit::dkDate, ok);
        return ok ? v : QVariant(text);
    }
    case ftTime: {
        bool ok = false;
        const QVariant v = TDateEdit::ParseText(text, TDateEdit::dkTime, ok);
        return ok ? v : QVariant(text);
    }
    case ftDateTime:
    case ftTimeStamp: {
        bool ok = false;
        const QVariant v = TDateEdit::ParseText(text, TDateEdit::dkDateTime, ok);
        return ok ? v : QVariant(text);
    }
    default:
        return text;
    }
}

// Day number 3654 is 1910-01-01: dates on or before it are no real dates in the forms.
const QDate cutoffDate(1910, 1, 1);

// Each entry pairs a reader and a writer under a class's meta-object. The static_casts hold only
// as long as the registry calls a pair with objects of that class or one derived from it. Bound
// controls go through readBound and mostly writeBound; unbound ones check read-only themselves.
void registerControlValues()
{
    TControlValueRegistry::Register(&TQorDBEdit::staticMetaObject,
        {[](QObject* o, const QString&, TGetControlValueOptions options, QVariant& value) {
             auto* e = static_cast<TQorDBEdit*>(o);
             std::function<QVariant()> focused;
             // The lambda runs inside readBound, after the binding checks, so a missing data
             // source is reported before any text is converted.
             if (e->hasFocus())
                 focused = [e] { return convertForField(e->text(), e->Field()); };
             return readBound(e->DataSource(), e->DataField(), options, value, focused);
         },
         [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
             auto* e = static_cast<TQorDBEdit*>(o);
             const bool done = writeBound(e, e->DataSource(), e->DataField(), value, options);
             // The caret goes to the end of the text that the write produced, but never past
             // position 99: 12 characters put it at 12, 250 characters at 99. It is not moved when
             // the write throws.
             e->setCursorPosition(qMin(99, int(e->text().size())));
             return done;
         }});
    TControlValueRegistry::Register(&TQorEdit::staticMetaObject,
        {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
             auto* e = static_cast<TQorEdit*>(o);
             // A numeric edit without text reads as null, not as 0. A plain edit without text
             // reads as an empty string, which is not null.
             if (e->Numeric())
                 value = e->text().isEmpty() ? QVariant() : QVariant(e->NumericValue());
             else
                 value = e->text();
             return true;
         },
         [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
             auto* e = static_cast<TQorEdit*>(o);
             if (e->isReadOnly() && !(options & scvAllowAccessToReadOnlyFields))
                 raiseReadOnly();
             // This has to come before setText, so that whatever runs on the text change already
             // finds the class disabled. The test takes in the edit that belongs to its
             // TZ48Control and leaves out NewControlMode.
             if (TZ48Control* c = e->GetMyControl(); c && c->isControlEdit(e) && c->GetQorClass()
                 && !c->HasOption(NewControlMode))
                 c->GetQorClass()->QorDisable();
             e->setText(value.isNull() ? QString() : value.toString());
             e->setCursorPosition(qMin(99, int(e->text().size())));
             return true;
         }});
    TControlValueRegistry::Register(&TQorDBCheckBox::staticMetaObject,
        {[](QObject* o, const QString&, TGetControlValueOptions options, QVariant& value) {
             auto* c = static_cast<TQorDBCheckBox*>(o);
             // The function is passed whether or not the box has focus, so the check state on
             // screen is what counts. A null field therefore reads as true or false and not as
             // null, except on the path for an empty data set.
             return readBound(c->DataSource(), c->DataField(), options, value, [c] { return QVariant(c->isChecked()); });
         },
         [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
             auto* c = static_cast<TQorDBCheckBox*>(o);
             return writeBound(c, c->DataSource(), c->DataField(), value, options);
         }});
    TControlValueRegistry::Register(&TQorCheckBox::staticMetaObject,
        {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
             value = static_cast<TQorCheckBox*>(o)->isChecked();
             return true;
         },
         [](QObject*, const QVariant&, const QString&, TSetControlValueOptions, TField*) { return false; }});
    TControlValueRegistry::Register(&TQorDBDateEdit::staticMetaObject,
        {[](QObject* o, const QString&, TGetControlValueOptions options, QVariant& value) {
             auto* e = static_cast<TQorDBDateEdit*>(o);
             std::function<QVariant()> focused;
             // A half-typed date leaves the function empty, and the field's stored value is read
             // instead. As the text was found valid beforehand, the result flag of ParseText needs
             // no look.
             if (e->hasFocus() && e->IsEditingTextValid())
                 focused = [e] {
                     bool ok = true;
                     return TDateEdit::ParseText(e->text(), e->Kind(), ok);
                 };
             return readBound(e->DataSource(), e->DataField(), options, value, focused);
         },
         [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
             auto* e = static_cast<TQorDBDateEdit*>(o);
             const bool done = writeBound(e, e->DataSource(), e->DataField(), value, options);
             e->setCursorPosition(qMin(99, int(e->text().size())));
             return done;
         }});
    TControlValueRegistry::Register(&TQorDateEdit::staticMetaObject,
        {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
             auto* e = static_cast<TQorDateEdit*>(o);
             bool ok = true;
             // Only parsing can clear ok. Without focus the edit value is taken as it is and ok
             // stays true.
             const QVariant v = e->hasFocus() ? TDateEdit::ParseText(e->text(), e->Kind(), ok) : e->EditValue();
             QDate d;
             // d serves only the comparison with the cutoff. What the caller gets is v in its own
             // type, so a time of day in a timestamp is kept.
             if (v.metaType() == QMetaType::fromType<TTimestamp>())
                 d = v.value<TTimestamp>().ToDate();
             else
                 d = v.toDate();
             // Unreadable text, null and dates up to the cutoff read as null: 1910-01-01 gives
             // null, 1910-01-02 is kept. A value without a date also ends here, since an invalid
             // QDate sorts before every valid one.
             value = (!ok || v.isNull() || d <= cutoffDate) ? QVariant() : v;
             return true;
         },
         [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
             auto* e = static_cast<TQorDateEdit*>(o);
             if (e->isReadOnly() && !(options & scvAllowAccessToReadOnlyFields))
                 raiseReadOnly();
             const QDate d = value.toDate();
             // The type is tested besides the date because toDate also converts strings: the text
             // 2024-05-01 would pass the comparison, yet it is to be set as text. A null value
             // takes the second branch too and empties the edit.
             if (value.typeId() == QMetaType::QDate && d > cutoffDate)
                 e->SetEditValue(d);
             else
                 e->setText(value.toString());
             e->setCursorPosition(qMin(99, int(e->text().size())));
             return true;
         }});
    TControlValueRegistry::Register(&TQorDBTimeEdit::staticMetaObject,
        {[](QObject* o, const QString&, TGetControlValueOptions options, QVariant& value) {
             auto* e = static_cast<TQorDBTimeEdit*>(o);
             // The empty function makes this read the field even while the control has focus;
             // typed input counts only once it has reached the field.
             return readBound(e->DataSource(), e->DataField(), options, value, {});
         },
         [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
             auto* e = static_cast<TQorDBTimeEdit*>(o);
             return writeBound(e, e->DataSource(), e->DataField(), value, options);
         }});
    TControlValueRegistry::Register(&TQorPickEdit::staticMetaObject,
        {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
             auto* p = static_cast<TQorPickEdit*>(o);
             // The object name decides the type of the value. A pick edit named cbStatus contains
             // "stat" and reads as its text, one named cbKind reads as its index. Renaming a
             // control on a form can thus change what its callers receive.
             const QString n = p->objectName().toLower();
             if (n.contains(QLatin1String("code")) || n.contains(QLatin1String("stat")))
                 value = p->currentText();
             else
                 value = p->currentIndex();
             return true;
         },
         [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
             auto* p = static_cast<TQorPickEdit*>(o);
             // For this control being disabled stands for read-only, so the same option opens it.
             if (!p->isEnabled() && !(options & scvAllowAccessToReadOnlyFields))
                 raiseReadOnly();
             p->setEditText(value.toString());
             return true;
         }});
    TControlValueRegistry::Register(&TQorDBPickEdit::staticMetaObject,
        {[](QObject* o, const QString&, TGetControlValueOptions options, QVariant& value) {
             auto* p = static_cast<TQorDBPickEdit*>(o);
             return readBound(p->DataSource(), p->DataField(), options, value, {});
         },
         [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
             auto* p = static_cast<TQorDBPickEdit*>(o);
             return writeBound(p, p->DataSource(), p->DataField(), value, options);
         }});
    TControlValueRegistry::Register(&TQorDBMemo::staticMetaObject,
        {[](QObject* o, const QString&, TGetControlValueOptions options, QVariant& value) {
             auto* m = static_cast<TQorDBMemo*>(o);
             std::function<QVariant()> focused;
             if (m->hasFocus())
                 focused = [m] { return m->toPlainText().isEmpty() ? QVariant() : QVariant(m->toPlainText()); };
             return readBound(m->DataSource(), m->DataField(), options, value, focused);
         },
         [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
             auto* m = static_cast<TQorDBMemo*>(o);
             // A memo write adds to the field instead of replacing it, so it cannot go through
             // writeBound and repeats the binding checks it needs.
             TField* f = boundField(m->DataSource(), m->DataField(), true);
             if (!f)
                 throw EQorDBaseUserNotify(QStringLiteral("Feld %1 nicht gefunden").arg(m->DataField()));
             if (m->DataSource()->DataSet()->ReadOnly() && !(options & scvAllowAccessToReadOnlyFields))
                 raiseReadOnly();
             // With "A" in the field and "B" as value the field becomes "A", a line break, "B".
             // scvClearField or a null field gives just "B", without a leading line break.
             const QString text = (options & scvClearField) || f->IsNull()
                 ? value.toString()
                 : f->AsString() + QStringLiteral("\r\n") + value.toString();
             return SetControlValue(text, f, {}, options | scvNotAddSourceToException);
         }});
    TControlValueRegistry::Register(&TQorTimeEdit::staticMetaObject,
        {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
             auto* t = static_cast<TQorTimeEdit*>(o);
             // Null is reported only when there is no edit value and no focus. While the user is
             // in the control its current time span counts, even before an edit value exists.
             value = t->EditValue().isNull() && !t->hasFocus() ? QVariant() : QVariant(t->TimeSpan());
             return true;
         },
         [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
             auto* t = static_cast<TQorTimeEdit*>(o);
             if (t->isReadOnly() && !(options & scvAllowAccessToReadOnlyFields))
                 raiseReadOnly();
             t->SetEditValue(value.isNull() ? QVariant() : QVariant(value.toDouble()));
             return true;
         }});
}

// Controls are created with their owner as owner and, when it is a widget, as parent.
template <class T>
void registerControl()
{
    ClassRegistry::RegisterClass(&T::staticMetaObject, [](QObject* owner) -> QObject* {
        // An owner that is no widget makes the cast null, and the control starts without a parent.
        // SetOwner is then its only tie to the owner, so it must not depend on the cast.
        auto* control = new T(qobject_cast<QWidget*>(owner));
        if (owner)
            Components::SetOwner(control, owner);
        return control;
    });
}

} // namespace

namespace QorDBControls {

// Fills both registries in one call. Some classes registered here, among them TQorDBCalcEdit, the
// lookup edits and the grids, get no entry in registerControlValues. A new control that should
// take part in reading and writing values needs a line in both places.
void Register()
{
    registerControl<TQorDBEdit>();
    registerControl<TQorEdit>();
    registerControl<TQorDBCheckBox>();
    registerControl<TQorCheckBox>();
    registerControl<TQorDBDateEdit>();
    registerControl<TQorDateEdit>();
    registerControl<TQorDBPickEdit>();
    registerControl<TQorPickEdit>();
    registerControl<TQorDBTimeEdit>();
    registerControl<TQorTimeEdit>();
    registerControl<TQorDBMemo>();
    registerControl<TQorDBNavigator>();
    registerControl<TQorDBCalcEdit>();
    registerControl<TQorLookupEdit>();
    registerControl<TQorDBLookupEdit>();
    // The data source does not use registerControl, whose factory hands each new object a widget
    // as parent.
    ClassRegistry::Register<TQorDataSource>();
    // The second group: tree lists, the grid control with its views, the navigator, the
    // data source and the column handler (registered with its own unit).
    registerControl<TQorDBTreeView2>();
    registerControl<TQorTreeView2>();
    registerControl<TQorDBGrid2>();
    registerControl<TQorDBPivotGrid>();
    // The grid view is streamed with the forms that hold it.
    registerControl<TQorGridView>();
    registerControlValues();
}

} // namespace QorDBControls
