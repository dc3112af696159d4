#pragma once
#include "Gorvath280Export.h"
// The database layer's in-memory logs: the event log, the SQL log and the SQL monitor.
// Each keeps the lines collected since a reader last took them. Secrets never enter them:
// every line passes through TSecretFilter first.
#include <QMutex>
#include <QString>
#include <QStringList>

// Masks passwords in text meant for a log: the registered secrets (the passwords of the
// current logins) wherever they occur, and the values of "password=..." connection items
// and of PASSWORD '...' clauses of role statements.
class GORVATH280_EXPORT TSecretFilter
{
public:
    static void AddSecret(const QString& secret);
    static void RemoveSecret(const QString& secret);
    static QString Mask(const QString& text);
    static const QString& MaskText();
};

// Lines collected under a lock; a bounded buffer so a forgotten reader cannot eat memory.
class TLogLines
{
public:
    explicit TLogLines(int maxLines = 100000) : m_maxLines(maxLines) {}

    // Masks and appends; never raises.
    void Add(const QString& line) noexcept;
    bool IsEmpty() const;
    // Appends the collected lines to `target` (when given) and, when `clear`, forgets them.
    void Take(QStringList* target, bool clear);

private:
    mutable QMutex m_lock;
    QStringList m_lines;
    int m_maxLines;
};
