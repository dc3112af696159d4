#pragma once
// The text of one client log record (see ULogHelper.h for the format), built without a heap
// allocation for records of ordinary length: the log writer builds one per call on the
// caller's stack and appends it from there.
#include "rtl/ULogHelper.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>

namespace TavrinLogRecord {

struct Fields
{
    qint64 id = 0;
    qint64 micros = 0; // UTC, microseconds since 1970-01-01
    TQorLogEntryType type = pltDebugging;
    TTavrinLogLevel level = pllWarning;
    qint64 parentId = -1;
    QStringView fncName;
    QStringView context;
    QStringView message;
};

class Text
{
public:
    explicit Text(const Fields& fields);
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    const char* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    char m_inline[3072];
    std::string m_heap; // only for records that do not fit m_inline
    char* m_data = m_inline;
    size_t m_size = 0;
};

// The message as the record carries it: blanks and control characters cut off at both
// ends (the record's escaping turns each line break, CR LF, CR or LF, into one \n).
QStringView trimmedMessage(const QString& message);

} // namespace TavrinLogRecord
