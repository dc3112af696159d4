// The control unit's globals, its start-up and shutdown, the palette as data and the
// class registration; the platform's caption rule and the edge-wise group box.
#include "Komponenten/Controls/QorControls.Labels.h"
#include "Komponenten/Controls/QorControls.Panels.h"
#include "Komponenten/Controls/QorControls.Register.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/QorControls.h"
#include "Komponenten/UBrevantPackage.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"
#include "platform/widgets/EdgeGroupBox.h"
#include "platform/widgets/TextNrCaption.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// Checks the control unit's global values, the package start-up and shutdown, the palette and
// class registration, then the caption rule and the edge-wise group box. The first tests work on
// process-wide state: start-up fills the label font, timer hook, skin name and class registry, and
// shutdown clears them again. This test reads the skin name before a shutdown has emptied it, so
// it has to run before the package test. Tests that register classes also remove them, which
// leaves the registry usable for the next one.
TEST(ControlGlobals, StartValues)
{
    const struct {
        const char* name;
        TColor value;
        QColor rgb;
    } cases[] = {
        {"ColorMenuPanel", QorControls::ColorMenuPanel, QColor(150, 211, 150)},
        {"ColorNormalPanel", QorControls::ColorNormalPanel, QColor(181, 181, 255)},
        {"ColorGroupBox", QorControls::ColorGroupBox, QColor(234, 219, 136)},
        {"ColorTopLabel", QorControls::ColorTopLabel, QColor(0, 0, 128)},
        {"ColorTopLabelFont", QorControls::ColorTopLabelFont, QColor(0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Graphics::ToQColor(c.value), c.rgb) << c.name;
    EXPECT_EQ(QorControls::SkinSharp, QStringLiteral("Sharp"));
}

TEST(ControlGlobals, PackageStartUpAndShutdownSetAndClearHookFontAndSkin)
{
    // The checks for a missing font and hook below only hold while the package is down, so the
    // test stops if it is already up.
    ASSERT_FALSE(UBrevantPackage::PackageInitialized());
    EXPECT_EQ(QorControls::LabelFont(), nullptr);
    EXPECT_FALSE(bool(TavrinCommon::_CreateQorTimer));

    UBrevantPackage::PackageInitialize();
    // Asserted because the lines below dereference the pointer.
    ASSERT_NE(QorControls::LabelFont(), nullptr);
    EXPECT_EQ(QorControls::LabelFont()->family(), QStringLiteral("Arial"));
    EXPECT_EQ(QorControls::LabelFont()->pointSize(), 8);
    EXPECT_FALSE(QorControls::LabelFont()->bold() || QorControls::LabelFont()->italic()
                 || QorControls::LabelFont()->underline());
    EXPECT_TRUE(bool(TavrinCommon::_CreateQorTimer));
    EXPECT_NE(ClassRegistry::FindClass(QStringLiteral("TQorLabel")), nullptr);
    // The data-aware controls read the same font.
    EXPECT_EQ(QorDBControls::QorLabelFont(), *QorControls::LabelFont());

    UBrevantPackage::PackageFinalize();
    EXPECT_EQ(QorControls::LabelFont(), nullptr);
    EXPECT_FALSE(bool(TavrinCommon::_CreateQorTimer));
    EXPECT_TRUE(QorControls::SkinSharp.isEmpty());
    EXPECT_EQ(ClassRegistry::FindClass(QStringLiteral("TQorLabel")), nullptr);
    // Read without the unit: the start value.
    EXPECT_EQ(QorDBControls::QorLabelFont().family(), QStringLiteral("Arial"));

    // A second start must set the skin name anew. The static start value no longer helps, because
    // the shutdown has emptied it.
    UBrevantPackage::PackageInitialize();
    EXPECT_EQ(QorControls::SkinSharp, QStringLiteral("Sharp"));
    // Leaves the package down for the tests that follow.
    UBrevantPackage::PackageFinalize();
}

TEST(ControlRegistration, PaletteAsData)
{
    // Kept in a local because find returns pointers into this list; they are valid only as long as
    // it lives.
    const QList<QorControls::TPaletteEntry> palette = QorControls::PaletteEntries();
    auto find = [&](const QString& cls) -> const QorControls::TPaletteEntry* {
        for (const auto& e : palette)
            if (e.ClassName == cls)
                return &e;
        return nullptr;
    };
    const struct {
        const char* cls;
        const char* page;
        int order;
        bool icon;
    } cases[] = {
        {"TQorMemo", "Tavrin-Controls", 0, true},
        {"TQorLabel", "Tavrin-Controls", 4, true},
        {"TQorTabControl", "Tavrin-Controls", 6, false},
        {"TQorPageControl2", "Tavrin-Zusätzlich", 0, true},
        {"TQorObjectInspector", "Tavrin-Zusätzlich", 13, true},
        {"TQorPageNavigator", "Tavrin-Zusätzlich", 14, true},
        {"TQorDashboardFrame", "Tavrin-Zusätzlich", 16, false},
        {"TQorMenuItem", "Tavrin-Zusätzlich", 18, false},
        {"TQorTimer", "Qor_System", 0, true},
        {"TQorAction", "Qor_System", 2, true},
        {"TNotebookAssistent", "QZ Components", 3, true},
    };
    for (const auto& c : cases) {
        // The page and class names are read as UTF-8, since "Zusätzlich" holds a character that
        // Latin-1 decoding would split in two.
        const auto* e = find(QString::fromUtf8(c.cls));
        ASSERT_NE(e, nullptr) << c.cls;
        EXPECT_EQ(e->Page, QString::fromUtf8(c.page)) << c.cls;
        // The order counts from 0 within a page: TQorMemo, TQorPageControl2 and TQorTimer are each
        // 0 on their own page.
        EXPECT_EQ(e->Order, c.order) << c.cls;
        EXPECT_EQ(e->Icon, c.icon) << c.cls;
    }
    // The sum is 33, so adding or removing a palette entry means changing one of its terms.
    EXPECT_EQ(palette.size(), 7 + 14 + 3 + 2 + 3 + 4);
    EXPECT_EQ(find("TQorPopupMenu")->Unit, QStringLiteral("QorMainMenu"));
    EXPECT_TRUE(QorControls::StreamingClasses().contains(QStringLiteral("TQorRadioGroupItem")));
}

TEST(ControlRegistration, ClassesAreCreatedWithOwnerAndStreamable)
{
    // Registers the classes directly, without starting the package, so the Unregister below is
    // needed to undo it.
    QorControls::Register();
    QWidget owner;
    Components::SetName(&owner, QStringLiteral("Owner"));
    for (const char* cls : {"TQorLabel", "TQorStandardPanel", "TQorPanel", "TQorGroupBox", "TQorSpeedButton",
                            "TQorButton", "TQorScrollBox", "TQorAction", "TQorActionList"}) {
        const QMetaObject* meta = ClassRegistry::FindClass(QString::fromLatin1(cls));
        ASSERT_NE(meta, nullptr) << cls;
        EXPECT_TRUE(ClassRegistry::IsStreamable(meta)) << cls;
        // The owner is a local widget, so widgets created as its children are freed with it at the
        // end of the test.
        QObject* o = ClassRegistry::Create(QString::fromLatin1(cls), &owner);
        EXPECT_EQ(Components::Owner(o), &owner) << cls;
        // The cast is valid only after this check, as a registered class need not be a widget.
        if (o->isWidgetType())
            EXPECT_EQ(static_cast<QWidget*>(o)->parentWidget(), &owner) << cls;
    }
    QorControls::Unregister();
    EXPECT_EQ(ClassRegistry::FindClass(QStringLiteral("TQorPanel")), nullptr);

    TQorScrollBox box;
    // The content has its full range right after construction, before the box is shown or laid
    // out.
    EXPECT_EQ(box.Content()->size(), QSize(TQorScrollBox::HorzRange, TQorScrollBox::VertRange));
}

TEST(TextNrCaptionRule, LoadedOnceAtPaintAndRetriedOnlyWhenAsked)
{
    QWidget w;
    TTextNrCaption caption(&w);
    int loads = 0;
    // Only counts. The loaded state is kept by the caption object itself, so the loader need not
    // report back.
    auto load = [&] { ++loads; };
    caption.SetTextNr(-7);
    EXPECT_EQ(caption.TextNr(), 0);
    caption.SetTextNr(42);
    EXPECT_FALSE(caption.CaptionLoaded());
    caption.EnsureLoaded(load);
    caption.EnsureLoaded(load);
    // The second call finds the caption loaded and skips the loader.
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(caption.CaptionLoaded());
    caption.SetTextNr(42); // setting the number again fetches again
    caption.EnsureLoaded(load);
    EXPECT_EQ(loads, 2);

    // The rule for a loader that throws: with retry the caption stays unloaded, so the next paint
    // tries again; without it the failure counts as loaded and is not repeated at every paint.
    const struct {
        bool retry;
        bool loadedAfter;
    } failures[] = {{true, false}, {false, true}};
    for (const auto& f : failures) {
        // Without this the caption would still be loaded from the step before, and the throwing
        // loader would not run.
        caption.Invalidate();
        // The exception must be caught inside EnsureLoaded; if it came out, the test would fail
        // here.
        caption.EnsureLoaded([] { throw std::runtime_error("no database"); }, f.retry);
        EXPECT_EQ(caption.CaptionLoaded(), f.loadedAfter) << f.retry;
    }
}

TEST(EdgeGroupBoxPaint, OnlyTheSetEdgesAreDrawn)
{
    TEdgeGroupBox box;
    box.resize(80, 40);
    box.SetColor(QColor(234, 219, 136));
    box.SetBorder3D(false);
    const QColor background(234, 219, 136);
    const struct {
        // A bit mask of the edges, where 0 means none.
        int edges;
        bool left, top, right, bottom;
    } cases[] = {
        {TEdgeGroupBox::AllEdges, true, true, true, true},
        {TEdgeGroupBox::EdgeLeft | TEdgeGroupBox::EdgeRight | TEdgeGroupBox::EdgeBottom, true, false, true, true},
        {TEdgeGroupBox::EdgeTop, false, true, false, false},
        {0, false, false, false, false},
    };
    for (const auto& c : cases) {
        box.SetEdges(c.edges);
        const QImage img = box.grab().toImage();
        // The box is 80 by 40, so its last column is 79 and its last row 39. The edges are sampled
        // at their middle, away from the corners, where a neighbouring edge could colour the
        // pixel.
        auto lined = [&](int x, int y) { return QColor(img.pixel(x, y)) != background; };
        SCOPED_TRACE(c.edges);
        EXPECT_EQ(lined(0, 20), c.left);
        EXPECT_EQ(lined(40, 0), c.top);
        EXPECT_EQ(lined(79, 20), c.right);
        EXPECT_EQ(lined(40, 39), c.bottom);
        // The centre must keep the background whichever edges are set.
        EXPECT_FALSE(lined(40, 20));
    }
    // The last row left the mask at 0, so this clears an edge that is already off; it must stay
    // off and not be toggled on.
    box.SetEdge(TEdgeGroupBox::EdgeTop, false);
    EXPECT_FALSE(box.Edge(TEdgeGroupBox::EdgeTop));
}

} // namespace
