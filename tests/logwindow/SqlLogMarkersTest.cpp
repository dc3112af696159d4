// The SQL log marks transactions so that the log window colours their lines.
#include "System/ExecLogHighlight.h"
#include "tests/support/TestSession.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Runs a small transaction against a test database, fetches the SQL log lines and passes them to
// the log highlighter. It then collects each line whose first fragment is bold and blue, which
// ties the marker texts written by the log to the keywords the highlighter looks for.
TEST(SqlLogMarkers, TransactionStartAndCommitLinesAreColouredBlue)
{
    TestDatabase db;
    auto dm = ConnectTestSession(db);
    TDM1::GetSQLLog(nullptr, true, false);
    TQorDatabase& qdb = dm->GetQorDatabase();
    qdb.BeginTransaction();
    qdb.ExecSql(QStringLiteral("SELECT 1"));
    qdb.Commit();
    QStringList lines;
    TDM1::GetSQLLog(&lines, true, true);

    QTextEdit edit;
    ExecLogHighlight::AppendLines(&edit, lines, ExecLogHighlight::SQLLogKeywords());
    QStringList blue;
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
        // An empty line has no fragment to read, so a default format, which is not bold, is used
        // for it.
        const QTextCharFormat f = b.begin().atEnd() ? QTextCharFormat() : b.begin().fragment().charFormat();
        if (f.fontWeight() == QFont::Bold && f.foreground().color() == QColor(0, 0, 255))
            blue << b.text();
    }
    // Begin, commit start and commit done: each marker's first line.
    ASSERT_EQ(blue.size(), 3) << edit.toPlainText().toStdString();
    EXPECT_TRUE(blue.at(0).endsWith(QStringLiteral("TPgTransaction~")));
    EXPECT_TRUE(blue.at(1).endsWith(QStringLiteral("COMMIT~")));
    EXPECT_TRUE(blue.at(2).endsWith(QStringLiteral("TPgTransaction~")));
}

} // namespace
