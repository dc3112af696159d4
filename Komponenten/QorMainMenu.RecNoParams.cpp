// The record-parameter and pivot-parameter items of the context menu: enumeration values of
// a record's parameter as a submenu of check items, and one item per parameter column of
// a pivot view that shows or edits the focused record's value by the parameter's type.
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/RecnoParams.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/core/CommaText.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/Form.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Two families of context-menu items are built for each popup and handle their clicks here.
// Record-parameter items turn an enumeration into check items; their state sits in m_enums, and a
// click writes the checked codes back as one comma list. Pivot items carry the parameter type in
// DataString, which picks the click handler and the text conversion; their clicks pass through
// pivotWrite, which finds the one target record, writes and refreshes. Both families read or write
// values through the database's RecnoParams loader. InitColumns works apart from the popup and
// labels the grid columns of the same pivot fields.
const QString kPivotPrefix = QStringLiteral("trecnoparam.pivot__by__");
const QString kRecNoParamDbrid = QStringLiteral("RecNoParam_DBRID");

// Fetched anew for each use, so a missing DM1 ends in an EDatabaseError with a readable text and
// not in a null dereference.
TQorDatabase& database()
{
    if (!DM1)
        throw EDatabaseError(QStringLiteral("Datensatz-Parameter: keine Datenbankverbindung"));
    return DM1->GetQorDatabase();
}

// Gives the item name of a parameter: "a.b" becomes "pu_a_b". buildRecNoParamItems names the
// submenu and its entries with this stem and RecNoParamsClick derives it again, so both sides must
// keep using the same rule.
QString spNameOf(const QString& pname)
{
    return QStringLiteral("pu_") + QString(pname).replace(u'.', u'_');
}

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString fieldText(TDataSet* ds, const QString& name)
{
    return ds->FieldByName(name)->AsString();
}

// The parameter's row of the cached definitions; false when it is not defined.
bool findParam(const QString& pname)
{
    return QorDM_Gorvath()->CacheSearch(QStringLiteral("RecNoParams"), QStringLiteral("reg_pname"), {pname});
}

// Takes no parameter name: it reads the row that the last successful findParam left current in the
// cache. Call it directly after that search, before another search can move the row.
QString paramText(const QString& column)
{
    return QorDM_Gorvath()->CacheGet(QStringLiteral("RecNoParams"), column).toString();
}

// Pivot fields: the view's base table lies in TRecNoParam and is named pivot__by__..., and
// the field is a known parameter.
bool isPivotField(TQorQuery2& query, TField& field)
{
    // The table name is tested first, so the cache is searched just for fields of a pivot table.
    // When the result is true, the cache stands on the field's definition and the caller can go on
    // with paramText.
    return query.FieldBaseTableName(field.FieldName()).startsWith(kPivotPrefix, Qt::CaseInsensitive)
        && findParam(field.FieldName());
}

// The parameter of a pivot item: its own, or for a value of a submenu its parent's.
QString pivotParam(const TQorMenuItem& item)
{
    // The walk starts at the item itself and climbs. A "True" entry under a tristate item has an
    // empty PName, so the loop takes the name from the parent item; reaching the root without a
    // name is an error.
    for (const TMenuItem* i = &item; i; i = i->Parent())
        if (auto* qor = qobject_cast<const TQorMenuItem*>(i); qor && !qor->_RecNoParams()->PName().isEmpty())
            return qor->_RecNoParams()->PName();
    throw Exception(QStringLiteral("Menüpunkt \"%1\" gehört zu keinem Parameter").arg(item.Caption()));
}

// Runs body; an exception leaves with the call-path step added.
template <class Body>
void withStep(const QString& step, Body&& body)
{
    // Catches Exception and what derives from it; other exception types pass through without the
    // step.
    try {
        body();
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(step, &e);
    }
}

// Widens a two-digit year: "dd.MM.yy" becomes "dd.MM.yyyy". The test for "yyyy" has to come first,
// since replacing "yy" inside "yyyy" would give eight letters. Display and input both use this
// pattern, so a date shown in the input line can be read back.
QString datePattern(const QLocale& locale)
{
    QString pattern = locale.dateFormat(QLocale::ShortFormat);
    if (!pattern.contains(QLatin1String("yyyy")))
        pattern.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return pattern;
}

