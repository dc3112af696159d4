// Runtime forms read from the database: the connect dialog 10010 with values in and out,
// and stored texts that must be refused.
#include "Komponenten/UBrevantPackage.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "outside/Heskel280/URuntimeForm.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

// Runs stored forms against a test database with no user present: each window that would be shown
// goes to the answerer installed through UQorDialogAnswerer, which reads or fills the controls and
// returns the modal result. Form texts come from the seeded row 10010 or from rows written with
// Store. The answerer and the packages are set up by static calls, so SetUp and TearDown bracket
// each test, and a test installs its answerer before it executes a form. Outcomes are read from
// the returned TRTFResult, refusals from the text of ERuntimeFormError.
class RuntimeFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The connect dialog 10010 is the one the schema seeds.
        ASSERT_EQ(db.count(QStringLiteral("SELECT 1 FROM runtimeforms WHERE rtf_id = 10010")), 1);
        session = ConnectTestSession(db);
        UBrevantPackage::PackageInitialize();
        Heskel280Package::PackageInitialize();
    }
    void TearDown() override
    {
        // The last answerer may hold references to locals of the test body, which are gone by now,
        // so it is replaced before anything else is torn down.
        UQorDialogAnswerer::Install({});
        // The packages go in the reverse order of SetUp, and the session they were initialised
        // under goes after them.
        Heskel280Package::PackageFinalize();
        UBrevantPackage::PackageFinalize();
        session.reset();
    }
    // Makes an SQL string literal by doubling quotes: Caption = 'x' becomes 'Caption = ''x'''. The
    // text is taken by value because replace works in place.
    static QString Literal(QString text) { return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\''; }
    void Store(int id, const QString& text)
    {
        // The form text is filled in by the last arg call, so a percent sign followed by a digit
        // in it is not taken for a placeholder.
        db.exec(QStringLiteral("INSERT INTO runtimeforms (rtf_id, rtf_name, rtf_textdfm) VALUES (%1, 'test', %2)")
                    .arg(id)
                    .arg(Literal(text)));
    }
    // The error message of ExecuteRTF for the stored text; empty when it did not fail.
    QString Refusal(int id)
    {
        // A refusal has to happen before the window is shown, so being asked for an answer at all
        // is a failure.
        UQorDialogAnswerer::Install([](const TShownDialog&) {
            ADD_FAILURE() << "a refused form was shown";
            return TDialogAnswer{mrCancel};
        });
        const int before = int(QApplication::topLevelWidgets().size());
        QString message;
        // Only ERuntimeFormError counts as a refusal; an exception of another type passes through
        // and fails the test.
        try {
            URuntimeForm::ExecuteRTF(id, {});
        } catch (const ERuntimeFormError& e) {
            message = QString::fromUtf8(e.what());
        }
        // deleteLater only posts an event. Without delivering those events here, a window already
        // given up would still be in the count below.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(int(QApplication::topLevelWidgets().size()), before); // no half-built window
        return message;
    }
    // Declared before session and therefore destroyed after it, so the connection is gone before
    // the database is.
    TestDatabase db;
    std::unique_ptr<TDM1> session;
};

