// The extras a result set switches on through control columns: the working copies after
// InitColumns, the document preview and its error texts, the delayed record load, the
// repository button and the companion sort columns.
#include "tests/columnhandler/ColumnHandlerFixture.h"

#include "Komponenten/QorMainMenu.h"

#include <QPushButton>

#include <vector>

namespace {

using Role = ColumnHandlerFixture::Role;

// Switches the extras on in the settings and connects viewer and splitter, so that what a test
// finds switched off was decided by the result set or by a missing partner such as the popup. The
// two counters record the handler's load and unload callbacks.
class Extras : public ColumnHandlerFixture
{
protected:
    void SetUp() override
    {
        ColumnHandlerFixture::SetUp();
        handler->SetDocuPreview(viewer);
        handler->SetDocuSplitter(splitter);
        // The F fields are the wishes, the underscore fields the working copies that InitColumns
        // derives from them. Delayed loading is off so that tests see a load at once; the test for
        // the delay turns it back on.
        TQorColumnHandlerSettings& s = *handler->Settings();
        s.FEnableKeyValueLinks = s.FEnableDokID = s.FEnableDokuTable = s.FEnableDokuFromArt = true;
        s.FEnableRepository = s.FEnablePreviewText = s.FEnableColor = true;
        s.FDelayedLoading = false;
        // Articles, which the article-document preview looks up by number.
        db.exec("CREATE TABLE art (dbrid bigint NOT NULL DEFAULT nextval('record_dbrid_seq') PRIMARY KEY, ak_nr varchar(40))");
        // ku_name_sort deliberately disagrees with the order of the names, so sorting by the one
        // cannot be mistaken for sorting by the other.
        db.exec("INSERT INTO kunde (ku_nr, ku_name, ku_name_sort) VALUES ('K1', 'Anna', '3'), ('K2', 'Bert', '1'), ('K3', 'Carl', '2')");
        handler->OnLoadRecord = [this](QObject*) { ++loads; };
        handler->OnUnloadRecord = [this](QObject*) { ++unloads; };
    }
    // The order is fixed, and the expected lists rely on it: links, document id, document table,
    // document from article, repository, preview text, colour.
    QList<bool> WorkingCopies() const
    {
        const TQorColumnHandlerSettings& s = *handler->Settings();
        return {s._EnableKeyValueLinks, s._EnableDokID,      s._EnableDokuTable, s._EnableDokuFromArt,
                s._EnableRepository,    s._EnablePreviewText, s._EnableColor};
    }
    qint64 Dbrid(const QString& kuNr)
    {
        return db.scalar(QStringLiteral("SELECT dbrid FROM kunde WHERE ku_nr = '%1'").arg(kuNr)).toLongLong();
    }
    // Returns the pd_id the database assigned, which the tests compare with the numbers the viewer
    // recorded.
    int AddDocument(const QString& table, qint64 dbrid, bool standard = false)
    {
        return db.scalar(QStringLiteral("INSERT INTO picndoku (pd_tablename, pd_dbrid, pd_dokumentfile, pd_standard) "
                                        "VALUES ('%1', %2, 'doc.pdf', %3) RETURNING pd_id")
                             .arg(table)
                             .arg(dbrid)
                             .arg(standard ? "true" : "false"))
            .toInt();
    }
    int loads = 0;
    int unloads = 0;
};

TEST_F(Extras, PlainResultSwitchesEveryExtraOffAndHidesThePreview)
{
    // Both are shown explicitly first, so that hidden afterwards can only come from the handler.
    // isHidden reads the widget's own flag and therefore works although the form is never shown.
    viewer->show();
    splitter->show();
    Open("SELECT dbrid, ku_nr, ku_name FROM kunde ORDER BY ku_nr");
    handler->InitColumns();
    EXPECT_EQ(WorkingCopies(), (QList<bool>{false, false, false, false, false, false, false}));
    EXPECT_TRUE(viewer->isHidden());
    EXPECT_TRUE(splitter->isHidden());
}

TEST_F(Extras, ControlColumnsSwitchTheirExtrasOnAndAreHidden)
{
    // Each extra expected to be on has its column here: preview_dokid for the document id, ak_nr
    // for the article document, repository_tablename for the button and preview_text for the
    // preview line.
    Open("SELECT dbrid, ku_nr AS ak_nr, ku_name, 0 AS preview_dokid, 'kunde'::text AS repository_tablename,"
         " 'Zeile ' || ku_nr AS preview_text FROM kunde ORDER BY ku_nr");
    handler->InitColumns();
    // No popup for links, no marker test installed, no table for the table preview.
    EXPECT_EQ(WorkingCopies(), (QList<bool>{false, true, false, true, true, true, false}));
    EXPECT_EQ(handler->AknrField(), "ak_nr");
    EXPECT_FALSE(viewer->isHidden());
    EXPECT_FALSE(splitter->isHidden());
    // Hiding has to reach both the grid column and the dataset field, so both are checked.
    for (const char* hidden : {"preview_dokid", "repository_tablename", "preview_text"}) {
        EXPECT_FALSE(Col(hidden).Visible) << hidden;
        EXPECT_FALSE(query->FieldByName(hidden)->Visible()) << hidden;
    }
    EXPECT_EQ(view->Options().PreviewFieldName, "preview_text");
    EXPECT_TRUE(view->Options().ShowPreview);
    // Disable takes the preview line back and clears the working copies.
    handler->Disable();
    EXPECT_TRUE(view->Options().PreviewFieldName.isEmpty());
    EXPECT_EQ(WorkingCopies(), (QList<bool>{false, false, false, false, false, false, false}));
}

TEST_F(Extras, MarkerColumnsAreHiddenWhenRowStylingKnowsThem)
{
    // The marker test is a static hook shared by all handlers. The scope guard puts the previous
    // one back on leaving the test, also when an exception ends it early.
    const auto previous = TQorColumnHandler::IsMarkerColumn;
    TQorColumnHandler::IsMarkerColumn = [](const QString& name) { return name.startsWith("Qor", Qt::CaseInsensitive); };
    const auto reset = qScopeGuard([previous] { TQorColumnHandler::IsMarkerColumn = previous; });
    // PostgreSQL folds the unquoted alias to lower case, so the column arrives as qorcolor; the
    // hook compares without regard to case and still matches it.
    Open("SELECT dbrid, ku_nr, 'Red'::text AS QorColor FROM kunde");
    handler->InitColumns();
    EXPECT_TRUE(handler->Settings()->_EnableColor);
    EXPECT_FALSE(Col("qorcolor").Visible);
    EXPECT_EQ(Col("qorcolor").StyleName, TQorColumnHandler::StyleInfoBkName);
}

TEST_F(Extras, PreviewDocumentIdCases)
{
    const int pdId = AddDocument("kunde", Dbrid("K1"));
    struct Case {
        QString dokid;
        QList<int> loaded;
        QString info;
        bool closed;
    };
    // An existing id loads its document, 0 closes the splitter without a word, and an unknown id
    // closes it with a message that is also logged.
    const QList<Case> cases{
        {QString::number(pdId), {pdId}, QString(), false},
        {"0", {}, QString(), true},
        {"4711", {}, "\npreview_dokid: pd_id 4711 nicht gefunden", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dokid.toStdString());
        // Viewer and splitter live on across the cases, so their records are reset here. info is
        // not, which is why the case that leaves a message stands last.
        viewer->loaded.clear();
        viewer->DisableDocument();
        splitter->closed = false;
        // Drops the messages collected so far, so that the check below looks at this case alone.
        Events();
        Open(QStringLiteral("SELECT dbrid, ku_nr, %1 AS preview_dokid FROM kunde WHERE ku_nr = 'K1'").arg(c.dokid));
        handler->InitColumns();
        // As standard vectors: Qt's list comparison hands a null pointer to memcmp for two
        // empty lists, which the sanitized build reports.
        EXPECT_EQ(std::vector<int>(viewer->loaded.begin(), viewer->loaded.end()),
                  std::vector<int>(c.loaded.begin(), c.loaded.end()));
        EXPECT_EQ(viewer->info, c.info);
        EXPECT_EQ(splitter->closed, c.closed);
        const QStringList events = Events();
        // The expected message itself begins with a line break, so a blank line follows the method
        // name in the log. For the cases without a message the same search must find no entry that
        // ends right after the heading.
        const bool logged = std::any_of(events.begin(), events.end(), [&](const QString& e) {
            return e.endsWith("TQorColumnHandler.LoadRecord:\n" + c.info);
        });
        EXPECT_EQ(logged, !c.info.isEmpty()) << events.join('|').toStdString();
    }
}

TEST_F(Extras, TablePreviewAndArticlePreview)
{
    // Only K2 gets a document. The first record, K1, therefore has to end in the message, and the
    // move to K2 in a load.
    const int kundeDoc = AddDocument("kunde", Dbrid("K2"));
    db.exec("INSERT INTO art (ak_nr) VALUES ('A-1')");
    const int artDoc = AddDocument("art", db.scalar("SELECT dbrid FROM art WHERE ak_nr = 'A-1'").toLongLong(), true);
    Open("SELECT dbrid, ku_nr, 'kunde'::text AS preview_tablename FROM kunde ORDER BY ku_nr");
    handler->InitColumns();
    EXPECT_TRUE(handler->Settings()->_EnableDokuTable);
    // Only the start of the message is compared, because the dbrid that follows comes from a
    // sequence.
    EXPECT_TRUE(viewer->info.startsWith("\npreview_tablename: dbrid ")) << viewer->info.toStdString();
    query->Next();
    handler->LoadRecord(true);
    EXPECT_EQ(viewer->loaded, (QList<int>{kundeDoc}));

    viewer->loaded.clear();
    // The dbrid values 1 and 2 are made up and belong to no particular article row; the document
    // is found through ak_nr. A-404 has no row in art and must lead to the message.
    Open("SELECT dbrid, ak_nr FROM (VALUES (1::bigint, 'A-1'), (2, 'A-404')) v(dbrid, ak_nr) ORDER BY dbrid");
    handler->InitColumns();
    EXPECT_EQ(viewer->loaded, (QList<int>{artDoc}));
    EXPECT_EQ(handler->LastAknr(), "A-1");
    handler->LoadRecord(true); // the same article keeps showing, nothing loads again
    EXPECT_EQ(viewer->loaded, (QList<int>{artDoc}));
    query->DataSetOf()->Next();
    handler->LoadRecord(true);
    EXPECT_EQ(viewer->info, "\npreview_aknr: ak_nr A-404 nicht gefunden");
}

TEST_F(Extras, DelayedLoadingLoadsOnceAfterTheLastChange)
{
    handler->Settings()->FDelayedLoading = true;
    Open("SELECT dbrid, ku_nr, 0 AS preview_dokid FROM kunde ORDER BY ku_nr");
    handler->InitColumns(); // a business dataset with rows asks for its first load
    // With the delay on, InitColumns merely starts the timer; the first load comes when the clock
    // reaches 1000 ms.
    EXPECT_EQ(loads, 0);
    ASSERT_NE(handler->DelayTimer(), nullptr);
    EXPECT_EQ(handler->DelayTimer()->objectName(), "TQorColumnHandler_DelayTimer");
    clock.Advance(1000);
    EXPECT_EQ(loads, 1);
    // The manual clock repeats its timers, so the handler must stop this one itself after the
    // load.
    EXPECT_FALSE(handler->DelayTimer()->IsRunning());

    // Five changes 100 ms apart: one load, 1000 ms after the last one.
    for (int i = 0; i < 5; ++i) {
        // The rows alternate K2, K3, K2, K3, K2, starting from the loaded K1, so each step really
        // is a change of record.
        ASSERT_TRUE(query->Locate("ku_nr", i % 2 == 0 ? "K2" : "K3"));
        const int unloadsBefore = unloads;
        handler->LoadRecord(false);
        EXPECT_EQ(unloads, unloadsBefore + 1); // another record unloads at once
        clock.Advance(100);
    }
    EXPECT_EQ(loads, 1);
    // The loop already moved the clock 100 ms past the last change, so 899 more make 999 and the
    // next step reaches 1000. A timer that was not restarted would have fired in this step, since
    // the first change lies 400 ms before the last.
    clock.Advance(899);
    EXPECT_EQ(loads, 1);
    clock.Advance(1);
    EXPECT_EQ(loads, 2);
    clock.Advance(5000);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(handler->LastLoadedDBRID(), query->AsString("dbrid"));

    // The record that is loaded already is not unloaded by a new request.
    const int unloadsBefore = unloads;
    // Asking again for the same record still loads it once more after the delay; only the unload
    // is left out.
    handler->LoadRecord(false);
    EXPECT_EQ(unloads, unloadsBefore);
    clock.Advance(1000);
    EXPECT_EQ(loads, 3);
}

TEST_F(Extras, RepositoryButtonFollowsTheRecord)
{
    // The button has no parent widget. Its owner and its name are what tie it to the query, and
    // both are set before InitColumns runs.
    auto* button = new QPushButton;
    button->setObjectName("BtDoku");
    Components::SetOwner(button, query);
    Components::SetName(button, "BtDoku");
    const qint64 k1 = Dbrid("K1");
    const qint64 k2 = Dbrid("K2");
    AddDocument("kunde", k1);
    // Three rows for three states: K1 with a document, K2 without one, and a row with an empty
    // table name. %1 stands twice and both places receive k1, so the third row still names an
    // existing record.
    Open(QStringLiteral("SELECT * FROM (VALUES (1::bigint, 'kunde', %1::bigint), (2, 'kunde', %2), (3, '', %1)) "
                        "v(dbrid, repository_tablename, repository_dbrid) ORDER BY dbrid")
             .arg(k1)
             .arg(k2));
    handler->InitColumns();
    ASSERT_TRUE(handler->Settings()->_EnableRepository);
    struct Expect {
        bool enabled;
        TColor color;
        QString table;
    };
    // A document changes the colour, a table name alone is enough to enable the button, and
    // without a table it is disabled. The query's table name follows the record in the same step.
    for (const Expect& e : QList<Expect>{{true, 327930, "kunde"}, {true, clBlue, "kunde"}, {false, clBlue, ""}}) {
        handler->LoadRecord(true);
        EXPECT_EQ(button->isEnabled(), e.enabled) << query->AsString("dbrid").toStdString();
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), Graphics::ToQColor(e.color)) << query->AsString("dbrid").toStdString();
        EXPECT_EQ(query->_SqlTable(), e.table);
        query->Next();
    }
    // Unloading must reset the button and the table name too, otherwise they would still point at
    // the last record.
    handler->UnloadRecord(true);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(query->_SqlTable().isEmpty());
}

