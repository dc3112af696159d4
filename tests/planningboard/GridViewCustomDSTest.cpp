// The planning board's grid view: resources side by side with aligned weeks, indent areas
// painted by the handler, level indents in touch mode, column bindings, the registration,
// and layouts stored per user or for everybody on real rows.
#include "tests/planningboard/PlanningBoardViewFixture.h"

#include "outside/Gorvath280/QorQuery.h"

#include "platform/ui/ClassRegistry.h"

#include <QApplication>
#include <QPainter>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString ArtefactDir()
{
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("test_artefacts"));
    QDir().mkpath(dir);
    return dir;
}

} // namespace

TEST_F(PlanningBoardViewTest, TwoResourcesSideBySideShareTheirWeekRows)
{
    for (TQorGridViewCustomDS* v : views)
        AddColumns(*v);
    views[0]->SetCustomDataSource(board->AddSubViewDataSource(QStringLiteral("G"), 7));
    views[1]->SetCustomDataSource(board->AddSubViewDataSource(QStringLiteral("G"), 12));
    const QColor handlerColour(0x20, 0xA0, 0x40);
    for (TQorGridViewCustomDS* v : views) {
        v->SetOnCustomDrawIndentArea([&](QObject*, QPainter* p, const TGridIndentInfo&, int, const QRect& area, bool& done) {
            p->fillRect(area, handlerColour);
            done = true;
        });
    }
    OpenGroup({7, 12});
    for (TQorGridViewCustomDS* v : views)
        v->GroupByColumn(*v->ColumnByName(QStringLiteral("colWeek")), 0);
    // The aggregate column made the group keep the week sum.
    EXPECT_EQ(board->GetGroup(QStringLiteral("G"))->ActiveAggregatesMapping().IndexOf("Sum(ti_hours)", ptfldWeek), 0);
    TGridDataController& left = views[0]->DataController();
    TGridDataController& right = views[1]->DataController();
    left.FullExpand();
    right.FullExpand();
    ASSERT_EQ(left.RowCount(), right.RowCount());
    ASSERT_GT(left.RowCount(), 8);
    // Row by row the same week: group rows and data rows stand level with each other.
    for (int row = 0; row < left.RowCount(); ++row) {
        const TGridRowInfo a = left.RowInfo(row);
        const TGridRowInfo b = right.RowInfo(row);
        EXPECT_EQ(a.IsGroup(), b.IsGroup()) << row;
        if (a.IsGroup())
            EXPECT_EQ(left.GroupValue(a.GroupIndex), right.GroupValue(b.GroupIndex)) << row;
    }
    // Values through the view's rows: B's 3 hours on the left, the week's 11.25 hours.
    TPlantafelSubViewDataSource& r7 = *views[0]->CustomDataSource();
    EXPECT_EQ(r7.GetDisplayText(r7.GetRecordHandle(2), views[0]->DataBinding(2)), "3.00");
    EXPECT_EQ(r7.GetDisplayText(r7.GetRecordHandle(2), views[0]->DataBinding(3)), "11.25");
    EXPECT_EQ(r7.GetDisplayText(r7.GetRecordHandle(2), views[0]->DataBinding(1)), "B");

    form->show();
    QApplication::processEvents();
    const QImage shot = form->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(ArtefactDir() + QStringLiteral("/planning_board_side_by_side.png")));
    // A data row's indent area carries the handler's colour.
    const QImage leftShot = views[0]->viewport()->grab().toImage();
    int dataRow = -1;
    for (int row = 0; row < left.RowCount() && dataRow < 0; ++row)
        if (!left.RowInfo(row).IsGroup())
            dataRow = row;
    ASSERT_GE(dataRow, 0);
    const int indentLeft = views[0]->Options().ShowIndicator ? views[0]->Options().IndicatorWidth : 0;
    bool found = false;
    for (int y = 0; y < leftShot.height() && !found; ++y)
        found = QColor(leftShot.pixel(indentLeft + views[0]->Options().IndentWidth / 2, y)) == handlerColour;
    EXPECT_TRUE(found);
}

