#pragma once
#include "Brevant280Export.h"
// A small RTF writer and reader: plain text to RTF, two RTF texts joined into one, and RTF
// back to plain text. Qt's text classes neither read nor write RTF, so this covers what
// the system stores: paragraphs of text runs with font, size, bold, italic and underline.
// Other formatting of a read text (pictures, tables, colours) is not kept.
#include "platform/core/Exception.h"

#include <QList>
#include <QString>

class QTextDocument;

class BREVANT280_EXPORT ERtfError : public Exception
{
    QOR_EXCEPTION(ERtfError, Exception)
};

namespace TavrinUtils {

struct TRtfRun
{
    QString Text;
    QString FontName = QStringLiteral("Arial");
    int HalfPoints = 20; // font size in half points (10 pt)
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;

    bool SameFormat(const TRtfRun& other) const
    {
        return FontName == other.FontName && HalfPoints == other.HalfPoints && Bold == other.Bold
            && Italic == other.Italic && Underline == other.Underline;
    }
};
using TRtfParagraph = QList<TRtfRun>;

struct BREVANT280_EXPORT TRtfDocument
{
    QList<TRtfParagraph> Paragraphs;

    // Raises ERtfError for text that is no RTF or is malformed (unbalanced groups).
    static TRtfDocument Parse(const QString& rtf);
    static TRtfDocument FromPlainText(const QString& text, const QString& fontName = QStringLiteral("Arial"),
                                      int halfPoints = 20);
    QString ToRtf() const;
    // The text and character formats of a rich-text document, and back.
    static TRtfDocument FromTextDocument(const QTextDocument& document);
    void ToTextDocument(QTextDocument& document) const;
    QString ToPlainText() const;
};

// The text as RTF in Arial 10; parse(RTFFromString(x)) gives x back.
BREVANT280_EXPORT QString RTFFromString(const QString& text);
// One RTF text holding rtfText1's paragraphs in front of rtfText2's.
BREVANT280_EXPORT QString RTFAppend(const QString& rtfText1, const QString& rtfText2);
// The plain text of an RTF text (paragraphs joined by line feeds).
BREVANT280_EXPORT QString RTFToPlainText(const QString& rtf);
// True when the text starts like an RTF text.
BREVANT280_EXPORT bool IsRtf(const QString& text);

} // namespace TavrinUtils
