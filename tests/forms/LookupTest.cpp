// Form, frame and module look-up, the text helpers, RTF, printing decisions and the
// form-name translation.
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "Komponenten/TavrinUtils.Print.h"
#include "Komponenten/TavrinUtils.Rtf.h"
#include "Komponenten/UMigration.h"
#include "outside/Gorvath280/UZ48Message.h"
#include "platform/ui/Application.h"
#include "tests/forms/TestGrid.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace TavrinUtils;

namespace {

// A frame that answers the module-name interface itself, so a look-up starting at a control inside
// it can end here before it reaches the form. Q_OBJECT in a source file is why LookupTest.moc is
// included at the end.
class ModulNameFrame : public TFrame, public IFindModuleName
{
    Q_OBJECT
    Q_INTERFACES(IFindModuleName)

public:
    using TFrame::TFrame;
    QString GetModulName() override { return QStringLiteral("FrameModul"); }
};

// Builds a form embedded in another form, with an edit on a panel and a grid whose view, column
// and site are non-visual components. Only outer is held by a smart pointer; the widgets below it
// are deleted through their Qt parents, so the raw pointers are valid as long as outer lives.
class Lookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        outer = std::make_unique<TForm>();
        outer->setObjectName("FormOuter");
        inner = new TZ48GrundForm(outer.get(), outer.get());
        inner->setObjectName("FormInner");
        panel = new QWidget(inner);
        edit = new QLineEdit(panel);
        edit->setObjectName("edName");
        // Parent and owner differ on purpose: the edit sits on panel but belongs to inner. The
        // component searches go by owner, which is why panel and grid, which get no owner here,
        // are missing from their results.
        Components::SetOwner(edit, inner);
        grid = new QWidget(inner);
        grid->setObjectName("Grid1");
        view = new TTestGridView(grid, inner);
        // The view has to exist before this line, because the column's constructor enters itself
        // as the view's focused item. The inner-control test relies on that.
        column = new TTestGridColumn(view, inner);
        site = new TTestGridSite(view, inner);
    }

    std::unique_ptr<TForm> outer;
    TZ48GrundForm* inner = nullptr;
    QWidget* panel = nullptr;
    QLineEdit* edit = nullptr;
    QWidget* grid = nullptr;
    TTestGridView* view = nullptr;
    TTestGridColumn* column = nullptr;
    TTestGridSite* site = nullptr;
};

TEST_F(Lookup, GetFormForEmbeddedFormsGridItemsAndOrphans)
{
    // The last argument chooses the level: inner is embedded in outer, so the same edit gives
    // inner with false and outer with true.
    EXPECT_EQ(TavrinGetForm(edit, true, false), inner);
    EXPECT_EQ(TavrinGetForm(edit, true, true), outer.get());
    EXPECT_EQ(TavrinGetForm(column, true, false), inner); // column -> view -> grid -> form
    EXPECT_EQ(TavrinGetForm(column, true, true), outer.get());
    EXPECT_EQ(TavrinGetForm(site, true, false), inner);

    QLineEdit orphan;
    EXPECT_EQ(TavrinGetForm(&orphan, true, false), nullptr);
    EXPECT_EQ(TavrinGetForm(nullptr, true, false), nullptr);
    // Without "nil if not found" the active form answers (none is active here).
    EXPECT_EQ(TavrinGetForm(&orphan, false, false), QorApplication::ActiveForm());

    // A non-visual component follows its owner.
    TComponent owned(edit);
    // The component has no parent link of its own, so the path is owned, then its owner edit, then
    // panel, then inner.
    EXPECT_EQ(TavrinGetForm(&owned, true, false), inner);
}

