// The main menu as the table defines it, and starting its entries from the main window.
#include "host/FormMainMenu.h"
#include "host/HostErrors.h"
#include "Komponenten/UQorRTL.WM_USER_CONST.h"
#include "tests/host/HostFixture.h"

#include <QTreeWidget>

namespace {

class MainMenuTest : public HostFixture
{
protected:
    void SetUp() override
    {
        HostErrors::SetUnattended(true);
        HostFixture::SetUp();
    }
    // The tree as "text(children...)" in shown order.
    static QString Shape(QTreeWidgetItem* item)
    {
        QString s = item->text(0);
        if (item->childCount() > 0) {
            QStringList children;
            for (int i = 0; i < item->childCount(); ++i)
                children << Shape(item->child(i));
            s += QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        return s;
    }
    static QString Shape(QTreeWidget* tree)
    {
        QStringList top;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            top << Shape(tree->topLevelItem(i));
        return top.join(QLatin1Char(','));
    }
};

TEST_F(MainMenuTest, TreeFollowsParentsAndPositionsAndLeavesOutHiddenAndDeletedRows)
{
    AddRow(10, 0, 2, QStringLiteral("Verwaltung"));
    AddRow(20, 0, 1, QStringLiteral("Stammdaten"));
    AddRow(11, 10, 2, QStringLiteral("Benutzer"), QStringLiteral("0"), QStringLiteral("Halvek.M"), QStringLiteral("USERS"));
    AddRow(12, 10, 1, QStringLiteral("SQL"), QStringLiteral("0"), QStringLiteral("Halvek.M"), QStringLiteral("DOSQL"));
    AddRow(13, 10, 1, QStringLiteral("Texte"), QStringLiteral("0"), QStringLiteral("Halvek.M"), QStringLiteral("TRANSLATE"));
    AddRow(14, 12, 1, QStringLiteral("Unterpunkt"));
    AddRow(15, 10, 3, QStringLiteral("Versteckt"));
    AddRow(16, 15, 1, QStringLiteral("UnterVersteckt"));
    AddRow(17, 10, 4, QStringLiteral("Gelöscht"));
    AddRow(18, 99, 1, QStringLiteral("Waise"));
    AddRow(19, 19, 1, QStringLiteral("Eigener Vater"));
    db.exec(QStringLiteral("UPDATE mainmenu SET mm_hide = true WHERE mm_id = 15"));
    db.exec(QStringLiteral("UPDATE mainmenu SET mm_kunde = 'DELETED' WHERE mm_id = 17"));
    // A text number wins over the stored text.
    db.exec(QStringLiteral("INSERT INTO text0 (t_nr, t_feld0) VALUES (900001, 'Stammdaten (übersetzt)')"));
    db.exec(QStringLiteral("UPDATE mainmenu SET mm_textno = 900001 WHERE mm_id = 20"));

    TFormMainMenu form(session);
    form.ReloadMenu();

    EXPECT_EQ(Shape(form.Tree()), QStringLiteral("Stammdaten (übersetzt),Verwaltung(SQL(Unterpunkt),Texte,Benutzer)"));
    EXPECT_EQ(form.Menu().Count(), 6);
    EXPECT_EQ(form.Menu().Find(15), nullptr);
    EXPECT_EQ(form.Menu().Find(18), nullptr);
    EXPECT_EQ(form.Menu().Find(19), nullptr);
    ASSERT_NE(form.Menu().FindByIdOrText(QStringLiteral("texte")), nullptr);
    EXPECT_EQ(form.Menu().FindByIdOrText(QStringLiteral("texte"))->Proc, QStringLiteral("TRANSLATE"));
}

TEST_F(MainMenuTest, EntryStartsTheModuleEntryPointWithItsConfigurationLines)
{
    AddRow(1, 0, 1, QStringLiteral("Test"));
    AddRow(2, 1, 1, QStringLiteral("Testformular"), QStringLiteral("0"), QStringLiteral("hosttest.m"),
           QStringLiteral("HOSTTESTFORM"), QStringLiteral("ITEM=3\r\n\r\nName=Wert"));
    TFormMainMenu form(session);
    form.ReloadMenu();

    QWidget* opened = form.OpenEntry(2);

    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->objectName(), QStringLiteral("FormHostTest"));
    EXPECT_EQ(opened->windowTitle(), QStringLiteral("Host-Test"));
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->property("params").toStringList(), (QStringList{QStringLiteral("ITEM=3"), QStringLiteral("Name=Wert")}));
    EXPECT_EQ(form.OpenedForms(), QList<QWidget*>{opened});
    // A node starts nothing.
    EXPECT_EQ(form.OpenEntry(1), nullptr);
    // Closing the main window closes the started forms.
    form.close();
    EXPECT_FALSE(opened->isVisible());
    delete opened;
}

TEST_F(MainMenuTest, StartMessageFromATileOpensTheEntry)
{
    AddRow(7, 0, 1, QStringLiteral("Testformular"), QStringLiteral("NULL"), QStringLiteral("HostTest.M"),
           QStringLiteral("HOSTTESTFORM"));
    TFormMainMenu form(session);
    form.ReloadMenu();

    EXPECT_EQ(Messages::Send(&form, WM_START_MAINMENU, 7), 1);

    ASSERT_EQ(form.OpenedForms().size(), 1);
    EXPECT_EQ(form.OpenedForms().first()->objectName(), QStringLiteral("FormHostTest"));
    qDeleteAll(form.OpenedForms());
}

TEST_F(MainMenuTest, EntriesThatCannotStartAreReportedWithTheirName)
{
    struct Case {
        const char* name;
        QString action, library, proc;
        QString expected;
    };
    const Case cases[] = {
        {"missing module", QStringLiteral("0"), QStringLiteral("Halvek.M"), QStringLiteral("DOSQL"), QStringLiteral("Halvek.M")},
        {"missing entry point", QStringLiteral("0"), QStringLiteral("HostTest.M"), QStringLiteral("NOSUCHPROC"), QStringLiteral("NOSUCHPROC")},
        {"path instead of file name", QStringLiteral("0"), QStringLiteral("../HostTest.M"), QStringLiteral("HOSTTESTFORM"), QStringLiteral("../HostTest.M")},
        {"action the host cannot run", QStringLiteral("4"), QString(), QStringLiteral("17"), QStringLiteral("Aktion 4")},
    };
    int id = 100;
    for (const Case& c : cases) {
        ++id;
        AddRow(id, 0, id, QString::fromLatin1(c.name), c.action, c.library, c.proc);
    }
    TFormMainMenu form(session);
    form.ReloadMenu();
    id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(form.OpenEntryReported(QString::number(++id)));
        EXPECT_TRUE(form.LastMessage().contains(QString::fromLatin1(c.name))) << qPrintable(form.LastMessage());
        EXPECT_TRUE(form.LastMessage().contains(c.expected)) << qPrintable(form.LastMessage());
    }
    EXPECT_FALSE(form.OpenEntryReported(QStringLiteral("4711")));
    EXPECT_TRUE(form.LastMessage().contains(QStringLiteral("4711")));
    EXPECT_TRUE(form.OpenedForms().isEmpty());
}

} // namespace
