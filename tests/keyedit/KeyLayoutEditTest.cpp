// The layout editor's core against stored layouts: keys edited through their edit texts are
// written into kblay_data, posted and loaded again; failed edits leave the text as it was;
// the options, the ShowExtKey entry, the arrow moves, the key-code list and the calculated
// layout columns.
#include "tests/system/SystemFixture.h"

#include "Komponenten/VirtKeyboard.h"
#include "System/UEditKeyboard.Core.h"
#include "outside/Fendril280/UKeyLayout.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/core/VirtualKeys.h"

using namespace UEditKeyboard;

namespace {

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Puts layouts into the table by SQL, opens them through the dataset the editor uses, and reads
// them back by SQL. This way a test can tell the text held in the dataset's edit buffer from the
// text that was really posted.
class KeyLayoutEditTest : public SystemTest
{
protected:
    // Quotes in the layout text are doubled because the statement is assembled as a string; name
    // and kunde go in as given and must hold none. The three values are put in by one arg call, so
    // a percent sign in the text isn't taken for a placeholder. An empty kunde is stored as NULL.
    void Store(const QString& name, const QString& text, const QString& kunde = {})
    {
        db.exec(QStringLiteral("INSERT INTO keyboard_layouts (kblay_name, kblay_data, kblay_kunde) VALUES ('%1', '%2', %3)")
                    .arg(name, QString(text).replace(u'\'', QStringLiteral("''")),
                         kunde.isEmpty() ? QStringLiteral("NULL") : u'\'' + kunde + u'\''));
    }

    // The editor's layout dataset on the row of that name.
    std::unique_ptr<TKeyLayout> Open(const QString& name)
    {
        // The calculated columns are added before the rows are loaded. A missing row is reported
        // with EXPECT_TRUE because ASSERT macros can't be used in a function that returns a value;
        // the dataset comes back either way.
        auto layouts = std::make_unique<TKeyLayout>();
        AddLayoutColumns(*layouts);
        layouts->LoadAll();
        EXPECT_TRUE(layouts->LocateIC(QStringLiteral("kblay_name"), name));
        return layouts;
    }

    // Asks the table directly, past any dataset, so an edit that was not posted doesn't show up
    // here.
    QString StoredText(const QString& name)
    {
        return db.scalar(QStringLiteral("SELECT kblay_data FROM keyboard_layouts WHERE kblay_name = '%1'").arg(name)).toString();
    }

