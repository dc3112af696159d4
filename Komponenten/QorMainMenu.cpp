// The context menu: where it was opened, the build of its run-time items, the popup
// preparation and the hook it gives the database layer.
#include "Komponenten/QorMainMenu.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/UPrintSettings.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/GorvathUtils.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Form.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Exception.h"
#include "rtl/UQorRtl.Utils.h"

#include <QCursor>
#include <QMutexLocker>
#include <QScopeGuard>

// Popup rebuilds the run-time items and then lets the base class show the menu. BuildRunTimeItems
// deletes the items of the previous popup, asks SearchDestination for the grid, data source and
// focused field, and passes that destination to the builders for auto-fill, notes, links,
// parameters and printing. Items marked as auto links belong to one popup and are swept at the
// next build. A standard exception during the build is logged and shown as a disabled entry, so
// the menu still opens. DoPopup finally moves late items to the end and loads numbered captions.
std::function<void(QWidget*, TQorMenuItem*, TForm*)> TQorPopupMenu::FOnF2LinkOpened;
QPointer<QObject> TQorPopupMenu::FLockUpdate;

namespace {
// Set while a build holds the text lock (main thread only).
int g_buildDepth = 0;

QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// The search includes w itself. It stops at the nearest TForm or top-level window and returns null
// for a null widget.
QWidget* firstForm(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (qobject_cast<TForm*>(w) || w->isWindow())
            return w;
    return nullptr;
}
} // namespace

TQorPopupMenu::TQorPopupMenu(QObject* owner)
    : TPopupMenu(owner)
{
    SetImages(QorDBControls::DBControlsImagesList);
    TTavrinLog::LogMessage(pllDebugVerbose, QStringLiteral("TQorPopupMenu.Create ") + (owner ? owner->objectName() : QString()));
}

TQorPopupMenu::~TQorPopupMenu() = default;

void TQorPopupMenu::InstallPopupTableHook()
{
    // Class and function pointer let the database layer recognise a menu and ask it for its
    // default table through InternalGetTableName. They stay set until RemovePopupTableHook clears
    // them.
    TQorDatabase::FQorPopupTable.MenuClass = &TQorPopupMenu::staticMetaObject;
    TQorDatabase::FQorPopupTable.TableName = &TQorPopupMenu::InternalGetTableName;
    ClassRegistry::Register<TQorMenuItem>(QStringLiteral("QorMainMenu.TQorMenuItem"));
    ClassRegistry::Register<TQorPopupMenu>();
    ClassRegistry::Register<TPrintSettings>();
}

void TQorPopupMenu::RemovePopupTableHook()
{
    // Classes are unregistered in the reverse order of their registration.
    ClassRegistry::UnregisterClass(&TPrintSettings::staticMetaObject);
    ClassRegistry::UnregisterClass(&TQorPopupMenu::staticMetaObject);
    ClassRegistry::UnregisterClass(&TQorMenuItem::staticMetaObject);
    TQorDatabase::FQorPopupTable.MenuClass = nullptr;
    TQorDatabase::FQorPopupTable.TableName = nullptr;
}

// An object that is no TQorPopupMenu, or a null pointer, gives an empty table name instead of an
// error.
QString TQorPopupMenu::InternalGetTableName(QObject* popupMenu)
{
    auto* menu = qobject_cast<TQorPopupMenu*>(popupMenu);
    return menu ? menu->_DefaultFieldAliasTableName : QString();
}

// Works as a trigger, not as a stored setting: each call with true adds another item captioned
// "new", and false does nothing.
void TQorPopupMenu::DoOneItem(bool value)
{
    if (!value)
        return;
    auto* item = new TQorMenuItem(Owner());
    item->SetCaption(QStringLiteral("new"));
    Items()->Add(item);
}

QString TQorPopupMenu::PrintSettingsItemName(TPrintSetting setting)
{
    return QStringLiteral("pu_") + TPrintSettings::PrintSettingName(setting);
}

// Searches depth first, an item before its sub-items, ignoring case, and returns the first match.
// A null parentItem starts at the root. The starting item itself is not compared, and no match
// gives null.
TMenuItem* TQorPopupMenu::ItemByName(const QString& itemName, TMenuItem* parentItem) const
{
    const TMenuItem* parent = parentItem ? parentItem : Items();
    for (TMenuItem* item : parent->Items()) {
        if (item->objectName().compare(itemName, Qt::CaseInsensitive) == 0)
            return item;
        if (TMenuItem* found = ItemByName(itemName, item))
            return found;
    }
    return nullptr;
}