// The answerer first records what the start values made of the window, then types new ones. The
// result has to combine both: edHost comes back as it was passed in, edDatabase as it was typed.
TEST_F(RuntimeFormTest, ConnectDialogTakesStartValuesAndGivesTheEnteredOnes)
{
    const QString password = QStringLiteral("s3cr€t'pw;");
    // The controls belong to the dialog, so their state is copied out while it is shown and
    // checked once ExecuteRTF has returned.
    struct Seen
    {
        QString caption, host, port, password;
        bool masked = false, afterVisible = false, resetVisible = false, portVisible = false;
    } seen;
    UQorDialogAnswerer::Install([&](const TShownDialog& d) {
        // A control is found by its object name, which is the name it has in the stored form text.
        auto edit = [&d](const char* name) { return d.Dialog->findChild<QLineEdit*>(QLatin1String(name)); };
        seen.caption = d.Caption;
        seen.host = edit("edHost")->text();
        seen.port = edit("edPort")->text();
        seen.password = edit("edPassword")->text();
        seen.masked = edit("edPassword")->echoMode() == QLineEdit::Password;
        // isVisibleTo tells whether the control would appear if the dialog were shown, so the
        // answer does not depend on the dialog being on screen.
        seen.afterVisible = edit("edUsernameAfterConnect")->isVisibleTo(d.Dialog);
        seen.resetVisible = d.Dialog->findChild<QWidget*>(QStringLiteral("cbReset"))->isVisibleTo(d.Dialog);
        seen.portVisible = edit("edPort")->isVisibleTo(d.Dialog);
        edit("edDatabase")->setText(QStringLiteral("andere_db"));
        edit("edPassword")->setText(password);
        edit("edUsernameAfterConnect")->setText(QStringLiteral("anna"));
        EXPECT_FALSE(d.Text.contains(QStringLiteral("s3cr")));
        return TDialogAnswer{mrOk};
    });
    TDM1::GetZ48Events(nullptr, true);
    TDM1::GetSQLLog(nullptr, true, false);
    // Parameters are split at the first equals sign, so edHost=db.example=1 gives edHost the value
    // db.example=1. unknownName matches no control and must not stop the form. VisibleControls
    // holds a comma-separated list of control names instead of a value.
    const TRTFResult r = URuntimeForm::ExecuteRTF(
        10010, {QStringLiteral("CAPTION=SQL-Abfragen"), QStringLiteral("edHost=db.example=1"),
                QStringLiteral("edPort=5433"), QStringLiteral("edPassword=alt"), QStringLiteral("unknownName=x"),
                QStringLiteral("VisibleControls=edUsernameAfterConnect,lbUsernameAfterConnect,lbUsernameAfterConnect2,cbReset")});
    EXPECT_EQ(seen.caption, QStringLiteral("SQL-Abfragen"));
    EXPECT_EQ(seen.host, QStringLiteral("db.example=1")); // a value may hold "="
    EXPECT_EQ(seen.port, QStringLiteral("5433"));
    EXPECT_EQ(seen.password, QStringLiteral("alt"));
    EXPECT_TRUE(seen.masked);
    EXPECT_TRUE(seen.afterVisible);
    EXPECT_TRUE(seen.resetVisible);
    // edPort is not named in VisibleControls, so the list adds to the visible controls and does
    // not replace them.
    EXPECT_TRUE(seen.portVisible);

    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Value(QStringLiteral("edHost")), QStringLiteral("db.example=1"));
    EXPECT_EQ(r.Value(QStringLiteral("edDatabase")), QStringLiteral("andere_db"));
    EXPECT_EQ(r.Value(QStringLiteral("edPassword")), password);
    // Values are looked up without regard to case; the control is called edUsernameAfterConnect.
    EXPECT_EQ(r.Value(QStringLiteral("EDUSERNAMEAFTERCONNECT")), QStringLiteral("anna"));
    // An unticked box is reported with the text False and not left out.
    EXPECT_EQ(r.Value(QStringLiteral("cbReset")), QStringLiteral("False"));
    EXPECT_TRUE(r.Sql.isEmpty()); // the connect dialog carries no statement

    // The search uses only the fragment s3cr, because a log could hold the rest of the password
    // with its quote doubled or its euro sign converted, and the full text would then not match.
    QStringList events, sql, monitor;
    TDM1::GetZ48Events(&events, true);
    TDM1::GetSQLLog(&sql, true, true);
    TDM1::GetSQLMonitor(&monitor, true);
    for (const QStringList* log : {&events, &sql, &monitor})
        EXPECT_FALSE(log->join(u'\n').contains(QStringLiteral("s3cr"))) << log->join(u'\n').toStdString();
}

TEST_F(RuntimeFormTest, CancelGivesNoValuesAndOptionalControlsStayHidden)
{
    // Starts as true, so the check below also fails if the answerer is never called.
    bool afterVisible = true;
    UQorDialogAnswerer::Install([&](const TShownDialog& d) {
        afterVisible = d.Dialog->findChild<QLineEdit*>(QStringLiteral("edUsernameAfterConnect"))->isVisibleTo(d.Dialog);
        return TDialogAnswer{mrCancel};
    });
    const TRTFResult r = URuntimeForm::ExecuteRTF(10010, {QStringLiteral("edHost=x")});
    EXPECT_FALSE(afterVisible);
    EXPECT_FALSE(r.Ok());
    // Even the start value edHost=x is not handed back after a cancel.
    EXPECT_TRUE(r.Values.isEmpty());
}