// Quotes at most 60 characters of the input. Being noreturn, it lets callers use a parsed value
// after the check without an else branch.
[[noreturn]] void refuse(const QString& text, const QString& type)
{
    throw EConvertError(QStringLiteral("\"%1\" ist kein gültiger Wert für den Typ %2").arg(text.left(60), type));
}

} // namespace

// ---------------------------------------------------------------- TQorMenuItem

bool TQorMenuItem::isCodeInString(const QString& code, const QString& values)
{
    // Whole entries are compared, not substrings: code "A" is not found in "AB,C", but "a" is
    // found in "A,C".
    const QStringList parts = CommaText::Split(values);
    return std::any_of(parts.begin(), parts.end(), [&](const QString& p) { return sameText(p, code); });
}

// Builds the text to store from the checked entries of m_enums, in their list order: A and C
// checked out of A, B, C give "A,C". For an exclusive parameter a comma in the list means more
// than one value, and the user is asked. The answer goes to confirmed, which may be null; the list
// is returned whatever the answer, so a caller that writes must test confirmed.
QString TQorMenuItem::GetEnumsString(bool* confirmed) const
{
    QStringList codes;
    for (const auto& [code, value] : m_enums)
        if (value.Status)
            codes << code;
    const QString list = codes.join(u',');
    bool ok = true;
    if (m_recNoExclusive && list.contains(u','))
        ok = TavrinUtils::RaiseQuestion(QStringLiteral("Enum-Exclusiv hat mehrere Werte!"));
    if (confirmed)
        *confirmed = ok;
    return list;
}

// ---------------------------------------------------------------- record-parameter items

