// What grids and tree lists show: one UI locale for dates and numbers (German under C),
// text in German order, numbers and dates whole or as a mark (never in part), stored
// layouts that name unknown fields, and messages that say what was found.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/ValueCompare.h"
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridDataController.h"
#include "platform/grid/GridValueText.h"
#include "platform/grid/TreeList.h"
#include "platform/ui/UiLocale.h"
#include "tests/support/QtPrinting.h"

#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHeaderView>
#include <QPaintEngine>
#include <QPicture>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Keeps the process's default locale for the other tests.
struct TLocaleGuard
{
    // A default-constructed QLocale is a copy of the current default, so the guard must exist
    // before UiLocale::Apply is called.
    QLocale saved;
    ~TLocaleGuard() { QLocale::setDefault(saved); }
};

TDecimal Dec(const char* text)
{
    // The result of Parse is dereferenced at once, so the text has to be a valid decimal.
    return *TDecimal::Parse(std::string_view(text));
}

// A paint device that records every text drawn on it.
class TTextRecorder : public QPaintDevice
{
public:
    // Declared before m_engine, which binds a reference to this list while it is being
    // constructed.
    QStringList texts;
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    // The device is 4000 pixels square, larger than the widgets drawn here, with 96 dpi and a
    // pixel ratio of 1 so that nothing is scaled. The scaled ratio is a fixed-point number, hence
    // 1 times devicePixelRatioFScale.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 4000;
        case PdmHeight: return 4000;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 1;
        }
    }

private:
    class TEngine : public QPaintEngine
    {
    public:
        // Claiming all features makes QPainter hand its calls to this engine instead of emulating
        // some of them by other means.
        explicit TEngine(QStringList& texts) : QPaintEngine(QPaintEngine::AllFeatures), m_texts(texts) {}
        // QPainter stays inactive if begin returns false, and then no text would arrive.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        // Keeps the string in drawing order and drops its position, so the tests can tell what was
        // drawn but not where.
        void drawTextItem(const QPointF&, const QTextItem& item) override { m_texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }

    private:
        QStringList& m_texts;
    };
    // Mutable, because paintEngine is const but has to return a pointer through which the painter
    // changes the engine.
    mutable TEngine m_engine{texts};
};

// Renders the widget into a QPicture and plays that back on the recorder, which collects the texts
// in drawing order. QWidget::render also works on a widget that was not shown, as with the banded
// view in GridRenderTest.
QStringList DrawnTexts(QWidget& widget)
{
    QPicture picture;
    widget.render(&picture);
    TTextRecorder recorder;
    QPainter painter(&recorder);
    picture.play(&painter);
    painter.end();
    return recorder.texts;
}

bool OnlyMarks(const QString& text)
{
    // The empty check is needed because all_of is true for an empty range: "###" passes, while ""
    // and "#1" do not.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'#'; });
}

