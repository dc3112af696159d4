// Values edited in the result grid: the editor starts with the value's exact text, an
// unchanged editor posts nothing, a changed text posts exactly what was typed (exact
// decimals, 64-bit integers, wall-clock timestamps in a zone with a clock change), a text
// that does not read is an error that writes nothing. Besides: the "Control" and
// "Customization" display options.
#include "tests/sqlconsole/SqlConsoleFixture.h"

#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QStyleOptionViewItem>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

namespace {

class SqlConsoleEdit : public SqlConsoleTest
{
protected:
    void SetUp() override
    {
        SqlConsoleTest::SetUp();
        // German numbers and dates, and a local zone where 02:30 on 31 March 2024 does not
        // exist: a value that passed the local zone would come back moved by an hour.
        savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        if (const char* tz = std::getenv("TZ"))
            savedTz = QByteArray(tz);
        qputenv("TZ", "Europe/Berlin");
        tzset();
        mainDb().ExecSql(QStringLiteral(
            "CREATE TABLE e (dbrid serial PRIMARY KEY, n numeric(12,2), b bigint, ts timestamp, t text, f boolean);"
            "INSERT INTO e (n, b, ts, t, f) VALUES (10.50, 9007199254740993, '2024-03-31 02:30:00.123456', 'a%_', true),"
            " (NULL, NULL, NULL, NULL, NULL);"
            "CREATE TABLE e_updates (dbrid integer);"
            "CREATE FUNCTION e_count() RETURNS trigger LANGUAGE plpgsql AS"
            " $$BEGIN INSERT INTO e_updates VALUES (NEW.dbrid); RETURN NEW; END$$;"
            "CREATE TRIGGER e_count AFTER UPDATE ON e FOR EACH ROW EXECUTE FUNCTION e_count()"));
    }
    void TearDown() override
    {
        QLocale::setDefault(savedLocale);
        if (savedTz)
            qputenv("TZ", *savedTz);
        else
            qunsetenv("TZ");
        tzset();
        SqlConsoleTest::TearDown();
    }

    int updates() { return mainDb().LoadInt(QStringLiteral("SELECT count(*) FROM e_updates")); }
    bool editable(int row, int column) { return grid()->flags(grid()->index(row, column)) & Qt::ItemIsEditable; }

    // Opens the cell's editor as the grid does, takes its start text, types `typed` when
    // given and closes it with commit.
    QString edit(int row, int column, const std::optional<QString>& typed = std::nullopt)
    {
        QTableView* view = form->DBGrid();
        const QModelIndex index = grid()->index(row, column);
        QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
        QStyleOptionViewItem option;
        std::unique_ptr<QWidget> editor(delegate->createEditor(view->viewport(), option, index));
        auto* line = qobject_cast<QLineEdit*>(editor.get());
        if (!line) {
            ADD_FAILURE() << "no line editor";
            return {};
        }
        delegate->setEditorData(editor.get(), index);
        const QString start = line->text();
        if (typed)
            line->setText(*typed);
        delegate->setModelData(editor.get(), grid(), index);
        return start;
    }
    QVariant server(const QString& column, int dbrid)
    {
        return mainDb().LoadVar(QStringLiteral("SELECT %1::text FROM e WHERE dbrid = %2").arg(column).arg(dbrid));
    }
    void selectAll() { select(QStringLiteral("SELECT dbrid, n, b, ts, t, f FROM e ORDER BY dbrid")); }

    QLocale savedLocale;
    std::optional<QByteArray> savedTz;
};

TEST_F(SqlConsoleEdit, EditorsStartExactAndUnchangedOnesPostNothing)
{
    selectAll();
    ASSERT_EQ(rows(), 2) << log().toStdString();
    const struct {
        int column;
        const char* start; // of the first row; the second row is all NULL and starts empty
    } cases[] = {
        {1, "10,50"}, {2, "9007199254740993"}, {3, "31.03.2024 02:30:00.123456"}, {4, "a%_"}, {5, "True"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        ASSERT_TRUE(editable(0, c.column));
        EXPECT_EQ(edit(0, c.column), QString::fromUtf8(c.start));
        EXPECT_EQ(edit(1, c.column), QString());
    }
    EXPECT_EQ(updates(), 0);
    EXPECT_EQ(form->CurDataSource()->DataSet()->State(), dsBrowse);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(server(QStringLiteral("ts"), 1).toString(), QStringLiteral("2024-03-31 02:30:00.123456"));
}

TEST_F(SqlConsoleEdit, ChangedTextsPostExactlyTheirValue)
{
    selectAll();
    ASSERT_EQ(rows(), 2) << log().toStdString();
    const struct {
        int row;
        int column;
        const char* name;
        const char* typed;
        const char* stored; // nullptr: NULL
        const char* shown;  // the editor's text for the posted value
    } cases[] = {
        {0, 1, "n", "1234567890,12", "1234567890.12", "1234567890,12"},
        {1, 1, "n", "0,1", "0.10", "0,10"},
        {0, 2, "b", "-9223372036854775807", "-9223372036854775807", "-9223372036854775807"},
        {1, 2, "b", "9007199254740993", "9007199254740993", "9007199254740993"},
        {0, 3, "ts", "31.03.2024 02:15:00.000001", "2024-03-31 02:15:00.000001", "31.03.2024 02:15:00.000001"},
        {1, 3, "ts", "27.10.2024 02:30", "2024-10-27 02:30:00", "27.10.2024 02:30:00"},
        {0, 4, "t", "@ % & € _", "@ % & € _", "@ % & € _"},
        {0, 4, "t", "", "", ""}, // an emptied text is an empty text, not NULL
        {0, 5, "f", "nein", "false", "False"},
        {0, 1, "n", "", nullptr, ""},
    };
    int posted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " <- " + c.typed);
        edit(c.row, c.column, QString::fromUtf8(c.typed));
        ++posted;
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        const QVariant stored = server(QString::fromLatin1(c.name), c.row + 1);
        if (c.stored)
            EXPECT_EQ(stored.toString(), QString::fromUtf8(c.stored));
        else
            EXPECT_TRUE(stored.isNull()) << stored.toString().toStdString();
        EXPECT_EQ(updates(), posted);
        // The posted value reads back exactly: an editor opened on it again starts with its
        // text and, left alone, posts nothing.
        EXPECT_EQ(edit(c.row, c.column), QString::fromUtf8(c.shown));
        EXPECT_EQ(updates(), posted);
    }
    EXPECT_EQ(form->CurDataSource()->DataSet()->State(), dsBrowse);
}

