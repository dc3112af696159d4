/*
 * Counts registered secrets in one process-wide store and replaces them in each line before a
 * bounded buffer keeps it. TLogLines::Add finishes the masking before it takes the buffer's lock,
 * so the two locks are not held together. Readers fetch or discard the buffer through Take.
 */
#include "outside/Gorvath280/GorvathLog.h"

#include "platform/db/PgSqlText.h"

#include <QHash>
#include <QMutexLocker>
#include <algorithm>

namespace {

struct SecretStore {
    QMutex lock;
    QHash<QString, int> secrets; // secret -> number of registrations
};

SecretStore& Secrets()
{
    static SecretStore store;
    return store;
}

} // namespace

void TSecretFilter::AddSecret(const QString& secret)
{
    if (secret.isEmpty())
        return;
    QMutexLocker guard(&Secrets().lock);
    ++Secrets().secrets[secret];
}

// Two holders of the same password give a count of 2: the first removal leaves 1 and the masking
// goes on, the second erases the entry. An unknown secret changes nothing.
void TSecretFilter::RemoveSecret(const QString& secret)
{
    QMutexLocker guard(&Secrets().lock);
    auto it = Secrets().secrets.find(secret);
    if (it != Secrets().secrets.end() && --it.value() <= 0)
        Secrets().secrets.erase(it);
}

const QString& TSecretFilter::MaskText()
{
    static const QString mask = QStringLiteral("********");
    return mask;
}

QString TSecretFilter::Mask(const QString& text)
{
    QStringList secrets;
    {
        QMutexLocker guard(&Secrets().lock);
        // Copied, so that the text is searched without holding the lock.
        secrets = Secrets().secrets.keys();
    }
    return PgSqlText::MaskSecrets(text, secrets, MaskText());
}

void TLogLines::Add(const QString& line) noexcept
{
    try {
        const QString masked = TSecretFilter::Mask(line);
        QMutexLocker guard(&m_lock);
        m_lines.append(masked);
        if (m_lines.size() > m_maxLines)
            m_lines.remove(0, m_lines.size() - m_maxLines);
    } catch (...) {
        // A log line is never worth an error of its own.
    }
}

bool TLogLines::IsEmpty() const
{
    QMutexLocker guard(&m_lock);
    return m_lines.isEmpty();
}

void TLogLines::Take(QStringList* target, bool clear)
{
    QMutexLocker guard(&m_lock);
    if (target)
        target->append(m_lines);
    if (clear)
        m_lines.clear();
}