TEST_F(Lookup, FrameOrFormActiveControlAndInnerControls)
{
    auto* frame = new ModulNameFrame(inner, panel);
    auto* frameEdit = new QLineEdit(frame);
    Components::SetOwner(frameEdit, inner);
    // frameEdit is owned by inner but parented in the frame. Getting the frame back shows that
    // parents are followed here, not owners.
    EXPECT_EQ(TavrinGetFrameOrForm(frameEdit, true), frame);
    EXPECT_EQ(TavrinGetFrameOrForm(edit, true), inner);
    // A control without parent does not fall back to its owner.
    QLineEdit loose;
    Components::SetOwner(&loose, inner);
    EXPECT_EQ(TavrinGetFrameOrForm(&loose, true), nullptr);
    // loose is a local, while inner lives on until the fixture is destroyed, so the ownership is
    // ended before loose goes out of scope.
    Components::SetOwner(&loose, nullptr);

    // With true the site resolves to the view's focused item, or to the view itself once nothing
    // is focused. With false it resolves to the grid widget behind the view. A plain control such
    // as edit comes back unchanged.
    EXPECT_EQ(TavrinFixInnerControl(site, true), column); // the view's focused column
    view->focused = nullptr;
    EXPECT_EQ(TavrinFixInnerControl(site, true), view);
    EXPECT_EQ(TavrinFixInnerControl(site, false), grid);
    EXPECT_EQ(TavrinFixInnerControl(edit, false), edit);

    // No active control: the first control in tab order.
    outer->show();
    // Nothing has been given the focus yet. True asks for the real active control and gets null;
    // false accepts a substitute, so it must deliver some control.
    EXPECT_EQ(TavrinGetActiveControl(edit, true), nullptr);
    EXPECT_NE(TavrinGetActiveControl(edit, false), nullptr);
    frameEdit->setFocus();
    EXPECT_EQ(TavrinGetActiveControl(edit, true), frameEdit);

    // Module names: the field's frame first, then the form's alternative name, its class.
    EXPECT_EQ(FindModulName(inner, frameEdit), "FrameModul");
    EXPECT_EQ(FindModulName(inner, edit), "TZ48GrundForm");
    // The alternative name wins over the class name as soon as it is set, but a frame's own module
    // name would still come first. The last check shows that the field may be null: the form alone
    // then decides.
    inner->SetAlternativeClassName("TFormAlt");
    EXPECT_EQ(FindModulName(inner, edit), "TFormAlt");
    EXPECT_EQ(FindModulName(outer.get(), nullptr), "TForm");
}

TEST_F(Lookup, ComponentSearches)
{
    EXPECT_EQ(GetComponents(inner, &QLineEdit::staticMetaObject), (QList<QObject*>{edit}));
    EXPECT_EQ(GetComponents(inner).size(), 4); // edit, view, column, site
    // A derived class counts as a match, and one hit in the list is enough: QLineEdit is a
    // QWidget. The view is a TComponent and matches neither entry.
    EXPECT_TRUE(IsClass(edit, {&QWidget::staticMetaObject}));
    EXPECT_FALSE(IsClass(view, {&QWidget::staticMetaObject, &TForm::staticMetaObject}));
    EXPECT_EQ(FindParent(&TForm::staticMetaObject, edit, false), inner);
    EXPECT_EQ(FindParent(&QScrollArea::staticMetaObject, edit, false), nullptr);
    EXPECT_EQ(GetDBComponents(inner), (QList<QObject*>{view})); // the only class with "DataSource"
    // No form has been shown in this test, and inner is found with true but not with false.
    EXPECT_TRUE(FormExists(inner, true));
    EXPECT_FALSE(FormExists(inner, false));
}

