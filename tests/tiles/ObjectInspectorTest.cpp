// The dashboard object inspector: the editor table and its preparation (picture
// drop-down, queries of the other frames of the page, field names), SQL editing with and
// without the right to change the page, scrolling to properties and the inspected-object
// event.
#include "tests/tiles/TilesFixture.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "Komponenten/Controls/QorFrame.h"
#include "Komponenten/Controls/QorObjectInspector.h"
#include "Komponenten/Controls/QorGridSpecialColumns.h"
#include "Komponenten/Controls/QorPageNavigator.h"
#include "Komponenten/Controls/QorTileControl.h"
#include "Komponenten/UQorInterfacesVcl.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/ui/Component.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "tests/stream/StreamTestClasses.h"

#include <QComboBox>
#include <QToolButton>
#include <functional>

// Layout frames and chart series live outside the package; these carry the properties the
// inspector knows by name.
class TLayoutFrameGrid : public TQorFrame, public IQorLayoutFrame
{
    Q_OBJECT
    Q_INTERFACES(IQorLayoutFrame)
    Q_PROPERTY(QStringList _SQL MEMBER m_sql)
    Q_PROPERTY(QString _StandardSQLWrap MEMBER m_wrap)
    Q_PROPERTY(QString _ParentSource MEMBER m_parentSource)

public:
    using TQorFrame::TQorFrame;
    // The field-name drop-downs are expected to offer exactly this list, so a test controls them
    // by setting fields.
    QStringList LoadData() override { return fields; }
    // Pads the SQL with blanks on both sides. The SQL test expects the editor to open with plain
    // "select 1", so this padding must not reach it.
    QString GetVirtualSQL() override { return QStringLiteral("  ") + m_sql.join(QLatin1Char('\n')) + QStringLiteral("  "); }
    bool AsReadOnly() override { return readOnly; }

    // The SQL is a list of lines while m_wrap is one string, which gives the write-back test both
    // kinds of property.
    QStringList m_sql{QStringLiteral("select 1")};
    QString m_wrap{QStringLiteral("wrap 1")};
    QString m_parentSource;
    QStringList fields;
    // Not a Q_PROPERTY, so it adds no row: the inspector shows three rows for this frame, one for
    // each declared property.
    bool readOnly = false;
};

// Inherits the grid's three properties and its layout-frame interface, so the inspector must offer
// it data sources as well as category fields.
class TLayoutFrameChart : public TLayoutFrameGrid
{
    Q_OBJECT
    Q_PROPERTY(QString _XCategoriesFieldName MEMBER m_categories)

public:
    using TLayoutFrameGrid::TLayoutFrameGrid;
    QString m_categories;
};

// A plain component without LoadData, so its field names have to come from the frame that
// OwnerFrame points to.
class TChartSeriesItem : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName MEMBER m_field)
    Q_PROPERTY(QObject* OwnerFrame MEMBER m_ownerFrame STORED false)

public:
    using TComponent::TComponent;
    QString m_field;
    // Does not own the frame; the test points it at different frames in turn.
    QObject* m_ownerFrame = nullptr;
};

// A dashboard page as the page control recognises it.
class TTestDashboardPage : public TQorFrame, public IQorDashboardFrame
{
    Q_OBJECT
    Q_INTERFACES(IQorDashboardFrame)

public:
    using TQorFrame::TQorFrame;
};

namespace {

// Builds a dashboard page with three frames, A, B and C, and an inspector beside it on the form.
// The SQL editor is replaced by a function that records its calls, so no dialog opens and the
// tests decide what was "typed".
class ObjectInspectorTest : public TilesTest
{
protected:
    void SetUp() override
    {
        // Must run first, because the inherited form is used as owner right after it.
        TilesTest::SetUp();
        pages = new TComponent(form);
        // The names set here form the data source paths the tests expect, such as
        // "DashboardPages.Page1.B.qMain".
        pages->SetName(QStringLiteral("DashboardPages"));
        page = new TTestDashboardPage(pages);
        Components::SetName(page, QStringLiteral("Page1"));
        for (const char* name : {"A", "B", "C"}) {
            auto* frame = new TLayoutFrameGrid(page);
            Components::SetName(frame, QLatin1String(name));
            // Of these three queries only qMain may be offered as a data source. The two filter
            // names differ in case and length, so the exclusion has to work on the prefix without
            // regard to case.
            for (const char* query : {"qMain", "qFilter", "QFILTERKunde"}) {
                auto* q = new TServSQL2(frame);
                q->setObjectName(QLatin1String(query));
            }
            frames << frame;
        }
        inspector = new TQorObjectInspector(form);
        inspector->resize(360, 140);
        form->show();
        // Returns the typed text even when called read-only. A caller that ignored the flag would
        // therefore write it back, and the SQL test would notice.
        RtlDialog::FEditSql2 = [this](const QString& caption, const QString& text, bool readOnly, const QString&) {
            edits.append({caption, text, readOnly});
            return typed;
        };
    }
    void TearDown() override
    {
        // The function captures this fixture, so it is removed before the fixture goes away.
        RtlDialog::FEditSql2 = nullptr;
        TilesTest::TearDown();
    }