TEST_F(PlanningBoardViewTest, LevelIndentsInTouchModeAtTwoScales)
{
    TQorGridViewCustomDSTableViewInfo info;
    struct Case
    {
        int button, extra;
        bool touch;
        double scale;
        int buttonIndent, levelIndent;
    } cases[] = {
        {9, 0, false, 1.0, 3, 15},  // 9 + 0 + 3 + 3
        {9, 4, false, 2.0, 3, 19},  // touch off: the scale does not matter
        {9, 0, true, 1.0, 8, 25},   // touchable 24: (24 - 9) = 15 odd, 7 + 1; 9 + 2 * 8
        {9, 2, true, 2.0, 20, 51},  // touchable 48: (48 - 9) = 39, 19 + 1; 9 + 2 + 40
        {30, 0, true, 1.0, 3, 36},  // wide enough already
    };
    for (const Case& c : cases) {
        info.FExtraLevelIndent = c.extra;
        const auto p = info.CalculateExpandButtonParams(c.button, c.touch, c.scale);
        EXPECT_EQ(p.ButtonIndent, c.buttonIndent) << c.button << " " << c.touch << " " << c.scale;
        EXPECT_EQ(p.LevelIndent, c.levelIndent) << c.button << " " << c.touch << " " << c.scale;
    }
    views[0]->UpdateLevelIndent(true, 2.0);
    EXPECT_EQ(views[0]->Options().IndentWidth, 49);
}

TEST_F(PlanningBoardViewTest, BindingsAssignAndTheViewIsRegistered)
{
    TQorGridItemCustomDSDataBinding a, b;
    a.FieldName = QStringLiteral("ti_hours");
    a.FieldKind = TQorGridItemCustomDSFieldKind::Aggregate;
    a.DisplayFormat = QStringLiteral("0.0");
    a.AggExpression = QStringLiteral("Sum(ti_hours)");
    a.AggGroupingLevel = ptfldWeek;
    b.FieldIndex = 4;
    b.FieldIndexEx = 2;
    b.Assign(a);
    EXPECT_EQ(b.FieldName, "ti_hours");
    EXPECT_EQ(b.FieldKind, TQorGridItemCustomDSFieldKind::Aggregate);
    EXPECT_EQ(b.DisplayFormat, "0.0");
    EXPECT_TRUE(b.AggExpression.isEmpty()); // not taken over
    EXPECT_EQ(b.AggGroupingLevel, ptfldResource);
    EXPECT_EQ(b.FieldIndex, -1);
    EXPECT_EQ(b.FieldIndexEx, -1);

    views[0]->CreateItem(QStringLiteral("colX"));
    views[0]->DataBinding(0)->FieldName = QStringLiteral("a2_text");
    EXPECT_EQ(views[0]->DefaultCaption(views[0]->Column(0)), "a2_text");
    EXPECT_THROW(views[0]->CreateItem(QStringLiteral("colX")), EGridError);

    namespace R = UPlantafel::GridViewCustomDS;
    auto count = [] {
        int n = 0;
        for (const auto& v : R::RegisteredViews())
            n += v.Description == QStringLiteral("Plantafel View") ? 1 : 0;
        return n;
    };
    // The loaded package registered the view once; further start-ups are counted and
    // only the last shut-down removes it.
    EXPECT_EQ(count(), 1);
    EXPECT_NE(ClassRegistry::FindClass(QStringLiteral("TQorGridViewCustomDS")), nullptr);
    R::PackageStartup();
    R::PackageStartup();
    EXPECT_EQ(count(), 1);
    R::PackageShutdown();
    R::PackageShutdown();
    EXPECT_EQ(count(), 1);
    EXPECT_NE(ClassRegistry::FindClass(QStringLiteral("TQorGridViewCustomDS")), nullptr);
    R::PackageShutdown(); // the package's own
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(ClassRegistry::FindClass(QStringLiteral("TQorGridViewCustomDS")), nullptr);
    R::PackageStartup(); // back for the package's finalisation
    std::unique_ptr<QObject> made(ClassRegistry::Create(QStringLiteral("TQorGridViewCustomDS")));
    EXPECT_NE(qobject_cast<TQorGridViewCustomDS*>(made.get()), nullptr);
}

