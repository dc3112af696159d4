// The result pages around the grid: the full-text filter, the fields list's visibility
// switch, failed posts and deletes in the run log, the Info tab's event log and settings
// list, and the button bar's pick panel.
#include "tests/sqlconsole/SqlConsoleFixture.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"

#include <QAbstractItemDelegate>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QStyleOptionViewItem>
#include <QTableWidget>

#include <memory>

namespace {

class SqlConsoleResult : public SqlConsoleTest
{
protected:
    void SetUp() override
    {
        SqlConsoleTest::SetUp();
        savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        mainDb().ExecSql(QStringLiteral(
            "CREATE TABLE r (dbrid serial PRIMARY KEY, t text, n numeric(12,2), q integer CHECK (q >= 0));"
            "INSERT INTO r (t, n, q) VALUES ('a%b', 1.00, 1), ('axb', 10.50, 2), ('a_b', NULL, 3), ('AXXB', 2.00, 4),"
            " (NULL, 3.25, 5);"
            "CREATE TABLE r_ref (id integer REFERENCES r (dbrid));"
            "INSERT INTO r_ref VALUES (2)"));
    }
    void TearDown() override
    {
        QLocale::setDefault(savedLocale);
        SqlConsoleTest::TearDown();
    }

    void type(const QString& text)
    {
        QLineEdit* edit = form->FullTextFilterEdit();
        edit->setText(text);
        form->edFullTextFilterChange();
    }
    QStringList column(int c)
    {
        QStringList result;
        for (int r = 0; r < rows(); ++r)
            result << cell(r, c).toString();
        return result;
    }
    int page() { return form->ResultPages()->currentIndex(); }
    QString source(const QString& key)
    {
        QTableWidget* list = form->SourceSettingsList();
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == key)
                return list->item(r, 1) ? list->item(r, 1)->text() : QString();
        ADD_FAILURE() << "no key " << key.toStdString();
        return {};
    }

    QLocale savedLocale;
};

