/*
 * Checks how forms are started from loadable modules: finding the file, looking up the entry
 * point, passing parameters and refusing what isn't allowed. The test module puts the parameters
 * it received into the form's object name, where the tests read them. Error texts are compared in
 * part, in the German wording that users see.
 */
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"

#include "platform/core/Exception.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace TavrinCommon;

class ModuleTest : public ::testing::Test
{
protected:
    // The folder is a process-wide setting, so TearDown resets it. GORVATH_MODULE_DIR has to be a
    // string literal, since it is also joined with a file name at compile time.
    void SetUp() override { SetModuleFolder(QStringLiteral(GORVATH_MODULE_DIR)); }
    void TearDown() override { SetModuleFolder({}); }

    // Returns the message of the exception, or an empty text if none came. Exceptions of other
    // types pass through and fail the test.
    static QString ErrorOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }
};

TEST_F(ModuleTest, EntryPointGetsItsParametersAndReturnsTheForm)
{
    // The caller owns the returned form, hence the unique_ptr.
    std::unique_ptr<QWidget> plain(StartLibraryProc("TestMod.M", "TESTENTRY"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->objectName(), QString());

    std::unique_ptr<QWidget> one(StartLibraryProc("TestMod.M", "TESTENTRY", "ITEM=0"));
    EXPECT_EQ(one->objectName(), QStringLiteral("ITEM=0"));

    // Names and values alternate and reach the module as name=value. A value may itself contain an
    // equals sign; a name without a value raises.
    std::unique_ptr<QWidget> pairs(StartLibraryProcPairs("TestMod.M", "TESTENTRY", {"LeftName", "a", "LeftText", "x=y"}));
    EXPECT_EQ(pairs->objectName(), QStringLiteral("LeftName=a|LeftText=x=y"));
    EXPECT_ANY_THROW(StartLibraryProcPairs("TestMod.M", "TESTENTRY", {"LeftName"}));
}

TEST_F(ModuleTest, FileNameIsFoundWithoutRegardToCase)
{
    std::unique_ptr<QWidget> form(StartLibraryProc("TESTMOD.m", "TESTENTRY", "A=1"));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->objectName(), QStringLiteral("A=1"));
    EXPECT_NE(LoadLibraryAndProc("testmod.M", "TESTENTRY"), nullptr);
}

TEST_F(ModuleTest, PathsMissingFilesAndMissingEntriesAreClearErrors)
{
    // A file name has to come without a path: absolute, relative and bare ".." forms are refused,
    // even where the path leads to an existing module.
    const QString pathError = ErrorOf([] { StartLibraryProc(QStringLiteral(GORVATH_MODULE_DIR "/TestMod.M"), "TESTENTRY"); });
    EXPECT_TRUE(pathError.contains("ohne Pfad")) << pathError.toStdString();
    EXPECT_FALSE(ErrorOf([] { StartLibraryProc("../gorvath_modules/TestMod.M", "TESTENTRY"); }).isEmpty());
    EXPECT_FALSE(ErrorOf([] { StartLibraryProc("..", "TESTENTRY"); }).isEmpty());

    const QString missingFile = ErrorOf([] { StartLibraryProc("Nothing.M", "TESTENTRY"); });
    EXPECT_TRUE(missingFile.contains("Nothing.M") && missingFile.contains("nicht gefunden")) << missingFile.toStdString();

    const QString missingEntry = ErrorOf([] { StartLibraryProc("TestMod.M", "NOSUCHENTRY"); });
    // The message has to name the entry and not just say that something is missing.
    EXPECT_TRUE(missingEntry.contains("NOSUCHENTRY") && missingEntry.contains("nicht gefunden")) << missingEntry.toStdString();
    // Entry names are exact: the export is "TESTENTRY".
    EXPECT_FALSE(ErrorOf([] { StartLibraryProc("TestMod.M", "testentry"); }).isEmpty());
}

TEST_F(ModuleTest, OnlyNamesInTheModulesOwnTableAreStartedAndRefusalsAreLogged)
{
    struct Case {
        const char* name;
        QString file, proc;
        QString expected;
    };
    // A plain symbol lookup in a loaded library can also find functions of the libraries it links,
    // such as abort or exit, and calling one would end the test program. Hence a name has to be in
    // the module's own table; being exported isn't enough, as NOTANENTRY shows.
    const Case cases[] = {
        {"libc routine that would end the process", "TestMod.M", "abort", "\"abort\""},
        {"libc routine that would end the process silently", "TestMod.M", "exit", "\"exit\""},
        {"exported helper that is not in the table", "TestMod.M", "NOTANENTRY", "\"NOTANENTRY\""},
        {"Qt routine the module links", "TestMod.M", "qVersion", "\"qVersion\""},
        {"module without a table", "NoTable.M", "TESTENTRY", "nennt keine Einsprungpunkte"},
        {"empty name", "TestMod.M", "", "kein Einsprungpunkt angegeben"},
        {"blank name", "TestMod.M", "  ", "kein Einsprungpunkt angegeben"},
    };
    QStringList events;
    // Takes out older events before the cases start.
    TDM1::GetZ48Events(&events, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString error = ErrorOf([&] { StartLibraryProc(c.file, c.proc); });
        EXPECT_TRUE(error.contains(c.expected)) << error.toStdString();
        // For blank names just the message is checked. For the others the same text has to be in
        // the event log as well, within a single event.
        if (!c.proc.trimmed().isEmpty()) {
            TDM1::GetZ48Events(&events, true);
            EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(), [&](const QString& e) { return e.contains(error); }))
                << "refusal not logged: " << error.toStdString();
        }
    }
    // The list comes from the table, so NOTANENTRY is not in it.
    EXPECT_EQ(ModuleEntryPointNames("TestMod.M"), QStringList{QStringLiteral("TESTENTRY")});
}