TEST(GridValueTextTest, DatesAndNumbersFollowTheOneUiLocaleAndCMeansGerman)
{
    TLocaleGuard guard;
    struct Case
    {
        QLocale system;
        const char* date;
        const char* stamp;
        const char* real;
        const char* sum;
    };
    // The date is 4 January 2026, which the US row shows month first. The row for C repeats the
    // German texts, comma and grouping points included.
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "04.01.2026", "31.03.2024 02:30:45.123456", "-0,5", "354.320.731,87"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "1/4/2026", "3/31/2024 02:30:45.123456", "-0.5", "354,320,731.87"},
        {QLocale::c(), "04.01.2026", "31.03.2024 02:30:45.123456", "-0,5", "354.320.731,87"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system.name().toStdString());
        UiLocale::Apply(c.system);
        TClientDataSet cds;
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("parent"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("day"), ftDate);
        cds.FieldDefs().Add(QStringLiteral("at"), ftTimeStamp);
        cds.FieldDefs().Add(QStringLiteral("ratio"), ftFloat);
        cds.FieldDefs().Add(QStringLiteral("amount"), ftBCD);
        cds.CreateDataSet();
        // The parent is null, which makes the record a top-level node in the tree. On 31 March
        // 2024 German clocks skipped from 02:00 to 03:00, so 02:30:45 does not exist as local time
        // there; the expected texts keep it, which rules out any conversion through a time zone.
        cds.AppendRecord({1, QVariant(), QDate(2026, 1, 4),
                          QVariant::fromValue(*TTimestamp::Parse(std::string_view("2024-03-31 02:30:45.123456"), false)), -0.5,
                          QVariant::fromValue(Dec("354320731.87"))});
        TDataSource source;
        source.SetDataSet(&cds);

        // The grid.
        TGridDataController grid;
        grid.SetDataSource(&source);
        // The pattern is written with a comma for grouping and a point for decimals whatever the
        // locale; the output takes the locale's signs, giving 354.320.731,87 in German. The list
        // is changed in place, so SummariesChanged has to follow.
        grid.FooterSummaries() = {{QStringLiteral("amount"), TGridSummaryKind::Sum, QStringLiteral("#,##0.00"), {}}};
        grid.SummariesChanged();
        // Goes the way a grid cell does: the raw value of record 0 first, then the display text
        // for its field.
        const auto text = [&](const char* field) {
            const TField& f = *cds.FindField(QLatin1String(field));
            return grid.DisplayText(f, grid.RecordValue(0, f));
        };
        EXPECT_EQ(text("day"), QLatin1String(c.date));
        EXPECT_EQ(text("at"), QLatin1String(c.stamp));
        EXPECT_EQ(text("ratio"), QLatin1String(c.real));
        EXPECT_EQ(grid.FooterSummaryText(0), QLatin1String(c.sum));

        // The tree list shows the same texts.
        TTreeList tree;
        // The creation order sets the column numbers used below: day is 0, at is 1, ratio is 2 and
        // amount is 3.
        for (const char* f : {"day", "at", "ratio", "amount"})
            tree.CreateColumn(QLatin1String(f));
        tree.SetKeyField(QStringLiteral("id"));
        tree.SetParentField(QStringLiteral("parent"));
        tree.SetDataSource(&source);
        tree.FooterSummaries().append({QStringLiteral("amount"), TGridSummaryKind::Sum, QStringLiteral("#,##0.00"), {}});
        // An index without a parent addresses the top level, where the record sits because its own
        // parent field is null.
        const QModelIndex row = tree.model()->index(0, 0);
        EXPECT_EQ(tree.model()->index(0, 0).data().toString(), QLatin1String(c.date));
        EXPECT_EQ(tree.model()->index(0, 1).data().toString(), QLatin1String(c.stamp));
        EXPECT_EQ(tree.model()->index(0, 2).data().toString(), QLatin1String(c.real));
        EXPECT_TRUE(row.isValid());
        EXPECT_EQ(tree.FooterText(0), QLatin1String(c.sum));
    }
}

