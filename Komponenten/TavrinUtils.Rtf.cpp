/*
 * Turns RTF text into paragraphs made of formatted text runs, and such a list back into RTF, plain
 * text or a Qt text document. Parse hands the source to a one-pass reader that keeps the
 * formatting in force on a stack, one entry per open group, and stamps it on the characters it
 * takes in. The writer collects the fonts into a table first, then puts each run into a group of
 * its own. TRtfDocument is the hub between the forms, so joining two RTF texts means parsing both,
 * chaining their paragraphs and writing the result anew. Malformed RTF raises ERtfError.
 */
#include "Komponenten/TavrinUtils.Rtf.h"

#include "Komponenten/TavrinUtils.FormLookup.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QStringDecoder>

namespace TavrinUtils {

namespace {

// Deeper nesting than any editor writes; bounds the reader's stack.
constexpr int kMaxDepth = 512;

// The formatting in force inside one RTF group. Opening a group copies the top entry and closing
// it drops the copy, so a change made inside braces ends with them.
struct TGroupState
{
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int Font = 0;
    // 12 pt, which RTF assumes until an \fs comes; a TRtfRun made by hand starts at 20 instead.
    int HalfPoints = 24;
    int UcSkip = 1;
    // Where text goes: into the paragraph, into the font name being read, or nowhere. Nested
    // groups inherit the value, so text nested in a skipped group stays out of the document as
    // well.
    enum { Body, FontTable, Skip } Dest = Body;
};

// Destinations whose text is no document text.
bool isSkippedDestination(const QString& word)
{
    // Of a field only the instruction (fldinst) is listed; the group with its result is not, so
    // the visible text of a field is kept.
    static const QStringList skipped{QStringLiteral("colortbl"), QStringLiteral("stylesheet"), QStringLiteral("info"),
                                     QStringLiteral("pict"), QStringLiteral("object"), QStringLiteral("header"),
                                     QStringLiteral("footer"), QStringLiteral("headerl"), QStringLiteral("headerr"),
                                     QStringLiteral("footerl"), QStringLiteral("footerr"), QStringLiteral("footnote"),
                                     QStringLiteral("generator"), QStringLiteral("listtable"),
                                     QStringLiteral("listoverridetable"), QStringLiteral("rsidtbl"),
                                     QStringLiteral("themedata"), QStringLiteral("colorschememapping"),
                                     QStringLiteral("latentstyles"), QStringLiteral("datastore"),
                                     QStringLiteral("xmlnstbl"), QStringLiteral("mmathPr"), QStringLiteral("fldinst")};
    return skipped.contains(word);
}

// One object serves one Read, because position, stack, fonts and result are not reset. The source
// is held by reference and must outlive the reader, as it does within Parse's single statement.
class TRtfReader
{
public:
    explicit TRtfReader(const QString& rtf)
        : m_src(rtf)
        , m_cp1252(QStringDecoder::encodingForName("windows-1252").value_or(QStringDecoder::Latin1))
    {
    }

