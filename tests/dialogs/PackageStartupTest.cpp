// The package start-up fills the lower packages' hooks with this package's dialogs and the
// keyboard's layout source, and the last shutdown clears them again.
#include "Komponenten/QorKeyboard.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UBrevantPackage.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"
#include "tests/dialogs/ScriptedAnswerer.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

TEST(PackageStartup, FillsTheHooksAndTheLastShutdownClearsThem)
{
    ScriptedAnswerer answers;
    ASSERT_FALSE(UBrevantPackage::PackageInitialized());
    UBrevantPackage::PackageInitialize();
    UBrevantPackage::PackageInitialize();
    EXPECT_TRUE(bool(EventBoundary::OnException));
    EXPECT_TRUE(bool(EQorException::FQorShowExceptionDialog));
    EXPECT_TRUE(bool(TQorKeyboard::FLoadLayoutText));
    answers.Then(mrYes);
    EXPECT_TRUE(RtlDialog::RaiseQuestionYes(QStringLiteral("Weiter?")));
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, QStringLiteral("Weiter?"));

    UBrevantPackage::PackageFinalize();
    EXPECT_TRUE(UBrevantPackage::PackageInitialized()) << "one start-up is still open";
    EXPECT_TRUE(bool(RtlDialog::FRaiseError));
    UBrevantPackage::PackageFinalize();
    EXPECT_FALSE(UBrevantPackage::PackageInitialized());
    EXPECT_FALSE(bool(RtlDialog::FRaiseError));
    EXPECT_FALSE(bool(EventBoundary::OnException));
    EXPECT_FALSE(bool(TQorKeyboard::FLoadLayoutText));
    UBrevantPackage::PackageFinalize(); // an unmatched shutdown changes nothing
    EXPECT_FALSE(UBrevantPackage::PackageInitialized());
}

TEST(PackageStartup, KeyboardLayoutsComeFromTheLayoutTable)
{
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO keyboard_layouts (kblay_name, kblay_data) VALUES ('Ziffern', 'erste Zeile')"));
    db.exec(QStringLiteral("INSERT INTO keyboard_layouts (kblay_name, kblay_data, kblay_deleted) VALUES ('Alt', 'x', true)"));
    const auto session = ConnectTestSession(db);

    UBrevantPackage::PackageInitialize();
    ASSERT_TRUE(bool(TQorKeyboard::FLoadLayoutText));
    EXPECT_EQ(TQorKeyboard::FLoadLayoutText(QStringLiteral("ziffern")), QStringLiteral("erste Zeile"));
    EXPECT_EQ(TQorKeyboard::FLoadLayoutText(QStringLiteral("Alt")), QString()) << "deleted layouts are not found";
    EXPECT_EQ(TQorKeyboard::FLoadLayoutText(QStringLiteral("Fehlt")), QString());
    UBrevantPackage::PackageFinalize();
}
