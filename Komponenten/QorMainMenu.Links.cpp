// Module links of the context menu: loading the field-alias link definitions of a field,
// the group step that turns them into sorted items, and the marking of link columns.
#include "Komponenten/QorMainMenu.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/UDataModul_Brevant.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/CaptionSort.h"
#include "platform/ui/IniText.h"
#include "platform/ui/ShiftState.h"
#include "rtl/ULogHelper.h"

#include <QMutexLocker>
#include <QScopeGuard>
#include <algorithm>

namespace {

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Parameters with these names get the text right of "=" itself as their value, not the content of
// a dataset field. They don't count as a found value and stay out of the caption.
bool isSpecialName(const QString& name)
{
    return sameText(name, QStringLiteral("DisableControls")) || sameText(name, QStringLiteral("SetFocus"))
        || sameText(name, QStringLiteral("MakeF2"));
}

// Parameters that send the placeholder "E" when their field is missing, null or blank, where other
// parameters send an empty value or drop the section.
bool isEName(const QString& name)
{
    return sameText(name, QStringLiteral("ld_code")) || sameText(name, QStringLiteral("ag_astat"));
}

// Unlike QString::replace, this changes just the first match and leaves the text alone when there
// is none.
void replaceFirst(QString& text, const QString& what, const QString& with)
{
    const qsizetype at = text.indexOf(what);
    if (at >= 0)
        text.replace(at, what.size(), with);
}

// Compares three base names with three suffixes, ignoring case: nine possible names, or six when
// withCategory is false, for example menu_dbrid, menu_dbrid_1 and menu_dbrid_2.
bool isMenuColumn(const QString& field, bool withCategory)
{
    for (const char* base : {"menu_tablename", "menu_dbrid", "menu_category"}) {
        if (!withCategory && QLatin1String(base) == QLatin1String("menu_category"))
            continue;
        for (const char* suffix : {"", "_1", "_2"})
            if (sameText(field, QLatin1String(base) + QLatin1String(suffix)))
                return true;
    }
    return false;
}

bool isAdmin()
{
    return CurrentRights().GetIsAdmin();
}

} // namespace

// Splits at the first dot, so "a.b.c" gives "b.c"; text without a dot is taken whole as the field
// name.
QString TQorPopupMenu::GetKeyName(const QString& identKeyFieldValue)
{
    const qsizetype dot = identKeyFieldValue.indexOf(u'.');
    return dot < 0 ? identKeyFieldValue : identKeyFieldValue.mid(dot + 1);
}

// Counterpart of GetKeyName: "a.b.c" gives "a", while text without a dot keeps the table passed in
// as fallback.
QString TQorPopupMenu::GetKeyTable(const QString& identKeyFieldValue, const QString& tableName)
{
    const qsizetype dot = identKeyFieldValue.indexOf(u'.');
    return dot < 0 ? tableName : identKeyFieldValue.left(dot);
}

