// TQorButton2 (kinds, captions at the first paint, nested clicks, the click's call-path
// step, controller enter), TQorMemo through a controller, and a rendered form with
// buttons, a status bar and coloured tabs.
#include "tests/tabsbuttons/TabsButtonsForm.h"

#include "Komponenten/Controls/QorControls.Buttons.h"
#include "Komponenten/Controls/QorControls.Memo.h"
#include "Komponenten/Controls/QorControls.StatusBar.h"
#include "Komponenten/Controls/QorControls.Tabs.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/Graphics.h"
#include "rtl/UQorRtl.Exception.h"

namespace {

using ButtonsMemo = TabsButtonsTest;

// The caption, image, text number and modal result all come from the kind given to the button.
// Texts 5217 and 5218 are seeded so that makeText finds a real caption for either kind.
TEST_F(ButtonsMemo, OkAndAbortKinds)
{
    db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (5217, 'OK'), (5218, 'Abbrechen')");
    TImageList images(nullptr, 16, 16);
    QPixmap px(16, 16);
    px.fill(Qt::darkGreen);
    // The list needs more than 69 entries, because the abort kind uses image index 69 and the OK
    // kind 28.
    for (int i = 0; i < 80; ++i)
        images.Add(px);
    // This is a global pointer to a list on this test's stack, so it is set back to null at the
    // end, before the list is destroyed.
    QorDBControls::DBControlsImagesList = &images;
    struct Case
    {
        TOkAbortKind kind;
        int modalResult;
        int image;
        int textNr;
    } cases[] = {{bkCB2OkBt, mrOk, 28, 5217}, {bkCB2AbortBt, mrAbort, 69, 5218}};
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textNr);
        auto* b = add<TQorButton2>(QStringLiteral("bt%1").arg(c.textNr));
        b->show();
        b->SetOkAbortKind(c.kind);
        EXPECT_EQ(b->ModalResult, c.modalResult);
        EXPECT_EQ(b->ImageIndex(), c.image);
        EXPECT_EQ(b->TextNr(), c.textNr);
        const QString text = TavrinCommon::makeText(c.textNr, "*");
        EXPECT_EQ(b->text(), text);
        // grab() renders the widget and so forces a paint without waiting for the event loop.
        // Before it the caption is the plain text, for example "OK"; after it "&OK".
        b->grab(); // the first paint
        EXPECT_EQ(b->text(), u'&' + text);
        // A second paint must not prefix again, otherwise the caption would grow to "&&OK".
        b->grab();
        EXPECT_EQ(b->text(), u'&' + text); // once only
        // A text of the caller's own survives, because a kind equal to the present one is not
        // applied again and does not reload text 5217 or 5218.
        b->setText("Eigen");
        b->SetOkAbortKind(c.kind); // the same kind again changes nothing
        EXPECT_EQ(b->text(), "Eigen");
        // The click hands the button's modal result to the form. In the second round mrAbort
        // replaces the mrOk left by the first.
        b->click();
        EXPECT_EQ(form->ModalResult(), c.modalResult);
    }
    EXPECT_FALSE(form->findChild<TQorButton2*>("bt5217")->icon().isNull());
    QorDBControls::DBControlsImagesList = nullptr;
}

