/*
 * Checks the keyboard's font loading guard, its sources of layout text, its class registration and
 * its font file handling. The fixture swaps static hooks for a mark in memory, a clock moved by
 * hand and a scripted answer to questions. A load sets the mark before calling OnFontRequest and
 * clears it if the handler returns soon enough; a mark left behind makes the next load ask first.
 * The tests outside the fixture use a real ini file, the class registry and the Qt font database.
 */
#include "Komponenten/QorKeyboard.h"
#include "Komponenten/VirtKeyErrors.h"
#include "platform/ui/ClassRegistry.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "tests/support/QtPrinting.h"

#include <QFontDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Keeps the mark in a plain field, so a test can preset it and also look at it from inside a font
// handler.
class MemoryMark : public IKeyboardFontHangMark
{
public:
    bool value = false;
    bool IsSet() const override { return value; }
    void Set(bool v) override { value = v; }
};

class TestKeyboard : public TQorKeyboard
{
public:
    using TQorKeyboard::DoFontRequest;
    using TQorKeyboard::DoGetLayout;
};

// Installs the seams for one test and takes them away again.
class QorKeyboardHooks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mark = std::make_shared<MemoryMark>();
        TQorKeyboard::FFontHangMark = mark;
        // The clock reads now on each call, so a handler can simulate a slow load by advancing it,
        // without waiting.
        TQorKeyboard::FTickCount = [this] { return now; };
        RtlDialog::FRaiseQuestionYes = [this](const QString& msg, bool noIsDefault, const QString&) {
            questions << msg;
            EXPECT_FALSE(noIsDefault);
            return answer;
        };
    }
    // The hooks are static and their lambdas capture this fixture, so they would dangle once it is
    // destroyed. FLoadLayoutText is set by one test but cleared here, which also covers a test
    // that stops early at an ASSERT.
    void TearDown() override
    {
        TQorKeyboard::FFontHangMark.reset();
        TQorKeyboard::FTickCount = nullptr;
        TQorKeyboard::FLoadLayoutText = nullptr;
        RtlDialog::FRaiseQuestionYes = nullptr;
    }

    std::shared_ptr<MemoryMark> mark;
    qint64 now = 1000;
    bool answer = true;
    QStringList questions;
    TestKeyboard keyboard;
};

// The clock moves from 1000 to 10999, so 9999 ms pass, just under the limit. The handler sees the
// mark set, which is why a program that hangs in there leaves it behind.
TEST_F(QorKeyboardHooks, FastFontLoadClearsTheMark)
{
    int loads = 0;
    keyboard.OnFontRequest = [&](TVirtKeyboard*, bool doLoad, const QString&, const QString&) {
        EXPECT_TRUE(mark->value); // set while the font loads
        ++loads;
        now += 9999;
        return true;
    };
    EXPECT_TRUE(keyboard.DoFontRequest(true, QStringLiteral("Sym"), QStringLiteral("sym.ttf")));
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(mark->value);
    EXPECT_TRUE(questions.isEmpty());
}

// Exactly 10000 ms already counts as slow. The load still succeeds and returns true, but the mark
// stays for next time.
TEST_F(QorKeyboardHooks, SlowFontLoadLeavesTheMark)
{
    keyboard.OnFontRequest = [&](TVirtKeyboard*, bool, const QString&, const QString&) {
        now += 10000;
        return true;
    };
    EXPECT_TRUE(keyboard.DoFontRequest(true, QStringLiteral("Sym"), QStringLiteral("sym.ttf")));
    EXPECT_TRUE(mark->value);
}

