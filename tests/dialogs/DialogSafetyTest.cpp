// Dialogs that are safe to show whatever text they carry and whoever (or nobody) is at
// the screen: outside text shown literally, a long text that still leaves the buttons on
// the screen, every dialog kind answered through the answerer, and unattended runs in
// which no window waits.
#include "Komponenten/TavrinCommonVcl.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorTaskDialog.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/PlainText.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "tests/dialogs/ScriptedAnswerer.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Detects interpreted markup by drawing: the fixture saves a picture in one loud colour and builds
// a text whose markup refers to it, so a label showing that colour has loaded the picture. The
// tests drive modal dialogs with scripted answers, and the whileShown hook inspects or operates a
// dialog while it is open. Layout is measured on forms that are really sized and shown, against
// the primary screen. The unattended test works the other way round and expects an empty record of
// shown dialogs.
constexpr QRgb kPictureColour = qRgb(255, 0, 255);

// Compares red, green and blue and masks out alpha, so the opacity of a pixel does not matter.
// Stops at the first hit; an empty image gives false.
bool HasColour(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

// The temporary directory lives as long as the fixture, so the picture path inside the hostile
// text stays valid for the whole test. TearDown closes the two units in the reverse order of
// SetUp.
class DialogSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        picture = dir.filePath(QStringLiteral("picture.png"));
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(kPictureColour);
        // The picture has to exist: a label that did interpret the markup could otherwise not draw
        // the colour, and the check would pass for the wrong reason.
        ASSERT_TRUE(image.save(picture));
        // The markup holds no ampersand, so the removal of hot-key markers leaves it unchanged and
        // it can be compared literally.
        hostile = QStringLiteral("<img src=\"%1\"><a href=\"http://example.invalid/\">Link</a> <b>fett</b>").arg(picture);
        TavrinCommonVcl::Initialize();
        TavrinUtils::InitializeDialogs();
        TavrinUtils::SetUnattended(false);
        TDM1::GetZ48Events(nullptr, true);
    }
    void TearDown() override
    {
        // The facade's results belong to this test: nothing of them outlives it.
        RtlDialog::RaiseDialogFileName.clear();
        RtlDialog::RaiseDialogFileNames = QStringList();
        TavrinUtils::SetUnattended(false);
        TavrinUtils::FinalizeDialogs();
        TavrinCommonVcl::Finalize();
        EXPECT_TRUE(answers.ScriptDone());
    }

    // Every label of the shown dialog that carries the hostile text shows it literally.
    void ExpectLiteral(const TShownDialog& d)
    {
        // Counts the labels that carry the text; without it, a dialog that drops the text would
        // pass with nothing checked.
        int found = 0;
        for (QLabel* label : d.Dialog->findChildren<QLabel*>()) {
            if (!label->text().contains(QStringLiteral("<img")))
                continue;
            ++found;
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_TRUE(label->text().contains(hostile));
            // Gives the label the room its content asks for, so that a loaded picture would lie
            // inside the grabbed area.
            label->resize(label->sizeHint());
            EXPECT_FALSE(HasColour(label->grab().toImage(), kPictureColour)) << "the picture was loaded and drawn";
        }
        EXPECT_GT(found, 0) << "no label shows the text";
    }

    QTemporaryDir dir;
    QString picture;
    QString hostile;
    ScriptedAnswerer answers;
};

TEST_F(DialogSafety, HostileMarkupInTextsIsShownLiterally)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> show;
        int answer;
    };
    const Case cases[] = {
        {"error message", [](const QString& t) { TavrinUtils::RaiseError(t); }, mrOk},
        {"question with own captions",
         [](const QString& t) { TavrinUtils::RaiseQuestion(t, QStringLiteral("Speichern"), QStringLiteral("Verwerfen"), true); },
         mrNo},
        {"task dialog", [](const QString& t) { TavrinUtils::RaiseQuestionEx(t, t, {}, {}, {}, mrOk, {_tcbOk}); }, mrOk},
        {"blocking message", [](const QString& t) { TavrinCommonVcl::BlockingMessageDlg(t, mtError); }, mrOk},
        {"plain box while terminating",
         [](const QString& t) {
             // Set just around this call: while terminated, RaiseError takes the plain-box path,
             // and the rows after it need the normal dialogs.
             QorApplication::SetTerminated(true);
             TavrinUtils::RaiseError(t);
             QorApplication::SetTerminated(false);
         },
         mrOk},
        {"exception text",
         [](const QString& t) {
             const Exception e(t);
             UQorTaskDialog::_QorShowExceptionDialog(&e, {}, {}, {});
         },
         mrClose},
        {"system exception text",
         [](const QString& t) {
             const EQorException e(t);
             UQorTaskDialog::_QorShowExceptionDialog(&e, {}, {}, {});
         },
         mrClose},
    };
    answers.whileShown = [this](const TShownDialog& d) { ExpectLiteral(d); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers.Then(c.answer);
        c.show(hostile);
    }
    // The hook checks nothing if a row opens no dialog, so the number shown is compared with the
    // number of rows.
    EXPECT_EQ(answers.shown.size(), std::size(cases));
}

