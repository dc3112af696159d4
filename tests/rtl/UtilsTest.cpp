// Constants singleton, process tests, the user's private temporary folder, line-break
// normalisation and the safe class tests.
#include "rtl/UQorRtl.ClassHelper.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.StrUtils.h"
#include "rtl/UQorRtl.Utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace UQorRtl::Utils;

// Checks name matching, text conversion, the constants singleton, the user's temporary folder and
// the class helpers against fixed expected results, often as a table of cases run in one loop. Two
// groups work on state shared by the whole process: the Constants tests use the session's
// singleton, and the folder tests redirect XDG_CACHE_HOME. Whatever such a test changes has to be
// put back or filled in again before the next one runs. The folder tests leave that to their
// fixture, which saves the variable before each test and restores it afterwards.
TEST(ProgramNames, IdeAndMainProgramsAreRecognisedByTheWholeNameIgnoringCase)
{
    // Only the whole name counts: "bds" and "BDS" match, while "bds1" and "bds.exe" do not, so an
    // extension has to be removed before the call. No row is both IDE and main program, and the
    // empty name is neither.
    const struct
    {
        const char* name;
        bool ide;
        bool main;
    } cases[] = {
        {"bds", true, false},           {"BDS", true, false},          {"bds.exe", false, false},
        {"bds.bak", false, false},      {"bds1", false, false},        {"TavrinERP", false, true},
        {"TAVRINERP", false, true},     {"tavrinerpone", false, true}, {"TavrinSQL", false, true},
        {"TavrinERP1", false, false},   {"TavrinERP.exe", false, false}, {"TavrinRurEvuzo", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsIDEProgramName(QString::fromLatin1(c.name)), c.ide) << c.name;
        EXPECT_EQ(IsMainProgramName(QString::fromLatin1(c.name)), c.main) << c.name;
    }
}

TEST(ProgramNames, TheRunningProgramIsNeitherIdeNorMainProgram)
{
    // The expected text is the name of the test binary itself, so renaming the build target means
    // changing it here too.
    EXPECT_EQ(ExecutableFileName(), QLatin1String("tst_rtl_utils"));
    // canonicalPath resolves symbolic links and leaves no trailing slash, so a build folder
    // reached through a link still compares equal.
    EXPECT_EQ(ExecutablePath(), QDir(QStringLiteral(QOR_BIN_DIR)).canonicalPath());
    EXPECT_FALSE(IsIDEProcess());
    EXPECT_FALSE(IsMainProgram());
    EXPECT_FALSE(IsDebuggerPresent());
}

