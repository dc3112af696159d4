// Menu items, tool buttons, the record-parameter group and the built-in module links.
#include "Komponenten/QorMainMenu.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/TavrinUtils.FormValues.h"
#include "Komponenten/UPrintSettings.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/ValueCompare.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Exception.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

namespace {

// Indexed by the numeric value of TLinkToModul, so the order of the rows must follow the enum.
// Lists are separated by semicolons; a leading "?" on a parameter name is removed before the
// module gets it. An empty last column means the controls bear the parameter names themselves.
const TLinkToModul_Params linkTable[LinkToModulCount] = {
    {"", "", 0, 0, ""},
    {"TFormArtikel", "ak_nr", 0, 0, ""},
    {"TFormAdress", "ad_krz", 0, 0, ""},
    {"TFormKostenstellen", "ks_abt", 0, 0, ""},
    {"TFormAVOR", "ak_nr", 0, 0, ""},
    {"TFormStueckL", "st_zn", 738, 10, "ak_nr"},
    {"TFormAuftg", "ag_astat;ag_nr;?ag_pos", 0, 0, ""},
    {"TFormAuftg", "ag_dokunr", 0, 0, ""},
    {"TFormKundenAnfrage", "kanr_nr", 0, 0, ""},
    {"TFormEinkauf_Neu", "ld_code;ld_auftg;ld_pos", 0, 0, ""},
    {"TFormLdsDokDoku", "ld_dokunr", 0, 0, ""},
    {"TFormBearbAbg", "ab_ix", 0, 0, ""},
    {"TFormProjVerwaltung", "an_nr", 0, 0, ""},
    {"TFormLagAbAbk", "ab_ix", 6081, 226, ""},
    {"TFormLifSch", "l_nr", 0, 0, ""},
    {"TFormPermInv", "ak_nr;?lg_lagort;?lg_chnr", 3084, 178, "lg_aknr;?lg_ort;?lg_chnr"},
    {"TFormLagZu", "ld_code;ld_auftg;ld_pos", 5113, 225, "ld_code;ld_auftg;ld_pos"},
    {"TFormWendat", "w_wen", 0, 0, ""},
    {"TFormLFSBeleg", "beld_dokunr", 0, 0, ""},
    {"TFormAnfrage", "anf_krz", 0, 0, ""},
};

// Blank text must give an empty list, because split() alone would return one empty entry and
// Execute would count it as a name. Entries are not trimmed.
QStringList splitList(const QString& text)
{
    return text.trimmed().isEmpty() ? QStringList() : text.split(u';');
}

// Runs body; an exception leaves with the call-path step added.
template <class Body>
void withStep(const QString& step, Body&& body)
{
    // Only exceptions derived from Exception get the step; others pass through unchanged.
    try {
        body();
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(step, &e);
    }
}

// Throws when the start hook is not set, so a click on a link cannot end without any effect or
// message. `caller` may be null; `result` is written only once the hook has returned.
QString startModule(const QString& modul, const QStringList& params, QWidget* caller, TForm** result)
{
    if (!QorDBControls::DoStartModuleByClass)
        throw EQorException(QStringLiteral("Modulstart nicht möglich: DoStartModuleByClass ist nicht gesetzt (") + modul + u')');
    *result = QorDBControls::DoStartModuleByClass(modul, params, reinterpret_cast<TForm*>(caller), nullptr);
    return modul;
}

// Decides whether autoFill shows a value bare or in quotes. Dates, booleans and texts fall into
// the default branch and are quoted.
bool isNumeric(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint:
    case ftFloat: case ftBCD: case ftFMTBCD: case ftCurrency:
        return true;
    default:
        return false;
    }
}

} // namespace

const TLinkToModul_Params& LinkToModulParams(TLinkToModul link)
{
    // Out-of-range values are clamped: a negative one gives the empty first row, one past the end
    // gives the last row.
    return linkTable[qBound(0, int(link), LinkToModulCount - 1)];
}

// ---------------------------------------------------------------- TLinkModulConstraints

TLinkModulConstraints::TLinkModulConstraints(QObject* control)
    : m_control(control)
{
}

