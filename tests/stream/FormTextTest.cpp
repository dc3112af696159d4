// The text form on its own: every value kind survives Write then Parse, texts in the
// original layout parse, and hostile texts are refused with line and column.
#include "platform/stream/FormText.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace FormText;

namespace {

// Sets just the kind and the matching member, so the rest of the value keeps its defaults. Items
// may be of different kinds: one case below puts a list, a float and an identifier side by side.
TValue listOf(std::vector<TValue> items)
{
    TValue v;
    v.kind = TValue::List;
    v.items = std::move(items);
    return v;
}

// Counterpart of listOf for collections. An item has properties but neither name nor class, and a
// property may itself hold a collection, which is how the nested cases are built.
TValue collectionOf(std::vector<TCollectionItemNode> items)
{
    TValue v;
    v.kind = TValue::Collection;
    v.collection = std::move(items);
    return v;
}

// Wraps one value in the smallest tree the round trip needs: a named root with a single property.
// Name and class are plain identifiers, so a failure points at the value and not at its
// surroundings.
TObjectNode rootWith(const TValue& value)
{
    TObjectNode root;
    root.name = QStringLiteral("Form1");
    root.className = QStringLiteral("TForm1");
    root.properties.push_back({QStringLiteral("Value"), value});
    return root;
}

// Each byte value from 0 to 255 once and in order, so a mistake with the high bit, with NUL or
// with the order of the two hex digits shows up. Values above 127 turn negative where char is
// signed but keep their bit pattern.
QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// The label goes into the failure trace, since one test runs through the whole table and a failing
// line alone would not tell which value broke.
struct RoundTripCase
{
    const char* label;
    TValue value;
};

std::vector<RoundTripCase> roundTripCases()
{
    // NaN is unequal to itself under IEEE rules, so the "nan" case can only pass if the comparison
    // of values treats two NaNs as the same.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Built from single code units because the last one is not valid UTF-16 on its own. A form
    // that went through UTF-8 would replace the lone half and the text would not come back the
    // same.
    QString surrogates;
    surrogates += QChar(0xD83D);
    surrogates += QChar(0xDE00); // a pair
    surrogates += QChar(0xDC00); // and a lone half
    TCollectionItemNode inner{{{QStringLiteral("Caption"), TValue::OfString(QStringLiteral("x"))}}};
    // The item holds a collection of two further items, so the end of an inner item must not be
    // taken for the end of the outer one. The last collection case adds an item without properties
    // behind it.
    TCollectionItemNode outer{{{QStringLiteral("Width"), TValue::OfInteger(3)},
                               {QStringLiteral("SubItems"), collectionOf({inner, inner})}}};
    // Cases sit where a text form easily loses something: both ends of the 64-bit range, an
    // exponent on either side, a fraction binary floats cannot hold exactly (0.1), quotes that
    // must be doubled, characters that look like syntax inside a string, and the empty form of
    // each container. "float whole" must come back as a float and not as the integer 100.
    return {
        {"zero", TValue::OfInteger(0)},
        {"negative", TValue::OfInteger(-42)},
        {"int64 min", TValue::OfInteger(std::numeric_limits<qint64>::min())},
        {"int64 max", TValue::OfInteger(std::numeric_limits<qint64>::max())},
        {"float", TValue::OfFloat(1.5)},
        {"float one tenth", TValue::OfFloat(0.1)},
        {"float whole", TValue::OfFloat(100.0)},
        {"float tiny exponent", TValue::OfFloat(-2.25e-300)},
        {"float huge exponent", TValue::OfFloat(1e300)},
        {"negative zero", TValue::OfFloat(-0.0)},
        {"nan", TValue::OfFloat(nan)},
        {"infinity", TValue::OfFloat(inf)},
        {"minus infinity", TValue::OfFloat(-inf)},
        {"empty string", TValue::OfString(QString())},
        {"quotes", TValue::OfString(QStringLiteral("it's 'quoted' ''"))},
        {"line break", TValue::OfString(QStringLiteral("a\r\nb\tc"))},
        {"non-ascii", TValue::OfString(QStringLiteral("Grüße, 5 € für Ärger"))},
        {"nul and controls", TValue::OfString(QString(QChar(0)) + QChar(1) + QChar(127))},
        {"surrogates", TValue::OfString(surrogates)},
        {"hash and plus", TValue::OfString(QStringLiteral("#13 + '#' +"))},
        {"long string", TValue::OfString(QString(300, u'x') + QStringLiteral("'ü'") + QString(100, u'y'))},
        {"ident", TValue::OfIdent(QStringLiteral("True"))},
        {"dotted ident", TValue::OfIdent(QStringLiteral("Form2.Button1"))},
        {"empty set", TValue::OfSet({})},
        {"set", TValue::OfSet({QStringLiteral("akLeft"), QStringLiteral("akTop")})},
        {"empty list", listOf({})},
        {"list of strings", listOf({TValue::OfString(QStringLiteral("SELECT 1")), TValue::OfString(QString())})},
        {"nested lists", listOf({listOf({TValue::OfInteger(1), listOf({})}), TValue::OfFloat(2.5), TValue::OfIdent(QStringLiteral("x"))})},
        {"empty collection", collectionOf({})},
        {"nested collections", collectionOf({outer, TCollectionItemNode{}})},
        {"empty binary", TValue::OfBinary({})},
        {"all bytes", TValue::OfBinary(allBytes())},
    };
}

} // namespace