    // Holds the arguments of one call to the replaced SQL editor.
    struct Edit
    {
        QString caption, text;
        bool readOnly;
    };

    // Focuses the row and presses its edit button, as the user does.
    void pressEditButton(const char* path)
    {
        const int row = inspector->FindRow(QLatin1String(path));
        // In a helper, ASSERT leaves only the helper and not the test. The caller therefore checks
        // afterwards that exactly one edit was recorded.
        ASSERT_GE(row, 0) << path;
        // The editor widget belongs to the focused row, so the focus has to be set before asking
        // for it.
        inspector->SetFocusedRow(row);
        ASSERT_NE(inspector->EditorWidget(), nullptr);
        auto* button = inspector->EditorWidget()->findChild<QToolButton*>(QStringLiteral("EditButton"));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    QStringList comboItems(QObject* object, const char* path)
    {
        inspector->SetInspectedObject(object);
        const int row = inspector->FindRow(QLatin1String(path));
        // EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_GE(row, 0) << path;
        auto* combo = dynamic_cast<TComboBoxProperties*>(inspector->EditProperties(row));
        EXPECT_NE(combo, nullptr) << path;
        // The marker text keeps a row without a combo apart from a combo with an empty list, which
        // some tests expect.
        return combo ? combo->Items : QStringList{QStringLiteral("<no combo>")};
    }

    TComponent* pages = nullptr;
    TTestDashboardPage* page = nullptr;
    QList<TLayoutFrameGrid*> frames;
    TQorObjectInspector* inspector = nullptr;
    QList<Edit> edits;
    // Carries outer blanks, inner blanks and a CRLF, so trimming and line splitting can be told
    // apart in the result.
    QString typed = QStringLiteral("  select 2 \r\n from t ");
};

TEST_F(ObjectInspectorTest, ATilesImageIndexOffersNoPictureFirstThenEveryDashboardPicture)
{
    TImageList list(nullptr, 16, 16);
    for (const QColor& colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QPixmap p(16, 16);
        p.fill(colour);
        list.Add(p);
    }
    // A static pointer to a local list, so it is reset at the end of the test before the list is
    // destroyed.
    TQorTileControl::FDashBoardsImageList = &list;
    TQorTileControl tiles;
    TQorTileControlItem* item = tiles._AddItem();
    inspector->SetInspectedObject(item);
    // Rows are found without regard to case: the property is spelled _ImageIndex.
    const int row = inspector->FindRow(QStringLiteral("_imageindex"));
    ASSERT_GE(row, 0);
    auto* images = dynamic_cast<TQorImageComboBoxProperties*>(inspector->EditProperties(row));
    ASSERT_NE(images, nullptr);
    // Three pictures plus the leading entry for no picture.
    ASSERT_EQ(images->Items.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // Entry i stands for picture i - 1, so the first entry has index -1 and the last has 2.
        EXPECT_EQ(images->Items[i].Description, QStringLiteral("  Index: %1").arg(i - 1));
        EXPECT_EQ(images->Items[i].Value, i - 1);
        EXPECT_EQ(images->Items[i].ImageIndex, i - 1);
    }
    // Picking the last entry in the drop-down sets the index.
    inspector->SetFocusedRow(row);
    auto* combo = qobject_cast<QComboBox*>(inspector->EditorWidget());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 4);
    // Qt emits activated on a user's choice but not when the index is set by code, so the signal
    // is emitted directly. Entry 3 carries the value 2.
    Q_EMIT combo->activated(3);
    EXPECT_EQ(item->_ImageIndex(), 2);
    EXPECT_EQ(inspector->RowValueText(row), QStringLiteral("2"));