// The caption is settled at the first paint, in this order: a positive text number wins, then an
// alias for the caption as field name, then the caption itself. A Marlett button skips the alias,
// since its letters are symbols and not words.
TEST_F(ButtonsMemo, CaptionsByTextNumberAliasOrSymbol)
{
    db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (5218, 'Abbrechen')");
    db.exec("INSERT INTO fieldalias (fa_fieldname, fa_textno) VALUES ('ld_auftg', 5218)");
    // The aliases are reloaded after the insert, so that 'ld_auftg' leads to text 5218.
    TDM1::ReloadFieldAlias();
    const QString abbrechen = TavrinCommon::makeText(5218, "*");
    // Four of the cases expect this text, so the test stops here if the look-up itself fails.
    ASSERT_EQ(abbrechen, "Abbrechen");
    struct Case
    {
        int textNr;
        const char* font;
        const char* caption;
        QString expected;
        bool fontStored;
    } cases[] = {
        {0, "Arial", "ld_auftg", abbrechen, false},
        {0, "Arial", "kein_feld", "kein_feld", false},
        {0, "Marlett", "ld_auftg", "ld_auftg", true},
        {5218, "Courier", "x", abbrechen, false},
        {-7, "Arial", "ld_auftg", abbrechen, false}, // negative counts as 0
        {987654, "Arial", "x", "?xtt987654", false}, // a number without text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TQorButton2 b;
        EXPECT_EQ(b.font().family(), "Arial");
        b.setText(c.caption);
        b.setFont(QFont(c.font, 12));
        b.SetTextNr(c.textNr);
        // For -7 this is qMax(0, -7) = 0, so the alias decides and the caption still becomes
        // "Abbrechen".
        EXPECT_EQ(b.TextNr(), qMax(0, c.textNr));
        // Setting text, font and number loads nothing yet; that waits for the paint, so the three
        // setters may come in any order before it.
        EXPECT_FALSE(b.CaptionLoaded());
        b.grab();
        EXPECT_TRUE(b.CaptionLoaded());
        EXPECT_EQ(b.text(), c.expected);
        // Marlett is the one font here that counts as stored: it stays at 12 points, while Arial
        // 12 and Courier 12 both end as Arial 8.
        EXPECT_EQ(b.IsFontStored(), c.fontStored);
        // Own fonts become Arial 8; symbol buttons keep theirs.
        EXPECT_EQ(b.font().family(), c.fontStored ? QString("Marlett") : QString("Arial"));
        EXPECT_EQ(b.font().pointSize(), c.fontStored ? 12 : 8);
    }
}

// Click() holds a flag while the handler runs. A click from inside the handler is turned away with
// a message and an event log entry, and an error from the handler is passed on with the button's
// path in front.
TEST_F(ButtonsMemo, NestedClickIsRefusedAndErrorsNameTheButton)
{
    auto* b = add<TQorButton2>("btn");
    int runs = 0;
    b->OnClick = [&](QObject*) {
        ++runs;
        b->Click();
    };
    TDM1::GetZ48Events(nullptr, true);
    // The answer is queued before the click, because the message appears while the outer click is
    // still running.
    answers.Then(mrOk);
    b->Click();
    // One run shows that the inner Click() came back without calling the handler again.
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "TQorButton2.Click: Doppelaufruf abgefangen...\nVerschachtelt mehrmals auf "
                                     "FormTest.btn geklickt.\n\nBitte Screenshot an TAVRIN senden.");
    QStringList events;
    TDM1::GetZ48Events(&events, true);
    EXPECT_TRUE(events.join("\n").contains("TQorButton2.Click: Doppelaufruf abgefangen > FormTest.btn"))
        << events.join("\n").toStdString();

    b->OnClick = [&](QObject*) { throw Exception("kaputt"); };
    // The handler throws a plain Exception but an EQorException arrives: the click wraps the
    // error, puts its own step first and keeps the original text at the end.
    try {
        b->Click();
        ADD_FAILURE() << "no exception";
    } catch (const EQorException& e) {
        EXPECT_TRUE(e.Message().startsWith("FormTest.btn.Click: Owner=FormTest OwnerForm=TTabsButtonsForm:"))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith("kaputt")) << e.Message().toStdString();
    }
    // The flag is down again: the next click runs.
    runs = 0;
    // If the flag stayed up after the exception, this click would be refused and runs would stay
    // 0.
    b->OnClick = [&](QObject*) { ++runs; };
    b->Click();
    EXPECT_EQ(runs, 1);
}

