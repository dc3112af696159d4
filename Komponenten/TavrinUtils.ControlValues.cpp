/*
 * Reads and writes the value of a control, dataset, data source or field through one pair of
 * functions, whatever its class. GetControlValue and SetControlValue climb from the given object
 * through its parent widgets until TControlValueRegistry has an accessor for one of them. The
 * built-in accessors are entered once, before the first use of the table, and can be replaced by
 * class. Data sources pass on to their dataset and datasets to a field, where getField and
 * setField do the work. Options decide whether a failure is thrown as it is, thrown with the step
 * added, or shown.
 */
#include "Komponenten/TavrinUtils.ControlValues.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/TavrinUtils.Rtf.h"
#include "Komponenten/UQorInterfacesVcl.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "rtl/UQorRtl.Exception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>

namespace TavrinUtils {

namespace {

// Dates on or before this day (1910-01-01) stand for "no date" in the date edits.
const QDate kNoDateLimit(1910, 1, 1);

// A local static is built on first use, so registration also works while other static objects are
// still being set up.
QHash<const QMetaObject*, TControlValueAccess>& registry()
{
    static QHash<const QMetaObject*, TControlValueAccess> table;
    return table;
}

[[noreturn]] void raiseReadOnly()
{
    throw EQorBaseUserNotify(QStringLiteral("schreibgeschützt"));
}

// Climbs until an ancestor has a name, since inner editors often have none. An object that is no
// widget is asked only for its own name.
QString nearestName(const QObject* o)
{
    for (const QObject* c = o; c; c = c->isWidgetType() ? static_cast<const QWidget*>(c)->parentWidget() : nullptr) {
        if (!c->objectName().isEmpty())
            return c->objectName();
    }
    return {};
}

// Goes up one level at most, unlike nearestName, and may come back empty.
QString controlLabelForNotFound(const QObject* o)
{
    if (!o)
        return {};
    if (!o->objectName().isEmpty())
        return o->objectName();
    if (o->isWidgetType()) {
        if (const QWidget* parent = static_cast<const QWidget*>(o)->parentWidget())
            return parent->objectName();
    }
    return {};
}

// Gives a text like "SetControlValue QLineEdit edtName Sub" for error messages. A null control is
// written as "nil" with an empty name.
QString stepText(const char* routine, const QObject* control, const QString& subName)
{
    return QLatin1String(routine) + u' ' + (control ? QLatin1String(control->metaObject()->className()) : QLatin1String("nil"))
        + u' ' + nearestName(control) + u' ' + subName;
}

QVariant nullIfEmpty(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// ---- fields ----

// The query parameter whose value stands for the field while the parameter query is empty.
bool paramValueForField(const TField* field, QVariant& value)
{
    auto* query = qobject_cast<TQorClassQuery*>(field->DataSet());
    // Parameters stand in only for an open, writable query without rows; as soon as there is a
    // row, the field itself counts.
    if (!query || !query->Active() || !query->IsEmpty() || query->ReadOnly())
        return false;
    // Only the first three parameters are looked at, and the bound on size() keeps shorter lists
    // in range. A fourth parameter is never used, even if it names the field.
    for (int i = 0; i < 3 && i < query->Params().size(); ++i) {
        const QString name = query->FieldIsParam(i);
        if (!name.isEmpty() && name.compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
            const TPgParam& param = query->Params()[i];
            // A null parameter ends the search, and getField then goes on with the field's own
            // value.
            if (param.IsNull())
                return false;
            value = param.Value();
            return true;
        }
    }
    return false;
}

// Returns true whenever it does not throw, also for a null field, whose value is an invalid
// QVariant. Callers must test the value, not the result, to detect null.
bool getField(TField* field, TGetControlValueOptions options, QVariant& value)
{
    if (!field->DataSet())
        throw EQorException(QStringLiteral("kein DataSet angegeben"));
    if (options.testFlag(scvUseParamsIfEmpty) && paramValueForField(field, value))
        return true;
    value = field->IsNull() ? QVariant() : field->Value();
    return true;
}

// Lifts the read-only flags of a field and its dataset for one allowed write.
class TWriteGuard
{
public:
    // Notes both flags before changing them. Field and dataset must not be null and must outlive
    // the guard, as it holds plain pointers.
    TWriteGuard(TField* field, TDataSet* dataSet, bool lift)
        : m_field(field)
        , m_dataSet(dataSet)
        , m_fieldReadOnly(field->ReadOnly())
        , m_dataSetReadOnly(dataSet->ReadOnly())
        , m_lift(lift)
    {
        if (m_lift) {
            m_field->SetReadOnly(false);
            m_dataSet->SetReadOnly(false);
        }
    }
    // Runs on an exception from Edit or SetValue as well, so a failed write does not leave the
    // field unprotected.
    ~TWriteGuard()
    {
        if (m_lift) {
            m_field->SetReadOnly(m_fieldReadOnly);
            m_dataSet->SetReadOnly(m_dataSetReadOnly);
        }
    }
    // A copy would restore the flags a second time, perhaps after someone else has changed them.
    TWriteGuard(const TWriteGuard&) = delete;
    TWriteGuard& operator=(const TWriteGuard&) = delete;

private:
    TField* m_field;
    TDataSet* m_dataSet;
    bool m_fieldReadOnly;
    bool m_dataSetReadOnly;
    bool m_lift;
};

// The checks run from the dataset to the field, before anything is changed. The row is left in
// edit or insert state; posting it is up to the caller.
bool setField(TField* field, const QVariant& value, TSetControlValueOptions options)
{
    TDataSet* dataSet = field->DataSet();
    if (!dataSet)
        throw EQorDBaseUserNotify(QStringLiteral("kein DataSet angegeben"));
    if (!dataSet->Active())
        throw EQorDBaseUserNotify(QStringLiteral("kein aktiver Datensatz"));
    // Tested before the read-only flags, so a calculated field gives false with
    // scvIgnoreCalcFields and not a read-only error.
    if (field->Calculated()) {
        if (options.testFlag(scvIgnoreCalcFields))
            return false;
        throw EQorException(QStringLiteral("berechnetes Feld"));
    }
    if (!options.testFlag(scvAllowAccessToReadOnlyFields) && (field->ReadOnly() || dataSet->ReadOnly()))
        raiseReadOnly();
    // Protection was checked above; a write the caller explicitly allowed must not be
    // blocked by the flags themselves.
    TWriteGuard guard(field, dataSet, options.testFlag(scvAllowAccessToReadOnlyFields));
    // An edit or insert already under way is continued. The guard above must exist by now, because
    // Edit on a read-only dataset would be refused.
    if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
        dataSet->Edit();
    // A null that still carries a type is handed on as a plain invalid QVariant.
    field->SetValue(value.isNull() ? QVariant() : value);
    return true;
}

// Options for a call nested in another SetControlValue. The inner call neither shows the failure
// nor adds its step nor complains that nothing was set, so the outer call reports once, with the
// options the caller gave.
TSetControlValueOptions datasetOptions(TSetControlValueOptions options)
{
    options &= ~TSetControlValueOptions(scvErrorIfNothingSet | scvShowException);
    return options | scvNotAddSourceToException;
}

// ---- rich text ----

void setRichText(QTextEdit* edit, const QVariant& value, TField* sourceField)
{
    if (edit->isReadOnly())
        raiseReadOnly();
    // The field is needed even for plain text, because its name leads to the twin field with the
    // other form of the text.
    if (!sourceField)
        throw EQorException(QStringLiteral("SourceField ist nicht zugewiesen"));
    QString plain = value.toString();
    QString rich = plain;
    const QString name = sourceField->FieldName();
    TDataSet* dataSet = sourceField->DataSet();
    if (dataSet) {
        // "Memo_rtf" takes its plain text from "Memo" (the last 4 characters cut off), while
        // "Memo" takes its rich text from "Memo_rtf". Without a twin both forms are the value
        // handed in.
        if (name.endsWith(QLatin1String("_rtf"), Qt::CaseInsensitive)) {
            if (TField* twin = dataSet->FindField(name.chopped(4)))
                plain = twin->AsString();
        } else if (TField* twin = dataSet->FindField(name + QStringLiteral("_rtf"))) {
            rich = twin->AsString();
        }
    }
    // The rich form wins when it is RTF. For "Memo" the twin's content is then shown and the value
    // itself is not used.
    if (IsRtf(rich)) {
        // Setting the text again as plain text drops any formatting before the editor switches to
        // rich text.
        if (!edit->acceptRichText()) {
            const QString current = edit->toPlainText();
            edit->setAcceptRichText(true);
            edit->setPlainText(current);
        }
        // Text already in the editor is kept: it is turned into RTF and joined with the new part,
        // because ToTextDocument then fills the document from the joined text.
        if (!edit->toPlainText().isEmpty()) {
            const QString currentRtf = TRtfDocument::FromTextDocument(*edit->document()).ToRtf();
            rich = RTFAppend(currentRtf, rich);
        }
        edit->setAcceptRichText(true);
        TRtfDocument::Parse(rich).ToTextDocument(*edit->document());
    } else {
        edit->append(plain);
    }
    edit->moveCursor(QTextCursor::End);
}

// ---- the registered classes ----

void registerBuiltIns()
{
    // Writes to registry() directly. TControlValueRegistry::Register would call ensureBuiltIns
    // again while its static is still being initialised.
    auto& r = registry();

    r.insert(&TDataSet::staticMetaObject,
             {[](QObject* o, const QString& subName, TGetControlValueOptions options, QVariant& value) {
                  auto* ds = static_cast<TDataSet*>(o);
                  // For a dataset the sub name is the field name. An unknown one gives false, or
                  // an exception with gcvErrorIfNotFound.
                  TField* field = ds->FindField(subName);
                  if (!field) {
                      if (options.testFlag(gcvErrorIfNotFound))
                          throw EQorException(QStringLiteral("Field nicht gefunden"));
                      return false;
                  }
                  return GetControlValue(value, field, {}, options);
              },
              [](QObject* o, const QVariant& value, const QString& subName, TSetControlValueOptions options,
                 TField* source) {
                  auto* ds = static_cast<TDataSet*>(o);
                  if (!ds->Active())
                      throw EQorDBaseUserNotify(QStringLiteral("kein aktiver Datensatz"));
                  if (!options.testFlag(scvAllowAccessToReadOnlyFields) && ds->ReadOnly())
                      raiseReadOnly();
                  TField* field = ds->FindField(subName);
                  // An unknown field is no exception here; it gives false, and the outer
                  // SetControlValue turns that into an error if scvErrorIfNothingSet is set.
                  const bool written = field && SetControlValue(value, field, {}, datasetOptions(options), source);
                  // The business object is informed even when nothing was written, but not when
                  // the write threw.
                  if (auto* query = qobject_cast<TQorClassQuery*>(ds); query && query->BusinessObject())
                      query->BusinessObject()->QorEnable();
                  return written;
              }});

    // A data source holds no value of its own and forwards to its dataset with the same sub name.
    // A missing dataset is an exception in both directions.
    r.insert(&TDataSource::staticMetaObject,
             {[](QObject* o, const QString& subName, TGetControlValueOptions options, QVariant& value) {
                  TDataSet* ds = static_cast<TDataSource*>(o)->DataSet();
                  if (!ds)
                      throw EQorException(QStringLiteral("kein DataSet angegeben"));
                  return GetControlValue(value, ds, subName, options | gcvNotAddSourceToException);
              },
              [](QObject* o, const QVariant& value, const QString& subName, TSetControlValueOptions options,
                 TField* source) {
                  TDataSet* ds = static_cast<TDataSource*>(o)->DataSet();
                  if (!ds)
                      throw EQorDBaseUserNotify(QStringLiteral("kein DataSet angegeben"));
                  return SetControlValue(value, ds, subName, datasetOptions(options), source);
              }});

    // Lookup goes up the class chain, so this entry also serves classes derived from QLineEdit
    // that have none of their own.
    r.insert(&QLineEdit::staticMetaObject,
             {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
                  value = static_cast<QLineEdit*>(o)->text();
                  return true;
              },
              [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
                  auto* edit = static_cast<QLineEdit*>(o);
                  if (edit->isReadOnly() && !options.testFlag(scvAllowAccessToReadOnlyFields))
                      raiseReadOnly();
                  edit->setText(value.isNull() ? QString() : value.toString());
                  // The cursor goes to the end, but not beyond position 99: a text of 20
                  // characters gives 20, one of 250 gives 99.
                  edit->setCursorPosition(qMin(99, int(edit->text().size())));
                  return true;
              }});

    r.insert(&QPlainTextEdit::staticMetaObject,
             {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
                  value = static_cast<QPlainTextEdit*>(o)->toPlainText();
                  return true;
              },
              [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
                  auto* memo = static_cast<QPlainTextEdit*>(o);
                  if (memo->isReadOnly() && !options.testFlag(scvAllowAccessToReadOnlyFields))
                      raiseReadOnly();
                  // Without scvClearField a write adds a new paragraph after the present text and
                  // replaces nothing.
                  if (options.testFlag(scvClearField))
                      memo->clear();
                  memo->appendPlainText(value.toString());
                  return true;
              }});