    // Other rows of the item keep the plain text edit.
    EXPECT_EQ(inspector->EditProperties(inspector->FindRow(QStringLiteral("Text1")))->Kind(), TEditProperties::Text);
    TQorTileControl::FDashBoardsImageList = nullptr;
}

// Groups and links of a navigator pick their picture among the navigator's own small
// images; a group outside any navigator has no pictures to offer.
TEST_F(ObjectInspectorTest, NamesFitTheirColumnAndTileSizesShowTheirNames)
{
    TQorTileControl tiles;
    TQorTileControlItem* item = tiles._AddItem();
    // Set before the inspection, so the Size row already has a value other than the ones the loop
    // below starts with.
    item->SetSize(TTileViewItem::Large);
    inspector->SetInspectedObject(item);
    auto* tree = inspector->findChild<QTreeWidget*>(QStringLiteral("PropertyTree"));
    ASSERT_NE(tree, nullptr);
    const QFontMetrics metrics(tree->font());
    for (const char* name : {"Text1FontSize", "_MainMenuID", "_ImageIndex", "_TextNr1"}) {
        SCOPED_TRACE(name);
        const int row = inspector->FindRow(QLatin1String(name));
        ASSERT_GE(row, 0);
        // The name needs its text width in the tree's own font plus one level of indentation.
        EXPECT_GE(tree->columnWidth(0), metrics.horizontalAdvance(QLatin1String(name)) + tree->indentation());
    }
    // Every name, at its depth, fits.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        // A top-level item already counts as depth 1, so a name one level down needs its text
        // width plus two indentations.
        int depth = 1;
        for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++depth;
        EXPECT_GE(tree->columnWidth(0), metrics.horizontalAdvance((*it)->text(0)) + depth * tree->indentation())
            << (*it)->text(0).toStdString();
    }

    const struct {
        int size;
        const char* shown;
    } sizes[] = {{TTileViewItem::Small, "tcisSmall"}, {TTileViewItem::Regular, "tcisRegular"},
                 {TTileViewItem::Large, "tcisLarge"}, {TTileViewItem::ExtraLarge, "tcisExtraLarge"}};
    const int row = inspector->FindRow(QStringLiteral("Size"));
    ASSERT_GE(row, 0);
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.shown);
        // The object is changed behind the inspector's back, without a new inspection or refresh,
        // so the row text has to be read live.
        item->SetSize(c.size);
        EXPECT_EQ(inspector->RowValueText(row), QLatin1String(c.shown));
    }
    // A typed name sets the size; an unknown one changes nothing.
    inspector->SetRowValueText(row, QStringLiteral("tcisRegular"));
    EXPECT_EQ(item->Size(), TTileViewItem::Regular);
    item->SetSize(TTileViewItem::Large);
    // The size was moved to Large just before, so an unknown name that fell back to some other
    // size would show up.
    EXPECT_THROW(inspector->SetRowValueText(row, QStringLiteral("tcisHuge")), Exception);
    EXPECT_EQ(item->Size(), TTileViewItem::Large);
}

