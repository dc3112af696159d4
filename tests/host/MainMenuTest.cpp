// The main menu as the table defines it, and starting its entries from the main window.
#include "Komponenten/QorMainMenu.h"
#include "host/FormMainMenu.h"
#include "host/MainMenuTree.h"
#include "host/HostErrors.h"
#include "outside/Gorvath280/DM1.h"
#include "Komponenten/UQorRTL.WM_USER_CONST.h"
#include "tests/host/HostFixture.h"
#include "tests/support/DemoData.h"

#include "host/FormMenuRights.h"
#include "host/FormPassword.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "tests/dialogs/ScriptedAnswerer.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include "Komponenten/Controls/QorDBControls.h"
#include <QTreeWidget>

namespace {

// Fixture for the tests that run the main window on the session and database inherited from
// HostFixture. Wherever a window is used, the rows are written first and ReloadMenu is called
// afterwards; the two Shape overloads then fold the tree into one string, so that order and
// nesting are checked in a single comparison.
class MainMenuTest : public HostFixture
{
protected:
    void SetUp() override
    {
        // The switch is static and outlives a test. Setting it here gives each test the same
        // start, even after the one that turns it off for its scripted dialogs, and it already
        // holds while the base class sets up.
        HostErrors::SetUnattended(true);
        HostFixture::SetUp();
    }
    // The tree as "text(children...)" in shown order.
    static QString Shape(QTreeWidgetItem* item)
    {
        QString s = item->text(0);
        // Brackets appear only around a non-empty list: SQL with the child Unterpunkt gives
        // "SQL(Unterpunkt)", a leaf is its bare text.
        if (item->childCount() > 0) {
            QStringList children;
            for (int i = 0; i < item->childCount(); ++i)
                children << Shape(item->child(i));
            s += QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        return s;
    }
    // Joins the top-level items and leaves the nesting to the item overload. Captions are not
    // escaped, so the brackets in "Stammdaten (übersetzt)" stand in the result next to the
    // structural ones.
    static QString Shape(QTreeWidget* tree)
    {
        QStringList top;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            top << Shape(tree->topLevelItem(i));
        return top.join(QLatin1Char(','));
    }
};

// Eleven rows go in and six come out. Hidden, deleted, orphaned and self-parented rows are left
// out, and so is a row that is in order itself but hangs below a hidden one.
TEST_F(MainMenuTest, TreeFollowsParentsAndPositionsAndLeavesOutHiddenAndDeletedRows)
{
    // The arguments are id, parent, position and text, followed where given by action, library,
    // entry point and configuration. Parent 0 means the top level; position 2 puts this row behind
    // the next one although it is inserted first.
    AddRow(10, 0, 2, QStringLiteral("Verwaltung"));
    AddRow(20, 0, 1, QStringLiteral("Stammdaten"));
    AddRow(11, 10, 2, QStringLiteral("Benutzer"), QStringLiteral("0"), QStringLiteral("Halvek.M"), QStringLiteral("USERS"));
    // Rows 12 and 13 share parent and position, so the position alone cannot order them. The
    // expected "SQL" before "Texte" agrees with the order of the ids as well as of the texts.
    AddRow(12, 10, 1, QStringLiteral("SQL"), QStringLiteral("0"), QStringLiteral("Halvek.M"), QStringLiteral("DOSQL"));
    AddRow(13, 10, 1, QStringLiteral("Texte"), QStringLiteral("0"), QStringLiteral("Halvek.M"), QStringLiteral("TRANSLATE"));
    AddRow(14, 12, 1, QStringLiteral("Unterpunkt"));
    AddRow(15, 10, 3, QStringLiteral("Versteckt"));
    // This row is not hidden itself; it has to go because its parent 15 is.
    AddRow(16, 15, 1, QStringLiteral("UnterVersteckt"));
    AddRow(17, 10, 4, QStringLiteral("Gelöscht"));
    // Parent 99 has no row, and row 19 below names itself as parent. Neither can be reached from
    // the top level, and the self-reference must not send the building of the tree round in
    // circles.
    AddRow(18, 99, 1, QStringLiteral("Waise"));
    AddRow(19, 19, 1, QStringLiteral("Eigener Vater"));
    db.exec(QStringLiteral("UPDATE mainmenu SET mm_hide = true WHERE mm_id = 15"));
    db.exec(QStringLiteral("UPDATE mainmenu SET mm_kunde = 'DELETED' WHERE mm_id = 17"));
    // A text number wins over the stored text.
    db.exec(QStringLiteral("INSERT INTO text0 (t_nr, t_feld0) VALUES (900001, 'Stammdaten (übersetzt)')"));
    db.exec(QStringLiteral("UPDATE mainmenu SET mm_textno = 900001 WHERE mm_id = 20"));

    TFormMainMenu form(session);
    form.ReloadMenu();

    // Entry 20 leads with position 1 against 2 for entry 10. Below 10 come 12 and 13 with position
    // 1, then 11 with position 2; 14 hangs one level deeper under 12.
    EXPECT_EQ(Shape(form.Tree()), QStringLiteral("Stammdaten (übersetzt),Verwaltung(SQL(Unterpunkt),Texte,Benutzer)"));
    EXPECT_EQ(form.Menu().Count(), 6);
    EXPECT_EQ(form.Menu().Find(15), nullptr);
    EXPECT_EQ(form.Menu().Find(18), nullptr);
    EXPECT_EQ(form.Menu().Find(19), nullptr);
    // The text is looked up in lower case although the row says "Texte". The assertion protects
    // the dereference in the next line.
    ASSERT_NE(form.Menu().FindByIdOrText(QStringLiteral("texte")), nullptr);
    EXPECT_EQ(form.Menu().FindByIdOrText(QStringLiteral("texte"))->Proc, QStringLiteral("TRANSLATE"));
}

// Opens an entry by its id and follows its configuration into the form. The library is spelt
// "hosttest.m" here and "HostTest.M" in other tests, so the module has to be found in either case.
TEST_F(MainMenuTest, EntryStartsTheModuleEntryPointWithItsConfigurationLines)
{
    AddRow(1, 0, 1, QStringLiteral("Test"));
    // The configuration has an empty line between its two settings and CRLF line ends. Two
    // parameters are expected, ITEM=3 and Name=Wert, so the empty line is dropped and no carriage
    // return stays in a value.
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
    // Closing only hid the form; the object still exists, and the test has to delete it.
    delete opened;
}

// The id travels as the message parameter, and the answer 1 reports the start. The action is NULL
// here instead of 0, so an entry with library and entry point but no action starts its module as
// well.
TEST_F(MainMenuTest, StartMessageFromATileOpensTheEntry)
{
    AddRow(7, 0, 1, QStringLiteral("Testformular"), QStringLiteral("NULL"), QStringLiteral("HostTest.M"),
           QStringLiteral("HOSTTESTFORM"));
    TFormMainMenu form(session);
    form.ReloadMenu();

    // The message is handled before Send returns: the opened form is checked right afterwards with
    // no event loop in between.
    EXPECT_EQ(Messages::Send(&form, WM_START_MAINMENU, 7), 1);

    ASSERT_EQ(form.OpenedForms().size(), 1);
    EXPECT_EQ(form.OpenedForms().first()->objectName(), QStringLiteral("FormHostTest"));
    qDeleteAll(form.OpenedForms());
}

// Each case becomes a top-level row whose caption is the case name, so the message can be checked
// for the entry as well as for the reason. All rows are inserted before the menu is loaded once.
TEST_F(MainMenuTest, EntriesThatCannotStartAreReportedWithTheirName)
{
    // The name serves as caption and trace label, and expected is a part of the message. The
    // configuration stands last so that cases without one can leave it out.
    struct Case {
        const char* name;
        QString action, library, proc;
        QString expected;
        QString config;
    };
    // The two HOSTTHROW rows differ in their configuration only. Without one the text is "Tabelle
    // fehlt", with KIND=std it is "Speicher reicht nicht"; both have to arrive behind the same
    // introduction.
    const Case cases[] = {
        {"missing module", QStringLiteral("0"), QStringLiteral("Halvek.M"), QStringLiteral("DOSQL"), QStringLiteral("Halvek.M")},
        {"missing entry point", QStringLiteral("0"), QStringLiteral("HostTest.M"), QStringLiteral("NOSUCHPROC"), QStringLiteral("NOSUCHPROC")},
        {"path instead of file name", QStringLiteral("0"), QStringLiteral("../HostTest.M"), QStringLiteral("HOSTTESTFORM"), QStringLiteral("../HostTest.M")},
        {"action the host cannot run", QStringLiteral("4"), QString(), QStringLiteral("17"), QStringLiteral("Aktion 4")},
        // Routines of the C library are visible in every module; they are never entry points.
        {"libc abort", QStringLiteral("0"), QStringLiteral("HostTest.M"), QStringLiteral("abort"), QStringLiteral("\"abort\"")},
        {"libc exit", QStringLiteral("0"), QStringLiteral("HostTest.M"), QStringLiteral("exit"), QStringLiteral("\"exit\"")},
        {"no entry point named", QStringLiteral("0"), QStringLiteral("HostTest.M"), QString(), QStringLiteral("kein Einsprungpunkt")},
        {"entry raising its error", QStringLiteral("0"), QStringLiteral("HostTest.M"), QStringLiteral("HOSTTHROW"),
         QStringLiteral("kann nicht gestartet werden:\nTabelle fehlt")},
        {"entry raising a library error", QStringLiteral("0"), QStringLiteral("HostTest.M"), QStringLiteral("HOSTTHROW"),
         QStringLiteral("kann nicht gestartet werden:\nSpeicher reicht nicht"), QStringLiteral("KIND=std")},
    };
    int id = 100;
    for (const Case& c : cases) {
        ++id;
        AddRow(id, 0, id, QString::fromLatin1(c.name), c.action, c.library, c.proc, c.config);
    }
    TFormMainMenu form(session);
    form.ReloadMenu();
    // Counting starts at 100 again, so that the first case meets its row 101. The loops must run
    // over the cases in the same order, or messages would be compared with the wrong entry.
    id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(form.OpenEntryReported(QString::number(++id)));
        EXPECT_TRUE(form.LastMessage().contains(QString::fromLatin1(c.name))) << qPrintable(form.LastMessage());
        EXPECT_TRUE(form.LastMessage().contains(c.expected)) << qPrintable(form.LastMessage());
    }
    // No row has this id or text, so the message can only repeat what was asked for.
    EXPECT_FALSE(form.OpenEntryReported(QStringLiteral("4711")));
    EXPECT_TRUE(form.LastMessage().contains(QStringLiteral("4711")));
    // No failed start may leave a form in the list, not even one whose entry point was reached and
    // threw.
    EXPECT_TRUE(form.OpenedForms().isEmpty());
}

// A started form may veto the closing of the main window. The first attempt has to leave the
// window and the refusing form visible; what it does to the other form is not checked.
TEST_F(MainMenuTest, FormThatRefusesToCloseKeepsTheMainWindowOpen)
{
    AddRow(3, 0, 1, QStringLiteral("Ungespeichert"), QStringLiteral("0"), QStringLiteral("HostTest.M"),
           QStringLiteral("HOSTREFUSE"));
    AddRow(4, 0, 2, QStringLiteral("Testformular"), QStringLiteral("0"), QStringLiteral("HostTest.M"),
           QStringLiteral("HOSTTESTFORM"));
    TFormMainMenu form(session);
    form.ReloadMenu();
    // A window that was never shown would count as invisible anyway, so the visibility checks
    // below need this call.
    form.show();
    QWidget* plain = form.OpenEntry(4);
    QWidget* refusing = form.OpenEntry(3);
    ASSERT_NE(refusing, nullptr);

    // QWidget::close returns false when the close event is ignored; that is how the veto becomes
    // visible to the caller.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(refusing->isVisible());
    EXPECT_TRUE(form.LastMessage().contains(QStringLiteral("Ungespeicherte Daten"))) << qPrintable(form.LastMessage());

    // Once the form lets go, everything closes.
    refusing->setProperty("mayClose", true);
    // The refusing form goes by the property just set, so the same call now succeeds.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(refusing->isVisible());
    EXPECT_FALSE(plain->isVisible());
    delete refusing;
    delete plain;
}

// The caption holds an image tag that points to a real picture. A label that interpreted markup
// would paint it, so format, text and painted pixels are all checked.
TEST_F(MainMenuTest, MarkupInACaptionIsShownAsText)
{
    // The picture has to exist while the label is painted. Without it even a label that
    // interpreted the tag would show no magenta, and the pixel check would prove nothing.
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("bild.png"));
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 255));
    ASSERT_TRUE(image.save(picture));
    const QString caption = QStringLiteral("<img src=\"%1\"><b>Fett</b>").arg(picture);
    AddRow(9, 0, 1, caption, QStringLiteral("0"), QStringLiteral("Halvek.M"), QStringLiteral("DOSQL"));
    TFormMainMenu form(session);
    form.ReloadMenu();
    // The start is meant to fail, since the module Halvek.M is not found; the error message is
    // what carries the caption into the label.
    EXPECT_FALSE(form.OpenEntryReported(QStringLiteral("9")));

    auto* label = form.findChild<QLabel*>(QStringLiteral("LabelMessage"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->text().contains(caption));
    // The window is not shown in this test, so the label gets its preferred size by hand. In a
    // smaller one a picture could lie outside the grabbed area.
    label->resize(label->sizeHint());
    const QImage shown = label->grab().toImage();
    // The mask removes the alpha byte, so an opaque magenta pixel 0xFFFF00FF compares equal to
    // 0xFF00FF. Both loops end at the first hit.
    bool pictureDrawn = false;
    for (int y = 0; y < shown.height() && !pictureDrawn; ++y)
        for (int x = 0; x < shown.width() && !pictureDrawn; ++x)
            pictureDrawn = (shown.pixel(x, y) & 0xFFFFFF) == 0xFF00FF;
    EXPECT_FALSE(pictureDrawn);
    EXPECT_EQ(form.Tree()->topLevelItem(0)->text(0), caption);
}

