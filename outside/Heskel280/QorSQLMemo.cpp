/*
 * An SQL editor on QScintilla whose selection interface counts characters, while Scintilla itself
 * works with byte positions in UTF-8 text. Positions coming in or going out pass through toBytes
 * and toChars. The class is entered in the class registry by the package's start step and taken
 * out by its stop step.
 */
#include "outside/Heskel280/QorSQLMemo.h"

#include "outside/Heskel280/Heskel280Package.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"

#include "Komponenten/QsciHeaders.h"

#include <QFontDatabase>

TQorSQLMemo::TQorSQLMemo(QWidget* parent)
    : QsciScintilla(parent)
{
    setUtf8(true);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(font);
    auto* lexer = new QsciLexerSQL(this);
    // The lexer's styles carry their own fonts, so setting the font on the editor alone would not
    // reach the highlighted text.
    lexer->setFont(font);
    setLexer(lexer);
    setMarginLineNumbers(0, true);
    setMarginWidth(0, QStringLiteral("0000"));
    setAutoIndent(true);
    setBraceMatching(QsciScintilla::SloppyBraceMatch);
}

// Empty text gives one empty line, and a final line break gives an empty last entry: "a\r\nb\n"
// becomes "a", "b" and "".
QStringList TQorSQLMemo::Lines() const
{
    QString t = text();
    t.remove(u'\r');
    return t.split(u'\n');
}

void TQorSQLMemo::AppendLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    QString t = lines.join(u'\n');
    // Adds a line break only when the last line is unfinished: "a" plus the lines b and c gives
    // "a\nb\nc".
    if (!text().isEmpty() && !text().endsWith(u'\n'))
        t.prepend(u'\n');
    append(t);
}

long TQorSQLMemo::toBytes(int chars) const
{
    auto* self = const_cast<TQorSQLMemo*>(this);
    // Steps from byte 0 over whole characters: in "äb" the ä takes two bytes, so character 1 is
    // byte 2, and toChars(2) gives 1 again. The const_cast is needed because SendScintilla is not
    // const.
    return self->SendScintilla(SCI_POSITIONRELATIVE, 0UL, long(qMax(0, chars)));
}

int TQorSQLMemo::toChars(long bytes) const
{
    auto* self = const_cast<TQorSQLMemo*>(this);
    return int(self->SendScintilla(SCI_COUNTCHARACTERS, 0UL, bytes));
}

int TQorSQLMemo::TextLength() const
{
    auto* self = const_cast<TQorSQLMemo*>(this);
    return toChars(self->SendScintilla(SCI_GETLENGTH));
}

int TQorSQLMemo::SelStart() const
{
    auto* self = const_cast<TQorSQLMemo*>(this);
    return toChars(self->SendScintilla(SCI_GETSELECTIONSTART));
}

int TQorSQLMemo::SelLength() const
{
    auto* self = const_cast<TQorSQLMemo*>(this);
    return toChars(self->SendScintilla(SCI_GETSELECTIONEND)) - SelStart();
}

void TQorSQLMemo::SetSelection(int start, int length)
{
    // With 5 characters, start 3 and length 9 select 3 to 5; a negative start becomes 0 and a
    // negative length an empty selection.
    const int total = TextLength();
    const int from = qBound(0, start, total);
    const int to = qBound(from, from + qMax(0, length), total);
    // Past the end POSITIONRELATIVE answers 0; the clamping above keeps both inside.
    const long fromBytes = from == 0 ? 0 : toBytes(from);
    const long toBytesPos = to == 0 ? 0 : toBytes(to);
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(fromBytes), toBytesPos);
    SendScintilla(SCI_SCROLLCARET);
}

bool TQorSQLMemo::FindNext(const QString& text, bool matchCase, bool wholeWord)
{
    if (text.isEmpty())
        return false;
    // Searches for the literal text forward from the cursor without wrapping, so repeated calls
    // walk through the matches and end with false.
    return findFirst(text, false, matchCase, wholeWord, false, true);
}

void TQorSQLMemo::RegisterClasses()
{
    ClassRegistry::RegisterClass(&TQorSQLMemo::staticMetaObject, [](QObject* owner) -> QObject* {
        // An owner that is not a widget gives no parent; ownership is then set through Components
        // alone.
        auto* memo = new TQorSQLMemo(qobject_cast<QWidget*>(owner));
        if (owner)
            Components::SetOwner(memo, owner);
        return memo;
    });
}

void TQorSQLMemo::UnregisterClasses()
{
    ClassRegistry::UnregisterClass(&TQorSQLMemo::staticMetaObject);
}

namespace {
// Only records the two steps when the library is loaded; the class becomes known to the registry
// once PackageInitialize runs.
const Heskel280Package::TUnitRegistration registration("QorSQLMemo", &TQorSQLMemo::RegisterClasses,
                                                       &TQorSQLMemo::UnregisterClasses);
}
