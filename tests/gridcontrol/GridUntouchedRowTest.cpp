// Enter in a cell without typing leaves the database row alone: no edit state, no UPDATE,
// so the row's modification stamp (set by a trigger on every UPDATE) and its row version
// stay as they were; the text an editor opens with, typed back, writes the same values. For
// the grid control's view, the kit's own view and the data-bound tree list, over every
// column type the grid shows.
#include "GridControlFixture.h"

#include "Komponenten/Controls/QorTreeList.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/grid/GridBandedView.h"

#include <QAbstractItemView>
#include <QLineEdit>

namespace {

class GridUntouchedRowTest : public GridControlDbTest
{
protected:
    void SetUp() override
    {
        GridControlDbTest::SetUp();
        db.exec(QStringLiteral(
            "CREATE TABLE gc_values (dbrid serial PRIMARY KEY, id integer, parent integer, i integer, b bigint, "
            "n numeric(38,10), f float8, fz float8, d date, t time, ts timestamp(6), tz timestamptz, ok boolean, s text, "
            "changed timestamptz NOT NULL DEFAULT clock_timestamp())"));
        db.exec(QStringLiteral("CREATE FUNCTION gc_values_stamp() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$BEGIN NEW.changed := clock_timestamp(); RETURN NEW; END$$"));
        db.exec(QStringLiteral("CREATE TRIGGER gc_values_stamp BEFORE UPDATE ON gc_values FOR EACH ROW "
                               "EXECUTE FUNCTION gc_values_stamp()"));
        db.exec(QStringLiteral(
            "INSERT INTO gc_values (id, parent, i, b, n, f, fz, d, t, ts, tz, ok, s) VALUES "
            "(1, NULL, -2147483648, 9007199254740993, -1234567890123456789012345678.0123456789, 'NaN', '-0', "
            "'1926-02-28', '03:04:05.678', '2024-03-31 02:30:45.123456', '2024-03-31 02:30:45.5+02', true, "
            "'Grüße, Ähre & 50 % _x_')"));
        business = new TQorClass2(form);
        business->setObjectName(QStringLiteral("Values"));
        business->SetSql(QStringLiteral("SELECT * FROM gc_values ORDER BY id"));
        business->FSetSqlTable(QStringLiteral("gc_values"));
        business->OpenTable();
        stamp = Stamp();
    }
    void TearDown() override
    {
        delete form;
        GridControlDbTest::TearDown();
    }
    QString Stamp() { return db.scalar(QStringLiteral("SELECT changed::text || '/' || xmin::text FROM gc_values")).toString(); }
    static QStringList Columns()
    {
        // A check cell toggles in place: it opens no editor, so it is left out here.
        return {"i", "b", "n", "f", "fz", "d", "t", "ts", "tz", "s"};
    }
    // Enter without typing in every cell of the view's first row.
    void EnterInEveryCell(TGridBandedView& view)
    {
        view.SetFocusedRow(0);
        for (const QString& name : Columns()) {
            SCOPED_TRACE(name.toStdString());
            TGridColumn* column = view.ColumnByFieldName(name);
            ASSERT_NE(column, nullptr);
            view.SetFocusedColumn(view.ColumnIndex(column));
            ASSERT_TRUE(view.ShowEditor());
            view.HideEditor(true);
            EXPECT_FALSE(business->FInEdit());
        }
    }
    // Every value of the row in the server's own text, to compare a row before and after.
    QString RowText()
    {
        return db.scalar(QStringLiteral("SELECT concat_ws('|', i, b, n, f, fz, d, t, ts, tz, ok, s) FROM gc_values")).toString();
    }
    // The text an editor opened with, typed back as if by hand: it must read to the value
    // the cell holds. Posted through the business object, the row keeps every value.
    static void RetypeShownText(QWidget* editor)
    {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        ASSERT_NE(edit, nullptr) << (editor ? editor->metaObject()->className() : "no editor");
        const QString shown = edit->text();
        edit->setText(QString());
        edit->setText(shown);
        edit->setModified(true);
    }
    void RetypeEveryCell(TGridBandedView& view)
    {
        const QString before = RowText();
        view.SetFocusedRow(0);
        for (const QString& name : Columns()) {
            SCOPED_TRACE(name.toStdString());
            view.SetFocusedColumn(view.ColumnIndex(view.ColumnByFieldName(name)));
            ASSERT_TRUE(view.ShowEditor());
            RetypeShownText(view.Editor());
            view.HideEditor(true);
            EXPECT_FALSE(view.Editing());
            if (business->FInEdit())
                business->Post();
            EXPECT_EQ(RowText(), before);
        }
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
    void ExpectRowUntouched()
    {
        if (business->FInEdit())
            business->Post(); // shows up as a changed stamp below
        EXPECT_EQ(Stamp(), stamp);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }

    QWidget* form = new QWidget();
    TQorClass2* business = nullptr;
    QString stamp;
};

TEST_F(GridUntouchedRowTest, TheGridControlsViewWritesNothing)
{
    TGridOnForm f;
    f.main->SetDataSource(business);
    while (f.main->ColumnCount())
        f.main->DeleteColumn(0);
    f.main->CreateAllColumns();
    f.form->show();
    EnterInEveryCell(*f.main);
    ExpectRowUntouched();
    RetypeEveryCell(*f.main);
}

TEST_F(GridUntouchedRowTest, TheKitViewWritesNothing)
{
    auto* view = new TGridBandedView(form);
    view->resize(1600, 200);
    view->SetDataSource(business);
    view->CreateAllColumns();
    form->show();
    EnterInEveryCell(*view);
    ExpectRowUntouched();
    RetypeEveryCell(*view);
}

TEST_F(GridUntouchedRowTest, TheDataBoundTreeListWritesNothing)
{
    auto* tree = new TQorDBTreeView2(form);
    tree->setObjectName(QStringLiteral("tree"));
    tree->resize(1600, 200);
    for (const QString& name : Columns())
        tree->CreateColumn(name);
    tree->SetKeyField(QStringLiteral("id"));
    tree->SetParentField(QStringLiteral("parent"));
    tree->Options().Editing = true;
    tree->OptionsChanged();
    tree->SetDataSource(business);
    form->show();
    for (int c = 0; c < Columns().size(); ++c) {
        SCOPED_TRACE(Columns()[c].toStdString());
        tree->setCurrentIndex(tree->model()->index(0, c));
        static_cast<QAbstractItemView&>(*tree).edit(tree->currentIndex());
        ASSERT_NE(qobject_cast<QLineEdit*>(tree->focusWidget()), nullptr);
        tree->HideEditor(true);
        EXPECT_FALSE(business->FInEdit());
    }
    ExpectRowUntouched();

    const QString before = RowText();
    for (int c = 0; c < Columns().size(); ++c) {
        SCOPED_TRACE(Columns()[c].toStdString());
        tree->setCurrentIndex(tree->model()->index(0, c));
        ASSERT_TRUE(tree->ShowEditor());
        RetypeShownText(tree->InplaceEditor());
        tree->HideEditor(true);
        EXPECT_FALSE(tree->IsEditing());
        if (business->FInEdit())
            business->Post();
        EXPECT_EQ(RowText(), before);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

} // namespace