TEST_F(Extras, RepositoryOnlyForTheBusinessQueryClass)
{
    // Has the same kind of control column that switches the repository on for a TServSQL2, so the
    // class of the query is what makes the difference here.
    TQorClass2 plain(form);
    plain.SetSql("SELECT dbrid, 'kunde'::text AS repository_tablename FROM kunde");
    plain.Load();
    view->SetDataSource(&plain);
    handler->SetQuery(&plain);
    view->CreateAllColumns();
    handler->InitColumns();
    EXPECT_FALSE(handler->Settings()->_EnableRepository);
}

TEST_F(Extras, CompanionSortColumnOrdersTheRows)
{
    Open("SELECT dbrid, ku_nr, ku_name, ku_name_sort FROM kunde ORDER BY ku_nr");
    handler->InitColumns();
    EXPECT_FALSE(Col("ku_name_sort").Visible);
    // Sorting the name column brings its hidden companion in as the first sort key and moves the
    // name itself to second place.
    view->SetColumnSortOrder(Col("ku_name"), TGridSortOrder::Descending);
    view->DataController().Refresh();
    EXPECT_EQ(Col("ku_name_sort").SortIndex, 0);
    EXPECT_EQ(Col("ku_name_sort").SortOrder, TGridSortOrder::Descending);
    EXPECT_EQ(Col("ku_name").SortIndex, 1);
    QStringList order;
    // Reads the rows in the view's order. The companion values are 3 for K1, 1 for K2 and 2 for
    // K3, so descending gives K1, K3, K2; by name it would be K3, K2, K1.
    for (int r = 0; r < view->DataController().RowCount(); ++r)
        order << view->DataController().Value(r, "ku_nr").toString();
    EXPECT_EQ(order, (QStringList{"K1", "K3", "K2"}));
}