TEST_F(SqlConsoleEdit, UnreadableTextsAndReadOnlyColumnsWriteNothing)
{
    selectAll();
    ASSERT_EQ(rows(), 2) << log().toStdString();
    const struct {
        int column;
        const char* typed;
    } bad[] = {{1, "abc"}, {2, "9223372036854775808"}, {3, "31.02.2024 10:00:00"}, {5, "vielleicht"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.typed);
        errors.clear();
        edit(0, c.column, QString::fromUtf8(c.typed));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith(QStringLiteral("'%1' ist kein gültiger Wert").arg(QString::fromUtf8(c.typed))))
            << errors.first().toStdString();
        EXPECT_EQ(form->CurDataSource()->DataSet()->State(), dsBrowse);
    }
    EXPECT_EQ(updates(), 0);
    EXPECT_EQ(server(QStringLiteral("n"), 1).toString(), QStringLiteral("10.50"));

    // Computed columns and keyless results offer no editor.
    select(QStringLiteral("SELECT dbrid, n, n * 2 AS d FROM e ORDER BY dbrid"));
    ASSERT_EQ(rows(), 2) << log().toStdString();
    EXPECT_TRUE(editable(0, 1));
    EXPECT_FALSE(editable(0, 2));
    EXPECT_FALSE(grid()->setData(grid()->index(0, 2), 5, Qt::EditRole));
    select(QStringLiteral("SELECT n FROM e ORDER BY dbrid"));
    ASSERT_EQ(rows(), 2) << log().toStdString();
    EXPECT_FALSE(editable(0, 0));
    EXPECT_EQ(updates(), 0);
}

// "Control" shows the control and marker columns the display is steered by; "Customization"
// makes the quick customization list name the fields; the header hint is the mixed one.
TEST_F(SqlConsoleEdit, ControlColumnsAndCustomization)
{
    select(QStringLiteral("SELECT dbrid, n, dbrid AS preview_dbrid, 1 AS n_qorred FROM e ORDER BY dbrid"));
    ASSERT_EQ(grid()->columnCount(), 4) << log().toStdString();
    QToolButton* control = form->OptionButton(QStringLiteral("cbShowControl"));
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->isChecked());
    const auto hidden = [&] {
        QList<bool> result;
        for (int c = 0; c < grid()->columnCount(); ++c)
            result << form->DBGrid()->isColumnHidden(c);
        return result;
    };
    EXPECT_EQ(hidden(), (QList<bool>{false, false, true, true}));
    control->click();
    EXPECT_EQ(hidden(), (QList<bool>{false, false, false, false}));
    control->click();
    EXPECT_EQ(hidden(), (QList<bool>{false, false, true, true}));

    TQorQuery2 query;
    query.SetQorConnection(&dm->GetConnection());
    query.SetSQL(QStringLiteral("SELECT n AS betrag, t FROM e ORDER BY dbrid"));
    query.Open(false);
    query.FieldByName(QStringLiteral("betrag"))->SetDisplayLabel(QStringLiteral("Betrag €"));
    form->ShowComponentLink(&query);
    EXPECT_EQ(form->QuickCustomizationEntries(), (QStringList{QStringLiteral("Betrag €"), QStringLiteral("t")}));
    EXPECT_EQ(grid()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Betrag € (betrag)"));
    EXPECT_EQ(grid()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("t"));
    form->OptionButton(QStringLiteral("cbNoCustomizeDisplayLabels"))->click();
    EXPECT_EQ(form->QuickCustomizationEntries(), (QStringList{QStringLiteral("betrag"), QStringLiteral("t")}));
    EXPECT_EQ(header(0), QStringLiteral("Betrag €")); // the captions stay mixed
}

} // namespace