// Collects items in m_newItems without creating menu entries; showItems does that afterwards.
// loadField is taken by value because ident renaming may replace it.
void TQorPopupMenu::loadLinks(const TQorMenuDestination& dest, QString loadField)
{
    TDataSet* ds = dest.DataSource ? dest.DataSource->DataSet() : nullptr;
    if (!ds)
        return;
    QString loadTable;
    TQorDatabase::SearchFieldTableName(dest.DataSource, loadField, loadTable, this);

    // Ident renaming: the value field stands for the key field its key field names.
    QString identKeyName;
    if (!_IdentValueFieldName.isEmpty() && sameText(loadField, _IdentValueFieldName) && !_IdentKeyFieldName.isEmpty()) {
        TField* identKey = ds->FindField(_IdentKeyFieldName);
        if (!identKey) // no key field: no links (the explanation item says so)
            return;
        const QString identText = identKey->AsString();
        // The ident is read from the current record, so the same column can offer different links
        // per row. With the text "tab.fld" the alias lookup below uses field fld of table tab. An
        // empty text leaves the value field itself as the lookup name.
        if (!identText.isEmpty()) {
            const QString previousTable = loadTable;
            loadField = GetKeyName(identText);
            loadTable = GetKeyTable(identText, previousTable);
            identKeyName = loadField;
            if (!previousTable.isEmpty() || !loadTable.isEmpty())
                addLog(QStringLiteral("ident renamed=%1.%2>%3.%4").arg(previousTable, _IdentValueFieldName, loadTable, loadField));
            else
                addLog(QStringLiteral("ident renamed=%1>%2").arg(_IdentValueFieldName, loadField));
        }
    }

    // SelectedFieldAlias takes no field argument and returns the row chosen here, so the two calls
    // belong together in this order.
    if (!TDM1::SelectFieldAlias(loadField, loadTable))
        return;
    const std::optional<TFieldAliasRow> alias = TDM1::SelectedFieldAlias();
    if (!alias || alias->LinkModules.trimmed().isEmpty())
        return;

    for (const TIniSection& section : IniText::Parse(alias->LinkModules, 64 * 1024)) {
        bool ok = false;
        // Section names double as caption text numbers. A name that is no integer throws and ends
        // the load, so later sections are not read, while items from earlier ones stay in
        // m_newItems.
        const int textNr = section.Name.trimmed().toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert (Modulverlinkung %2.%3)")
                                    .arg(section.Name, loadTable, loadField));
        // enabled falls when a required parameter turns out empty; hasValue rises with the first
        // quoted literal or non-empty field. Both together decide later whether the item counts as
        // unused.
        bool enabled = true, hasValue = false, error = false, optional = false;
        QString paramCaption;
        const QString modulName = section.Value(QStringLiteral("ModulName")).trimmed();
        // key collects module name, parameter names and values, as in "Mod@p1:5@p2:", and
        // identifies the link for the duplicate check. paramLog runs in parallel but also notes
        // the source of a value.
        QString key = modulName;
        QString paramLog = modulName;
        QStringList fieldValues;
        for (const auto& line : section.Lines) {
            const QString name = line.first.trimmed();
            // These two entries configure the item itself and must not reach the module as
            // parameters.
            if (name.isEmpty() || sameText(name, QStringLiteral("ModulName")) || sameText(name, QStringLiteral("ImageIndex")))
                continue;
            // Names and values alternate in one flat list. The empty slot added here is filled
            // once the value is known, so a name always stands directly before its value.
            fieldValues << name << QString();
            const QString raw = line.second;
            const QString trimmed = raw.trimmed();
            QString value;
            bool paramOptional = false;
            // A quoted right side is a literal: the quotes go, spaces inside them stay. It counts
            // as a value even when nothing is left between the quotes.
            if (trimmed.startsWith(u'"')) {
                value = raw;
                value.remove(u'"');
                hasValue = true;
            } else {
                // A leading "@" marks the parameter as optional: an empty or missing field then
                // neither disables the item nor drops the section.
                paramOptional = trimmed.startsWith(u'@');
                QString fieldName = paramOptional ? trimmed.mid(1).trimmed() : trimmed;
                // After ident renaming the definition names the real key field, but the dataset
                // holds that value in the ident value field. The name is therefore mapped back
                // before the field is looked up.
                if (!identKeyName.isEmpty() && sameText(fieldName, identKeyName))
                    fieldName = _IdentValueFieldName;
                TField* field = fieldName.isEmpty() ? nullptr : ds->FindField(fieldName);
                if (isSpecialName(name)) {
                    value = fieldName;
                } else if (isEName(name)) {
                    const QString text = field && !field->IsNull() ? field->AsString().trimmed() : QString();
                    if (text.isEmpty()) {
                        value = QStringLiteral("E");
                        if (!paramOptional)
                            enabled = false;
                    } else {
                        value = text;
                        hasValue = true;
                    }
                } else if (!field) {
                    // A missing required field discards the whole section, whereas an empty one
                    // merely disables the item. A missing optional field stays in the list with an
                    // empty value.
                    if (!paramOptional) {
                        addLog(QStringLiteral("ignored Item=%1... (Field \"%2\" not found) [Source %3.%4]")
                                   .arg(paramLog, fieldName, loadTable, loadField));
                        key.clear();
                        error = true;
                        break;
                    }
                } else {
                    value = field->AsString();
                    if (!value.isEmpty())
                        hasValue = true;
                    else if (!paramOptional)
                        enabled = false;
                }
            }
            fieldValues.last() = value;
            // Each value adds at most 25 characters to the caption; the outer trim removes the
            // separator again when the value is empty.
            if (!isSpecialName(name))
                paramCaption = QString(paramCaption + u' ' + value.trimmed().left(25)).trimmed();
            key += u'@' + name + u':' + value;
            paramLog += u'@' + (raw != name ? raw + u'>' : QString()) + name + u':' + value;
            optional = optional || paramOptional;
        }
        if (error)
            continue;
        // Without any real value the first "E" placeholder is taken out of caption, key and log
        // text. The added space lets a placeholder at the very end match: "Mod@ld_code:E" becomes
        // "Mod@ld_code:". One in the middle is caught by the second pattern: ":E@p2" becomes
        // ":@p2".
        if (!hasValue) {
            QString caption = u' ' + paramCaption + u' ';
            replaceFirst(caption, QStringLiteral(" E "), QStringLiteral(" "));
            paramCaption = caption.trimmed();
            for (QString* text : {&key, &paramLog}) {
                QString t = *text + u' ';
                replaceFirst(t, QStringLiteral(":E "), QStringLiteral(":"));
                t = t.trimmed();
                replaceFirst(t, QStringLiteral(":E@"), QStringLiteral(":@"));
                *text = t.trimmed();
            }
        }
        // m_addedKeys outlives this call, so a link already collected through another field is
        // skipped too. Same module with different values gives a different key and stays.
        if (key.isEmpty() || m_addedKeys.contains(key, Qt::CaseInsensitive))
            continue;
        m_addedKeys << key;
        if (!enabled)
            paramLog += QStringLiteral("@disabled");
        addLog(QStringLiteral("added Item=%1 [Source %2.%3]").arg(paramLog, loadTable, loadField));
        // Holding Shift enables incomplete links. As this happens before collect runs, such an
        // item also loses the "neu anlegen" suffix and stays out of the submenu for unused links.
        // The log line above still says disabled.
        if (!enabled && ShiftState::ShiftHeld())
            enabled = true;
        bool imageOk = false;
        // A missing or non-numeric ImageIndex falls back to image 92.
        int image = section.Value(QStringLiteral("ImageIndex")).trimmed().toInt(&imageOk);
        if (!imageOk)
            image = 92;
        const QString text = TavrinCommon::makeText(textNr, QStringLiteral("*"));
        // Captures by reference, so enabled, hasValue and paramCaption are read as they stand at
        // the call. The visible caption cuts the parameters at 35 characters, while CompareCap
        // keeps them in full.
        const auto collect = [&](const QString& sectionText, const QString& modul, int imageIndex, const QStringList& values) {
            TNewItem item;
            item.ImageIndex = imageIndex;
            item.Caption = sectionText;
            if (_ShowLinkModuleParams && !paramCaption.isEmpty())
                item.Caption += QStringLiteral("  (") + paramCaption.left(35) + u')';
            if (!enabled)
                item.Caption += u' ' + TavrinCommon::makeText(17218, QStringLiteral("[neu anlegen / unvollständige Parameter]"));
            if (isAdmin())
                item.Caption += QStringLiteral(" [") + loadField + u']';
            item.CompareCap = sectionText + QStringLiteral("  (") + paramCaption + u')';
            item.Enabled = enabled;
            item.ModulName = modul;
            item.FieldValues = values;
            item.Unused = !enabled && !hasValue;
            m_newItems.append(item);
        };
        collect(text, modulName, image, fieldValues);
        // An enabled link with text 3282 whose first parameter is named ab_ix yields a second item
        // for another module. The values are the same; just the first name, index 0 of the flat
        // list, is exchanged.
        if (textNr == 3282 && !m_addedKeys.contains(QStringLiteral("TFormMyMaschines")) && !fieldValues.isEmpty()
            && fieldValues.first() == QLatin1String("ab_ix") && enabled && !error) {
            QStringList values = fieldValues;
            values.first() = QStringLiteral("mymaschines_ab_ix");
            collect(TavrinCommon::makeText(6075, QStringLiteral("*")), QStringLiteral("TFormMyMaschines"), 301, values);
        }
    }
}

