// The module base form: start parameters filtered by the mask, the reserved parameters,
// parameter access, tab order and the focus diagnosis of failed focus changes.
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "Komponenten/TavrinUtils.FormValues.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Exception.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

// One row of the filter table: the start parameters, the mask, whether the standard parameters
// pass as well, and what must remain in its original order. Mask entries are tried from left to
// right; a leading minus rejects, a trailing asterisk matches a beginning, and a parameter that
// nothing matches is dropped.
struct FilterCase
{
    const char* params;
    const char* filter;
    bool addDefault;
    QStringList expected;
};

// Holds no state of its own; deriving from TestWithParam makes each row of the table run and
// report as a separate test.
class ParameterFilter : public ::testing::TestWithParam<FilterCase>
{
};

// The filter works inside the constructor, so creating the form and reading its parameters back is
// the whole test.
TEST_P(ParameterFilter, KeepsWhatTheMaskAllows)
{
    const FilterCase& c = GetParam();
    TZ48GrundForm form(nullptr, QString::fromUtf8(c.params), QString::fromUtf8(c.filter), c.addDefault);
    EXPECT_EQ(form.Parameters(), c.expected) << c.params << " / " << c.filter;
}

// In the first row B meets -B before the asterisk and goes, while A and C pass. Rows five and six
// hold the same entries in reverse order and differ only in KundeX. With the standard parameters
// added, an empty mask still keeps ModulPosition2 but not HideToolFormX, so the first name also
// matches as a beginning and the second only as a whole.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterFilter,
    ::testing::Values(
        FilterCase{"A=1,B=2;C=3", "-B|*", false, {"A=1", "C=3"}},
        FilterCase{"A=1,B=2;C=3", "A", false, {"A=1"}},
        FilterCase{"A=1,B=2;C=3", "", false, {}},
        FilterCase{"a=1,B=2", "A;b", false, {"a=1", "B=2"}},         // names ignore letter case
        FilterCase{"Kunde=7,KundeX=8", "Kunde*,-KundeX", false, {"Kunde=7", "KundeX=8"}}, // first match decides
        FilterCase{"Kunde=7,KundeX=8", "-KundeX,Kunde*", false, {"Kunde=7"}},
        FilterCase{"ModulPosition=1,ModulPosition2=2,HideToolFormX=3,HideToolForm=4", "", true,
                   {"ModulPosition=1", "ModulPosition2=2", "HideToolForm=4"}},
        FilterCase{"X=a=b", "X", false, {"X=a=b"}}, // the value keeps its own separators
        FilterCase{"", "*", false, {}}));

// An asterisk is accepted only at the end of an entry. The message shows the entry with a plus
// sign that the mask did not contain, because an entry without a sign is treated as an allowing
// one.
TEST(GrundForm, FilterEntryWithInnerAsteriskIsRejected)
{
    try {
        TZ48GrundForm form(nullptr, QStringLiteral("XAY=1"), QStringLiteral("X*Y"), false);
        FAIL() << "created";
    } catch (const EQorBaseUserNotify& e) {
        EXPECT_EQ(e.Message(), "TZ48GrundForm.Create ParamsFilter: unbekannter Filter \"+X*Y\"");
    }
}

// The mask names only Kunde; the reserved parameter gets through because the last argument is
// true. It is then taken out of the list, so Parameters() does not show it, and can be read
// through the accessor and the Qt property.
TEST(GrundForm, AlternativeClassNameMovesIntoThePropertyAndHelpContextIs100)
{
    TZ48GrundForm form(nullptr, QStringLiteral("AlternativeClassName=TFormAlt,Kunde=4"), QStringLiteral("Kunde"), true);
    EXPECT_EQ(form.AlternativeClassName(), "TFormAlt");
    EXPECT_EQ(form.Parameters(), QStringList{"Kunde=4"});
    EXPECT_EQ(form.HelpContext(), 100);
    EXPECT_EQ(form.property("AlternativeClassName").toString(), "TFormAlt");
}