    // Reading gives plain text only, so formatting is lost on the way out. Writing needs the
    // source field, see setRichText.
    r.insert(&QTextEdit::staticMetaObject,
             {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
                  value = static_cast<QTextEdit*>(o)->toPlainText();
                  return true;
              },
              [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions, TField* source) {
                  setRichText(static_cast<QTextEdit*>(o), value, source);
                  return true;
              }});

    // The setter exists but refuses. Having one ends the climb in writeValue here, so the value
    // cannot land in a parent control by mistake, and the caller gets false.
    r.insert(&QCheckBox::staticMetaObject,
             {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
                  value = static_cast<QCheckBox*>(o)->isChecked();
                  return true;
              },
              [](QObject*, const QVariant&, const QString&, TSetControlValueOptions, TField*) { return false; }});

    // Pick lists: code and status lists give their text, the others the chosen index.
    r.insert(&QComboBox::staticMetaObject,
             {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
                  auto* pick = static_cast<QComboBox*>(o);
                  // The object name decides: "cbxStatus" contains "stat" and gives its text,
                  // "cbxColor" gives its index, -1 when nothing is chosen.
                  const QString name = pick->objectName();
                  if (name.contains(QLatin1String("code"), Qt::CaseInsensitive)
                      || name.contains(QLatin1String("stat"), Qt::CaseInsensitive))
                      value = pick->currentText();
                  else
                      value = pick->currentIndex();
                  return true;
              },
              [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions, TField*) {
                  auto* pick = static_cast<QComboBox*>(o);
                  const QString text = value.toString();
                  // Writing goes by text for both kinds of list. In a list that is not editable, a
                  // text without an entry gives -1 and clears the choice.
                  if (pick->isEditable())
                      pick->setEditText(text);
                  else
                      pick->setCurrentIndex(pick->findText(text));
                  return true;
              }});

    // QDateEdit derives from this class and is served by the same entry.
    r.insert(&QDateTimeEdit::staticMetaObject,
             {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
                  auto* edit = static_cast<QDateTimeEdit*>(o);
                  const QDate date = edit->date();
                  // The limit day itself is still null: 1910-01-01 reads as null, 1910-01-02 as a
                  // date.
                  if (edit->text().trimmed().isEmpty() || !date.isValid() || date <= kNoDateLimit)
                      value = QVariant();
                  else if (edit->displayedSections() & QDateTimeEdit::TimeSections_Mask)
                      value = edit->dateTime();
                  else
                      value = date;
                  return true;
              },
              [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
                  auto* edit = static_cast<QDateTimeEdit*>(o);
                  if (edit->isReadOnly() && !options.testFlag(scvAllowAccessToReadOnlyFields))
                      raiseReadOnly();
                  const QDateTime dt = value.toDateTime();
                  // The edit cannot be empty, so "no date" is written as its minimum date. That
                  // reads back as null as long as the minimum is not set later than kNoDateLimit.
                  if (value.isNull() || !dt.isValid() || dt.date() <= kNoDateLimit)
                      edit->setDate(edit->minimumDate());
                  else
                      edit->setDateTime(dt);
                  return true;
              }});

    r.insert(&QDoubleSpinBox::staticMetaObject,
             {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
                  auto* edit = static_cast<QDoubleSpinBox*>(o);
                  // cleanText leaves out prefix and suffix, so an emptied edit gives null and not
                  // its last number. A typed 0 stays 0.
                  value = edit->cleanText().trimmed().isEmpty() ? QVariant() : QVariant(edit->value());
                  return true;
              },
              [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
                  auto* edit = static_cast<QDoubleSpinBox*>(o);
                  if (edit->isReadOnly() && !options.testFlag(scvAllowAccessToReadOnlyFields))
                      raiseReadOnly();
                  // Null or text that is no number becomes 0, and the spin box pulls values
                  // outside its range to the nearest limit.
                  edit->setValue(value.toDouble());
                  return true;
              }});

    // Needs its own entry beside QDoubleSpinBox, since the base class they share has no value().
    r.insert(&QSpinBox::staticMetaObject,
             {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
                  auto* edit = static_cast<QSpinBox*>(o);
                  value = edit->cleanText().trimmed().isEmpty() ? QVariant() : QVariant(edit->value());
                  return true;
              },
              [](QObject* o, const QVariant& value, const QString&, TSetControlValueOptions options, TField*) {
                  auto* edit = static_cast<QSpinBox*>(o);
                  if (edit->isReadOnly() && !options.testFlag(scvAllowAccessToReadOnlyFields))
                      raiseReadOnly();
                  edit->setValue(value.toInt());
                  return true;
              }});

    r.insert(&QTabWidget::staticMetaObject,
             {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
                  // The page is told by its object name, not its index, so the value survives a
                  // change in the page order. Without pages it is null.
                  QWidget* page = static_cast<QTabWidget*>(o)->currentWidget();
                  value = page ? QVariant(page->objectName()) : QVariant();
                  return true;
              },
              [](QObject*, const QVariant&, const QString&, TSetControlValueOptions, TField*) { return false; }});

    r.insert(&QLabel::staticMetaObject,
             {[](QObject* o, const QString&, TGetControlValueOptions, QVariant& value) {
                  value = static_cast<QLabel*>(o)->text();
                  return true;
              },
              [](QObject*, const QVariant&, const QString&, TSetControlValueOptions, TField*) { return false; }});
}