// Goes from tree to text, back to a tree and to text again. The tree comparison finds a value that
// changed, and the text comparison finds a form that does not settle after one pass.
TEST(FormText, EveryValueKindSurvivesWriteAndParse)
{
    for (const RoundTripCase& c : roundTripCases()) {
        SCOPED_TRACE(c.label);
        const TObjectNode root = rootWith(c.value);
        const QString text = Write(root);
        TObjectNode back;
        // An assertion, so the first text that does not parse ends the whole test and later cases
        // do not run. The expectations below let the loop go on.
        ASSERT_NO_THROW(back = Parse(text)) << text.toStdString();
        // Parse records line numbers in the properties while the tree built by hand sets none, so
        // equality has to leave them out.
        EXPECT_TRUE(back == root) << text.toStdString();
        // Adds to the check above where plain comparison is blind: -0.0 equals 0.0, so a sign that
        // was written but lost in parsing would only show here.
        EXPECT_EQ(Write(back), text);
    }
}

// Covers what the value cases leave out: the three block keywords, a child position, a
// unit-qualified class, a dotted property name and an object without a name.
TEST(FormText, TreeWithBlocksSurvivesWriteAndParse)
{
    TObjectNode root;
    root.name = QStringLiteral("Frame1");
    root.className = QStringLiteral("TQorDashboardFrame");
    TObjectNode child;
    child.kind = TObjectNode::Inline;
    child.name = QStringLiteral("Layout1");
    child.className = QStringLiteral("QorLayout.TLayoutFrameGrid");
    child.index = 2;
    TObjectNode grandChild;
    grandChild.kind = TObjectNode::Inherited;
    grandChild.name = QStringLiteral("QorLayoutGridView");
    grandChild.className = QStringLiteral("TQorGridView");
    grandChild.properties.push_back({QStringLiteral("Font.Name"), TValue::OfString(QStringLiteral("Arial"))});
    // push_back stores a copy, so the tree is built from the inside out. A change to grandChild
    // after this line, or to child after it is added to root, would not reach the tree.
    child.children.push_back(grandChild);
    TObjectNode unnamed;
    unnamed.className = QStringLiteral("TTimer");
    root.children.push_back(child);
    root.children.push_back(unnamed);
    const QString text = Write(root);
    EXPECT_TRUE(Parse(text) == root) << text.toStdString();
    // Pins the exact layout, which the round trip alone would not: two spaces of indent for each
    // level, the position in brackets after the class, and no colon where the name is empty.
    EXPECT_TRUE(text.contains(QLatin1String("  inline Layout1: QorLayout.TLayoutFrameGrid [2]\n")));
    EXPECT_TRUE(text.contains(QLatin1String("    inherited QorLayoutGridView: TQorGridView\n")));
    EXPECT_TRUE(text.contains(QLatin1String("  object TTimer\n")));
}

