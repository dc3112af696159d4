// The tab sheet and its data links: state images as the sheet's switches change, the
// caption from a text number, the state recomputed from the data on data events (and not
// while the dataset's controls are disabled), the form's state handler, errors that
// travel with their call-path steps, and the dataset runtime's disabled-state event.
#include "tests/pagecontrol/PageControlFixture.h"

#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "platform/data/ClientDataSet.h"
#include "platform/widgets/TabBar.h"
#include "rtl/UQorRtl.Exception.h"

namespace {

using SheetTest = PageControlTest;

TEST_F(SheetTest, StateImageFollowsTheSheetsSwitches)
{
    TQorPageControl2* pc = pageControl({"tsA"});
    TQorTabSheet* ts = sheet(pc, 0);
    struct Step
    {
        std::function<void()> change;
        int image;
        bool stored;
    };
    const Step steps[] = {
        {[] {}, 258, false},
        {[ts] { ts->Set_ImageInputMode(true); }, 286, false},
        {[ts] { ts->Set_AutoCheckState(false); }, -1, false},
        {[ts] { ts->Set_AutoCheckState(true); }, 286, false},
        {[ts] { ts->Set_ImageInputMode(false); }, 258, false},
        // A designed image survives switching the check off and is stored.
        {[ts] {
             ts->Set_AutoCheckState(false);
             ts->SetImageIndex(12);
         },
         12, true},
        {[ts] { ts->Set_ImageInputMode(true); }, 12, true},
        {[ts] { ts->Set_AutoCheckState(true); }, 286, false},
        {[ts] { ts->Set_AutoCheckState(false); }, -1, false},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        s.change();
        EXPECT_EQ(ts->ImageIndex(), s.image);
        EXPECT_EQ(pc->KitTabBar()->TabImageIndex(0), s.image);
        EXPECT_EQ(StoredCondition::IsStored(ts, "ImageIndex"), s.stored);
    }
}

TEST_F(SheetTest, TextNrCaptionsTheTabWithItsPagePosition)
{
    TQorPageControl2* pc = pageControl({"tsA", "tsB", "tsC"});
    TQorTabSheet* ts = sheet(pc, 2);
    ts->Set_TextNr(500);
    EXPECT_EQ(ts->Caption(), "&3 " + TavrinCommon::makeText(500, "*"));
    EXPECT_EQ(pc->tabText(2), ts->Caption());
    pc->Set_AutoHotKey(false);
    ts->Set_TextNr(200);
    EXPECT_EQ(ts->Caption(), TavrinCommon::makeText(200, "*"));
    ts->Set_TextNr(-4);
    EXPECT_EQ(ts->_TextNr(), 0);
    EXPECT_EQ(ts->Caption(), TavrinCommon::makeText(200, "*")); // 0 leaves the caption alone

    // Without a page control the number waits for the first paint; on another kit page
    // control it is refused.
    TQorTabSheet loose;
    loose.SetCaption("frei");
    loose.Set_TextNr(100);
    EXPECT_EQ(loose._TextNr(), 100);
    EXPECT_EQ(loose.Caption(), "frei");
    TKitPageControl kit;
    loose.SetPageControl(&kit);
    EXPECT_THROW(loose.Set_TextNr(200), EInvalidCast);
    loose.SetPageControl(nullptr);
}

// A page control whose first sheet holds edits over two datasets: "empty" without rows,
// "rows" with the texts given.
struct TTwoSources
{
    TTwoSources(PageControlTest& t, TQorPageControl2* pc)
    {
        for (TClientDataSet* c : {&empty, &rows}) {
            c->FieldDefs().Add("name", ftString, 20);
            c->CreateDataSet();
        }
        dsEmpty.setObjectName("dsEmpty");
        dsRows.setObjectName("dsRows");
        dsEmpty.SetDataSet(&empty);
        dsRows.SetDataSet(&rows);
        sheet = qobject_cast<TQorTabSheet*>(pc->Page(0));
        for (TDataSource* ds : {&dsEmpty, &dsRows}) {
            auto* e = new TQorDBEdit(sheet);
            e->SetDataSource(ds);
            e->SetDataField("name");
        }
        pc->RegisterDataChangeEvent();
        (void)t;
    }
    TClientDataSet empty, rows;
    TDataSource dsEmpty, dsRows;
    TQorTabSheet* sheet = nullptr;
};

TEST_F(SheetTest, LinksRecolourTheSheetFromTheEditsOnIt)
{
    TTavrinLog::FCurrentLogLevel = pllDebugVerbose;
    TQorPageControl2* pc = pageControl({"tsKopf", "tsRest"});
    TTwoSources data(*this, pc);
    ASSERT_EQ(data.sheet->NavLinks.Count(), 2);
    EXPECT_EQ(data.sheet->ImageIndex(), 258);

    data.rows.AppendRecord({"Meier"});
    EXPECT_EQ(data.sheet->ImageIndex(), 28);
    EXPECT_EQ(data.sheet->Color(), TQorPageControl2::ColorChecked);
    // The verbose trace names the call, the link's source, both sources and the state.
    QStringList verbose;
    for (const QString& m : logged(pllDebugVerbose))
        if (m.startsWith("TQorTabSheetDataLink."))
            verbose << m;
    ASSERT_FALSE(verbose.isEmpty());
    const QString last = verbose.last();
    EXPECT_TRUE(last.startsWith("TQorTabSheetDataLink.DataEvent:dsRows State:dsBrowse Empty:False RecordCount:1:dsRows"
                                " ~For TabSheet:tsKopf\r\n"))
        << last.toStdString();
    EXPECT_TRUE(last.contains("DataSource:dsEmpty=False\r\nDataSource:dsRows=True\r\n")) << last.toStdString();
    EXPECT_TRUE(last.endsWith("\r\nfilled_checked")) << last.toStdString();

    data.rows.Edit();
    data.rows.FieldByName("name")->SetAsString("   ");
    data.rows.Post();
    EXPECT_EQ(data.sheet->ImageIndex(), 258);
    EXPECT_EQ(data.sheet->Color(), pc->Color());
    EXPECT_EQ(data.sheet->NavLinks[1]->DataSetRecordsString(), "dsRows State:dsBrowse Empty:False RecordCount:1");
    data.dsRows.SetDataSet(nullptr);
    EXPECT_EQ(data.sheet->NavLinks[1]->DataSetRecordsString(), "dsRows DataSet=NIL");
}

TEST_F(SheetTest, StateHandlerSeesBrowsingDataOnlyAndMayRaiseTheState)
{
    TQorPageControl2* pc = pageControl({"tsKopf"});
    TTwoSources data(*this, pc);
    QList<TDataSet*> seen;
    data.sheet->_OnCheckState = [&](QObject* sender, TDataSet* ds, TQorComponentFilledState& state) {
        EXPECT_EQ(sender, data.sheet);
        seen << ds;
        if (state == filled_checked)
            state = filled_checked_highlight;
    };
    data.rows.AppendRecord({"Meier"});
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), &data.rows);
    EXPECT_EQ(data.sheet->ImageIndex(), 2);
    EXPECT_EQ(pc->KitTabBar()->TabColor(0), QColor(247, 182, 166));

    // While the dataset is edited the handler is not asked; the computed state is painted.
    seen.clear();
    data.rows.Edit();
    data.rows.FieldByName("name")->SetAsString("Schulz");
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(data.sheet->ImageIndex(), 28);
    data.rows.Post();
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_EQ(data.sheet->ImageIndex(), 2);
}