TEST(GridValueTextTest, UmlautsSortWithTheirLettersAndDistinctValuesStayApart)
{
    TLocaleGuard guard;
    UiLocale::Apply(QLocale(QLocale::German, QLocale::Germany));
    const QStringList shuffled{QStringLiteral("Über"), QStringLiteral("ärger"), QStringLiteral("Zebra"), QStringLiteral("Äpfel"),
                               QStringLiteral("Öl"),   QStringLiteral("apfel"), QStringLiteral("Aal"),   QStringLiteral("éclair"),
                               QStringLiteral("Arger"), QStringLiteral("zebra"), QStringLiteral("Ähre"), QStringLiteral("Ahre"),
                               QStringLiteral("Ofen")};
    // Accented letters sort with their base letter and come after it when the words are otherwise
    // equal: Ahre before Ähre, and éclair between ärger and Ofen. Zebra and zebra are equal once
    // case is ignored, so here they stand in record order, 2 before 9.
    const QStringList german{QStringLiteral("Aal"),   QStringLiteral("Ahre"),  QStringLiteral("Ähre"),   QStringLiteral("apfel"),
                             QStringLiteral("Äpfel"), QStringLiteral("Arger"), QStringLiteral("ärger"),  QStringLiteral("éclair"),
                             QStringLiteral("Ofen"),  QStringLiteral("Öl"),    QStringLiteral("Über"),   QStringLiteral("Zebra"),
                             QStringLiteral("zebra")};
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("word"), ftString, 20);
    cds.FieldDefs().Add(QStringLiteral("parent"), ftInteger);
    cds.CreateDataSet();
    // Each parent is null, so all 13 words are direct children of the tree's root and the tree can
    // be compared with the same list as the grid.
    for (int i = 0; i < shuffled.size(); ++i)
        cds.AppendRecord({i, shuffled[i], QVariant()});
    TDataSource source;
    source.SetDataSet(&cds);

    TGridDataController grid;
    grid.SetDataSource(&source);
    // The false flag gives ascending order here, as the expected list starts with Aal.
    grid.SetSorting({{QStringLiteral("word"), false}});
    QStringList sorted;
    // RowInfo maps the sorted row to its record: row 0 must lead to record 6, Aal.
    for (int r = 0; r < grid.RowCount(); ++r)
        sorted << grid.RecordValue(grid.RowInfo(r).RecordIndex, QStringLiteral("word")).toString();
    EXPECT_EQ(sorted, german);

    // Groups: "Ähre" and "Ahre" are two, "Zebra" and "zebra" one (case is ignored).
    grid.SetGrouping({QStringLiteral("word")});
    QStringList groups;
    for (int g = 0; g < grid.GroupCount(); ++g)
        groups << grid.GroupValue(g).toString();
    // The 13 words give 12 groups. The shared group shows Zebra, the value of its first record, so
    // the lower-case spelling is the one taken out.
    QStringList expectedGroups = german;
    expectedGroups.removeOne(QStringLiteral("zebra"));
    EXPECT_EQ(groups, expectedGroups);

    TTreeList tree;
    // The grid ignored case without being told to, while the tree has this as an option; it is set
    // before sorting so that both can meet the same expected order.
    tree.Options().CaseInsensitive = true;
    tree.CreateColumn(QStringLiteral("word"));
    tree.SetKeyField(QStringLiteral("id"));
    tree.SetParentField(QStringLiteral("parent"));
    tree.SetDataSource(&source);
    tree.SetSortColumn(0);
    QStringList treeOrder;
    for (int i = 0; i < tree.Root()->Count(); ++i)
        treeOrder << tree.Root()->Item(i)->Values(0).toString();
    EXPECT_EQ(treeOrder, german);

    // With true as the third argument case is ignored but an accent still counts; with false the
    // two spellings of Zebra differ.
    EXPECT_LT(ValueCompare::CollatedCompare(QStringLiteral("Ahre"), QStringLiteral("Ähre"), true), 0);
    EXPECT_EQ(ValueCompare::CollatedCompare(QStringLiteral("Zebra"), QStringLiteral("zebra"), true), 0);
    EXPECT_NE(ValueCompare::CollatedCompare(QStringLiteral("Zebra"), QStringLiteral("zebra"), false), 0);
}

TEST(GridValueTextTest, NumbersAndDatesFitWholeOrAsAMarkNeverInPart)
{
    // The widths are measured with the same metrics that FitText gets, so the cases at the exact
    // width and one pixel below hold for whatever font Sans resolves to.
    const QFontMetrics fm(QFont(QStringLiteral("Sans"), 10));
    const QString sum = QStringLiteral("1.012.344.948,20");
    const int whole = fm.horizontalAdvance(sum);
    struct Case
    {
        QString text;
        QVariant value;
        int width;
        const char* expected; // nullptr: the text itself; "#": marks only; "…": cut with an ellipsis
    };
    // The value's type matters, not just the look of the text. A decimal, a date and an integer
    // turn into marks when they are too wide, while a string is cut. The sum fits at exactly its
    // own width and is marked one pixel below it.
    const Case cases[] = {
        {sum, QVariant::fromValue(Dec("1012344948.20")), whole, nullptr},
        {sum, QVariant::fromValue(Dec("1012344948.20")), whole - 1, "#"},
        {QStringLiteral("31.01.2026"), QDate(2026, 1, 31), 20, "#"},
        {QStringLiteral("123456789"), 123456789, 10, "#"},
        {QStringLiteral("betrachtet werden"), QStringLiteral("betrachtet werden"), 40, "…"},
        {QStringLiteral("Berlin"), 7, 10, "…"}, // a look-up name for a key: text, not a number
    };
    for (const Case& c : cases) {
        const QString shown = GridValueText::FitText(c.text, c.value, fm, c.width);
        SCOPED_TRACE(c.text.toStdString() + " in " + std::to_string(c.width));
        // Holds for marks and cut texts too: a replacement may not run over the cell either.
        EXPECT_LE(fm.horizontalAdvance(shown), c.width);
        // An empty result passes in place of marks only if a single # is already wider than the
        // cell: with a # of 11 pixels and a width of 10, nothing can be shown.
        if (!c.expected)
            EXPECT_EQ(shown, c.text);
        else if (QLatin1String(c.expected) == QLatin1String("#"))
            EXPECT_TRUE(OnlyMarks(shown) || (shown.isEmpty() && c.width < fm.horizontalAdvance(u'#'))) << shown.toStdString();
        else
            EXPECT_TRUE(shown.endsWith(QChar(0x2026)) || shown.isEmpty()) << shown.toStdString();
    }
}

class GridRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UiLocale::Apply(QLocale(QLocale::German, QLocale::Germany));
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("parent"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("grp"), ftString, 10);
        cds.FieldDefs().Add(QStringLiteral("day"), ftDate);
        cds.FieldDefs().Add(QStringLiteral("amount"), ftBCD);
        cds.CreateDataSet();
        cds.AppendRecord({1, QVariant(), QStringLiteral("a"), QDate(2026, 1, 31), QVariant::fromValue(Dec("1012344000.10"))});
        cds.AppendRecord({2, QVariant(), QStringLiteral("a"), QDate(2026, 1, 31), QVariant::fromValue(Dec("948.10"))});
        source.SetDataSet(&cds);
    }
    // Every drawn text that shows the sum or the date is whole or marks only.
    static void ExpectWholeOrMarked(const QStringList& texts, int& whole, int& marked)
    {
        // Adds to the caller's counters, so each caller starts them at zero. The fragments are
        // chosen to match the sum and the date but not other texts: the record amount 948,10 does
        // not contain "948,2" and may be drawn in its cell.
        for (const QString& t : texts) {
            if (t == QLatin1String("1.012.344.948,20") || t == QLatin1String("31.01.2026"))
                ++whole;
            else if (OnlyMarks(t))
                ++marked;
            else
                EXPECT_FALSE(t.contains(QLatin1String("948,2")) || t.contains(QLatin1String("2026"))
                             || t.contains(QLatin1String("1.012")) || t.contains(QLatin1String("31.0")))
                    << "part of a number or date: " << t.toStdString();
        }
    }
    // Constructed first, before SetUp applies German, and destroyed last, so the old default comes
    // back after the dataset and source are gone.
    TLocaleGuard guard;
    TClientDataSet cds;
    TDataSource source;
};

TEST_F(GridRenderTest, AGroupedFooterAndNarrowCellsShowSumsAndDatesWholeOrMarked)
{
    TGridBandedView view;
    view.resize(600, 300);
    view.SetDataSource(&source);
    view.CreateAllColumns();
    view.Options().ShowFooter = true;
    view.DataController().FooterSummaries() = {{QStringLiteral("amount"), TGridSummaryKind::Sum, QStringLiteral("#,##0.00"), {}}};
    view.DataController().SummariesChanged();
    view.GroupByColumn(*view.ColumnByFieldName(QStringLiteral("grp")), 0);
    // Record rows are drawn only under an expanded group; collapsed, the two dates would be
    // missing and the count of marks would fall short.
    view.DataController().FullExpand();
    view.ColumnByFieldName(QStringLiteral("day"))->Width = 30;
    for (const int amountWidth : {40, 300}) {
        SCOPED_TRACE(amountWidth);
        view.ColumnByFieldName(QStringLiteral("amount"))->Width = amountWidth;
        // The widths are assigned directly on the columns, so the view is told before it is drawn.
        view.OptionsChanged();
        int whole = 0, marked = 0;
        ExpectWholeOrMarked(DrawnTexts(view), whole, marked);
        // At least two rather than exactly two, because at a width of 40 the amount cells can turn
        // into marks as well.
        EXPECT_GE(marked, 2); // the two narrow dates
        EXPECT_GE(whole + marked, 3); // and the sum, whole with room to its left or marked
    }
    // The column left of the sum is empty in the footer: the sum uses it.
    view.ColumnByFieldName(QStringLiteral("amount"))->Width = 60;
    // Day stands directly left of amount, so the sum has 200 + 60 = 260 pixels to use although its
    // own cell is too narrow.
    view.ColumnByFieldName(QStringLiteral("day"))->Width = 200;
    view.OptionsChanged();
    const QStringList texts = DrawnTexts(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("1.012.344.948,20")));
}

