#include "outside/Gorvath280/GorvathLog.h"

#include <QHash>
#include <QMutexLocker>
#include <QRegularExpression>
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
    QString result = text;
    {
        QMutexLocker guard(&Secrets().lock);
        // Longer secrets first, so a secret that contains another is masked whole.
        QStringList list = Secrets().secrets.keys();
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& secret : list)
            result.replace(secret, MaskText());
    }
    // password=value in connection strings (value quoted or up to the next blank).
    static const QRegularExpression connItem(
        QStringLiteral(R"((\b(?:password|pwd|passwd)\s*=\s*)('(?:[^'\\]|\\.)*'|[^\s;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    result.replace(connItem, QStringLiteral("\\1") + MaskText());
    // [ENCRYPTED] PASSWORD 'value' of CREATE/ALTER ROLE/USER, also with E'' or $$ quoting.
    static const QRegularExpression roleClause(
        QStringLiteral(R"((\bPASSWORD\s+)(E?'(?:[^']|'')*'|\$[A-Za-z_0-9]*\$.*?\$[A-Za-z_0-9]*\$))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    result.replace(roleClause, QStringLiteral("\\1'") + MaskText() + u'\'');
    return result;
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