void TQorPopupMenu::buildRecNoParamItems(const TQorMenuDestination& dest)
{
    // The enabled items are gathered from the whole tree before the first one is filled, because
    // filling adds sub-items to the very lists the recursion walks.
    QList<TQorMenuItem*> items;
    std::function<void(TMenuItem*)> collect = [&](TMenuItem* parent) {
        for (TMenuItem* item : parent->Items()) {
            if (auto* qor = qobject_cast<TQorMenuItem*>(item); qor && qor->_RecNoParams()->Enable)
                items << qor;
            collect(item);
        }
    };
    collect(Items());
    if (items.isEmpty())
        return;
    TDataSet* ds = dest.DataSource ? dest.DataSource->DataSet() : nullptr;
    for (TQorMenuItem* item : items) {
        item->m_recNoGridValue = false;
        // With a grid, the grid lists parameter values as rows, and the item makes sense just on
        // the r_value column. Record and parameter then both come from the focused row. Without a
        // grid, the item keeps the PName it has and the record is the dataset's dbrid.
        if (dest.Grid && dest.DataSource) {
            const bool onValue = sameText(dest.FocusedField, QStringLiteral("r_value"));
            item->m_recNoGridValue = onValue;
            item->SetVisible(onValue);
            if (!onValue)
                continue;
        }
        if (!ds)
            continue;
        QString recId;
        if (item->m_recNoGridValue) {
            recId = fieldText(ds, QStringLiteral("r_dbrid"));
            item->_RecNoParams()->SetPName(fieldText(ds, QStringLiteral("r_reg_pname")));
        } else {
            recId = fieldText(ds, QStringLiteral("dbrid"));
        }
        const QString pname = item->_RecNoParams()->PName();
        const QString spName = spNameOf(pname);

        item->m_enums.clear();
        QString stored;
        QString paramType;
        QString caption;
        {
            // The left join returns the parameter's row even when the record has no value; r_value
            // is then null and nothing gets checked. An empty record id is bound as NULL, which
            // matches no r_dbrid, with the same effect. An empty result therefore means that the
            // parameter itself is not defined.
            const auto group = database().OpenSql(QStringLiteral("SELECT * FROM RecNoGroup \nLEFT JOIN RecNoKeyword ON r_reg_pname = reg_pname AND r_dbrid = :dbrid \nWHERE reg_pname = :pname"),
                                                  {recId.isEmpty() ? QVariant() : QVariant(recId), pname});
            if (group->IsEmpty())
                throw Exception(QStringLiteral("Datensatz-Parameter \"%1\" ist nicht definiert").arg(pname));
            stored = group->FieldByName(QStringLiteral("r_value"))->AsString();
            item->m_recNoExclusive = group->FieldByName(QStringLiteral("reg_exclusive"))->AsBoolean();
            paramType = group->FieldByName(QStringLiteral("reg_paramtype"))->AsString();
            caption = group->FieldByName(QStringLiteral("reg_bez"))->AsString();
        }
        // Just enumerations can be offered as check items; an item for a parameter of another type
        // is hidden before it is filled.
        if (!sameText(paramType, QStringLiteral("ptENUM"))) {
            item->SetVisible(false);
            continue;
        }
        item->SetName(spName);
        item->SetCaption(caption);
        // Sub items of the previous popup are run-time items and already gone.
        if (item->m_recNoExclusive) {
            // An exclusive parameter shows radio items, and clicking the checked one leaves it
            // checked. This extra entry is the way to clear the value. Without exclusivity,
            // unchecking the last entry does the same.
            auto* remove = new TQorMenuItem(this);
            remove->SetName(spName + QStringLiteral("_del"));
            remove->SetCaption(TavrinCommon::makeText(17318, QStringLiteral("Entfernen")));
            remove->TxtLoaded = true;
            remove->SetImageIndex(41);
            remove->SetIsAutoLink();
            item->Add(remove);
        }
        const auto values = database().OpenSql(QStringLiteral("SELECT * FROM RecNoEnums WHERE rege_reg_pname = :pname ORDER BY rege_pos"),
                                               {pname});
        // The row number makes the entry names distinct: parameter "a.b" gets "pu_a_b_0",
        // "pu_a_b_1" and so on, in the order of rege_pos.
        int row = 0;
        for (values->First(); !values->Eof(); values->Next(), ++row) {
            const QString code = values->FieldByName(QStringLiteral("rege_code"))->AsString();
            auto* sub = new TQorMenuItem(this);
            sub->SetName(spName + u'_' + QString::number(row));
            sub->SetCaption(code + u'=' + values->FieldByName(QStringLiteral("rege_bez"))->AsString());
            const bool checked = TQorMenuItem::isCodeInString(code, stored);
            if (item->m_recNoExclusive) {
                sub->RadioItem = true;
                sub->GroupIndex = 1;
            }
            sub->SetChecked(checked);
            // Marks the entry for removeRunTimeItems, which deletes it at the start of the next
            // build. Without the mark the entries would pile up from popup to popup.
            sub->SetIsAutoLink();
            item->Add(sub);
            // Keeps the code next to the item's name, since the click handler knows just the name.
            // Entries are appended in rege_pos order, and this is the order in which
            // GetEnumsString joins the stored list.
            item->m_enums.append({code, TQorMenuItem::TEnum{checked, sub->objectName()}});
        }
    }
}

void TQorPopupMenu::RecNoParamsClick(TQorMenuItem* item, const TQorMenuDestination& dest)
{
    // The state belongs to the parent item, which buildRecNoParamItems has filled. A click on an
    // item whose parent is no TQorMenuItem, or whose name lacks the parameter's stem, is ignored
    // without a message.
    auto* group = qobject_cast<TQorMenuItem*>(item->Parent());
    if (!group)
        return;
    const QString spName = spNameOf(group->_RecNoParams()->PName());
    const QString name = item->objectName();
    if (!name.startsWith(spName) || name == spName)
        return;
    TDataSet* ds = dest.DataSource ? dest.DataSource->DataSet() : nullptr;
    if (!ds)
        throw EDatabaseError(QStringLiteral("Datensatz-Parameter: keine Datenmenge"));
    // m_recNoGridValue was set when the menu was built, so the id comes from the same column from
    // which the check marks were loaded.
    const QString recId = fieldText(ds, group->m_recNoGridValue ? QStringLiteral("r_dbrid") : QStringLiteral("dbrid"));

    if (name == spName + QStringLiteral("_del")) {
        // With no entry left checked, the list below is empty and the write becomes a Remove.
        for (auto& entry : group->m_enums)
            entry.second.Status = false;
    } else {
        bool known = false;
        // Exclusive: the clicked entry becomes the one checked value. Otherwise the click toggles
        // its own entry and leaves the rest: with "A,C" stored, a click on B gives "A,B,C" and a
        // click on C gives "A".
        for (auto& entry : group->m_enums) {
            const bool clicked = entry.second.ItemName == name;
            known = known || clicked;
            if (group->m_recNoExclusive)
                entry.second.Status = clicked;
            else if (clicked)
                entry.second.Status = !entry.second.Status;
        }
        if (!known)
            return;
    }
    // Carries the new state over to the visible check marks. Entries are matched by name and not
    // by position, because an exclusive submenu has the remove entry in front.
    for (const auto& entry : group->m_enums)
        for (TMenuItem* sub : group->Items())
            if (sub->objectName() == entry.second.ItemName)
                sub->SetChecked(entry.second.Status);

    bool confirmed = true;
    const QString values = group->GetEnumsString(&confirmed);
    if (!confirmed)
        return;
    IRecnoParamLoader loader = database().RecnoParams();
    // An empty selection deletes the record's parameter instead of storing an empty text.
    if (!values.isEmpty())
        loader.SetVarchar(group->_RecNoParams()->PName(), QStringList{recId}, values, false);
    else
        loader.Remove(group->_RecNoParams()->PName(), QStringList{recId});
    if (auto* business = qobject_cast<TQorClass*>(dest.DataSource))
        business->Refresh();
    else
        ds->Refresh();
}

