#include "Komponenten/UQorRtl.XMLUtils.h"

#include <QDomNamedNodeMap>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>
#include <vector>

namespace UQorRtl::XMLUtils {

namespace {

// Blanks and control characters at both ends go, as the system's trimming does.
QString TrimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

// An element's text is its content; any other node's text is its value, so declarations
// and comments with content are never taken for empty.
QString NodeText(const QDomNode& node)
{
    if (node.isElement())
        return node.toElement().text();
    return node.nodeValue();
}

bool IsEmptyNode(const QDomNode& node)
{
    if (node.hasChildNodes())
        return false;
    if (node.hasAttributes() && node.attributes().count() > 0)
        return false;
    return TrimControls(NodeText(node)).isEmpty();
}

// One pass over the subtree, children before their parent, without recursion: a deep
// document must neither exhaust the stack nor walk a live child list again per level.
void PruneChildren(QDomNode root)
{
    if (root.isNull() || !root.hasChildNodes())
        return;
    struct Frame
    {
        QDomNode node;
        QDomNode next; // the child to visit next
    };
    std::vector<Frame> stack;
    stack.push_back({root, root.firstChild()});
    while (!stack.empty()) {
        if (!stack.back().next.isNull()) {
            QDomNode child = stack.back().next;
            stack.back().next = child.nextSibling(); // taken before the child can be removed
            QDomNode grandChild = child.firstChild();
            stack.push_back({std::move(child), std::move(grandChild)});
            continue;
        }
        QDomNode done = std::move(stack.back().node);
        stack.pop_back();
        if (!stack.empty() && IsEmptyNode(done))
            stack.back().node.removeChild(done);
    }
}

// How the file's bytes were turned into text, so that they can be written back the same way.
struct FileEncoding
{
    QByteArray name;
    QByteArray bom;
};

std::optional<FileEncoding> DetectEncoding(const QByteArray& bytes)
{
    static const struct { const char* bom; int size; const char* name; } boms[] = {
        {"\xEF\xBB\xBF", 3, "UTF-8"},
        {"\xFF\xFE\x00\x00", 4, "UTF-32LE"},
        {"\x00\x00\xFE\xFF", 4, "UTF-32BE"},
        {"\xFF\xFE", 2, "UTF-16LE"},
        {"\xFE\xFF", 2, "UTF-16BE"},
    };
    for (const auto& b : boms) {
        if (bytes.startsWith(QByteArray(b.bom, b.size)))
            return FileEncoding{b.name, QByteArray(b.bom, b.size)};
    }
    // The declaration is ASCII in every single-byte and UTF-8 file; look only at its start.
    static const QRegularExpression declared(
        QStringLiteral(R"(^\s*<\?xml[^>]*?encoding\s*=\s*["']([A-Za-z0-9._:-]{1,40})["'])"));
    const QString head = QString::fromLatin1(bytes.left(200));
    const QRegularExpressionMatch match = declared.match(head);
    if (match.hasMatch())
        return FileEncoding{match.captured(1).toLatin1(), {}};
    return FileEncoding{"UTF-8", {}};
}

std::optional<QString> Decode(const QByteArray& bytes, const FileEncoding& enc)
{
    QStringDecoder decoder(enc.name.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes.mid(enc.bom.size()));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> Encode(const QString& text, const FileEncoding& enc)
{
    QStringEncoder encoder(enc.name.constData(), QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return enc.bom + bytes;
}

// Lines as a string list holds them: CR, LF and CR LF end a line; a final line break adds no line.
QStringList SplitLines(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString JoinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString OneTagPerLine(QString text)
{
    const QString ign = QStringLiteral("|[IGN]|");
    const QString noe = QStringLiteral("|[N\u00D6]|");
    const QString crlf = QStringLiteral("\r\n");
    text.replace(QStringLiteral("></"), ign);
    text.replace(QStringLiteral("><"), noe);
    text.replace(QStringLiteral("<"), crlf + QStringLiteral("<"));
    text.replace(noe, QStringLiteral("><"));
    text.replace(QStringLiteral("><"), QStringLiteral(">") + crlf + QStringLiteral("<"));
    text.replace(ign, QStringLiteral("></"));
    text.replace(crlf + QStringLiteral("</"), QStringLiteral("</"));
    return text;
}

// Blank lines go; a line that starts with a tag is indented by its level, deeper levels like
// the deepest indented one, so that the rewritten file stays within a fixed multiple of the original.
void Indent(QStringList& lines)
{
    QStringList kept;
    kept.reserve(lines.size());
    qint64 level = 0;
    for (const QString& line : std::as_const(lines)) {
        const QString trimmed = TrimControls(line);
        if (trimmed.isEmpty())
            continue;
        const qint64 closings = trimmed.count(QStringLiteral("</"));
        const qint64 openings = trimmed.count(QLatin1Char('<')) - closings;
        if (line.startsWith(QLatin1Char('<')))
            kept.append(QString(3 * int(qBound<qint64>(0, level, qint64(RedesignMaxIndentLevel))), QLatin1Char(' ')) + trimmed);
        else
            kept.append(line);
        level += openings - closings;
    }
    lines = std::move(kept);
}

} // namespace

void RemoveEmptyNodes(QDomDocument& aDok)
{
    PruneChildren(aDok);
}

void RemoveIfEmpty(QDomNode aNode)
{
    PruneChildren(aNode);
}

bool RedesignXMLStruktur(const QString& aFileName, const QStringList* aKillStrings)
{
    if (aFileName.isEmpty() || !QFileInfo(aFileName).isFile())
        return false;
    QFile in(aFileName);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    in.close();

    const std::optional<FileEncoding> encoding = DetectEncoding(bytes);
    if (!encoding)
        return false;
    const std::optional<QString> decoded = Decode(bytes, *encoding);
    if (!decoded)
        return false;

    QString text = OneTagPerLine(JoinLines(SplitLines(*decoded)));
    if (aKillStrings) {
        for (const QString& kill : *aKillStrings) {
            if (!kill.isEmpty())
                text.remove(kill);
        }
    }
    QStringList lines = SplitLines(text);
    Indent(lines);

    const std::optional<QByteArray> out = Encode(JoinLines(lines), *encoding);
    if (!out)
        return false;
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(*out) != out->size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace UQorRtl::XMLUtils