TEST_F(RuntimeFormTest, BadTextsAreRefusedNamingFormAndLine)
{
    struct Case
    {
        const char* name;
        int id;
        QString text;
        // Each of these fragments must occur in the message.
        QStringList mentions;
    };
    const QString head = QStringLiteral("object F: TRuntimeForm\n  Caption = 'x'\n");
    // The unclosed text lacks both of its end lines and has no single faulty line, so only the
    // form number is expected. deleteLater is a real slot of every QObject, so refusing it takes
    // more than checking that a method of that name exists.
    const Case cases[] = {
        {"malformed", 91001, head + QStringLiteral("  object ed1: TQorEdit\n    Caption = 'abc\n  end\nend\n"),
         {QStringLiteral("91001"), QStringLiteral("Zeile 4")}},
        {"unclosed", 91002, head + QStringLiteral("  object ed1: TQorEdit\n"), {QStringLiteral("91002")}},
        {"unknown class", 91003, head + QStringLiteral("  object x: TNoSuchClass\n  end\nend\n"),
         {QStringLiteral("91003"), QStringLiteral("Zeile 3"), QStringLiteral("TNoSuchClass")}},
        {"class not for runtime forms", 91004, head + QStringLiteral("  object t: TQorTimer\n  end\nend\n"),
         {QStringLiteral("Zeile 3"), QStringLiteral("TQorTimer")}},
        {"undeclared property", 91005,
         head + QStringLiteral("  object ed1: TQorEdit\n    Left = 1\n    NoSuchProp = 5\n  end\nend\n"),
         {QStringLiteral("91005"), QStringLiteral("Zeile 5"), QStringLiteral("NoSuchProp")}},
        {"handler not allowed", 91006,
         head + QStringLiteral("  object b: TQorButton2\n    OnClick = deleteLater\n  end\nend\n"),
         {QStringLiteral("91006"), QStringLiteral("Zeile 4")}},
        {"wrong root", 91007, QStringLiteral("object F: TQorPanel\nend\n"), {QStringLiteral("91007"), QStringLiteral("Zeile 1")}},
        {"inherited block", 91008, head + QStringLiteral("  inherited ed1: TQorEdit\n  end\nend\n"),
         {QStringLiteral("Zeile 3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(c.id, c.text);
        const QString message = Refusal(c.id);
        // An empty message means that nothing was raised, and there would be no text to search.
        ASSERT_FALSE(message.isEmpty());
        for (const QString& m : c.mentions)
            EXPECT_TRUE(message.contains(m)) << message.toStdString() << " lacks " << m.toStdString();
    }
    // A form that is not there, or has no text, is named too.
    EXPECT_TRUE(Refusal(99999).contains(QStringLiteral("99999")));
    // Unlike Store, this insert leaves out rtf_textdfm: the row is found, but there is nothing to
    // build a form from.
    db.exec(QStringLiteral("INSERT INTO runtimeforms (rtf_id, rtf_name) VALUES (91009, 'empty')"));
    EXPECT_TRUE(Refusal(91009).contains(QStringLiteral("91009")));
}

TEST_F(RuntimeFormTest, StoredHandlersOfTheWindowAndButtonResults)
{
    // The SQL property is a list of two strings. The result joins them with a line break and adds
    // none at the end.
    Store(91010, QStringLiteral("object F: TRuntimeForm\n"
                                "  Caption = 'Frage'\n"
                                "  SQL = (\n    'SELECT * FROM t'\n    'WHERE a = :edA')\n"
                                "  object edA: TQorEdit\n    Left = 8\n    Top = 8\n    Width = 100\n    Height = 21\n  end\n"
                                "  object btGo: TQorButton2\n    Left = 8\n    Top = 40\n    Width = 80\n    Height = 25\n"
                                "    ModalResult = 1\n  end\n"
                                "end\n"));
    UQorDialogAnswerer::Install([](const TShownDialog& d) {
        d.Dialog->findChild<QLineEdit*>(QStringLiteral("edA"))->setText(QStringLiteral("7"));
        return TDialogAnswer{mrOk};
    });
    const TRTFResult r = URuntimeForm::ExecuteRTF(91010, {});
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Sql, QStringLiteral("SELECT * FROM t\nWHERE a = :edA"));
    // Only the edit field yields a name=value entry; the button btGo adds nothing.
    EXPECT_EQ(r.Values, (QStringList{QStringLiteral("edA=7")}));

    // The designed button with a modal result closes the window as OK too.
    auto form = URuntimeForm::CreateRTF(91010);
    // Here the form is created first and then shown by ShowRTF, which returns the bare modal
    // result. The click on btGo happens while the window is being shown.
    UQorDialogAnswerer::Install([](const TShownDialog& d) {
        d.Dialog->findChild<QPushButton*>(QStringLiteral("btGo"))->click();
        return TDialogAnswer{mrOk};
    });
    EXPECT_EQ(URuntimeForm::ShowRTF(*form), mrOk);
}

} // namespace