// The filter matches the shown text of any column (numbers as the grid writes them),
// without regard to case, and a typed % or _ matches only itself.
TEST_F(SqlConsoleResult, FullTextFilterMatchesTypedCharactersAsThemselves)
{
    EXPECT_FALSE(form->FullTextFilterEdit()->isEnabled());
    select(QStringLiteral("SELECT dbrid, t, n FROM r ORDER BY dbrid"));
    ASSERT_EQ(rows(), 5) << log().toStdString();
    EXPECT_TRUE(form->FullTextFilterEdit()->isEnabled());
    const struct {
        const char* typed;
        QStringList ids;
    } cases[] = {
        {"%", {"1"}},
        {"_", {"3"}},
        {"a%b", {"1"}},
        {"A_B", {"3"}},
        {"axb", {"2"}},
        {"x", {"2", "4"}},
        {"10,5", {"2"}}, // the German display text of 10.50
        {"3,25", {"5"}},
        {"zzz", {}},
        {"", {"1", "2", "3", "4", "5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(QString::fromUtf8(c.typed));
        EXPECT_EQ(column(0), c.ids);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // The Info tab's source settings tell the filter; keys this source has no value for
    // show the bar.
    type(QStringLiteral("a_"));
    const struct {
        const char* key;
        const char* value;
    } settings[] = {
        {"Enabled / Active", "True / True"}, {"FilterFullText", "a_"}, {"Filtered", "True"}, {"Sql", "True"},
        {"DataSet.Name", "LocalQorQuery"},   {"DataSource.Name", "MyDataSource"}, {"SqlInsert", "\u25AC"},
    };
    for (const auto& c : settings) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(source(QString::fromUtf8(c.key)), QString::fromUtf8(c.value));
    }

    // A new run starts unfiltered with an empty edit; an execute leaves it disabled.
    type(QStringLiteral("x"));
    ASSERT_EQ(rows(), 2);
    select(QStringLiteral("SELECT dbrid, t FROM r ORDER BY dbrid"));
    EXPECT_EQ(rows(), 5);
    EXPECT_TRUE(form->FullTextFilterEdit()->text().isEmpty());
    EXPECT_EQ(source(QStringLiteral("FilterFullText")), QString());
    EXPECT_EQ(source(QStringLiteral("Filtered")), QStringLiteral("False"));
    type(QStringLiteral("x"));
    form->edFullTextFilterPropertiesButtonClick(); // the clear button
    EXPECT_EQ(rows(), 5);
    exec(QStringLiteral("UPDATE r SET q = q"));
    EXPECT_FALSE(form->FullTextFilterEdit()->isEnabled());
}

TEST_F(SqlConsoleResult, FullTextFilterNeedsTheQorQuery)
{
    item("miQueryIsTPgQuery")->Click();
    select(QStringLiteral("SELECT dbrid, t FROM r ORDER BY dbrid"));
    ASSERT_EQ(rows(), 5) << log().toStdString();
    form->FullTextFilterEdit()->setText(QStringLiteral("x"));
    try {
        form->edFullTextFilterChange();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TPgQuery: Filter nur bei QorQuery"));
    }
    EXPECT_EQ(rows(), 5);
}

// "Visible umschalten" toggles the grid columns of every selected fields-list row; the
// "RealVisible" column follows the grid and hides or shows a column when ticked.
TEST_F(SqlConsoleResult, VisibleSwitchTogglesTheSelectedColumns)
{
    select(QStringLiteral("SELECT dbrid, t, n, q FROM r ORDER BY dbrid"));
    ASSERT_EQ(rows(), 5) << log().toStdString();
    QTableWidget* fields = form->FieldsList();
    ASSERT_EQ(fields->rowCount(), 4);
    const auto hidden = [&] {
        QList<bool> result;
        for (int c = 0; c < 4; ++c)
            result << form->DBGrid()->isColumnHidden(c);
        return result;
    };
    const auto ticks = [&] {
        QList<bool> result;
        for (int r = 0; r < fields->rowCount(); ++r)
            result << (fields->item(r, 11) && fields->item(r, 11)->checkState() == Qt::Checked);
        return result;
    };
    fields->clearSelection();
    fields->selectionModel()->select(fields->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    fields->selectionModel()->select(fields->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form->miSwitchVisibleClick();
    EXPECT_EQ(hidden(), (QList<bool>{false, true, false, true}));
    EXPECT_EQ(ticks(), (QList<bool>{true, false, true, false}));
    // Mixed states each turn over.
    fields->selectionModel()->select(fields->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form->miSwitchVisibleClick();
    EXPECT_EQ(hidden(), (QList<bool>{true, false, false, false}));

    // A column hidden in the grid shows unticked on the Fields tab; ticking shows it again.
    form->DBGrid()->setColumnHidden(2, true);
    form->ResultPages()->setCurrentWidget(fields);
    EXPECT_EQ(ticks(), (QList<bool>{false, true, false, true}));
    fields->item(2, 11)->setCheckState(Qt::Checked);
    EXPECT_FALSE(form->DBGrid()->isColumnHidden(2));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// A post or delete the server refuses: the error (its class kept) goes to the caller with
// "[PostOrDelete] " in front and into the run log; the page stays where it was.
TEST_F(SqlConsoleResult, RefusedPostsAndDeletesAreLoggedAsSuch)
{
    for (const char* queryClass : {"miQueryIsTQorQuery2", "miQueryIsTPgQuery"}) {
        SCOPED_TRACE(queryClass);
        item(queryClass)->Click();
        select(QStringLiteral("SELECT dbrid, q FROM r ORDER BY dbrid"));
        ASSERT_EQ(rows(), 5) << log().toStdString();
        ASSERT_EQ(page(), 0);
        errors.clear();
        // Through the grid's cell editor, as typed.
        const QModelIndex index = grid()->index(0, 1);
        QAbstractItemDelegate* delegate = form->DBGrid()->itemDelegateForIndex(index);
        std::unique_ptr<QWidget> editor(delegate->createEditor(form->DBGrid()->viewport(), QStyleOptionViewItem(), index));
        delegate->setEditorData(editor.get(), index);
        qobject_cast<QLineEdit*>(editor.get())->setText(QStringLiteral("-1"));
        delegate->setModelData(editor.get(), grid(), index);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("[PostOrDelete] "))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("r_q_check"))) << errors[0].toStdString();
        EXPECT_TRUE(log().contains(errors[0])) << log().toStdString();
        EXPECT_EQ(page(), 0);
        EXPECT_EQ(mainDb().LoadInt(QStringLiteral("SELECT q FROM r WHERE dbrid = 1")), 1);

        // Row 2 is referenced.
        TDataSet* data = form->CurDataSource()->DataSet();
        ASSERT_TRUE(data->Locate(QStringLiteral("dbrid"), 2, {}));
        const QString before = log();
        try {
            data->Delete();
            ADD_FAILURE() << "deleted";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("[PostOrDelete] "))) << e.Message().toStdString();
            EXPECT_NE(before, log());
            EXPECT_TRUE(log().contains(e.Message()));
        }
        EXPECT_EQ(page(), 0);
        EXPECT_EQ(mainDb().LoadInt(QStringLiteral("SELECT count(*) FROM r")), 5);
    }
}

// While the Info tab is shown the dataset's steps are written to its event log; entering
// the tab clears it; on other tabs nothing is written.
TEST_F(SqlConsoleResult, EventLogFollowsTheDatasetWhileInfoIsShown)
{
    QPlainTextEdit* events = form->EventsMemo();
    ASSERT_TRUE(events);
    QWidget* info = events->parentWidget()->parentWidget();
    const auto lines = [&] {
        QStringList result;
        for (const QString& line : events->toPlainText().split(u'\n', Qt::SkipEmptyParts))
            result << line.section(u' ', 1);
        return result;
    };
    select(QStringLiteral("SELECT dbrid, q FROM r ORDER BY dbrid"));
    ASSERT_EQ(rows(), 5) << log().toStdString();
    TDataSet* data = form->CurDataSource()->DataSet();
    data->Next(); // on the grid tab: not logged
    EXPECT_TRUE(events->toPlainText().isEmpty());

    form->ResultPages()->setCurrentWidget(info);
    data->Next();
    data->Edit();
    data->FieldByName(QStringLiteral("q"))->SetValue(7);
    data->Post();
    data->Edit();
    data->Cancel();
    data->Append();
    data->FieldByName(QStringLiteral("q"))->SetValue(8);
    data->Post();
    data->DisableControls();
    data->EnableControls();
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("AfterScroll"), QStringLiteral("AfterEdit"), QStringLiteral("AfterPost"),
                                    QStringLiteral("AfterEdit"), QStringLiteral("AfterCancel"), QStringLiteral("AfterInsert"),
                                    QStringLiteral("AfterPost"), QStringLiteral("Disable"), QStringLiteral("Enable")}))
        << events->toPlainText().toStdString();
    EXPECT_EQ(mainDb().LoadInt(QStringLiteral("SELECT count(*) FROM r WHERE q IN (7, 8)")), 2);

    select(QStringLiteral("SELECT dbrid FROM r ORDER BY dbrid"));
    EXPECT_TRUE(lines().contains(QStringLiteral("AfterOpen"))) << events->toPlainText().toStdString() << "|" << form->ResultPages()->currentIndex();
    form->ResultPages()->setCurrentIndex(0);
    form->ResultPages()->setCurrentWidget(info);
    EXPECT_TRUE(events->toPlainText().isEmpty());
}