// Each Then queues the result of one dialog, whileShown works on the dialog while it is open, and
// shown records it. Unattended mode has to be off for this; the last part shows that no dialog
// opens otherwise.
TEST_F(MainMenuTest, RightsDialogAndPasswordPromptAreAnsweredThroughTheSeam)
{
    HostErrors::SetUnattended(false);
    AddRow(5, 0, 1, QStringLiteral("<i>Eintrag</i>"));
    ScriptedAnswerer answers;
    // The handler runs for every dialog, so each branch looks for its own control: the box is
    // ticked only under a caption starting with "Berechtigungen", the text is typed only where
    // there is an EditPassword.
    answers.whileShown = [](const TShownDialog& d) {
        if (auto* check = d.Dialog->findChild<QCheckBox*>(); check && d.Caption.startsWith(QStringLiteral("Berechtigungen")))
            check->setChecked(true);
        if (auto* edit = d.Dialog->findChild<QLineEdit*>(QStringLiteral("EditPassword")))
            edit->setText(QStringLiteral("geheim"));
    };
    TQorDatabase& qdb = session.DataModule().GetQorDatabase();
    const QString flags = QStringLiteral("SELECT mm_checkrights::text FROM mainmenu WHERE mm_id = 5");

    // The box is ticked in this run too. That the flag stays false therefore shows that Cancel
    // discards a change, not that there was none.
    answers.Then(mrCancel);
    EXPECT_FALSE(TFormMenuRights::Execute(qdb, 5));
    EXPECT_EQ(db.scalar(flags).toString(), QStringLiteral("false"));
    answers.Then(mrOk);
    EXPECT_TRUE(TFormMenuRights::Execute(qdb, 5));
    EXPECT_EQ(db.scalar(flags).toString(), QStringLiteral("true"));

    // One answer for each of the two prompts. OK returns the typed text; Cancel returns a null
    // string, which isNull tells apart from an empty password that was confirmed.
    answers.Then(mrOk).Then(mrCancel);
    EXPECT_EQ(TFormPassword::Ask(Login(), QStringLiteral("Das Passwort wurde abgelehnt.")), QStringLiteral("geheim"));
    EXPECT_TRUE(TFormPassword::Ask(Login(), {}).isNull());

    // Rights cancelled, rights confirmed, password confirmed, password cancelled: index 2 is
    // therefore the prompt that was given the rejection text.
    ASSERT_EQ(answers.shown.size(), 4);
    EXPECT_EQ(answers.shown[0].Kind, TShownDialogKind::Input);
    EXPECT_TRUE(answers.shown[0].Text.contains(QStringLiteral("<i>Eintrag</i>")));
    const TShownDialog& prompt = answers.shown[2];
    EXPECT_TRUE(prompt.Text.startsWith(QStringLiteral("Das Passwort wurde abgelehnt.\nPasswort für ")));
    QStringList captions;
    for (const TShownButton& b : prompt.Buttons)
        captions << b.Caption;
    EXPECT_EQ(captions, (QStringList{QStringLiteral("OK"), QStringLiteral("Abbrechen")}));

    // An error before the dialog routines are installed: a plain box, text shown as text.
    bool plainText = false;
    // Replaces the handler that filled in the fields. QMessageBox names its text label
    // qt_msgbox_label; if no such label is found, the flag stays false and the check below fails.
    answers.whileShown = [&plainText](const TShownDialog& d) {
        if (auto* label = d.Dialog->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            plainText = label->textFormat() == Qt::PlainText && label->text() == d.Text;
    };
    answers.Then(mrOk);
    HostErrors::Report(QStringLiteral("Fehler in <a href=\"http://example.invalid/\">Zeile</a>"));
    ASSERT_EQ(answers.shown.size(), 5);
    EXPECT_EQ(answers.shown[4].Kind, TShownDialogKind::SystemBox);
    EXPECT_TRUE(plainText);

    // Nobody to ask: no dialog opens.
    HostErrors::SetUnattended(true);
    // No answer is queued for these three calls. Each has to return by itself, and the count of
    // dialogs stays at five.
    EXPECT_FALSE(TFormMenuRights::Execute(qdb, 5));
    EXPECT_TRUE(TFormPassword::Ask(Login(), {}).isNull());
    HostErrors::Report(QStringLiteral("unbeachtet"));
    EXPECT_EQ(answers.shown.size(), 5);
}

// A login that is no superuser, member of the application's group role, with the sales
// role only: it reads the menu (the schema's grants) and sees only what its rights allow.
class MenuRightsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HostErrors::SetUnattended(true);
        // The module folder is a global setting, which TearDown empties again.
        TavrinCommon::SetModuleFolder(QStringLiteral(HOST_MODULE_DIR));
        // Roles belong to the whole cluster and not to one database, so the database name goes
        // into the role name to keep test databases apart.
        role = db.name() + QStringLiteral("_vertrieb");
        db.exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE \"SYS.Tavrin-User\"").arg(role));
        // Role 3 holds only rule 2, which covers entry 20; role 2 holds all three rules. Entries
        // 10, 20 and 21 check a right of their own, 11 inherits the check of 10, and 12 has no
        // check but lies below 10. The sales login is thus left with 1, 2 and 20.
        const char* const setup[] = {
            "INSERT INTO loginrole (lro_id, lro_parent, lro_bez) VALUES (2, 1, 'Administratoren'), (3, 1, 'Vertrieb')",
            "INSERT INTO mainmenu (mm_id, mm_parent, mm_posi, mm_text, mm_action, mm_library, mm_proc, mm_checkrights, mm_inheritedrights) VALUES "
            " (1, NULL, 1, 'Verkauf', NULL, NULL, NULL, false, false),"
            " (2, 1, 1, 'Angebote', 0, 'HostTest.M', 'HOSTTESTFORM', false, false),"
            " (10, NULL, 2, 'Administration', NULL, NULL, NULL, true, false),"
            " (11, 10, 1, 'Benutzer', 0, 'HostTest.M', 'HOSTTESTFORM', false, true),"
            " (12, 10, 2, 'Frei unter Administration', 0, 'HostTest.M', 'HOSTTESTFORM', false, false),"
            " (20, NULL, 3, 'Berichte', 0, 'HostTest.M', 'HOSTTESTFORM', true, false),"
            " (21, NULL, 4, 'Statistik', 0, 'HostTest.M', 'HOSTTESTFORM', true, false)",
            "INSERT INTO rules (ru_id, ru_bez, ru_type, ru_object, ru_subobject, ru_action) VALUES "
            " (1, 'Administration', 'GUI', 'TFormMainMenu', '10', 1),"
            " (2, 'Berichte', 'GUI', 'TFormMainMenu', '20', 1),"
            " (3, 'Statistik', 'GUI', 'TFormMainMenu', '21', 1)",
            "INSERT INTO rolepermissions (rp_lro_id, rp_ru_id) VALUES (2, 1), (2, 2), (2, 3), (3, 2)",
        };
        for (const char* sql : setup)
            db.exec(QString::fromLatin1(sql));
        db.exec(QStringLiteral("INSERT INTO userroles (uro_db_usename, uro_lro_id) VALUES ('%1', 3)").arg(role));
    }
    void TearDown() override
    {
        // The session ends before the role it logged in with is dropped.
        session.reset();
        TavrinCommon::SetModuleFolder({});
        db.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    }

    // The assignment destroys the previous session, so a window built on that session should be
    // gone by then; the test with two logins uses an inner block for this.
    void LoginAs(const QString& user)
    {
        THostLogin login;
        login.Host = TestDatabase::host();
        login.Port = TestDatabase::port();
        login.Database = db.name();
        login.User = user;
        session = std::make_unique<THostSession>();
        session->Login(login);
    }

    // Lists every item, parents before children, without brackets. Unlike the helper of the other
    // fixture it shows the order but not the nesting.
    static QString Shape(QTreeWidget* tree)
    {
        QStringList shown;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            shown << (*it)->text(0);
        return shown.join(QLatin1Char(','));
    }

    TestDatabase db;
    QString role;
    std::unique_ptr<THostSession> session;
};

