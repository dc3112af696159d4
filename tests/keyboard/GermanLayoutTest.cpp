// The German layout the demo data ships: loaded from the table of layouts the way forms
// load it, complete, typing into line edits and memos, and drawn without captions running
// into each other.
#include "Komponenten/QorKeyboard.h"
#include "Komponenten/UBrevantPackage.h"
#include "Komponenten/VirtKeyboardTryForm.h"
#include "tests/support/TestSession.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString kDemoLayouts = QStringLiteral(QOR_SOURCE_DIR "/db/demo/060_keyboard_layouts.sql");
const QString kFontFile = QStringLiteral(QOR_SOURCE_DIR "/tests/keyboard/fonts/DejaVuSans-Keyboard.ttf");

QString ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

class GermanLayout : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The layout names DejaVu Sans; the font ships with the tests, so the pictures do
        // not depend on the fonts of the machine.
        TVirtKeyboard::LoadFontFile(kFontFile, true);
    }

    void SetUp() override
    {
        const QString sql = ReadFile(kDemoLayouts);
        ASSERT_FALSE(sql.isEmpty()) << kDemoLayouts.toStdString();
        db.exec(sql);
        session = ConnectTestSession(db);
        UBrevantPackage::PackageInitialize();
    }
    void TearDown() override { UBrevantPackage::PackageFinalize(); }

    QString StoredText() { return db.scalar(QStringLiteral("SELECT kblay_data FROM keyboard_layouts WHERE kblay_name = 'Deutsch'")).toString(); }

    static void Touch(TVirtKeyboard& keyboard, const QString& id)
    {
        TVirtKeyButton* key = keyboard.FindKey(id);
        ASSERT_NE(key, nullptr) << id.toStdString();
        const QPointF at(key->width() / 2.0, key->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, key->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(key, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, key->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(key, &release);
    }

    TestDatabase db;
    std::unique_ptr<TDM1> session;
};

TEST_F(GermanLayout, LoadsFromTheTableAndSavesWithoutAChange)
{
    const QString stored = StoredText();
    EXPECT_TRUE(stored.contains(QStringLiteral("\r\n")));
    EXPECT_FALSE(stored.endsWith(QLatin1Char('\n')));

    TQorKeyboard keyboard;
    keyboard.SetLayoutName(QStringLiteral("deutsch")); // names are found without regard to case
    EXPECT_EQ(keyboard.LoadState(), klsLoadet);
    EXPECT_EQ(keyboard.FontName(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(keyboard.FontLoadet());
    EXPECT_TRUE(keyboard.ShowExtKey());
    EXPECT_EQ(keyboard.size(), QSize(600, 200));

    QString saved = stored;
    EXPECT_FALSE(keyboard.SaveKeyboardLayout(saved, kloComment | kloFontSettings)) << "the shipped text is what a save writes";
    EXPECT_EQ(saved, stored);
}

TEST_F(GermanLayout, HasEveryKeyOfAGermanKeyboard)
{
    TQorKeyboard keyboard;
    keyboard.SetLayoutName(QStringLiteral("Deutsch"));

    // What each key types without and with Shift, and with AltGr.
    QSet<QString> typed;
    QSet<QString> shifted;
    QSet<QString> altGr;
    QSet<int> codes;
    for (const TVirtKeyButton* key : keyboard.Keys()) {
        typed << TVirtKeyButton::GetKeyCodeFromKeyStr(key->String(vksNone));
        shifted << TVirtKeyButton::GetKeyCodeFromKeyStr(key->String(vksShift));
        altGr << TVirtKeyButton::GetKeyCodeFromKeyStr(key->String(vksAltGr));
        codes << key->_AutoMapping();
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        EXPECT_TRUE(typed.contains(QString(QLatin1Char(c)))) << c;
        EXPECT_TRUE(shifted.contains(QString(QLatin1Char(c)).toUpper())) << c;
    }
    for (char c = '0'; c <= '9'; ++c)
        EXPECT_TRUE(typed.contains(QString(QLatin1Char(c)))) << c;
    for (const QString& s : QString::fromUtf8("äöüß^´<#+,.- ").split(QString(), Qt::SkipEmptyParts))
        EXPECT_TRUE(typed.contains(s)) << s.toStdString();
    for (const QString& s : QString::fromUtf8("ÄÖÜ!\"§$%&/()=?`°*';:_>").split(QString(), Qt::SkipEmptyParts))
        EXPECT_TRUE(shifted.contains(s)) << s.toStdString();
    for (const QString& s : QString::fromUtf8("@€µ{[]}\\~|²³").split(QString(), Qt::SkipEmptyParts))
        EXPECT_TRUE(altGr.contains(s)) << s.toStdString();
    // Backspace, Tab, Enter, Caps Lock, Space, the arrows, Shift, Strg, Alt, AltGr.
    for (int code : {8, 9, 13, 20, 32, 37, 38, 39, 40, 160, 162, 164, 165})
        EXPECT_TRUE(codes.contains(code)) << code;

    // The keys show their Shift and AltGr characters.
    const TVirtKeyCaptions two = keyboard.FindKey(QStringLiteral("2"))->Captions({});
    EXPECT_EQ(two.Main, QStringLiteral("2"));
    EXPECT_EQ(two.Shift, QStringLiteral("\""));
    EXPECT_EQ(two.AltGr, QString::fromUtf8("²"));
    const TVirtKeyCaptions q = keyboard.FindKey(QStringLiteral("Q"))->Captions({});
    EXPECT_EQ(q.Main, QStringLiteral("Q"));
    EXPECT_EQ(q.AltGr, QStringLiteral("@"));
    EXPECT_EQ(keyboard.FindKey(QStringLiteral("Back"))->Captions({}).Main, QStringLiteral("Back"));
}

TEST_F(GermanLayout, TypesIntoALineEditAndAMemo)
{
    TVirtKeyboardTryForm form(QStringLiteral("Deutsch"));
    form.show();
    QApplication::setActiveWindow(&form);
    form.LineEdit()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), form.LineEdit());
    TVirtKeyboard& keyboard = *form.Keyboard();
    for (const char* id : {"ShiftL", "G", "ShiftL", "R", "Ue", "Eszett", "Leer", "AltGr", "E", "AltGr", "Caps", "A", "Oe", "Caps",
                           "1", "2", "Back", "Links", "ShiftL", "7", "ShiftL"})
        Touch(keyboard, QString::fromLatin1(id));
    EXPECT_EQ(form.LineEdit()->text(), QString::fromUtf8("Grüß €AÖ/1"));

    form.Memo()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), form.Memo());
    for (const char* id : {"H", "I", "Links", "ShiftL", "Komma", "ShiftL", "Rechts", "Enter", "Tab", "Punkt", "Links", "Links",
                           "Hoch", "X", "Runter", "Minus"})
        Touch(keyboard, QString::fromLatin1(id));
    EXPECT_EQ(form.Memo()->toPlainText(), QStringLiteral("xh;i\n-\t."));
}

