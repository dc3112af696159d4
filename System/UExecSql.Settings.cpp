// The SQL console's stored state: tabs, notes, parameter history and options in the
// settings store (one set per login) and in a backup file.
#include "System/UExecSql.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Heskel280/QorSQLMemo.h"
#include "outside/Heskel280/UModulFunctions.h"
#include "platform/ui/Menus.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"
#include "rtl/UQorRtl.StrUtils.h"

#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>

using namespace UExecSql;
using namespace UQorRtl::StrUtils;

namespace {

// The memo's dirty mark: 0 (or its tab position) when stored, -1 after a change.
constexpr const char* kTag = "Tag";

// A memo that was never tagged lacks the property, which reads as 0. For the main memo and the
// notes that means stored; for a tab at position 1 or later it differs from the position, so the
// tab is written.
int tagOf(const QObject* memo)
{
    return memo->property(kTag).toInt();
}

void setTag(QObject* memo, int tag)
{
    memo->setProperty(kTag, tag);
}

void showError(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e)) {
        UQorRtl::Exception::QorShowExceptionDialog(own);
    } else {
        const Exception wrapped(QString::fromLocal8Bit(e.what()));
        UQorRtl::Exception::QorShowExceptionDialog(&wrapped);
    }
}

QString memoText(TQorSQLMemo* memo)
{
    return memo ? memo->Text() : QString();
}

} // namespace

// Writes everything when the form itself is the sender, otherwise what has changed. Errors end in
// a dialog here, so a failing store does not stop the caller.
void TFormSql::storeBeforeRun(QObject* sender)
{
    if (!DM1)
        return;
    try {
        EinstellungenSpeichernSQL(sender == this);
    } catch (const std::exception& e) {
        showError(e);
    }
}

// Memos are written when writeAll is set or their tag says they differ from the store; page
// numbers, parameter lists, widths and options are written on every full pass. Needs DM1 for the
// login name that starts each key.
void TFormSql::EinstellungenSpeichernSQL(bool writeAll)
{
    if (!m_settingsLoaded) {
        // Storing now would overwrite the user's tabs with an empty console.
        TavrinUtils::RaiseError(QStringLiteral("TFormSql.EinstellungenSpeichernSQL: Daten wurden noch nicht geladen, aber sollen "
                                               "jetzt gespeichert werden.\r\n\r\nDas Speichern wird jetzt sicherheitshalber "
                                               "abgebrochen, damit keine alten Daten überschrieben werden."));
        return;
    }
    // After a backup load the tags say stored, although the store still holds the older texts. The
    // flag overrides the tags for one full write and is then used up.
    if (m_backupLoaded) {
        writeAll = true;
        m_backupLoaded = false;
    }
    // Another console may have stored other tabs: this one writes all of its own.
    if (UModulFunctions::ModuleWindows(&TFormSql::staticMetaObject).size() > 1) {
        writeAll = true;
        // Raised for the next save as well: if the other console has closed by then, the window
        // count is back to 1, but the store may still hold that console's tabs.
        m_backupLoaded = true;
    }
    const QString prefix = DM1->FGetUsername();
    const auto store = [&](const QString& key, const QString& value) { TavrinCommon::SetSetting(prefix + key, value); };

    if (writeAll || tagOf(m_memoSql) != 0) {
        store(QStringLiteral("last_sql"), m_memoSql->Text());
        setTag(m_memoSql, 0);
    }
    if (writeAll || tagOf(m_memoNotizen) != 0) {
        store(QStringLiteral("last_sqlnotizen"), m_memoNotizen->toPlainText());
        setTag(m_memoNotizen, 0);
    }
    // Page 0 is skipped because its text has its own key. With 3 pages the loop covers tabs 1 and
    // 2; with 40 pages count is 35 and the loop ends at tab 34.
    const int count = qMin(m_sqlPages->count(), kStoredTabs + 1);
    for (int i = 1; i < count; ++i) {
        auto* memo = m_sqlPages->widget(i)->findChild<TQorSQLMemo*>();
        // A tab's clean tag is its own position, not 0. A memo tagged 3 that now sits at position
        // 2 is written again, as last_sql2, even though its text did not change.
        if (!memo || (!writeAll && tagOf(memo) == i))
            continue;
        // Each tab has its own try block, so one that cannot be stored is reported and the others
        // still get their turn.
        try {
            store(QStringLiteral("last_sql%1").arg(i), TavrinTextConcat(m_sqlPages->tabText(i).trimmed(), memo->Text()));
            setTag(memo, i);
        } catch (const std::exception& e) {
            showError(e);
        }
    }
    // The end mark for the load, which stops at the first empty entry. If five tabs were stored
    // before and two are left now, last_sql3 becomes empty and the old last_sql4 and last_sql5 are
    // no longer reached.
    store(QStringLiteral("last_sql%1").arg(count), QString());
    TavrinCommon::SetSetting(prefix + QStringLiteral("last_sqlpage"), m_sqlPages->currentIndex());
    TavrinCommon::SetSetting(prefix + QStringLiteral("last_sql_paramspage"), m_pageParams->currentIndex());

    ParamsCurrentSave();
    store(QStringLiteral("last_sql_params"), PairsToListText(oldParamPairs()));
    TavrinCommon::SetSetting(prefix + QStringLiteral("last_sql_params_curwidth"), m_vlParams->columnWidth(0));
    TavrinCommon::SetSetting(prefix + QStringLiteral("last_sql_params_oldwidth"), m_vlOldParams->columnWidth(0));
    TavrinCommon::SetSetting(prefix + QStringLiteral("last_sql_savecolumnwidth"), MenuItem(QStringLiteral("miSaveColumnWidth"))->Checked());
    store(QStringLiteral("last_sql_columnwidth"), PairsToListText(ColumnWidths));
    // Just the five option fields are used, which keeps the translation from menu items to stored
    // codes in CurrentState. miDialogExceptions is no field of the state, so it is read from the
    // menu and a backup does not carry it.
    const TConsoleState state = CurrentState();
    TavrinCommon::SetSetting(prefix + QStringLiteral("~last_sql_DoubleClickIsZoom"), state.DoubleClickIsZoom);
    TavrinCommon::SetSetting(prefix + QStringLiteral("~last_sql_ZoomWithControl"), state.ZoomWithControl);
    TavrinCommon::SetSetting(prefix + QStringLiteral("~last_sql_NoIsolatedConnect"), state.NoIsolatedConnect);
    TavrinCommon::SetSetting(prefix + QStringLiteral("~last_sql_QueryInThreads"), state.QueryInThreads);
    TavrinCommon::SetSetting(prefix + QStringLiteral("~last_sql_QueryIsClass"), state.QueryIsClass);
    TavrinCommon::SetSetting(prefix + QStringLiteral("~last_sql_DialogExceptions"), MenuItem(QStringLiteral("miDialogExceptions"))->Checked());
}