TEST_F(Lookup, MakeVisibleSwitchesTabPagesAndFocusesTheNextControl)
{
    auto* layout = new QVBoxLayout(inner);
    auto* tabs = new QTabWidget(inner);
    // The pages are created without a parent because addTab puts them under the tab widget, which
    // then deletes them.
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    tabs->addTab(page1, "1");
    tabs->addTab(page2, "2");
    auto* onPage2 = new QLineEdit(page2);
    layout->addWidget(panel);
    layout->addWidget(tabs);
    outer->show();
    // page1 is current because it was added first, so onPage2 is on a hidden page. The call has to
    // switch the tab as well as set the focus.
    SetFocusAndMakeVisible(onPage2);
    EXPECT_EQ(tabs->currentWidget(), page2);
    // QWidget::focusWidget remembers the child that last got setFocus, even if the window is not
    // active, so the check does not depend on the window system.
    EXPECT_EQ(inner->focusWidget(), onPage2);

    tabs->setCurrentWidget(page1);
    edit->setFocus();
    // Starting from the active control, the search must leave edit. Without a start it begins at
    // the front of the tab order, where edit stands because SetUp created it before the other
    // focusable controls.
    SetFocusToNextControl(inner, TavrinUtils::ActiveControl, true);
    EXPECT_NE(inner->focusWidget(), edit);
    SetFocusToNextControl(inner); // from the beginning
    EXPECT_EQ(inner->focusWidget(), edit);
}

TEST(TextHelpers, TrimExAndDo1If0)
{
    // Control characters are stripped from the ends while blanks stay, so a leading tab goes but
    // the blank after it is kept. In the second case the text ends at the NUL, "cd" is lost and
    // the trailing \x01 is removed too. The NUL is appended separately because a QString built
    // from a C string would stop there.
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("\t abc \r\n"), QStringLiteral(" abc ")},
        {QString("ab\x01") + QChar(0) + "cd", QStringLiteral("ab")},
        {QStringLiteral(" keep "), QStringLiteral(" keep ")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimEx(c.in), c.out) << c.in.toStdString();
    // Only an exact zero is replaced by one; negative numbers and fractions pass through. Integer
    // and floating-point arguments are both covered.
    EXPECT_EQ(Do1If0(0), 1);
    EXPECT_EQ(Do1If0(-3), -3);
    EXPECT_EQ(Do1If0(0.0), 1.0);
    EXPECT_EQ(Do1If0(2.5), 2.5);
}

TEST(Rtf, RoundTripsOfSpecialAndNonAsciiText)
{
    // Braces and backslashes are RTF syntax and must be escaped, the emoji takes two UTF-16 units,
    // a final line break must survive, and even an empty string must give a valid document.
    const QString texts[] = {
        QStringLiteral("{braces} and \\backslash\\"),
        QStringLiteral("Grüße, Straße – “Zitat” € 😀"),
        QStringLiteral("two\nlines\n"),
        QStringLiteral("\ttab"),
        QString(),
    };
    for (const QString& t : texts) {
        const QString rtf = RTFFromString(t);
        EXPECT_TRUE(IsRtf(rtf));
        EXPECT_EQ(RTFToPlainText(rtf), t) << rtf.toStdString();
        for (QChar c : rtf)
            EXPECT_LT(c.unicode(), 128) << "RTF must be 7-bit: " << rtf.toStdString();
    }
}

TEST(Rtf, AppendKeepsBothTextsInOrderAndReadsForeignRtf)
{
    const QString foreign = QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Times;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "{\\*\\generator Test;}\\pard\\f1\\fs24 Gr\\'fc\\'dfe \\b fett\\b0\\par\r\nzweite {\\i Zeile}\\u8364?\\par}");
    EXPECT_EQ(RTFToPlainText(foreign), "Grüße fett\nzweite Zeile€");
    const QString joined = RTFAppend(RTFFromString("vorne"), foreign);
    EXPECT_EQ(RTFToPlainText(joined), "vorne\nGrüße fett\nzweite Zeile€");
    const TRtfDocument doc = TRtfDocument::Parse(joined);
    // One paragraph comes from "vorne" and two from the foreign text. The assertion also guards
    // the access to Paragraphs[1] below.
    ASSERT_EQ(doc.Paragraphs.size(), 3);
    bool boldKept = false;
    for (const TRtfRun& run : doc.Paragraphs[1])
        boldKept = boldKept || (run.Text == "fett" && run.Bold && run.FontName == "Times");
    EXPECT_TRUE(boldKept);
}