// Fills the table once, on the first call. Every registry function calls this before touching the
// table, otherwise the built-ins could be inserted later and overwrite an entry registered by a
// caller.
void ensureBuiltIns()
{
    static const bool done = (registerBuiltIns(), true);
    (void)done;
}

// Accepts the find panel itself or a grid view whose parent link leads to one.
IQorFindPanel* findPanelOf(QObject* o)
{
    if (auto* panel = qobject_cast<IQorFindPanel*>(o))
        return panel;
    if (auto* link = qobject_cast<IQorParentLink*>(o); link && link->ParentLinkKind() == IQorParentLink::lkGridView)
        return qobject_cast<IQorFindPanel*>(link->ParentLink());
    return nullptr;
}

bool isFullTextFilter(const QString& subName)
{
    return subName.compare(QLatin1String("FullTextFilter"), Qt::CaseInsensitive) == 0;
}

// The first object with a getter decides, even if that getter returns false; parents above it are
// not asked. An object without one passes the question to its parent widget.
bool readValue(QVariant& value, QObject* control, const QString& subName, TGetControlValueOptions options)
{
    for (QObject* o = control; o;) {
        // Tested at each level before the registry, so a panel answers for its filter text even if
        // its class has a getter of its own.
        if (isFullTextFilter(subName)) {
            if (IQorFindPanel* panel = findPanelOf(o)) {
                value = panel->GetFullTextFilter();
                return true;
            }
        }
        if (const TControlValueAccess* access = TControlValueRegistry::Find(o); access && access->Get)
            return access->Get(o, subName, options, value);
        o = o->isWidgetType() ? static_cast<QWidget*>(o)->parentWidget() : nullptr;
    }
    return false;
}

