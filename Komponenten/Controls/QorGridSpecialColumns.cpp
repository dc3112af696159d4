/*
 * Gives special columns of a grid view their editors, texts and painting: parameter values and
 * ranges, percent-done bars, order types, status icons and print settings. The Init methods test
 * whether a field applies, return early if not, and otherwise set up the column, mostly by hanging
 * handlers on it. Those handlers run later, read the row through the data controller and capture
 * this object, which therefore has to live as long as the view's columns. For parameter columns
 * the type is looked up per row, so one column can mix numbers, dates and lists.
 */
#include "Komponenten/Controls/QorGridSpecialColumns.h"
#include "platform/grid/GridCellEditorFactory.h"

#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/Controls/QorRowStyle.h"
#include "Komponenten/UPrintSettings.h"
#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/RecnoParams.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/core/Decimal.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridNumberFormat.h"
#include "platform/ui/Component.h"
#include "platform/ui/Graphics.h"
#include "rtl/UQorRtl.Exception.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace {

const QString kRegPName = QStringLiteral("reg_pname");
const QString kRRegPName = QStringLiteral("r_reg_pname");
const QString kParamType = QStringLiteral("reg_paramtype");
const QString kRDbrid = QStringLiteral("r_dbrid");
const QString kEnumListSql = QStringLiteral("SELECT * FROM RecNoEnums WHERE rege_reg_pname=:reg_pname ORDER BY rege_pos");
const QString kNumericDisplayFormat = QStringLiteral("#,##0.0000");

// Columns that hold a value of the parameter's own type. ptENUM, ptTEXT and both boolean types get
// an editor from ParamEditor in these columns and in no others.
bool IsValueColumn(const QString& fieldName)
{
    return fieldName.compare(QLatin1String("reg_default"), Qt::CaseInsensitive) == 0
        || fieldName.compare(QLatin1String("r_value"), Qt::CaseInsensitive) == 0;
}