TEST_F(DialogSafety, PlainTextHelpersKeepMarkupAsText)
{
    QWidget parent;
    QLabel* label = PlainText::NewLabel(hostile, &parent);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), hostile);
    // Escaped text inside formatted text reads as the original characters.
    QLabel formatted;
    // Rich text is switched on deliberately: here the escaping alone has to keep the picture from
    // loading.
    formatted.setTextFormat(Qt::RichText);
    formatted.setText(QStringLiteral("<p>Wert: ") + PlainText::Escaped(hostile + QStringLiteral("\nzweite Zeile")) + "</p>");
    formatted.resize(formatted.sizeHint());
    EXPECT_FALSE(HasColour(formatted.grab().toImage(), kPictureColour));
    QTextDocument doc;
    // A tool tip is formatted text, so it is read back through a document; the plain text must
    // equal the input, line break included.
    doc.setHtml(PlainText::ToolTip(hostile + QStringLiteral("\nzweite Zeile")));
    const QString expected = hostile + QStringLiteral("\nzweite Zeile");
    EXPECT_EQ(doc.toPlainText().toStdString(), expected.toStdString());
}

TEST_F(DialogSafety, LongMessageScrollsAndKeepsTheButtonsOnTheScreen)
{
    QStringList lines;
    for (int i = 1; i <= 5000; ++i)
        lines << QStringLiteral("Zeile %1 eines sehr langen Protokolls").arg(i);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QString text;
        bool scrolls;
    };
    // The scrolls flag refers to the vertical bar. The 4000 characters without a blank test the
    // width limit and need no vertical scrolling, unlike the 5000 lines.
    const Case cases[] = {
        {"5000 lines", lines.join(u'\n'), true},
        {"one line far wider than the screen", QString(4000, u'x'), false},
        {"short", QStringLiteral("Gespeichert."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test owns the form that Create returns. It is shown without a modal loop, so no
        // answer is scripted.
        std::unique_ptr<TForm> form(MessageDialog::Create(c.text, mtInformation, mbOK | mbCancel, mbOK));
        form->adjustSize();
        form->show();
        EXPECT_LE(form->height(), screen.height());
        EXPECT_LE(form->width(), screen.width());
        auto* ok = form->findChild<QPushButton*>(QStringLiteral("btn1"));
        ASSERT_NE(ok, nullptr);
        // Translated into the form's coordinates, because a button may sit in a nested widget with
        // an origin of its own.
        const QRect okRect(ok->mapTo(form.get(), QPoint(0, 0)), ok->size());
        EXPECT_TRUE(form->rect().contains(okRect)) << "OK lies outside the dialog";
        auto* area = form->findChild<QScrollArea*>(QStringLiteral("MessageArea"));
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, c.scrolls);
        auto* message = form->findChild<QLabel*>(QStringLiteral("Message"));
        ASSERT_NE(message, nullptr);
        // The label keeps the full text: too long a message is scrolled, not cut.
        EXPECT_EQ(message->text(), c.text);
        form->hide();
    }
}