// Finds the control that a line edit is only an in-place editor for. The grandparent and the one
// above it are tried, because a wrapper widget lies between editor and host; the direct parent is
// not tried.
QObject* inPlaceHost(QObject* o)
{
    if (!o->isWidgetType() || !qobject_cast<QLineEdit*>(o))
        return nullptr;
    QWidget* w = static_cast<QWidget*>(o);
    QWidget* grand = w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr;
    for (QWidget* candidate : {grand, grand ? grand->parentWidget() : nullptr}) {
        const TControlValueAccess* access = candidate ? TControlValueRegistry::Find(candidate) : nullptr;
        if (access && access->InPlaceHost)
            return candidate;
    }
    return nullptr;
}

bool writeValue(const QVariant& value, QObject* control, const QString& subName, TSetControlValueOptions options,
                TField* sourceField)
{
    for (QObject* o = control; o;) {
        if (isFullTextFilter(subName)) {
            if (IQorFindPanel* panel = findPanelOf(o)) {
                panel->SetFullTextFilter(value.toString());
                return true;
            }
        }
        // Must come before the registry lookup: the line edit has a setter of its own, and the
        // value would end in the temporary editor and not in its host. The host is always an
        // ancestor, so the loop still ends.
        if (QObject* host = inPlaceHost(o)) {
            o = host;
            continue;
        }
        // An entry without a setter does not stop the climb, in contrast to one whose setter
        // returns false.
        if (const TControlValueAccess* access = TControlValueRegistry::Find(o); access && access->Set)
            return access->Set(o, value, subName, options, sourceField);
        o = o->isWidgetType() ? static_cast<QWidget*>(o)->parentWidget() : nullptr;
    }
    return false;
}

