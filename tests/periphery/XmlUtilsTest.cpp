/*
 * Checks the in-place XML reformatter RedesignXMLStruktur and the DOM pruning functions
 * RemoveEmptyNodes and RemoveIfEmpty. The reformatting tests write bytes to a file in a temporary
 * folder, run the function on its path and compare the bytes read back, so line ends, encoding and
 * byte order mark all count. The pruning tests work in memory on a QDomDocument and inspect either
 * its serialised text or the remaining nodes. Both halves end with documents nested up to 100000
 * levels deep.
 */
#include "Komponenten/UQorRtl.XMLUtils.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace UQorRtl::XMLUtils;

namespace {

// A file that can't be opened gives the same empty array as an empty file, so a caller that must
// tell them apart has to check existence itself.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The ASSERT macros need a void function and leave only this helper, not the calling test.
// WriteOnly truncates, so tests can reuse one path for several cases, and the QFile destructor
// flushes and closes before the code under test opens the file.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray Utf16Le(const QString& text)
{
    // The encoder writes no byte order mark by default, so the mark is put in front by hand.
    QStringEncoder enc(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(enc.encode(text));
}

struct RedesignCase
{
    const char* label;
    QByteArray input;
    QByteArray expected;
};

} // namespace

TEST(XmlRedesign, RewritesOneTagPerLineWithIndentation)
{
    // A line break goes in before an opening tag; a closing tag stays behind its predecessor
    // unless the input already had it on a new line. Such a line is indented before its own tag
    // lowers the level: in the second case one level is still open at </a>, which gives 3 blanks.
    const RedesignCase cases[] = {
        {"one line", "<a><b>1</b><c></c></a>", "<a>\r\n   <b>1</b>\r\n   <c></c></a>\r\n"},
        {"closing tag on its own line", "<a><b>1</b>\n</a>\n", "<a>\r\n   <b>1</b>\r\n   </a>\r\n"},
        // A tag that closes itself counts as an opening, so the level grows after it.
        {"blank lines disappear", "\n\n<a>\n\n  <b/>\n\n</a>\n\n", "<a>\r\n   <b/>\r\n      </a>\r\n"},
        {"declaration counts as an opening",
         "<?xml version=\"1.0\"?><r><x>t</x></r>",
         "<?xml version=\"1.0\"?>\r\n   <r>\r\n      <x>t</x></r>\r\n"},
        {"nested levels", "<a><b><c>1</c></b></a>", "<a>\r\n   <b>\r\n      <c>1</c></b></a>\r\n"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = dir.filePath(QStringLiteral("f.xml"));
        WriteAll(path, c.input);
        ASSERT_TRUE(RedesignXMLStruktur(path));
        EXPECT_EQ(ReadAll(path), c.expected);
    }
}

TEST(XmlRedesign, KillStringsAreCutOutInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("k.xml"));
    WriteAll(path, "<a xmlns=\"urn:x\"><b>1</b></a>");
    // The first string includes the leading blank, so the tag shrinks to exactly <a>. The second
    // is plain element text, which shows that the cutting isn't limited to attributes.
    const QStringList kills{QStringLiteral(" xmlns=\"urn:x\""), QStringLiteral("1")};
    ASSERT_TRUE(RedesignXMLStruktur(path, &kills));
    EXPECT_EQ(ReadAll(path), QByteArray("<a>\r\n   <b></b></a>\r\n"));
}

TEST(XmlRedesign, KeepsEncodingAndByteOrderMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("e.xml"));
    // The same letter is C3 A4 in UTF-8 and a lone E4 in Latin-1. E4 followed by '<' is invalid
    // UTF-8, so the second case depends on the declared encoding being used. In the UTF-16 case
    // the added blanks, CR and LF must be two-byte units too.
    struct EncCase
    {
        const char* label;
        QByteArray input;
        QByteArray expected;
    } cases[] = {
        {"utf-8 with bom", "\xEF\xBB\xBF<a><b>\xC3\xA4</b></a>", "\xEF\xBB\xBF<a>\r\n   <b>\xC3\xA4</b></a>\r\n"},
        {"declared latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE4</a>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n   <a>\xE4</a>\r\n"},
        {"utf-16le with bom", Utf16Le(QStringLiteral("<a><b/></a>")),
         Utf16Le(QStringLiteral("<a>\r\n   <b/></a>\r\n"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteAll(path, c.input);
        ASSERT_TRUE(RedesignXMLStruktur(path));
        EXPECT_EQ(ReadAll(path), c.expected);
    }
}

TEST(XmlRedesign, FailsWithoutTouchingAnything)
{
    QTemporaryDir dir;
    EXPECT_FALSE(RedesignXMLStruktur(QString()));
    const QString missing = dir.filePath(QStringLiteral("missing.xml"));
    EXPECT_FALSE(RedesignXMLStruktur(missing));
    EXPECT_FALSE(QFile::exists(missing));

    // Not valid UTF-8 and no declaration: decoding would lose bytes, so the file stays.
    const QString broken = dir.filePath(QStringLiteral("broken.xml"));
    // FF never occurs in valid UTF-8, and behind "<a>" the pair FF FE can't be taken for a byte
    // order mark.
    const QByteArray bad("<a>\xFF\xFE\xFD</a>");
    WriteAll(broken, bad);
    EXPECT_FALSE(RedesignXMLStruktur(broken));
    EXPECT_EQ(ReadAll(broken), bad);

    EXPECT_FALSE(RedesignXMLStruktur(dir.path())); // a folder is no file
}

TEST(XmlPrune, RemovesEmptyNodesRecursively)
{
    // Children have to be judged before their parent: in the third case q and s go first, which
    // leaves p without content, so p goes too, while the text in t keeps r.
    struct PruneCase
    {
        const char* label;
        const char* input;
        const char* expected;
    } cases[] = {
        {"blank child goes", "<r><c>   </c><d>x</d></r>", "<r><d>x</d></r>"},
        {"attribute keeps a child", "<r><c a=\"1\"/></r>", "<r><c a=\"1\"/></r>"},
        {"parent of empties becomes empty", "<r><p><q/><s> </s></p><t>1</t></r>", "<r><t>1</t></r>"},
        {"comment with text stays", "<r><!--note--><e/></r>", "<r><!--note--></r>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(QByteArray(c.input)));
        RemoveEmptyNodes(doc);
        EXPECT_EQ(doc.toString(-1).remove(QLatin1Char('\n')), QString::fromLatin1(c.expected));
    }
}

TEST(XmlPrune, TopLevelEmptyRootGoesButNodeItselfStays)
{
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QByteArray("<r><e/></r>")));
    RemoveEmptyNodes(doc);
    EXPECT_FALSE(doc.hasChildNodes()); // r lost its only child and then was empty itself

    QDomDocument doc2;
    ASSERT_TRUE(doc2.setContent(QByteArray("<r><e/></r>")));
    // QDomElement is a handle to the shared node, so pruning through root changes doc2. The node
    // passed in stays even when it ends up empty.
    QDomElement root = doc2.documentElement();
    RemoveIfEmpty(root);
    EXPECT_FALSE(doc2.documentElement().isNull());
    EXPECT_FALSE(doc2.documentElement().hasChildNodes());
    RemoveIfEmpty(QDomNode()); // a null node is ignored
}

namespace {

// N opening tags, then N closing tags: each opening tag gets a line of its own, one level deeper.
QByteArray NestedTags(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

} // namespace

TEST(XmlRedesign, DeepNestingStaysWithinAFixedMultipleOfTheInput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("deep.xml"));
    // Without a cap, indentation would grow with the square of the depth: at 100000 levels 3 * (0
    // + ... + 99999) is about 15 billion blanks for 700000 bytes of input. Both depths must exceed
    // RedesignMaxIndentLevel + 1, or the lines picked below would not exist or not reach the cap.
    for (const int depth : {2000, 100000}) {
        SCOPED_TRACE(depth);
        const QByteArray input = NestedTags(depth);
        WriteAll(path, input);
        ASSERT_TRUE(RedesignXMLStruktur(path));
        const QByteArray out = ReadAll(path);
        // Every line holds at least one tag and at most the deepest indentation plus CR LF.
        EXPECT_LE(out.size(), input.size() * qsizetype(3 * RedesignMaxIndentLevel + 3));
        // Splitting at LF leaves the CR at the end of each line, hence the "\r" in the expected
        // values.
        const QList<QByteArray> lines = out.split('\n');
        ASSERT_EQ(lines.size(), depth + 1); // the final line break leaves an empty remainder
        const int cap = 3 * RedesignMaxIndentLevel;
        EXPECT_EQ(lines.at(0), QByteArray("<a>\r"));
        EXPECT_EQ(lines.at(5), QByteArray(15, ' ') + "<a>\r");
        EXPECT_EQ(lines.at(RedesignMaxIndentLevel), QByteArray(cap, ' ') + "<a>\r");
        EXPECT_EQ(lines.at(RedesignMaxIndentLevel + 1), QByteArray(cap, ' ') + "<a>\r");
        // The innermost opening tag shares its line with the whole run of closing tags, since
        // these start no line of their own.
        EXPECT_EQ(lines.at(depth - 1), QByteArray(cap, ' ') + "<a>" + QByteArray("</a>").repeated(depth) + "\r");
    }
}

TEST(XmlPrune, DeepDocumentsArePrunedInOnePass)
{
    for (const int depth : {2000, 100000}) {
        SCOPED_TRACE(depth);
        // A chain of elements, each with an empty sibling after its child; all of it is empty.
        QDomDocument doc;
        // Declared as QDomNode because it holds the document first and elements afterwards.
        QDomNode parent = doc;
        for (int i = 0; i < depth; ++i) {
            QDomElement child = doc.createElement(QStringLiteral("a"));
            parent.appendChild(child);
            // At i = 0 the parent is the document, which may have just one root element.
            if (i > 0)
                parent.appendChild(doc.createElement(QStringLiteral("e")));
            parent = child;
        }
        RemoveEmptyNodes(doc);
        EXPECT_FALSE(doc.hasChildNodes());
    }

    // Text at the bottom keeps the chain; only the empty siblings go.
    const int depth = 2000;
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("r"));
    doc.appendChild(root);
    QDomElement parent = root;
    for (int i = 0; i < depth; ++i) {
        QDomElement child = doc.createElement(QStringLiteral("a"));
        // Here the empty sibling comes before the child, the reverse of the chain above, so the
        // walk must go on correctly after removing a first child.
        parent.appendChild(doc.createElement(QStringLiteral("e")));
        parent.appendChild(child);
        parent = child;
    }
    parent.appendChild(doc.createTextNode(QStringLiteral("x")));
    RemoveIfEmpty(root);
    int levels = 0;
    // Follows first children down to the text. The sibling checks show that the "e" elements are
    // gone, and the final count that no "a" was lost with them.
    for (QDomNode n = root.firstChild(); !n.isNull(); n = n.firstChild()) {
        if (n.isText()) {
            EXPECT_EQ(n.nodeValue(), QStringLiteral("x"));
            break;
        }
        EXPECT_EQ(n.nodeName(), QStringLiteral("a"));
        EXPECT_TRUE(n.nextSibling().isNull());
        EXPECT_TRUE(n.previousSibling().isNull());
        ++levels;
    }
    EXPECT_EQ(levels, depth);
}