TEST(Rtf, MalformedInputRaises)
{
    // In order: no RTF header, a group that is never closed, a hex escape without hex digits, and
    // 600 nested groups left open.
    for (const QString& bad : {QStringLiteral("plain text"), QStringLiteral("{\\rtf1 open"),
                               QStringLiteral("{\\rtf1 \\'zz}"), QString(600, u'{').prepend("{\\rtf1")}) {
        EXPECT_THROW(RTFToPlainText(bad), ERtfError) << bad.left(40).toStdString();
    }
    // The exception is caught by hand because its message is checked too; FAIL is reached only if
    // nothing was thrown.
    try {
        RTFAppend(QStringLiteral("{\\rtf1 a}"), QStringLiteral("kaputt"));
        FAIL();
    } catch (const ERtfError& e) {
        EXPECT_TRUE(e.Message().startsWith("Error appending RTF data.\r\n"));
    }
}

// Replaces the shared print backend by callbacks that log to calls, so a test can compare which
// action was chosen, and in what order, without a printer.
class PrintDecisions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TPrintBackend& b = TPrintBackend::Current();
        b.InstalledPrinters = [] { return QStringList{"Büro"}; };
        b.PrintImage = [this](const QString& f, const QString& p) { calls << "image:" + f + "@" + p; };
        b.PrintPdf = [this](const QString& f, const QString& p) {
            // Logged before the throw, so a failed print attempt still appears in calls.
            calls << "pdf:" + f + "@" + p;
            if (failPdf)
                throw Exception("kein Drucker");
        };
        b.OpenWithDefault = [this](const QString& f) { calls << "open:" + f; };
        listener.MSGCode = 0;
        listener.OnNotify = [this](QObject*, int kind, const QString& text) { notices << QString::number(kind) + ":" + text; };
    }
    // The callbacks capture this fixture, so they must be removed from the shared backend before
    // it is destroyed.
    void TearDown() override { TPrintBackend::Reset(); }

    QStringList calls;
    QStringList notices;
    bool failPdf = false;
    TZ48Message_ListenerClass listener;
};