// The settings list: the keys in their order, values by the kind of key; a session variable
// the server does not know reads "< undefinied >", one set to '' stays empty.
TEST_F(SqlConsoleResult, SettingsListReadsEachKindOfKey)
{
    mainDb().ExecSql(QStringLiteral("INSERT INTO settings (s_vari, s_inha) VALUES ('KUNDE', 'Muster & Co %_'), ('LangC', 'de')"
                                    " ON CONFLICT (lower(s_vari)) DO UPDATE SET s_inha = EXCLUDED.s_inha;"
                                    "SET tavrin.clientversion TO ''"));
    TDM1::Cache_ClearSettingCache();
    form->FillSettingsList();
    QTableWidget* list = form->SettingsList();
    ASSERT_EQ(list->rowCount(), 35);
    const auto key = [&](int r) { return list->item(r, 0)->text(); };
    const auto value = [&](int r) { return list->item(r, 1) ? list->item(r, 1)->text() : QString(); };
    EXPECT_EQ(key(0), QStringLiteral("@ Tavrin Version"));
    EXPECT_EQ(key(2), QString());
    EXPECT_EQ(key(9), QStringLiteral("TavrinVersion"));
    EXPECT_EQ(key(28), QStringLiteral("TavrinVersion"));
    EXPECT_EQ(key(34), QStringLiteral("TSystem.Tavrinversion()"));
    const struct {
        int row;
        const char* key;
        QString expected;
    } cases[] = {
        {10, "₪ tavrin.clientversion", QString()},
        {11, "₪ tavrin.userlogin", QStringLiteral("< undefinied >")},
        {15, "KUNDE", QStringLiteral("Muster & Co %_")},
        {17, "LangC", QStringLiteral("de  (t_feldde=%1)").arg(TDM1::GetFieldAlias(QStringLiteral("t_feldde")))},
        {34, "TSystem.Tavrinversion()", mainDb().LoadStr(QStringLiteral("SELECT TSystem.Tavrinversion()"))},
        {6, "₪ Database Version",
         QStringLiteral("%1 / %2").arg(mainDb().LoadStr(QStringLiteral("SHOW server_version"))).arg(dm->GetConnection().ServerVersion(), 6, 10, QLatin1Char('0'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(key(c.row), QString::fromUtf8(c.key));
        EXPECT_EQ(value(c.row), c.expected);
    }
    EXPECT_FALSE(value(34).isEmpty());
    mainDb().ExecSql(QStringLiteral("RESET tavrin.clientversion"));
}

// The button bar starts with the pick panel and ends with the full-text filter.
TEST_F(SqlConsoleResult, ButtonBarHoldsPickPanelAndFilter)
{
    QWidget* scan = form->ScanPanel();
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->objectName(), QStringLiteral("pnScan"));
    EXPECT_EQ(scan->toolTip(), QStringLiteral("Click and Select a Window-Control"));
    QWidget* bar = scan->parentWidget();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->objectName(), QStringLiteral("PanelButtons"));
    EXPECT_EQ(form->FullTextFilterEdit()->parentWidget(), bar);
    EXPECT_LT(scan->geometry().x(), form->SelectButton()->geometry().x());
    EXPECT_GT(form->FullTextFilterEdit()->geometry().x(), form->OptionButton(QStringLiteral("cbShowControl"))->geometry().x());
}

} // namespace
