/*
 * Runs a look-up from its stored definition to the controls it fills. MakeF2 drives the steps: it
 * finds the statement, binds its parameters, opens the query inside the dialog, waits for the
 * answer, reads the chosen row, resolves the target controls and writes them. The dialog owns the
 * query, so every read of rows or fields happens before the dialog is destroyed. Problems with a
 * definition or a mapping raise EF2Error before any control is changed. The registration at the
 * end makes the look-up reachable through the F2Lookup hook of the module forms.
 */
#include "outside/Heskel280/UF2Form.h"

#include "platform/grid/GridDataController.h"

#include "Komponenten/TavrinUtils.ControlValues.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "outside/Heskel280/UModulForm.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/grid/GridBandedView.h"
#include "platform/ui/Component.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TF2Form::TF2Form(QObject* owner, QWidget* parent)
    : TQorBaseForm(owner, parent)
{
    setObjectName(QStringLiteral("F2"));
    resize(700, 450);
    m_query = new TQorQuery2(this);
    m_query->setObjectName(QStringLiteral("F2Query"));
    m_source = new TDataSource(this);
    m_source->SetDataSet(m_query);
    auto* layout = new QVBoxLayout(this);
    m_grid = new TGridBandedView(this);
    m_grid->setObjectName(QStringLiteral("GridF2"));
    m_grid->SetDataSource(m_source);
    layout->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(UQorDialogAnswerer::ButtonName(mrOk));
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setObjectName(UQorDialogAnswerer::ButtonName(mrCancel));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TF2Form::~TF2Form()
{
    // The view lets go of the data source before the query goes.
    m_grid->SetDataSource(nullptr);
}

// Returns an empty hash when the query is closed or has no rows, which MakeF2 takes as nothing
// chosen. Keys are lower-cased, so two result columns that differ only in case share one entry and
// the later one wins.
QVariantHash TF2Form::CurrentRow() const
{
    QVariantHash row;
    if (!m_query->Active() || m_query->IsEmpty())
        return row;
    const TFields& fields = m_query->Fields();
    for (int i = 0; i < fields.Count(); ++i)
        row.insert(fields[i]->FieldName().toLower(), fields[i]->Value());
    return row;
}

// Reads each selected record by its index instead of going through the query's current record, and
// builds the same lower-case keys as CurrentRow.
QList<QVariantHash> TF2Form::SelectedRows() const
{
    QList<QVariantHash> rows;
    const TGridDataController& controller = m_grid->DataController();
    const TFields& fields = m_query->Fields();
    for (int i = 0; i < controller.SelectedRowCount(); ++i) {
        const int record = controller.SelectedRecordIndex(i);
        if (record < 0)
            continue; // a group row
        QVariantHash row;
        for (int f = 0; f < fields.Count(); ++f)
            row.insert(fields[f]->FieldName().toLower(), m_query->RecordValue(record, *fields[f]));
        rows.append(row);
    }
    // When only group rows were selected, each of them was skipped above and the list is still
    // empty here, so the current row steps in. The list stays empty only if there is no current
    // row either.
    if (rows.isEmpty()) {
        const QVariantHash current = CurrentRow();
        if (!current.isEmpty())
            rows.append(current);
    }
    return rows;
}

namespace UF2Form {

namespace {

// What FindDefinition found. F2Id stays 0 for a look-up by standard number, and Mappings then
// reads no rows from f2rck.
struct TDefinition
{
    int F2Id = 0;
    QString Sql;
};

// Checks DM1 on each call, so a look-up without a connection ends in an EF2Error instead of a null
// access.
TQorDatabase& Database()
{
    if (!DM1)
        throw EF2Error(QStringLiteral("F2: keine Datenbankverbindung"));
    return DM1->GetQorDatabase();
}

// The condition is spliced into the statement, so it must be fixed text with exactly one
// parameter, as both calls below pass it; the key itself is bound. A missing row, a NULL and a
// blank query all raise the same error.
QString StandardQuery(const QString& where, const QVariant& key, const QString& what)
{
    const TPgResult r = Database().Select(QStringLiteral("SELECT f2s_query FROM f2standard WHERE %1").arg(where), {key});
    if (r.RowCount() == 0 || r.Value(0, 0).toString().trimmed().isEmpty())
        throw EF2Error(QStringLiteral("F2-Standard %1 nicht gefunden").arg(what));
    return r.Value(0, 0).toString();
}

// A standard number takes precedence over the control: with one given, f2poss is not read at all
// and neither the form nor the control matters for the statement.
TDefinition FindDefinition(const QString& modul, const QString& component, const TF2Request& request)
{
    TDefinition d;
    if (!request.StandardNr.isEmpty()) {
        // The number is trimmed before conversion, so " 12 " is accepted as 12, while "12a" leaves
        // isNumber false and is refused.
        bool isNumber = false;
        const int nr = request.StandardNr.trimmed().toInt(&isNumber);
        if (!isNumber)
            throw EF2Error(QStringLiteral("F2-Standard \"%1\" ist keine Nummer").arg(request.StandardNr));
        d.Sql = StandardQuery(QStringLiteral("f2s_id = :nr"), nr, request.StandardNr);
        return d;
    }
    // Rows of this control; with a position that position, else the row without one (or the
    // first by position when every row has one).
    const TPgResult r = Database().Select(
        QStringLiteral("SELECT f2_id, f2_query, f2_standard, coalesce(pos::text, '') AS pos FROM f2poss "
                       "WHERE NOT f2_deleted AND aeoeue_upper(modulname) = aeoeue_upper(:modul) "
                       "AND aeoeue_upper(feldname) = aeoeue_upper(:feld) "
                       "ORDER BY (coalesce(pos::text, '') <> '') , pos, f2_id"),
        {modul, component});
    // The sort puts rows without a position first, because false sorts before true. With stored
    // positions "", "1" and "2", an empty request takes row 0 and a request for "2" walks on to
    // row 2. Positions are compared as text, so "02" does not find "2".
    int row = -1;
    for (int i = 0; i < r.RowCount(); ++i) {
        const QString pos = r.Value(i, 3).toString();
        if (request.Pos.isEmpty() || pos == request.Pos.trimmed()) {
            row = i;
            break;
        }
    }
    if (row < 0)
        throw EF2Error(QStringLiteral("F2-Definition für %1.%2%3 nicht gefunden")
                           .arg(modul, component,
                                request.Pos.isEmpty() ? QString() : QStringLiteral(" (Position %1)").arg(request.Pos)));
    // The id is kept even if the statement comes from f2standard below, so the control's own
    // mappings in f2rck still apply.
    d.F2Id = r.Value(row, 0).toInt();
    // A named standard replaces the row's own f2_query; that column is used only when the name is
    // blank.
    const QString standard = r.Value(row, 2).toString().trimmed();
    d.Sql = standard.isEmpty() ? r.Value(row, 1).toString()
                               : StandardQuery(QStringLiteral("f2s_name = :name"), standard, standard);
    if (d.Sql.trimmed().isEmpty())
        throw EF2Error(QStringLiteral("F2-Definition für %1.%2 hat keine Abfrage").arg(modul, component));
    return d;
}

// Tries the component look-up first, then searches all descendants of the form ignoring case and
// returns the first hit. The form must not be null.
QObject* FindByName(QWidget* form, const QString& name)
{
    if (QObject* c = Components::FindComponent(form, name))
        return c;
    for (QObject* o : form->findChildren<QObject*>())
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return o;
    return nullptr;
}

// Gives each parameter a value or clears it, so none keeps an earlier one. Needs the statement to
// be set already, since the parameters belong to it.
void BindParameters(TQorQuery2& query, QWidget* form, const QStringList& namedValues)
{
    for (TPgParam& p : query.Params()) {
        bool found = false;
        for (const QString& line : namedValues) {
            // Only the first equals sign separates, so "filter=a=b" binds "a=b" to filter. A line
            // without the sign, or with nothing before it, is ignored. The name is trimmed but the
            // value keeps its spaces, and the first matching line wins.
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0 && line.left(eq).trimmed().compare(p.Name(), Qt::CaseInsensitive) == 0) {
                p.SetValue(line.mid(eq + 1));
                found = true;
                break;
            }
        }
        // A named value ends the search even when its text is empty; the control of the same name
        // is then not consulted.
        if (found)
            continue;
        QVariant value;
        if (QObject* control = FindByName(form, p.Name()); control && TavrinUtils::GetControlValue(value, control))
            p.SetValue(value);
        else
            p.Clear();
    }
}

// One column of the chosen row and the control that receives it. An empty Column stands for the
// first column of the query; Target is not owned.
struct TMapping
{
    QString Column;
    QObject* Target = nullptr;
    QString SubName;
};

// Every mapping is checked before the first control is written, so a bad mapping writes nothing.
QList<TMapping> Mappings(int f2Id, QWidget* form, QObject* component, const QVariantHash& row, const QString& what)
{
    QList<TMapping> out;
    if (f2Id > 0) {
        const TPgResult r = Database().Select(
            QStringLiteral("SELECT f2r_f2rckfieldn, f2r_forcomponent, f2r_forfield FROM f2rck "
                           "WHERE f2r_f2_id = :id ORDER BY f2r_pos, f2r_id"),
            {f2Id});
        for (int i = 0; i < r.RowCount(); ++i) {
            TMapping m;
            // Lower-cased to match the keys that CurrentRow builds; otherwise the check for a
            // missing column would fail on names stored in capitals.
            m.Column = r.Value(i, 0).toString().trimmed().toLower();
            const QString targetName = r.Value(i, 1).toString().trimmed();
            // A row without a target name writes to the control the look-up was opened for. If
            // there is none, Target is null and the check below raises the error.
            m.Target = targetName.isEmpty() ? component : FindByName(form, targetName);
            m.SubName = r.Value(i, 2).toString().trimmed();
            if (!row.contains(m.Column))
                throw EF2Error(QStringLiteral("F2 %1: die Spalte \"%2\" fehlt im Ergebnis").arg(what, m.Column));
            if (!m.Target)
                throw EF2Error(QStringLiteral("F2 %1: das Feld \"%2\" fehlt im Formular").arg(what, targetName));
            out.append(m);
        }
    }
    // Look-ups by standard number also end up here, as their id 0 skipped the table. If the
    // component is missing or is the form itself, the list stays empty and the caller gets only
    // the row.
    if (out.isEmpty() && component && component != form && !row.isEmpty()) {
        // Without a mapping the first column goes into the control the look-up was opened for.
        TMapping m;
        m.Column = QString(); // the first column
        m.Target = component;
        out.append(m);
    }
    return out;
}

} // namespace

QString ModulNameOf(const QObject* form)
{
    if (!form)
        return {};
    // The interface is not reached through QObject, hence the dynamic cast, which cannot drop
    // const by itself. An empty name falls through to the class name.
    if (auto* named = dynamic_cast<IFindModuleName*>(const_cast<QObject*>(form))) {
        const QString name = named->GetModulName();
        if (!name.isEmpty())
            return name;
    }
    return QString::fromLatin1(form->metaObject()->className());
}

TF2Result MakeF2(QWidget* form, QObject* component, const TF2Request& request)
{
    if (!form)
        throw EF2Error(QStringLiteral("F2: kein Formular"));
    const QString modul = ModulNameOf(form);
    const QString componentName = component ? component->objectName() : QString();
    // Label for the window title and the mapping errors, such as "TForm1.Edit1" or "Standard 12".
    const QString what = request.StandardNr.isEmpty() ? QString(modul + u'.' + componentName)
                                                      : QString(QStringLiteral("Standard ") + request.StandardNr);
    const TDefinition definition = FindDefinition(modul, componentName, request);

    // Held by a unique pointer, so the dialog is freed on every return and also when a step below
    // throws.
    std::unique_ptr<TF2Form> f2(TForm::Create<TF2Form>(nullptr));
    f2->ModulName = modul;
    f2->ComponentName = componentName;
    f2->Pos = request.Pos;
    f2->F2Id = definition.F2Id;
    f2->setWindowTitle(QStringLiteral("F2: ") + what);
    TQorQuery2& query = *f2->Query();
    // The order matters: the statement brings the parameters, they need values before opening, and
    // the columns are created from the opened result.
    query.SetSQL(definition.Sql);
    BindParameters(query, form, request.NamedValues);
    query.Open(false);
    f2->Grid()->CreateAllColumns();
    f2->Grid()->ShowFindPanel();
    if (request.MultiSelect)
        f2->Grid()->DataController().SetMultiSelect(true);

    // Describes the dialog to the answerer. The buttons listed here must give the same results as
    // the two real ones in TF2Form.
    TShownDialog record;
    record.Kind = TShownDialogKind::Input;
    record.Caption = f2->windowTitle();
    record.Text = what;
    record.DefaultResult = mrOk;
    record.Buttons.append({QStringLiteral("OK"), mrOk, false, {}});
    record.Buttons.append({QStringLiteral("Abbrechen"), mrCancel, false, {}});
    TF2Result result;
    // The modal call is handed over as a function, so showing the window is left to the answerer.
    const int answer = UQorDialogAnswerer::Execute(*f2, record, [&f2] { return f2->ShowModal(); });
    // Any answer other than mrOk counts as Cancel, so callers see only these two values.
    result.ModalResult = answer == mrOk ? int(mrOk) : int(mrCancel);
    if (!result.Ok())
        return result;
    result.Row = f2->CurrentRow();
    if (request.MultiSelect)
        result.Rows = f2->SelectedRows();
    // OK on an empty result still reports Ok(), but with an empty Row, and the callback does not
    // run.
    if (result.Row.isEmpty())
        return result; // nothing chosen, nothing written
    const QList<TMapping> mappings = Mappings(definition.F2Id, form, component, result.Row, what);
    const TFields& fields = query.Fields();
    for (const TMapping& m : mappings) {
        // The hash has no column order, so the first column is read from the query, whose current
        // record is still the chosen one.
        const QVariant value = m.Column.isEmpty() ? fields[0]->Value() : result.Row.value(m.Column);
        // If the general setter declines, a plain line edit is filled directly, with NULL shown as
        // empty text.
        if (!TavrinUtils::SetControlValue(value, m.Target, m.SubName)) {
            if (auto* edit = qobject_cast<QLineEdit*>(m.Target))
                edit->setText(value.isNull() ? QString() : value.toString());
        }
        result.Written.append(m.Target->objectName());
    }
    // Runs while the dialog object still exists; the reference it receives is to a local result,
    // so a callback must copy what it wants to keep.
    if (request.Callback)
        request.Callback(result);
    return result;
}

} // namespace UF2Form

namespace {

// A module form's look-up button (and the grid column's F2 button) opens the look-up of the
// control it belongs to.
void OpenLookupFor(TFormTavrinGundForm* form, QObject* sender, int /*buttonIndex*/)
{
    // The default request has no position or number, so the definition is found by the sender's
    // name alone. The result is dropped, as the written controls are the effect wanted here.
    UF2Form::MakeF2(form, sender);
}

// The first function installs the hook and the second clears it, so no call reaches this unit
// after its shutdown.
const Heskel280Package::TUnitRegistration registration(
    "UF2Form", [] { TFormTavrinGundForm::F2Lookup = &OpenLookupFor; },
    [] { TFormTavrinGundForm::F2Lookup.Clear(); });

} // namespace