TEST(GrundForm, ModulOwnerIsOnlyALiveRegisteredId)
{
    auto owner = std::make_unique<TComponent>();
    const QString id = TLiveComponentIds::Issue(owner.get());
    // Asking twice for the same component yields the same id, so an id already handed out stays
    // usable.
    EXPECT_EQ(TLiveComponentIds::Issue(owner.get()), id);
    {
        // The inner block ends the form's life before the owner is released further down.
        // ModulOwner is used up when the owner is assigned and does not stay among the parameters.
        TZ48GrundForm form(nullptr, QStringList{"ModulOwner=" + id, "Kunde=1"}, QStringLiteral("*"), false);
        EXPECT_EQ(form.Owner(), owner.get());
        EXPECT_EQ(form.Parameters(), QStringList{"Kunde=1"});
    }
    // A forged value (an address, another text) and an id whose component is gone.
    const QString address = QString::number(quintptr(owner.get()));
    // The address belongs to a component that is still alive, so its refusal shows that values are
    // looked up among issued ids and not turned back into pointers.
    for (const QString& forged : {address, QStringLiteral("lc-0000000000000000"), QStringLiteral("x")}) {
        EXPECT_THROW(TZ48GrundForm(nullptr, QStringList{"ModulOwner=" + forged}, QStringLiteral("*"), false),
                     EQorBaseUserNotify)
            << forged.toStdString();
    }
    // Once the component is gone its id resolves to null, and the form refuses it rather than
    // taking a dangling owner.
    owner.reset();
    EXPECT_EQ(TLiveComponentIds::Resolve(id), nullptr);
    EXPECT_THROW(TZ48GrundForm(nullptr, QStringList{"ModulOwner=" + id}, QStringLiteral("*"), false), EQorBaseUserNotify);
}