    // Returns as soon as the outermost group closes and ignores what follows it; a source that
    // ends earlier raises.
    TRtfDocument Read()
    {
        qsizetype i = 0;
        while (i < m_src.size() && m_src.at(i).isSpace())
            ++i;
        if (!m_src.mid(i, 5).startsWith(QLatin1String("{\\rtf")))
            throw ERtfError(QStringLiteral("Kein RTF-Text"));
        m_pos = i;
        // This entry lies beneath the document group: it gives the first brace something to copy,
        // and a stack size of 1 later tells that the document group is closed.
        m_stack.append(TGroupState{});
        bool started = false;
        while (m_pos < m_src.size()) {
            const QChar c = m_src.at(m_pos);
            if (c == u'{') {
                ++m_pos;
                // The stack holds the base entry plus one per open group, so 512 nested groups
                // pass and the 513th raises.
                if (m_stack.size() > kMaxDepth)
                    throw ERtfError(QStringLiteral("RTF-Gruppen zu tief verschachtelt"));
                m_stack.append(m_stack.last());
                // Stays true just for the token right after the brace; only there do \* and words
                // such as \pict turn the whole group into a skipped one.
                m_groupStart = true;
                started = true;
                continue;
            }
            if (c == u'}') {
                ++m_pos;
                if (m_stack.size() <= 1)
                    throw ERtfError(QStringLiteral("RTF-Gruppen nicht ausgeglichen"));
                // Takes a name that no semicolon ended. Dest has to be asked before the group's
                // entry is removed.
                if (m_stack.last().Dest == TGroupState::FontTable)
                    finishFontName();
                m_stack.removeLast();
                m_groupStart = false;
                if (m_stack.size() == 1 && started) {
                    // The document group is closed: the rest is no document text.
                    flushParagraph(false);
                    return m_doc;
                }
                continue;
            }
            if (c == u'\\') {
                readControl();
                m_groupStart = false;
                continue;
            }
            ++m_pos;
            m_groupStart = false;
            // Raw line breaks merely wrap the source and are no text, which is why ToRtf may write
            // one after each \par.
            if (c == u'\r' || c == u'\n')
                continue;
            addChar(c);
        }
        throw ERtfError(QStringLiteral("RTF-Gruppen nicht ausgeglichen"));
    }

private:
    TGroupState& state() { return m_stack.last(); }

    // Plain characters, escapes and special signs all come through here, so skipping, font names
    // and formatting are decided in one place.
    void addChar(QChar c)
    {
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        TGroupState& s = state();
        if (s.Dest == TGroupState::Skip)
            return;
        if (s.Dest == TGroupState::FontTable) {
            if (c == u';')
                finishFontName();
            else
                m_fontName += c;
            return;
        }
        TRtfRun format;
        format.FontName = m_fonts.value(s.Font, QStringLiteral("Arial"));
        format.HalfPoints = s.HalfPoints;
        format.Bold = s.Bold;
        format.Italic = s.Italic;
        format.Underline = s.Underline;
        // A new run starts only where the format changes: {\b a}{\b b} becomes one bold run "ab",
        // although it came from two groups.
        if (m_paragraph.isEmpty() || !m_paragraph.last().SameFormat(format))
            m_paragraph.append(format);
        m_paragraph.last().Text += c;
    }

    // Runs at a semicolon, at the next \f and at the end of a font-table group. An empty name is
    // passed over: in {\f0 Arial;} the semicolon stores Arial, and the brace after it must not
    // overwrite that with nothing.
    void finishFontName()
    {
        const QString name = m_fontName.trimmed();
        if (!name.isEmpty())
            m_fonts.insert(m_fontIndex, name);
        m_fontName.clear();
    }

    // \par forces a paragraph, so blank lines survive. The end of the document does not, so
    // "a\par" gives one paragraph and not a second, empty one.
    void flushParagraph(bool force)
    {
        if (force || !m_paragraph.isEmpty())
            m_doc.Paragraphs.append(m_paragraph);
        m_paragraph.clear();
    }