void TQorPopupMenu::Items__Hide_All()
{
    for (TMenuItem* item : Items()->Items())
        item->SetVisible(false);
}

// ---------------------------------------------------------------- destination

void TQorPopupMenu::SearchDestination(QObject* comp, TQorMenuDestination& dest)
{
    try {
        auto* target = comp ? qobject_cast<IQorMenuTarget*>(comp) : nullptr;
        // A grid menu on the plain widget property is a wiring fault that only developers see.
        if (target && target->MenuOnPlainProperty() && (UQorRtl::Utils::IsDebuggerPresent() || UQorRtl::Utils::IsDevelopSystem())) {
            // Never a dialog while the build holds the text lock: others would wait on the user.
            const QString text = QStringLiteral("TQorPopupMenu.SearchDestination for ") + Components::FullName(comp) + QStringLiteral(":\n")
                + QStringLiteral("Property .PopupMenu wurde irgendwo über den Cast auf einen Vorfahrentyp zugewiesen (z.B. TcxGrid anstatt TQorDBGrid2).\n")
                + QStringLiteral("Setter/Getter sind leider nicht viruell, deshalb muß direkt \"unser\" Typ verwendet werden, ")
                + QStringLiteral("da bei uns intern die Popups auf einen TcxGridPopupMenu-Helper umgeleitet werden und nicht direkt an der Komponente hängen!!!\n\n")
                + QStringLiteral("Ansonsten wird z.B. für die AutoLinks nicht das richtige Menü oder Keines gefunden.\n\n")
                + QStringLiteral("(diese Meldung ist nur in Develop-Systemen zu sehen)");
            if (g_buildDepth > 0)
                TDM1::LogEvent(text);
            else
                TavrinUtils::RaiseError(text);
        }
        // Cleared before the first return, so a component that is no menu target leaves nothing
        // but _Comp set and no value of an earlier search survives.
        dest.Clear();
        dest._Comp = comp;
        if (!target)
            return;
        QObject* view = comp;
        IQorMenuTarget* viewTarget = target;
        // A grid container is only the frame: columns, focus and data belong to its active view,
        // so the search goes on there. Without an active view the form and the container's menu
        // are all that can be given; Grid stays empty and the grid-dependent builders are skipped.
        if (target->MenuTargetKind() == IQorMenuTarget::tkGrid) {
            view = target->ActiveView();
            viewTarget = view ? qobject_cast<IQorMenuTarget*>(view) : nullptr;
            dest.Form = firstForm(target->TargetWidget());
            if (!viewTarget) {
                dest.Menu = qobject_cast<TQorPopupMenu*>(target->TargetPopupMenu());
                return;
            }
        }
        switch (viewTarget->MenuTargetKind()) {
        case IQorMenuTarget::tkGrid:
        case IQorMenuTarget::tkGridView:
        case IQorMenuTarget::tkTreeList: {
            if (!dest.Form)
                dest.Form = firstForm(viewTarget->TargetWidget());
            // The menu is sought from the inside out: on the view, on its container, then on the
            // grid where the search began. A menu of another class becomes null through the cast.
            QObject* menu = viewTarget->TargetPopupMenu();
            if (!menu)
                menu = viewTarget->ContainerPopupMenu();
            if (!menu && view != comp)
                menu = target->TargetPopupMenu();
            dest.Menu = qobject_cast<TQorPopupMenu*>(menu);
            dest.Grid = view;
            dest.DataSource = viewTarget->MenuDataSource();
            const int focused = viewTarget->FocusedColumn();
            // Name and index are set together, or not at all when no column has the focus or the
            // focused one has no field. Callers can therefore test FocusedField alone for the
            // name; buildAutoFillItem checks the index as well.
            if (focused >= 0 && !viewTarget->ColumnFieldName(focused).isEmpty()) {
                dest.FocusedField = viewTarget->ColumnFieldName(focused);
                dest.FocusedFIndex = focused;
            }
            break;
        }
        case IQorMenuTarget::tkEdit: {
            QWidget* w = viewTarget->TargetWidget();
            dest.Form = w ? w->parentWidget() : nullptr;
            // An edit field has no grid, so auto-fill, note, link, pivot and print items are left
            // out for it. Record-parameter items still work through the data source.
            dest.Grid = nullptr;
            dest.Menu = qobject_cast<TQorPopupMenu*>(viewTarget->TargetPopupMenu());
            dest.DataSource = viewTarget->MenuDataSource();
            break;
        }
        }
    } catch (const Exception& e) {
        TQorExceptionHelper::InsertStackInfo(QStringLiteral("TQorPopupMenu.SearchDestination"), &e);
    }
}

