// Captions by text number with the field alias as fallback (group box, buttons, standard
// panel), actions captioned by text reference, the two panel modes and the bit button in
// a form controller.
#include "tests/basiccontrols/BasicControlsFixture.h"

#include "Komponenten/Controls/QorControls.Actions.h"
#include "Komponenten/Controls/QorControls.BitButtons.h"
#include "Komponenten/Controls/QorControls.Labels.h"
#include "Komponenten/Controls/QorControls.Panels.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/QorControls.h"
#include "Komponenten/Z48Control.h"
#include "outside/Gorvath280/DM1.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>
#include <QLineEdit>
#include "platform/ui/StoredCondition.h"

namespace {

using Captions = BasicControlsTest;

// Adds nothing to TForm but its own class. PanelModesSetColoursEdgesAndWidth puts a menu panel on
// it and expects clBtnFace, where the same panel on FormBasic gets ColorMenuPanel.
class TfrmToDesign : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

// Whatever is neither a group box nor a standard panel is cast to QAbstractButton without a check,
// so a label or a plain widget must not be passed.
QString captionOf(QWidget* w)
{
    if (auto* g = qobject_cast<TEdgeGroupBox*>(w))
        return g->Caption();
    if (auto* p = qobject_cast<TQorStandardPanel*>(w))
        return p->Caption();
    return static_cast<QAbstractButton*>(w)->text();
}

// Has the same branches and the same precondition as captionOf; a new kind of control needs its
// branch in both.
void setCaption(QWidget* w, const QString& text)
{
    if (auto* g = qobject_cast<TEdgeGroupBox*>(w))
        g->SetCaption(text);
    else if (auto* p = qobject_cast<TQorStandardPanel*>(w))
        p->SetCaption(text);
    else
        static_cast<QAbstractButton*>(w)->setText(text);
}

// Runs 3 classes against 6 cases. Each of the 18 combinations gets a new control, because a
// control translates its caption only once per setting of the number.
TEST_F(Captions, TextNumberOrFieldAliasAtFirstPaint)
{
    const char* classes[] = {"TQorGroupBox", "TQorSpeedButton", "TQorButton"};
    const struct {
        int textNr;
        const char* caption;
        const char* expected;
    } cases[] = {
        {100, "kdnr", "Kunde"},          // the number wins
        {0, "kdnr", "Kundennummer"},     // the alias of the caption
        {0, "LFNR", "Lieferant"},        // aliases ignore letter case
        {0, "Freitext", "Freitext"},     // no alias: unchanged
        {-3, "kdnr", "Kundennummer"},    // a negative number counts as none
        {9999, "kdnr", "?xtt9999"},      // a number without text shows the missing marker
    };
    for (const char* cls : classes) {
        for (const auto& c : cases) {
            auto* w = qobject_cast<QWidget*>(ClassRegistry::Create(QString::fromLatin1(cls), form));
            ASSERT_NE(w, nullptr) << cls;
            setCaption(w, QString::fromLatin1(c.caption));
            w->setProperty("TextNr", c.textNr);
            // The negative number is already dropped by the setter: -3 reads back as 0, while 100
            // and 9999 come back unchanged.
            EXPECT_EQ(w->property("TextNr").toInt(), qMax(c.textNr, 0));
            // Nothing is looked up before the control is painted.
            EXPECT_EQ(captionOf(w), QString::fromLatin1(c.caption)) << cls;
            // grab() renders the widget into a pixmap and so delivers a paint event without
            // showing the form; this is what triggers the look-up. For 0 and "kdnr" it goes from
            // the alias to text 201 and gives "Kundennummer".
            w->grab();
            EXPECT_EQ(captionOf(w), QString::fromLatin1(c.expected)) << cls << " " << c.caption << " " << c.textNr;
        }
    }
}

TEST_F(Captions, ManyCaptionedControlsReadTheTextTableOnce)
{
    // generate_series includes both ends, so this makes 60 rows, one for each control below: i = 0
    // uses 60000 and i = 59 uses 60059.
    db.exec("INSERT INTO text0 (t_nr, t_feld0) SELECT n, 'Text ' || n FROM generate_series(60000, 60059) n");
    TDM1::ReloadTextX();
    TDM1::GetSQLLog(nullptr, true, false);
    QList<QWidget*> controls;
    for (int i = 0; i < 60; ++i) {
        const char* cls = i % 3 == 0 ? "TQorLabel" : i % 3 == 1 ? "TQorButton" : "TQorGroupBox";
        auto* w = qobject_cast<QWidget*>(ClassRegistry::Create(QString::fromLatin1(cls), form));
        // The rows of 6 pixels end at 59 * 6 + 6 = 360, inside the form's height of 400, so a
        // single grab of the form paints every control.
        w->setGeometry(0, i * 6, 300, 6);
        w->setProperty("TextNr", 60000 + i);
        controls << w;
    }
    form->grab();
    QStringList log;
    TDM1::GetSQLLog(&log, true, true);
    // Exactly one: more would mean that controls query one by one, and none that the texts did not
    // come from the table after the reload.
    EXPECT_EQ(log.filter(QStringLiteral("text0")).size(), 1) << log.join('\n').toStdString();
    for (int i = 0; i < 60; ++i) {
        const QString text = controls[i]->property("Caption").toString();
        EXPECT_EQ(text, QStringLiteral("Text %1").arg(60000 + i));
    }
}

// "kdnr" and "lfnr" are both known aliases, so a caption that stays as it is shows that the
// look-up was skipped, not that it found nothing.
TEST_F(Captions, SymbolFontCaptionsStayAndCaptionsLoadOnce)
{
    for (const char* cls : {"TQorSpeedButton", "TQorButton"}) {
        auto* b = qobject_cast<QAbstractButton*>(ClassRegistry::Create(QString::fromLatin1(cls), form));
        b->setFont(QFont(QStringLiteral("Marlett"), 10));
        b->setText(QStringLiteral("kdnr"));
        b->grab();
        EXPECT_EQ(b->text(), QStringLiteral("kdnr")) << cls;
        // A later caption change is not translated again until the number is set anew.
        b->setFont(QFont(QStringLiteral("Arial"), 9));
        // The paint in the symbol font has used up the one translation, so the alias stays as
        // typed even though the font is now an ordinary one.
        b->setText(QStringLiteral("lfnr"));
        b->grab();
        EXPECT_EQ(b->text(), QStringLiteral("lfnr")) << cls;
        // The number was 0 all along; setting it, even to the same value, is what allows the next
        // paint to translate again. "lfnr" then leads to text 202.
        b->setProperty("TextNr", 0);
        b->grab();
        EXPECT_EQ(b->text(), QStringLiteral("Lieferant")) << cls;
    }
}

TEST_F(Captions, StandardPanelShowsCaptionOnlyWithTextNumber)
{
    auto* p = create<TQorStandardPanel>(form, "spKopf");
    EXPECT_FALSE(p->ShowCaption());
    EXPECT_FALSE(StoredCondition::IsStored(p, "ShowCaption"));
    // Setting the number alone switches ShowCaption on and makes it a stored property. No caption
    // is ever set here, so the text after the paint can only come from number 202.
    p->SetTextNr(202);
    EXPECT_TRUE(p->ShowCaption());
    EXPECT_TRUE(StoredCondition::IsStored(p, "ShowCaption"));
    p->grab();
    EXPECT_EQ(p->Caption(), QStringLiteral("Lieferant"));
    EXPECT_TRUE(p->autoFillBackground());
}

TEST_F(Captions, ActionTakesTextReferenceAsNumber)
{
    auto* list = create<TQorActionList>(form, "alMain");
    TQorAction* action = list->AddAction(QStringLiteral("acSave"));
    // Unlike the controls, an action resolves its reference at once, without a paint.
    action->SetCaption(QStringLiteral("xtt1234"));
    EXPECT_EQ(action->TextNr(), 1234);
    EXPECT_EQ(action->text(), QStringLiteral("Speichern"));
    // With more text after the digits it is no reference but a plain caption: the number stays
    // 1234 and becomes neither 12 nor 0.
    action->SetCaption(QStringLiteral("xtt12 Teil"));
    EXPECT_EQ(action->text(), QStringLiteral("xtt12 Teil"));
    EXPECT_EQ(action->TextNr(), 1234);
    action->setProperty("_TextNr", -1);
    EXPECT_EQ(action->TextNr(), 0);
    EXPECT_EQ(list->Actions(), QList<TQorAction*>{action});

    int runs = 0;
    action->OnExecute = [&](QObject*) { ++runs; };
    action->trigger();
    EXPECT_EQ(runs, 1);
    action->OnExecute = [](QObject*) { throw EQorException(QStringLiteral("kaputt")); };
    try {
        // Called directly rather than through trigger(), so that the exception arrives in this
        // function.
        action->Execute();
        ADD_FAILURE() << "no exception";
    } catch (const EQorException& e) {
        // Message and call stack are searched together, so the test does not depend on which of
        // them carries the path. The path is built from the object names of form, list and action.
        const QString text = e.Message() + u'\n' + e.CallStack();
        EXPECT_TRUE(text.contains(QStringLiteral("FormBasic.alMain.acSave.Execute"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("kaputt"))) << text.toStdString();
    }
}

TEST_F(Captions, PanelModesSetColoursEdgesAndWidth)
{
    auto* p = create<TQorPanel>(form, "pnA");
    p->resize(400, 200);
    // A new panel is a normal panel: no left edge.
    EXPECT_EQ(p->Edges(), TEdgeGroupBox::EdgeRight | TEdgeGroupBox::EdgeBottom);
    EXPECT_EQ(p->Color(), Graphics::ToQColor(QorControls::ColorNormalPanel));
    auto* child = new TQorLabel(p);
    QFont own(QStringLiteral("Courier"), 14);
    // Gives the label a font of its own, so the checks below show that menu mode overrides it and
    // makes the label follow the panel's 10 point font.
    child->SetFont(own);
    p->SetMenuPanel(true);
    EXPECT_EQ(p->width(), TQorPanel::MenuPanelWidth);
    EXPECT_EQ(p->Color(), Graphics::ToQColor(QorControls::ColorMenuPanel));
    EXPECT_TRUE(p->font().bold());
    EXPECT_EQ(p->font().pointSize(), 10);
    EXPECT_TRUE(p->StyleEdgeRight());
    EXPECT_TRUE(child->ParentFont());
    EXPECT_EQ(child->font().pointSize(), 10);

    // The mode is already on; setting it again must still respect the maximum, so the width is 180
    // and not MenuPanelWidth.
    p->setMaximumWidth(180);
    p->SetMenuPanel(true);
    EXPECT_EQ(p->width(), 180);

    p->SetMenuPanel(false);
    EXPECT_FALSE(p->StyleEdgeLeft());
    EXPECT_EQ(p->Color(), Graphics::ToQColor(QorControls::ColorNormalPanel));
    EXPECT_FALSE(p->font().bold());
    EXPECT_EQ(p->font().pointSize(), 9);

    // Stored per mode.
    auto storedNow = [p](const char* name) { return StoredCondition::IsStored(p, name); };
    // What is stored flips with the mode: a normal panel stores the right edge only, a menu panel
    // the left edge and the fixed width instead.
    EXPECT_FALSE(storedNow("_StyleEdgeLeft"));
    EXPECT_FALSE(storedNow("_FixedWidth"));
    EXPECT_TRUE(storedNow("_StyleEdgeRight"));
    p->SetMenuPanel(true);
    EXPECT_TRUE(storedNow("_StyleEdgeLeft"));
    EXPECT_TRUE(storedNow("_FixedWidth"));
    EXPECT_FALSE(storedNow("_StyleEdgeRight"));

    // The run-time form designer shows panels in the button face colour.
    TfrmToDesign designer;
    // Owned by the designer form on the stack, so it is gone before TearDown runs.
    auto* d = create<TQorPanel>(&designer, "pnD");
    d->SetMenuPanel(true);
    EXPECT_EQ(d->Color(), Graphics::ToQColor(clBtnFace));
}

TEST_F(Captions, GroupBoxAndPanelTakeTheColourGlobalsAtFirstPaint)
{
    // The colour is a global that outlives the test, so it is put back at the end. The checks in
    // between are EXPECTs, which do not leave the function when they fail.
    const TColor saved = QorControls::ColorMenuPanel;
    auto* g = create<TQorGroupBox>(form, "gbA");
    EXPECT_EQ(g->Color(), Graphics::ToQColor(QorControls::ColorGroupBox));
    EXPECT_TRUE(g->Shadow());
    EXPECT_EQ(g->font().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(g->font().bold());
    auto* p = create<TQorPanel>(form, "pnA");
    p->SetMenuPanel(true);
    QorControls::ColorMenuPanel = 0x00112233; // a skin chosen after the panel was made
    p->grab();
    // A TColor holds red in its lowest byte: 0x00112233 is red 0x33, green 0x22, blue 0x11, the
    // reverse of the order in which the digits read.
    EXPECT_EQ(p->Color(), QColor(0x33, 0x22, 0x11));
    QorControls::ColorMenuPanel = saved;
}

TEST_F(Captions, BitButtonForwardsEnterAndExitToItsController)
{
    auto* ctrl = new TZ48Control(form);
    ctrl->setObjectName("Z48");
    QStringList log;
    ctrl->OnEnter = [&](TZ48Control*, QObject* c, bool) { log << "ctrl enter " + c->objectName(); };
    ctrl->OnExit = [&](TZ48Control*, QObject* c, bool) { log << "ctrl exit " + c->objectName(); };
    auto* button = create<TQorButton>(form, "btOk");
    auto* other = new QLineEdit(form);
    other->move(0, 100);
    button->SetMyControl(ctrl);
    EXPECT_EQ(button->GetMyControl(), ctrl);
    button->OnEnter = [&](QObject*) { log << "own enter"; };
    button->OnExit = [&](QObject*) { log << "own exit"; };
    // Qt gives the keyboard focus only to a visible widget in the active window, so the form is
    // shown and activated and pending events are processed before the first focus change.
    form->show();
    QApplication::setActiveWindow(form);
    QApplication::processEvents();
    // Starts from the edit, so that focusing the button is a real change and runs its enter
    // handlers; going back to the edit then runs the exit.
    other->setFocus();
    button->SetFocus();
    other->setFocus();
    // Leaving a button runs nothing at the controller (it is no edit); what the controller
    // does with the focus afterwards is its own business.
    EXPECT_EQ(log.mid(0, 3), (QStringList{"ctrl enter btOk", "own enter", "own exit"}));
    EXPECT_FALSE(log.contains("ctrl exit btOk"));

    // The controller moves the focus away: the button's own enter does not run.
    log.clear();
    // Replaces the logging handler with one that takes the focus away while the button is still
    // being entered. As the controller's handler runs first, the button's own can still be left
    // out.
    ctrl->OnEnter = [&](TZ48Control*, QObject*, bool) { other->setFocus(); };
    button->SetFocus();
    EXPECT_FALSE(log.contains("own enter"));

    // A hidden button refuses the focus with the diagnosis.
    button->hide();
    try {
        button->SetFocus();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        const auto* q = dynamic_cast<const EQorException*>(&e);
        // Only EQorException has a call stack; for any other exception the message alone is
        // searched.
        const QString text = e.Message() + u'\n' + (q ? q->CallStack() : QString());
        EXPECT_TRUE(text.contains(QStringLiteral(".SetFocus to FormBasic.btOk"))) << text.toStdString();
    }
    // The controller's destruction clears the binding.
    delete ctrl;
    // Deleting the controller also removes it from the form's children, so TearDown does not
    // delete it again. The button outlives it and must not keep a dangling pointer.
    EXPECT_EQ(button->GetMyControl(), nullptr);
    // Exceptions caught at the event boundary during the focus changes would otherwise go
    // unnoticed.
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace

#include "CaptionTest.moc"