TEST(UnicodeFormat, LetterStylesMapLettersAndBoldDigitsOnly)
{
    using UQorRtl::StrUtils::UnicodeFormat;
    // Bold: A U+1D400, a U+1D41A, 0 U+1D7CE; italic: A U+1D434, a U+1D44E, h U+210E, no digits.
    const struct
    {
        QString text;
        UQorRtl::StrUtils::TUnicodeFormat style;
        // The styled letters lie above U+FFFF and take two UTF-16 units each in a QString. Held as
        // UTF-32 they are one element per character, so a broken pair shows up as a difference.
        // Bold digits count up from U+1D7CE, which makes "2" U+1D7D0. Italic "h" is the one letter
        // outside its run, while bold "h" follows the normal count to U+1D421.
        std::u32string expected;
    } cases[] = {
        {QStringLiteral("24.11.04.00"), UQorRtl::StrUtils::ufBold, U"\U0001D7D0\U0001D7D2.\U0001D7CF\U0001D7CF.\U0001D7CE\U0001D7D2.\U0001D7CE\U0001D7CE"},
        {QStringLiteral("24.11"), UQorRtl::StrUtils::ufItalic, U"24.11"},
        {QStringLiteral("TEST-LIVE"), UQorRtl::StrUtils::ufBold, U"\U0001D413\U0001D404\U0001D412\U0001D413-\U0001D40B\U0001D408\U0001D415\U0001D404"},
        {QStringLiteral("Zahl"), UQorRtl::StrUtils::ufItalic, U"\U0001D44D\U0001D44E\u210E\U0001D459"},
        {QStringLiteral("zh"), UQorRtl::StrUtils::ufBold, U"\U0001D433\U0001D421"},
        {QStringLiteral("( Ändern [X] )"), UQorRtl::StrUtils::ufItalic, U"( \u00C4\U0001D45B\U0001D451\U0001D452\U0001D45F\U0001D45B [\U0001D44B] )"},
        {QStringLiteral("Ab9 ä"), UQorRtl::StrUtils::ufNone, U"Ab9 ä"},
        {QString(), UQorRtl::StrUtils::ufBold, U""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnicodeFormat(c.text, c.style).toStdU32String(), c.expected) << c.text.toStdString() << " style " << int(c.style);
}

TEST(NormalizeLineBreaks, ConvertsToTheWantedBreak)
{
    // A lone \r is converted when the wanted break is \n or \r\n, and removed when it is empty,
    // but it stays in the text when the break is "|". A \r\n pair counts as one break, so
    // "\r\n\r\n" gives two <br> and not four.
    const struct
    {
        QString text;
        QString lineBreak;
        QString expected;
    } cases[] = {
        {QStringLiteral("a\r\nb\nc"), QStringLiteral("\r"), QStringLiteral("a\rb\rc")},
        {QStringLiteral("a\rb\nc"), QStringLiteral("\r\n"), QStringLiteral("a\r\nb\r\nc")},
        {QStringLiteral("a\r\nb\rc\n"), QStringLiteral("\n"), QStringLiteral("a\nb\nc\n")},
        {QStringLiteral("a\r\nb\rc\nd"), QStringLiteral("|"), QStringLiteral("a|b\rc|d")},
        {QStringLiteral("a\r\nb\rc\nd"), QString(), QStringLiteral("abcd")},
        {QStringLiteral("a\r\n\r\nb"), QStringLiteral("<br>"), QStringLiteral("a<br><br>b")},
        {QStringLiteral("plain"), QStringLiteral("\r\n"), QStringLiteral("plain")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizeLineBreaks(c.text, c.lineBreak), c.expected) << c.text.toStdString();
        // The in-place variant overwrites its argument, so it works on a copy and must arrive at
        // the same text as the returning variant.
        QString inPlace = c.text;
        NormalizeLineBreaksInPlace(inPlace, c.lineBreak);
        EXPECT_EQ(inPlace, c.expected);
    }
}

TEST(Constants, SingletonLivesFromStartUpAndCountsRepeatedStartUps)
{
    // No start-up call comes before this line, so the singleton must already exist when the tests
    // begin.
    TModuleSingleton_UConstants* constants = UQorRtl::Constants::CurrentSession_UConstants();
    ASSERT_NE(constants, nullptr);
    EXPECT_EQ(UQorRtl::Constants::TavrinClientVersion, QLatin1String("24.11.04.00"));
    // A package starting the unit again must not replace or free the singleton.
    UQorRtl::Constants::Initialization();
    EXPECT_EQ(UQorRtl::Constants::CurrentSession_UConstants(), constants);
    // This takes back only the extra start just above. The first start still holds the singleton,
    // so the pointer and the version text must both survive.
    UQorRtl::Constants::Finalization();
    EXPECT_EQ(UQorRtl::Constants::CurrentSession_UConstants(), constants);
    EXPECT_EQ(UQorRtl::Constants::TavrinClientVersion, QLatin1String("24.11.04.00"));
}

TEST(Constants, LogPrefixUserIsTheLoginName)
{
    TModuleSingleton_UConstants* constants = UQorRtl::Constants::CurrentSession_UConstants();
    ASSERT_NE(constants, nullptr);
    // Emptied first, so that a name found afterwards can only come from InitLogPrefixUser and not
    // from an earlier start-up.
    constants->LogPrefixUser.clear();
    InitLogPrefixUser();
    EXPECT_FALSE(constants->LogPrefixUser.isEmpty());
    // A slash would mean that a path, such as a home folder, had been taken instead of the bare
    // name.
    EXPECT_FALSE(constants->LogPrefixUser.contains(QLatin1Char('/')));
}

TEST(Constants, ForceAllDirectoriesCreatesEveryNamedFolderAndSkipsTheRest)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A local instance is used in place of the session's singleton, so these throwaway paths do
    // not reach other tests.
    TModuleSingleton_UConstants constants;
    // The paths differ in form on purpose: this one ends in a slash, and the next needs two
    // missing parent folders as well.
    constants.Path_LocalTemp = root.filePath(QStringLiteral("local/"));
    constants.Path_Temp = root.filePath(QStringLiteral("a/b/temp"));
    constants.Path_DelayedUpload = root.filePath(QStringLiteral("upload"));
    constants.Path_Help = QString();
    // A plain file stands where "file/log" needs a folder, so creating that path fails even for
    // root, whom permissions would not stop.
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    constants.Path_LOG = root.filePath(QStringLiteral("file/log")); // cannot be created
    constants.Path_IMG = root.filePath(QStringLiteral("img"));
    // The failure for Path_LOG must neither escape as an exception nor keep the other four folders
    // from being created.
    EXPECT_NO_THROW(constants.ForceAllDirectories());
    for (const char* folder : {"local", "a/b/temp", "upload", "img"})
        EXPECT_TRUE(QDir(root.filePath(QLatin1String(folder))).exists()) << folder;
}