// The task dialog of RaiseQuestionEx keeps within the message dialogs' cap: its text and its
// expanded text scroll, and the command links and the common buttons stay inside it.
TEST_F(DialogSafety, LongTaskDialogTextScrollsWithinTheCap)
{
    QStringList lines;
    while (lines.join(u'\n').size() < 100 * 1024)
        lines << QStringLiteral("Zeile %1 eines sehr langen Protokolls").arg(lines.size() + 1);
    const QString longText = lines.join(u'\n');
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Integer division comes first, so the screen size is rounded down to tens: a height of 1080
    // gives 108 * 6 = 648, a width of 1366 gives 136 * 7 = 952.
    const QSize cap(screen.width() / 10 * 7, screen.height() / 10 * 6); // the message dialogs' cap
    struct Case {
        const char* name;
        QString text;
        QString expanded;
        bool textScrolls;
        bool expandedScrolls;
    };
    const Case cases[] = {
        {"100 KB text", longText, {}, true, false},
        {"100 KB expanded text", QStringLiteral("Kurz."), longText, false, true},
        {"both long", longText, longText, true, true},
        {"short", QStringLiteral("Gespeichert."), QStringLiteral("Mehr dazu."), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's member inside the loop, so each case starts with its own script,
        // records and hook.
        ScriptedAnswerer answers;
        answers.Then(-1);
        // Set at the very end of the hook. It stays false if the hook is not called or if an
        // ASSERT leaves it early, since that ends just the lambda and not the test.
        bool inspected = false;
        answers.whileShown = [&](const TShownDialog& d) {
            QWidget* form = d.Dialog;
            ASSERT_NE(form, nullptr);
            // The expanded text has to be open before measuring, or its area would not count
            // towards the height. A row without expanded text may have no such button, hence the
            // null test.
            if (auto* expander = form->findChild<QAbstractButton*>(QStringLiteral("ExpandButton")))
                expander->setChecked(true);
            form->adjustSize();
            form->show();
            EXPECT_LE(form->height(), screen.height());
            EXPECT_LE(form->width(), screen.width());
            auto* text = form->findChild<QScrollArea*>(QStringLiteral("TextArea"));
            ASSERT_NE(text, nullptr);
            EXPECT_LE(text->height(), cap.height());
            EXPECT_EQ(text->verticalScrollBar()->maximum() > 0, c.textScrolls);
            ASSERT_NE(form->findChild<QLabel*>(QStringLiteral("Text")), nullptr);
            EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Text"))->text(), c.text);
            if (!c.expanded.isEmpty()) {
                auto* expanded = form->findChild<QScrollArea*>(QStringLiteral("ExpandedTextArea"));
                ASSERT_NE(expanded, nullptr);
                // The two areas share one cap, with one pixel of tolerance: with a cap of 648 they
                // may take 649 together.
                EXPECT_LE(text->height() + expanded->height(), cap.height() + 1);
                EXPECT_EQ(expanded->verticalScrollBar()->maximum() > 0, c.expandedScrolls);
            }
            // The command links have the results -1 and -2 and Cancel has 2, which gives these
            // object names.
            for (const char* name : {"btn-1", "btn-2", "btn2"}) {
                auto* button = form->findChild<QAbstractButton*>(QString::fromLatin1(name));
                ASSERT_NE(button, nullptr) << name;
                const QRect rect(button->mapTo(form, QPoint(0, 0)), button->size());
                EXPECT_TRUE(form->rect().contains(rect)) << name << " lies outside the dialog";
            }
            form->hide();
            inspected = true;
        };
        EXPECT_TRUE(TavrinUtils::RaiseQuestionEx(QStringLiteral("Titel"), c.text, {QStringLiteral("Eins"), QStringLiteral("Zwei")},
                                                 {}, c.expanded, -1, {_tcbCancel}));
        EXPECT_TRUE(inspected);
        EXPECT_EQ(TavrinUtils::RaiseQuestionExResult.Result, -1);
    }
}

TEST_F(DialogSafety, EveryDialogKindIsAnsweredThroughTheSeam)
{
    const QString existing = dir.filePath(QStringLiteral("bericht.pdf"));
    // The open dialog is to pick an existing file, so an empty one is created here. The save case
    // uses a path that does not exist yet.
    QFile(existing).open(QIODevice::WriteOnly);
    const QString fresh = dir.filePath(QStringLiteral("neu.csv"));
    const QString folder = dir.filePath(QStringLiteral("ablage"));
    ASSERT_TRUE(QDir().mkpath(folder));

    struct Case {
        const char* name;
        QString pick; // the file or folder the user picks; empty: nothing
        int answer;
        // Returns true when the routine behaved as the row expects, so the cancelled row negates
        // the result.
        std::function<bool()> run;
        TShownDialogKind kind;
        QString expectedFile;
    };
    const Case cases[] = {
        {"blocking message", {}, mrNo,
         [] { return TavrinCommonVcl::BlockingMessageDlg("Weiter?", mbYes | mbNo, mbYes, mtConfirmation) == mrNo; },
         TShownDialogKind::Message, {}},
        {"open dialog", existing, mrOk,
         [] { return RtlDialog::RaiseOpenDialog(nullptr, {}, {}, "pdf", {}, "PDF (*.pdf)|*.pdf", "Öffnen", false); },
         TShownDialogKind::File, existing},
        {"save dialog", fresh, mrOk,
         [this] { return RtlDialog::RaiseSaveDialog(nullptr, {}, dir.filePath("export.csv"), {}, {}, {}, "Speichern", false); },
         TShownDialogKind::File, fresh},
        {"folder dialog", folder, mrOk, [this] { return RtlDialog::RaiseDirDialog(nullptr, {}, dir.path() + "/", "Ordner"); },
         TShownDialogKind::File, folder},
        {"open dialog cancelled", existing, mrCancel,
         [] { return !RtlDialog::RaiseOpenDialog(nullptr, {}, {}, {}, {}, {}, "Öffnen", false); },
         TShownDialogKind::File, {}},
    };
    QString pick;
    // The hook refers to pick, which the loop sets before each run. The cast gives null for the
    // message dialog, which is left alone.
    answers.whileShown = [&pick](const TShownDialog& d) {
        if (auto* files = qobject_cast<QFileDialog*>(d.Dialog); files && !pick.isEmpty())
            files->selectFile(pick);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pick = c.pick;
        answers.Then(c.answer);
        EXPECT_TRUE(c.run());
        ASSERT_FALSE(answers.shown.isEmpty());
        EXPECT_EQ(answers.shown.last().Kind, c.kind);
        EXPECT_EQ(ResultsOf(answers.shown.last()).contains(c.answer), true);
        // Both sides are made absolute so that the spelling of a path does not matter. Cancel must
        // leave the name empty: the folder row before it sets a path, so the last row would fail
        // if the old value stayed.
        if (c.kind == TShownDialogKind::File)
            EXPECT_EQ(QFileInfo(RtlDialog::RaiseDialogFileName).absoluteFilePath(),
                      c.expectedFile.isEmpty() ? QString() : QFileInfo(c.expectedFile).absoluteFilePath());
    }
    EXPECT_EQ(answers.shown.size(), std::size(cases));
}

// A default that is among the buttons is the answer, otherwise the first button is: Cancel is not
// in Yes|No, which gives Yes, and OK is not in Ignore|All, which gives Ignore. File and folder
// dialogs report false, as if nothing had been picked.
TEST_F(DialogSafety, UnattendedRunsShowNothingAndNeverWait)
{
    TavrinUtils::SetUnattended(true);
    EXPECT_TRUE(QorApplication::Unattended()) << "one switch for the whole process";
    // Questions take the default the list itself offers.
    EXPECT_EQ(TavrinUtils::RaiseQuestionBtn("m", "Yes|No", mbCancel, mtConfirmation), mrYes);
    EXPECT_EQ(TavrinUtils::RaiseQuestionBtn("m", "Ignore|All", mbOK, mtError), mrIgnore);
    EXPECT_EQ(TavrinCommonVcl::BlockingMessageDlg("m", mbYes | mbNo, mbNo, mtConfirmation), mrNo);
    EXPECT_EQ(TavrinCommonVcl::BlockingMessageDlg("m", mbYes | mbNo, mbCancel, mtConfirmation), mrYes);
    EXPECT_FALSE(RtlDialog::RaiseOpenDialog(nullptr, {}, {}, {}, {}, {}, "Öffnen", false));
    EXPECT_FALSE(RtlDialog::RaiseDirDialog(nullptr, {}, {}, "Ordner"));
    // Any other modal window is not shown either.
    TForm form;
    // ShowModal obeys the same switch and returns mrCancel without a user, so code that waits for
    // a form's result goes on.
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_FALSE(form.isVisible());
    QStringList events;
    TDM1::GetZ48Events(&events, true);
    // The open dialog that was not shown leaves a log entry with the routine's name and the dialog
    // title.
    EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(), [](const QString& e) { return e.contains("RaiseOpenDialog: Öffnen"); }));
    EXPECT_TRUE(answers.shown.isEmpty());
}

} // namespace