// The message quotes at most 60 UTF-16 units, and a shortened value is followed by its full
// length. Sixty characters still appear whole; 61 are cut. In the last case the emoji takes units
// 60 and 61, so the quote stops after 59, and 59 + 2 + 10 gives the 71 reported.
TEST(GrundForm, AForgedOwnerIdIsQuotedShortInTheMessage)
{
    const QString prefix = QStringLiteral("TZ48GrundForm.Create: Parameter \"ModulOwner\" nennt keine vorhandene Komponente: ");
    struct Case
    {
        QString id;
        QString quoted;
    } cases[] = {
        {QStringLiteral("x"), QStringLiteral("x")},
        {QString(60, u'a'), QString(60, u'a')},
        {QString(61, u'b'), QString(60, u'b') + QStringLiteral("... (61 Zeichen)")},
        {QString(100000, u'c'), QString(60, u'c') + QStringLiteral("... (100000 Zeichen)")},
        // A character outside the basic plane is never cut in half.
        {QString(59, u'd') + QStringLiteral("\U0001F600") + QString(10, u'd'), QString(59, u'd') + QStringLiteral("... (71 Zeichen)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.size());
        try {
            TZ48GrundForm form(nullptr, QStringList{"ModulOwner=" + c.id}, QStringLiteral("*"), false);
            FAIL() << "created";
        } catch (const EQorBaseUserNotify& e) {
            EXPECT_EQ(e.Message(), prefix + c.quoted);
        }
    }
}

// The id is valid and even names the same component, yet giving the owner in two ways is refused.
TEST(GrundForm, ModulOwnerBesideAnOwnerIsRejected)
{
    TComponent owner;
    const QString id = TLiveComponentIds::Issue(&owner);
    try {
        TZ48GrundForm form(&owner, QStringList{"ModulOwner=" + id}, QStringLiteral("*"), false);
        FAIL() << "created";
    } catch (const EQorBaseUserNotify& e) {
        EXPECT_EQ(e.Message(), "TZ48GrundForm.Create: Parameter \"ModulOwner\" definiert, aber Owner bereits zugewiesen");
    }
}

// Reading ignores letter case and treats an empty value like a missing one: the integer is 0, the
// bool is false and the variant is null. A value that is present but cannot be converted raises an
// error instead of falling back to a default.
TEST(GrundForm, ParameterAccessOnFormsAndOtherObjects)
{
    TZ48GrundForm form(nullptr, QStringLiteral("N=42,B=true,Bad=x,Empty="), QStringLiteral("*"), false);
    EXPECT_EQ(TZ48GrundForm::GetParameterInt(&form, "n"), 42);
    EXPECT_TRUE(TZ48GrundForm::GetParameterBool(&form, "B"));
    EXPECT_EQ(TZ48GrundForm::GetParameterInt(&form, "Missing"), 0);
    EXPECT_FALSE(TZ48GrundForm::GetParameterBool(&form, "Empty"));
    EXPECT_TRUE(TZ48GrundForm::GetParameter(&form, "Empty").isNull());
    EXPECT_THROW(TZ48GrundForm::GetParameterInt(&form, "Bad"), EConvertError);
    EXPECT_THROW(TZ48GrundForm::GetParameterBool(&form, "Bad"), EConvertError);

    // Setting an empty text keeps the entry "P=" in the list, although ParameterExists then says
    // no.
    TZ48GrundForm::SetParameterStr(&form, "P", "");
    EXPECT_TRUE(form.Parameters().contains("P="));
    EXPECT_FALSE(TZ48GrundForm::ParameterExists(&form, "P"));
    // The lower-case name finds the existing entry and changes its value; the spelling P is kept.
    TZ48GrundForm::SetParameterInt(&form, "p", 5);
    EXPECT_TRUE(form.Parameters().contains("P=5"));
    TZ48GrundForm::SetParameterBool(&form, "Q", true);
    EXPECT_EQ(form.ParameterStr("Q"), "True");

    // An object without a parameter list reads as empty, but writing to it raises an error because
    // there is nowhere to store the value.
    TComponent other;
    EXPECT_EQ(TZ48GrundForm::GetParameters(&other), nullptr);
    EXPECT_EQ(TZ48GrundForm::GetParameterStr(&other, "N"), QString());
    EXPECT_THROW(TZ48GrundForm::SetParameterStr(&other, "N", "1"), EQorException);
}

// The name under which a control's value is remembered starts with the form's class name. Between
// InitializeGrundForm and FinalizeGrundForm the start parameter replaces that part, and afterwards
// the plain class name is used again.
TEST(GrundForm, RememberedValuesFollowTheAlternativeStartParameter)
{
    TZ48GrundForm form(nullptr, QStringLiteral("LastVal_AlternativeClassName=TFormAlt"), QStringLiteral("*"), false);
    auto* edit = new QLineEdit(&form);
    edit->setObjectName("edKunde");
    TavrinUtils::InitializeGrundForm();
    EXPECT_EQ(TavrinCommonVcl::GetComponentName(edit), "TFormAlt.edKunde");
    TavrinUtils::FinalizeGrundForm();
    EXPECT_EQ(TavrinCommonVcl::GetComponentName(edit), "TZ48GrundForm.edKunde");
}

TEST(GrundForm, SourceDiagnosisListsStartParametersAndControls)
{
    TZ48GrundForm form(nullptr, QStringLiteral("Kunde=4,Art=B"), QStringLiteral("*"), false);
    form.setObjectName("FormDiag");
    auto* edit = new QLineEdit(&form);
    edit->setObjectName("edKunde");
    Components::SetOwner(edit, &form);
    const TTavrinLogLevel saved = TTavrinLog::FCurrentLogLevel;
    TTavrinLog::FCurrentLogLevel = pllDebugVerbose; // sources are listed only this verbose
    const QStringList lines = TavrinUtils::FillQuery_GetFullNameAndSubSources(&form, ">").split("\r\n");
    // The log level is shared by the whole process. It is restored before the assertion below,
    // which could leave the test early.
    TTavrinLog::FCurrentLogLevel = saved;
    // Guards the three index accesses that follow.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], ">FormDiag");
    EXPECT_EQ(lines[1], ">    1=> edKunde");
    EXPECT_EQ(lines[2], ">    [first] FormDiag.Parameters: Count = 2 Kunde=4;Art=B");
}

// Shows a form with an edit, a page control and a second edit, with the focus on the first.
// Another edit sits on the page that is not current, so it is hidden without having been hidden
// itself.
class FocusForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = std::make_unique<TZ48GrundForm>();
        form->setObjectName("FormTest");
        auto* layout = new QVBoxLayout(form.get());
        first = new QLineEdit(form.get());
        first->setObjectName("edFirst");
        Components::SetOwner(first, form.get());
        tabs = new QTabWidget(form.get());
        tabs->setObjectName("Pages");
        page1 = new QWidget;
        page1->setObjectName("tsOne");
        page2 = new QWidget;
        page2->setObjectName("tsTwo");
        // The pages were created without a parent; addTab takes them into the page control and
        // thereby into the form that deletes them.
        tabs->addTab(page1, "1");
        tabs->addTab(page2, "2");
        hiddenEdit = new QLineEdit(page2);
        hiddenEdit->setObjectName("edHidden");
        // Its Qt parent is the page but its component owner is the form, which is why messages
        // call it FormTest.edHidden although it sits deeper.
        Components::SetOwner(hiddenEdit, form.get());
        last = new QLineEdit(form.get());
        last->setObjectName("edLast");
        Components::SetOwner(last, form.get());
        layout->addWidget(first);
        layout->addWidget(tabs);
        layout->addWidget(last);
        // The form has to be visible before setFocus, since a hidden control cannot take the
        // focus.
        form->show();
        form->activateWindow();
        first->setFocus();
    }

    std::unique_ptr<TZ48GrundForm> form;
    QLineEdit* first = nullptr;
    QLineEdit* hiddenEdit = nullptr;
    QLineEdit* last = nullptr;
    QTabWidget* tabs = nullptr;
    QWidget* page1 = nullptr;
    QWidget* page2 = nullptr;
};