// Changes the link and swaps the defaults that depend on it. Defaults are recognised by comparing
// with the old row: going from a row with text 738 to another resets an item that shows 738, while
// a text number 500 set by hand survives. A control that is neither menu item nor tool button only
// takes the link and the control names.
void TLinkModulConstraints::SetLinkToModul(TLinkToModul link)
{
    if (link == m_link)
        return;
    const TLinkToModul_Params& old = LinkToModulParams(m_link);
    const TLinkToModul_Params& row = LinkToModulParams(link);
    auto* item = qobject_cast<TQorMenuItem*>(m_control);
    auto* button = qobject_cast<TQorToolButton*>(m_control);
    // The old row's defaults go, the new row's come, but only where the control still has them.
    if (item) {
        if (item->TextNr() == old.TextNr)
            item->SetTextNr(0);
        // Menu items share the one link icon 22; the image column of the table serves tool buttons
        // only.
        if (item->ImageIndex() == 22)
            item->SetImageIndex(-1);
    } else if (button) {
        // A tool button has its text number as tool tip, in the form "xtt738", so the comparison
        // is made on that string.
        if (button->toolTip() == QStringLiteral("xtt%1").arg(old.TextNr))
            button->setToolTip({});
        if (button->ImageIndex == old.Image)
            button->ImageIndex = -1;
    }
    m_link = link;
    const int state = m_control ? Components::State(m_control) : 0;
    // Names are preset only while designing, and not while the form is being read, because that
    // would overwrite the names stored with it. The TFormStueckL row presets "ak_nr" from its
    // input column; the TFormArtikel row has none there and falls back to its parameter list.
    if ((state & Components::csDesigning) && !(state & Components::csReading))
        LinkToModulControlNames = QLatin1String(*row.Input ? row.Input : row.Params);
    if (item) {
        // Zero or less counts as not set, here and for the image indexes below, so values chosen
        // by hand are kept.
        if (item->TextNr() <= 0 && row.TextNr > 0)
            item->SetTextNr(row.TextNr);
        if (item->ImageIndex() <= 0)
            item->SetImageIndex(22);
    } else if (button) {
        if (button->toolTip().isEmpty() && row.TextNr > 0)
            button->setToolTip(QStringLiteral("xtt%1").arg(row.TextNr));
        if (button->ImageIndex <= 0 && row.Image > 0)
            button->ImageIndex = row.Image;
    }
}

// Pairs the parameter names of the table row with the control names by position, reads each
// control's value from the surrounding frame or form and starts the module with the result. The
// three steps are wrapped separately so that an error tells whether splitting, reading or starting
// failed.
void TLinkModulConstraints::Execute()
{
    if (m_link == lmNone)
        return;
    const TLinkToModul_Params& row = LinkToModulParams(m_link);
    const QString name = Components::FullName(m_control);
    QWidget* source = nullptr;
    QStringList paramNames, inputNames;
    withStep(name + QStringLiteral(".Execute~SplitString"), [&] {
        source = TavrinUtils::TavrinGetFrameOrForm(m_control, true);
        paramNames = splitList(QLatin1String(row.Params));
        inputNames = splitList(LinkToModulControlNames);
    });
    QStringList params;
    withStep(name + QStringLiteral(".Execute~DoParams"), [&] {
        if (paramNames.isEmpty() && inputNames.isEmpty())
            return;
        // The shorter list decides; surplus names on either side are dropped without an error.
        const int pairs = int(qMin(paramNames.size(), inputNames.size()));
        for (int i = 0; i < pairs; ++i) {
            QString param = paramNames[i];
            if (param.startsWith(u'?'))
                param.remove(0, 1);
            QString input = inputNames[i];
            QVariant value;
            bool found = false;
            if (source)
                found = TavrinUtils::GetValueFromEdit(source, input, value, false);
            // Where the look-up gives no value, or a null or empty one, the input text itself is
            // passed. A list entry can thus be a constant: "5" arrives as 5 as long as the look-up
            // finds nothing under that name.
            const QString text = found && !value.isNull() && !value.toString().isEmpty() ? value.toString() : input;
            // The list is flat, name and value in turn, so the value of pair i stands at index
            // 2*i+1.
            params << param << text;
        }
        // Applies only when a single control name is configured, so params[1] is its value. One
        // pair such as ak_nr, 4711 then grows to four entries: ak_nr, 4711, MakeF2, lg_ort:1.
        if (m_link == lmLagPermInv && inputNames.size() == 1 && params.size() >= 2 && !params[1].isEmpty())
            params << QStringLiteral("MakeF2") << QStringLiteral("lg_ort:1");
    });
    withStep(name + QStringLiteral(".Execute~DoStartModuleByClass"), [&] {
        TForm* form = nullptr;
        startModule(QLatin1String(row.Modul), params, source ? TavrinUtils::TavrinGetForm(source, true, true) : nullptr,
                    &form);
    });
}