// Covers spellings the parser has to accept: keywords in any case, hexadecimal integers, strings
// joined by codes or by a plus across lines, closing brackets on the last element's line, and sets
// without blanks.
TEST(FormText, OriginalLayoutParses)
{
    const QString text = QStringLiteral(
        "OBJECT Form1: TForm1\n"
        "  Caption = 'Zeile 1'#13#10'Zeile 2'\n"
        "  Long = 'abc' +\n"
        "    'def'#$41\n"
        "  Color = $00FF8000\n"
        "  Neg = -$10\n"
        "  Ratio = 1.5E10\n"
        "  Small = 2.5e-3\n"
        "  Anchors = [akLeft,akTop]\n"
        "  Lines.Strings = (\n"
        "    'a'\n"
        "    'b')\n"
        "  Data = {\n"
        "    0A0b\n"
        "    FF}\n"
        "  Items = <\n"
        "    item\n"
        "      Width = 3\n"
        "    end>\n"
        "  object = 5\n"
        "  inherited Button1: TButton\n"
        "  End\n"
        "end\n");
    const TObjectNode root = Parse(text);
    // An assertion because the checks below index into the vector. The nested Width belongs to the
    // collection item and is not counted among the eleven.
    ASSERT_EQ(root.properties.size(), 11u);
    EXPECT_EQ(root.properties[0].value.text, QStringLiteral("Zeile 1\r\nZeile 2"));
    // The plus joins 'abc' with 'def' on the next line, and #$41 is hexadecimal 65, the letter A,
    // which gives abcdefA.
    EXPECT_EQ(root.properties[1].value.text, QStringLiteral("abcdefA"));
    EXPECT_EQ(root.properties[2].value.integer, 0x00FF8000);
    // The minus applies to the hexadecimal number behind it: $10 is 16, so the value is -16.
    EXPECT_EQ(root.properties[3].value.integer, -16);
    EXPECT_EQ(root.properties[4].value.kind, TValue::Float);
    EXPECT_DOUBLE_EQ(root.properties[4].value.number, 1.5e10);
    EXPECT_DOUBLE_EQ(root.properties[5].value.number, 2.5e-3);
    EXPECT_EQ(root.properties[6].value.names, QStringList({QStringLiteral("akLeft"), QStringLiteral("akTop")}));
    EXPECT_EQ(root.properties[7].value.items.size(), 2u);
    // White space inside the braces is skipped and digits of either case count, so 0A0b and FF on
    // two lines give three bytes.
    EXPECT_EQ(root.properties[8].value.bytes, QByteArray::fromHex("0A0BFF"));
    ASSERT_EQ(root.properties[9].value.collection.size(), 1u);
    EXPECT_EQ(root.properties[10].name, QStringLiteral("object")); // a property may carry a keyword's name
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].kind, TObjectNode::Inherited);
    EXPECT_EQ(root.properties[2].line, 5);
}

namespace {

// Line and column are counted from 1. The message is only a part of the expected text, held as
// UTF-8 because some contain umlauts.
struct BadCase
{
    const char* label;
    QString text;
    int line;
    int column;
    const char* message;
};

// One object per line, so object number n opens on line n, followed by as many end lines. The
// depth limit can thus be read off the line of the error.
QString nested(int depth)
{
    QString text;
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("object A%1: TPanel\n").arg(i);
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("end\n");
    return text;
}

// Keeps all items on one line. The object A counts towards the limit as well, so count items make
// count + 1 objects.
QString manyItems(int count)
{
    QString text = QStringLiteral("object A: T\n  Items = <");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" item end");
    return text + QStringLiteral(">\nend\n");
}

