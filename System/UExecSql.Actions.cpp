// The SQL console's developer actions: triggers and views on and off, the row-id step,
// the code-completion statement, the client and database versions, and the questions
// when the console closes.
#include "System/UExecSql.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.InputQuestion.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Gorvath280/UQorDatabase.h"
#include "outside/Heskel280/QorSQLMemo.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Menus.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include "Komponenten/QsciHeaders.h"

#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

namespace {

// Name of the stored statement whose text is the completion word list. Loading, editing and the
// UPDATE use the same name.
const QString kCodeCompletion = QStringLiteral("System.EditSQL.CodeCompletion");

// The dialog takes an Exception. One of that type is passed on as it is and keeps its own data;
// another std::exception is wrapped first, with what() read in the local 8-bit encoding.
void showError(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e)) {
        UQorRtl::Exception::QorShowExceptionDialog(own);
    } else {
        const Exception wrapped(QString::fromLocal8Bit(e.what()));
        UQorRtl::Exception::QorShowExceptionDialog(&wrapped);
    }
}

bool isAdmin()
{
    return CurrentRights().GetAdmin_User();
}

} // namespace

// Adds the items to the two existing menus and ties them to their handlers. m_btSelect must exist
// by now, and its drop-down is only wired if it already has a menu.
void TFormSql::buildActions()
{
    addItem(m_selectPopup, QStringLiteral("N5"), QStringLiteral("-"));
    const auto action = [this](const char* name, const char* caption, void (TFormSql::*handler)()) {
        TMenuItem* item = addItem(m_selectPopup, QString::fromLatin1(name), QString::fromUtf8(caption));
        // The member pointer is captured by value, so the handler still works after this function
        // and its locals are gone.
        item->OnClick = [this, handler](QObject*) { (this->*handler)(); };
        return item;
    };
    action("miTriggersEnable", "Enable all Triggers", &TFormSql::miTriggersEnableClick);
    action("miTriggersDisable", "Disable all Triggers", &TFormSql::miTriggersDisableClick);
    action("miViewsCreate", "Create / Recreate all Views", &TFormSql::miViewsCreateClick);
    action("miViewsDrop", "Drop all Views", &TFormSql::miViewsDropClick);
    TMenuItem* dbrid = addItem(m_selectPopup, QStringLiteral("miDBRID"), QStringLiteral("DBRID ausführen"));
    // This item passes itself on, since miDBRIDClick builds its question from the caption of the
    // sender and reads a null sender as already confirmed.
    dbrid->OnClick = [this](QObject* sender) { miDBRIDClick(qobject_cast<TMenuItem*>(sender)); };
    addItem(m_pmOptions, QStringLiteral("miEditCodeCompletion"), QStringLiteral("CodeCompletion bearbeiten"))->OnClick =
        [this](QObject*) { miEditCodeCompletionClick(); };
    addItem(m_pmOptions, QStringLiteral("miUpdateDBVersion"), QStringLiteral("TavrinVersion setzen (in Settings)"))->OnClick =
        [this](QObject*) { miUpdateDBVersionClick(); };
    addItem(m_pmOptions, QStringLiteral("miUpdateClientVersion"), QStringLiteral("ClientVersion setzen (in SessionVar)"))->OnClick =
        [this](QObject*) { miUpdateClientVersionClick(); };
    m_selectPopup->OnPopup = [this](QObject*) { SelectPopupMenuPopup(); };
    // The drop-down of the SELECT button shows the marks as they are when it opens.
    if (QMenu* menu = m_btSelect->menu()) {
        // The drop-down holds QActions of its own, separate from the TMenuItems. The marks are
        // first refreshed on the TMenuItems and then copied over to the actions with the same
        // caption, so a caption changed on one side only would no longer be matched.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            EventBoundary::Run([this] { SelectPopupMenuPopup(); });
            const QList<QAction*> actions = menu->actions();
            for (QAction* a : actions) {
                for (TMenuItem* item : m_selectPopup->Items()->Items()) {
                    if (!item->IsLine() && item->Caption() == a->text()) {
                        a->setEnabled(item->Enabled());
                        // An action is checkable only while its item is checked, so unmarked
                        // entries show no empty check box. Checkable has to be set first, because
                        // Qt ignores setChecked on an action that is not checkable.
                        a->setCheckable(item->Checked());
                        a->setChecked(item->Checked());
                    }
                }
            }
        });
    }
}