// ---------------------------------------------------------------- TPopupRecNoParams

void TPopupRecNoParams::SetPName(const QString& name)
{
    // The table name is looked up once, at this moment. With an empty name or before the data
    // module exists it stays empty, and it is not fetched later unless the name is set again.
    m_pname = name;
    m_tableName.clear();
    if (!name.isEmpty() && DM1)
        m_tableName = DM1->GetQorDatabase().LoadStr(
            QStringLiteral("SELECT reg_tablename FROM RecNoGroup WHERE reg_pname=:pname"), {name});
}

// Goes through SetPName, so the table name is read from the database again and not copied from the
// source.
void TPopupRecNoParams::Assign(const TPopupRecNoParams& source)
{
    Enable = source.Enable;
    SetPName(source.m_pname);
}

// ---------------------------------------------------------------- TQorMenuItem

Hook<QObject*(QObject* owner)> TQorMenuItem::MenuFormClass;

TQorMenuItem::TQorMenuItem(QObject* owner)
    : TMenuItem(owner)
    , m_recNoParams(std::make_unique<TPopupRecNoParams>())
    , m_linkModul(std::make_unique<TLinkModulConstraints>(this))
{
}

TQorMenuItem::~TQorMenuItem() = default;

// Number 0 leaves the present caption alone, yet TxtLoaded is set in both cases.
void TQorMenuItem::SetTextNr(int number)
{
    m_textNr = number;
    if (number != 0)
        SetCaption(TavrinCommon::makeText(number, QStringLiteral("*")));
    TxtLoaded = true;
}

// Marks the item as generated at run time and drops any earlier module link; a click then falls
// back to the link held in m_linkModul.
void TQorMenuItem::SetIsAutoLink()
{
    m_isAutoLink = true;
    m_runTime = true;
    m_autoLinkModulName.clear();
    m_autoLinkFieldValues.clear();
}

// The call without arguments clears the old link first. An empty module name switches the auto
// link off again, but the item remains marked as a run-time item.
void TQorMenuItem::SetIsAutoLink(const QString& modulName, const QStringList& fieldValues)
{
    SetIsAutoLink();
    m_isAutoLink = !modulName.isEmpty();
    if (m_isAutoLink) {
        m_autoLinkModulName = modulName;
        m_autoLinkFieldValues = fieldValues;
    }
}

// Acts like a switch: true inserts a new item captioned "new" directly behind this one, false does
// nothing. Without a parent item it goes to the end of the menu's root items.
void TQorMenuItem::DoOneItem(bool value)
{
    if (!value)
        return;
    TPopupMenu* menu = GetParentMenu();
    auto* item = new TQorMenuItem(menu ? menu->Owner() : Owner());
    item->SetCaption(QStringLiteral("new"));
    TMenuItem* parent = Parent();
    if (parent)
        parent->Insert(MenuIndex() + 1, item);
    else if (menu)
        menu->Items()->Add(item);
}