    void readControl()
    {
        ++m_pos; // the backslash
        if (m_pos >= m_src.size())
            throw ERtfError(QStringLiteral("RTF endet mitten in einem Steuerwort"));
        const QChar c = m_src.at(m_pos);
        // Anything but an ASCII letter makes a control symbol: a single character, with no number
        // and no delimiting space, so a space after it is text.
        if (!c.isLetter() || c.unicode() > 127) {
            ++m_pos;
            switch (c.unicode()) {
            case u'\\':
            case u'{':
            case u'}':
                addChar(c);
                return;
            case u'~':
                addChar(QChar(0x00A0));
                return;
            case u'_':
                addChar(QChar(0x2011));
                return;
            case u'\r':
            case u'\n':
                paragraphMark();
                return;
            case u'*':
                if (m_groupStart)
                    state().Dest = TGroupState::Skip;
                return;
            case u'\'': {
                const QString hex = m_src.mid(m_pos, 2);
                m_pos += 2;
                bool ok = false;
                const int byte = hex.toInt(&ok, 16);
                if (!ok || hex.size() != 2)
                    throw ERtfError(QStringLiteral("Ungültiges Hexzeichen im RTF-Text"));
                const char b = char(byte);
                const QString decoded = m_cp1252.decode(QByteArrayView(&b, 1));
                addChar(decoded.isEmpty() ? QChar(byte) : decoded.at(0));
                return;
            }
            default:
                return; // other control symbols carry no text
            }
        }
        const qsizetype wordStart = m_pos;
        while (m_pos < m_src.size() && m_src.at(m_pos).unicode() < 128 && m_src.at(m_pos).isLetter())
            ++m_pos;
        const QString word = m_src.mid(wordStart, m_pos - wordStart);
        bool hasParam = false;
        int param = 0;
        const qsizetype numStart = m_pos;
        // Takes at most 11 characters, sign included, enough for -2147483648. A lone minus or a
        // value too large for int leaves hasParam false.
        if (m_pos < m_src.size() && (m_src.at(m_pos) == u'-' || m_src.at(m_pos).isDigit())) {
            ++m_pos;
            while (m_pos < m_src.size() && m_src.at(m_pos).isDigit() && m_pos - numStart < 11)
                ++m_pos;
            bool ok = false;
            param = m_src.mid(numStart, m_pos - numStart).toInt(&ok);
            hasParam = ok;
        }
        // One space ends the control word and belongs to it; a second space is already text.
        if (m_pos < m_src.size() && m_src.at(m_pos) == u' ')
            ++m_pos;
        applyControl(word, hasParam, param);
    }

    // A mark inside the font table or a skipped group must not cut the paragraph being built.
    void paragraphMark()
    {
        if (state().Dest == TGroupState::Body)
            flushParagraph(true);
    }

    void applyControl(const QString& word, bool hasParam, int param)
    {
        TGroupState& s = state();
        // The same word further inside a group changes nothing about where its text goes.
        if (m_groupStart && isSkippedDestination(word)) {
            s.Dest = TGroupState::Skip;
            return;
        }
        if (word == QLatin1String("fonttbl")) {
            s.Dest = TGroupState::FontTable;
            return;
        }
        // In the font table only \f counts. The name collected so far is stored before m_fontIndex
        // changes, or it would land under the next font's number.
        if (s.Dest == TGroupState::FontTable) {
            if (word == QLatin1String("f") && hasParam) {
                finishFontName();
                m_fontIndex = param;
            }
            return;
        }
        const bool on = !hasParam || param != 0;
        if (word == QLatin1String("par"))
            paragraphMark();
        else if (word == QLatin1String("line"))
            addChar(u'\n');
        else if (word == QLatin1String("tab"))
            addChar(u'\t');
        else if (word == QLatin1String("b"))
            s.Bold = on;
        else if (word == QLatin1String("i"))
            s.Italic = on;
        else if (word == QLatin1String("ul"))
            s.Underline = on;
        else if (word == QLatin1String("ulnone"))
            s.Underline = false;
        else if (word == QLatin1String("plain")) {
            // Back to the values a fresh TGroupState has, so the two places must be changed
            // together.
            s.Bold = s.Italic = s.Underline = false;
            s.HalfPoints = 24;
        } else if (word == QLatin1String("f") && hasParam)
            s.Font = param;
        else if (word == QLatin1String("fs") && hasParam)
            s.HalfPoints = param;
        else if (word == QLatin1String("uc") && hasParam)
            s.UcSkip = qMax(0, param);
        else if (word == QLatin1String("u") && hasParam) {
            addChar(QChar(char16_t(param < 0 ? param + 65536 : param)));
            // Set only after addChar, which would otherwise drop the character just decoded.
            m_pendingSkip = s.UcSkip;
        } else if (word == QLatin1String("emdash"))
            addChar(QChar(0x2014));
        else if (word == QLatin1String("endash"))
            addChar(QChar(0x2013));
        else if (word == QLatin1String("bullet"))
            addChar(QChar(0x2022));
        else if (word == QLatin1String("lquote"))
            addChar(QChar(0x2018));
        else if (word == QLatin1String("rquote"))
            addChar(QChar(0x2019));
        else if (word == QLatin1String("ldblquote"))
            addChar(QChar(0x201C));
        else if (word == QLatin1String("rdblquote"))
            addChar(QChar(0x201D));
    }