// Answering no skips the handler, returns false and keeps the mark, so the next attempt asks
// again. Answering yes loads the font; the clock stands still, so 0 ms pass and the mark is
// cleared.
TEST_F(QorKeyboardHooks, AfterAHangTheUserIsAskedFirst)
{
    mark->value = true;
    answer = false;
    int loads = 0;
    keyboard.OnFontRequest = [&](TVirtKeyboard*, bool, const QString&, const QString&) { return ++loads > 0; };
    EXPECT_FALSE(keyboard.DoFontRequest(true, QStringLiteral("Sym"), QStringLiteral("/fonts/sym.ttf")));
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(mark->value);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.first(), QStringLiteral("Die Schriftart \"Sym\" konnte letztes Mal nicht geladen werden.\n"
                                                "Bitte den Administrator informieren.\n\n"
                                                "Jetzt nochmal versuchen zu laden?\n/fonts/sym.ttf"));
    answer = true;
    EXPECT_TRUE(keyboard.DoFontRequest(true, QStringLiteral("Sym"), QStringLiteral("/fonts/sym.ttf")));
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(mark->value);
    // Unloading never asks.
    mark->value = true;
    EXPECT_TRUE(keyboard.DoFontRequest(false, QStringLiteral("Sym"), QStringLiteral("/fonts/sym.ttf")));
    // The two questions come from the two loads; the unload added none although the mark was set.
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(QorKeyboardHooks, LayoutComesFromTheHandlerThenFromTheTable)
{
    TQorKeyboard::FLoadLayoutText = [](const QString& name) {
        return name == QLatin1String("Db") ? QStringLiteral("D=None:d") : QString();
    };
    // The handler fills data even when it returns false. The "Db" step thus proves that the result
    // decides, and that the rejected "H" text is dropped in favour of the table's.
    keyboard.OnGetLayout = [](TVirtKeyboard*, const QString& name, QString& data, TVirtKeyLoadOptions&) {
        data = QStringLiteral("H=None:h");
        return name == QLatin1String("Handler");
    };
    keyboard.SetLayoutName(QStringLiteral("Handler"));
    EXPECT_EQ(keyboard.GetKeyList(), QStringList({"H"}));
    keyboard.SetLayoutName(QStringLiteral("Db"));
    EXPECT_EQ(keyboard.GetKeyList(), QStringList({"D"}));
    keyboard.SetLayoutName(QStringLiteral("Nirgends")); // no row: the keys stay
    EXPECT_EQ(keyboard.GetKeyList(), QStringList({"D"}));
}

TEST(KeyboardClasses, FormTextsMayNameThem)
{
    // Must come before Create, which finds the class by its registered name.
    TQorKeyboard::RegisterClasses();
    QWidget form;
    // The form becomes the parent and deletes the keyboard when it goes out of scope, so the test
    // does not delete it.
    auto* keyboard = qobject_cast<TQorKeyboard*>(ClassRegistry::Create(QStringLiteral("TQorKeyboard"), &form));
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->parentWidget(), &form);
    EXPECT_TRUE(ClassRegistry::InheritsFrom(keyboard, QStringLiteral("TVirtKeyboard")));
}

// Both marks share one ini file and differ by machine name, so setting "ws1" must not show up
// under "ws2".
TEST(LocalFontHangMark, KeptPerMachine)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keyboard.ini"));
    TLocalFontHangMark first(file, QStringLiteral("ws1"));
    TLocalFontHangMark second(file, QStringLiteral("ws2"));
    first.Set(true);
    EXPECT_TRUE(first.IsSet());
    EXPECT_FALSE(second.IsSet());
    first.Set(false);
    // A new object knows nothing of the calls on first, so its answer has to come from the file.
    EXPECT_FALSE(TLocalFontHangMark(file, QStringLiteral("ws1")).IsSet());
}

// A missing path, a folder and a file without font data are each refused with EVirtKeyError, as is
// unloading a file that was not loaded.
TEST(LayoutFontFiles, OnlyExistingRegularFilesBecomeApplicationFonts)
{
    EXPECT_THROW(TVirtKeyboard::LoadFontFile(QStringLiteral("/nonexistent/font.ttf"), true), EVirtKeyError);
    QTemporaryDir dir;
    EXPECT_THROW(TVirtKeyboard::LoadFontFile(dir.path(), false), EVirtKeyError); // a folder
    const QString notAFont = dir.filePath(QStringLiteral("x.ttf"));
    QFile f(notAFont);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no font");
    f.close();
    EXPECT_THROW(TVirtKeyboard::LoadFontFile(notAFont, true), EVirtKeyError);
    EXPECT_THROW(TVirtKeyboard::UnloadFontFile(notAFont, true), EVirtKeyError); // never loaded

    // A font file shipped with the tests, so this part runs on every machine.
    const QString real = QStringLiteral(QOR_SOURCE_DIR "/tests/keyboard/fonts/DejaVuSans-Keyboard.ttf");
    ASSERT_TRUE(QFile::exists(real));
    // Comparing the number of families, not the absence of the name, also works where DejaVu Sans
    // is installed on the system.
    const qsizetype before = QFontDatabase::families().size();
    TVirtKeyboard::LoadFontFile(real, false);
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")));
    TVirtKeyboard::LoadFontFile(real, false); // loaded once only
    // One unload undoes both loads, since the repeated load is not counted. The next unload
    // therefore throws, and the family count is back at its starting value.
    TVirtKeyboard::UnloadFontFile(real, false);
    EXPECT_THROW(TVirtKeyboard::UnloadFontFile(real, false), EVirtKeyError);
    EXPECT_EQ(QFontDatabase::families().size(), before);
}

} // namespace