// Turns the items collected since the last call into menu entries. An optional separator goes in
// first.
void TQorPopupMenu::showItems(bool newGroup)
{
    if (newGroup) {
        auto* line = new TQorMenuItem(this);
        line->SetCaption(QStringLiteral("-"));
        appendAuto(line);
    }
    // Sorting uses the visible caption; stable_sort keeps equal captions in the order they were
    // collected.
    std::stable_sort(m_newItems.begin(), m_newItems.end(),
                     [](const TNewItem& a, const TNewItem& b) { return CaptionSort::Compare(a.Caption, b.Caption) < 0; });
    for (const TNewItem& collected : m_newItems) {
        // The submenu is created with the first unused item and remembered in a member, so later
        // groups put their unused items into the same one.
        if (collected.Unused && !m_unusedSubmenu) {
            auto* sub = new TQorMenuItem(this);
            sub->SetImageIndex(302);
            sub->SetTextNr(26276);
            appendAuto(sub);
            m_unusedSubmenu = sub;
        }
        auto* item = new TQorMenuItem(this);
        item->SetImageIndex(collected.ImageIndex);
        item->SetTextNr(0);
        item->SetCaption(collected.Caption);
        item->SetEnabled(collected.Enabled);
        item->SetVisible(collected.Visible);
        item->SetIsAutoLink(collected.ModulName, collected.FieldValues);
        // Usable items are inserted at the submenu's current position, which keeps them above it.
        // The index is asked for every time because each insertion moves the submenu down by one.
        if (collected.Unused)
            m_unusedSubmenu->Add(item);
        else if (m_unusedSubmenu)
            Items()->Insert(m_unusedSubmenu->MenuIndex(), item);
        else
            Items()->Add(item);
    }
    // Without clearing, the next group would show these items a second time.
    m_newItems.clear();
}