// Brings marks and enabled states up to date just before the menu shows. The marks tell the
// present state, not the last click: with the triggers off, miTriggersDisable is checked and
// miTriggersEnable is not.
void TFormSql::SelectPopupMenuPopup()
{
    MenuItem(QStringLiteral("miConnectToDB"))->SetEnabled(MenuItem(QStringLiteral("miIsolatedConnect"))->Checked());
    if (!DM1)
        return;
    const bool admin = isAdmin();
    // Drops the cached values so that the two reads below see a change made elsewhere since the
    // last opening.
    TDM1::Cache_ClearSettingCache(QStringLiteral("triggersdisabled,DoCREATEIDFIELD"));
    const bool triggersOff = TavrinCommon::GetBoolSetting(QStringLiteral("triggersdisabled"));
    const bool dbridDue = TavrinCommon::GetBoolSetting(QStringLiteral("DoCREATEIDFIELD"));
    // Stays true when the check statement is blank or fails, so the menu then marks the views as
    // present. A failure is logged and does not keep the menu from opening.
    bool viewsExist = true;
    try {
        // The check statement is loaded on first need and kept in the static member; later
        // openings skip the load.
        if (UQorDatabase::DBRID_ViewsExistsCheck.trimmed().isEmpty())
            UQorDatabase::DBRID_LoadStatements(DM1->GetConnection());
        if (!UQorDatabase::DBRID_ViewsExistsCheck.trimmed().isEmpty())
            viewsExist = DM1->GetQorDatabase().LoadBool(UQorDatabase::DBRID_ViewsExistsCheck);
    } catch (const std::exception& e) {
        TDM1::LogEvent(QStringLiteral("TFormSql.SelectPopupMenuPopup: "), e);
    }
    MenuItem(QStringLiteral("miTriggersEnable"))->SetChecked(!triggersOff);
    MenuItem(QStringLiteral("miTriggersDisable"))->SetChecked(triggersOff);
    MenuItem(QStringLiteral("miViewsCreate"))->SetChecked(viewsExist);
    MenuItem(QStringLiteral("miViewsDrop"))->SetChecked(!viewsExist);
    MenuItem(QStringLiteral("miDBRID"))->SetChecked(dbridDue);
    for (const char* name : {"miTriggersEnable", "miTriggersDisable", "miViewsCreate", "miViewsDrop", "miDBRID"})
        MenuItem(QString::fromLatin1(name))->SetEnabled(admin);
}

// Throws for a user without admin rights, for example "TFormSql.miDBRIDClick: nur für
// Administratoren". The handlers call it themselves because the greyed-out items reflect the
// rights only as of the last opening of the menu.
void TFormSql::requireAdmin(const QString& action) const
{
    if (!isAdmin())
        throw Exception(QStringLiteral("%1: nur für Administratoren").arg(action));
}

// Runs the statements in order on the connection in use. Apart from a tolerated failure of the
// first one, an error is reported with the handler's name and ends the run, so later statements
// are not executed; earlier ones are not undone here.
void TFormSql::runSchemaSwitch(const QString& handler, const QStringList& statements, bool ignoreFirstError)
{
    // Comes before ensureConnected, so a refused user does not cause a connection to be opened.
    requireAdmin(QStringLiteral("TFormSql.") + handler);
    TQorConnection& connection = ConnectionInUse();
    ensureConnected();
    for (int i = 0; i < statements.size(); ++i) {
        try {
            connection.GetQorDatabase().ExecSql(statements.at(i));
        } catch (const std::exception& e) {
            if (ignoreFirstError && i == 0)
                continue; // views that do not exist cannot be dropped
            const auto* own = dynamic_cast<const Exception*>(&e);
            TavrinUtils::RaiseErrorIgnore(QStringLiteral("TFormSql.%1: %2").arg(handler, own ? own->Message() : QString::fromLocal8Bit(e.what())));
            return;
        }
    }
}

void TFormSql::miTriggersDisableClick()
{
    runSchemaSwitch(QStringLiteral("miTriggersDisableClick"), {QStringLiteral("SELECT TSystem.triggers__all__disable()")}, false);
}

void TFormSql::miTriggersEnableClick()
{
    runSchemaSwitch(QStringLiteral("miTriggersEnableClick"), {QStringLiteral("SELECT TSystem.triggers__all__enable()")}, false);
}

void TFormSql::miViewsCreateClick()
{
    // Dropping first lets the same item serve for creating and recreating. With true as the last
    // argument a failed drop is skipped and the create still runs; a failed create is reported.
    runSchemaSwitch(QStringLiteral("miViewsCreateClick"),
                    {QStringLiteral("SELECT TSystem.views__all__drop();"), QStringLiteral("SELECT TSystem.views__all__create();")}, true);
}