// Creates one item per row from the required columns menubez and menudata and the optional
// menuicon. The items go behind `afterThisItem` if that has a parent, otherwise they become
// children of this item; in both cases this item owns them, which is why their names are checked
// against its components.
void TQorMenuItem::LoadItemsFromQuery(TQorQuery2& query, std::function<void(QObject*)> clickEvent, bool makeAutoLink,
                                      TMenuItem* afterThisItem, const QString& dataValue)
{
    Q_ASSERT(!afterThisItem || afterThisItem->GetParentMenu() == GetParentMenu());
    // Repeats the assertion as an exception, since Q_ASSERT does nothing in builds that define
    // QT_NO_DEBUG.
    if (afterThisItem && afterThisItem->GetParentMenu() != GetParentMenu())
        throw EComponentError(QStringLiteral("LoadItemsFromQuery: AfterThisItem gehört zu einem anderen Menü"));
    // The anchor moves on to the item just placed, which keeps the order of the query: behind an
    // item at index 3 the rows land at 4, 5 and 6. Inserting behind a fixed anchor would reverse
    // them.
    const auto place = [&](TQorMenuItem* item) {
        if (afterThisItem && afterThisItem->Parent()) {
            afterThisItem->Parent()->Insert(afterThisItem->MenuIndex() + 1, item);
            afterThisItem = item;
        } else
            Add(item);
    };
    TField* bez = query.FieldByName(QStringLiteral("menubez"));
    TField* data = query.FieldByName(QStringLiteral("menudata"));
    TField* icon = query.FindField(QStringLiteral("menuicon"));
    bool first = true;
    for (query.First(); !query.Eof(); query.Next()) {
        // Finds a free number for the fallback name. If LoadItems_3 is already taken, for instance
        // by an earlier load, the search jumps to 100 and counts up from there.
        int number = query.RecNo();
        while (FindComponent(QStringLiteral("LoadItems_%1").arg(number)))
            number = number < 100 ? 100 : number + 1;
        auto* item = new TQorMenuItem(this);
        item->SetCaption(bez->AsString());
        item->DataString = data->AsString();
        item->OnClick = clickEvent;
        const QString nameText = !item->DataString.isEmpty() ? item->DataString
            : !item->Caption().isEmpty()                     ? item->Caption()
                                                             : QString::number(query.RecNo());
        // The preferred name comes from the data, then the caption, then the record number. When
        // SetName rejects it, the numbered name found above is used, so one awkward data text does
        // not stop the whole menu.
        try {
            item->SetName(QStringLiteral("LoadItems_") + nameText);
        } catch (const EComponentError&) {
            item->SetName(QStringLiteral("LoadItems_%1").arg(number));
        }
        // A row with neither data nor caption would be a blank entry, so it gets a standard text.
        if (data->IsNull() && item->Caption().isEmpty())
            item->SetTextNr(17318);
        // An icon from the query wins. Without one, a row with null data gets icon 41 and all
        // others get none.
        if (icon && !icon->IsNull())
            item->SetImageIndex(icon->AsInteger());
        else
            item->SetImageIndex(data->IsNull() ? 41 : -1);
        if (!dataValue.isEmpty())
            item->DataValue = dataValue;
        if (makeAutoLink)
            item->SetIsAutoLink();
        place(item);
        // A null data value in the very first row sets that entry apart from the rest by a
        // separator line. Null data in a later row adds no line.
        if (first && data->IsNull()) {
            auto* line = new TQorMenuItem(this);
            line->SetCaption(QStringLiteral("-"));
            if (makeAutoLink)
                line->SetIsAutoLink();
            place(line);
        }
        first = false;
    }
}

void TQorMenuItem::LoadItemsFromQuery(TQorClass2& query, std::function<void(QObject*)> clickEvent, bool makeAutoLink,
                                      TMenuItem* afterThisItem, const QString& dataValue)
{
    LoadItemsFromQuery(*query.FGetQuerySql(), std::move(clickEvent), makeAutoLink, afterThisItem, dataValue);
}

void TQorMenuItem::LoadItemsFromQuery(const QString& sql, std::function<void(QObject*)> clickEvent, bool makeAutoLink,
                                      TMenuItem* afterThisItem, const QString& dataValue)
{
    LoadItemsFromQuery(sql, QVariant(), std::move(clickEvent), makeAutoLink, afterThisItem, dataValue);
}

void TQorMenuItem::LoadItemsFromQuery(const QString& sql, const QVariant& param, std::function<void(QObject*)> clickEvent,
                                      bool makeAutoLink, TMenuItem* afterThisItem, const QString& dataValue)
{
    if (!DM1)
        throw EDatabaseError(QStringLiteral("LoadItemsFromQuery: keine Datenbankverbindung"));
    // A null or empty parameter runs the statement without any, so SQL with a placeholder needs a
    // non-empty value here. The number 0 is neither and is passed on.
    auto query = param.isNull() || (param.typeId() == QMetaType::QString && param.toString().isEmpty())
        ? DM1->GetQorDatabase().OpenSql(sql)
        : DM1->GetQorDatabase().OpenSql(sql, {param});
    LoadItemsFromQuery(*query, std::move(clickEvent), makeAutoLink, afterThisItem, dataValue);
}