// ---------------------------------------------------------------- build

void TQorPopupMenu::removeRunTimeItems()
{
    // Last to first, sub-items before their parent.
    std::function<void(TMenuItem*)> sweep = [&](TMenuItem* parent) {
        const QList<TMenuItem*> items = parent->Items();
        // The loop runs over a copy of the list, since deleting an item changes its parent's list.
        // The QPointer notices if the item vanishes while its own sub-items are swept. Items
        // without a run-time mark stay, but marked ones below them are deleted.
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            QPointer<TMenuItem> item(items[i]);
            sweep(item);
            auto* qor = qobject_cast<TQorMenuItem*>(item.data());
            if (item && qor && (qor->IsAutoLink() || qor->IsRunTimeItem())) {
                // Reset before the delete, or the member would point to a destroyed item.
                if (m_unusedSubmenu == qor)
                    m_unusedSubmenu = nullptr;
                delete qor;
            }
        }
    };
    sweep(Items());
    m_unusedSubmenu = nullptr;
}

// The mark is what makes the item temporary: removeRunTimeItems deletes it at the next build.
// Items added without it would appear again with each popup.
void TQorPopupMenu::appendAuto(TQorMenuItem* item)
{
    item->SetIsAutoLink();
    Items()->Add(item);
}

// The items have to exist before the base class shows the menu.
void TQorPopupMenu::Popup(int x, int y)
{
    BuildRunTimeItems();
    TPopupMenu::Popup(x, y);
}

void TQorPopupMenu::PopupAtMousePosition()
{
    const QPoint at = QCursor::pos();
    Popup(at.x(), at.y());
}