void TFormSql::miViewsDropClick()
{
    runSchemaSwitch(QStringLiteral("miViewsDropClick"), {QStringLiteral("SELECT TSystem.views__all__drop();")}, false);
}

void TFormSql::miDBRIDClick(TMenuItem* sender)
{
    requireAdmin(QStringLiteral("TFormSql.miDBRIDClick"));
    // The close's step has asked already.
    if (sender && !TavrinUtils::RaiseQuestionYes(sender->Caption().remove(u'&') + u'?'))
        return;
    // Reached only with admin rights and after a yes, given either here or to the question in
    // DoClose.
    TavrinCommon::StartLibraryProcPairs(QStringLiteral("Veskar.M"), QStringLiteral("CREATE_DB"),
                                        {QStringLiteral("CREATEIDFIELD"), QStringLiteral("True")});
}

void TFormSql::miEditCodeCompletionClick()
{
    requireAdmin(QStringLiteral("TFormSql.miEditCodeCompletionClick"));
    TQorDatabase& database = DM1->GetQorDatabase();
    // Without this the editor could open on a cached text, and saving would overwrite a newer one
    // in the database.
    database.StandardSQL_ClearCache();
    const QString loaded = database.StandardSQL_Get(kCodeCompletion, ssoUnchanged);
    if (!RtlDialog::FEditSql2)
        throw Exception(QStringLiteral("Kein SQL-Editor geladen"));
    const QString edited = RtlDialog::FEditSql2(kCodeCompletion, loaded, false, QStringLiteral("SQL"));
    // An unchanged text ends here: no UPDATE, and the lexer's word list stays as it is.
    if (edited == loaded)
        return;
    // The inner SELECT picks one row among those with this name that are not deleted, the one with
    // the highest sql_minver. PostgreSQL sorts nulls first when descending, so NULLS LAST is
    // needed to let a row without a version win only when there is no other.
    const qint64 changed = database.ExecSql(QStringLiteral("UPDATE systemsqlstatement SET sql_sql = :sql WHERE dbrid = (SELECT dbrid FROM systemsqlstatement \n"
                                                           "WHERE sql_name = :name AND NOT sql_deleted ORDER BY sql_minver DESC NULLS LAST LIMIT 1)"),
                                            {edited, kCodeCompletion});
    if (changed != 1)
        throw Exception(QStringLiteral("Die Anweisung \"%1\" gibt es nicht (oder nur gelöscht): nichts gespeichert").arg(kCodeCompletion));
    // The cache may still hold the text loaded above; clearing it makes the next StandardSQL_Get
    // return the saved one.
    database.StandardSQL_ClearCache();
    if (QsciLexer* lexer = m_memoSql->lexer()) {
        // One word list per lexer: a new preparation cancels the one in progress.
        auto* api = qobject_cast<QsciAPIs*>(lexer->apis());
        // The constructor registers the new object with the lexer, so the next call finds it
        // through apis() and reuses it.
        if (!api)
            api = new QsciAPIs(lexer);
        api->clear();
        // Whitespace, commas and semicolons all separate words, and runs of them count once:
        // "SELECT, FROM;  WHERE" gives SELECT, FROM and WHERE.
        for (const QString& word : edited.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts))
            api->add(word);
        // Added words are not offered until the list has been prepared.
        api->prepare();
        m_memoSql->setAutoCompletionSource(QsciScintilla::AcsAll);
    }
    CodeCompletionWords = edited;
}