// The class is asked for in lower case, and the link's name and value become the line "ag_astat=E"
// behind the entry's own ITEM=1. The last check needs the window gone, hence the inner block.
TEST_F(MenuRightsTest, ModuleStartByClassOpensOnlyNamedAndPermittedClasses)
{
    db.exec(QStringLiteral("UPDATE mainmenu SET mm_formclassname = 'TFormAngebote', mm_config = 'ITEM=1' WHERE mm_id = 2"));
    db.exec(QStringLiteral("UPDATE mainmenu SET mm_formclassname = 'TFormStatistik' WHERE mm_id = 21"));
    LoginAs(role);
    {
        TFormMainMenu form(*session);
        form.ReloadMenu();
        ASSERT_TRUE(QorDBControls::DoStartModuleByClass);
        QorDBControls::DoStartModuleByClass(QStringLiteral("tformangebote"), {QStringLiteral("ag_astat"), QStringLiteral("E")},
                                            nullptr, nullptr);
        ASSERT_EQ(form.OpenedForms().size(), 1);
        EXPECT_EQ(form.OpenedForms()[0]->property("params").toStringList(),
                  (QStringList{QStringLiteral("ITEM=1"), QStringLiteral("ag_astat=E")}));
        // The first class stands in no menu row. The second belongs to entry 21, whose rule the
        // sales role lacks, so the two refusals have to give different reasons.
        const struct { const char* cls; const char* message; } refused[] = {
            {"TFormUnbekannt", "ist im Hauptmenü nicht eingetragen"},
            {"TFormStatistik", "Keine Berechtigung"},
        };
        for (const auto& r : refused) {
            try {
                QorDBControls::DoStartModuleByClass(QString::fromLatin1(r.cls), {}, nullptr, nullptr);
                ADD_FAILURE() << r.cls;
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(r.message))) << qPrintable(e.Message());
            }
        }
        EXPECT_EQ(form.OpenedForms().size(), 1);
        qDeleteAll(form.OpenedForms());
    }
    EXPECT_FALSE(QorDBControls::DoStartModuleByClass);
}