TEST_F(PlanningBoardViewTest, LayoutsPerUserAndForEverybody)
{
    TQorGridViewCustomDS& v = *views[0];
    AddColumns(v);
    v.SetCustomDataSource(board->AddSubViewDataSource(QStringLiteral("G"), 7));
    // Stored under the component name when no save name is set.
    EXPECT_EQ(v.GetLayoutSaveName(), "tvRes7");
    CurrentRights().DoAdmin(true);
    v.ColumnByName(QStringLiteral("colHours"))->Width = 150;
    v.SaveLayout(true, true);
    CurrentRights().DoAdmin(false);
    EXPECT_EQ(v._LoadetGridLayout(), "Global");
    EXPECT_EQ(Rows("il_group = 'TPlanningTestForm' AND il_item = 'tvRes7' AND gl_minr IS NULL AND NOT gl_deleted"), 1);
    // Exactly the global state after taking the current layout as loaded.
    v.UpdateLoadetGridLayoutDataWithCurrent();
    EXPECT_EQ(v.GetLayoutState(), TQorGridViewCustomDS::TLayoutState(TQorGridViewCustomDS::glsGlobalLayout));
    // A change of the view shows as modified.
    v.ColumnByName(QStringLiteral("colHours"))->Width = 80;
    EXPECT_TRUE(v.GetLayoutState().testFlag(TQorGridViewCustomDS::glsModifiedLayout));

    // A private load without a private row falls back to the global one.
    EXPECT_TRUE(v.LoadLayout(false, false));
    EXPECT_EQ(v._LoadetGridLayout(), "Global");
    EXPECT_EQ(v.ColumnByName(QStringLiteral("colHours"))->Width, 150);

    // A private layout of employee 7.
    v.ColumnByName(QStringLiteral("colHours"))->Width = 90;
    v.SaveLayout(false, true);
    EXPECT_EQ(Rows("gl_minr = 7"), 1);
    v.ColumnByName(QStringLiteral("colHours"))->Width = 10;
    EXPECT_TRUE(v.LoadLayout(false, false));
    EXPECT_EQ(v._LoadetGridLayout(), "Local");
    EXPECT_EQ(v.ColumnByName(QStringLiteral("colHours"))->Width, 90);
    EXPECT_EQ(v.GetLayoutState(), TQorGridViewCustomDS::TLayoutState(TQorGridViewCustomDS::glsUserLayout));

    // Deleting the global layout keeps its row, marked; a later save revives it.
    CurrentRights().DoAdmin(true);
    v.DeleteLayout(true, true);
    EXPECT_EQ(Rows("gl_minr IS NULL AND gl_deleted"), 1);
    EXPECT_TRUE(v._LoadetGridLayout().isEmpty());
    v.SaveLayout(true, true);
    EXPECT_EQ(Rows("gl_minr IS NULL AND NOT gl_deleted"), 1);
    EXPECT_EQ(Rows("gl_minr IS NULL"), 1);
    CurrentRights().DoAdmin(false);
    // The private row is deleted for good.
    v.DeleteLayout(false, true);
    EXPECT_EQ(Rows("gl_minr = 7"), 0);
    // A non-administrator may neither save nor delete the layout for everybody.
    EXPECT_THROW(v.SaveLayout(true, true), Exception);
    EXPECT_THROW(v.DeleteLayout(true, true), Exception);
    EXPECT_EQ(Rows("gl_minr IS NULL AND NOT gl_deleted"), 1);

    // The name overloads work under another name and restore the save name.
    v._LayoutSaveName = QStringLiteral("");
    v.SaveLayout(false, true, QStringLiteral("other"));
    EXPECT_EQ(v._LayoutSaveName, "");
    EXPECT_EQ(Rows("il_item = 'other' AND gl_minr = 7"), 1);
}

TEST_F(PlanningBoardViewTest, ResetFieldsShowsOnlyNamedDataColumnsInCreationOrder)
{
    TQorGridViewCustomDS& v = *views[0];
    AddColumns(v);
    v.CreateItem(QStringLiteral("colNoName"));
    v.ColumnByName(QStringLiteral("colWeek"))->Visible = false;
    v.ColumnByName(QStringLiteral("colHours"))->ColIndex = 7;
    EXPECT_FALSE(v.LoadLayout(false, true));
    QStringList visible;
    for (int i = 0; i < v.ColumnCount(); ++i) {
        EXPECT_EQ(v.Column(i).ColIndex, i);
        if (v.Column(i).Visible)
            visible << v.Column(i).Name;
    }
    EXPECT_EQ(visible, (QStringList{"colWeek", "colEntity", "colHours"}));
}

