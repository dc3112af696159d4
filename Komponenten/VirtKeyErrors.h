#pragma once
// Errors of the on-screen keyboard.
#include "platform/core/Exception.h"

// An operation the keyboard refuses: a key identifier that is taken or invalid, a value
// outside its range. Stands for the class library's invalid-operation error.
class EVirtKeyError : public Exception
{
    QOR_EXCEPTION(EVirtKeyError, Exception)
};

// A keyboard layout text that cannot be read; the message names the line (counted
// from 1) and what was expected there.
class EVirtKeyLayoutError : public EVirtKeyError
{
    QOR_EXCEPTION(EVirtKeyLayoutError, EVirtKeyError)

public:
    EVirtKeyLayoutError(int line, const QString& problem)
        : EVirtKeyError(QStringLiteral("Keyboard layout, line %1: %2").arg(line).arg(problem))
        , m_line(line)
    {
    }
    int Line() const { return m_line; }

private:
    int m_line = 0;
};