std::vector<BadCase> badCases()
{
    const QString head = QStringLiteral("object A: TPanel\n  ");
    // Errors about a whole token point at its start: an open string at its quote, odd binary data
    // at its brace. A wrong character points at itself, as the G of {AG} at column 12. In "deep
    // lists" the object is level 1, so 63 brackets fit from column 7 to 69 and the next one at 70
    // is refused. In "too many objects" the first item is at column 13 and each takes 9
    // characters; A is the first object, so item number MaxObjects is one too many.
    return {
        {"unterminated string", head + QStringLiteral("Caption = 'abc\nend\n"), 2, 13, "nicht abgeschlossene Zeichenkette"},
        {"unterminated at end", head + QStringLiteral("Caption = 'abc"), 2, 13, "nicht abgeschlossene Zeichenkette"},
        {"character code too large", head + QStringLiteral("Caption = #70000\nend\n"), 2, 13, "ungültiger Zeichencode"},
        {"empty character code", head + QStringLiteral("Caption = 'a'#\nend\n"), 2, 16, "ungültiger Zeichencode"},
        {"empty hex code", head + QStringLiteral("Caption = #$\nend\n"), 2, 13, "ungültiger Zeichencode"},
        {"plus without string", head + QStringLiteral("Caption = 'a' + 5\nend\n"), 2, 19, "Zeichenkette nach '+' erwartet"},
        {"control character in string", head + QStringLiteral("Caption = 'a") + QChar(1) + QStringLiteral("'\nend\n"), 2, 15, "Steuerzeichen"},
        {"binary data outside strings", head + QString(QChar(0)) + QStringLiteral("\x02\x03") + QStringLiteral("\nend\n"), 2, 3, "unerwartetes Zeichen"},
        {"deep nesting", nested(10000), 65, 1, "tiefer als 64 Ebenen verschachtelt"},
        {"deep lists", head + QStringLiteral("L = ") + QString(10000, u'(') + QStringLiteral("\nend\n"), 2, 70, "tiefer als 64 Ebenen verschachtelt"},
        {"odd binary", head + QStringLiteral("Data = {ABC}\nend\n"), 2, 10, "ungerade Anzahl"},
        {"bad binary digit", head + QStringLiteral("Data = {AG}\nend\n"), 2, 12, "Hexadezimalziffer in Binärdaten erwartet"},
        {"unterminated binary", head + QStringLiteral("Data = {AB"), 2, 10, "nicht abgeschlossene Binärdaten"},
        {"integer overflow", head + QStringLiteral("N = 9223372036854775808\nend\n"), 2, 7, "Ganzzahl außerhalb des Bereichs"},
        {"float overflow", head + QStringLiteral("N = 1.0E999\nend\n"), 2, 7, "Gleitkommazahl außerhalb des Bereichs"},
        {"malformed number", head + QStringLiteral("N = 12abc\nend\n"), 2, 7, "fehlerhafte Zahl"},
        {"missing end", head + QStringLiteral("N = 1\n"), 3, 1, "'end' vor dem Ende des Textes erwartet"},
        {"text after end", QStringLiteral("object A: T\nend\nend\n"), 3, 1, "Text nach dem letzten 'end'"},
        {"missing equals", head + QStringLiteral("N 1\nend\n"), 2, 5, "'=' erwartet"},
        {"no object", QStringLiteral("Caption = 'x'\n"), 1, 1, "'object' erwartet"},
        {"set with a number", head + QStringLiteral("S = [a, 1]\nend\n"), 2, 11, "Mengenelement erwartet"},
        {"collection without item", head + QStringLiteral("C = < x >\nend\n"), 2, 9, "'item' oder '>' erwartet"},
        {"too many objects", manyItems(MaxObjects), 2, 13 + (MaxObjects - 1) * 9, "mehr als 100000 Objekte"},
        {"string over the value limit", head + QStringLiteral("S = '") + QString(MaxValueSize + 1, u'x') + QStringLiteral("'\nend\n"), 2, 7, "Zeichenkette länger als"},
        {"text over the size limit", QStringLiteral("object A: T\n") + QString(MaxTextChars, u' ') + QStringLiteral("end\n"), 1, 1, "Text länger als"},
    };
}

} // namespace

TEST(FormText, HostileTextsAreRefusedWithLineAndColumn)
{
    for (const BadCase& c : badCases()) {
        SCOPED_TRACE(c.label);
        try {
            // Another exception type is not caught here and fails the test, so each refusal has to
            // arrive as EFormTextError.
            Parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const EFormTextError& e) {
            const QString message = e.Message();
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
            // The position is part of the message itself. The column is checked only through this
            // prefix, the line also through Line().
            EXPECT_TRUE(message.startsWith(QStringLiteral("Zeile %1, Spalte %2: ").arg(c.line).arg(c.column))) << message.toStdString();
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_LT(message.size(), 160) << "the excerpt stays short";
        }
    }
}

// The other side of the limits in badCases: 64 nested objects still parse where the 65th is
// refused, and MaxObjects - 1 items plus the object around them make exactly MaxObjects.
TEST(FormText, ObjectCountAndDepthAtTheirLimitsParse)
{
    EXPECT_NO_THROW(Parse(nested(MaxDepth)));
    EXPECT_NO_THROW(Parse(manyItems(MaxObjects - 1)));
}

TEST(FormText, WriterRefusesNamesThatWouldNotReadBack)
{
    TObjectNode root;
    root.name = QStringLiteral("Form1");
    root.className = QStringLiteral("ns::TForm");
    EXPECT_THROW(Write(root), EFormTextError);
    // The class name has to be valid again before the next check, otherwise the throw could still
    // come from it and would say nothing about the property name.
    root.className = QStringLiteral("TForm");
    root.properties.push_back({QStringLiteral("Bad Name"), TValue::OfInteger(1)});
    EXPECT_THROW(Write(root), EFormTextError);
}