// Columns that hold a lower or upper bound. They are painted and locked by type, and a ptVARCHAR
// bound is edited as a whole number although the value itself is free text.
bool IsRangeColumn(const QString& fieldName)
{
    for (const char* n : {"reg_minvalue", "reg_maxvalue", "r_min", "r_max"})
        if (fieldName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsType(const QString& type, const char* name)
{
    return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Types whose records have no range.
bool IsRangeless(const QString& type)
{
    for (const char* t : {"ptENUM", "ptBOOLEAN", "ptTRISTATEBOOLEAN", "ptTEXT", "ptDATE"})
        if (IsType(type, t))
            return true;
    return false;
}

// Numbers in the program's fixed format: a point as decimal separator, no grouping.
std::optional<TDecimal> ParseFixedNumber(const QString& text)
{
    const QString t = text.trimmed();
    // Refused before parsing, so that text in a user's format is not misread: "1.5" goes on to the
    // parser, "1,5" and "1 500" give no number.
    if (t.isEmpty() || t.contains(u',') || t.contains(u' '))
        return std::nullopt;
    std::optional<TDecimal> d = TDecimal::Parse(QStringView(t));
    // NaN is a decimal to the parser but no usable value here, so it counts as unreadable.
    if (d && d->IsNaN())
        return std::nullopt;
    return d;
}

// Dates as the database layer writes them (ISO; a time part is ignored).
QDate ParseDbDate(const QString& text)
{
    const QString t = text.trimmed();
    // Takes the first ten characters as the date. "2024-03-05 10:00" gives 5 March 2024, while
    // "2024-03-051" is refused by the check below, because its eleventh character is neither a
    // blank nor a T.
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    if (t.size() > 10 && t[10] != u' ' && t[10] != u'T')
        return {};
    return d;
}

QString DbDateText(const QDate& date)
{
    return date.toString(Qt::ISODate);
}

// The cell's background, as the default painting draws it.
void DrawBackground(const TGridCellDrawInfo& cell)
{
    TGridBandedView::DefaultDrawCell(*cell.Canvas, cell, gdpBackground);
}

} // namespace

// ------------------------------------------------------------------ tables and editors

const TIconStatusArray& IconStatusTable()
{
    // A row holds field names joined by semicolons, the image index, the boolean value at which
    // the icon appears, and the cell colour, where clDefault means no fill. ab_dolager has false,
    // so its icon shows when the field is false. The position of a row in this table is the number
    // GetIconStatusIndex returns and the drawing handlers keep.
    static const TIconStatusArray table = {{
        {"get_record_has_note;abkhint;ab2hint", 4, true, clDefault},
        {"ab_doeinkauf", 176, false, 0xA6B6F7},
        {"ab_dolager", 178, false, 0xA6B6F7},
        {"abk_bedarf_vg_mat_childs;abk__auftgi__lager__currently__io", 178, true, 0x83CF8A},
        {"abk__auftgi__ak_tot__fehlteile;abk__auftgi__ag_done__openmat;fehlteile", 307, true, 0xA6B6F7},
        {"abk__auftgi__bedarf__getbestand__fehlteile", 307, true, 0x80FFFF},
        {"has_produktion_stv;abk__stv__is;stv;has_vorproduktion_stv", 10, true, clDefault},
        {"auslieferbar", 178, true, 0x83CF8A},
        {"auslieferung_gesperrt", 178, true, 0xA6B6F7},
        {"agmi_beistell", 227, true, clDefault},
        {"lgs_sernr_is_done", 28, true, clDefault},
        {"lgs_sernr_is_ausschuss", 69, true, clDefault},
    }};
    return table;
}

void TRecNoEditors::Create(const QLocale& locale)
{
    // The name given here is the key for the lookups at the end of Create, so both spellings have
    // to be changed together.
    const auto add = [this](const char* name, const QString& kind, QVariantMap properties) {
        TGridEditorDescription d;
        d.Kind = kind;
        d.Properties = std::move(properties);
        return &EditRepository.Add(QString::fromLatin1(name), d);
    };
    // Pointers into the repository stay valid: nothing is added after these.
    add("EnumLoockupEdit", GridEditorKind::Lookup,
        {{QStringLiteral("DropDownListStyle"), QStringLiteral("FixedList")},
         {QStringLiteral("DropDownWidth"), 250},
         {QStringLiteral("KeyFieldNames"), QStringLiteral("rege_code")},
         {QStringLiteral("ListFieldNames"), QStringLiteral("rege_bez")},
         {QStringLiteral("ListSQL"), kEnumListSql},
         {QStringLiteral("DropDownOnActivate"), true},
         {QStringLiteral("ColumnSorting"), false},
         {QStringLiteral("ShowHeader"), false},
         {QStringLiteral("SyncMode"), true}});
    add("BooleanEdit", GridEditorKind::Check, {{QStringLiteral("AllowGrayed"), false}, {QStringLiteral("FullFocusRect"), true}});
    add("TriStateBooleanEdit", GridEditorKind::Check, {{QStringLiteral("AllowGrayed"), true}});
    add("IntegerEdit", GridEditorKind::Mask, {{QStringLiteral("MaskKind"), QStringLiteral("RegExpr")}, {QStringLiteral("EditMask"), QStringLiteral("-?\\d+")}});
    add("DateEdit", GridEditorKind::Date,
        {{QStringLiteral("DateButtons"), QStringList{QStringLiteral("Clear"), QStringLiteral("Now"), QStringLiteral("Today")}},
         {QStringLiteral("InputKind"), QStringLiteral("Standard")},
         {QStringLiteral("ShowTime"), false}});
    add("TextEdit", GridEditorKind::Text, {});
    add("TimeEdit", GridEditorKind::Time, {{QStringLiteral("ClearKey"), 46}});
    // The mask takes the decimal sign of the locale passed to Create and does not follow a later
    // change. The sign is escaped because a bare point would match any character. With a decimal
    // comma, "12,5" and "-3" match, while "12," is not a complete entry.
    add("NumericEdit", GridEditorKind::Mask,
        {{QStringLiteral("MaskKind"), QStringLiteral("RegExpr")},
         {QStringLiteral("EditMask"), QString(QStringLiteral("-?\\d+(\\") + locale.decimalPoint() + QStringLiteral("\\d+)?"))},
         {QStringLiteral("Alignment"), QStringLiteral("Right")}});
    add("MemoEdit", GridEditorKind::Blob, {{QStringLiteral("BlobEditKind"), QStringLiteral("Memo")}});
    add("HexEdit", GridEditorKind::Mask, {{QStringLiteral("MaskKind"), QStringLiteral("RegExpr")}, {QStringLiteral("EditMask"), QStringLiteral("(0x)?[0-9A-Fa-f]+")}});
    const auto find = [this](const char* name) { return EditRepository.Find(QString::fromLatin1(name)); };
    EnumLoockupEdit = find("EnumLoockupEdit");
    BooleanEdit = find("BooleanEdit");
    TriStateBooleanEdit = find("TriStateBooleanEdit");
    IntegerEdit = find("IntegerEdit");
    DateEdit = find("DateEdit");
    TextEdit = find("TextEdit");
    TimeEdit = find("TimeEdit");
    NumericEdit = find("NumericEdit");
    MemoEdit = find("MemoEdit");
    HexEdit = find("HexEdit");
}

// ------------------------------------------------------------------ the view's state

QPointer<TImageList> TQorGridSpecialColumns::FImageListHot;

// Making the view the QObject parent ties the lifetime of this object to it and lets Of find the
// object again.
TQorGridSpecialColumns::TQorGridSpecialColumns(TQorGridView& view)
    : QObject(&view), m_view(view), m_printSettings(std::make_unique<TPrintSettings>())
{
    m_editors.Create(QLocale());
}

TQorGridSpecialColumns::~TQorGridSpecialColumns() = default;

// Keeps one instance per view: a child made earlier is reused, otherwise a new one is created that
// the view owns, so callers must not delete it.
TQorGridSpecialColumns& TQorGridSpecialColumns::Of(TQorGridView& view)
{
    if (auto* own = view.findChild<TQorGridSpecialColumns*>(QString(), Qt::FindDirectChildrenOnly))
        return *own;
    return *new TQorGridSpecialColumns(view);
}

// Shared by the special columns of different views. The QPointer becomes null when the group is
// destroyed, and the next call then builds a new one. Without a data module it raises instead of
// returning.
TRecNoGroup& TQorGridSpecialColumns::RecNoGroup()
{
    static QPointer<TRecNoGroup> group;
    if (!group) {
        if (!DM1)
            throw Exception(QStringLiteral("TQorGridView: keine Datenbankverbindung"));
        group = new TRecNoGroup(DM1);
        group->setObjectName(QStringLiteral("TQorGridView_Global_Instance_FRecNoGroup"));
    }
    return *group;
}

// Adds the view's full name and the step to an Exception. It covers the setup only: handlers
// assigned inside work run later, outside this try.
void TQorGridSpecialColumns::RunStep(const char* step, const std::function<void()>& work)
{
    try {
        work();
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(&m_view) + u'.' + QLatin1String(step), &e);
    }
}

// An unknown field or a negative record index gives an invalid QVariant, which callers see as null
// or as empty text.
QVariant TQorGridSpecialColumns::RowValue(int recordIndex, const QString& fieldName) const
{
    const TField* field = m_view.DataController().Field(fieldName);
    return field && recordIndex >= 0 ? m_view.DataController().RecordValue(recordIndex, *field) : QVariant();
}

// Needs both the dataset field and a column for it in the view; a field without a column does not
// count.
bool TQorGridSpecialColumns::HasColumnField(const QString& fieldName) const
{
    return m_view.DataController().Field(fieldName) && m_view.ColumnByFieldName(fieldName);
}

// reg_pname wins when both columns are present. An empty result means the view has no column
// naming the parameter, and callers then fall back to the reg_paramtype field or do nothing.
QString TQorGridSpecialColumns::ParamNameField() const
{
    if (HasColumnField(kRegPName))
        return kRegPName;
    if (HasColumnField(kRRegPName))
        return kRRegPName;
    return {};
}

// An empty name is never looked up. The found flag tells an unknown parameter from a known one
// whose type is empty.
QString TQorGridSpecialColumns::TypeOfDefinition(const QString& pname, bool* found) const
{
    QVariant type;
    *found = !pname.isEmpty() && RecNoGroup().GetParam(pname, kParamType, type);
    return *found ? type.toString() : QString();
}

// Once the view has a parameter name column, the definition alone decides: an unknown parameter
// gives an empty type, even if the row also carries reg_paramtype. That field is read only in
// views without a name column.
QString TQorGridSpecialColumns::ParamType(int recordIndex) const
{
    const QString nameField = ParamNameField();
    if (!nameField.isEmpty()) {
        bool found = false;
        return TypeOfDefinition(RowValue(recordIndex, nameField).toString(), &found);
    }
    if (m_view.DataController().Field(kParamType))
        return RowValue(recordIndex, kParamType).toString();
    return {};
}

// Three answers: 1 for exclusive, 0 for not exclusive, and -1 when the name is empty, the
// parameter is unknown or the flag is null. Callers compare with 1 or test for below 0, so the
// result must not be used as a plain boolean.
int TQorGridSpecialColumns::ParamExclusive(const QString& pname) const
{
    QVariant exclusive;
    if (pname.isEmpty() || !RecNoGroup().GetParam(pname, QStringLiteral("reg_exclusive"), exclusive) || exclusive.isNull())
        return -1;
    return TQorRowStyle::StrToBoolDef(exclusive.toString(), false) ? 1 : 0;
}

// Picks the editor from the row's type and the column's role; nullptr means there is no special
// editor for this cell. A ptVARCHAR row, for example, gets TextEdit in r_value but IntegerEdit in
// r_min, and a ptBOOLEAN row gets BooleanEdit in r_value and nothing in r_min.
const TGridEditorDescription* TQorGridSpecialColumns::ParamEditor(const TGridColumn& column, int recordIndex) const
{
    const QString type = ParamType(recordIndex);
    const bool value = IsValueColumn(column.FieldName);
    const bool range = IsRangeColumn(column.FieldName);
    if (IsType(type, "ptENUM")) {
        if (!value)
            return nullptr;
        const QString nameField = ParamNameField();
        // An exclusive enum is chosen from the list, one that is not exclusive may be typed
        // freely, and an unknown one (-1) gets no special editor.
        const int exclusive = nameField.isEmpty() ? -1 : ParamExclusive(RowValue(recordIndex, nameField).toString());
        return exclusive < 0 ? nullptr : exclusive ? m_editors.EnumLoockupEdit : m_editors.TextEdit;
    }
    if (IsType(type, "ptVARCHAR"))
        return range ? m_editors.IntegerEdit : m_editors.TextEdit;
    if (IsType(type, "ptTEXT"))
        return value ? m_editors.MemoEdit : nullptr;
    if (IsType(type, "ptINTEGER"))
        return m_editors.IntegerEdit;
    if (IsType(type, "ptBOOLEAN"))
        return value ? m_editors.BooleanEdit : nullptr;
    if (IsType(type, "ptTRISTATEBOOLEAN"))
        return value ? m_editors.TriStateBooleanEdit : nullptr;
    if (IsType(type, "ptNUMERIC"))
        return m_editors.NumericEdit;
    if (IsType(type, "ptTIMESTAMP"))
        return m_editors.TimeEdit;
    if (IsType(type, "ptDATE"))
        return m_editors.DateEdit;
    if (IsType(type, "ptHEX"))
        return m_editors.HexEdit;
    return nullptr;
}

// Remembers the text that failed. m_lastValErrorPos goes up by one per failure and is not a
// position in that text, so a changed count shows that another conversion failed.
void TQorGridSpecialColumns::NoteConversionError(const QString& text)
{
    m_lastValStr = text;
    ++m_lastValErrorPos;
}

// Turns stored text into what the user sees. A ptNUMERIC "1234.5" becomes "1,234.5000" with
// English separators and "1.234,5000" with German ones. An unreadable number is noted and shown as
// stored, an unreadable date is shown as "Error".
QString TQorGridSpecialColumns::ParamDisplayText(const TGridColumn& column, int recordIndex, const QString& text)
{
    Q_UNUSED(column);
    if (text.isEmpty())
        return text;
    const QString type = ParamType(recordIndex);
    QString shown = text;
    if (IsType(type, "ptNUMERIC")) {
        if (const std::optional<TDecimal> d = ParseFixedNumber(text))
            shown = GridNumberFormat::Format(kNumericDisplayFormat, *d, TGridNumberFormatSettings::FromLocale(QLocale()));
        else
            NoteConversionError(text);
    } else if (IsType(type, "ptDATE")) {
        const QDate d = ParseDbDate(text);
        shown = d.isValid() ? QLocale().toString(d, QLocale::ShortFormat) : QStringLiteral("Error");
    }
    if (IsType(type, "ptENUM")) {
        const QString nameField = ParamNameField();
        const QString pname = nameField.isEmpty() ? QString() : RowValue(recordIndex, nameField).toString();
        // Codes are replaced by their rege_bez for exclusive enums only; with 0 or -1 the stored
        // text is shown, as it may have been typed freely.
        if (ParamExclusive(pname) == 1)
            shown = QorDM_Gorvath()
                        ->CacheLookup(QStringLiteral("RecNoEnums"), QStringLiteral("rege_reg_pname;rege_code"), {pname, text},
                                      QStringLiteral("rege_bez"))
                        .toString();
    }
    return shown;
}

// Formats numbers and dates as ParamDisplayText does, but leaves ptENUM codes as they are stored.
QString TQorGridSpecialColumns::FieldGetText(const TField& field)
{
    // The type of the field's own record (the dataset's current one), not the focused row's.
    const TDataSet* ds = field.DataSet();
    QString type;
    const QString nameField = ParamNameField();
    if (ds && !nameField.isEmpty()) {
        // If the dataset lacks the name field the type stays empty, and the text is returned
        // unformatted.
        if (const TField* name = ds->FindField(nameField)) {
            bool found = false;
            type = TypeOfDefinition(name->AsString(), &found);
        }
    } else if (ds) {
        if (const TField* t = ds->FindField(kParamType))
            type = t->AsString();
    }
    const QString text = field.AsString();
    // Returned before any parsing, so that a blank field neither counts as a conversion error nor
    // shows as "Error".
    if (text.trimmed().isEmpty())
        return text;
    if (IsType(type, "ptNUMERIC")) {
        if (const std::optional<TDecimal> d = ParseFixedNumber(text))
            return GridNumberFormat::Format(kNumericDisplayFormat, *d, TGridNumberFormatSettings::FromLocale(QLocale()));
        NoteConversionError(text);
    } else if (IsType(type, "ptDATE")) {
        const QDate d = ParseDbDate(text);
        return d.isValid() ? QLocale().toString(d, QLocale::ShortFormat) : QStringLiteral("Error");
    }
    return text;
}

// The way back from FieldGetText: takes text in the user's format and stores it in the database
// layer's. For types other than ptNUMERIC and ptDATE the text is stored as entered.
void TQorGridSpecialColumns::FieldSetText(TField& field, const QString& text)
{
    const TDataSet* ds = field.DataSet();
    QString type;
    const QString nameField = ParamNameField();
    if (ds && !nameField.isEmpty()) {
        if (const TField* name = ds->FindField(nameField)) {
            bool found = false;
            type = TypeOfDefinition(name->AsString(), &found);
        }
    } else if (ds) {
        if (const TField* t = ds->FindField(kParamType))
            type = t->AsString();
    }
    if (IsType(type, "ptNUMERIC")) {
        // A number in the user's format is stored in the database layer's (point, no
        // grouping); anything else is refused and the field keeps its value.
        const QLocale locale;
        QString plain = text.trimmed();
        // Grouping has to go before the decimal sign is changed. With German separators "1.234,5"
        // becomes "1234,5" and then "1234.5"; the other way round it would turn into "1.234.5" and
        // lose both points, giving 12345.
        plain.remove(locale.groupSeparator());
        plain.replace(locale.decimalPoint(), QStringLiteral("."));
        const std::optional<TDecimal> d = ParseFixedNumber(plain);
        if (!d) {
            NoteConversionError(text);
            return;
        }
        field.SetAsString(d->ToString());
        return;
    }
    if (IsType(type, "ptDATE")) {
        // Empty input empties the field; without this step it would fall through to the conversion
        // error below.
        if (text.trimmed().isEmpty()) {
            field.Clear();
            return;
        }
        const QDate d = QLocale().toDate(text.trimmed(), QLocale::ShortFormat);
        // Text that does not fit the user's short date format gets a second try as an ISO date, so
        // "2024-03-05" is accepted in any locale.
        const QDate iso = d.isValid() ? d : ParseDbDate(text);
        if (!iso.isValid()) {
            // An unreadable date is a conversion error: the field keeps its value.
            NoteConversionError(text);
            return;
        }
        field.SetAsString(DbDateText(iso));
        return;
    }
    field.SetAsString(text);
}

// Opens the choices for the row's parameter. Gives nullptr when the view has no name column or the
// parameter is not exclusive, so callers have to test the result.
TServSQL2* TQorGridSpecialColumns::OpenEnumList(int recordIndex)
{
    const QString nameField = ParamNameField();
    if (nameField.isEmpty())
        return nullptr;
    const QString pname = RowValue(recordIndex, nameField).toString();
    if (ParamExclusive(pname) != 1)
        return nullptr;
    auto* list = new TServSQL2(&m_view);
    list->SetSql(kEnumListSql);
    // The parameter belongs to the statement, so SetSql comes first, and its value has to be set
    // before the list is opened.
    list->FGetQuerySql()->ParamByName(QStringLiteral("reg_pname")).SetValue(pname);
    list->OpenTable(false);
    return list;
}

// Writes the chosen code to the database's parameters for the row's r_dbrid, not through the
// view's dataset. It does nothing for a view named gridParams, for an empty code, or when there is
// no name column, no r_dbrid field or a null r_dbrid.
void TQorGridSpecialColumns::StoreEnumChoice(int recordIndex, const QString& regeCode)
{
    if (m_view.objectName().compare(QLatin1String("gridParams"), Qt::CaseInsensitive) == 0)
        return;
    const QString nameField = ParamNameField();
    if (nameField.isEmpty() || regeCode.isEmpty() || !m_view.DataController().Field(kRDbrid))
        return;
    const QString pname = RowValue(recordIndex, nameField).toString();
    const QVariant dbrid = RowValue(recordIndex, kRDbrid);
    if (dbrid.isNull())
        return;
    DM1->GetQorDatabase().RecnoParams().SetVarchar(pname, dbrid.toString(), regeCode, false);
}

// Locks the bound columns when the focused row's type has no range. ReadOnly belongs to the
// column, not to a cell, so this has to run again whenever another row gets the focus.
void TQorGridSpecialColumns::UpdateRangeEditing()
{
    const QString nameField = ParamNameField();
    const int record = m_view.DataController().FocusedRecordIndex();
    if (nameField.isEmpty() || record < 0)
        return;
    bool found = false;
    const QString type = TypeOfDefinition(RowValue(record, nameField).toString(), &found);
    if (!found)
        return;
    for (const char* name : {"reg_minvalue", "r_min", "reg_maxvalue", "r_max"})
        if (TGridColumn* column = m_view.ColumnByFieldName(QString::fromLatin1(name)))
            column->Editor.ReadOnly = IsRangeless(type);
}

void TQorGridSpecialColumns::ChainViewEvents()
{
    // The view's own steps come after any handler the form set before.
    if (m_eventsChained)
        return;
    // InitRecnoParamColumns comes here for each parameter column. Without the flag the handlers
    // would wrap themselves again, and the steps below, including opening the list, would run once
    // per column.
    m_eventsChained = true;
    // The earlier handler is copied into the lambda and called first. A handler assigned to the
    // view after this point replaces the chain unless it calls the old one itself.
    auto focused = m_view.OnFocusedRecordChanged;
    m_view.OnFocusedRecordChanged = [this, focused](TGridBandedView& view) {
        if (focused)
            focused(view);
        UpdateRangeEditing();
    };
    auto initEdit = m_view.OnInitEdit;
    m_view.OnInitEdit = [this, initEdit](TGridBandedView& view, QWidget* editor) {
        if (initEdit)
            initEdit(view, editor);
        const int column = view.FocusedColumn();
        const int record = view.DataController().FocusedRecordIndex();
        if (!editor || column < 0 || record < 0 || !IsValueColumn(view.Column(column).FieldName))
            return;
        // The same column can show a check box or a mask in another row, so the editor of this
        // very row is asked before a list is attached.
        if (view.EditorFor(view.Column(column), record).Kind != u"lookup")
            return;
        if (TServSQL2* list = OpenEnumList(record))
            editor->setProperty("ListSource", QVariant::fromValue<QObject*>(list));
    };
}

// Sets up value and bound columns; other columns are left untouched. Both kinds get their editor
// and text per row, and bound columns also get the background handler.
void TQorGridSpecialColumns::InitRecnoParamColumns(TGridColumn& column)
{
    RunStep("InitRecnoParamColumns", [&] {
        const bool range = IsRangeColumn(column.FieldName);
        if (!range && !IsValueColumn(column.FieldName))
            return;
        if (range)
            column.OnCustomDrawCell = [this](TGridBandedView&, TGridCellDrawInfo& cell, bool&) {
                bool found = false;
                const QString nameField = ParamNameField();
                const QString type = nameField.isEmpty()
                    ? ParamType(cell.RecordIndex)
                    : TypeOfDefinition(RowValue(cell.RecordIndex, nameField).toString(), &found);
                // Marks bounds that have no meaning for the type. With a name column the parameter
                // must be known; without one the type from the row is enough. The done flag is
                // left alone, unlike in the progress and icon handlers, so the normal painting
                // still follows with this colour.
                if ((found || nameField.isEmpty()) && IsRangeless(type))
                    cell.BrushColor = Graphics::ToQColor(clInfoBk);
            };
        column.OnGetProperties = [this](TGridBandedView&, const TGridColumn& c, int record) { return ParamEditor(c, record); };
        column.OnGetDisplayText = [this](TGridBandedView&, const TGridColumn& c, int record, const QVariant&, QString& text) {
            // The text arrives already filled and is replaced in place.
            text = ParamDisplayText(c, record, text);
        };
        ChainViewEvents();
    });
}

// ------------------------------------------------------------------ percent done

const TGridEditorDescription* TQorGridSpecialColumns::ProzFertigEditor(const TGridColumn& column, int recordIndex)
{
    // Kept per cell, because text and colour differ from row to row and the caller gets a pointer
    // to the description. An entry found again is still refreshed from the current value below, so
    // a changed percentage shows up.
    const auto key = std::make_pair(recordIndex, m_view.ColumnIndex(&column));
    auto it = m_cellEditors.find(key);
    if (it == m_cellEditors.end()) {
        TGridEditorDescription d;
        d.Kind = QStringLiteral("progress");
        d.ReadOnly = true;
        it = m_cellEditors.emplace(key, d).first;
    }
    TGridEditorDescription& d = it->second;
    const QVariant value = RowValue(recordIndex, column.FieldName);
    if (value.isNull()) {
        // A null shows as "0 %" and sets no colour.
        d.Properties[QStringLiteral("Text")] = QStringLiteral("0 %");
        return &d;
    }
    const QString text = value.metaType() == QMetaType::fromType<TDecimal>() ? value.value<TDecimal>().ToString() : value.toString();
    d.Properties[QStringLiteral("Text")] = QString(text + QStringLiteral(" %"));
    const std::optional<TDecimal> v = TDecimal::Parse(QStringView(text));
    if (v && !v->IsNaN()) {
        // Both limits are exclusive: 95 is still green, 95.1 is yellow, 110 is still yellow and
        // 110.5 is red.
        const TColor begin = *TDecimal::Parse(QStringView(u"110")) < *v ? kLightRed
                           : *TDecimal::Parse(QStringView(u"95")) < *v ? kLightYellow
                                                                      : kLightGreen;
        d.Properties[QStringLiteral("BeginColor")] = begin;
    }
    return &d;
}

// Takes text and colour from ProzFertigEditor, so the painted cell and its editor description
// agree. That method always returns a description, hence no null test.
void TQorGridSpecialColumns::DrawProgress(TGridCellDrawInfo& cell)
{
    const TGridEditorDescription* d = ProzFertigEditor(*cell.Item, cell.RecordIndex);
    DrawBackground(cell);
    QPainter& p = *cell.Canvas;
    const QRect area = cell.Bounds.adjusted(2, 2, -2, -2);
    const QVariant value = RowValue(cell.RecordIndex, cell.Item->FieldName);
    bool ok = false;
    const double percent = value.isNull() ? 0.0 : value.toString().toDouble(&ok);
    // Limits the bar to the cell: 130 fills the whole width, and a negative or unreadable value
    // gives 0. The text still shows the real value.
    const double share = std::clamp(ok ? percent : 0.0, 0.0, 100.0) / 100.0;
    if (d->Properties.contains(QStringLiteral("BeginColor")) && share > 0) {
        QRect bar = area;
        // At least one pixel, so that a small share stays visible: 0.5 percent of 96 pixels would
        // otherwise be cut to 0.
        bar.setWidth(std::max(1, int(area.width() * share)));
        p.fillRect(bar, Graphics::ToQColor(d->Properties.value(QStringLiteral("BeginColor")).toInt()));
    }
    p.setPen(QColor(0, 0, 0));
    p.setFont(cell.Font);
    // Drawn last, so the text lies over the bar.
    p.drawText(area, Qt::AlignCenter, d->Properties.value(QStringLiteral("Text")).toString());
}

void TQorGridSpecialColumns::InitFieldProzFertigColumn(TGridColumn& column)
{
    RunStep("InitFieldProzFertigColumn", [&] {
        // Matched by ending, so the prefix of the field name does not matter.
        if (!column.FieldName.endsWith(QLatin1String("_proz_fertig"), Qt::CaseInsensitive))
            return;
        column.Editor.Kind = QStringLiteral("progress");
        column.Editor.ReadOnly = true;
        column.OnGetProperties = [this](TGridBandedView&, const TGridColumn& c, int record) { return ProzFertigEditor(c, record); };
        column.OnCustomDrawCell = [this](TGridBandedView&, TGridCellDrawInfo& cell, bool& done) {
            DrawProgress(cell);
            // Tells the grid the cell is finished; its own painting would otherwise cover the bar.
            done = true;
        };
    });
}

// ------------------------------------------------------------------ order type

void TQorGridSpecialColumns::InitAbZuTypeColumn(TGridColumn& column)
{
    // Offers E and M in any case, and A only when the open owner record allows it. The list is
    // built from the record current at this moment and stays fixed until this method runs again.
    RunStep("InitAbZuTypeColumn", [&] {
        if (column.FieldName.compare(QLatin1String("az_type"), Qt::CaseInsensitive) != 0
            && column.FieldName.compare(QLatin1String("a1z_type"), Qt::CaseInsensitive) != 0)
            return;
        QStringList items{QStringLiteral("E"), QStringLiteral("M")};
        TDataSource* source = m_view.DataSource();
        // The data source may itself be the record object; if not, its parent is tried.
        TQorClass2* owner = qobject_cast<TQorClass2*>(source);
        if (!owner && source)
            owner = qobject_cast<TQorClass2*>(source->parent());
        if (owner && owner->FGetActive()) {
            const auto allowsA = [owner](const char* codeField, const char* posField) {
                const QString code = owner->AsString(QString::fromLatin1(codeField));
                // Code R allows A at any position, code E only at position 0: E with position 10
                // leaves the list at E and M.
                return code == u"R" || (code == u"E" && owner->AsInteger(QString::fromLatin1(posField)) == 0);
            };
            if ((owner->inherits("TBest") && allowsA("ld_code", "ld_pos")) || (owner->inherits("TAuftg") && allowsA("ag_astat", "ag_pos")))
                items.append(QStringLiteral("A"));
        }
        column.Editor.Kind = QStringLiteral("combo");
        column.Editor.Properties[QStringLiteral("DropDownListStyle")] = QStringLiteral("FixedList");
        column.Editor.Properties[QStringLiteral("Items")] = items;
    });
}

// ------------------------------------------------------------------ icon status

int TQorGridSpecialColumns::GetIconStatusIndex(const QString& columnName)
{
    // Whole names are compared, ignoring case and outer blanks: "stv" matches its own entry, but
    // not "abk__stv__is". If a name stood in two rows, the first would win.
    const TIconStatusArray& table = IconStatusTable();
    for (int i = 0; i < int(table.size()); ++i)
        for (const QString& name : QString::fromLatin1(table[size_t(i)].ColumnName).split(u';'))
            if (name.compare(columnName.trimmed(), Qt::CaseInsensitive) == 0)
                return i;
    return -1;
}

bool TQorGridSpecialColumns::IsIconStatusColumn(const QString& columnName)
{
    return GetIconStatusIndex(columnName) >= 0;
}

int TQorGridSpecialColumns::GetIconStatusImageIndex(const QString& columnName)
{
    const int i = GetIconStatusIndex(columnName);
    // -1 stands for a column that is not in the table, the same value DrawIconStatus treats as
    // having no image.
    return i < 0 ? -1 : IconStatusTable()[size_t(i)].ImageIndex;
}

void TQorGridSpecialColumns::DrawIconStatus(TGridCellDrawInfo& cell, int row)
{
    DrawBackground(cell);
    const TIconStatus& status = IconStatusTable()[size_t(row)];
    const QVariant value = RowValue(cell.RecordIndex, cell.Item->FieldName);
    // Null is tested on its own, so an empty field shows no icon even in the rows where false
    // brings the icon up.
    if (value.isNull() || TQorRowStyle::VarToBool(value) != status.IconByValue || status.ImageIndex == -1)
        return;
    QPainter& p = *cell.Canvas;
    const QRect client = cell.Bounds.adjusted(0, 0, -1, -1);
    if (status.BrushColor != clDefault)
        p.fillRect(client, Graphics::ToQColor(status.BrushColor));
    // Tested after the fill, so the status colour appears even without an image list.
    if (!FImageListHot)
        return;
    const QPixmap image = FImageListHot->Image(status.ImageIndex);
    // Centres the image with a pixel of margin on each side: a client width of 39 and an image
    // width of 16 give (39 - 16 - 2) / 2 + 1 = 11 pixels from the left.
    const int left = client.left() + (client.width() - FImageListHot->Width() - 2) / 2 + 1;
    p.drawPixmap(left, client.top() + 2, image);
}

void TQorGridSpecialColumns::InitIconStatusColumn(TGridColumn& column)
{
    RunStep("InitIconStatusColumn", [&] {
        const int row = GetIconStatusIndex(column.FieldName);
        if (row < 0)
            return;
        // The cell shows a picture for a stored value, so it can be neither edited nor focused,
        // but filtering stays possible.
        column.Editor.ReadOnly = true;
        column.Focusable = false;
        column.Filterable = true;
        // The table row is captured once, so painting needs no search by name; it stays tied to
        // the field name the column has now.
        column.OnCustomDrawCell = [this, row](TGridBandedView& view, TGridCellDrawInfo& cell, bool& done) {
            // Without a dataset or the field, done stays unset and the cell is left to the grid.
            if (!view.DataController().DataSet() || !view.DataController().Field(cell.Item->FieldName))
                return;
            DrawIconStatus(cell, row);
            done = true;
        };
    });
}

// ------------------------------------------------------------------ print settings

void TQorGridSpecialColumns::DrawPrintSettings(TGridCellDrawInfo& cell)
{
    DrawBackground(cell);
    // The set is decoded from the cell's text, so the column must deliver the stored string
    // unformatted.
    const TPrintSettingsSet flags = TPrintSettings::DBStringToPrintSettings(cell.Text);
    const int count = TPrintSettings::GetElemCountInSet(flags);
    if (!FImageListHot || count == 0)
        return;
    // Each icon takes its width plus 2 pixels, and the group is centred. Three icons of 16 in a
    // cell 71 wide: the client width is 70, the start (70 - 54) / 2 + 1 = 9, and the icons stand
    // at 9, 27 and 45.
    const int step = FImageListHot->Width() + 2;
    const QRect client = cell.Bounds.adjusted(0, 0, -1, -1);
    int left = client.left() + (client.width() - count * step) / 2 + 1;
    for (int f = 0; f < PrintSettingCount; ++f) {
        const auto flag = TPrintSetting(f);
        if (!flags.Contains(flag))
            continue;
        cell.Canvas->drawPixmap(left, client.top() + 2, FImageListHot->Image(m_printSettings->GetImageIndex(flag)));
        // Moves on only after a drawn icon, so settings that are off leave no gap.
        left += step;
    }
}

// Accepts a null column and then creates one, but only if the dataset has the print settings
// field; without that field nothing is changed.
void TQorGridSpecialColumns::InitPrintSettingsColumn(TGridColumn* column)
{
    RunStep("InitPrintSettingsColumn", [&] {
        const QString fieldName = TPrintSettings::GetFieldName();
        if (!m_view.DataController().Field(fieldName))
            return;
        if (!column) {
            column = &m_view.CreateColumn(fieldName);
            column->Name = fieldName;
            const int imageWidth = FImageListHot ? FImageListHot->Width() : 16;
            // Room for four icons: with 16 pixels each, (16 + 2) * 4 - 1 = 71. The 16 also serves
            // as the width when there is no image list yet.
            column->Width = (imageWidth + 2) * 4 - 1;
        }
        column->Caption = TavrinCommon::makeText(26008, QStringLiteral("Druckeinstellungen"));
        column->Editor.ReadOnly = true;
        column->Focusable = false;
        column->Filterable = false;
        // The drawing handler below compares the column's Name with the field name, so an unnamed
        // column needs it to get its icons. A column that already has a different name keeps it
        // and is painted by the grid.
        if (column->Name.isEmpty())
            column->Name = fieldName;
        column->FieldName = fieldName;
        column->OnCustomDrawCell = [this, fieldName](TGridBandedView&, TGridCellDrawInfo& cell, bool& done) {
            if (cell.Item->Name != fieldName)
                return;
            DrawPrintSettings(cell);
            done = true;
        };
        // Comes last, so that the view hears of the change once the column is completely set up.
        m_view.ItemsChanged();
    });
}
