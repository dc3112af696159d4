// DODIFF started as the synchronisation grids start it: the module file loaded by name and
// the entry point called with names and values alternating.
#include "tests/system/SystemFixture.h"

#include <QLabel>
#include <QPointer>

TEST_F(SystemTest, DoDiffThroughTheModuleFileComparesTabsAsFourBlanks)
{
    // The tab becomes four blanks and the final line break adds no line, so both sides are the
    // single line "    x" and give one match.
    QPointer<QWidget> form = TavrinCommon::StartLibraryProcPairs(
        QStringLiteral("Halvek.M"), QStringLiteral("DODIFF"),
        {QStringLiteral("LeftName"), QStringLiteral("lokal"), QStringLiteral("LeftText"), QStringLiteral("\tx\n"),
         QStringLiteral("RightName"), QStringLiteral("zentral"), QStringLiteral("RightText"), QStringLiteral("    x")});
    // Stops here on null, as the lines below use the form.
    ASSERT_FALSE(form.isNull());
    // The class is checked by its meta-object name, so the test needs no header of the form.
    EXPECT_STREQ(form->metaObject()->className(), "TFormDiff");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Textcompare-Tool"));
    EXPECT_TRUE(form->isVisible());
    // A label that can't be found yields a text that fails the comparison instead of a null
    // access.
    auto text = [&](const char* name) {
        auto* label = form->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<missing>");
    };
    EXPECT_EQ(text("lblMatches"), QStringLiteral("Matches: 1"));
    EXPECT_EQ(text("lblModifies"), QStringLiteral("Modifies: 0"));
    EXPECT_EQ(text("lblAdds"), QStringLiteral("Adds: 0"));
    EXPECT_EQ(text("lblFile1"), QStringLiteral("lokal"));
    EXPECT_EQ(text("lblFile2"), QStringLiteral("zentral"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}