TEST_F(SheetTest, DisabledControlsCheckNothingAndReEnablingChecksOnce)
{
    TQorPageControl2* pc = pageControl({"tsKopf"});
    TTwoSources data(*this, pc);
    for (int i = 0; i < 5; ++i)
        data.rows.AppendRecord({QStringLiteral("n%1").arg(i)});
    int checks = 0;
    data.sheet->_OnCheckState = [&](QObject*, TDataSet*, TQorComponentFilledState&) { ++checks; };
    data.rows.DisableControls();
    data.rows.DisableControls();
    for (data.rows.First(); !data.rows.Eof(); data.rows.Next()) {
    }
    data.rows.EnableControls();
    EXPECT_EQ(checks, 0);
    data.rows.EnableControls();
    EXPECT_EQ(checks, 1);
    data.rows.Prior();
    EXPECT_EQ(checks, 2);
}

TEST_F(SheetTest, CheckCausedByTheStateHandlerDoesNothing)
{
    TQorPageControl2* pc = pageControl({"tsKopf"});
    TTwoSources data(*this, pc);
    for (const char* n : {"a", "b", "c"})
        data.rows.AppendRecord({QString::fromLatin1(n)});
    int calls = 0;
    data.sheet->_OnCheckState = [&](QObject*, TDataSet* ds, TQorComponentFilledState&) {
        ++calls;
        EXPECT_TRUE(data.sheet->NavLinks[1]->FInCheckEvent);
        ds->Prior(); // a scroll of the checked dataset inside the check
    };
    data.rows.Last();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(data.sheet->NavLinks[1]->FInCheckEvent);
    EXPECT_EQ(data.rows.FieldByName("name")->AsString(), "b");
}