// Takes a snapshot without touching the tags or the store. It does not call ParamsCurrentSave, so
// a caller that wants the current parameters included does that first, as the backup does.
TConsoleState TFormSql::CurrentState() const
{
    TConsoleState s;
    s.Sql = m_memoSql->Text();
    s.Notes = m_memoNotizen->toPlainText();
    const int count = qMin(m_sqlPages->count(), kStoredTabs + 1);
    for (int i = 1; i < count; ++i)
        s.Tabs.append({m_sqlPages->tabText(i).trimmed(), memoText(m_sqlPages->widget(i)->findChild<TQorSQLMemo*>())});
    s.Page = m_sqlPages->currentIndex();
    s.ParamsPage = m_pageParams->currentIndex();
    s.Params = PairsToListText(oldParamPairs());
    s.ParamsCurWidth = m_vlParams->columnWidth(0);
    s.ParamsOldWidth = m_vlOldParams->columnWidth(0);
    s.SaveColumnWidth = MenuItem(QStringLiteral("miSaveColumnWidth"))->Checked();
    s.ColumnWidth = PairsToListText(ColumnWidths);
    s.DoubleClickIsZoom = MenuItem(QStringLiteral("miDoubleClickIsZoom"))->Checked();
    s.ZoomWithControl = MenuItem(QStringLiteral("miZoomWithControl"))->Checked();
    // Stored inverted: the false default of TConsoleState means that the isolated item is checked.
    s.NoIsolatedConnect = !MenuItem(QStringLiteral("miIsolatedConnect"))->Checked();
    switch (ThreadMode()) {
    case tmNever: s.QueryInThreads = qtcNever; break;
    case tmAlways: s.QueryInThreads = qtcAlways; break;
    case tmRealThread: s.QueryInThreads = qtcRealThread; break;
    default: s.QueryInThreads = qtcDefault; break;
    }
    if (MenuItem(QStringLiteral("miQueryIsTServSql"))->Checked())
        s.QueryIsClass = qccServSql2;
    else if (MenuItem(QStringLiteral("miQueryIsTPgQuery"))->Checked())
        s.QueryIsClass = qccPgQuery;
    else
        s.QueryIsClass = qccQorQuery2;
    return s;
}

