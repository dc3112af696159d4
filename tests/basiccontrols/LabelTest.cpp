// Labels over a real text table: names taken from captions while designed, the menu-panel
// look and layout, the clickable look, the nested-click guard and what form text keeps.
#include "tests/basiccontrols/BasicControlsFixture.h"

#include "Komponenten/Controls/QorControls.Labels.h"
#include "Komponenten/Controls/QorControls.Panels.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "outside/Gorvath280/DM1.h"

#include "platform/stream/FormStream.h"
#include "platform/ui/StoredCondition.h"

namespace {

using Labels = BasicControlsTest;

// Exercises TQorLabel on the form of the shared fixture, with captions taken from text numbers or
// set directly. Labels are put on the form or on panels, given a number, caption, handler or font,
// and painted with grab() where the result depends on the first paint. The checks then read name,
// text, font, geometry, cursor and log. The last test asks for the stored conditions through the
// helper here and compares them with the written form text.
bool stored(const QObject* o, const char* property)
{
    return StoredCondition::IsStored(o, property);
}

TEST_F(Labels, DesignedLabelsAreNamedAfterTheirCaption)
{
    // The rows depend on their order, because all labels live on one form. The first takes
    // lb_Kunde, so the next two with the same caption have to move on to _1 and _2.
    const struct {
        const char* name;
        int textNr;
        bool designing;
        const char* expected;
    } cases[] = {
        {"QorLabel1", 100, true, "lb_Kunde"},
        {"QorLabel2", 100, true, "lb_Kunde_1"},
        {"QorLabel3", 100, true, "lb_Kunde_2"},
        {"QorLabel4", 101, true, "lb_KundeNr"},
        {"Caption7", 100, true, "Caption7"},   // no longer the default name
        {"QorLabel5", 101, false, "QorLabel5"}, // never renamed at run time
    };
    for (const auto& c : cases) {
        auto* label = create<TQorLabel>(form, c.name);
        ASSERT_NE(label, nullptr);
        if (c.designing)
            Components::IncludeState(label, Components::csDesigning);
        // Setting the number is what triggers the renaming, so the designing state must already be
        // included at this point.
        label->SetTextNr(c.textNr);
        EXPECT_EQ(label->objectName(), QString::fromLatin1(c.expected)) << c.name;
    }
    // Only ASCII letters, digits and underscores survive: "Größe" becomes "Gre", "(mm)" becomes
    // "mm" and "2_b" stays, joined without the spaces.
    EXPECT_EQ(TQorLabel::NameFromCaption(QStringLiteral("Größe (mm) 2_b")), QStringLiteral("lb_Gremm2_b"));
}

TEST_F(Labels, TextNumberGivesTrimmedPlainCaption)
{
    auto* label = create<TQorLabel>(form, "lbA");
    label->SetTextNr(200);
    EXPECT_EQ(label->text(), QStringLiteral("Adresse"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    label->SetTextNr(-5);
    // A negative number is taken as 0, which means no text number.
    EXPECT_EQ(label->TextNr(), 0);
    // Without a text number the caption is shown as its field alias at the first paint.
    auto* alias = create<TQorLabel>(form, "lbB");
    alias->SetCaption(QStringLiteral("kdnr"));
    auto* plain = create<TQorLabel>(form, "lbC");
    plain->SetCaption(QStringLiteral("<b>frei</b>"));
    // Painting the form paints its children too, and only then is "kdnr" replaced. A caption that
    // is no known alias, like the one with tags, stays as it was typed.
    form->grab();
    EXPECT_EQ(alias->text(), QStringLiteral("Kundennummer"));
    EXPECT_EQ(plain->text(), QStringLiteral("<b>frei</b>"));
    EXPECT_TRUE(alias->StyleSet);
}

TEST_F(Labels, MenuPanelLabelsAreBoldAndEndThirteenPixelsBeforeTheEdge)
{
    auto* menu = create<TQorPanel>(form, "pnMenu");
    menu->SetMenuPanel(true);
    menu->resize(menu->width(), 300);
    auto* inner = new QWidget(menu);
    // A plain widget between panel and label: the label has to find the menu panel through its
    // ancestors, not just its direct parent.
    inner->setGeometry(10, 100, 180, 60);
    auto* normal = create<TQorPanel>(form, "pnNormal");
    normal->move(300, 0);
    normal->resize(250, 200);

    struct Case {
        QWidget* parent;
        bool menuLook;
    } cases[] = {{menu, true}, {inner, true}, {normal, false}};
    QList<TQorLabel*> labels;
    for (const Case& c : cases) {
        auto* label = new TQorLabel(c.parent);
        // Owner and parent differ on purpose: all three labels belong to the form, but the look
        // must follow the parent.
        Components::SetOwner(label, form);
        label->move(5, 20);
        label->SetTextNr(100);
        labels << label;
    }
    form->show();
    // The font and the right alignment are read after a paint, so this must come before the loop.
    form->grab();
    for (int i = 0; i < 3; ++i) {
        TQorLabel* label = labels[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(label->ParentIsMenuPanel(), cases[i].menuLook);
        if (cases[i].menuLook) {
            EXPECT_EQ(label->font().family(), QStringLiteral("Arial"));
            EXPECT_EQ(label->font().pointSize(), 10);
            EXPECT_TRUE(label->font().bold());
            // QRect::right() is the last column inside the label, so + 1 gives the first one after
            // it. In the inner widget, 180 wide with a gap of 13, that is column 167.
            EXPECT_EQ(label->geometry().right() + 1, cases[i].parent->width() - TQorLabel::MenuPanelRightGap);
            EXPECT_EQ(label->Anchors(), TQorLabel::akTop | TQorLabel::akRight);
        } else {
            EXPECT_EQ(label->font().pointSize(), 8);
            EXPECT_FALSE(label->font().bold());
            EXPECT_EQ(label->x(), 5);
        }
    }
    // Anchored right: a wider parent keeps the gap.
    inner->resize(170, 60);
    // No paint is requested after the resize, so the anchor itself must have moved the label: 170
    // - 13 = 157.
    EXPECT_EQ(labels[1]->geometry().right() + 1, 170 - TQorLabel::MenuPanelRightGap);
}

TEST_F(Labels, ClickableLabelsAreUnderlinedWithHandCursor)
{
    enum Kind { None, Click, MouseDown, MouseUp, Link };
    const struct {
        Kind kind;
        bool clickable;
    } cases[] = {{None, false}, {Click, true}, {MouseDown, true}, {MouseUp, true}, {Link, true}};
    for (const auto& c : cases) {
        auto* label = create<TQorLabel>(form, {});
        label->SetCaption(QStringLiteral("Text"));
        switch (c.kind) {
        // An empty handler is enough: the look depends on a handler being there, not on what it
        // does.
        case Click: label->OnClick = [](QObject*) {}; break;
        case MouseDown: label->OnMouseDown = [](QObject*, Qt::MouseButton, QPoint) {}; break;
        case MouseUp: label->OnMouseUp = [](QObject*, Qt::MouseButton, QPoint) {}; break;
        // A link to a module makes the label clickable without any handler.
        case Link: label->LinkModul()->SetLinkToModul(lmArtikel); break;
        case None: break;
        }
        // Font and cursor are checked after this paint, once the handler or link is in place.
        label->grab();
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(label->font().underline(), c.clickable);
        EXPECT_EQ(label->font().bold(), c.clickable);
        EXPECT_EQ(label->cursor().shape(), c.clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

TEST_F(Labels, NestedClickIsLoggedWarnedAndRefused)
{
    auto* label = create<TQorLabel>(form, "lbKlick");
    int runs = 0;
    // The handler clicks its own label again. Without the guard this would recurse until the stack
    // is exhausted.
    label->OnClick = [&](QObject*) {
        ++runs;
        label->Click();
    };
    TDM1::GetZ48Events(nullptr, true);
    // The answer must be queued before the click, because the warning is shown while Click is
    // still running.
    answers.Then(1);
    label->Click();
    // The inner click is refused before it reaches the handler, so the counter stays at 1.
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("TQorLabel.Click: Doppelaufruf abgefangen...\nVerschachtelt mehrmals "
                                                    "auf FormBasic.lbKlick geklickt.\n\nBitte Screenshot an TAVRIN senden."));
    QStringList log;
    TDM1::GetZ48Events(&log, true);
    EXPECT_TRUE(log.join('\n').contains(QStringLiteral("TQorLabel.Click: Doppelaufruf abgefangen > FormBasic.lbKlick")))
        << log.join('\n').toStdString();

    // The guard is gone afterwards, also after a failing handler.
    label->OnClick = [&](QObject*) {
        ++runs;
        throw Exception(QStringLiteral("kaputt"));
    };
    // The handler's exception must leave Click unchanged, yet release the guard on its way out.
    EXPECT_THROW(label->Click(), Exception);
    label->OnClick = [&](QObject*) { ++runs; };
    label->Click();
    // One nested, one throwing and one plain click make 3. A guard left behind by the exception
    // would refuse the last click and leave 2.
    EXPECT_EQ(runs, 3);
}

TEST_F(Labels, StoredPropertiesFollowTextNumberAndPanel)
{
    auto* menu = create<TQorPanel>(form, "pnMenu");
    menu->SetMenuPanel(true);
    auto* inMenu = new TQorLabel(menu);
    auto* outside = create<TQorLabel>(form, "lbOut");

    EXPECT_TRUE(stored(outside, "Caption"));
    outside->SetTextNr(100);
    // With a number the caption comes from the text table, so storing it as well would be
    // redundant.
    EXPECT_FALSE(stored(outside, "Caption"));
    EXPECT_FALSE(stored(outside, "Font")); // the label font as it is
    // A copy of the label font that differs only in size, 12 instead of 8, which is enough for the
    // font to be stored.
    QFont big = QorDBControls::QorLabelFont();
    big.setPointSize(12);
    outside->SetFont(big);
    EXPECT_TRUE(stored(outside, "Font"));
    EXPECT_TRUE(stored(outside, "Left"));
    EXPECT_TRUE(stored(outside, "Anchors"));
    EXPECT_FALSE(stored(outside, "Transparent"));

    inMenu->SetFont(big);
    // The menu panel dictates the font, so even a differing one is not stored.
    EXPECT_FALSE(stored(inMenu, "Font"));
    EXPECT_FALSE(stored(inMenu, "Anchors"));
    EXPECT_FALSE(stored(inMenu, "ParentFont"));
    EXPECT_TRUE(stored(inMenu, "Left")); // no text number yet
    inMenu->SetTextNr(101);
    // Position and size drop out only when both conditions hold, a menu panel as parent and a text
    // number.
    for (const char* p : {"Left", "Width", "Height", "Caption"})
        EXPECT_FALSE(stored(inMenu, p)) << p;

    // The form-text writer leaves out what the label does not store.
    auto* free = create<TQorLabel>(form, "lbFree");
    free->SetCaption(QStringLiteral("Hinweis"));
    const QString withCaption = TFormWriter().Write(free);
    EXPECT_TRUE(withCaption.contains(QStringLiteral("Caption = 'Hinweis'"))) << withCaption.toStdString();
    // The same label is written a second time, so the number alone accounts for the missing
    // caption line.
    free->SetTextNr(100);
    const QString numbered = TFormWriter().Write(free);
    EXPECT_FALSE(numbered.contains(QStringLiteral("Caption"))) << numbered.toStdString();
    EXPECT_TRUE(numbered.contains(QStringLiteral("TextNr = 100"))) << numbered.toStdString();
}

} // namespace