// Entries 12 and 20 name the same class. Entry 12 has no check of its own, but its parent 10 is
// forbidden, so 20 has to be taken; ITEM=1 instead of ITEM=12 in the result shows which one it
// was.
TEST_F(MenuRightsTest, ModuleStartByClassTakesTheFirstPermittedEntryAndEachParameterOnce)
{
    // Entry 12 (below the forbidden administration) comes first in the menu, 20 later.
    db.exec(QStringLiteral("UPDATE mainmenu SET mm_formclassname = 'TFormAuswertung', mm_config = 'ITEM=12' WHERE mm_id = 12"));
    // The E prefix makes the server turn \n into a real line break, which gives the entry two
    // configuration lines.
    db.exec(QStringLiteral("UPDATE mainmenu SET mm_formclassname = 'TFormAuswertung', mm_config = E'ITEM=1\\nSicht=Monat' "
                           "WHERE mm_id = 20"));
    db.exec(QStringLiteral("UPDATE mainmenu SET mm_formclassname = 'TFormStatistik' WHERE mm_id = 21"));
    LoginAs(role);
    TFormMainMenu form(*session);
    form.ReloadMenu();
    // The link is a flat list of names and values. A match replaces the line where it stands but
    // takes over the link's spelling, so ITEM=1 becomes "item=7"; an unknown name such as "neu"
    // goes to the end.
    const struct {
        const char* label;
        QStringList link;
        QStringList params;
    } cases[] = {
        {"entry's own lines", {}, {"ITEM=1", "Sicht=Monat"}},
        {"the link's value replaces the entry's", {"ITEM", "999"}, {"ITEM=999", "Sicht=Monat"}},
        {"names match without case", {"item", "7", "SICHT", "Jahr", "neu", "x"}, {"item=7", "SICHT=Jahr", "neu=x"}},
        {"a name given twice counts once", {"ITEM", "2", "ITEM", "3"}, {"ITEM=3", "Sicht=Monat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Discards earlier events, so the single match expected below can only come from this
        // start.
        TDM1::GetZ48Events(nullptr, true);
        QWidget* opened = form.OpenModuleByClass(QStringLiteral("TFormAuswertung"), c.link);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->property("params").toStringList(), c.params);
        QStringList events;
        TDM1::GetZ48Events(&events, true);
        EXPECT_EQ(events.filter(QStringLiteral("Parameter: ") + c.params.join(QStringLiteral("; "))).size(), 1) << qPrintable(events.join('\n'));
        delete opened;
    }
    // Only forbidden entries: the refusal names the first of them.
    try {
        form.OpenModuleByClass(QStringLiteral("TFormStatistik"), {});
        ADD_FAILURE() << "a forbidden module opened";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Keine Berechtigung"))) << qPrintable(e.Message());
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Menüpunkt \"Statistik\""))) << qPrintable(e.Message());
    }
}