// ---------------------------------------------------------------- header marking

void TQorPopupMenu::MarkHeaderForLinkModules(QObject* grid)
{
    // Columns are left unmarked while the grid is being edited in a form designer.
    if (!grid || (Components::State(grid) & Components::csDesigning))
        return;
    TQorMenuDestination dest;
    SearchDestination(grid, dest);
    const QString start = QStringLiteral("Grid=%1 Form=%2 Menu=%3")
                              .arg(grid->objectName(),
                                   dest.Form ? QLatin1String(dest.Form->metaObject()->className()) : QString(),
                                   dest.Menu ? dest.Menu->objectName() : QString());
    TTavrinLog::LogMessage(pllDebugVerbose, QStringLiteral("TQorPopupMenu.MarkHeaderForLinkModules.Start: ") + start);
    // An Exception is logged and not passed on, so a failed marking does not stop the caller.
    // Unsupported classes are thrown into the same handler. For a grid with several views, a
    // failure in one skips the views after it.
    try {
        auto* target = qobject_cast<IQorMenuTarget*>(grid);
        if (!target)
            throw Exception(QStringLiteral("Grid-Klasse \"%1\" nicht unterstützt").arg(QLatin1String(grid->metaObject()->className())));
        switch (target->MenuTargetKind()) {
        case IQorMenuTarget::tkGridView:
        case IQorMenuTarget::tkTreeList:
            markView(grid);
            break;
        case IQorMenuTarget::tkGrid:
            for (QObject* view : target->GridViews())
                markView(view);
            break;
        case IQorMenuTarget::tkEdit:
            throw Exception(QStringLiteral("Grid-Klasse \"%1\" nicht unterstützt").arg(QLatin1String(grid->metaObject()->className())));
        }
    } catch (const Exception& e) {
        TTavrinLog::LogMessage(pllError, QStringLiteral("TQorPopupMenu.MarkHeaderForLinkModules: Fehler beim Erstellen der Modulverlinkungen => ")
                                             + start + QStringLiteral("\r\n") + e.Message());
    }
    TTavrinLog::LogMessage(pllDebugVerbose, QStringLiteral("TQorPopupMenu.MarkHeaderForLinkModules.Finish: ") + start);
}

