// Hand-over of SQL text to the console: every SQL editor of the system opens its text in
// the console through the editor package's hook, filled while the module is loaded.
#include "System/UExecSql.h"

#include "System/LExportsHalvek.h"
#include "System/UExecSql.Tools.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Gorvath280/UQorDatabase.h"
#include "outside/Heskel280/QorSQLMemo.h"
#include "platform/ui/Menus.h"
#include "outside/Heskel280/UModulFunctions.h"
#include "outside/Pomrel280/UFormEditSQL.h"
#include "rtl/UQorRtl.Utils.h"

#include <QTabWidget>

namespace {

QString trimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

const LExportsHalvek::TUnitRegistration g_unit(
    "UExecSql",
    [] {
        UQorRtl::Utils::DoLoadLog(QStringLiteral("LOAD"), QStringLiteral("Halvek.M"));
        TFormEditSQL::OpenInSqlExec = [](const QString& sql) { TFormSql::OpenInSqlExec(sql); };
        TFormEditSQL::OpenInPgAdmin = [](const QString& text, bool isFile, QObject* menu) { UExecSql::OpenInDbTool(text, isFile, menu); };
    },
    [] {
        UQorRtl::Utils::DoLoadLog(QStringLiteral("UNLOAD"), QStringLiteral("Halvek.M"));
        // Emptied again so that no editor calls into a module that is no longer loaded.
        TFormEditSQL::OpenInSqlExec = nullptr;
        TFormEditSQL::OpenInPgAdmin = nullptr;
    });

} // namespace

void TFormSql::OpenInSqlExec(const QString& sql)
{
    auto* form = qobject_cast<TFormSql*>(UModulFunctions::StartModule(QStringLiteral("HALVEK.M"), QStringLiteral("DOSQL"),
                                                                       QStringLiteral("TFormSql"), {}));
    // The cast gives null both when no form came back and when it is of another type, so both
    // cases end in this exception.
    if (!form)
        throw Exception(QStringLiteral("Die SQL-Konsole konnte nicht geöffnet werden"));
    form->AppendHandedOver(sql);
}

// Appends to the active memo as long as its present text is within kHandOverMemoLimit; the length
// of sql is not counted. Without an active memo the SQL goes to a new tab while fewer than
// kMaxTabs are open.
void TFormSql::AppendHandedOver(const QString& sql)
{
    const QString text = trimmedRight(sql);
    TQorSQLMemo* memo = AktivesMemo();
    if (memo && memo->Text().size() <= kHandOverMemoLimit) {
        memo->SetText(memo->Text() + QStringLiteral("\r\n\r\n"));
        // Measured after the separator is in, so the selection starts at the handed-over text: 8
        // characters before plus 4 for two CRLF give 12. The line breaks appended after the text
        // stay outside the selection.
        const int start = int(memo->Text().size());
        memo->SetText(memo->Text() + text + QStringLiteral("\r\n\r\n"));
        memo->SetSelection(start, int(text.size()));
        return;
    }
    // A long text stays as it is: the SQL goes to a tab of its own, or (all tabs in use)
    // to the end of the active memo.
    TQorSQLMemo* target = m_sqlPages->count() < UExecSql::kMaxTabs ? AddPage(false, QStringLiteral("neu*")) : memo;
    if (!target)
        return;
    target->SetText(target->Text() + text + QStringLiteral("\r\n\r\n"));
}

// Exports the SQL with its parameter values filled in by FinalRunSql, which throws without a
// database connection. With withDbrid the DBRID statements are put around it: the two update parts
// in front, DBRID_Execute at the end.
QProcess* TFormSql::miOpenExternClick(bool withDbrid)
{
    QString text = FinalRunSql();
    if (withDbrid) {
        // The statements are only loaded while DBRID_Execute is still blank, so later calls reuse
        // them.
        if (UQorDatabase::DBRID_Execute.trimmed().isEmpty() && DM1)
            UQorDatabase::DBRID_LoadStatements(DM1->GetConnection());
        text = UQorDatabase::DBRID_DBUpdateBeforeAll + UQorDatabase::DBRID_DBUpdateBefore + u'\n' + text + u'\n'
            + UQorDatabase::DBRID_Execute;
    }
    return UExecSql::OpenInDbTool(text, false, MenuItem(QStringLiteral("miOpenExtern")));
}

// Both entries share one handler and differ only in its flag. The returned process is not kept, as
// it deletes itself.
void TFormSql::buildHandover()
{
    addItem(m_selectPopup, QStringLiteral("miOpenExtern"), TavrinCommon::makeText(31169, QStringLiteral("In pgAdmin öffnen")))->OnClick =
        [this](QObject*) { miOpenExternClick(false); };
    addItem(m_selectPopup, QStringLiteral("miOpenExternWithDBRID"),
            TavrinCommon::makeText(31200, QStringLiteral("In pgAdmin öffnen (DBUpdates mit Trigger/Views/DBRID)")))
        ->OnClick = [this](QObject*) { miOpenExternClick(true); };
}