// The step name is built before the click, because a handler may free the item and its name could
// not be read afterwards.
void TQorMenuItem::Click()
{
    const QString step = Components::FullName(this) + QStringLiteral(".Click");
    withStep(step, [this] { doClick(); });
}

// An assigned OnClick replaces everything else. Otherwise the order is: plain click, linked
// module, item action, record parameters of the parent item, print setting. Each of the first
// three may destroy the item, hence the checks of `self` in between; a new step that runs foreign
// code needs such a check too.
void TQorMenuItem::doClick()
{
    if (OnClick) {
        TMenuItem::Click();
        return;
    }
    const QString name = objectName();
    QPointer<TQorMenuItem> self(this);
    TMenuItem::Click();
    // A handler of the plain click may have freed or renamed the item; descendants end here.
    if (!self || self->objectName() != name || QLatin1String(metaObject()->className()) != QLatin1String("TQorMenuItem"))
        return;
    // A module name set by SetIsAutoLink takes precedence over the table link, and that one
    // returns at once for lmNone.
    if (!m_autoLinkModulName.trimmed().isEmpty())
        openLinkedModule();
    else
        m_linkModul->Execute();
    if (!self)
        return;

    // Without a popup menu the destination keeps its initial state, and the steps below test its
    // members before using them.
    TQorMenuDestination dest;
    if (TPopupMenu* menu = GetParentMenu())
        TQorPopupMenu::SearchDestination(menu->PopupComponent(), dest);
    switch (_ItemAction) {
    case iaAutoFill:
        autoFill(dest);
        break;
    case iaRecordMenu:
        openRecordMenu(dest);
        break;
    case iaNone:
        break;
    }
    if (!self)
        return;
    if (dest.Menu) {
        // The switch for record parameters sits on the parent item, so it covers all direct
        // children of that item.
        auto* parentItem = qobject_cast<TQorMenuItem*>(Parent());
        if (parentItem && parentItem->_RecNoParams()->Enable)
            TQorPopupMenu::RecNoParamsClick(this, dest);
    }
    // Items for print settings are recognised by their name. The three characters "pu_" are cut
    // off, and the rest is stored as the setting's name for the current record, together with the
    // check state.
    if (dest.Menu && dest.Menu->_PrintSettings() && name.startsWith(QLatin1String("pu_"))) {
        for (int i = 0; i < PrintSettingCount; ++i) {
            if (name == TQorPopupMenu::PrintSettingsItemName(TPrintSetting(i))) {
                TDataSet* ds = dest.DataSource ? dest.DataSource->DataSet() : nullptr;
                if (!ds)
                    throw EDatabaseError(QStringLiteral("Druckeinstellung: keine Datenmenge"));
                const QString dbrid = ds->FieldByName(QStringLiteral("dbrid"))->AsString();
                dest.Menu->_PrintSettings()->SetPrintSetting(dbrid, name.mid(3), Checked());
                break;
            }
        }
    }
}

// Starts the linked module and then, if the menu belongs to a look-up form, gets that form out of
// the way. Menu, item and look-up form are held in guarded pointers because starting a module runs
// foreign code.
void TQorMenuItem::openLinkedModule()
{
    QPointer<TPopupMenu> menu = GetParentMenu();
    QWidget* caller = menu ? TavrinUtils::TavrinGetForm(menu, true, true) : nullptr;
    TForm* module = nullptr;
    QPointer<TQorMenuItem> self(this);
    startModule(m_autoLinkModulName, m_autoLinkFieldValues, caller, &module);
    // Opening a module may close the form that held the menu (and this item).
    if (!self || !menu)
        return;
    QPointer<TQorPopupMenu> popup = qobject_cast<TQorPopupMenu*>(menu.data());
    QPointer<QWidget> lookup = popup ? qobject_cast<QWidget*>(popup->Owner()) : nullptr;
    // The class name is compared exactly, so a form derived from TF2Form is not treated as a
    // look-up form.
    if (!lookup || QLatin1String(lookup->metaObject()->className()) != QLatin1String("TF2Form"))
        return;
    // The host's look-up form tells its listeners through this hook.
    if (TQorPopupMenu::FOnF2LinkOpened)
        TQorPopupMenu::FOnF2LinkOpened(lookup, this, module);
    auto* moduleWidget = reinterpret_cast<QWidget*>(module);
    // Everything is tested again because the hook just called may have closed the look-up form or
    // freed the menu.
    if (!self || !popup || !lookup || !popup->_MinimizeOnLinkedModule || !lookup->isVisible() || !moduleWidget)
        return;
    QWidget* sub = moduleWidget->parentWidget();
    // Only a module shown in an MDI sub-window is compared with the look-up form, as that window's
    // rectangle is used.
    if (!qobject_cast<QMdiSubWindow*>(sub))
        return;
    const QRect moduleRect(sub->mapToGlobal(QPoint(0, 0)), sub->size());
    // The look-up rectangle is shrunk by 15 pixels on each side so that a slight overlap does not
    // minimise it. A form 400 wide at x = 100 counts from 115 to 484; a module beginning at x =
    // 490 leaves it open.
    const QRect lookupRect = lookup->frameGeometry().adjusted(15, 15, -15, -15);
    if (moduleRect.intersects(lookupRect))
        lookup->showMinimized();
}