TEST_F(GridRenderTest, TreeFooterShowsTheSumWholeOrMarked)
{
    TTreeList tree;
    tree.resize(500, 300);
    tree.CreateColumn(QStringLiteral("grp"));
    tree.CreateColumn(QStringLiteral("amount"));
    tree.CreateColumn(QStringLiteral("id")); // the last column stretches
    tree.SetKeyField(QStringLiteral("id"));
    tree.SetParentField(QStringLiteral("parent"));
    tree.SetDataSource(&source);
    tree.FooterSummaries().append({QStringLiteral("amount"), TGridSummaryKind::Sum, QStringLiteral("#,##0.00"), {}});
    tree.Options().ShowFooter = true;
    tree.OptionsChanged();
    tree.show();
    ASSERT_NE(tree.Footer(), nullptr);
    // A header does not size a section below its minimum, so without this the 20 pixel widths
    // might not take effect.
    tree.header()->setMinimumSectionSize(10);
    struct Case
    {
        int grpWidth;
        int amountWidth;
        bool whole;
    };
    // Grp has no sum, so its footer space can be used by amount. 20 + 40 = 60 pixels are too few
    // and give marks; 200 + 40 = 240 are enough, and with 300 the sum fits its own cell.
    for (const Case c : {Case{20, 40, false}, Case{200, 40, true}, Case{20, 300, true}}) {
        SCOPED_TRACE(std::to_string(c.grpWidth) + "/" + std::to_string(c.amountWidth));
        tree.header()->resizeSection(0, c.grpWidth);
        tree.header()->resizeSection(1, c.amountWidth);
        // Only the footer is drawn here, not the rows, so the counts can be exact: one text in
        // all, whole or marked.
        int whole = 0, marked = 0;
        ExpectWholeOrMarked(DrawnTexts(*tree.Footer()), whole, marked);
        EXPECT_EQ(whole, c.whole ? 1 : 0);
        EXPECT_EQ(marked, c.whole ? 0 : 1);
    }
}

TEST_F(GridRenderTest, AStoredLayoutWithUnknownFieldsAddsNoColumnsAndLogsOnce)
{
    TGridBandedView view;
    view.setObjectName(QStringLiteral("tvList"));
    view.SetDataSource(&source);
    view.CreateColumn(QStringLiteral("id"));
    // The reference is used again after the restore, so RestoreFromJson has to keep the existing
    // column object and change it in place.
    TGridColumn& made = view.CreateColumn(QString()); // a column the code made, bound to nothing
    // Without a field, the name is what links this column to its entry in the stored layout.
    made.Name = QStringLiteral("colCode");
    QStringList logs;
    view.OnLog = [&](const QString& text) { logs << text; };
    // The layout names id, which has a column, then amount, which has none yet but exists in the
    // dataset, then 9990 unknown fields and last the column made by code. Each generated entry
    // ends in a comma, so one more entry must follow to keep the JSON valid.
    QByteArray stored = R"({"format":"qor.gridview","version":1,"columns":[{"field":"id","width":77},{"field":"amount"},)";
    for (int i = 0; i < 9990; ++i)
        stored += QByteArray(R"({"field":"gone)") + QByteArray::number(i) + R"("},)";
    stored += R"({"name":"colCode","width":55}]})";
    view.RestoreFromJson(stored);
    EXPECT_EQ(view.ColumnCount(), 3); // id, the code's column, amount
    EXPECT_EQ(view.ColumnByFieldName(QStringLiteral("id"))->Width, 77);
    EXPECT_NE(view.ColumnByFieldName(QStringLiteral("amount")), nullptr);
    EXPECT_EQ(view.ColumnByFieldName(QStringLiteral("gone0")), nullptr);
    EXPECT_EQ(made.Width, 55);
    // One line for the whole restore, not one for each of the 9990 entries; it carries the view's
    // name, the count and an example field.
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs[0].contains(QStringLiteral("\"tvList\""))) << logs[0].toStdString();
    EXPECT_TRUE(logs[0].contains(QStringLiteral("9990 Spalten übergangen"))) << logs[0].toStdString();
    EXPECT_TRUE(logs[0].contains(QStringLiteral("gone0"))) << logs[0].toStdString();
    // A layout that names only known fields logs nothing.
    view.RestoreFromJson(R"({"format":"qor.gridview","version":1,"columns":[{"field":"grp"}]})");
    EXPECT_EQ(logs.size(), 1);
    // Grp is added as the fourth column. The three columns this layout does not name stay.
    EXPECT_EQ(view.ColumnCount(), 4);
}