void TQorPopupMenu::BuildRunTimeItems()
{
    // Runs before the try block and ahead of the builders, so entries of an earlier target are
    // gone even if the build fails later.
    removeRunTimeItems();
    m_newItems.clear();
    m_addedKeys.clear();
    // The text lock is held for the whole build. While it is, g_buildDepth is above zero, and
    // SearchDestination logs its hint instead of opening a dialog. The scope guard lowers the
    // counter on exceptions too, and it runs before the lock is released.
    QMutexLocker textLock(&TDM1::FTextBlock);
    ++g_buildDepth;
    const auto leave = qScopeGuard([] { --g_buildDepth; });
    // The log text grows along the build and is written once at the end, or together with the
    // error, so a failure shows how far the build got.
    m_log = QStringLiteral("AutoLink/TQorPopupMenu.Popup: ") + QStringLiteral("show Popup=%1").arg(objectName());
    try {
        TQorMenuDestination dest;
        SearchDestination(PopupComponent(), dest);
        QString focusedTable;
        if (!dest.FocusedField.isEmpty())
            TQorDatabase::SearchFieldTableName(dest.DataSource, dest.FocusedField, focusedTable, this);
        m_log += QStringLiteral(" Form=%1 Grid=%2 Field=%3 Table=%4   LoadField=%5 LoadAll=%6 IdentKey=%7 IdentValue=%8")
                     .arg(dest.Form ? QLatin1String(dest.Form->metaObject()->className()) : QString(),
                          PopupComponent() ? PopupComponent()->objectName() : QString(), dest.FocusedField, focusedTable,
                          boolText(_LoadFieldLinkModules), boolText(_LoadAllLinkModules), _IdentKeyFieldName,
                          _IdentValueFieldName);
        TDataSet* ds = dest.DataSource ? dest.DataSource->DataSet() : nullptr;

        if (dest.Grid) {
            if (_AutoFillEnabled)
                buildAutoFillItem(dest);
            buildNoteItems(dest);
        }
        if ((_LoadAllLinkModules || (_LoadFieldLinkModules && !dest.FocusedField.isEmpty())
             || !_IdentValueFieldName.isEmpty())
            && dest.DataSource && dest.Grid) {
            // Links of the focused field are loaded and shown first. The pass over the dataset's
            // fields then skips that field, which would otherwise be loaded twice.
            const bool loadedFocused = _LoadFieldLinkModules && !dest.FocusedField.isEmpty();
            if (loadedFocused) {
                loadLinks(dest, dest.FocusedField);
                showItems(true);
            }
            if (_LoadAllLinkModules && ds) {
                for (TField* field : ds->Fields()) {
                    if (loadedFocused && field->FieldName().compare(dest.FocusedField, Qt::CaseInsensitive) == 0)
                        continue;
                    loadLinks(dest, field->FieldName());
                }
                showItems(true);
            }
            // Left out when the links of all fields are loaded, as that pass already goes through
            // the dataset's fields.
            if (!_IdentValueFieldName.isEmpty() && !_LoadAllLinkModules) {
                loadLinks(dest, _IdentValueFieldName);
                showItems(true);
            }
        }

        // Counted before the parameter, pivot and print items are built, so those do not suppress
        // the "nothing found" entry below. Separators and items without a caption don't count.
        int visible = 0;
        const QList<TMenuItem*> top = Items()->Items();
        for (TMenuItem* item : top)
            if (item->Visible() && !item->Caption().isEmpty() && !item->IsLine())
                ++visible;
        m_log += QStringLiteral("\r\nitems count=%1 visible=%2").arg(top.size()).arg(visible);

        buildRecNoParamItems(dest);
        if (_PivotViewItems && dest.Grid && dest.Grid->inherits("TQorGridView"))
            buildPivotItems(dest);
        if (m_printSettings && dest.Grid)
            buildPrintItems(dest);
        showItems(true);

        if (_ShowErrorIfNotFound && !_IdentKeyFieldName.isEmpty() && visible == 0) {
            // Tells three cases apart for the user: the key field does not exist, which also
            // covers a missing dataset; it exists but is empty; or it has a value for which no
            // links were found.
            TField* key = ds ? ds->FindField(_IdentKeyFieldName) : nullptr;
            QString caption;
            if (!key)
                caption = QStringLiteral("Feld \"") + _IdentKeyFieldName + QStringLiteral("\" wurde nicht gefunden.");
            else if (key->AsString().isEmpty())
                caption = QStringLiteral("In \"") + _IdentKeyFieldName + QStringLiteral("\" wurde keine Verlinkung angegeben.");
            else
                caption = QStringLiteral("Keine Verlinkungen für \"") + key->AsString() + QStringLiteral("\" vorhanden.");
            auto* item = new TQorMenuItem(this);
            item->SetCaption(caption);
            item->SetEnabled(false);
            appendAuto(item);
            showItems(true);
        }
        showItems(true);
        TTavrinLog::LogMessage(pllInfo, m_log);
    } catch (const std::exception& e) {
        const QString message = dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message()
                                                                   : QString::fromUtf8(e.what());
        TTavrinLog::LogMessage(pllError, QStringLiteral("[ERROR] ") + m_log + QStringLiteral("\r\n") + message);
        // The pending items are dropped and a disabled entry points to the log. The exception goes
        // no further, so Popup still shows the menu; the inner catch keeps that true even if
        // adding the entry fails.
        m_newItems.clear();
        try {
            auto* item = new TQorMenuItem(this);
            item->SetCaption(QStringLiteral("EXCEPTION » Log"));
            item->SetEnabled(false);
            appendAuto(item);
        } catch (...) {
        }
    }
}

void TQorPopupMenu::buildAutoFillItem(const TQorMenuDestination& dest)
{
    auto* item = new TQorMenuItem(Owner());
    item->SetTextNr(15630);
    item->SetImageIndex(143);
    item->_ItemAction = iaAutoFill;
    IQorMenuTarget* target = dest.GridTarget();
    // Filling needs at least two selected records in a grid view; with one selected the item is
    // added but stays disabled.
    bool enabled = target && target->MenuTargetKind() == IQorMenuTarget::tkGridView
        && target->SelectedRecordKeys().size() > 1;
    // Only where a write can succeed: the column, its field and the dataset writable, and
    // the user allowed to change the field.
    TDataSet* ds = dest.DataSource ? dest.DataSource->DataSet() : nullptr;
    TField* field = ds && !dest.FocusedField.isEmpty() ? ds->FindField(dest.FocusedField) : nullptr;
    // The tests are chained so that target, field and ds are dereferenced just after their null
    // checks have passed.
    enabled = enabled && field && !field->ReadOnly() && !target->ReadOnly() && dest.FocusedFIndex >= 0
        && !target->ColumnReadOnly(dest.FocusedFIndex) && !ds->ReadOnly();
    // The rights check comes last because it needs the table name, which is looked up for a column
    // that has passed the other tests.
    if (enabled) {
        QString table;
        TQorDatabase::SearchFieldTableName(dest.DataSource, dest.FocusedField, table, this);
        enabled = CurrentRights().CanDoFieldAction(table, dest.FocusedField, atWrite);
    }
    item->SetEnabled(enabled);
    appendAuto(item);
}