// Keeps the environment variable that steers UserLocalTempPath from leaking between tests. Each
// test gets its own m_root and points XDG_CACHE_HOME at it.
class UserLocalTempTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedXdg = qgetenv("XDG_CACHE_HOME");
        // qgetenv returns an empty array for an unset variable as well as for an empty one, so a
        // separate flag tells TearDown whether to restore or to unset.
        m_hadXdg = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        // This comes after the saving because TearDown runs even when SetUp fails, and it needs
        // both saved values by then.
        ASSERT_TRUE(m_root.isValid());
    }
    void TearDown() override
    {
        if (m_hadXdg)
            qputenv("XDG_CACHE_HOME", m_savedXdg);
        else
            qunsetenv("XDG_CACHE_HOME");
    }
    // Returns just the permission bits. The structure starts zeroed, so a path that cannot be read
    // gives 0 and fails a comparison with 0700.
    static mode_t modeOf(const QString& path)
    {
        struct stat info{};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 0777;
    }

    QTemporaryDir m_root;
    QByteArray m_savedXdg;
    bool m_hadXdg = false;
};

TEST_F(UserLocalTempTest, IsAPrivateFolderBelowTheCacheFolder)
{
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.path()));
    // The path has to be worked out at each call: one remembered from an earlier test would lie
    // below that test's root.
    const QString path = UserLocalTempPath();
    EXPECT_EQ(path, m_root.path() + QStringLiteral("/tavrin/"));
    EXPECT_EQ(modeOf(path), mode_t(0700));
}

TEST_F(UserLocalTempTest, AnExistingFolderOthersCouldWriteIsMadePrivate)
{
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.path()));
    const QString folder = m_root.filePath(QStringLiteral("tavrin"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // An explicit chmod is needed because the umask trims the mode of a new folder; with 022, for
    // example, 0777 would become 0755.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    EXPECT_EQ(UserLocalTempPath(), folder + QLatin1Char('/'));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
}

TEST_F(UserLocalTempTest, AFolderOfAnotherUserIsNotUsed)
{
    // Only root may give a folder away, so for other users the test is reported as skipped and not
    // as failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.path()));
    const QString folder = m_root.filePath(QStringLiteral("tavrin"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // The test runs as user 0 here, so any other id makes the folder a foreign one.
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    const QString path = UserLocalTempPath();
    EXPECT_NE(path, folder + QLatin1Char('/'));
    // The fallback carries the effective user id; for root it is "/tmp/tavrin-0/".
    EXPECT_EQ(path, QStringLiteral("/tmp/tavrin-%1/").arg(::geteuid()));
}

TEST(ClassHelper, ClassIsFollowsInheritanceAndHandlesNull)
{
    QObject object;
    QTimer timer;
    EXPECT_TRUE(TObjectHelper::ClassIs(&timer, {&QObject::staticMetaObject}));
    // One matching entry is enough, wherever it stands in the list. The test in the next line
    // shows that the relation runs one way: a plain QObject is not a QTimer.
    EXPECT_TRUE(TObjectHelper::ClassIs(&timer, {&QFile::staticMetaObject, &QTimer::staticMetaObject}));
    EXPECT_FALSE(TObjectHelper::ClassIs(&object, {&QTimer::staticMetaObject}));
    EXPECT_FALSE(TObjectHelper::ClassIs(&object, {}));
    EXPECT_FALSE(TObjectHelper::ClassIs(nullptr, {&QObject::staticMetaObject}));
    // Null is treated like a class of its own: it matches only a null entry in the list, and a
    // null entry matches no live object.
    EXPECT_TRUE(TObjectHelper::ClassIs(nullptr, {&QObject::staticMetaObject, nullptr}));
    EXPECT_FALSE(TObjectHelper::ClassIs(&object, {nullptr}));
}

TEST(ClassHelper, SecureClassNameAndTypeAnswerForNull)
{
    QTimer timer;
    EXPECT_EQ(TObjectHelper::SecureClassName(&timer, QStringLiteral("x")), QLatin1String("QTimer"));
    // The given name is used only for a null object, where "[nil]" is appended to it; a live
    // object reports its own class.
    EXPECT_EQ(TObjectHelper::SecureClassName(nullptr, QStringLiteral("Form")), QLatin1String("Form[nil]"));
    EXPECT_EQ(TObjectHelper::SecureClassName(nullptr, QString()), QLatin1String("[nil]"));
    EXPECT_EQ(TObjectHelper::SecureClassType(&timer), &QTimer::staticMetaObject);
    EXPECT_EQ(TObjectHelper::SecureClassType(nullptr), nullptr);
}

} // namespace