TEST(GridMessagesTest, StoredVersionsAreQuotedAsStoredAndNamesAreNeverLeftOut)
{
    struct Case
    {
        QJsonValue version;
        const char* text;
    };
    // The string "1" is refused although the number 1 is accepted in the layouts above, and the
    // message keeps its quotes to show the difference. Likewise 1.9 must not be shortened to 1.
    const Case versions[] = {{QJsonValue(QStringLiteral("1")), "version \"1\""}, {QJsonValue(1.9), "version 1.9"},
                             {QJsonValue(0), "version 0"},                      {QJsonValue(), "version null"}};
    for (const Case& c : versions) {
        SCOPED_TRACE(c.text);
        // Works on a copy of the object. A default QJsonValue is null, not undefined, so the
        // assignment stores the key with null instead of removing it.
        const auto with = [&](QJsonObject o) {
            o[u"version"] = c.version;
            return QJsonDocument(o).toJson(QJsonDocument::Compact);
        };
        // Turns a missing exception into the text "no error", so the contains check fails with a
        // readable message and the other readers are still tried.
        const auto message = [](auto&& call) {
            try {
                call();
            } catch (const Exception& e) {
                return e.Message();
            }
            return QStringLiteral("no error");
        };
        TGridBandedView view;
        const QString grid = message([&] { view.RestoreFromJson(with(QJsonObject{{QStringLiteral("format"), QStringLiteral("qor.gridview")}})); });
        EXPECT_TRUE(grid.contains(QLatin1String(c.text))) << grid.toStdString();
        // The rest of the criteria is filled in, down to an empty group as root, so that the
        // version is what the reader objects to.
        const QString filter = message([&] {
            TGridFilterCriteria::FromJson(with(QJsonObject{{QStringLiteral("format"), QStringLiteral("qor.gridfilter")},
                                                           {QStringLiteral("active"), true},
                                                           {QStringLiteral("root"), QJsonObject{{QStringLiteral("op"), QStringLiteral("and")},
                                                                                                {QStringLiteral("items"), QJsonArray()}}}}));
        });
        EXPECT_TRUE(filter.contains(QLatin1String(c.text))) << filter.toStdString();
        TTreeList tree;
        const QString stored = message([&] {
            tree.RestoreFromStream(with(QJsonObject{{QStringLiteral("format"), QStringLiteral("QorTreeListStore")},
                                                    {QStringLiteral("section"), QStringLiteral("TreeView")},
                                                    {QStringLiteral("columns"), QJsonArray()}}),
                                   QStringLiteral("TreeView"));
        });
        EXPECT_TRUE(stored.contains(QLatin1String(c.text))) << stored.toStdString();
    }

    // A tree and a dataset without names: the lines say so instead of leaving a gap.
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("parent"), ftInteger);
    cds.CreateDataSet();
    // Record 1 has parent 2 and record 2 has parent 1, so neither can be reached from the top.
    cds.AppendRecord({1, 2});
    cds.AppendRecord({2, 1});
    TDataSource source;
    source.SetDataSet(&cds);
    TTreeList tree;
    QStringList logs;
    // Set before SetDataSource, because the tree reads the records there and logs the circle at
    // that moment.
    tree.OnLog = [&](const QString& text) { logs << text; };
    tree.SetKeyField(QStringLiteral("id"));
    tree.SetParentField(QStringLiteral("parent"));
    tree.SetDataSource(&source);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs[0].contains(QStringLiteral("TTreeList (ohne Namen): die Elternverweise von die Datenmenge ohne Namen bilden einen Kreis")))
        << logs[0].toStdString();
    // Stands outside the try block: clearing the key field must not raise by itself, only the
    // refresh that needs it.
    tree.SetKeyField(QString());
    try {
        tree.FullRefresh();
        ADD_FAILURE() << "no error";
    } catch (const ETreeListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TTreeList (ohne Namen): für die Datenmenge ohne Namen ist kein Schlüsselfeld gesetzt"));
    }
}

} // namespace