// ---------------------------------------------------------------- pivot items

void TQorPopupMenu::buildPivotItems(const TQorMenuDestination& dest)
{
    // Both casts must succeed: the view supplies the columns and the focus, the business object
    // the query and the loaded parameters. The exception ends up in BuildRunTimeItems, which logs
    // it and puts a disabled entry into the menu.
    auto* view = qobject_cast<TQorGridView*>(dest.Grid);
    auto* business = qobject_cast<TQorClass2*>(dest.DataSource);
    if (!view || !business)
        throw Exception(QStringLiteral("TQorPopupMenu.Popup: _PivotViewItems braucht eine TQorGridView über einer TQorClass2"));
    TQorQuery2& query = *business->FGetQuerySql();
    // isPivotField recognises a field by its base table, which belongs to the extended field
    // information. With that switched off the pivot items are left out with a warning, and the
    // rest of the menu is still built.
    if (!query.ExtendedFieldsInfo) {
        TTavrinLog::LogMessage(pllWarning, Components::FullName(business) + QStringLiteral("->") + objectName()
                                               + QStringLiteral(".Popup: kein _PivotViewItems, da ExtendedFieldsInfo=False"));
        return;
    }
    const int focusedColumn = view->FocusedColumn();
    const QString focusedField = focusedColumn >= 0 && focusedColumn < view->ColumnCount()
        ? view->Column(focusedColumn).FieldName : QString();
    // The pivot's own id column has priority; "dbrid" is the fallback. pivotWrite chooses its id
    // column by the same preference, so display and write mean the same record.
    TField* idField = query.FindField(kRecNoParamDbrid);
    if (!idField)
        idField = query.FindField(QStringLiteral("dbrid"));
    // An empty query has no current record; recId stays empty, and the lookup by record id further
    // down is skipped.
    const QString recId = idField && !query.IsEmpty() ? idField->AsString() : QString();
    bool first = true;
    for (TField* field : query.Fields()) {
        if (!isPivotField(query, *field))
            continue;
        const QString pname = field->FieldName();
        // Both definition columns are read right here because isPivotField has just placed the
        // cache on this parameter. The caption falls back from reg_bez to the field alias and then
        // to the bare parameter name.
        const QString paramType = paramText(QStringLiteral("reg_paramtype"));
        QString caption = paramText(QStringLiteral("reg_bez"));
        if (caption.isEmpty())
            caption = TDM1::GetFieldAliasE(pname, {}, {});
        if (caption.isEmpty())
            caption = pname;
        // The separator is added together with the first pivot item, so a view without pivot
        // fields gets no stray line.
        if (first) {
            auto* line = new TQorMenuItem(this);
            line->SetCaption(QStringLiteral("-"));
            appendAuto(line);
            first = false;
        }
        auto* item = new TQorMenuItem(this);
        item->SetCaption(caption);
        item->_RecNoParams()->SetPName(pname);
        item->DataString = paramType;
        const TGridColumn* column = view->ColumnByFieldName(pname);
        // The item follows its column: a pivot field that has no column in the view, or a hidden
        // one, gets a hidden item. The item of the focused column becomes the default one.
        item->SetVisible(column && column->Visible);
        item->Default = sameText(focusedField, pname);
        appendAuto(item);

        QString current;
        // An active child object already holds the record's parameters, so no query is needed.
        // pivotWrite reloads it after a write for this reason: otherwise the next popup would show
        // the old value. Without an active child the value is fetched by record id, and without an
        // id it stays empty.
        if (TRecNoParams* child = business->RecNoParamsChild(); child && child->Active()) {
            if (sameText(paramType, QStringLiteral("ptBOOLEAN")))
                current = IRecnoParamLoader::BooleanText(child->FindValueBool(pname, false));
            else if (sameText(paramType, QStringLiteral("ptENUM")))
                current = child->FindValueEnum(pname, {});
            else
                current = child->FindValueVarchar(pname, {});
        } else if (!recId.isEmpty()) {
            current = database().RecnoParams().GetVarchar(pname, recId);
        }
        if (sameText(paramType, QStringLiteral("ptBOOLEAN"))) {
            // PivotBooleanClick stores Checked() as it finds it, so it depends on AutoCheck having
            // toggled the item before the handler runs. A text that ReadBoolean can't interpret is
            // shown as unchecked.
            item->AutoCheck = true;
            item->SetChecked(IRecnoParamLoader::ReadBoolean(current).value_or(false));
            item->OnClick = [this](QObject* sender) { PivotBooleanClick(sender); };
        } else if (sameText(paramType, QStringLiteral("ptTRISTATEBOOLEAN"))) {
            // Three outcomes are kept apart: a readable text checks "True" or "False", a blank
            // text checks "NULL", and a text that is neither checks no entry.
            const std::optional<bool> state = current.trimmed().isEmpty() ? std::nullopt : IRecnoParamLoader::ReadBoolean(current);
            const struct {
                const char* caption;
                QVariant value;
                bool checked;
            } states[] = {{"True", true, state == true}, {"False", false, state == false}, {"NULL", QVariant(), current.trimmed().isEmpty()}};
            for (const auto& s : states) {
                auto* sub = new TQorMenuItem(this);
                sub->SetCaption(QLatin1String(s.caption));
                sub->DataString = paramType;
                // The null QVariant of the third entry is what PivotValueClick recognises as "no
                // value"; the other two carry a real bool.
                sub->DataValue = s.value;
                sub->SetChecked(s.checked);
                sub->OnClick = [this](QObject* sender) { PivotValueClick(sender); };
                sub->SetIsAutoLink();
                item->Add(sub);
            }
        } else if (sameText(paramType, QStringLiteral("ptENUM"))) {
            QList<QVariantHash> values = QorDM_Gorvath()->CacheRows(QStringLiteral("RecNoEnums"), QStringLiteral("rege_reg_pname"), pname);
            // Cached rows come without a promised order, so they are sorted by rege_pos here; rows
            // with equal positions keep the cache's order.
            std::stable_sort(values.begin(), values.end(), [](const QVariantHash& a, const QVariantHash& b) {
                return a.value(QStringLiteral("rege_pos")).toInt() < b.value(QStringLiteral("rege_pos")).toInt();
            });
            for (const QVariantHash& v : values) {
                const QString code = v.value(QStringLiteral("rege_code")).toString();
                auto* sub = new TQorMenuItem(this);
                sub->SetCaption(v.value(QStringLiteral("rege_bez")).toString() + QStringLiteral(" (") + code + u')');
                sub->DataString = paramType;
                sub->DataValue = code;
                sub->SetChecked(code == current);
                sub->OnClick = [this](QObject* sender) { PivotValueClick(sender); };
                sub->SetIsAutoLink();
                item->Add(sub);
            }
            // A disabled entry tells the user that the enumeration has no values.
            if (values.isEmpty()) {
                auto* none = new TQorMenuItem(this);
                none->SetCaption(QStringLiteral("none"));
                none->SetEnabled(false);
                none->SetIsAutoLink();
                item->Add(none);
            }
        } else {
            // The remaining types, such as integers, numerics, dates and plain text, are edited in
            // an input line; PivotInputClick reads the current value itself.
            item->SetImageIndex(13);
            item->OnClick = [this](QObject* sender) { PivotInputClick(sender); };
        }
    }
}