TEST_F(Extras, ReadOnlyJoinedAndCalculatedColumns)
{
    db.exec("CREATE TABLE gruppe (gr_id integer PRIMARY KEY, gr_name varchar(20))");
    db.exec("INSERT INTO gruppe VALUES (1, 'Eins')");
    // gr_name comes from a joined table and big from an expression, while ku_nr belongs to the
    // query's own table. The cast gives big the same type as ku_name, so the type does not tell
    // them apart.
    Open("SELECT k.dbrid, k.ku_nr, g.gr_name, upper(k.ku_name)::varchar(80) AS big FROM kunde k LEFT JOIN gruppe g ON g.gr_id = 1");
    SetRole(Role::Administrator); // no read-only by role
    handler->InitColumns();
    EXPECT_FALSE(Col("ku_nr").Editor.ReadOnly);
    EXPECT_TRUE(Col("gr_name").Editor.ReadOnly);
    EXPECT_TRUE(Col("big").Editor.ReadOnly);
    EXPECT_EQ(Col("gr_name").StyleName, TQorColumnHandler::StyleInfoBkName);

    // The assistant's settings leave them editable.
    handler->Settings()->FReadOnlyJoinedFields = false;
    handler->Settings()->FReadOnlyCalcFields = false;
    // The statement is opened again so that the columns are created anew and do not keep the
    // read-only state of the first pass.
    Open("SELECT k.dbrid, k.ku_nr, g.gr_name FROM kunde k LEFT JOIN gruppe g ON g.gr_id = 1");
    handler->InitColumns();
    EXPECT_FALSE(Col("gr_name").Editor.ReadOnly);
}