// A link that records every event as the data source hands it on.
class TRawLink : public TDataLink
{
public:
    void DataEvent(TDataEvent event, qintptr info) override
    {
        events << QPair<int, qintptr>(event, info);
        TDataLink::DataEvent(event, info);
    }
    void DataSetChanged() override { ++changed; }
    QList<QPair<int, qintptr>> events;
    int changed = 0;
};

TEST_F(SheetTest, DatasetTellsLinksWhenItsControlsStopAndResumeFollowing)
{
    TClientDataSet cds;
    cds.FieldDefs().Add("nr", ftInteger);
    cds.CreateDataSet();
    cds.AppendRecord({1});
    cds.AppendRecord({2});
    TDataSource ds;
    ds.SetDataSet(&cds);
    TRawLink link;
    link.SetDataSource(&ds);
    int dataChanges = 0;
    ds.OnDataChange = [&](TDataSource&, TField*) { ++dataChanges; };

    cds.DisableControls();
    cds.DisableControls();
    cds.First();
    cds.Next();
    cds.EnableControls();
    const QList<QPair<int, qintptr>> disabled{{deDisabledStateChange, 1}};
    EXPECT_EQ(link.events, disabled);
    EXPECT_EQ(link.changed, 0);
    cds.EnableControls();
    const QList<QPair<int, qintptr>> both{{deDisabledStateChange, 1}, {deDisabledStateChange, 0}};
    EXPECT_EQ(link.events, both);
    EXPECT_EQ(link.changed, 1);
    EXPECT_EQ(dataChanges, 1);

    // A dataset closed while disabled: the resume event says there is nothing to refresh.
    link.events.clear();
    cds.DisableControls();
    cds.Close();
    cds.EnableControls();
    ASSERT_FALSE(link.events.isEmpty());
    EXPECT_EQ(link.events.last(), (QPair<int, qintptr>(deDisabledStateChange, 2)));
    EXPECT_EQ(link.changed, 1);
}

TEST_F(SheetTest, FailingStateHandlerTravelsWithItsStepsAndLeavesTheTabUnpainted)
{
    TQorPageControl2* pc = pageControl({"tsKopf"});
    TTwoSources data(*this, pc);
    data.rows.AppendRecord({"Meier"});
    data.rows.AppendRecord({"Schulz"});
    ASSERT_EQ(data.sheet->ImageIndex(), 28);
    data.sheet->_OnCheckState = [](QObject*, TDataSet*, TQorComponentFilledState& state) {
        state = filled_unchecked;
        throw EQorException(QStringLiteral("Zustand kaputt"));
    };
    try {
        data.rows.First();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        const QString all = e.Message();
        EXPECT_TRUE(all.contains("Zustand kaputt")) << all.toStdString();
        EXPECT_TRUE(all.contains("TQorTabSheetDataLink.CheckState~_OnCheckState: Owner=tsKopf")) << all.toStdString();
        EXPECT_TRUE(all.contains("TQorTabSheetDataLink.DataEvent: Owner=tsKopf")) << all.toStdString();
        EXPECT_TRUE(all.contains("DataEvent:dsRows State:")) << all.toStdString();
    }
    EXPECT_EQ(data.sheet->ImageIndex(), 28); // not painted unchecked
    EXPECT_FALSE(data.sheet->NavLinks[1]->FInCheckEvent);
    // Raised once, shown nowhere before.
    EXPECT_TRUE(answers.shown.isEmpty());
}

TEST_F(SheetTest, FreedLinksLeaveTheSheetAndTheSheetFreesItsLinks)
{
    TQorPageControl2* pc = pageControl({"tsKopf"});
    auto data = std::make_unique<TTwoSources>(*this, pc);
    ASSERT_EQ(data->sheet->NavLinks.Count(), 2);
    delete data->sheet->NavLinks[0];
    ASSERT_EQ(data->sheet->NavLinks.Count(), 1);
    EXPECT_EQ(data->sheet->NavLinks[0]->DataSource(), &data->dsRows);

    // A filter change on a sheet without links creates one without data source.
    TQorTabSheet* other = new TQorTabSheet(pc);
    other->DoFilterChanged(nullptr);
    ASSERT_EQ(other->NavLinks.Count(), 1);
    EXPECT_EQ(other->NavLinks[0]->DataSource(), nullptr);
    EXPECT_TRUE(other->NavLinks[0]->VisualControl);

    // The sheet frees its links: the sources keep working afterwards.
    delete data->sheet;
    data->rows.AppendRecord({"x"});
    EXPECT_EQ(pc->PageCount(), 1);
}

} // namespace