void TQorPopupMenu::pivotWrite(QObject* sender, const std::function<void(TQorMenuItem&, const QStringList&)>& write)
{
    // The frame shared by the pivot click handlers. The target is looked up again at click time,
    // then exactly one record id is determined, write runs, and the display is refreshed. An
    // exception from a check or from write leaves before the refresh.
    auto* item = qobject_cast<TQorMenuItem*>(sender);
    if (!item || item->GetParentMenu() != this)
        throw Exception(QStringLiteral("TQorPopupMenu: Klick von einem fremden Menüpunkt"));
    TQorMenuDestination dest;
    SearchDestination(PopupComponent(), dest);
    auto* view = qobject_cast<TQorGridView*>(dest.Grid);
    if (!view)
        throw Exception(QStringLiteral("TQorPopupMenu: keine Tabellenansicht"));
    const QString idColumn = view->ColumnByFieldName(kRecNoParamDbrid) ? kRecNoParamDbrid : QStringLiteral("dbrid");
    QStringList recIds;
    if (!view->DataController().MultiSelect() && view->SelectedCount() == 0) {
        // A view without multi-selection selects its focused record.
        const int record = view->DataController().FocusedRecordIndex();
        // A focused index below zero, or a view without the id column, leaves recIds empty, and
        // the check below turns that into a message.
        if (record >= 0 && view->ColumnByFieldName(idColumn))
            recIds << TSelectedRecordValue::Create(view->DataController().RecordValue(record, idColumn), false, -1).AsString();
    } else {
        // A write to more than one record was never meant: refuse instead of writing them all.
        if (view->SelectedCount() != 1)
            throw EQorException(QStringLiteral("Bitte genau einen Datensatz auswählen (ausgewählt: %1).").arg(view->SelectedCount()));
        recIds = view->GetSelectedRecordValuesStr(idColumn, TQorGridView::rvoStringsWithoutEscape);
    }
    // Catches what both branches let through: no focused record, a missing id column or a record
    // whose id is empty. From here on recIds holds one non-empty id.
    if (recIds.size() != 1 || recIds.first().isEmpty())
        throw EQorException(QStringLiteral("Bitte genau einen Datensatz auswählen (ausgewählt: 0)."));
    write(*item, recIds);
    if (auto* business = qobject_cast<TQorClass*>(dest.DataSource)) {
        // The order matters: write first, then re-read the record, then reload the child object,
        // so grid and next popup both show the new value. This also runs when the user cancelled
        // the input, because write then simply returns.
        business->RefreshRecord();
        if (TRecNoParams* child = business->RecNoParamsChild()) {
            TField* id = business->FindField(kRecNoParamDbrid);
            child->Load((id ? id : business->FieldByName(QStringLiteral("dbrid")))->AsLargeInt());
        }
    }
}