TEST_F(Extras, KeyValueLinksNeedPopupAndPreviewAndAreClearedByDisable)
{
    auto* popup = new TQorPopupMenu(form);
    // The two control columns hold field names as constant values, and it is these values that the
    // popup must receive.
    Open("SELECT dbrid, ku_nr, 'ku_nr'::text AS IdentKeyFieldName, 'ku_name'::text AS IdentValueFieldName FROM kunde ORDER BY ku_nr");
    handler->InitColumns(); // no popup yet
    EXPECT_FALSE(handler->Settings()->_EnableKeyValueLinks);
    EXPECT_TRUE(popup->_IdentKeyFieldName.isEmpty());
    // Setting the popup is followed by another InitColumns, because that is where the working
    // copies are worked out.
    handler->SetGridPopup(popup);
    handler->InitColumns();
    EXPECT_TRUE(handler->Settings()->_EnableKeyValueLinks);
    EXPECT_EQ(popup->_IdentKeyFieldName, "ku_nr");
    EXPECT_EQ(popup->_IdentValueFieldName, "ku_name");
    EXPECT_FALSE(Col("IdentKeyFieldName").Visible);
    handler->Disable();
    EXPECT_TRUE(popup->_IdentKeyFieldName.isEmpty());
    EXPECT_TRUE(popup->_IdentValueFieldName.isEmpty());
}

TEST_F(Extras, PreviewLineFollowsTheRememberedChoice)
{
    // The key joins the form's class, the view's name and the user name. It must match the
    // handler's spelling exactly, or the saved choice is not found.
    const QString key = QStringLiteral("TForm_tvKunde_ShowPreviewText_") + DM1->FGetUsername();
    struct Case {
        QString remembered;
        bool shown;
    };
    // The case without a saved value comes first, because the store keeps what later cases write.
    // Of the values tried only "False" hides the line; an unreadable one counts like none at all.
    for (const Case& c : QList<Case>{{"", true}, {"False", false}, {"True", true}, {"kaputt", true}}) {
        if (!c.remembered.isEmpty())
            TavrinCommon::SaveLastVal(key, c.remembered);
        Open("SELECT dbrid, ku_nr, ku_name AS preview_text FROM kunde ORDER BY ku_nr");
        handler->InitColumns();
        EXPECT_EQ(view->Options().ShowPreview, c.shown) << c.remembered.toStdString();
        EXPECT_EQ(view->Options().PreviewFieldName, "preview_text");
    }
}

} // namespace