// The error has to name the target, the control that had the focus, and the parent that is really
// to blame: tsTwo is hidden, and edHidden is invisible only because of it.
TEST_F(FocusForm, EditOnHiddenTabPageRaisesWithTheHiddenParentInTheCallPath)
{
    ASSERT_TRUE(page2->isHidden());
    try {
        form->SetFocusedControl(hiddenEdit);
        FAIL() << "focused";
    } catch (const EQorException& e) {
        const QString text = e.Message();
        EXPECT_TRUE(text.startsWith("TZ48GrundForm.SetFocus/SetFocusedControl to FormTest.edHidden from FormTest.edFirst"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("tsTwo = Hidden\r\n") || text.contains("tsTwo = Hidden:")) << text.toStdString();
        EXPECT_TRUE(text.contains("edHidden = Hidden**")) << text.toStdString();
        // The platform's own reason stays as the inner part.
        EXPECT_TRUE(text.contains("Ein gesperrtes oder unsichtbares Fenster kann nicht den Fokus erhalten")) << text.toStdString();
        ASSERT_NE(e.InnerException(), nullptr);
    }
    // A failed change must leave the focus where it was.
    EXPECT_EQ(form->focusWidget(), first);
}

TEST_F(FocusForm, DisabledTargetIsNamedAndAnInnerDiagnosisIsNotRepeated)
{
    last->setEnabled(false);
    try {
        form->SetActiveControl(last);
        FAIL() << "focused";
    } catch (const EQorException& e) {
        EXPECT_TRUE(e.Message().contains("edLast = Disabled")) << e.Message().toStdString();
        // A caller that diagnoses again re-raises it unchanged.
        try {
            try {
                // Raises the caught error again so that FocusError_Exec runs inside a handler,
                // which it requires. The message must stay equal to the first one and not gain a
                // second diagnosis.
                throw;
            } catch (...) {
                TZ48GrundForm::FocusError_Exec("TZ48GrundForm", ".SetFocus", form.get(), last, first, first, false);
            }
        } catch (const EQorException& again) {
            EXPECT_EQ(again.Message(), e.Message());
        }
    }
}

// EAbort means a quiet stop, so it must pass through without focus details added to it.
TEST_F(FocusForm, AbortPassesUnchangedAndExecOutsideAHandlerIsAnAssertion)
{
    try {
        try {
            throw EAbort("stop");
        } catch (...) {
            TZ48GrundForm::FocusError_Exec("TZ48GrundForm", ".SetFocus", form.get(), last, nullptr, nullptr, false);
        }
    } catch (const EAbort& e) {
        EXPECT_EQ(e.Message(), "stop");
    }
    try {
        // Both handlers above have ended, so no exception is active here and the call reports its
        // own misuse.
        TZ48GrundForm::FocusError_Exec("TZ48GrundForm", ".SetFocus", form.get(), last, nullptr, nullptr, false);
    } catch (const EQorException& e) {
        EXPECT_TRUE(e.Message().contains("nicht innerhalb von except-end")) << e.Message().toStdString();
    }
}

// The controls reached by Tab from the first one until the order wraps.
QList<QWidget*> tabCycle(TZ48GrundForm& form, QWidget* start, bool checkParent)
{
    // The start control is in the list from the beginning, so returning to it ends the loop. Any
    // other repeated control or a null result ends it too, so the walk cannot run forever.
    QList<QWidget*> seen{start};
    for (QWidget* w = form.FindNextControl(start, true, true, checkParent); w && !seen.contains(w);
         w = form.FindNextControl(w, true, true, checkParent))
        seen.append(w);
    return seen;
}

// Checks the order in both directions. Forward from the last control leads to the first, backward
// from the first to the last, and a null start begins at the first.
TEST_F(FocusForm, TabOrderSkipsHiddenControlsAndWraps)
{
    QList<QWidget*> cycle = tabCycle(*form, first, false);
    EXPECT_TRUE(cycle.contains(last));
    EXPECT_FALSE(cycle.contains(hiddenEdit));
    EXPECT_EQ(form->FindNextControl(cycle.last(), true, true, false), first); // wraps
    EXPECT_EQ(form->FindNextControl(first, false, true, false), last);       // backwards from the first
    EXPECT_EQ(form->FindNextControl(nullptr, true, true, false), first);
    // With the parent check on, the page control itself is a stop but nothing inside its pages is.
    EXPECT_EQ(tabCycle(*form, first, true), (QList<QWidget*>{first, tabs, last})); // direct children only

    // Making the second page current is enough to bring its edit into the order; taking away its
    // tab stop removes it again while it stays visible.
    tabs->setCurrentWidget(page2);
    EXPECT_TRUE(tabCycle(*form, first, false).contains(hiddenEdit));
    hiddenEdit->setFocusPolicy(Qt::ClickFocus); // no tab stop
    EXPECT_FALSE(tabCycle(*form, first, false).contains(hiddenEdit));

    // Unlike FindNextControl, this call really moves the focus, here across the wrap from the last
    // control to the first.
    EXPECT_TRUE(form->TryFocusToNext(last, true, true, false));
    EXPECT_EQ(form->focusWidget(), first);
}

} // namespace