void TQorPopupMenu::PivotBooleanClick(QObject* sender)
{
    pivotWrite(sender, [](TQorMenuItem& item, const QStringList& recIds) {
        // buildPivotItems gives this handler to ptBOOLEAN items, whose DataString passes this
        // test. Checked() is already the new state.
        if (item.DataString.contains(QLatin1String("BOOLEAN"), Qt::CaseInsensitive))
            database().RecnoParams().SetBoolean(pivotParam(item), recIds, item.Checked());
    });
}

void TQorPopupMenu::PivotValueClick(QObject* sender)
{
    pivotWrite(sender, [](TQorMenuItem& item, const QStringList& recIds) {
        // The entry has no PName of its own, so pivotParam takes the parent's. DataValue decides
        // the text: null gives an empty string, a bool from a tristate entry goes through
        // BooleanText, and an enumeration code is written as it stands.
        database().RecnoParams().SetVarchar(pivotParam(item), recIds,
                                            item.DataValue.isNull()                       ? QString()
                                            : item.DataValue.typeId() == QMetaType::Bool ? IRecnoParamLoader::BooleanText(item.DataValue.toBool())
                                                                                          : item.DataValue.toString(),
                                            false);
    });
}

void TQorPopupMenu::PivotInputClick(QObject* sender)
{
    pivotWrite(sender, [](TQorMenuItem& item, const QStringList& recIds) {
        const QString pname = pivotParam(item);
        QString caption = pname;
        if (findParam(pname))
            caption = paramText(QStringLiteral("reg_bez")) + QStringLiteral(" (") + pname + u')';
        const QString type = item.DataString;
        IRecnoParamLoader loader = database().RecnoParams();
        const QLocale locale;
        // Read afresh from the database, not taken from the menu, so the input line starts with
        // the value stored at click time.
        const QString initial = PivotValueToText(type, loader.GetVarchar(pname, recIds.value(0)), locale);
        const std::optional<QString> text = UQorDialogAnswerer::InputLine(caption, QStringLiteral("Wert eingeben"), initial, qApp ? QApplication::activeWindow() : nullptr);
        // No text means the dialog was cancelled. That differs from confirming an empty line,
        // which goes on to the conversion.
        if (!text)
            return;
        // A text that does not fit the type throws here, before a setter is called, so bad input
        // changes nothing.
        const QString stored = PivotTextToStored(type, *text, locale);
        // The typed setters get the normalised text parsed back. The NUMERIC and timestamp
        // branches dereference the parse result directly; that rests on PivotTextToStored
        // returning ToString() of the same type, so the two must be changed together.
        if (sameText(type, QStringLiteral("ptINTEGER")))
            loader.SetInteger(pname, recIds, stored.toLongLong());
        else if (sameText(type, QStringLiteral("ptNUMERIC")))
            loader.SetNumeric(pname, recIds, *TDecimal::Parse(QStringView(stored)));
        else if (sameText(type, QStringLiteral("ptTIMESTAMP")) || sameText(type, QStringLiteral("ptDATE")))
            loader.SetTimestamp(pname, recIds, *TTimestamp::Parse(QStringView(stored), false));
        else
            loader.SetVarchar(pname, recIds, stored, false);
    });
}