    const QString& m_src;
    QStringDecoder m_cp1252;
    qsizetype m_pos = 0;
    QList<TGroupState> m_stack;
    bool m_groupStart = false;
    int m_pendingSkip = 0;
    QHash<int, QString> m_fonts;
    int m_fontIndex = 0;
    QString m_fontName;
    TRtfParagraph m_paragraph;
    TRtfDocument m_doc;
};

QString escapeText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += u'\\';
            out += c;
        } else if (u == u'\t') {
            out += QStringLiteral("\\tab ");
        } else if (u == u'\n') {
            out += QStringLiteral("\\line ");
        } else if (u == u'\r') {
            // line ends are paragraph marks; a stray CR carries nothing
        } else if (u >= 0x20 && u < 0x80) {
            out += c;
        } else {
            // Every other code unit (surrogates included) as a signed 16-bit \u with "?" as fallback.
            out += QStringLiteral("\\u%1?").arg(int(qint16(u)));
        }
    }
    return out;
}

} // namespace

TRtfDocument TRtfDocument::Parse(const QString& rtf)
{
    return TRtfReader(rtf).Read();
}

// Makes one paragraph per line; an empty text still gives one empty paragraph, since splitting it
// yields one empty line.
TRtfDocument TRtfDocument::FromPlainText(const QString& text, const QString& fontName, int halfPoints)
{
    TRtfDocument doc;
    QString normalized = text;
    // The pair is replaced first; with the single CR first, "a\r\nb" would become three lines
    // instead of two.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString& line : normalized.split(u'\n')) {
        TRtfParagraph paragraph;
        // An empty line stays a paragraph without runs, the same shape the reader makes of a \par
        // with no text before it.
        if (!line.isEmpty()) {
            TRtfRun run;
            run.Text = line;
            run.FontName = fontName;
            run.HalfPoints = halfPoints;
            paragraph.append(run);
        }
        doc.Paragraphs.append(paragraph);
    }
    return doc;
}

// A font's position in this list is its number in the RTF, so the list must be complete before the
// first run is written.
QString TRtfDocument::ToRtf() const
{
    QStringList fonts;
    for (const TRtfParagraph& p : Paragraphs) {
        for (const TRtfRun& r : p) {
            if (!fonts.contains(r.FontName))
                fonts.append(r.FontName);
        }
    }
    // \deff0 and \f0 below refer to font 0, so the table needs an entry even with no run at all.
    if (fonts.isEmpty())
        fonts.append(QStringLiteral("Arial"));
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl");
    for (int i = 0; i < fonts.size(); ++i)
        out += QStringLiteral("{\\f%1\\fnil\\fcharset0 %2;}").arg(i).arg(escapeText(fonts[i]));
    out += QStringLiteral("}\r\n\\viewkind4\\pard\\plain\\f0\\fs20 ");
    for (const TRtfParagraph& p : Paragraphs) {
        for (const TRtfRun& r : p) {
            // The braces around each run end its formatting, so no codes to switch bold or italic
            // off are needed.
            out += QStringLiteral("{\\f%1\\fs%2").arg(fonts.indexOf(r.FontName)).arg(r.HalfPoints);
            if (r.Bold)
                out += QStringLiteral("\\b");
            if (r.Italic)
                out += QStringLiteral("\\i");
            if (r.Underline)
                out += QStringLiteral("\\ul");
            out += u' ' + escapeText(r.Text) + u'}';
        }
        out += QStringLiteral("\\par\r\n");
    }
    out += u'}';
    return out;
}