TEST(MainMenuTree, ModuleParamsKeepUnnamedLinesAndReplaceByNameWithoutCase)
{
    TMainMenuEntry entry;
    // Five kinds of line: two with name and value, an empty one, one without an equals sign, and
    // one with an empty value.
    entry.Params = {QStringLiteral("ITEM=3"), QString(), QStringLiteral("Name=Wert"), QStringLiteral("Schalter"),
                    QStringLiteral("Leer=")};
    EXPECT_EQ(TMainMenuTree::ModuleParams(entry, {}), entry.Params);
    // The pairs are name with "a=b", ITEM with an empty value, and a last name without a value,
    // which is ignored. "ITEM=3" becomes "ITEM=", "Name=Wert" becomes "name=a=b", and the other
    // three lines stay as they are.
    EXPECT_EQ(TMainMenuTree::ModuleParams(entry, {QStringLiteral("name"), QStringLiteral("a=b"), QStringLiteral("ITEM"),
                                                  QStringLiteral(""), QStringLiteral("dangling")}),
              (QStringList{QStringLiteral("ITEM="), QString(), QStringLiteral("name=a=b"), QStringLiteral("Schalter"),
                           QStringLiteral("Leer=")}));
}

// Entry 2 is given the class TMenuForm, so calling the MenuFormClass hook opens that entry and
// returns the very object the window lists. Both hooks are empty before the window exists and
// again after its block ends.
TEST_F(MenuRightsTest, HostHooksLiveAsLongAsTheMainWindowAndTheRecordMenuIsAModuleOfTheMenu)
{
    db.exec(QStringLiteral("UPDATE mainmenu SET mm_formclassname = 'TMenuForm' WHERE mm_id = 2"));
    LoginAs(role);
    EXPECT_FALSE(QorDBControls::DoStartModuleByClass);
    EXPECT_FALSE(TQorMenuItem::MenuFormClass);
    {
        TFormMainMenu form(*session);
        form.ReloadMenu();
        EXPECT_TRUE(QorDBControls::DoStartModuleByClass);
        ASSERT_TRUE(TQorMenuItem::MenuFormClass);
        QObject* menuForm = TQorMenuItem::MenuFormClass(nullptr);
        ASSERT_EQ(form.OpenedForms().size(), 1);
        EXPECT_EQ(menuForm, form.OpenedForms()[0]);
        qDeleteAll(form.OpenedForms());
    }
    EXPECT_FALSE(QorDBControls::DoStartModuleByClass);
    EXPECT_FALSE(TQorMenuItem::MenuFormClass);
}