TEST_F(ButtonsMemo, ButtonAndMemoTalkToTheController)
{
    auto* b = add<TQorButton2>("btn");
    b->move(0, 0);
    b->SetMyControl(ctrl);
    auto* memo = add<TQorMemo>("memo");
    memo->setGeometry(0, 50, 200, 80);
    memo->SetMyControl(ctrl);
    int changes = 0;
    memo->OnChange = [&](QObject*) { ++changes; };
    show();
    // Whatever show() logged by moving the focus is dropped, so the list below starts with the
    // button's own enter.
    log.clear();
    b->setFocus();
    outside->setFocus(); // leaving a button runs no controller exit
    EXPECT_EQ(log, QStringList{"enter btn"});
    log.clear();
    memo->setFocus();
    // Two keys give two changes, each reported to the controller and to the memo's own OnChange.
    QTest::keyClicks(memo, "ab");
    outside->setFocus();
    EXPECT_EQ(log, (QStringList{"enter memo", "change memo", "change memo", "exit memo"}));
    EXPECT_EQ(changes, 2);

    // Errors of the controller gain the memo's step; its abort stays silent.
    ctrl->OnExit = [](TZ48Control*, QObject*, bool) { throw Exception("exit kaputt"); };
    // DoExit is called directly, not through a focus change, so that the exception reaches this
    // catch without passing through Qt's event dispatch.
    try {
        memo->DoExit();
        ADD_FAILURE() << "no exception";
    } catch (const EQorException& e) {
        EXPECT_TRUE(e.Message().startsWith("FormTest.memo.DoExit:")) << e.Message().toStdString();
    }
    ctrl->OnEnter = [](TZ48Control*, QObject*, bool) { throw EAbort("still"); };
    try {
        memo->DoEnter();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // An EAbort must still count as quiet after DoEnter, or the user would see a message for a
        // deliberate abort.
        EXPECT_TRUE(EventBoundary::IsQuiet(e));
    }
    // Guarded focus names the hidden control.
    memo->hide();
    // Unlike Qt's setFocus, which accepts a hidden widget, SetFocus raises.
    EXPECT_THROW(memo->SetFocus(), Exception);
    b->hide();
    EXPECT_THROW(b->SetFocus(), Exception);
}

TEST_F(ButtonsMemo, RenderedFormShowsButtonsStatusBarAndColouredTabs)
{
    form->resize(420, 200);
    auto* tabs = add<TQorTabControl>("tabs");
    tabs->addTab("  Alle  ");
    tabs->addTab("Offen");
    tabs->SetTabColor(0, QColor(240, 255, 240));
    tabs->SetTabColor(1, QColor(255, 200, 200));
    tabs->move(10, 10);
    tabs->resize(tabs->sizeHint());
    tabs->show();
    auto* ok = add<TQorButton2>("ok");
    ok->SetOkAbortKind(bkCB2OkBt);
    ok->setGeometry(10, 100, 90, 25);
    auto* abort = add<TQorButton2>("abort");
    abort->SetOkAbortKind(bkCB2AbortBt);
    abort->setGeometry(110, 100, 90, 25);
    auto* bar = add<TQorStatusBar>("StatusBar1");
    // 178 + 22 = 200, the form's height, so the bar sits on the bottom edge.
    bar->setGeometry(0, 178, 420, 22);
    for (int i = 0; i < 3; ++i)
        bar->Panels().Add()->SetWidth(100);
    bar->Panel(0)->SetText("Datensatz 1");
    show();
    const QImage img = form->grab().toImage();
    img.save("tabsbuttons_form.png"); // artefact of the run
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // tabRect is relative to the tab control; adding its position gives coordinates in the
        // form's image.
        const QRect r = tabs->tabRect(i).translated(tabs->pos());
        // The sample lies 4 pixels from the left and 3 above the bottom edge, clear of the label
        // in the middle.
        EXPECT_EQ(img.pixelColor(r.left() + 4, r.bottom() - 3), tabs->TabColor(i));
    }
    // Grabbing the form painted its children too, which is what added the ampersands.
    EXPECT_TRUE(ok->text().startsWith('&'));
    EXPECT_TRUE(abort->text().startsWith('&'));
}

} // namespace