// Puts a state into the window, whether it came from the store or from a backup. The memos end up
// tagged as stored, so a caller with a state from elsewhere has to raise m_backupLoaded.
void TFormSql::applyState(const TConsoleState& s)
{
    m_memoSql->SetText(s.Sql);
    // Set after the text, since a text change may set the tag to -1; in the other order the loaded
    // text could count as an edit.
    setTag(m_memoSql, 0);
    m_memoNotizen->setPlainText(s.Notes);
    setTag(m_memoNotizen, 0);
    // The first page stays. removeTab does not delete the page, hence the delete. The memo is
    // looked up before that, because m_lastParams is keyed by its address and the entry would
    // outlive the object.
    while (m_sqlPages->count() > 1) {
        QWidget* page = m_sqlPages->widget(m_sqlPages->count() - 1);
        m_sqlPages->removeTab(m_sqlPages->count() - 1);
        m_lastParams.remove(page->findChild<TQorSQLMemo*>());
        delete page;
    }
    for (int i = 0; i < s.Tabs.size() && i < kStoredTabs; ++i) {
        TQorSQLMemo* memo = CreateMemo(i + 1, s.Tabs.at(i).first, s.Tabs.at(i).second);
        setTag(memo, i + 1);
    }
    // Needs the tabs to exist already. A page number outside the range falls on the nearest page:
    // 5 with three pages becomes 2, and -1 becomes 0.
    m_sqlPages->setCurrentIndex(qBound(0, s.Page, m_sqlPages->count() - 1));
    m_pageParams->setCurrentIndex(qBound(0, s.ParamsPage, m_pageParams->count() - 1));
    setOldParams(ListTextToPairs(s.Params));
    m_vlParams->setColumnWidth(0, s.ParamsCurWidth > 0 ? s.ParamsCurWidth : kDefaultListWidth);
    m_vlOldParams->setColumnWidth(0, s.ParamsOldWidth > 0 ? s.ParamsOldWidth : kDefaultListWidth);
    MenuItem(QStringLiteral("miSaveColumnWidth"))->SetChecked(s.SaveColumnWidth);
    ColumnWidths = ListTextToPairs(s.ColumnWidth);
    MenuItem(QStringLiteral("miDoubleClickIsZoom"))->SetChecked(s.DoubleClickIsZoom);
    MenuItem(QStringLiteral("miZoomWithControl"))->SetChecked(s.ZoomWithControl);
    MenuItem(QStringLiteral("miIsolatedConnect"))->SetChecked(!s.NoIsolatedConnect);
    switch (s.QueryInThreads) {
    case qtcNever: SetThreadMode(tmNever); break;
    case qtcAlways: SetThreadMode(tmAlways); break;
    case qtcRealThread: SetThreadMode(tmRealThread); break;
    default: SetThreadMode(tmDefault); break;
    }
    // An unknown code selects miQueryIsTQorQuery2. The loop sets all three items, so exactly one
    // is checked before the click handler runs.
    const char* classItem = s.QueryIsClass == qccServSql2 ? "miQueryIsTServSql"
        : s.QueryIsClass == qccPgQuery                    ? "miQueryIsTPgQuery"
                                                          : "miQueryIsTQorQuery2";
    for (const char* name : {"miQueryIsTServSql", "miQueryIsTPgQuery", "miQueryIsTQorQuery2"})
        MenuItem(QString::fromLatin1(name))->SetChecked(qstrcmp(name, classItem) == 0);
    miQueryIsTQorQuery2Click(nullptr);
}