TEST_F(MenuRightsTest, RestrictedUserSeesOnlyPermittedEntriesAndCannotStartOthers)
{
    struct Case {
        const char* name;
        bool restricted;
        QString shape;
    };
    const Case cases[] = {
        {"restricted user", true, QStringLiteral("Verkauf,Angebote,Berichte")},
        {"superuser", false, QStringLiteral("Verkauf,Angebote,Administration,Benutzer,Frei unter Administration,Berichte,Statistik")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginAs(c.restricted ? role : TestDatabase::user());
        {
        TFormMainMenu form(*session);
        ASSERT_NO_THROW(form.ReloadMenu());
        EXPECT_EQ(Shape(form.Tree()), c.shape);
        // Entry 11 inherits its check from 10, and 21 has its own. Being absent from the tree is
        // not enough: asking for them by id must be refused as well.
        for (int id : {11, 21}) {
            SCOPED_TRACE(id);
            const bool started = form.OpenEntryReported(QString::number(id));
            EXPECT_EQ(started, !c.restricted);
            if (c.restricted)
                EXPECT_TRUE(form.LastMessage().contains(QStringLiteral("Keine Berechtigung"))) << qPrintable(form.LastMessage());
        }
        // Entry 20 checks a right that the sales role holds, so it starts for both logins.
        EXPECT_TRUE(form.OpenEntryReported(QStringLiteral("20")));
        qDeleteAll(form.OpenedForms());
        }
        // The window went with the inner block, so nothing uses the session any more when it is
        // dropped.
        session.reset();
    }
}

// The demo data as the demo command loads it: the restricted demo user sees the documents
// and "Beenden" only, the administrator every entry.
TEST(DemoUsers, RestrictedDemoUserSeesOnlyWhatItsRoleAllows)
{
    HostErrors::SetUnattended(true);
    TestDatabase db;
    // The demo's logins, as the demo command creates them (the test cluster is private).
    db.exec(QStringLiteral("DO $$ BEGIN CREATE ROLE tavrin_user LOGIN IN ROLE \"SYS.Tavrin-User\"; "
                           "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$"));
    LoadDemoData(db);
    struct Case {
        const char* name;
        QString user;
        QString shape;
    };
    // The empty shape marks the administrator, for whom the number of shown items is compared with
    // the menu's own count instead of a fixed list.
    const Case cases[] = {
        {"restricted demo user", QStringLiteral("tavrin_user"),
         QStringLiteral("Administration,Dokumente,Externe Dokumente einlesen,Einstellungen DMS,Beenden")},
        {"administrator", TestDatabase::user(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THostLogin login;
        login.Host = TestDatabase::host();
        login.Port = TestDatabase::port();
        login.Database = db.name();
        login.User = c.user;
        THostSession session;
        session.Login(login);
        TFormMainMenu form(session);
        ASSERT_NO_THROW(form.ReloadMenu());
        QStringList shown;
        for (QTreeWidgetItemIterator it(form.Tree()); *it; ++it)
            shown << (*it)->text(0);
        if (!c.shape.isEmpty()) {
            EXPECT_EQ(shown.join(u','), c.shape);
            // An entry missing from the tree must not start through its text either.
            EXPECT_FALSE(form.OpenEntryReported(QStringLiteral("SQL-Abfragen")));
            EXPECT_TRUE(form.LastMessage().contains(QStringLiteral("Keine Berechtigung"))) << qPrintable(form.LastMessage());
        } else {
            EXPECT_EQ(shown.size(), form.Menu().Count());
            EXPECT_TRUE(shown.contains(QStringLiteral("SQL-Abfragen")));
        }
    }
}

} // namespace