    // Writes the changed text into the row as the window does (edit state, then the field).
    static void Write(TKeyLayout& layouts, const QString& text)
    {
        // Edit is called just for the first change. Later calls find the row still in edit state,
        // so many key changes can be collected and posted once.
        if (!layouts.FInEdit())
            layouts.Edit();
        layouts.SetValue(QStringLiteral("kblay_data"), text);
    }
};

// Places 150 keys in rows of 20 on a 44-pixel pitch. Key 45, for example, gets the letter "t" (45
// % 26 = 19), PosX 5 * 44 = 220 and PosY 2 * 44 = 88.
QString Layout150()
{
    QStringList lines;
    for (int i = 0; i < 150; ++i)
        lines << QStringLiteral("K%1=None:%2;PosX:%3;PosY:%4").arg(i).arg(QChar(u'a' + i % 26)).arg((i % 20) * 44).arg((i / 20) * 44);
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

// Each save must build on the text left by the one before, so an error in rewriting one key would
// spread to the others or show up in the final comparison.
TEST_F(KeyLayoutEditTest, EveryKeyOfALargeLayoutEditedThroughTheEditsComesBackExactly)
{
    Store(QStringLiteral("Gross"), Layout150());
    auto layouts = Open(QStringLiteral("Gross"));
    TVirtKeyboard keyboard;
    TKeyLayoutEditor editor(&keyboard);
    QString text = layouts->kblay_Data();
    editor.LoadKeyLayout(QStringLiteral("Gross"), text);
    ASSERT_TRUE(editor.FLayoutLoadet);
    ASSERT_EQ(editor.KeyCount(), 150);

    std::vector<TKeyEditTexts> expected;
    for (int i = 0; i < 150; ++i) {
        // Starting from the texts the editor shows keeps whatever isn't changed below, such as
        // PosY and the ID.
        TKeyEditTexts t = editor.KeyTexts(i);
        // The text contains colons, which also separate names from values in a layout, so they
        // must survive writing and reading. Key 27 gets "b::n27".
        t.Strings[vksNone] = QStringLiteral("%1::n%2").arg(QChar(u'a' + i % 26)).arg(i);
        t.Strings[vksShift] = i % 3 == 0 ? QStringLiteral("@") : QString();
        t.Strings[vksAltGr] = i % 7 == 0 ? QStringLiteral("€") : QString();
        // Every fifth key gets a code between 65 and 90 that runs against the letters: key 30 has
        // the letter "e" but 90 - 4 = 86.
        if (i % 5 == 0)
            t.Mapping = 90 - i % 26; // an own mapping; the others keep the one the letter gives
        t.PosX = i % 20 == 0 ? QString() : QString::number((i % 20) * 48); // 0 shows the text hint
        t.Width = i % 4 == 0 ? QStringLiteral("44") : QString();
        t.Height = i % 6 == 0 ? QStringLiteral("36") : QString();
        // SaveKey rewrites the text in place and returns true when it changed; Write then hands
        // that text to the row.
        ASSERT_TRUE(editor.SaveKey(QStringLiteral("Gross"), i, t, text)) << i;
        Write(*layouts, text);
        // What was typed is kept for the comparison, not what the editor shows after saving, so a
        // value altered by the save itself is noticed too.
        expected.push_back(t);
    }
    // One Post for all 150 edits; until here the table still holds the original text.
    layouts->Post();
    EXPECT_EQ(StoredText(QStringLiteral("Gross")), text);

    // A fresh dataset and keyboard read exactly the edited keys.
    auto again = Open(QStringLiteral("Gross"));
    TVirtKeyboard other;
    TKeyLayoutEditor reread(&other);
    reread.LoadKeyLayout(QStringLiteral("Gross"), again->kblay_Data());
    ASSERT_EQ(reread.KeyCount(), 150);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(reread.KeyTexts(i), expected[size_t(i)]) << "key " << i;
}

// A key ID must be unique within a layout. SaveKey has to refuse the duplicate as a whole, leaving
// the caller's text, the row and the keyboard as they were.
TEST_F(KeyLayoutEditTest, RenamingAKeyToAnotherKeysIdIsRefusedAndTheTextStaysByteIdentical)
{
    const QString stored = QStringLiteral("K1=None:a\r\nK2=None:b;PosX:40");
    Store(QStringLiteral("DE"), stored);
    auto layouts = Open(QStringLiteral("DE"));
    TVirtKeyboard keyboard;
    TKeyLayoutEditor editor(&keyboard);
    QString text = layouts->kblay_Data();
    editor.LoadKeyLayout(QStringLiteral("DE"), text);

    TKeyEditTexts t = editor.KeyTexts(1);
    t.KeyID = QStringLiteral("K1");
    t.Strings[vksNone] = QStringLiteral("z"); // changed together with the refused name: nothing of it stays
    // Index 1 is K2, and its new name K1 is already taken by the key at index 0.
    EXPECT_THROW(editor.SaveKey(QStringLiteral("DE"), 1, t, text), Exception);
    EXPECT_EQ(text.toUtf8(), stored.toUtf8());
    // The window writes to the row after a successful save, so a refused one must not bring the
    // dataset into edit state.
    EXPECT_FALSE(layouts->FInEdit());
    EXPECT_EQ(StoredText(QStringLiteral("DE")), stored);
    // The keyboard shows the stored layout again, and the next edit works on it.
    EXPECT_EQ(editor.KeyList(), QStringList({"K1", "K2"}));
    EXPECT_EQ(editor.KeyTexts(1).Strings[vksNone], QStringLiteral("b"));
    // The texts are fetched again because t still holds the refused name and the "z" typed with
    // it.
    t = editor.KeyTexts(1);
    t.KeyID = QStringLiteral("K3");
    EXPECT_TRUE(editor.SaveKey(QStringLiteral("DE"), 1, t, text));
    // A rename replaces the entry instead of adding one: K3 is there and K2 is gone.
    EXPECT_TRUE(text.contains(QLatin1String("K3=")));
    EXPECT_FALSE(text.contains(QLatin1String("K2=")));
}

// Saving a key writes the layout out again from what was loaded. After a failed load that would
// replace the user's text with something incomplete, so SaveKey must throw and leave the text
// alone, however broken it is.
TEST_F(KeyLayoutEditTest, ABrokenLayoutLeavesTheLayoutUnloadedAndRefusesKeyEdits)
{
    TVirtKeyboard keyboard;
    TKeyLayoutEditor editor(&keyboard);
    // The width is not a number, which is enough to make the whole load fail.
    const QString broken = QStringLiteral("K=None:k;Width:abc");
    EXPECT_THROW(editor.LoadKeyLayout(QStringLiteral("X"), broken), Exception);
    EXPECT_FALSE(editor.FLayoutLoadet);
    QString text = broken;
    TKeyEditTexts t;
    t.KeyID = QStringLiteral("K");
    EXPECT_THROW(editor.SaveKey(QStringLiteral("X"), 0, t, text), Exception);
    EXPECT_EQ(text, broken);
    EXPECT_FALSE(editor.FLayoutLoadet);
}

// With FLayoutLoadet false, CheckLoadedKeyLayout goes back to the text it is given and looks for
// the selected key by its ID. Here the new text has lost key B, so going on by the old index would
// reach a wrong key or none.
TEST_F(KeyLayoutEditTest, TheSelectedKeyVanishedFromTheTextIsKeyNotFound)
{
    TVirtKeyboard keyboard;
    TKeyLayoutEditor editor(&keyboard);
    editor.LoadKeyLayout(QStringLiteral("X"), QStringLiteral("A=None:a\r\nB=None:b"));
    editor.FLayoutLoadet = false; // the row scrolled or changed underneath
    try {
        editor.CheckLoadedKeyLayout(QStringLiteral("X"), QStringLiteral("A=None:a"), QStringLiteral("B"));
        // FAIL leaves the test, so the check after the block is reached through the expected
        // exception alone.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Key not found: B"));
    }
    // The flag stays false after the error, so the layout doesn't count as loaded while the
    // selected key is missing from it.
    EXPECT_FALSE(editor.FLayoutLoadet);
}

// The check box has three states because a missing entry differs from a stored yes or no. The load
// remembers in FLoadOptions whether the entry was there, and saving a key must not add it as a
// side effect.
TEST_F(KeyLayoutEditTest, ShowExtKeyEntryIsGrayedWhenAbsentKeptAbsentOnSaveAndAddedWhenChecked)
{
    TVirtKeyboard keyboard;
    TKeyLayoutEditor editor(&keyboard);
    QString text = QStringLiteral("A=None:a");
    TLayoutOptionTexts o = editor.LoadKeyLayout(QStringLiteral("X"), text);
    EXPECT_EQ(o.ShowExtKey, Qt::PartiallyChecked);
    EXPECT_EQ(editor.FLoadOptions.toInt(), cLoadOptionsWithoutExtKey);

    TKeyEditTexts t = editor.KeyTexts(0);
    t.Strings[vksShift] = QStringLiteral("A");
    ASSERT_TRUE(editor.SaveKey(QStringLiteral("X"), 0, t, text));
    EXPECT_FALSE(text.contains(QLatin1String("@ShowExtKey"), Qt::CaseInsensitive)) << text.toStdString();

    // Either definite state writes the entry, Unchecked included; the second round starts from the
    // text that already has it and must change its value.
    for (const Qt::CheckState box : {Qt::Checked, Qt::Unchecked}) {
        o.ShowExtKey = box;
        ASSERT_TRUE(editor.SaveOptions(QStringLiteral("X"), o, text));
        EXPECT_TRUE(text.contains(QLatin1String("@ShowExtKey"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_EQ(editor.FLoadOptions.toInt(), cLoadOptionsWithExtKey);
        // Read by a fresh keyboard, so the state comes from the saved text and not from what this
        // editor remembers.
        TVirtKeyboard check;
        TKeyLayoutEditor reread(&check);
        EXPECT_EQ(reread.LoadKeyLayout(QStringLiteral("X"), text).ShowExtKey, box);
    }
}

// Size 9 and small size 7 are the defaults, and the edits show them as empty. Typing the default
// into an empty edit must therefore mean the same as leaving it empty.
TEST_F(KeyLayoutEditTest, DefaultFontSizesShowEmptyEditsAndTypingThemBackChangesNothing)
{
    TVirtKeyboard keyboard;
    TKeyLayoutEditor editor(&keyboard);
    struct Case
    {
        const char* text;
        const char* size;
        const char* small;
        bool asSaved; // the text is already in the form a save writes
    };
    // The last row spells out both defaults. It loads with empty edits like the first, but a save
    // may write it in another form, so there the text itself isn't compared.
    const Case cases[] = {
        {"@Font=Name:Sans\r\nA=None:a", "", "", true},
        {"@Font=Name:Sans;Size:12\r\nA=None:a", "12", "", true},
        {"@Font=Name:Sans;Small:8\r\nA=None:a", "", "8", true},
        {"@Font=Name:Sans;Size:9;Small:7\r\nA=None:a", "", "", false},
    };
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.text);
        const TLayoutOptionTexts loaded = editor.LoadKeyLayout(QStringLiteral("X"), text);
        EXPECT_EQ(loaded.FontSize, QString::fromLatin1(c.size)) << c.text;
        EXPECT_EQ(loaded.FontSmallSize, QString::fromLatin1(c.small)) << c.text;
        EXPECT_EQ(loaded.FontName, QStringLiteral("Sans"));
        // Fills just the empty edits. For "Size:12" the size stays 12 and the small size becomes
        // "7", which is what the keyboard already uses.
        TLayoutOptionTexts typed = loaded;
        if (typed.FontSize.isEmpty())
            typed.FontSize = QStringLiteral("9");
        if (typed.FontSmallSize.isEmpty())
            typed.FontSmallSize = QStringLiteral("7");
        const QString before = text;
        const bool changed = editor.SaveOptions(QStringLiteral("X"), typed, text);
        if (c.asSaved) {
            EXPECT_FALSE(changed) << c.text;
            EXPECT_EQ(text, before);
        }
        // Whatever the writer's form, the stored sizes are the ones shown.
        TVirtKeyboard check;
        TKeyLayoutEditor reread(&check);
        EXPECT_EQ(reread.LoadKeyLayout(QStringLiteral("X"), text), loaded) << c.text;
        // An empty expected string stands for the default here, so the keyboard itself must report
        // 9 or 7 where the edit shows nothing.
        EXPECT_EQ(check.FontSize(), c.size[0] ? QString::fromLatin1(c.size).toInt() : 9);
        EXPECT_EQ(check.FontSmall(), c.small[0] ? QString::fromLatin1(c.small).toInt() : 7);
    }
}

// Both calls change the text, reload the keyboard from it and return the index to select next, so
// indexes taken before the call may no longer fit.
TEST_F(KeyLayoutEditTest, AddingAndDeletingKeysReloadAndSelect)
{
    TVirtKeyboard keyboard;
    TKeyLayoutEditor editor(&keyboard);
    QString text = QStringLiteral("A=None:a\r\nB=None:b;PosX:40");
    editor.LoadKeyLayout(QStringLiteral("X"), text);
    const int added = editor.AddKey(QStringLiteral("X"), 0, false, text);
    ASSERT_GE(added, 0);
    EXPECT_EQ(editor.KeyList().at(added), QStringLiteral("New1"));
    EXPECT_TRUE(text.contains(QLatin1String("New1=")));
    // B is looked up by its ID because adding a key may have moved it.
    const int next = editor.DeleteKey(QStringLiteral("X"), editor.IndexOf(QStringLiteral("B")), text);
    EXPECT_FALSE(text.contains(QLatin1String("B=")));
    EXPECT_EQ(editor.KeyCount(), 2);
    // Three keys less one leaves two, so the index to select is min(1, 2 - 1) = 1, still inside
    // the list.
    EXPECT_EQ(next, std::min(1, editor.KeyCount() - 1));
}

// ImportLayout takes over the keys of the other layout and keeps the current layout's own
// settings. Its result tells the caller whether there is anything to write.
TEST_F(KeyLayoutEditTest, ImportingAnIdenticalLayoutLeavesTheRowUneditedAndAnotherOneMergesItsKeys)
{
    const QString stored = QStringLiteral("@Comment=Kommentar\r\nA=None:a\r\nB=None:b;PosX:40");
    Store(QStringLiteral("DE"), stored);
    Store(QStringLiteral("Kopie"), stored);
    Store(QStringLiteral("Num"), QStringLiteral("@Comment=anders\r\n1=None:1\r\n2=None:2;PosX:40"));
    auto layouts = Open(QStringLiteral("DE"));
    TVirtKeyboard keyboard;
    TKeyLayoutEditor editor(&keyboard);
    QString text = layouts->kblay_Data();
    editor.LoadKeyLayout(QStringLiteral("DE"), text);

    // False means no change, so the window has no reason to put the row into edit state or ask for
    // saving.
    EXPECT_FALSE(editor.ImportLayout(QStringLiteral("DE"), stored, text));
    EXPECT_EQ(text, stored);
    EXPECT_FALSE(layouts->FInEdit());

    // The imported keys take the place of A and B, which are gone afterwards.
    ASSERT_TRUE(editor.ImportLayout(QStringLiteral("DE"), QStringLiteral("@Comment=anders\r\n1=None:1\r\n2=None:2;PosX:40"), text));
    EXPECT_EQ(editor.KeyList(), QStringList({"1", "2"}));
    EXPECT_EQ(keyboard.Comment(), QStringLiteral("Kommentar")); // the current layout's own settings stay
}

// Ctrl moves a key and Shift sizes it; ArrowMove works from the edit texts alone and returns the
// edit to change and its new value. A step is 4 pixels, or 40 for a move with Ctrl+Shift.
TEST_F(KeyLayoutEditTest, ArrowKeysMoveAndSizeOnTheFourPixelGridWithinTheirLimits)
{
    struct Case
    {
        const char* what;
        TKeyEditTexts texts;
        int key;
        Qt::KeyboardModifiers mods;
        TArrowTarget target;
        int value;
    };
    // Fills in just the four geometry edits; an empty string stands for the default, 0 for a
    // position and 40 for a size.
    const auto texts = [](const char* x, const char* y, const char* w, const char* h) {
        TKeyEditTexts t;
        t.PosX = QString::fromLatin1(x);
        t.PosY = QString::fromLatin1(y);
        t.Width = QString::fromLatin1(w);
        t.Height = QString::fromLatin1(h);
        return t;
    };
    // Results come down to a multiple of 4: 958 + 4 = 962 gives 960, and 41 - 4 = 37 gives 36. At
    // a limit the value stays but the target is still named: width 20 gets no smaller, PosY 280 no
    // larger, and an empty PosX doesn't go below 0.
    const Case cases[] = {
        {"PosX 958 Ctrl+Right", texts("958", "", "", ""), Qt::Key_Right, Qt::ControlModifier, TArrowTarget::PosX, 960},
        {"PosX 100 Ctrl+Shift+Right", texts("100", "", "", ""), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier,
         TArrowTarget::PosX, 140},
        {"PosX empty Ctrl+Left", texts("", "", "", ""), Qt::Key_Left, Qt::ControlModifier, TArrowTarget::PosX, 0},
        {"width 20 Shift+Left", texts("", "", "20", ""), Qt::Key_Left, Qt::ShiftModifier, TArrowTarget::Width, 20},
        {"width empty Shift+Right", texts("", "", "", ""), Qt::Key_Right, Qt::ShiftModifier, TArrowTarget::Width, 44},
        {"width 318 Shift+Right", texts("", "", "318", ""), Qt::Key_Right, Qt::ShiftModifier, TArrowTarget::Width, 320},
        {"PosY 280 Ctrl+Down", texts("", "280", "", ""), Qt::Key_Down, Qt::ControlModifier, TArrowTarget::PosY, 280},
        {"PosY 41 Ctrl+Up", texts("", "41", "", ""), Qt::Key_Up, Qt::ControlModifier, TArrowTarget::PosY, 36},
        {"height 40 Shift+Down", texts("", "", "", ""), Qt::Key_Down, Qt::ShiftModifier, TArrowTarget::Height, 44},
        {"height 158 Shift+Down", texts("", "", "", "158"), Qt::Key_Down, Qt::ShiftModifier, TArrowTarget::Height, 160},
        {"no modifier", texts("100", "", "", ""), Qt::Key_Right, Qt::NoModifier, TArrowTarget::None, 0},
        {"not an arrow", texts("100", "", "", ""), Qt::Key_Home, Qt::ControlModifier, TArrowTarget::None, 0},
    };
    for (const Case& c : cases) {
        const TArrowMove m = ArrowMove(c.texts, c.key, c.mods);
        EXPECT_EQ(m.Target, c.target) << c.what;
        // Without a target there is nothing to apply, so the value is left unchecked.
        if (c.target != TArrowTarget::None) {
            EXPECT_EQ(m.Value, c.value) << c.what;
        }
    }
}

// The order of the edits and the shift-state bits are two numberings of the same eight
// combinations. The mapping must be one-to-one, or a text typed into one edit would end up under
// another modifier.
TEST_F(KeyLayoutEditTest, EditsAndStatesMapBothWaysAndAnythingElseIsInvalidInput)
{
    for (int i = 0; i < cVirtKeySlotCount; ++i) {
        EXPECT_EQ(EditIndexForState(StateForEditIndex(i)), i);
        // The keyboard's slots follow the order of the edits, so the same index serves for an edit
        // and for its entry in Strings.
        EXPECT_EQ(VirtKeySlotForState(TVirtShiftState::fromInt(StateForEditIndex(i))), i);
    }
    // State 5 is Ctrl 4 plus Shift 1. State 6, Ctrl 4 plus Alt 2, is the same as Alt Gr, so its
    // hint names both ways to type it.
    EXPECT_EQ(EditHintForState(5), QStringLiteral("Ctrl + Shift + #"));
    EXPECT_EQ(EditHintForState(6), QStringLiteral("Alt Gr + #   /   Ctrl + Alt + #"));
    for (int bad : {-1, 8})
        EXPECT_THROW(EditIndexForState(bad), Exception) << bad;
    EXPECT_THROW(StateForEditIndex(8), Exception);
}

// The list is built as SQL and names the codes without the "VK_" prefix. It has to agree with the
// platform table, or a key chosen from the list would be shown under another name than a captured
// one.
TEST_F(KeyLayoutEditTest, KeyCodeListComesFromThePlatformTable)
{
    TServSQL2 codes;
    codes.SetSql(KeyCodeSql());
    codes.OpenTable();
    // The code is kept as a variant because the first row has none; toInt would turn its NULL into
    // 0.
    QList<QPair<QVariant, QString>> rows;
    for (codes.First(); !codes.EoF(); codes.Next())
        rows.append({codes.AsVariant(QStringLiteral("keycode")), codes.AsString(QStringLiteral("value"))});
    ASSERT_GT(rows.size(), 100);
    EXPECT_TRUE(rows.first().first.isNull());
    const auto name = [&rows](int code) {
        for (const auto& r : rows)
            if (!r.first.isNull() && r.first.toInt() == code)
                return r.second;
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(name(8), QStringLiteral("BACK"));
    EXPECT_EQ(name(13), QStringLiteral("RETURN"));
    EXPECT_EQ(name(21), QStringLiteral("KANA"));
    EXPECT_EQ(name(25), QStringLiteral("KANJI"));
    EXPECT_EQ(name(48), QStringLiteral("0"));
    EXPECT_EQ(name(65), QStringLiteral("A"));
    EXPECT_EQ(name(254), QStringLiteral("OEM_CLEAR"));
    for (int absent : {1, 2, 3, 4, 5, 6, 7, 10, 255})
        EXPECT_EQ(name(absent), QStringLiteral("<none>")) << absent;
    // Starts at 2 to leave out the NULL row, comparing rows 1 and 2 first. Strictly rising codes
    // also mean that no code is listed twice.
    for (int i = 2; i < rows.size(); ++i)
        EXPECT_LT(rows[i - 1].first.toInt(), rows[i].first.toInt());
    // Every listed code maps to the same name in the platform table the capture uses.
    for (int i = 1; i < rows.size(); ++i) {
        const int code = rows[i].first.toInt();
        // Code 25 is left out of the name comparison; its list name, KANJI, is checked on its own
        // above.
        if (code != 25) {
            EXPECT_EQ(VirtualKeys::VirtualKeyName(code), u"VK_" + rows[i].second);
        }
    }
}

// The rows come in reading order and not by number: the Ctrl states 4 to 7 stand before Alt 2 and
// Alt+Shift 3. An ORDER BY on the state would break this.
TEST_F(KeyLayoutEditTest, KeyStateListHasTheEightStatesInOrder)
{
    TServSQL2 states;
    states.SetSql(KeyStateSql());
    states.OpenTable();
    QStringList got;
    for (states.First(); !states.EoF(); states.Next())
        got << states.AsString(QStringLiteral("value")) + u'=' + states.AsString(QStringLiteral("state"));
    EXPECT_EQ(got, QStringList({"None=0", "Shift=1", "Ctrl=4", "Ctrl+Shift=5", "Ctrl+Alt / Alt Gr=6", "Ctrl+Alt+Shift=7",
                                "Alt=2", "Alt+Shift=3"}));
}

// The font, comment and template columns are worked out from the row and have no place in the
// table. They must follow the current row and its unposted text, and Post must leave them out.
TEST_F(KeyLayoutEditTest, LayoutColumnsAreReadFromTheTextAndNeverStored)
{
    // The comment holds a line break written as <br/>, so the column for its first line has
    // something to cut off. The third argument fills kblay_kunde, on which kblay_vorlage depends.
    Store(QStringLiteral("Voll"), QStringLiteral("@Comment=Erste Zeile<br/>zweite\r\n@Font=Name:NoSuchFontXyz;Size:12;Small:8;File:x.ttf\r\nA=None:a"),
          QStringLiteral("VORLAGE"));
    Store(QStringLiteral("Leer"), QStringLiteral("A=None:a"));
    auto layouts = Open(QStringLiteral("Voll"));
    EXPECT_EQ(layouts->AsString(QStringLiteral("kblay_fontname")), QStringLiteral("NoSuchFontXyz"));
    EXPECT_EQ(layouts->AsInteger(QStringLiteral("kblay_fontsize")), 12);
    EXPECT_EQ(layouts->AsInteger(QStringLiteral("kblay_fontsmallsize")), 8);
    EXPECT_EQ(layouts->AsString(QStringLiteral("kblay_fontfilename")), QStringLiteral("x.ttf"));
    EXPECT_EQ(layouts->AsString(QStringLiteral("kblay_comment_first")), QStringLiteral("Erste Zeile"));
    EXPECT_TRUE(layouts->AsString(QStringLiteral("kblay_comment")).contains(QLatin1String("zweite")));
    // The font name is made up, so no installed font can match it.
    EXPECT_FALSE(layouts->AsBoolean(QStringLiteral("kblay_fontloadet")));
    EXPECT_TRUE(layouts->AsBoolean(QStringLiteral("kblay_vorlage")));
    // Moving to another row must recalculate the columns; values of the previous row left standing
    // would show up here.
    ASSERT_TRUE(layouts->LocateIC(QStringLiteral("kblay_name"), QStringLiteral("Leer")));
    // A layout that names no font file gives NULL, not an empty string, so "no file" can be told
    // apart.
    EXPECT_TRUE(layouts->AsVariant(QStringLiteral("kblay_fontfilename")).isNull());
    EXPECT_FALSE(layouts->AsBoolean(QStringLiteral("kblay_vorlage")));

    // Posting a changed text writes no calculated column (the table has none of them).
    layouts->Edit();
    layouts->SetValue(QStringLiteral("kblay_data"), QStringLiteral("@Font=Name:Sans;File:y.ttf\r\nA=None:a"));
    // Checked before Post: the column already follows the text in the edit buffer.
    EXPECT_EQ(layouts->AsString(QStringLiteral("kblay_fontfilename")), QStringLiteral("y.ttf"));
    layouts->Post();
    EXPECT_EQ(StoredText(QStringLiteral("Leer")), QStringLiteral("@Font=Name:Sans;File:y.ttf\r\nA=None:a"));
}

// A key can hold a second set of strings for Num Lock off. NumDown decides which set the edits
// show and SaveKey writes, and the other set must come through a save unchanged.
TEST_F(KeyLayoutEditTest, WithNumUpAKeyWithoutNumOffStringsHintsTheNormalOnesAndSavesOnlyNumOffStrings)
{
    TVirtKeyboard keyboard;
    TKeyLayoutEditor editor(&keyboard);
    QString text = QStringLiteral("K7=None:7;Shift:/");
    editor.LoadKeyLayout(QStringLiteral("X"), text);
    // Switching works on the loaded layout, without a reload.
    editor.NumDown = false;
    // Until the key has num-off strings of its own, the normal ones are offered as hints, showing
    // what it types in that state.
    const auto hints = editor.KeyTextHints(0);
    EXPECT_EQ(hints[vksNone], QStringLiteral("7"));
    EXPECT_EQ(hints[vksShift], QStringLiteral("/"));
    TKeyEditTexts t = editor.KeyTexts(0);
    // The edit itself is empty. If the hint text were returned here, saving would store "7" as a
    // num-off string.
    EXPECT_EQ(t.Strings[vksNone], QString());
    t.Strings[vksNone] = QStringLiteral("Home");
    ASSERT_TRUE(editor.SaveKey(QStringLiteral("X"), 0, t, text));
    EXPECT_TRUE(text.contains(QLatin1String("NumNone:Home"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("None:7"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Shift:/"))) << text.toStdString();
    // The Shift edit was left empty, so its hint "/" must not be written as a num-off string.
    EXPECT_FALSE(text.contains(QLatin1String("NumShift"))) << text.toStdString();
    // Now the key has num-off strings: no hints any more.
    EXPECT_EQ(editor.KeyTextHints(0)[vksShift], QString());
    // Back to the normal set: the "7" is still there beside the new "Home".
    editor.NumDown = true;
    EXPECT_EQ(editor.KeyTexts(0).Strings[vksNone], QStringLiteral("7"));
}