// Builds for example: Control "edtName.Sub" followed by the tail. Without a sub name the dot is
// left out too.
QString notFoundText(const QObject* control, const QString& subName, const char* tail)
{
    QString text = QStringLiteral("Control \"") + controlLabelForNotFound(control);
    if (!subName.isEmpty())
        text += u'.' + subName;
    return text + QStringLiteral("\" ") + QLatin1String(tail);
}

} // namespace

// An entry for the same class is replaced, built-in ones included.
void TControlValueRegistry::Register(const QMetaObject* cls, TControlValueAccess access)
{
    ensureBuiltIns();
    registry().insert(cls, std::move(access));
}

// A removed built-in does not come back, as the table is filled only once. Its class then falls
// back to the nearest registered base class.
void TControlValueRegistry::Unregister(const QMetaObject* cls)
{
    ensureBuiltIns();
    registry().remove(cls);
}

// Starts at the object's own class, so the most derived entry wins. The pointer leads into the
// table and must not be kept beyond the next Register or Unregister.
const TControlValueAccess* TControlValueRegistry::Find(const QObject* control)
{
    ensureBuiltIns();
    if (!control)
        return nullptr;
    for (const QMetaObject* m = control->metaObject(); m; m = m->superClass()) {
        auto it = registry().constFind(m);
        if (it != registry().cend())
            return &*it;
    }
    return nullptr;
}