// Everything is read into a TConsoleState before applyState changes the window, so a read that
// throws leaves the tabs alone. m_settingsLoaded is set last; if the first load fails it stays
// false and EinstellungenSpeichernSQL refuses to write.
void TFormSql::EinstellungenLadenSQL()
{
    if (!DM1)
        return;
    m_loadingSettings = true;
    // Runs after the catch block too, so the flag also falls after a failed load. It falls first,
    // then the current parameters are created and after that loaded.
    const auto done = qScopeGuard([this] {
        m_loadingSettings = false;
        ParamsCurrentCreate();
        ParamsCurrentLoad();
        UpdateMemoPos();
    });
    try {
        const QString prefix = DM1->FGetUsername();
        const auto text = [&](const QString& key) { return TavrinCommon::GetSetting(prefix + key); };
        TConsoleState s;
        s.Sql = text(QStringLiteral("last_sql"));
        s.Notes = text(QStringLiteral("last_sqlnotizen"));
        for (int i = 1; i <= kStoredTabs; ++i) {
            const QString entry = text(QStringLiteral("last_sql%1").arg(i));
            if (entry.isEmpty())
                break; // the end mark; a blank tab still has its caption
            s.Tabs.append({TavrinTextFirst(entry), TavrinTextSecond(entry)});
        }
        s.Page = TavrinCommon::GetIntegerSetting(prefix + QStringLiteral("last_sqlpage"), 0);
        s.ParamsPage = TavrinCommon::GetIntegerSetting(prefix + QStringLiteral("last_sql_paramspage"), 0);
        s.Params = text(QStringLiteral("last_sql_params"));
        s.ParamsCurWidth = TavrinCommon::GetIntegerSetting(prefix + QStringLiteral("last_sql_params_curwidth"), kDefaultListWidth);
        s.ParamsOldWidth = TavrinCommon::GetIntegerSetting(prefix + QStringLiteral("last_sql_params_oldwidth"), kDefaultListWidth);
        s.SaveColumnWidth = TavrinCommon::GetBoolSetting(prefix + QStringLiteral("last_sql_savecolumnwidth"));
        s.ColumnWidth = text(QStringLiteral("last_sql_columnwidth"));
        s.DoubleClickIsZoom = TavrinCommon::GetBoolSetting(prefix + QStringLiteral("~last_sql_DoubleClickIsZoom"));
        s.ZoomWithControl = TavrinCommon::GetBoolSetting(prefix + QStringLiteral("~last_sql_ZoomWithControl"));
        s.NoIsolatedConnect = TavrinCommon::GetBoolSetting(prefix + QStringLiteral("~last_sql_NoIsolatedConnect"));
        s.QueryInThreads = TavrinCommon::GetIntegerSetting(prefix + QStringLiteral("~last_sql_QueryInThreads"), 0);
        s.QueryIsClass = TavrinCommon::GetIntegerSetting(prefix + QStringLiteral("~last_sql_QueryIsClass"), 0);
        applyState(s);
        TMenuItem* dialogs = MenuItem(QStringLiteral("miDialogExceptions"));
        dialogs->SetChecked(TavrinCommon::GetBoolSetting(prefix + QStringLiteral("~last_sql_DialogExceptions")));
        if (dialogs->OnClick)
            dialogs->OnClick(dialogs);
        m_settingsLoaded = true;
    } catch (const std::exception& e) {
        showError(e);
    }
}

// QSaveFile writes to a temporary file that replaces the target at commit. If the write falls
// short, commit is not reached and an earlier backup of this name stays as it was. Unlike the
// load, this method throws its errors to the caller.
void TFormSql::EinstellungenSpeichernJSON(const QString& fileName)
{
    ParamsCurrentSave();
    const QByteArray bytes = BackupWrite(CurrentState());
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(fileName, file.errorString()));
    // The tabs may hold secrets: the file is the user's alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(fileName, file.errorString()));
}

void TFormSql::EinstellungenLadenJSON(const QString& fileName)
{
    m_loadingSettings = true;
    const auto done = qScopeGuard([this] {
        m_loadingSettings = false;
        ParamsCurrentCreate();
        ParamsCurrentLoad();
        UpdateMemoPos();
    });
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Fehler beim Laden der Datei"));
        // The state is read whole before anything changes: a broken file touches no tab.
        const TConsoleState state = BackupRead(file.readAll());
        applyState(state);
        // The backup counts as a full load, so saving is allowed even if the store could not be
        // read before. The tags now say stored, which does not hold for the settings store, so
        // m_backupLoaded makes the next save write all tabs.
        m_settingsLoaded = true;
        m_backupLoaded = true;
    } catch (const std::exception& e) {
        m_loadingSettings = false;
        // A failed file load falls back to the stored state. The inner load lowers the flag when
        // it ends, so it is raised again for the error dialog; the outer guard then lowers it for
        // good.
        EinstellungenLadenSQL();
        m_loadingSettings = true;
        showError(e);
    }
}

void TFormSql::miSaveJSONClick()
{
    const QString title = MenuItem(QStringLiteral("miSaveJSON"))->Caption().remove(u'&');
    if (!RtlDialog::RaiseSaveDialog(this, kBackupClientId, kBackupFileName, QStringLiteral("json"), QString(),
                         QStringLiteral("JSON-Backup (*.json)|*.json"), title, false))
        return;
    EinstellungenSpeichernJSON(RtlDialog::RaiseDialogFileName);
}

void TFormSql::miLoadJSONClick()
{
    const QString title = MenuItem(QStringLiteral("miLoadJSON"))->Caption().remove(u'&');
    if (!RtlDialog::RaiseOpenDialog(this, kBackupClientId, kBackupFileName, QStringLiteral("json"), QString(),
                         QStringLiteral("JSON-Backup (*.json)|*.json"), title, false))
        return;
    EinstellungenLadenJSON(RtlDialog::RaiseDialogFileName);
}
