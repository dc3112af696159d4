#pragma once
#include "Brevant280Export.h"
// Errors of the on-screen keyboard.
#include "platform/core/Exception.h"

// An operation the keyboard refuses: a key identifier that is taken or invalid, a value
// outside its range. Stands for the class library's invalid-operation error.
class BREVANT280_EXPORT EVirtKeyError : public Exception
{
    QOR_EXCEPTION(EVirtKeyError, Exception)
};

// A keyboard layout text that cannot be read; the message names the layout (when known),
// the line and column (counted from 1) and what was expected there. Texts from the layout
// appear only as short excerpts, so a huge broken item never makes a huge message.
class BREVANT280_EXPORT EVirtKeyLayoutError : public EVirtKeyError
{
    QOR_EXCEPTION(EVirtKeyLayoutError, EVirtKeyError)

public:
    EVirtKeyLayoutError(int line, int column, const QString& problem, const QString& layoutName = {});
    int Line() const { return m_line; }
    int Column() const { return m_column; }
    const QString& Problem() const { return m_problem; }
    const QString& LayoutName() const { return m_layoutName; }
    // The same error, naming the layout it was found in.
    EVirtKeyLayoutError ForLayout(const QString& layoutName) const;

private:
    int m_line = 0;
    int m_column = 0;
    QString m_problem;
    QString m_layoutName;
};

namespace VirtKeyErrorText {
// At most cExcerptLength characters of text, control characters shown as "#", an
// ellipsis where it was cut.
inline constexpr int cExcerptLength = 24;
BREVANT280_EXPORT QString Excerpt(const QString& text);
} // namespace VirtKeyErrorText