bool GetControlValue(QVariant& value, QObject* editControl, const QString& subName, TGetControlValueOptions options)
{
    // Cleared first, so the caller does not go on with an old value after a failure.
    value = QVariant();
    try {
        const bool read = readValue(value, editControl, subName, options);
        // Thrown inside the try block, so this error gets the step text like any other. A null
        // control also ends here, because the climb finds nothing.
        if (!read && options.testFlag(gcvErrorIfNotFound))
            throw EQorBaseUserNotify(notFoundText(editControl, subName, "nicht gefunden: Value wurde nicht gelesen (NULL)"));
        return read;
    } catch (...) {
        if (options.testFlag(gcvNotAddSourceToException))
            throw;
        // There is no return after this call: the function relies on InsertStackInfo leaving with
        // an exception.
        TQorExceptionHelper::InsertStackInfo(stepText("GetControlValue", editControl, subName));
    }
}

bool GetControlValue(QVariant& value, TField* field, const QString&, TGetControlValueOptions options)
{
    value = QVariant();
    // A null field is simply false here, even with gcvErrorIfNotFound, whereas SetControlValue
    // treats it as an error.
    if (!field)
        return false;
    try {
        return getField(field, options, value);
    } catch (...) {
        if (options.testFlag(gcvNotAddSourceToException))
            throw;
        TQorExceptionHelper::InsertStackInfo(QStringLiteral("GetControlValue TField ") + field->FieldName());
    }
}