// The caption boxes of one key: inside the key, away from the border, and apart from each
// other; and the picture of the key has its dark pixels (the glyphs) only inside them.
TEST_F(GermanLayout, CaptionsDoNotCollideOnTheKeys)
{
    TQorKeyboard keyboard;
    keyboard.SetLayoutName(QStringLiteral("Deutsch"));
    keyboard.show();
    // With ShowExtKey every state shows the same captions; the picture is of the keys at rest.
    const TVirtShiftState state;
    const QImage picture = keyboard.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(600, 200));
    int checked = 0;
    for (const TVirtKeyButton* key : keyboard.Keys()) {
        SCOPED_TRACE(key->KeyID().toStdString());
        const QRect inside = key->rect().adjusted(2, 2, -3, -3);
        std::vector<QRect> ink;
        for (const TVirtKeyCaptionPlace& place : key->CaptionPlaces(state)) {
            if (place.Ink.isEmpty())
                continue; // the space bar's blank
            EXPECT_TRUE(inside.contains(place.Ink)) << place.Text.toStdString();
            ink.push_back(place.Ink);
        }
        checked += int(ink.size());
        for (size_t i = 0; i < ink.size(); ++i)
            for (size_t j = i + 1; j < ink.size(); ++j)
                EXPECT_FALSE(ink[i].adjusted(-1, -1, 1, 1).intersects(ink[j])) << "captions " << i << " and " << j;

        std::vector<int> darkIn(ink.size(), 0);
        int darkOutside = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (qGray(picture.pixel(key->pos() + QPoint(x, y))) >= 0x70) // darker than fill, border and edges
                    continue;
                bool inCaption = false;
                for (size_t i = 0; i < ink.size(); ++i)
                    if (ink[i].adjusted(-1, -1, 1, 1).contains(x, y)) {
                        ++darkIn[i];
                        inCaption = true;
                    }
                darkOutside += inCaption ? 0 : 1;
            }
        EXPECT_EQ(darkOutside, 0);
        for (size_t i = 0; i < ink.size(); ++i)
            EXPECT_GT(darkIn[i], 0) << "caption " << i << " is not drawn";
    }
    EXPECT_GT(checked, 90); // every key has a caption, many have two or three
}

} // namespace

