// The page control: tab captions from text numbers at the first paint, the font rule, tab
// positions, the remembered page per user in the real store, tab colours and images of the
// filled states (from a state, a data source and a grid), the registration of data links
// and filter handlers, the focus on page change and the page-change events while loading.
#include "tests/pagecontrol/PageControlFixture.h"

#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/Controls/QorControls.Labels.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/data/ClientDataSet.h"
#include "platform/stream/FormStream.h"
#include "platform/widgets/TabBar.h"

#include <QApplication>
#include <QTest>
#include <QLineEdit>

namespace {

// The asterisk is the fallback that shows a number was not found.
QString text(int nr)
{
    return TavrinCommon::makeText(nr, QStringLiteral("*"));
}

TEST_F(PageControlTest, TabCaptionsComeFromTextNumbersAtTheFirstPaint)
{
    struct Case
    {
        bool autoHotKey;
        QStringList expected;
    };
    // The hot key digit is the page position, not a count of numbered sheets: the third page gets
    // &3 although the second has no text number. A caption set by hand gets no digit.
    const Case cases[] = {
        {true, {"&1 " + text(100), "Entwurf", "&3 " + text(200)}},
        {false, {text(100), "Entwurf", text(200)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoHotKey);
        TQorPageControl2* pc = pageControl({"tsKopf", "tsEntwurf", "tsPos"});
        pc->Set_AutoHotKey(c.autoHotKey);
        sheet(pc, 0)->Set_TextNr(100);
        sheet(pc, 1)->SetCaption("Entwurf");
        sheet(pc, 2)->Set_TextNr(200);
        EXPECT_FALSE(pc->Painted());
        // grab() renders the control into a pixmap, which triggers the first paint without showing
        // the form.
        pc->grab();
        EXPECT_TRUE(pc->Painted());
        QStringList captions;
        for (int i = 0; i < pc->PageCount(); ++i) {
            captions << pc->Page(i)->Caption();
            EXPECT_EQ(pc->tabText(i), pc->Page(i)->Caption());
        }
        EXPECT_EQ(captions, c.expected);
        // Guards the comparison above: if the text were missing, both sides could hold the
        // asterisk and still agree.
        EXPECT_NE(text(100), QStringLiteral("*"));
        delete pc;
    }
}

// A tag serves as a text number where _TextNr is 0. At run time the tag keeps its 5 and only the
// caption changes; in the designer the 5 moves to _TextNr and the tag drops to 0.
TEST_F(PageControlTest, TagCaptionsAtRunTimeMoveToTextNrInTheDesigner)
{
    TQorPageControl2* run = pageControl({"tsA", "tsB"}, "pcRun");
    Components::SetTag(sheet(run, 1), 5);
    run->grab();
    EXPECT_EQ(run->Page(1)->Caption(), "&2 " + text(5));
    EXPECT_EQ(sheet(run, 1)->_TextNr(), 0);
    EXPECT_EQ(Components::Tag(sheet(run, 1)), 5);

    TQorPageControl2* design = pageControl({"tsA", "tsB"}, "pcDesign");
    // Set before grab(), because the first paint decides between the two ways of treating the tag.
    Components::IncludeState(design, Components::csDesigning);
    Components::SetTag(sheet(design, 1), 5);
    design->grab();
    EXPECT_EQ(sheet(design, 1)->_TextNr(), 5);
    EXPECT_EQ(Components::Tag(sheet(design, 1)), 0);
}

TEST_F(PageControlTest, FirstPaintKeepsArialAndReplacesOtherFonts)
{
    const QFont label = QorDBControls::QorLabelFont();
    struct Case
    {
        const char* family;
        int size;
        QString expectedFamily;
        int expectedSize;
    };
    // The family is compared without regard to case, so "arial" at 10 points survives unchanged.
    // Tahoma loses both its family and its 12 points.
    const Case cases[] = {{"Arial", 12, "Arial", 12}, {"Tahoma", 12, label.family(), 9}, {"arial", 10, "arial", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        TQorPageControl2* pc = pageControl({"tsA"});
        QFont f(QString::fromLatin1(c.family));
        f.setPointSize(c.size);
        pc->SetFont(f);
        pc->grab();
        EXPECT_EQ(pc->font().family(), c.expectedFamily);
        EXPECT_EQ(pc->font().pointSize(), c.expectedSize);
        delete pc;
    }
}

// Both controls get the same Arial 12, which the font rule would keep. Only the one on the assist
// part ends up with the parent's font, so the form's class takes precedence over the Arial rule.
TEST_F(PageControlTest, PagesOfAnAssistPartTakeTheFormsFont)
{
    TAssistPartForm assist;
    // The form on the stack is the parent and deletes the control when the test ends.
    TQorPageControl2* pc = new TQorPageControl2(&assist);
    new TQorTabSheet(pc);
    TQorPageControl2* plain = pageControl({"tsA"});
    QFont arial("Arial");
    arial.setPointSize(12);
    pc->SetFont(arial);
    plain->SetFont(arial);
    pc->grab();
    plain->grab();
    EXPECT_TRUE(pc->ParentFont());
    EXPECT_FALSE(plain->ParentFont());
}

TEST_F(PageControlTest, ConstructionDefaultsAndStoredProperties)
{
    TQorPageControl2* pc = pageControl({"tsA", "tsB"});
    const QFont label = QorDBControls::QorLabelFont();
    // The point size is compared with the label font rather than a literal, so the check follows a
    // change of that font.
    EXPECT_EQ(pc->font().pointSize(), label.pointSize() + 1);
    EXPECT_EQ(pc->Images(), images.get());
    EXPECT_FALSE(pc->Focusable());
    EXPECT_FALSE(pc->TabStop());
    EXPECT_TRUE(pc->_AutoHotKey());
    EXPECT_TRUE(pc->GetActivePageBold());
    // The expected style depends on the global skin switch: 9 for values up to 0, 11 above.
    EXPECT_EQ(pc->Style(), QorDBControls::UseSkin <= 0 ? 9 : 11);
    // The font is stored only when it differs from the label font one point larger.
    EXPECT_FALSE(StoredCondition::IsStored(pc, "Font"));
    // Starts from the control's own font so that bold is the single difference; this alone must
    // make the font stored.
    QFont bold = pc->font();
    bold.setBold(true);
    pc->SetFont(bold);
    EXPECT_TRUE(StoredCondition::IsStored(pc, "Font"));
    // With the parent's font in use there is nothing of its own to store, even after a font was
    // set by hand.
    pc->SetParentFont(true);
    EXPECT_FALSE(StoredCondition::IsStored(pc, "Font"));

    // The active page is stored only without a start page.
    pc->SetActivePageIndex(1);
    EXPECT_TRUE(StoredCondition::IsStored(pc, "_ActivePage"));
    // Setting a start page also activates it at once: page 1 was active and page 0 is now. From
    // here on the start page is stored in place of the active page.
    pc->Set_ActivePageOnStartup(pc->Page(0));
    EXPECT_EQ(pc->ActivePage(), pc->Page(0));
    EXPECT_FALSE(StoredCondition::IsStored(pc, "_ActivePage"));
    EXPECT_TRUE(StoredCondition::IsStored(pc, "_ActivePageOnStartup"));

    // tpLeft turns top-to-bottom text on, any other position off.
    pc->Set_TabPosition(TKitPageControl::tpLeft);
    EXPECT_TRUE(pc->Options() & TKitPageControl::pcoTopToBottomText);
    EXPECT_EQ(pc->tabPosition(), QTabWidget::West);
    // tpLeft has just switched the option on, so this step shows that it is switched off again.
    // For tpRight it must merely stay off.
    pc->Set_TabPosition(TKitPageControl::tpTop);
    EXPECT_FALSE(pc->Options() & TKitPageControl::pcoTopToBottomText);
    pc->Set_TabPosition(TKitPageControl::tpRight);
    EXPECT_EQ(pc->tabPosition(), QTabWidget::East);
    EXPECT_FALSE(pc->Options() & TKitPageControl::pcoTopToBottomText);
}

TEST_F(PageControlTest, ActiveTabIsBoldWhileAskedFor)
{
    TQorPageControl2* pc = pageControl({"tsA", "tsB"});
    pc->SetActivePageIndex(1);
    // Bold is the default; the tab bar follows each later change of the property at once, with no
    // paint in between.
    EXPECT_TRUE(pc->KitTabBar()->BoldActiveTab());
    pc->SetActivePageBold(false);
    EXPECT_FALSE(pc->KitTabBar()->BoldActiveTab());
    pc->SetActivePageBold(true);
    EXPECT_TRUE(pc->KitTabBar()->BoldActiveTab());
}

TEST_F(PageControlTest, RememberedPageIsRestoredOnlyWhenItNamesAVisiblePage)
{
    struct Case
    {
        QString stored;
        int expected; // the active index after loading; the control starts on page 3
    };
    // A name matches without regard to case, so TSB finds tsB, and a number is taken as an index,
    // so 2 gives page 2. The value 0 leaves the page alone, as do negative numbers, unknown names
    // and an empty value. The hidden page is refused both by name and by its index 4.
    const Case cases[] = {
        {"TSB", 1}, {"2", 2}, {"0", 3}, {"-1", 3}, {"abc", 3}, {"tsHidden", 3}, {"4", 3}, {"", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        TQorPageControl2* pc = pageControl({"tsA", "tsB", "tsC", "tsD", "tsHidden"});
        pc->Page(4)->SetTabVisible(false);
        pc->Set_ActivePageByUser(true);
        // Page 3 is the answer for "nothing loaded", so the cases that do load have to end on
        // another page.
        pc->SetActivePageIndex(3);
        // The key joins the form's class name and the control's name. It is the same in each
        // round, so a round overwrites the value of the one before.
        EXPECT_EQ(pc->UserPageKey(), "TPageForm.pcMain_ActivePage");
        TavrinCommon::SaveLastVal(pc->UserPageKey(), c.stored);
        pc->LoadUserPage();
        EXPECT_EQ(pc->ActivePageIndex(), c.expected);
        delete pc;
    }

    // Hidden tabs load nothing; without _ActivePageByUser nothing is loaded either.
    TQorPageControl2* pc = pageControl({"tsA", "tsB"});
    // Saved directly under the key, which works while _ActivePageByUser is still off.
    TavrinCommon::SaveLastVal(pc->UserPageKey(), "tsB");
    pc->Set_ActivePageByUser(true);
    pc->SetHideTabs(true);
    pc->LoadUserPage();
    EXPECT_EQ(pc->ActivePageIndex(), 0);
    pc->SetHideTabs(false);
    pc->Set_ActivePageByUser(false);
    pc->LoadUserPage();
    EXPECT_EQ(pc->ActivePageIndex(), 0);
    // With both obstacles gone the same stored value now works, which shows that the two earlier
    // loads were held back by the switches and not by a bad value.
    pc->Set_ActivePageByUser(true);
    pc->LoadUserPage();
    EXPECT_EQ(pc->ActivePageIndex(), 1);
}

TEST_F(PageControlTest, SavedPageIsTheNameOrTheIndexOfAnUnnamedPage)
{
    // The fourth sheet has no name, so its page can be saved only by its index, 3.
    TQorPageControl2* pc = pageControl({"tsA", "tsB", "tsC", ""});
    const QString key = pc->UserPageKey();
    pc->SaveUserPage(); // off: nothing stored
    EXPECT_FALSE(TavrinCommon::ExistsLastVal(key));
    pc->Set_ActivePageByUser(true);
    pc->SetActivePageIndex(3);
    pc->SaveUserPage();
    // Reads the table itself, so the check does not depend on LoadLastVal().
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT lv_value FROM lastvalues WHERE lv_key = '%1'").arg(key)).toString(), "3");
    pc->SetActivePageIndex(1);
    pc->SaveUserPage();
    EXPECT_EQ(TavrinCommon::LoadLastVal(key), "tsB");

    // The round trip in any order and repeatedly.
    delete pc;
    // The same form class and control name give the same key, so this control finds the tsB saved
    // by the deleted one.
    TQorPageControl2* other = pageControl({"tsA", "tsB", "tsC", ""});
    other->Set_ActivePageByUser(true);
    other->LoadUserPage();
    other->LoadUserPage();
    EXPECT_EQ(other->ActivePageIndex(), 1);
}

TEST_F(PageControlTest, StateColoursAndImagesInBothInputModes)
{
    TQorPageControl2* pc = pageControl({"tsA"});
    TQorTabSheet* ts = sheet(pc, 0);
    const QColor grey(200, 200, 200);
    const QColor highlight(247, 182, 166);
    struct Case
    {
        TQorComponentFilledState state;
        bool inputMode;
        QColor color; // invalid: the control's own colour (plain tab)
        int image;
        bool result;
    };
    // The state picks the colour and the return value, the input mode only the image. Checked and
    // grayed share the grey and differ in the image, 28 against 259. Unchecked is the one state
    // that returns false, and it removes the tab colour.
    const Case cases[] = {
        {filled_checked_highlight, false, highlight, 2, true}, {filled_checked, false, grey, 28, true},
        {filled_checked_grayed, false, grey, 259, true},       {filled_unchecked, false, QColor(), 258, false},
        {filled_checked_highlight, true, highlight, 284, true}, {filled_checked, true, grey, 285, true},
        {filled_checked_grayed, true, grey, 287, true},         {filled_unchecked, true, QColor(), 286, false},
    };
    for (const Case& c : cases) {
        // Packs the state and the mode into one number, with the last digit 1 in input mode.
        SCOPED_TRACE(int(c.state) * 10 + c.inputMode);
        ts->Set_ImageInputMode(c.inputMode);
        EXPECT_EQ(pc->SetPageColor(ts, c.state), c.result);
        EXPECT_EQ(pc->KitTabBar()->TabColor(0), c.color);
        EXPECT_EQ(ts->ImageIndex(), c.image);
        EXPECT_EQ(pc->KitTabBar()->TabImageIndex(0), c.image);
    }
    // The last case was unchecked, so the sheet is back to the control's colour.
    EXPECT_EQ(ts->Color(), pc->Color());

    // The state of the edits on the page.
    TClientDataSet cds;
    cds.FieldDefs().Add("name", ftString, 20);
    cds.CreateDataSet();
    TDataSource ds;
    ds.SetDataSet(&cds);
    // The edit is a child of the sheet, which is how the overload without a state finds it.
    auto* edit = new TQorDBEdit(ts);
    edit->SetDataSource(&ds);
    edit->SetDataField("name");
    ts->Set_ImageInputMode(false);
    // The dataset has no record yet, so the edit is empty and the sheet counts as unfilled.
    EXPECT_FALSE(pc->SetPageColor(ts));
    cds.AppendRecord({"Meier"});
    EXPECT_TRUE(pc->SetPageColor(ts));
    EXPECT_EQ(ts->ImageIndex(), 28);
    delete edit;

    // Filled and red flags.
    EXPECT_TRUE(pc->SetPageColor(ts, true, true));
    EXPECT_EQ(pc->KitTabBar()->TabColor(0), highlight);
    // Red has no effect on its own; a sheet that is not filled stays unchecked.
    EXPECT_FALSE(pc->SetPageColor(ts, false, true));

    // Without _AutoCheckState the colour changes and the designed image stays.
    ts->Set_AutoCheckState(false);
    ts->SetImageIndex(12);
    EXPECT_TRUE(pc->SetPageColor(ts, true, false));
    EXPECT_EQ(ts->Color(), TQorPageControl2::ColorChecked);
    EXPECT_EQ(ts->ImageIndex(), 12);

    // ClearPageColors: the control's colour and the unchecked image of self-checking sheets.
    ts->Set_AutoCheckState(true);
    // Gives the sheet a colour and an image first, so that clearing has something to undo.
    pc->SetPageColor(ts, filled_checked);
    pc->ClearPageColors();
    EXPECT_EQ(ts->Color(), pc->Color());
    EXPECT_EQ(ts->ImageIndex(), 258);
    // The cleared image follows the input mode: 258 without it, 286 with it, the same pair as for
    // unchecked in the table above.
    ts->Set_ImageInputMode(true);
    pc->SetPageColor(ts, filled_checked);
    pc->ClearPageColors();
    EXPECT_EQ(ts->ImageIndex(), 286);
}

TEST_F(PageControlTest, ColourFromADataSourceAndFromAGrid)
{
    TQorPageControl2* pc = pageControl({"tsA", "tsB"});
    TQorTabSheet* ts = sheet(pc, 0);
    TClientDataSet cds;
    cds.FieldDefs().Add("nr", ftInteger);
    cds.CreateDataSet();
    TDataSource ds;
    ds.SetDataSet(&cds);
    // The cast chooses the data source overload, since a bare nullptr would fit other pointer
    // types too. A null source counts as unfilled and raises no error.
    EXPECT_FALSE(pc->SetPageColor(ts, static_cast<TDataSource*>(nullptr), false));
    EXPECT_FALSE(pc->SetPageColor(ts, &ds, false));
    for (int i = 0; i < 10; ++i)
        cds.AppendRecord({i});
    EXPECT_TRUE(pc->SetPageColor(ts, &ds, false));
    EXPECT_EQ(ts->ImageIndex(), 28);
    // The ten records are still there, but a disabled source counts as having none.
    ds.SetEnabled(false);
    EXPECT_FALSE(pc->SetPageColor(ts, &ds, false));
    ds.SetEnabled(true);

    // A grid whose view shows 10 records, all filtered away: grey, image 259.
    auto* grid = new TQorDBGrid2(pc->Page(1));
    auto* view = new TQorGridView();
    view->SetName("tvList");
    view->SetDataSource(&ds);
    view->CreateAllColumns();
    grid->AddView(view);
    EXPECT_TRUE(pc->SetPageColor(ts, grid, false));
    EXPECT_EQ(ts->ImageIndex(), 28);
    // The records hold 0 to 9, so a filter on 99 matches none of them while the dataset stays
    // filled.
    view->DataController().Filter().AddItem("nr", TGridFilterOperator::Equal, 99);
    EXPECT_TRUE(pc->SetPageColor(ts, grid, false));
    EXPECT_EQ(ts->ImageIndex(), 259);
    EXPECT_EQ(ts->Color(), TQorPageControl2::ColorChecked);
    // The highlight flag outranks the filter: the rows are still hidden, yet the image is 2
    // instead of 259.
    EXPECT_TRUE(pc->SetPageColor(ts, grid, true));
    EXPECT_EQ(ts->ImageIndex(), 2);
    // Without records the sheet is unchecked although the filter is still set, so the dataset is
    // what decides between filled and unfilled.
    cds.EmptyDataSet();
    EXPECT_FALSE(pc->SetPageColor(ts, grid, false));
    EXPECT_EQ(ts->ImageIndex(), 258);

    // A view that is no data-bound banded view: an invalid-cast error naming its class.
    auto* other = new TQorDBGrid2(pc->Page(1));
    auto* plain = new QWidget();
    plain->setObjectName("plainView");
    other->AddView(plain);
    // Written as try and catch because the message is checked as well as the type.
    try {
        pc->SetPageColor(ts, other, false);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidCast& e) {
        EXPECT_TRUE(e.Message().contains("QWidget")) << e.Message().toStdString();
    }
}

TEST_F(PageControlTest, BusinessDataSourceCountsOnlyWhenItsRowMatchesTheKey)
{
    db.exec("CREATE TABLE art (dbrid serial PRIMARY KEY, ak_nr varchar(20) NOT NULL UNIQUE, ak_bez varchar(80))");
    db.exec("INSERT INTO art (ak_nr, ak_bez) VALUES ('A1', 'Schraube'), ('A2', 'Mutter')");
    TQorPageControl2* pc = pageControl({"tsA"});
    TQorTabSheet* ts = sheet(pc, 0);
    TQorClass2 art;
    art.setObjectName("Art");
    art.FSetSqlTable("art");
    art.BuildSQLImmediatly("art.*", "art", "ak_nr = :ak_nr", "ak_nr");
    // Ties the first search parameter to the ak_nr field, so the row found can be compared with
    // the key searched for.
    art.SetFieldIsParam(0, "ak_nr");
    // No search has run yet, so there is no row to count.
    EXPECT_FALSE(pc->SetPageColor(ts, &art, false));
    ASSERT_TRUE(art.Search({"A1"}));
    EXPECT_TRUE(pc->SetPageColor(ts, &art, true));
    EXPECT_EQ(ts->ImageIndex(), 2);
    // A failed search takes the sheet back to unchecked, although A1 was found just before.
    EXPECT_FALSE(art.Search({"NOPE"}));
    EXPECT_FALSE(pc->SetPageColor(ts, &art, false));
    EXPECT_EQ(ts->ImageIndex(), 258);
}

TEST_F(PageControlTest, RegisterDataChangeEventLinksEachSourceOnce)
{
    // The registration writes its record at debug level. TearDown restores the previous level.
    TTavrinLog::FCurrentLogLevel = pllDebug;
    TQorPageControl2* pc = pageControl({"tsKopf", "tsRahmen"});
    TClientDataSet head, rows;
    for (TClientDataSet* c : {&head, &rows}) {
        c->FieldDefs().Add("nr", ftInteger);
        c->CreateDataSet();
    }
    TDataSource dsHead, dsRows;
    dsHead.setObjectName("dsHead");
    dsRows.setObjectName("dsRows");
    dsHead.SetDataSet(&head);
    dsRows.SetDataSet(&rows);
    // The panel puts the edit one level below the sheet, so the search has to descend into child
    // widgets.
    auto* panel = new QWidget(pc->Page(0));
    auto* edit = new TQorDBEdit(panel);
    edit->SetDataSource(&dsHead);
    edit->SetDataField("nr");
    // Uses the same source as the first edit and must not produce a second link.
    auto* second = new TQorDBEdit(pc->Page(0));
    second->SetDataSource(&dsHead);
    auto* grid = new TQorDBGrid2(pc->Page(0));
    auto* view = new TQorGridView();
    view->SetName("tvRows");
    view->SetDataSource(&dsRows);
    view->CreateAllColumns();
    grid->AddView(view);

    // Frames: the four register frames and dashboard frames are searched for sources,
    // other frames not; only dashboard frames for grid views.
    TClientDataSet inFrames;
    inFrames.FieldDefs().Add("nr", ftInteger);
    inFrames.CreateDataSet();
    TDataSource dsRegister, dsDashboard, dsOther;
    dsRegister.setObjectName("dsRegister");
    dsDashboard.setObjectName("dsDashboard");
    dsOther.setObjectName("dsOther");
    // One dataset is enough here, because links are told apart by their source.
    for (TDataSource* d : {&dsRegister, &dsDashboard, &dsOther})
        d->SetDataSet(&inFrames);
    auto frameWith = [&](TFrame* frame, TDataSource* d) {
        auto* e = new TQorDBEdit(frame);
        e->SetDataSource(d);
        e->SetDataField("nr");
    };
    auto* registerFrame = new TFrameF2Register(nullptr, pc->Page(1));
    frameWith(registerFrame, &dsRegister);
    auto* dashboard = new TDashboardTestFrame(nullptr, pc->Page(1));
    frameWith(dashboard, &dsDashboard);
    frameWith(new TFrame(nullptr, pc->Page(1)), &dsOther);
    auto* dashGrid = new TQorDBGrid2(dashboard);
    auto* dashView = new TQorGridView();
    dashView->SetName("tvDash");
    // dsRows is already used on the first page. It is linked here again, since a source is linked
    // once per sheet and not once per control.
    dashView->SetDataSource(&dsRows);
    dashView->CreateAllColumns();
    dashGrid->AddView(dashView);
    // Its source is linked through the edit in the same frame. The view itself must stay without a
    // filter handler, which is checked further down.
    auto* registerGrid = new TQorDBGrid2(registerFrame);
    auto* registerView = new TQorGridView();
    registerView->SetName("tvRegister");
    registerView->SetDataSource(&dsRegister);
    registerView->CreateAllColumns();
    registerGrid->AddView(registerView);

    pc->RegisterDataChangeEvent();
    TQorTabSheet* ts = sheet(pc, 0);
    // Stops the test here on a wrong count, since the next lines index into the links.
    ASSERT_EQ(ts->NavLinks.Count(), 2);
    EXPECT_EQ(ts->NavLinks[0]->DataSource(), &dsHead);
    EXPECT_EQ(ts->NavLinks[1]->DataSource(), &dsRows);
    EXPECT_TRUE(ts->NavLinks[0]->VisualControl);
    QList<TDataSource*> framed;
    for (TQorTabSheetDataLink* l : sheet(pc, 1)->NavLinks.Items())
        framed << l->DataSource();
    // The links keep the order in which the sources were found; dsOther from the plain frame is
    // missing.
    EXPECT_EQ(framed, (QList<TDataSource*>{&dsRegister, &dsDashboard, &dsRows}));
    ASSERT_EQ(logged(pllDebug).size(), 1);
    // Every line ends with CR LF; the log writer drops the record's trailing line break.
    EXPECT_EQ(logged(pllDebug).first(), "TQorPageControl2.RegisterDataChangeEvent\r\n*tsKopf\r\n dsHead\r\n dsRows\r\n"
                                        "*tsRahmen\r\n dsRegister\r\n dsDashboard\r\n dsRows");

    // A second call finds the existing links and adds none, so its record lists the sheets without
    // any source.
    pc->RegisterDataChangeEvent();
    EXPECT_EQ(ts->NavLinks.Count(), 2);
    EXPECT_EQ(logged(pllDebug).last(), "TQorPageControl2.RegisterDataChangeEvent\r\n*tsKopf\r\n*tsRahmen");
    EXPECT_EQ(sheet(pc, 1)->NavLinks.Count(), 3);

    // The dashboard frame's view reports its filter changes to its sheet, the register
    // frame's view does not.
    sheet(pc, 1)->SetImageIndex(7);
    registerView->DataController().Filter().AddItem("nr", TGridFilterOperator::Equal, 99);
    EXPECT_EQ(sheet(pc, 1)->ImageIndex(), 7);
    dashView->DataController().Filter().AddItem("nr", TGridFilterOperator::Equal, 99);
    EXPECT_NE(sheet(pc, 1)->ImageIndex(), 7);

    // The view's filter change recolours the sheet.
    for (int i = 0; i < 3; ++i)
        rows.AppendRecord({i});
    // No SetPageColor() was called here; appending the records reached the sheet through its data
    // link.
    EXPECT_EQ(ts->ImageIndex(), 28);
    view->DataController().Filter().AddItem("nr", TGridFilterOperator::Equal, 99);
    EXPECT_EQ(ts->ImageIndex(), 259);
    view->DataController().Filter().Clear();
    EXPECT_EQ(ts->ImageIndex(), 28);
}

TEST_F(PageControlTest, ChangeMovesTheFocusIntoTheNewPage)
{
    TQorPageControl2* pc = pageControl({"tsEdit", "tsLabels", "tsTwo"});
    pc->Set_AutoFocusOnTabChange(true);
    auto* first = new QLineEdit(pc->Page(0));
    // A label takes no focus, so on this page the focus is expected to land on the page itself.
    new TQorLabel(pc->Page(1));
    auto* noTab = new QLineEdit(pc->Page(2));
    noTab->setObjectName("noTab");
    // This edit comes first but takes the focus by click only, so it must be passed over for the
    // one that can be reached by tab.
    noTab->setFocusPolicy(Qt::ClickFocus);
    auto* tabStop = new QLineEdit(pc->Page(2));
    tabStop->setObjectName("tabStop");
    form->show();
    // Keyboard focus needs a visible and active window; without one focusWidget() would not report
    // the edit.
    QApplication::setActiveWindow(form);
    first->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), first);

    pc->SetActivePageIndex(1);
    EXPECT_EQ(QApplication::focusWidget(), pc->Page(1));
    pc->SetActivePageIndex(2);
    EXPECT_EQ(QApplication::focusWidget(), tabStop);

    form->hide();
}

TEST_F(PageControlTest, NoPageChangeEventsWhileLoading)
{
    TQorPageControl2* pc = pageControl({"tsA", "tsB", "tsC"});
    int changes = 0, changing = 0;
    pc->OnPageChange = [&](QObject*) { ++changes; };
    pc->OnPageChanging = [&](QObject*, TKitTabSheet*, bool&) { ++changing; };
    Components::IncludeState(pc, Components::csLoading);
    pc->SetActivePageIndex(1);
    EXPECT_EQ(pc->ActivePageIndex(), 1);
    // Neither counter goes down, so a sum of 0 means that neither event was raised, although the
    // page did change.
    EXPECT_EQ(changes + changing, 0);
    Components::ExcludeState(pc, Components::csLoading);
    pc->SetActivePageIndex(2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(changing, 1);
    // Replaces the counting handler by a veto, so changing stays at 1 from here on.
    pc->OnPageChanging = [&](QObject*, TKitTabSheet*, bool& allow) { allow = false; };
    pc->SetActivePageIndex(0);
    EXPECT_EQ(pc->ActivePageIndex(), 2);
    // A click on a tab asks as well.
    QTest::mouseClick(pc->KitTabBar(), Qt::LeftButton, {}, pc->KitTabBar()->tabRect(0).center());
    EXPECT_EQ(pc->ActivePageIndex(), 2);
    // Without a handler nobody objects, and the same click now goes through.
    pc->OnPageChanging = nullptr;
    QTest::mouseClick(pc->KitTabBar(), Qt::LeftButton, {}, pc->KitTabBar()->tabRect(0).center());
    EXPECT_EQ(pc->ActivePageIndex(), 0);
    // The move to page 2 and the last click count. The two vetoed attempts raised no change event.
    EXPECT_EQ(changes, 2);
}

TEST_F(PageControlTest, FormTextKeepsPagesStartPageAndSheetSwitches)
{
    auto* pc = new TQorPageControl2(form);
    Components::SetOwner(pc, form);
    Components::SetName(pc, "pcMain");
    const char* names[] = {"tsKopf", "tsPos", "tsNotiz"};
    // The third sheet gets 0, which means no text number.
    const int numbers[] = {100, 200, 0};
    for (int i = 0; i < 3; ++i) {
        auto* s = new TQorTabSheet(form);
        // The form owns the sheets, so they can be looked up by name on the form after reading.
        Components::SetOwner(s, form);
        Components::SetName(s, QString::fromLatin1(names[i]));
        s->SetPageControl(pc);
        s->Set_TextNr(numbers[i]);
    }
    sheet(pc, 2)->Set_ImageInputMode(true);
    pc->Set_ActivePageOnStartup(pc->Page(1));
    pc->Set_TabPosition(TKitPageControl::tpLeft);
    pc->Set_ActivePageByUser(true);

    const QString formText = TFormWriter().Write(form);
    EXPECT_TRUE(formText.contains("object pcMain: TQorPageControl2")) << formText.toStdString();
    EXPECT_TRUE(formText.contains("_ActivePageOnStartup = tsPos")) << formText.toStdString();
    // The blank and equals sign matter: without them _ActivePageOnStartup and _ActivePageByUser
    // would match as well.
    EXPECT_FALSE(formText.contains("_ActivePage =")) << formText.toStdString();
    EXPECT_TRUE(formText.contains("object tsNotiz: TQorTabSheet")) << formText.toStdString();
    EXPECT_TRUE(formText.contains("_TextNr = 200")) << formText.toStdString();
    // The image follows from the sheet's state, so it is not written. The searches cover the whole
    // text, so no object on the form may write a property containing one of these words.
    EXPECT_FALSE(formText.contains("ImageIndex")) << formText.toStdString();
    EXPECT_FALSE(formText.contains("Font")) << formText.toStdString();
    EXPECT_FALSE(formText.contains("_AutoHotKey")) << formText.toStdString();

    TPageForm copy;
    TFormReader reader;
    reader.Read(formText, &copy);
    // Reports each read error with its property name instead of a bare count.
    for (const TReadError& e : reader.Errors())
        ADD_FAILURE() << e.property.toStdString() << ": " << e.message.toStdString();
    auto* pc2 = qobject_cast<TQorPageControl2*>(Components::FindComponent(&copy, "pcMain"));
    ASSERT_NE(pc2, nullptr);
    ASSERT_EQ(pc2->PageCount(), 3);
    EXPECT_EQ(pc2->Page(1), Components::FindComponent(&copy, "tsPos"));
    EXPECT_EQ(pc2->ActivePage(), pc2->Page(1));
    EXPECT_EQ(pc2->_ActivePageOnStartup(), pc2->Page(1));
    EXPECT_EQ(pc2->_TabPosition(), TKitPageControl::tpLeft);
    EXPECT_TRUE(pc2->Options() & TKitPageControl::pcoTopToBottomText);
    EXPECT_TRUE(pc2->_ActivePageByUser());
    EXPECT_EQ(sheet(pc2, 1)->_TextNr(), 200);
    // No grab() comes before this check, so the caption must already be in place after reading,
    // hot key digit included.
    EXPECT_EQ(pc2->Page(1)->Caption(), "&2 " + text(200));
    EXPECT_TRUE(sheet(pc2, 2)->_ImageInputMode());
    // Not in the text, so the image was derived again from the input mode that was read.
    EXPECT_EQ(sheet(pc2, 2)->ImageIndex(), 286);
}

// A descendant replaces the properties class; controls and sheets are created in code.
class TOwnProperties : public TQorTabSheetControlProperties
{
public:
    using TQorTabSheetControlProperties::TQorTabSheetControlProperties;
    // Clears bold for whatever tab is asked about, which makes the replacement visible through the
    // tab bar.
    void DoPrepareTabCanvasFont(int, QFont& font) const override { font.setBold(false); }
};
class TOwnPageControl : public TQorPageControl2
{
public:
    using TQorPageControl2::TQorPageControl2;
    // Returns a factory rather than an object. A virtual call from the base constructor would not
    // reach this override, so the base has to ask for it after construction.
    TPropertiesClass GetPropertiesClass() const override
    {
        return [](TKitPageControl* owner) { return std::make_unique<TOwnProperties>(owner); };
    }
};

TEST_F(PageControlTest, PropertiesClassIsReplaceableAndPagesAreCreatedInCode)
{
    TOwnPageControl pc;
    TKitTabSheet* page = pc.NewPage("eins");
    // NewPage() is declared with the kit's sheet type but has to create the control's own one.
    EXPECT_NE(qobject_cast<TQorTabSheet*>(page), nullptr);
    EXPECT_NE(dynamic_cast<TOwnProperties*>(&pc.Properties()), nullptr);
    // Bold is on by default, so false here proves that the replaced class is really consulted.
    EXPECT_FALSE(pc.KitTabBar()->BoldActiveTab());
    auto* second = new TQorTabSheet(&pc);
    EXPECT_EQ(second->PageIndex(), 1);
    // A new sheet starts with the unchecked image, before any state was set.
    EXPECT_EQ(second->ImageIndex(), 258);
    // Deleting a sheet has to take its page out of the control too.
    delete second;
    EXPECT_EQ(pc.PageCount(), 1);
}

} // namespace