TEST_F(PrintDecisions, CheckOnlyResultsAndMissingPrinter)
{
    // With the last argument true, PrintDocument only tells whether it could handle the file.
    // Images and PDF files pass, whatever the case of the extension. A docx passes only without a
    // printer name, since it can be opened but not printed.
    const struct
    {
        const char* file;
        const char* printer;
        bool expected;
    } cases[] = {
        {"a.PNG", "Büro", true}, {"a.tiff", "", true}, {"a.pdf", "Büro", true},
        {"a.docx", "Büro", false}, {"a.docx", "", true}, {"a.docx", "*", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintDocument(c.file, c.printer, nullptr, true), c.expected) << c.file << " @ " << c.printer;
    EXPECT_TRUE(calls.isEmpty());
    // "Fremd" is not among the installed printers, so the real call is refused as well, and the
    // file is not opened instead.
    EXPECT_FALSE(PrintDocument("a.pdf", "Fremd", nullptr, false));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(PrintDecisions, PrintsImagesAndPdfOpensOthersAndTellsWhenItCouldNotPrint)
{
    EXPECT_TRUE(PrintDocument("/t/a.jpg", "Büro", nullptr, false));
    EXPECT_TRUE(PrintDocument("/t/a.jpg", "", nullptr, false)); // shown without a printer
    EXPECT_TRUE(PrintDocument("/t/a.pdf", "*", nullptr, false)); // the default printer
    EXPECT_TRUE(PrintDocument("/t/a.odt", "", nullptr, false));
    // The "*" reaches the PDF callback as an empty printer name.
    EXPECT_EQ(calls, (QStringList{"image:/t/a.jpg@Büro", "open:/t/a.jpg", "pdf:/t/a.pdf@", "open:/t/a.odt"}));
    EXPECT_TRUE(notices.isEmpty());

    calls.clear();
    failPdf = true;
    // A failed print still returns true because the file is opened as a fallback; the user is told
    // through one notice of kind 4.
    EXPECT_TRUE(PrintDocument("/t/b.pdf", "Büro", nullptr, false));
    EXPECT_EQ(calls, (QStringList{"pdf:/t/b.pdf@Büro", "open:/t/b.pdf"}));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith("4:Dokumentendruck: Drucken nicht möglich.")) << notices[0].toStdString();
}

TEST(FormNames, TranslationTable)
{
    // The whole name is compared without regard to case: "tformstv__STV__EDIT" is translated,
    // while one extra character, as in "edit1", leaves the name as it was. Unknown and empty names
    // come back unchanged.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"TFormSTV__stv__edit", "TFormStueckL"},
        {"tformstv__STV__EDIT", "TFormStueckL"},
        {"TFormSTV__stv__edit1", "TFormSTV__stv__edit1"},
        {"TFormAuftg", "TFormAuftg"},
        {"TFormAuftgTabell", "TFormAuftg"},
        {"FormRechExport__Fibu_ARG__belkopf", "TFormRechexport"},
        {"TFormSTV__stv__treeview_look_simple", "TFormStvAufloesung"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UMigration::TranslateInto_mm_formclassname(c.in), c.out) << c.in;

    // "EMPTY" is meant for messages alone; both name fields stay empty. A translated name is shown
    // as "old->new", an untranslated one without the arrow, and conversion to QString gives the
    // translated name.
    const TFormClassTranslate empty = UMigration::TranslateInto_mm_formclassnameEx("");
    EXPECT_EQ(empty.ForErrorMessages, "EMPTY");
    EXPECT_TRUE(empty.Original.isEmpty() && empty.Translated.isEmpty());
    const TFormClassTranslate mapped = UMigration::TranslateInto_mm_formclassnameEx("TFormEinkauf_Neu");
    EXPECT_EQ(mapped.ForErrorMessages, "TFormEinkauf_Neu->TFormEinkauf");
    EXPECT_EQ(QString(mapped), "TFormEinkauf");
    EXPECT_EQ(UMigration::TranslateInto_mm_formclassnameEx("TFormX").ForErrorMessages, "TFormX");
}

TEST(FormNames, ComportGroupsCopiedOnlyWhenMissing)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    // BdeRfidComport exists only in the older group and must be copied with its subgroup.
    // DatafoxComport exists in both with different ports, so a wrong overwrite would turn 7 into
    // 4.
    settings.setValue("Software/TavrinSQL/Legacy/BdeRfidComport/Port", 3);
    settings.setValue("Software/TavrinSQL/Legacy/BdeRfidComport/Sub/Baud", 9600);
    settings.setValue("Software/TavrinSQL/Legacy/DatafoxComport/Port", 4);
    settings.setValue("Software/TavrinSQL/Tavrin/DatafoxComport/Port", 7);
    UMigration::MigrationComportGlobal(settings);
    EXPECT_EQ(settings.value("Software/TavrinSQL/Tavrin/BdeRfidComport/Port").toInt(), 3);
    EXPECT_EQ(settings.value("Software/TavrinSQL/Tavrin/BdeRfidComport/Sub/Baud").toInt(), 9600);
    EXPECT_EQ(settings.value("Software/TavrinSQL/Tavrin/DatafoxComport/Port").toInt(), 7); // present: unchanged
    EXPECT_EQ(settings.value("Software/TavrinSQL/Legacy/BdeRfidComport/Port").toInt(), 3); // older group stays
    // This group was missing in the source too, so nothing may be created for it.
    EXPECT_FALSE(settings.contains("Software/TavrinSQL/Tavrin/FeigLegacyComport/Port"));
}

} // namespace

#include "LookupTest.moc"