void TQorPopupMenu::buildNoteItems(const TQorMenuDestination& dest)
{
    TDataSet* ds = dest.DataSource ? dest.DataSource->DataSet() : nullptr;
    if (!ds)
        return;
    // A record can offer up to three note targets, from menu_tablename, menu_tablename_1 and
    // menu_tablename_2. They are checked one by one, so a missing or empty one does not stop those
    // after it.
    for (const QString suffix : {QString(), QStringLiteral("_1"), QStringLiteral("_2")}) {
        TField* tableField = ds->FindField(QStringLiteral("menu_tablename") + suffix);
        if (!tableField || tableField->AsString().isEmpty())
            continue;
        TField* idField = ds->FindField(QStringLiteral("menu_dbrid") + suffix);
        // Without a matching menu_dbrid column the note belongs to the record itself, and its own
        // dbrid is used.
        const QString dbrid = (idField ? idField : ds->FieldByName(QStringLiteral("dbrid")))->AsString();
        auto* item = new TQorMenuItem(Owner());
        item->SetCaption(TavrinCommon::makeText(4815, QStringLiteral("Notizen")) + QStringLiteral(" (")
                         + TDM1::GetFieldAlias(tableField->AsString()) + u')');
        if (!DM1)
            throw EDatabaseError(QStringLiteral("Notizen: keine Datenbankverbindung"));
        // The check mark means that the record has a note; the image is set just for an unchecked
        // item.
        item->SetChecked(DM1->GetQorDatabase().LoadBool(QStringLiteral("SELECT get_record_has_note(:dbrid)"), {dbrid}));
        if (!item->Checked())
            item->SetImageIndex(4);
        item->_ItemAction = iaRecordMenu;
        // Keeps the suffix, and with it the pair of columns from which the item's table and record
        // came.
        item->DataString = suffix;
        item->SetEnabled(!ds->IsEmpty());
        appendAuto(item);
    }
}

void TQorPopupMenu::buildPrintItems(const TQorMenuDestination& dest)
{
    showItems(true);
    TDataSet* ds = dest.DataSource ? dest.DataSource->DataSet() : nullptr;
    for (int i = 0; i < PrintSettingCount; ++i) {
        const auto setting = TPrintSetting(i);
        // There is one item per print setting, from 0 to PrintSettingCount - 1. It is checked when
        // the current record's field contains the setting; a missing dataset or field is read as
        // an empty text.
        TField* field = ds ? ds->FindField(TPrintSettings::GetFieldName()) : nullptr;
        const TPrintSettingsSet set = TPrintSettings::DBStringToPrintSettings(field ? field->AsString() : QString());
        auto* item = new TQorMenuItem(this);
        item->SetChecked(set.Contains(setting));
        item->SetCaption(m_printSettings->GetItemCaption(setting));
        item->SetName(PrintSettingsItemName(setting));
        appendAuto(item);
    }
}

void TQorPopupMenu::DoPopup(QObject* sender)
{
    TPopupMenu::DoPopup(sender);
    QList<TMenuItem*> moved;
    // Gathered first and moved afterwards, because moving an item changes the list being walked.
    // The moved items keep their order among themselves: of A, B, C, D with A and C marked, the
    // result is B, D, A, C.
    for (TMenuItem* item : Items()->Items())
        if (auto* qor = qobject_cast<TQorMenuItem*>(item); qor && qor->_MoveAfterAutoLinks)
            moved << item;
    for (TMenuItem* item : moved)
        item->SetMenuIndex(Items()->Count());
    std::function<void(TMenuItem*)> loadTexts = [&](TMenuItem* parent) {
        for (TMenuItem* item : parent->Items()) {
            // Captions given by text number are loaded when the menu opens, and once per item
            // thanks to TxtLoaded. The auto-fill item gets its caption here, as buildAutoFillItem
            // sets just the number. A TextNr of 0 leaves the caption as it is.
            if (auto* qor = qobject_cast<TQorMenuItem*>(item); qor && !qor->TxtLoaded && qor->TextNr() != 0) {
                qor->SetCaption(TavrinCommon::makeText(qor->TextNr(), QStringLiteral("*")));
                qor->TxtLoaded = true;
            }
            loadTexts(item);
        }
    };
    loadTexts(Items());
}