// Turns the stored text into what the user edits. Text that is blank or can't be parsed as the
// type comes back unchanged, so the user sees the real content. With a decimal comma, "1234.50" is
// shown as "1234,50", without group separators, because PivotTextToStored accepts none.
QString TQorPopupMenu::PivotValueToText(const QString& paramType, const QString& storedText, const QLocale& locale)
{
    const QString t = storedText.trimmed();
    if (t.isEmpty())
        return storedText;
    if (sameText(paramType, QStringLiteral("ptNUMERIC"))) {
        if (!TDecimal::Parse(QStringView(t)))
            return storedText;
        return QString(t).replace(u'.', locale.decimalPoint());
    }
    if (sameText(paramType, QStringLiteral("ptTIMESTAMP")) || sameText(paramType, QStringLiteral("ptDATE"))) {
        std::optional<TTimestamp> ts = TTimestamp::Parse(QStringView(t), false);
        // Ten characters is the length of a plain date; midnight is appended so that it parses as
        // a timestamp.
        if (!ts && t.size() == 10)
            ts = TTimestamp::Parse(QStringView(QString(t + QStringLiteral(" 00:00:00"))), false);
        // An infinite timestamp has no calendar date to format and stays as stored.
        if (!ts || !ts->IsFinite())
            return storedText;
        const QDate date(ts->Year(), ts->Month(), ts->Day());
        if (sameText(paramType, QStringLiteral("ptDATE")))
            return date.toString(datePattern(locale));
        // Microseconds are cut to milliseconds and then shown in whole seconds: 45296000000
        // becomes 45296000 and prints as 12:34:56.
        const QTime time = QTime::fromMSecsSinceStartOfDay(int(ts->MicrosOfDay() / 1000));
        return date.toString(datePattern(locale)) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
    }
    return storedText;
}