TEST_F(ObjectInspectorTest, ANavigatorsGroupsAndLinksOfferTheNavigatorsPictures)
{
    // The two lists differ in length, 5 against 3, so the number of entries offered reveals which
    // one was used.
    TImageList hot(nullptr, 16, 16);
    TImageList own(nullptr, 16, 16);
    for (int i = 0; i < 5; ++i) {
        QPixmap p(16, 16);
        p.fill(QColor(40 * i, 0, 0));
        hot.Add(p);
        if (i < 3)
            own.Add(p);
    }
    // The shared list is remembered here and put back at the end, so that other tests see it
    // unchanged.
    TImageList* const previousHot = TQorGridSpecialColumns::FImageListHot;
    TQorGridSpecialColumns::FImageListHot = &hot;
    auto* navigator = new TQorPageNavigator(page);
    Components::SetOwner(navigator, page);
    Components::SetName(navigator, QStringLiteral("DashboardMenu"));
    navigator->SetSmallImages(&own);
    TQorPageNavigatorGroup* group = navigator->_AddGroup();
    TQorPageNavigatorGroup* child = navigator->_AddGroup(group);
    TQorPageNavigatorItem* link = navigator->_AddItem(group);
    // Belongs to no navigator, so there is no small image list to take pictures from.
    TQorPageNavigatorGroup loose;

    struct Case
    {
        const char* what;
        QObject* object;
        int pictures; // -1: no list, the drop-down stays empty
        // Groups and links have different getters for the index, although the inspector row is
        // called SmallImageIndex for both.
        std::function<int()> imageIndex;
    };
    const Case cases[] = {
        {"group", group, 3, [&] { return group->SmallImageIndex(); }},
        {"child group", child, 3, [&] { return child->SmallImageIndex(); }},
        {"link", link, 3, [&] { return link->ImageIndex(); }},
        {"group outside a navigator", &loose, -1, [&] { return loose.SmallImageIndex(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inspector->SetInspectedObject(c.object);
        const int row = inspector->FindRow(QStringLiteral("SmallImageIndex"));
        ASSERT_GE(row, 0);
        auto* images = dynamic_cast<TQorImageComboBoxProperties*>(inspector->EditProperties(row));
        ASSERT_NE(images, nullptr);
        // Without a navigator the list must be null; the set hot image list is not used as a
        // substitute.
        EXPECT_EQ(images->Images.data(), c.pictures < 0 ? nullptr : &own);
        if (c.pictures < 0) {
            EXPECT_TRUE(images->Items.isEmpty());
            continue;
        }
        ASSERT_EQ(images->Items.size(), c.pictures + 1);
        // Runs one past the picture count because of the entry for no picture: with 3 pictures,
        // entries 0 to 3 carry the values -1 to 2.
        for (int i = 0; i <= c.pictures; ++i) {
            EXPECT_EQ(images->Items[i].Description, QStringLiteral("  Index: %1").arg(i - 1));
            EXPECT_EQ(images->Items[i].Value, i - 1);
            EXPECT_EQ(images->Items[i].ImageIndex, i - 1);
        }
        // Picking the last picture sets the index.
        inspector->SetFocusedRow(row);
        auto* combo = qobject_cast<QComboBox*>(inspector->EditorWidget());
        ASSERT_NE(combo, nullptr);
        ASSERT_EQ(combo->count(), c.pictures + 1);
        // With 3 pictures this picks entry 3, which sets index 2.
        Q_EMIT combo->activated(c.pictures);
        EXPECT_EQ(c.imageIndex(), c.pictures - 1);
        EXPECT_EQ(inspector->RowValueText(row), QString::number(c.pictures - 1));
    }
    // The last object inspected is the local group, which dies with this test while the inspector
    // lives on, so it is released first.
    inspector->SetInspectedObject(nullptr);
    TQorGridSpecialColumns::FImageListHot = previousHot;
}

TEST_F(ObjectInspectorTest, DataSourcesAreTheQueriesOfTheOtherFramesOfThePage)
{
    // Frame A sees the queries of B and C but not its own, so a frame is never offered itself as
    // its source.
    EXPECT_EQ(comboItems(frames[0], "_ParentSource"),
              (QStringList{QStringLiteral("DashboardPages.Page1.B.qMain"), QStringLiteral("DashboardPages.Page1.C.qMain")}));
    EXPECT_EQ(comboItems(frames[1], "_ParentSource"),
              (QStringList{QStringLiteral("DashboardPages.Page1.A.qMain"), QStringLiteral("DashboardPages.Page1.C.qMain")}));

    // Off a dashboard page the combo stays empty and unprepared.
    TLayoutFrameGrid loose;
    Components::SetName(&loose, QStringLiteral("Loose"));
    // An empty list here means the combo exists but has no entries; a missing combo would return
    // the marker text.
    EXPECT_EQ(comboItems(&loose, "_ParentSource"), QStringList{});

    // Field names come from the frame itself, or from a series' owner frame.
    auto* chart = new TLayoutFrameChart(page);
    Components::SetName(chart, QStringLiteral("Chart"));
    chart->fields = QStringList{QStringLiteral("kdnr"), QStringLiteral("umsatz")};
    EXPECT_EQ(comboItems(chart, "_XCategoriesFieldName"), chart->fields);
    TChartSeriesItem series;
    series.m_ownerFrame = chart;
    EXPECT_EQ(comboItems(&series, "FieldName"), chart->fields);
    // This frame has no fields, so the same series now offers none: the list follows the current
    // owner frame.
    series.m_ownerFrame = &loose;
    EXPECT_EQ(comboItems(&series, "FieldName"), QStringList{});
    // A chart is a layout frame too: its data source lists the grids' queries.
    EXPECT_EQ(comboItems(chart, "_ParentSource").size(), 3);
}

TEST_F(ObjectInspectorTest, SqlIsWrittenBackOnlyWhenTheEditorMayChangeIt)
{
    struct Case
    {
        const char* name;
        const char* path;
        // Either of these two flags alone must make the editor read-only.
        bool frameReadOnly;
        bool ruleForbids;
        QString initial;
        bool readOnly;
        // Both properties are compared in each row, so a write to the wrong one is noticed.
        QStringList sqlAfter;
        QString wrapAfter;
    };
    // The typed text is trimmed at its ends and then split at the line break, so the blank after
    // "select 2" and the one before "from" survive. The text property keeps the same content as
    // one string, with the CRLF turned into a plain line feed.
    const QStringList changedSql{QStringLiteral("select 2 "), QStringLiteral(" from t")};
    const Case cases[] = {
        {"layout SQL", "_SQL", false, false, QStringLiteral("select 1"), false, changedSql, QStringLiteral("wrap 1")},
        {"read-only frame", "_SQL", true, false, QStringLiteral("select 1"), true, {QStringLiteral("select 1")}, QStringLiteral("wrap 1")},
        {"no write right", "_SQL", false, true, QStringLiteral("select 1"), true, {QStringLiteral("select 1")}, QStringLiteral("wrap 1")},
        {"text property", "_StandardSQLWrap", false, false, QStringLiteral("wrap 1"), false, {QStringLiteral("select 1")},
         QStringLiteral("select 2 \n from t")},
    };
    // The rule names the dashboard "Sales", so it concerns the inspector only while DashboardName
    // has that value.
    db.exec("INSERT INTO rules (ru_id, ru_bez, ru_type, ru_object, ru_subobject, ru_action, ru_condition, ru_forbidden, ru_isactive) "
            "VALUES (1, 'Dashboard Sales', 'GUI', 'TDashboardModul', 'Sales', 99, NULL, false, true)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the rights the previous row may have loaded; the last row follows the one that
        // loads the rule.
        ResetCurrentUser();
        if (c.ruleForbids)
            CurrentRights().LoadRights(QStringLiteral("anna"));
        inspector->DashboardName = c.ruleForbids ? QStringLiteral("Sales") : QStringLiteral("Stock");
        TLayoutFrameGrid* a = frames[0];
        // Earlier rows may have changed both properties, so each pass starts from the same texts.
        a->m_sql = QStringList{QStringLiteral("select 1")};
        a->m_wrap = QStringLiteral("wrap 1");
        a->readOnly = c.frameReadOnly;
        inspector->SetInspectedObject(a);
        edits.clear();
        pressEditButton(c.path);
        // Also catches the case that pressEditButton gave up before clicking.
        ASSERT_EQ(edits.size(), 1);
        EXPECT_EQ(edits[0].caption, QStringLiteral("A.") + QLatin1String(c.path));
        EXPECT_EQ(edits[0].text, c.initial);
        EXPECT_EQ(edits[0].readOnly, c.readOnly);
        // In the read-only rows the replaced editor still returned new text, so an unchanged value
        // shows that the result was discarded.
        EXPECT_EQ(a->m_sql, c.sqlAfter);
        EXPECT_EQ(a->m_wrap, c.wrapAfter);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ObjectInspectorTest, NestedObjectsAndCollectionItemsAreRowsWithPaths)
{
    TStreamPanel panel;
    TStreamPanel buddy;
    // A reference to another object is shown as that object's name, which is why the Buddy row
    // reads "Partner".
    buddy.setObjectName(QStringLiteral("Partner"));
    panel.Buddy = &buddy;
    auto* first = qobject_cast<TStreamItem*>(panel.Items()->Add());
    first->Caption = QStringLiteral("eins");
    auto* second = qobject_cast<TStreamItem*>(panel.Items()->Add());
    // Puts an item inside the second item, which gives the deepest path,
    // "Items[1].SubItems[0].Width".
    auto* sub = qobject_cast<TStreamItem*>(second->SubItems()->Add());
    inspector->SetInspectedObject(&panel);

    QStringList paths;
    for (int i = 0; i < inspector->RowCount(); ++i)
        paths << inspector->GetRowPropertyPath(i);
    // Sub-objects are joined by dots and collection items carry a zero-based index in brackets.
    for (const char* path : {"Font", "Font.Name", "Font.Size", "Items", "Items[0]", "Items[0].Caption", "Items[0].SubItems",
                             "Items[1].SubItems[0].Width", "Buddy"})
        EXPECT_TRUE(paths.contains(QLatin1String(path))) << path << " in " << paths.join(' ').toStdString();
    EXPECT_FALSE(paths.contains(QStringLiteral("Secret"))) << "not stored, not shown";

    // A null typed means the row is only read, and its text must then stay the same.
    struct Case { const char* path; const char* shown; const char* typed; const char* after; };
    const Case cases[] = {
        {"Font.Size", "8", "12", "12"},
        {"Align", "alNone", "alClient", "alClient"},
        {"Items[0].Caption", "eins", "zwei", "zwei"},
        {"Items[1].SubItems[0].Width", "50", "70", "70"},
        {"Active", "False", "True", "True"},
        {"Buddy", "Partner", nullptr, "Partner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const int row = inspector->FindRow(QLatin1String(c.path));
        ASSERT_GE(row, 0);
        EXPECT_EQ(inspector->RowValueText(row), QLatin1String(c.shown));
        if (c.typed)
            inspector->SetRowValueText(row, QLatin1String(c.typed));
        EXPECT_EQ(inspector->RowValueText(row), QLatin1String(c.after));
    }
    // Reads the objects themselves, because the row text alone would not prove that the values
    // arrived there.
    EXPECT_EQ(panel.Font()->Size, 12);
    EXPECT_EQ(panel.Align, TStreamPanel::alClient);
    EXPECT_EQ(first->Caption, QStringLiteral("zwei"));
    EXPECT_EQ(sub->Width, 70);
    EXPECT_TRUE(panel.Active);
    // Text that does not fit the type is refused and changes nothing.
    EXPECT_THROW(inspector->SetRowValueText(inspector->FindRow(QStringLiteral("Count")), QStringLiteral("abc")), EConvertError);
    EXPECT_THROW(inspector->SetRowValueText(inspector->FindRow(QStringLiteral("Align")), QStringLiteral("alNowhere")), EConvertError);
    // Still the initial 0, and Align still has the value set in the loop.
    EXPECT_EQ(panel.Count, 0);
    EXPECT_EQ(panel.Align, TStreamPanel::alClient);
}

TEST_F(ObjectInspectorTest, ScrollingAndTheInspectedObjectEvent)
{
    QList<QObject*> fired;
    QObject::connect(inspector, &TQorObjectInspector::OnAfterSetInspectedObject, [&](QObject* sender, QObject* object) {
        EXPECT_EQ(sender, inspector);
        fired << object;
    });
    // Nothing inspected: scrolling does nothing.
    inspector->ScrollToLastProperty();
    inspector->ScrollToProperty(QStringLiteral("_SQL"));
    // -1 stands for no focused row.
    EXPECT_EQ(inspector->FocusedRow(), -1);

    inspector->SetInspectedObject(frames[0]);
    inspector->SetInspectedObject(frames[1]);
    inspector->RefreshInspectedProperties();
    inspector->SetInspectedObject(frames[1]);
    // Refreshing and setting the same object again raise no event, so three calls of
    // SetInspectedObject give two entries.
    EXPECT_EQ(fired, (QList<QObject*>{frames[0], frames[1]}));

    // A grid one row high: the row scrolled to is the top row.
    inspector->resize(360, 60);
    // The rows follow the declaration order of the properties: _SQL, _StandardSQLWrap,
    // _ParentSource. The row numbers below depend on it.
    ASSERT_EQ(inspector->RowCount(), 3);
    // Spelled in different case on purpose; the path read back has the declared spelling.
    inspector->ScrollToProperty(QStringLiteral("_standardSQLwrap"));
    const int row = inspector->FocusedRow();
    ASSERT_EQ(row, 1);
    EXPECT_EQ(inspector->GetRowPropertyPath(row), QStringLiteral("_StandardSQLWrap"));
    EXPECT_EQ(inspector->TopRow(), row);
    inspector->ScrollToProperty(QStringLiteral("NoSuchProperty"));
    // An unknown name leaves the focus where it was.
    EXPECT_EQ(inspector->FocusedRow(), row);
    inspector->ScrollToLastProperty();
    EXPECT_EQ(inspector->FocusedRow(), 2);
    EXPECT_GE(inspector->TopRow(), 1); // as far down as the grid scrolls
    inspector->ScrollToProperty(QStringLiteral("_SQL"));
    // _SQL is row 0, so scrolling back up must reach the very top.
    EXPECT_EQ(inspector->TopRow(), 0);
}

} // namespace

#include "ObjectInspectorTest.moc"