// Q, E and M carry an AltGr character but no Shift one: their letter is drawn like every other
// letter (W has no second caption), the AltGr character small in the bottom right corner.
TEST_F(GermanLayout, LettersWithAnAltGrCaptionLookLikeTheOtherLetters)
{
    TQorKeyboard keyboard;
    keyboard.SetLayoutName(QStringLiteral("Deutsch"));
    keyboard.show();
    // Drawn once, as the user sees it: the keys have their final sizes.
    ASSERT_EQ(keyboard.grab().size(), QSize(600, 200));
    const TVirtShiftState state;
    const std::vector<TVirtKeyCaptionPlace> w = keyboard.FindKey(QStringLiteral("W"))->CaptionPlaces(state);
    ASSERT_EQ(w.size(), 1u);
    const QPoint wOffset = w[0].Box.center() - keyboard.FindKey(QStringLiteral("W"))->rect().center();
    for (const char* id : {"Q", "E", "M"}) {
        SCOPED_TRACE(id);
        const TVirtKeyButton* key = keyboard.FindKey(QString::fromLatin1(id));
        ASSERT_NE(key, nullptr);
        const std::vector<TVirtKeyCaptionPlace> places = key->CaptionPlaces(state);
        ASSERT_EQ(places.size(), 2u);
        const TVirtKeyCaptionPlace& letter = places[0];
        const TVirtKeyCaptionPlace& altGr = places[1];
        EXPECT_EQ(letter.Text, QString::fromLatin1(id));
        EXPECT_EQ(QFontMetrics(letter.Font).height(), QFontMetrics(w[0].Font).height());
        const QPoint offset = letter.Box.center() - key->rect().center();
        EXPECT_LE(std::abs(offset.x() - wOffset.x()), 1);
        EXPECT_LE(std::abs(offset.y() - wOffset.y()), 1);
        EXPECT_LT(QFontMetrics(altGr.Font).height(), QFontMetrics(letter.Font).height());
        EXPECT_GT(altGr.Ink.left(), key->rect().center().x());
        EXPECT_GT(altGr.Ink.top(), key->rect().center().y());
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
        };
        EXPECT_FALSE(altGr.Ink.adjusted(-1, -1, 1, 1).intersects(letter.Ink))
            << "letter " << text(letter.Ink) << ", AltGr " << text(altGr.Ink) << " on a key of " << text(key->rect());
    }
}
