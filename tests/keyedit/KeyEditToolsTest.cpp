// The key-string dialog's rules, the pictures of a layout, the font files a layout names
// and the font menu's enabling, and the log line.
#include "Komponenten/VirtKeyErrors.h"
#include "Komponenten/VirtKeyboard.h"
#include "System/UEditKeyboard.Core.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace UEditKeyboard;

namespace {

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Going through a UCS-4 value lets the tables name characters beyond 0xFFFF: 0x1F600 comes back as
// a QString of two UTF-16 units, while 65 gives one.
QString FromUcs4(char32_t cp)
{
    return QString::fromUcs4(&cp, 1);
}

// Leaves a one-byte file behind. ASSERT_TRUE returns from this helper alone, so a file that can't
// be opened marks the test as failed but doesn't stop it.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

// KeyCodeLabels has to count code points, not QChars: 0x1F600 and "AB" are both two units long,
// yet the first is one character and gets labels while the second gets none.
TEST(KeyStrDialog, CodeLabelsCountOneCharacterWhateverItsUnits)
{
    struct Case
    {
        QString code;
        bool visible;
        const char* ord;
        const char* hex;
    };
    // 255 and 256 sit on either side of a width change: hex is padded to two digits up to $FF and
    // to four from $0100 on, and grows to five for $1F600.
    const Case cases[] = {
        {QStringLiteral("A"), true, "65", "$41"},
        {QStringLiteral("€"), true, "8364", "$20AC"},
        {QStringLiteral("ÿ"), true, "255", "$FF"},
        {QStringLiteral("Ā"), true, "256", "$0100"},
        {FromUcs4(0x1F600), true, "128512", "$1F600"},
        {QStringLiteral("AB"), false, "", ""},
        {QString(), false, "", ""},
    };
    for (const Case& c : cases) {
        const TKeyCodeLabels l = KeyCodeLabels(c.code);
        EXPECT_EQ(l.Visible, c.visible) << c.code.toStdString();
        // When nothing is visible, both labels must also be empty, so no number of an earlier
        // character can linger in them.
        EXPECT_EQ(l.Ord, QString::fromLatin1(c.ord)) << c.code.toStdString();
        EXPECT_EQ(l.Hex, QString::fromLatin1(c.hex)) << c.code.toStdString();
    }
}

// Accepts plain decimal digits or "$" followed by hex digits. Signs, the C prefix "0x", a bare "$"
// and an empty entry all end in EConvertError.
TEST(KeyStrDialog, EntryByCodeAcceptsDecimalAndHexCodePointsOnly)
{
    struct Case
    {
        const char* entry;
        char32_t cp; // 0: the conversion error
    };
    // The limits are tested from both sides: $10FFFF is the last code point and $110000 the first
    // number past it, $D800 and $DFFF are the ends of the surrogate range, and the twenty-digit
    // number overflows even 64 bits. Zero is refused too, which frees 0 to mark the failing rows.
    const Case cases[] = {
        {"$263A", 0x263A}, {"65", 65}, {"$1F600", 0x1F600}, {"$10FFFF", 0x10FFFF}, {"1", 1},
        {"abc", 0}, {"$D800", 0}, {"$DFFF", 0}, {"$110000", 0}, {"0", 0}, {"-5", 0}, {"+65", 0},
        {"$", 0}, {"", 0}, {"0x41", 0}, {"99999999999999999999", 0},
    };
    for (const Case& c : cases) {
        if (c.cp == 0) {
            EXPECT_THROW(CharFromCodeEntry(QString::fromLatin1(c.entry)), EConvertError) << c.entry;
        } else {
            const QString s = CharFromCodeEntry(QString::fromLatin1(c.entry));
            EXPECT_EQ(s, FromUcs4(c.cp)) << c.entry;
            EXPECT_TRUE(KeyCodeLabels(s).Visible) << c.entry; // one character, also as a surrogate pair
        }
    }
    // The proposal is the first character's code in lower-case hex with at least four digits,
    // unlike the labels, which show "A" as $41. For "€x" the second character is ignored, and an
    // empty string proposes nothing.
    EXPECT_EQ(CodeEntryProposal(QStringLiteral("A")), QStringLiteral("$0041"));
    EXPECT_EQ(CodeEntryProposal(QStringLiteral("€x")), QStringLiteral("$20ac"));
    EXPECT_EQ(CodeEntryProposal(FromUcs4(0x1F600)), QStringLiteral("$1f600"));
    EXPECT_EQ(CodeEntryProposal(QString()), QString());
}

// The state is a sum of bits, Shift 1, Alt 2 and Ctrl 4, so 5 is Ctrl+Shift. The names are written
// in the order Ctrl, Alt, Shift whatever their bit values, and state 0 drops the brackets together
// with the spaces before them.
TEST(KeyStrDialog, CaptionNamesLayoutKeyAndModifiers)
{
    EXPECT_EQ(KeyStrDialogCaption("DE", "K1", 5), QStringLiteral("DE -> K1   (Ctrl+Shift)"));
    EXPECT_EQ(KeyStrDialogCaption("DE", "K1", 7), QStringLiteral("DE -> K1   (Ctrl+Alt+Shift)"));
    EXPECT_EQ(KeyStrDialogCaption("DE", "K1", 2), QStringLiteral("DE -> K1   (Alt)"));
    EXPECT_EQ(KeyStrDialogCaption("DE", "K1", 0), QStringLiteral("DE -> K1"));
}

namespace {

// A keyboard of two keys, 40 by 40 each, side by side.
class LayoutPictures : public ::testing::Test
{
protected:
    // Size is read after loading because it depends on the layout, and the tests derive the
    // expected picture sizes from it. Call this before using w or h, which are 0 until then.
    void Load(const QString& text)
    {
        keyboard.LoadKeyboardLayout(QStringLiteral("X"), text, kloShowExtKey_TrueIfNotExists);
        w = keyboard.width();
        h = keyboard.height();
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
    }
    TVirtKeyboard keyboard;
    int w = 0, h = 0;
    QTemporaryDir dir;
};

} // namespace

// Each picture is a grid of keyboards with 3 pixels around and between them. One column is w + 6
// wide and two are 2 * w + 9. For w = 80, h = 40 and three rows that makes 86 or 169 wide and 46 +
// 2 * 43 = 132 high.
TEST_F(LayoutPictures, SizesFollowTheGroupsWithContentAndNumOffStrings)
{
    struct Case
    {
        const char* what;
        const char* text;
        int firstRows;
        bool wide;
        int secondRows;
    };
    // Ctrl or Alt content adds a row to both pictures, AltGr content to the second one alone.
    // Num-off strings give the first picture its second column and the second picture another row;
    // the second picture has two columns in every case.
    const Case cases[] = {
        {"plain", "A=None:a;Shift:A\r\nB=None:b;PosX:40", 1, false, 1},
        {"Ctrl content", "A=None:a;Ctrl:x\r\nB=None:b;PosX:40", 2, false, 2},
        {"Ctrl and Alt", "A=None:a;Ctrl:x;Alt:y\r\nB=None:b;PosX:40", 3, false, 3},
        {"AltGr only in the second", "A=None:a;AltGr:@\r\nB=None:b;PosX:40", 1, false, 2},
        {"num-off strings", "A=None:a;NumNone:1\r\nB=None:b;PosX:40", 1, true, 2},
    };
    for (const Case& c : cases) {
        Load(QString::fromLatin1(c.text));
        const TLayoutImages images = RenderLayoutImages(keyboard, true);
        EXPECT_EQ(images.First.width(), c.wide ? 2 * w + 9 : w + 6) << c.what;
        EXPECT_EQ(images.First.height(), h + 6 + (c.firstRows - 1) * (h + 3)) << c.what;
        EXPECT_EQ(images.Second.width(), 2 * w + 9) << c.what;
        EXPECT_EQ(images.Second.height(), h + 6 + (c.secondRows - 1) * (h + 3)) << c.what;
        // Both pictures must be opaque 24-bit images. Pixel (0, 0) lies in the 3-pixel margin and
        // so shows the bare background.
        for (const QImage* image : {&images.First, &images.Second}) {
            EXPECT_FALSE(image->hasAlphaChannel()) << c.what;
            EXPECT_EQ(image->depth(), 24) << c.what;
            EXPECT_EQ(image->pixelColor(0, 0), QColor(Qt::white)) << c.what;
        }
        // The keys are painted: the centre of the first key is not background.
        EXPECT_NE(images.First.pixelColor(3 + 20, 3 + 30), QColor(Qt::white)) << c.what;
        // Without the second picture, the result holds a null QImage, not an empty white one.
        EXPECT_TRUE(RenderLayoutImages(keyboard, false).Second.isNull());
    }
}

// Rendering works on the caller's own keyboard, going through shift and num states to draw the
// rows and columns. Whatever was set before has to be back afterwards, or an export would change
// what the user sees.
TEST_F(LayoutPictures, ExportRestoresTheKeyboardsStates)
{
    Load(QStringLiteral("A=None:a;Ctrl:x\r\nB=None:b;PosX:40"));
    keyboard.SetHighlight(1);
    keyboard.SetNumOn(false);
    keyboard.SetShowExtKey(false);
    RenderLayoutImages(keyboard, true);
    EXPECT_EQ(keyboard.Highlight(), 1);
    EXPECT_FALSE(keyboard.NumOn());
    EXPECT_FALSE(keyboard.ShowExtKey());
    EXPECT_TRUE(keyboard.ShiftState() == TVirtShiftState());
}

// The base name is the chosen one without its suffix and a trailing underscore. The first picture
// goes to "<base>_.png" and the second to "<base>.png", so one choice in the file dialog can touch
// a file the user never picked.
TEST_F(LayoutPictures, ChoosingLayoutUnderscoreWritesBothFilesAndAnExistingSecondFileAsks)
{
    Load(QStringLiteral("A=None:a\r\nB=None:b;PosX:40"));
    const TLayoutImages images = RenderLayoutImages(keyboard, true);
    const QString chosen = dir.filePath(QStringLiteral("layout_.png"));
    EXPECT_EQ(ImageBaseName(chosen), dir.filePath(QStringLiteral("layout")));
    QStringList asked;
    // Records each question and answers No, so the list shows both whether the save asked and
    // about which file.
    const auto no = [&asked](const QString& file) {
        asked << file;
        return false;
    };
    // The return value lists the files written, in writing order. In the empty folder no question
    // may come up.
    EXPECT_EQ(SaveLayoutImages(images, chosen, no),
              QStringList({dir.filePath(QStringLiteral("layout_.png")), dir.filePath(QStringLiteral("layout.png"))}));
    EXPECT_TRUE(asked.isEmpty());
    QImage back(dir.filePath(QStringLiteral("layout.png")));
    EXPECT_EQ(back.size(), images.Second.size());
    EXPECT_FALSE(back.hasAlphaChannel());

    // Again: layout.png now exists and the dialog did not ask about it; No writes nothing.
    QFile::remove(chosen);
    // With the chosen file removed, layout.png is the one possible reason to ask. A single No must
    // stop both files, so that no half-written pair is left.
    EXPECT_TRUE(SaveLayoutImages(images, chosen, no).isEmpty());
    EXPECT_EQ(asked, QStringList{dir.filePath(QStringLiteral("layout.png"))});
    EXPECT_FALSE(QFile::exists(chosen));
    asked.clear();
    // Answering Yes writes both files after one question, since layout_.png doesn't exist at this
    // point.
    EXPECT_EQ(SaveLayoutImages(images, chosen, [&asked](const QString& f) { asked << f; return true; }).size(), 2);
    EXPECT_EQ(asked.size(), 1);

    // Without the second picture only "<base>_.png" is written, asked about when it exists.
    const QString other = dir.filePath(QStringLiteral("bild.png"));
    asked.clear();
    EXPECT_EQ(SaveLayoutImages(RenderLayoutImages(keyboard, false), other, no),
              QStringList{dir.filePath(QStringLiteral("bild_.png"))});
    // The picked name itself, bild.png, is not written; the picture went to bild_.png, which the
    // next save therefore finds and asks about.
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_TRUE(SaveLayoutImages(RenderLayoutImages(keyboard, false), other, no).isEmpty());
    EXPECT_EQ(asked.size(), 1);
}

TEST(LayoutFonts, OnlyAPlainFileInTheProgramFolderIsResolved)
{
    QTemporaryDir app;
    QTemporaryDir scratch;
    Touch(app.filePath(QStringLiteral("ok.ttf")));
    // This file really exists outside the program folder, so the absolute path and the link below
    // are refused for where they lead and not for a missing target.
    Touch(scratch.filePath(QStringLiteral("x.ttf")));
    // A folder that carries a font suffix: the name is plain and exists, but it is no file.
    QDir(app.path()).mkdir(QStringLiteral("sub.ttf"));
    QFile::link(scratch.filePath(QStringLiteral("x.ttf")), app.filePath(QStringLiteral("link.ttf")));
    // Compared as canonical paths, because the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(ResolveFontFile(app.path(), QStringLiteral("ok.ttf")), QFileInfo(app.filePath(QStringLiteral("ok.ttf"))).canonicalFilePath());
    // The backslash form must be refused on every platform, also where a backslash is an ordinary
    // character in file names.
    const QString refused[] = {
        QStringLiteral("../x.ttf"), scratch.filePath(QStringLiteral("x.ttf")), QStringLiteral("sub/x.ttf"),
        QStringLiteral("..\\x.ttf"), QStringLiteral("link.ttf"), QStringLiteral("sub.ttf"),
        QStringLiteral("missing.ttf"), QString(),
    };
    for (const QString& name : refused) {
        // A try block instead of EXPECT_THROW, since the message is checked as well: it has to
        // quote the refused name, which for the empty name means a bare pair of quotes.
        try {
            ResolveFontFile(app.path(), name);
            ADD_FAILURE() << "resolved " << name.toStdString();
        } catch (const EVirtKeyError& e) {
            EXPECT_TRUE(e.Message().contains(u'"' + name + u'"')) << e.Message().toStdString();
        }
    }
}

// Both entries need a font file and a row that isn't being edited. Load is then offered unless the
// named font is installed, and Unload unless a named font is missing; without a font name there is
// nothing to look up and both are enabled.
TEST(LayoutFonts, FontMenuEnablingFollowsFileEditStateAndInstalledFont)
{
    // The "font installed" row needs a real family of this machine, so the test fails at once
    // where there is none.
    const QString installed = QFontDatabase::families().value(0);
    ASSERT_FALSE(installed.isEmpty());
    struct Case
    {
        const char* what;
        QVariant file;
        bool inEdit;
        QVariant font;
        bool load, unload;
    };
    const Case cases[] = {
        {"no file", QVariant(), false, QVariant(), false, false},
        {"in edit", QStringLiteral("f.ttf"), true, QVariant(), false, false},
        {"file, no font name", QStringLiteral("f.ttf"), false, QVariant(), true, true},
        {"font not installed", QStringLiteral("f.ttf"), false, QStringLiteral("NoSuchFontXyz"), true, false},
        {"font installed", QStringLiteral("f.ttf"), false, installed, false, true},
    };
    for (const Case& c : cases) {
        const TFontMenuState s = FontMenuState(c.file, c.inEdit, c.font);
        EXPECT_EQ(s.Load, c.load) << c.what;
        EXPECT_EQ(s.Unload, c.unload) << c.what;
    }
}

// The time is cut to minutes and seconds: 13:04:05 is logged as 04:05, without the hour.
TEST(LayoutLogging, LineCarriesNumberMinutesSecondsAndText)
{
    const QString line = LogLine(12, QTime(13, 4, 5), QStringLiteral("* CreateKey.Click(btCreateKey)"));
    EXPECT_EQ(line, QStringLiteral("12 04:05 * CreateKey.Click(btCreateKey)"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ \\d\\d:\\d\\d \\* CreateKey\\.Click")).match(line).hasMatch());
}