namespace {

// May only be called from a catch block, since it looks at the current exception and throws it
// again. It returns false only after the failure was shown; otherwise it leaves with an exception.
bool handleSetFailure(const QString& step, TSetControlValueOptions options)
{
    std::unique_ptr<Exception> e = Exception::FromCurrent();
    // Showing takes precedence over the other option. EAbort means a silent stop and is passed on
    // without a message.
    if (options.testFlag(scvShowException) && e && !e->InheritsFrom(QStringLiteral("EAbort"))) {
        RaiseError(step + QStringLiteral("\r\n") + e->Message());
        return false;
    }
    if (options.testFlag(scvNotAddSourceToException))
        throw;
    TQorExceptionHelper::InsertStackInfo(step);
}

} // namespace

bool SetControlValue(const QVariant& newValue, QObject* editControl, const QString& subName,
                     TSetControlValueOptions options, TField* sourceField)
{
    try {
        const bool written = writeValue(newValue, editControl, subName, options, sourceField);
        // Goes through handleSetFailure as well, so with scvShowException even "not found" is
        // shown and ends in false.
        if (!written && options.testFlag(scvErrorIfNothingSet))
            throw EQorBaseUserNotify(notFoundText(editControl, subName, "nicht gefunden: Value wurde nicht gesetzt"));
        return written;
    } catch (...) {
        return handleSetFailure(stepText("SetControlValue", editControl, subName), options);
    }
}

bool SetControlValue(const QVariant& newValue, TField* field, const QString&, TSetControlValueOptions options,
                     TField*)
{
    try {
        // Checked inside the try block, so the options apply to a missing field too; the handler
        // below therefore has to cope with a null field.
        if (!field)
            throw EQorDBaseUserNotify(QStringLiteral("Field nicht verbunden"));
        // A false from an ignored calculated field is returned as it is; scvErrorIfNothingSet is
        // not looked at in this overload.
        return setField(field, newValue, options);
    } catch (...) {
        return handleSetFailure(QStringLiteral("SetControlValue TField ") + (field ? field->FieldName() : QString()),
                                options);
    }
}

} // namespace TavrinUtils
