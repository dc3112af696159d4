// Every character a user can type reaches the text of every text-taking edit: characters
// without a virtual-key code of their own (@, €, µ ...) on a US and a German keyboard,
// with Shift and AltGr, compared with a plain QLineEdit that loses none. (The bound memo
// takes its text in its memo window; its typing is tested there.)
#include "tests/controls/ControlsTestForm.h"

#include "platform/data/Field.h"

#include <QPlainTextEdit>
#include <functional>

namespace {

struct TypedKey
{
    const char* layout;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

QList<TypedKey> typedKeys()
{
    const auto shift = Qt::ShiftModifier;
    const auto altGr = Qt::GroupSwitchModifier;
    return {
        // US layout
        {"us", Qt::Key_At, shift, "@"}, {"us", Qt::Key_Percent, shift, "%"}, {"us", Qt::Key_Ampersand, shift, "&"},
        {"us", Qt::Key_Underscore, shift, "_"}, {"us", Qt::Key_ParenLeft, shift, "("},
        {"us", Qt::Key_ParenRight, shift, ")"}, {"us", Qt::Key_Exclam, shift, "!"},
        {"us", Qt::Key_Question, shift, "?"}, {"us", Qt::Key_Colon, shift, ":"}, {"us", Qt::Key_Dollar, shift, "$"},
        {"us", Qt::Key_QuoteDbl, shift, "\""}, {"us", Qt::Key_BraceLeft, shift, "{"},
        {"us", Qt::Key_AsciiTilde, shift, "~"},
        // German layout: Shift and AltGr
        {"de", Qt::Key_At, altGr, "@"}, {"de", Qt::Key(0x20AC), altGr, QStringLiteral("€")},
        {"de", Qt::Key_Percent, shift, "%"}, {"de", Qt::Key_Ampersand, shift, "&"},
        {"de", Qt::Key_Underscore, shift, "_"}, {"de", Qt::Key_ParenLeft, shift, "("},
        {"de", Qt::Key_ParenRight, shift, ")"}, {"de", Qt::Key_Exclam, shift, "!"},
        {"de", Qt::Key_Question, shift, "?"}, {"de", Qt::Key_Colon, shift, ":"},
        {"de", Qt::Key_section, shift, QStringLiteral("§")}, {"de", Qt::Key_Dollar, shift, "$"},
        {"de", Qt::Key_QuoteDbl, shift, "\""}, {"de", Qt::Key_degree, shift, QStringLiteral("°")},
        {"de", Qt::Key_BraceLeft, altGr, "{"}, {"de", Qt::Key_AsciiTilde, altGr, "~"},
        {"de", Qt::Key_twosuperior, altGr, QStringLiteral("²")}, {"de", Qt::Key_mu, altGr, QStringLiteral("µ")},
        // Letters that have a key code still arrive as typed.
        {"de", Qt::Key_Adiaeresis, Qt::NoModifier, QStringLiteral("ä")}, {"de", Qt::Key_ssharp, Qt::NoModifier, QStringLiteral("ß")},
    };
}

class Typing : public ControlsTest
{
protected:
    // Presses and releases the key on the widget that has the focus, as the keyboard does.
    static void type(const TypedKey& k)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text);
        QApplication::sendEvent(target, &release);
    }
};

TEST_F(Typing, EveryCharacterArrivesInEveryEditKind)
{
    db.exec("CREATE TABLE tx (dbrid serial PRIMARY KEY, tx_name varchar(200), tx_memo text, tx_pick varchar(200))");
    db.exec("INSERT INTO tx (tx_name, tx_memo, tx_pick) VALUES ('', '', '')");
    TQorQuery2* q = query("SELECT * FROM tx");
    auto* src = new TDataSource(form);
    src->SetDataSet(q);

    auto* plain = add<QLineEdit>("plain", 0);
    auto* edit = add<TQorEdit>("edit", 25);        // upper case, as new edits are
    auto* normal = add<TQorEdit>("normal", 50);
    normal->SetCharCase(ecNormal);
    auto* bound = add<TQorDBEdit>("tx_name", 75);
    bound->SetDataSource(src);
    auto* pick = add<TQorPickEdit>("pick", 100);
    auto* boundPick = add<TQorDBPickEdit>("boundPick", 125);
    boundPick->SetDataField("tx_pick");
    boundPick->SetDataSource(src);
    show();

    struct Kind
    {
        const char* name;
        QWidget* widget;
        std::function<QString()> text;
    } kinds[] = {
        {"QLineEdit", plain, [&] { return plain->text(); }},
        {"TQorEdit", edit, [&] { return edit->text(); }},
        {"TQorEdit normal case", normal, [&] { return normal->text(); }},
        {"TQorDBEdit", bound, [&] { return bound->text(); }},
        {"TQorPickEdit", pick, [&] { return pick->currentText(); }},
        {"TQorDBPickEdit", boundPick, [&] { return boundPick->currentText(); }},
    };
    for (const Kind& kind : kinds) {
        QString expected;
        kind.widget->setFocus();
        for (const TypedKey& k : typedKeys()) {
            SCOPED_TRACE(std::string(kind.name) + " " + k.layout + " " + k.text.toStdString());
            type(k);
            expected += k.text;
            // Letters of the upper-case edit turn upper case; the signs stay as typed.
            const QString want = kind.widget == edit ? QString(expected).replace(QStringLiteral("ä"), QStringLiteral("Ä"))
                                                     : expected;
            ASSERT_EQ(kind.text(), want);
        }
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    // What was typed into the bound edits is what the dataset posts.
    outside->setFocus();
    q->Post();
    EXPECT_EQ(db.scalar("SELECT tx_name FROM tx").toString(), bound->text());
}

TEST_F(Typing, KnownKeysStillReachTheirHandlers)
{
    // F5 reloads, Ctrl+End pads: keys with a code go through the control's own handling.
    auto* edit = add<TQorEdit>("edit", 0);
    edit->SetCharCase(ecNormal);
    edit->setMaxLength(8);
    TavrinCommon::SaveLastVal("TControlsForm~edit", "a@b");
    show();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F5);
    EXPECT_EQ(edit->text(), QStringLiteral("a@b"));
    edit->setCursorPosition(3);
    type({"us", Qt::Key_At, Qt::ShiftModifier, "@"});
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("a@b@   "));
}

} // namespace