// Writes the value of the focused cell into the same field of every selected record, after asking
// the user. Returns without a message when the target is no grid view or when dataset or focused
// field is missing.
void TQorMenuItem::autoFill(const TQorMenuDestination& dest)
{
    IQorMenuTarget* target = dest.GridTarget();
    if (!target || target->MenuTargetKind() != IQorMenuTarget::tkGridView || !dest.DataSource)
        return;
    TDataSet* ds = dest.DataSource->DataSet();
    if (!ds || dest.FocusedField.isEmpty())
        return;
    TField* field = ds->FieldByName(dest.FocusedField);
    // The value is taken before the loop, since Locate moves the dataset away from the focused
    // record.
    const QVariant value = field->Value();
    QString caption = dest.FocusedFIndex >= 0 ? target->ColumnCaption(dest.FocusedFIndex).trimmed() : QString();
    if (caption.isEmpty())
        caption = dest.FocusedField;
    QString valueText;
    if (value.isNull())
        valueText = QStringLiteral("NULL");
    else if (isNumeric(field->DataType()))
        valueText = field->AsString();
    else
        valueText = u'"' + field->AsString() + u'"';
    const QList<QVariant> keys = target->SelectedRecordKeys();
    const QString question = TavrinCommon::makeText(15668, QStringLiteral("Die %d Zellen in \"%s\" wirklich mit %s auffüllen?"));
    QString text = question;
    text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(keys.size()));
    const qsizetype s1 = text.indexOf(QLatin1String("%s"));
    if (s1 >= 0)
        text.replace(s1, 2, caption);
    // The search goes on behind the inserted caption, so a caption that itself contains "%s" is
    // not mistaken for the place of the value.
    const qsizetype s2 = text.indexOf(QLatin1String("%s"), s1 >= 0 ? s1 + caption.size() : 0);
    if (s2 >= 0)
        text.replace(s2, 2, valueText);
    if (!TavrinUtils::RaiseQuestion(text, QStringLiteral("DEFAULT"), QStringLiteral("DEFAULT"), true))
        return;

    const QString keyFields = target->SelectionKeyFields();
    auto* query = qobject_cast<TPgQuery*>(ds);
    // A transaction is possible only for a TPgQuery on a TQorConnection; other datasets are filled
    // without one.
    auto* connection = query ? qobject_cast<TQorConnection*>(query->Connection()) : nullptr;
    ds->DisableControls();
    bool inTransaction = false;
    try {
        if (connection) {
            connection->GetQorDatabase().BeginTransaction();
            // Set only after BeginTransaction has returned, so a failed start does not lead to a
            // rollback.
            inTransaction = true;
        }
        for (const QVariant& key : keys) {
            // A selected record that cannot be found aborts the whole fill, so the user does not
            // get a partial result without notice.
            if (!ds->Locate(keyFields, key))
                throw EDatabaseError(QStringLiteral("Auffüllen: Datensatz %1=%2 nicht gefunden").arg(keyFields, key.toString()));
            TField* f = ds->FieldByName(dest.FocusedField);
            // Records that already hold the value are skipped, among them the focused one if it is
            // selected; this avoids needless updates.
            if (ValueCompare::Compare(f->DataType(), f->Value(), value) == 0)
                continue;
            try {
                ds->Edit();
                f->SetValue(value);
                ds->Post();
            } catch (const Exception& e) {
                // Cancel takes the dataset out of edit state before the error, now naming the
                // record's key, goes to the outer handler.
                ds->Cancel();
                throw EDatabaseError(QStringLiteral("Auffüllen: Datensatz %1=%2: %3").arg(keyFields, key.toString(), e.Message()));
            }
        }
        if (inTransaction)
            connection->GetQorDatabase().Commit();
    } catch (...) {
        // The rollback must come before the refresh; read the other way round, the dataset would
        // still show the withdrawn values.
        if (inTransaction) {
            connection->GetQorDatabase().Rollback();
            // The rows the dataset already took are read again, so it shows what was kept.
            ds->Refresh();
        }
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

// Opens the record menu form for the current record. The item's DataString is a suffix that picks
// one of several column sets: "2" reads menu_tablename2, menu_dbrid2 and menu_category2. Only the
// table name column is mandatory; the id falls back to dbrid and the category to an empty text.
void TQorMenuItem::openRecordMenu(const TQorMenuDestination& dest)
{
    if (!MenuFormClass)
        throw EQorException(QStringLiteral("TMenuForm ist nicht initialisiert."));
    TDataSet* ds = dest.DataSource ? dest.DataSource->DataSet() : nullptr;
    if (!ds)
        throw EDatabaseError(QStringLiteral("Notizen: keine Datenmenge"));
    const QString suffix = DataString;
    const QString table = ds->FieldByName(QStringLiteral("menu_tablename") + suffix)->AsString();
    TField* idField = ds->FindField(QStringLiteral("menu_dbrid") + suffix);
    const QString dbrid = (idField ? idField : ds->FieldByName(QStringLiteral("dbrid")))->AsString();
    TField* catField = ds->FindField(QStringLiteral("menu_category") + suffix);
    const QString category = catField ? catField->AsString() : QString();
    TPopupMenu* menu = GetParentMenu();
    QObject* form = MenuFormClass(menu ? menu->Owner() : nullptr);
    // The hook returns a plain QObject, so the form must offer IQorMenuForm; a null result ends in
    // the same exception.
    auto* menuForm = form ? qobject_cast<IQorMenuForm*>(form) : nullptr;
    if (!menuForm)
        throw EQorException(QStringLiteral("TMenuForm unterstützt IQorMenuForm nicht."));
    menuForm->MenuCreate(table, dbrid, 0, category);
    menuForm->Show();
}

// ---------------------------------------------------------------- tool buttons

TQorToolButton::TQorToolButton(QWidget* parent)
    : QToolButton(parent)
    , m_linkModul(std::make_unique<TLinkModulConstraints>(this))
{
    // Click can throw, and Qt does not support exceptions leaving a slot, so the call runs through
    // EventBoundary.
    connect(this, &QToolButton::clicked, this, [this] { EventBoundary::Run([this] { Click(); }); });
}

TQorToolButton::~TQorToolButton() = default;

void TQorToolButton::SetTextNr(int number)
{
    m_textNr = number;
    if (number != 0)
        setText(TavrinCommon::makeText(number, QStringLiteral("*")));
}

// The button has no action of its own beyond its link; with lmNone a click does nothing here.
void TQorToolButton::Click()
{
    m_linkModul->Execute();
}

TQorToolCheckButton::TQorToolCheckButton(QWidget* parent)
    : TQorToolButton(parent)
{
    // The button starts pressed, and this is the state Loaded passes as default when it reads the
    // saved one.
    setCheckable(true);
    setAutoExclusive(false); // AllowAllUp
    setChecked(true);
    resize(30, 30);
}

QString TQorToolCheckButton::LastValKey() const
{
    // The key contains the component's full name, so renaming the button separates it from its
    // saved state.
    return Components::FullName(this) + QStringLiteral(".Checked");
}

void TQorToolCheckButton::Loaded()
{
    if (SaveDownState)
        SetDown(TavrinCommon::LoadLastValBool(LastValKey(), Down()));
}

// Qt toggles a checkable button before it emits clicked, so the state saved here is the new one.
// If the linked module fails to start, the exception leaves before saving. Nothing is saved at
// design time.
void TQorToolCheckButton::Click()
{
    TQorToolButton::Click();
    if (SaveDownState && !(Components::State(this) & Components::csDesigning))
        TavrinCommon::SaveLastValBool(LastValKey(), Down(), true);
}
