// Any SQL editor hands its text to the console: appended to a short active memo with the
// new text selected, else put into a tab of its own.
#include "tests/sqlconsole/SqlConsoleFixture.h"

#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Pomrel280/UFormEditSQL.h"

#include <QTabWidget>

class SqlConsoleHandover : public SqlConsoleTest
{
protected:
    TQorSQLMemo* memoAt(int index)
    {
        return index == 0 ? form->MemoSql() : form->SQLPages()->widget(index)->findChild<TQorSQLMemo*>();
    }
};

TEST_F(SqlConsoleHandover, AShortMemoGetsTheTextSelectedALongOneANewTab)
{
    const QString sql = QStringLiteral("SELECT 1\r\nFROM x   \r\n\r\n");
    const QString trimmed = QStringLiteral("SELECT 1\r\nFROM x");

    const QString exactly = QString(1000, u'a');
    form->MemoSql()->SetText(exactly);
    form->AppendHandedOver(sql);
    EXPECT_EQ(form->MemoSql()->Text(), exactly + QStringLiteral("\r\n\r\n") + trimmed + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(form->MemoSql()->SelStart(), 1004);
    EXPECT_EQ(form->MemoSql()->SelText(), trimmed);
    EXPECT_EQ(form->SQLPages()->count(), 1);

    const QString longer = QString(1001, u'b');
    form->MemoSql()->SetText(longer);
    form->AppendHandedOver(sql);
    EXPECT_EQ(form->MemoSql()->Text(), longer);
    ASSERT_EQ(form->SQLPages()->count(), 2);
    EXPECT_EQ(form->SQLPages()->tabText(1).trimmed(), QStringLiteral("neu*"));
    EXPECT_EQ(memoAt(1)->Text(), trimmed + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(form->SQLPages()->currentIndex(), 1);

    // With every tab in use the long active memo takes the text at its end.
    for (int i = form->SQLPages()->count(); i < UExecSql::kMaxTabs; ++i) {
        if (i >= UExecSql::kTabWarning)
            answers.Then(mrOk);
        ASSERT_NE(form->AddPage(false, QStringLiteral("t")), nullptr);
    }
    TQorSQLMemo* active = memoAt(form->SQLPages()->currentIndex());
    active->SetText(longer);
    form->AppendHandedOver(sql);
    EXPECT_EQ(form->SQLPages()->count(), UExecSql::kMaxTabs);
    EXPECT_EQ(active->Text(), longer + trimmed + QStringLiteral("\r\n\r\n"));
}

TEST_F(SqlConsoleHandover, TheEditorHookIsFilledAtLoadAndClearedAtShutdown)
{
    // The module's units started when it was loaded (here: with the test program).
    ASSERT_TRUE(bool(TFormEditSQL::OpenInSqlExec));
    ASSERT_TRUE(bool(TFormEditSQL::OpenInPgAdmin));
    bool pending = false;
    for (const QString& name : TavrinCommon::PendingModuleFinalizations())
        pending = pending || name.endsWith(QStringLiteral("/UExecSql"));
    EXPECT_TRUE(pending) << TavrinCommon::PendingModuleFinalizations().join(u',').toStdString();

    // The open console is found and takes the text.
    form->MemoSql()->SetText(QStringLiteral("-- start"));
    TFormEditSQL::OpenInSqlExec(QStringLiteral("SELECT 42"));
    EXPECT_EQ(form->MemoSql()->Text(), QStringLiteral("-- start\r\n\r\nSELECT 42\r\n\r\n"));

    TavrinCommon::RunModuleFinalizations();
    EXPECT_FALSE(bool(TFormEditSQL::OpenInSqlExec));
    EXPECT_FALSE(bool(TFormEditSQL::OpenInPgAdmin));
}