TEST_F(PlanningBoardViewTest, StoredBytesRoundTripAndUnreadableBytesChangeNothing)
{
    TQorGridViewCustomDS& v = *views[0];
    AddColumns(v);
    QJsonObject o = QJsonDocument::fromJson(v.GetLayoutData()).object();
    // A column in no band ends up in the first band.
    QJsonArray columns = o.value(u"columns").toArray();
    QJsonObject first = columns[0].toObject();
    first[QStringLiteral("band")] = -1;
    first[QStringLiteral("width")] = 66;
    columns[0] = first;
    o[QStringLiteral("columns")] = columns;
    TQorGridViewCustomDS& w = *views[1];
    w.SetLayoutData(QJsonDocument(o).toJson());
    ASSERT_EQ(w.ColumnCount(), 4);
    EXPECT_EQ(w.Column(0).BandIndex, 0);
    EXPECT_EQ(w.Column(0).Width, 66);
    // The bindings came along.
    ASSERT_NE(w.DataBinding(3), nullptr);
    EXPECT_EQ(w.DataBinding(3)->FieldKind, TQorGridItemCustomDSFieldKind::Aggregate);
    EXPECT_EQ(w.DataBinding(3)->AggExpression, "Sum(ti_hours)");
    EXPECT_EQ(w.DataBinding(3)->AggGroupingLevel, ptfldWeek);
    EXPECT_EQ(w.DataBinding(2)->DisplayFormat, "0.00");

    const QByteArray before = v.GetLayoutData();
    for (const char* bad : {"{{{", "[1,2]", R"({"format":"other"})",
                            R"({"bindings":[{"column":"colHours","fieldKind":"nonsense","aggGroupingLevel":"ptfldWeek"}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(v.SetLayoutData(QByteArray(bad)), Exception);
        EXPECT_EQ(v.GetLayoutData(), before);
    }
    // Unreadable bytes in the store: the load raises with its step and leaves the view.
    CurrentRights().DoAdmin(true);
    v.SaveLayout(true, true);
    CurrentRights().DoAdmin(false);
    Exec("UPDATE gridlayout SET gl_layout = '\\x7b7b7b'::bytea");
    TQorGridLayoutStore::Reload();
    try {
        v.LoadLayout(true, false);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(".LoadLayout")) << e.Message().toStdString();
    }
    EXPECT_EQ(v.GetLayoutData(), before);
}

TEST_F(PlanningBoardViewTest, APrivateSaveWithoutEmployeeNumberWritesNothing)
{
    TQorGridViewCustomDS& v = *views[0];
    AddColumns(v);
    Exec("DELETE FROM llv");
    ResetCurrentUser();
    answers.Then(1);
    EXPECT_THROW(v.SaveLayout(false, true), EAbort);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.startsWith(
        QStringLiteral("Benutzer ohne Login können keine privaten Filter/Layouts anlegen.\r\n")));
    EXPECT_TRUE(answers.shown[0].Text.contains(QStringLiteral(".GridLayoutSave\r\nCurrentUser: LoginName=")));
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(v._LoadetGridLayout().isEmpty());
}

TEST_F(PlanningBoardViewTest, TheStateComparesWithTheAppliedRowNotAnotherUsers)
{
    TQorGridViewCustomDS& v = *views[0];
    AddColumns(v);
    // Another user's private layout with other bytes.
    v.ColumnByName(QStringLiteral("colHours"))->Width = 150;
    const QByteArray othersBytes = v.GetLayoutData();
    v.ColumnByName(QStringLiteral("colHours"))->Width = 100;
    Exec("INSERT INTO llv (ll_minr, ll_ad_krz, ll_db_usename) VALUES (8, 'OT', 'someone_else')");
    auto q = dm->GetQorDatabase().ExecSql(
        QStringLiteral("INSERT INTO gridlayout (gl_item, gl_minr, gl_layout) "
                       "VALUES (itemlist_getitem('GridLayout', 'TPlanningTestForm', 'tvRes7'), 8, :b)"),
        {othersBytes});
    (void)q;
    TQorGridLayoutStore::Reload();
    // Employee 7 has saved and loaded its own layout: unchanged, whatever employee 8 keeps.
    v.SaveLayout(false, true);
    EXPECT_EQ(v.GetLayoutState(), TQorGridViewCustomDS::TLayoutState(TQorGridViewCustomDS::glsUserLayout));
}