// The way back from PivotValueToText: parses by type and returns one normalised form, or throws
// through refuse. Surrounding blanks don't matter for the typed branches. A blank input is refused
// for them, since it is no number and no date.
QString TQorPopupMenu::PivotTextToStored(const QString& paramType, const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    if (sameText(paramType, QStringLiteral("ptINTEGER"))) {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (!ok)
            refuse(text, paramType);
        // Printing the parsed number normalises the input: "007" is returned as "7".
        return QString::number(v);
    }
    if (sameText(paramType, QStringLiteral("ptNUMERIC"))) {
        // Digits with at most one decimal separator of the locale; no grouping, no exponent.
        QString plain = t;
        // With a decimal comma, "12,5" becomes "12.5" and passes. "1.234,5" becomes "1.234.5",
        // whose second point the expression refuses. "5." and ".5" are accepted.
        plain.replace(locale.decimalPoint(), QStringLiteral("."));
        static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
        if (!number.match(plain).hasMatch())
            refuse(text, paramType);
        const std::optional<TDecimal> v = TDecimal::Parse(QStringView(plain));
        if (!v)
            refuse(text, paramType);
        return v->ToString();
    }
    if (sameText(paramType, QStringLiteral("ptTIMESTAMP")) || sameText(paramType, QStringLiteral("ptDATE"))) {
        const QString pattern = datePattern(locale);
        QDate date;
        // Midnight is the time of a ptDATE value and of a timestamp entered without a time.
        QTime time(0, 0);
        if (sameText(paramType, QStringLiteral("ptDATE"))) {
            date = QDate::fromString(t, pattern);
        } else {
            // Seconds may be left out, and so may the whole time. The first pattern that fits the
            // complete text wins; if none fits, date stays invalid and the input is refused below.
            for (const QString& timePattern : {QStringLiteral(" HH:mm:ss"), QStringLiteral(" HH:mm"), QString()}) {
                const QDateTime dt = QDateTime::fromString(t, pattern + timePattern);
                if (dt.isValid()) {
                    date = dt.date();
                    time = dt.time();
                    break;
                }
            }
        }
        if (!date.isValid())
            refuse(text, paramType);
        // The cast to qint64 comes before the multiplication: 86399000 ms times 1000 would
        // overflow a 32-bit int.
        const std::optional<TTimestamp> ts =
            TTimestamp::WallClock(date.year(), date.month(), date.day(), qint64(time.msecsSinceStartOfDay()) * 1000);
        if (!ts)
            refuse(text, paramType);
        return ts->ToString();
    }
    // Other types are stored as typed, including leading and trailing blanks.
    return text;
}

// ---------------------------------------------------------------- pivot columns

void TQorPopupMenu::InitColumns(TQorGridView* gridView)
{
    if (!_PivotViewItems)
        return;
    withStep(Components::FullName(this) + QStringLiteral(".InitColumns"), [&] {
        // The query comes from the business object if the view has one, else from the dataset
        // behind its data source. A null gridView yields a null query and so ends in the exception
        // below; after that check gridView can be used.
        auto* business = gridView ? qobject_cast<TQorClass*>(gridView->DataSource()) : nullptr;
        TQorQuery2* query = business ? business->FGetQuerySql()
                                     : gridView ? qobject_cast<TQorQuery2*>(gridView->DataSource() ? gridView->DataSource()->DataSet() : nullptr)
                                                : nullptr;
        if (!query)
            throw Exception(QStringLiteral("TQorPopupMenu.InitColumns: _PivotViewItems braucht eine TQorGridView über einer TQorQuery2"));
        // Columns are moved to the band just when its index exists in this view and no grid layout
        // was loaded; a loaded layout keeps its own arrangement.
        const bool toBand = _PivotViewGridBand >= 0 && _PivotViewGridBand < gridView->BandCount()
            && gridView->LoadedGridLayout().isEmpty();
        for (TField* field : query->Fields()) {
            // The column test comes first, so fields without a column cost no cache search. When
            // isPivotField returns true, the cache stands on the parameter whose caption is read
            // next.
            TGridColumn* column = gridView->ColumnByFieldName(field->FieldName());
            if (!column || !isPivotField(*query, *field))
                continue;
            const QString name = field->FieldName();
            QString caption = paramText(QStringLiteral("reg_bez"));
            if (caption.isEmpty())
                caption = TDM1::GetFieldAliasE(name, {}, {});
            column->Caption = caption;
            // A caption that differs from the name only in case still explains the column.
            if (!caption.isEmpty() && caption != name)
                column->Hint = caption + QStringLiteral(" (") + name + u')';
            if (toBand)
                column->BandIndex = _PivotViewGridBand;
        }
        // Hidden, not removed: pivotWrite still looks this column up to read the record id.
        if (TGridColumn* id = gridView->ColumnByFieldName(kRecNoParamDbrid))
            id->Visible = false;
        // The view is notified once, after the last column has changed.
        gridView->ItemsChanged();
    });
}