bool TFormSql::ValidDatabaseVersion(const QString& text)
{
    static const QRegularExpression version(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{2}\\.\\d{2}( .*)?$"));
    return version.match(text).hasMatch();
}

void TFormSql::miUpdateClientVersionClick()
{
    const QString title = MenuItem(QStringLiteral("miUpdateClientVersion"))->Caption().remove(u'&');
    // The first 11 characters are the "xx.xx.xx.xx" part, eight digits and three dots; a suffix
    // such as " abc" is not proposed.
    QVariant value = UQorRtl::Constants::TavrinClientVersion.left(11);
    QString label;
    if (!TavrinUtils::RaiseInputQuestion
        || !TavrinUtils::RaiseInputQuestion(title, QStringLiteral("\"xx.xx.xx.xx\" im TAVRIN-Client für StandardSQL, TQorQuery2.FillSysParams usw."),
                                            value, label, 0, false, this, QString(), QString()))
        return;
    const QString answer = value.toString().trimmed();
    if (answer.size() != 11)
        TavrinUtils::RaiseCriticalError(QStringLiteral("ungültige Version"));
    // The false makes the value last for the whole session instead of ending with the current
    // transaction. It runs before the constant is changed, so a failing statement leaves the
    // program's own version as it was.
    DM1->GetQorDatabase().ExecSql(QStringLiteral("SELECT set_config('tavrin.clientversion', :version, false);"), {answer});
    UQorRtl::Constants::TavrinClientVersion = answer;
    SetInfoValue(QStringLiteral("₪ tavrin.clientversion"), answer);
}

void TFormSql::miUpdateDBVersionClick()
{
    requireAdmin(QStringLiteral("TFormSql.miUpdateDBVersionClick"));
    const QString title = MenuItem(QStringLiteral("miUpdateDBVersion"))->Caption().remove(u'&');
    QVariant value = UQorRtl::Constants::TavrinClientVersion;
    QString label;
    if (!TavrinUtils::RaiseInputQuestion
        || !TavrinUtils::RaiseInputQuestion(title, QStringLiteral("\"xx.xx.xx.xx abc\" in DB-Settings"), value, label, 0, false, this,
                                            QString(), QString()))
        return;
    const QString answer = value.toString().trimmed();
    if (!ValidDatabaseVersion(answer))
        TavrinUtils::RaiseCriticalError(QStringLiteral("ungültige Version"));
    TQorDatabase& database = DM1->GetQorDatabase();
    // The five settings describe one version, so they are saved together or not at all.
    database.BeginTransaction();
    try {
        TavrinCommon::SetSetting(QStringLiteral("TavrinVersion"), answer.left(11));
        TavrinCommon::SetSetting(QStringLiteral("MajorVersion"), answer.section(u'.', 0, 0));
        TavrinCommon::SetSetting(QStringLiteral("MinorVersion"), answer.section(u'.', 1, 1));
        TavrinCommon::SetSetting(QStringLiteral("PatchVersion"), answer.section(u'.', 2, 2));
        TavrinCommon::SetSetting(QStringLiteral("CustomBuildVersion"), answer.mid(9));
        database.Commit();
    } catch (...) {
        database.Rollback();
        // The rollback restores only the database. Values cached by the calls above would
        // otherwise still show the version that was not saved.
        TDM1::Cache_ClearSettingCache(QStringLiteral("TavrinVersion,MajorVersion,MinorVersion,PatchVersion,CustomBuildVersion"));
        throw;
    }
    // Runs only after the commit, so the list shows stored values.
    FillSettingsList();
}

// Offers an administrator to finish open maintenance steps before the console closes. The base
// class's DoClose runs after the questions whether they are answered with yes or no, and also
// after an error caught here.
void TFormSql::DoClose(TCloseAction& action)
{
    if (DM1 && isAdmin()) {
        try {
            TDM1::Cache_ClearSettingCache(QStringLiteral("DoCREATEIDFIELD,triggersdisabled"));
            bool dbridRun = false;
            if (TavrinCommon::GetBoolSetting(QStringLiteral("DoCREATEIDFIELD"))
                && TavrinUtils::RaiseQuestion(TavrinCommon::makeText(31208, QStringLiteral("DBRID wurde nicht ausgeführt.\nJetzt ausführen?")))) {
                // The null sender suppresses the second question, as the user has just agreed.
                // After this step the questions about triggers and views are left out.
                miDBRIDClick(nullptr);
                dbridRun = true;
            }
            if (!dbridRun) {
                if (TavrinCommon::GetBoolSetting(QStringLiteral("triggersdisabled"))
                    && TavrinUtils::RaiseQuestion(TavrinCommon::makeText(31209, QStringLiteral("Alle Trigger sind deaktiviert.\nJetzt aktivieren?"))))
                    miTriggersEnableClick();
                // The statement may not be loaded yet if the SELECT menu was never opened. If it
                // is still blank after loading, the question about the views is skipped.
                if (UQorDatabase::DBRID_ViewsExistsCheck.trimmed().isEmpty())
                    UQorDatabase::DBRID_LoadStatements(DM1->GetConnection());
                if (!UQorDatabase::DBRID_ViewsExistsCheck.trimmed().isEmpty()
                    && !DM1->GetQorDatabase().LoadBool(UQorDatabase::DBRID_ViewsExistsCheck)
                    && TavrinUtils::RaiseQuestion(TavrinCommon::makeText(31210, QStringLiteral("Alle Views sind gelöscht.\nJetzt erstellen?"))))
                    miViewsCreateClick();
            }
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
            // An EAbort is caught before this and ends the step without a message; other standard
            // exceptions are shown here, and the close goes on.
            showError(e);
        }
    }
    TModulForm::DoClose(action);
}