// One paragraph per text block, one run per fragment. Font and size that a fragment leaves unset
// keep TRtfRun's defaults, Arial and 20 half points.
TRtfDocument TRtfDocument::FromTextDocument(const QTextDocument& document)
{
    TRtfDocument doc;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        TRtfParagraph paragraph;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            TRtfRun run;
            run.Text = fragment.text();
            // Qt marks a line break inside a block with U+2028; runs hold a line feed, which ToRtf
            // writes as \line.
            run.Text.replace(QChar::LineSeparator, u'\n');
            const QStringList families = f.fontFamilies().toStringList();
            if (!families.isEmpty())
                run.FontName = families.first();
            // Rounded to whole half points: 11.5 pt gives 23, and 10.3 pt gives 21.
            if (f.fontPointSize() > 0)
                run.HalfPoints = qRound(f.fontPointSize() * 2);
            run.Bold = f.fontWeight() >= QFont::Bold;
            run.Italic = f.fontItalic();
            run.Underline = f.fontUnderline();
            paragraph.append(run);
        }
        doc.Paragraphs.append(paragraph);
    }
    return doc;
}

void TRtfDocument::ToTextDocument(QTextDocument& document) const
{
    document.clear();
    QTextCursor cursor(&document);
    for (int i = 0; i < Paragraphs.size(); ++i) {
        // A cleared document already has one block, so the first paragraph uses it; inserting
        // always would leave an empty line on top.
        if (i > 0)
            cursor.insertBlock();
        for (const TRtfRun& run : Paragraphs[i]) {
            QTextCharFormat f;
            f.setFontFamilies({run.FontName});
            f.setFontPointSize(run.HalfPoints / 2.0);
            f.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
            f.setFontItalic(run.Italic);
            f.setFontUnderline(run.Underline);
            QString text = run.Text;
            // Works on a copy, because replace changes the string in place and this method is
            // const.
            cursor.insertText(text.replace(u'\n', QChar::LineSeparator), f);
        }
    }
}

// A line feed inside a run and a paragraph end look alike in the result.
QString TRtfDocument::ToPlainText() const
{
    QStringList lines;
    for (const TRtfParagraph& p : Paragraphs) {
        QString line;
        for (const TRtfRun& r : p)
            line += r.Text;
        lines.append(line);
    }
    return lines.join(u'\n');
}

QString RTFFromString(const QString& text)
{
    return TrimEx(TRtfDocument::FromPlainText(text).ToRtf());
}

// Paragraphs carry font names, not numbers, so the two font tables need no matching; ToRtf numbers
// the fonts anew. If either text fails to parse, nothing is joined and the error is raised again
// with a prefix.
QString RTFAppend(const QString& rtfText1, const QString& rtfText2)
{
    try {
        TRtfDocument first = TRtfDocument::Parse(rtfText1);
        const TRtfDocument second = TRtfDocument::Parse(rtfText2);
        first.Paragraphs += second.Paragraphs;
        return TrimEx(first.ToRtf());
    } catch (const ERtfError& e) {
        throw ERtfError(QStringLiteral("Error appending RTF data.\r\n") + e.Message());
    }
}

QString RTFToPlainText(const QString& rtf)
{
    return TRtfDocument::Parse(rtf).ToPlainText();
}

// Tests the very first characters, so leading white space, which Parse accepts, gives false here.
bool IsRtf(const QString& text)
{
    return text.startsWith(QLatin1String("{\\rtf"));
}

} // namespace TavrinUtils
