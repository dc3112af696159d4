// Field names and text references picked in the memo's look-up go in at the caret by the
// blank rule (one line) or as an indented line of their own (multi-line); Cancel changes
// nothing.
#include "tests/sqlconsole/SqlConsoleFixture.h"

#include "outside/Heskel280/UF2Form.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Heskel280/UMemoFormEx.h"
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridDataController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextEdit>

namespace {

class SqlConsoleLookup : public SqlConsoleTest
{
protected:
    void SetUp() override
    {
        SqlConsoleTest::SetUp();
        mainDb().ExecSql(QStringLiteral("CREATE TABLE lookup_probe (zz_probe_col integer)"));
    }
    // The look-up shows its rows; the row with `value` in `column` is chosen.
    void choose(const char* column, const QVariant& value, int answer = mrOk)
    {
        answers.whileShown = [this, column, value](const TShownDialog& d) {
            auto* f2 = qobject_cast<TF2Form*>(d.Dialog);
            ASSERT_NE(f2, nullptr);
            lookupRows = f2->Query()->RecordCount();
            EXPECT_TRUE(f2->Query()->Locate(QString::fromLatin1(column), value));
        };
        answers.Then(answer);
    }
    // Text with the caret at its end.
    void memoText(const QString& text)
    {
        form->MemoSql()->SetText(text);
        form->MemoSql()->SetSelection(int(text.size()), 0);
    }
    QString text() { return form->MemoSql()->Text(); }
    int lookupRows = 0;
};

TEST_F(SqlConsoleLookup, FieldNamesGoInByTheBlankRule)
{
    struct Case {
        QString before;
        bool multiLine;
        QString after;
    };
    const QString name = QStringLiteral("zz_probe_col");
    for (const Case& c : {Case{QStringLiteral("SELECT a"), false, QStringLiteral("SELECT a ") + name},
                          Case{QStringLiteral("SELECT "), false, QStringLiteral("SELECT ") + name},
                          Case{QStringLiteral("SELECT a,"), false, QStringLiteral("SELECT a,") + name},
                          Case{QStringLiteral("SELECT a"), true, QStringLiteral("SELECT a\r\n  ") + name},
                          Case{QString(), true, QStringLiteral("  ") + name}}) {
        SCOPED_TRACE(c.before.toStdString());
        memoText(c.before);
        choose("fieldname", name);
        form->miAddFieldsClick(c.multiLine);
        EXPECT_EQ(text(), c.after);
        EXPECT_GT(lookupRows, 1);
    }
    // Cancel: nothing changes.
    memoText(QStringLiteral("SELECT a"));
    choose("fieldname", name, mrCancel);
    form->miAddFieldsClick(false);
    EXPECT_EQ(text(), QStringLiteral("SELECT a"));
}

// Several rows selected in the look-up: their field names go in together in the look-up's
// order (one line: ", " between them; multi-line: one indented line each).
TEST_F(SqlConsoleLookup, SeveralSelectedFieldNamesGoInTogether)
{
    mainDb().ExecSql(QStringLiteral("CREATE TABLE lookup_pair (zz_second integer, zz_first integer)"));
    const auto chooseSeveral = [&](const QStringList& names) {
        answers.whileShown = [this, names](const TShownDialog& d) {
            auto* f2 = qobject_cast<TF2Form*>(d.Dialog);
            ASSERT_NE(f2, nullptr);
            TGridDataController& controller = f2->Grid()->DataController();
            ASSERT_TRUE(controller.MultiSelect());
            for (const QString& name : names) { // selected in the reverse of the look-up's order
                ASSERT_TRUE(f2->Query()->Locate(QStringLiteral("fieldname"), name));
                controller.SelectRow(controller.RowOfRecord(f2->Query()->CurrentIndex()), true);
            }
        };
        answers.Then(mrOk);
    };
    struct Case {
        QString before;
        bool multiLine;
        QString after;
    };
    for (const Case& c : {Case{QStringLiteral("SELECT"), false, QStringLiteral("SELECT zz_second, zz_first")},
                          Case{QStringLiteral("SELECT a,"), false, QStringLiteral("SELECT a,zz_second, zz_first")},
                          Case{QStringLiteral("SELECT a"), true, QStringLiteral("SELECT a\r\n  zz_second,\r\n  zz_first")},
                          Case{QString(), true, QStringLiteral("  zz_second,\r\n  zz_first")}}) {
        SCOPED_TRACE(c.before.toStdString());
        memoText(c.before);
        chooseSeveral({QStringLiteral("zz_first"), QStringLiteral("zz_second")});
        form->miAddFieldsClick(c.multiLine);
        EXPECT_EQ(text(), c.after);
    }
    answers.whileShown = nullptr;
}

TEST_F(SqlConsoleLookup, TextReferencesGoInAsLangText)
{
    memoText(QStringLiteral("SELECT x,"));
    choose("t_nr", 5065);
    form->miAddLangTextClick();
    EXPECT_EQ(text(), QStringLiteral("SELECT x,lang_text(5065)"));
    memoText(QStringLiteral("SELECT x"));
    choose("t_nr", 12852);
    form->miAddLangTextClick();
    EXPECT_EQ(text(), QStringLiteral("SELECT x lang_text(12852)"));
    EXPECT_TRUE(answers.ScriptDone());
}

// A double click on the notes opens them in the text dialog titled like their tab; OK
// takes the edited text, Cancel keeps the notes.
TEST_F(SqlConsoleLookup, NotesOpenInTheTextDialog)
{
    form->NotesMemo()->setPlainText(QStringLiteral("alt"));
    for (const int answer : {int(mrOk), int(mrCancel)}) {
        SCOPED_TRACE(answer);
        QString shownText;
        answers.whileShown = [&](const TShownDialog& d) {
            shownText = d.Text;
            auto* dialog = qobject_cast<TMemoFormEx*>(d.Dialog);
            ASSERT_NE(dialog, nullptr);
            dialog->Memo()->setPlainText(QStringLiteral("neu @%&€_"));
        };
        answers.Then(answer);
        QWidget* viewport = form->NotesMemo()->viewport();
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &click);
        ASSERT_FALSE(answers.shown.isEmpty());
        EXPECT_EQ(answers.shown.last().Caption, QStringLiteral("Notizen"));
        EXPECT_EQ(shownText, QStringLiteral("alt"));
        EXPECT_EQ(form->NotesMemo()->toPlainText(), answer == mrOk ? QStringLiteral("neu @%&€_") : QStringLiteral("alt"));
        form->NotesMemo()->setPlainText(QStringLiteral("alt"));
    }
}

} // namespace