void TQorPopupMenu::markView(QObject* view)
{
    auto* target = view ? qobject_cast<IQorMenuTarget*>(view) : nullptr;
    // FLockUpdate holds the view being marked, so a nested call for the same view returns at once,
    // while a different view may still be marked.
    if (!target || FLockUpdate == view)
        return;
    const bool tree = target->MenuTargetKind() == IQorMenuTarget::tkTreeList;
    // A tree without data (the unbound tree, a data-bound one before it has a source) has
    // no records to link from.
    const TDataSource* source = target->MenuDataSource();
    if (tree && (!source || !source->DataSet()))
        return;
    const QPointer<QObject> previous = FLockUpdate;
    FLockUpdate = view;
    target->BeginTargetUpdate();
    std::unique_ptr<QMutexLocker<QRecursiveMutex>> textLock;
    if (!tree)
        textLock = std::make_unique<QMutexLocker<QRecursiveMutex>>(&TDM1::FTextBlock);
    // Runs on every way out, early returns and exceptions included. It undoes the steps in
    // reverse: release the text lock, end the update, then restore the earlier FLockUpdate value.
    // As a QPointer, that value is null if its view has been destroyed meanwhile.
    const auto release = qScopeGuard([&] {
        textLock.reset();
        target->EndTargetUpdate();
        FLockUpdate = previous;
    });

    // The odd-row style is set before the link options are checked, so views without link marking
    // get it as well. A style already present is kept.
    auto* menu = qobject_cast<TQorPopupMenu*>(target->TargetPopupMenu());
    if (!tree && (!menu || menu->_AutoSetStyleOddEven) && !target->OddStyle() && QorDM_Brevant)
        target->SetOddStyle(QorDM_Brevant->StyleOdd.data());
    if (menu && !menu->_LoadFieldLinkModules && !menu->_LoadAllLinkModules)
        return;
    // A view without its own menu gets one when the container's menu allows it. The three link
    // options are copied; the ident field names are not.
    if (!menu && !tree) {
        auto* source = qobject_cast<TQorPopupMenu*>(target->ContainerPopupMenu());
        if (source && source->_CreateDetailPopups && (source->_LoadFieldLinkModules || source->_LoadAllLinkModules)) {
            auto* detail = new TQorPopupMenu(view);
            detail->_LoadFieldLinkModules = source->_LoadFieldLinkModules;
            detail->_LoadAllLinkModules = source->_LoadAllLinkModules;
            detail->_ShowLinkModuleParams = source->_ShowLinkModuleParams;
            target->SetTargetPopupMenu(detail);
            menu = detail;
            TTavrinLog::LogMessage(pllDebugVerbose, QStringLiteral("DetailPopup created: Source=") + view->objectName());
        }
    }
    if (!menu || (!menu->_LoadFieldLinkModules && !menu->_LoadAllLinkModules))
        return;
    const bool admin = isAdmin();
    for (int c = 0; c < target->ColumnCount(); ++c) {
        const QString field = target->ColumnFieldName(c);
        if (field.isEmpty())
            continue;
        QString table;
        TQorDatabase::SearchFieldTableName(target->MenuDataSource(), field, table, menu);
        // The ident value column is marked without an alias lookup, because the field it stands
        // for depends on the record and is resolved in loadLinks.
        bool link = sameText(field, menu->_IdentValueFieldName);
        if (!link && TDM1::SelectFieldAlias(field, table)) {
            const auto alias = TDM1::SelectedFieldAlias();
            link = alias && !alias->LinkModules.trimmed().isEmpty();
        }
        if (link) {
            TTavrinLog::LogMessage(pllDebugVerbose, QStringLiteral("marked Field=%1 Table=%2").arg(field, table));
            // Styles are swapped in pairs: the info background for its link variant, no style for
            // the link style. Any other style stays, and there the header icon alone shows the
            // link.
            TcxStyle* style = target->ColumnContentStyle(c);
            if (style && style == QorDBControls::StyleInfoBk)
                target->SetColumnContentStyle(c, QorDBControls::StyleInfoBk_Link);
            else if (!style)
                target->SetColumnContentStyle(c, QorDBControls::StyleLink);
            target->SetColumnHeaderGlyph(c, QorDBControls::StyleLinkIcon);
            // Takes the marking back when a column no longer has links. Checking for the link icon
            // leaves other header glyphs alone, and the style swap above is reversed.
            target->SetLinkCursor();
        } else if (!tree && target->ColumnHeaderGlyph(c) && target->ColumnHeaderGlyph(c) == QorDBControls::StyleLinkIcon) {
            TcxStyle* style = target->ColumnContentStyle(c);
            if (style && style == QorDBControls::StyleInfoBk_Link)
                target->SetColumnContentStyle(c, QorDBControls::StyleInfoBk);
            else if (style && style == QorDBControls::StyleLink)
                target->SetColumnContentStyle(c, nullptr);
            target->SetColumnHeaderGlyph(c, nullptr);
        }
        // In grid views these columns are hidden from everyone, in trees just from non-admins. The
        // menu_category columns are left as they are in trees.
        if (isMenuColumn(field, !tree)) {
            if (tree)
                target->SetColumnHidden(c, !admin, admin);
            else
                target->SetColumnHidden(c, true, admin);
        }
    }
}
