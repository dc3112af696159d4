/*
 * Resolves text numbers through one cache that is filled from the database on the first lookup
 * with a connection. Single texts, whole references and markers inside longer text all end in
 * Lookup, which takes FTextBlock, loads if needed and copies the text out. ReloadTextX resets the
 * same cache under the same lock.
 */
#include "outside/Gorvath280/TavrinCommon.Text.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"

#include <QHash>
#include <QMutexLocker>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace TavrinCommon {

namespace {

struct TextCache {
    bool loaded = false;
    QHash<int, QString> texts; // only numbers with a text in the current language
};

// The caller must hold FTextBlock. Without a connection nothing is marked as loaded, so a later
// lookup tries again.
void LoadTexts(TextCache& cache)
{
    if (cache.loaded || !DM1 || !DM1->Connected())
        return;
    // The column number is a checked small integer, never outside text.
    const int lang = std::clamp(GetIntegerSetting(QStringLiteral("LangC"), 0), 0, 8);
    // arg() replaces both %1 with the column number. An empty customer text becomes null and falls
    // through to the standard text; IS DISTINCT FROM also keeps rows whose t_feld0 is null.
    const QString sql = QStringLiteral(
        "SELECT t_nr, coalesce(nullif(t_kundtxt%1, ''), t_feld%1) FROM text0 "
        "WHERE t_feld0 IS DISTINCT FROM '*DELETED*'").arg(lang);
    const TPgResult r = DM1->GetQorDatabase().Select(sql);
    cache.texts.clear();
    cache.texts.reserve(r.RowCount());
    for (int i = 0; i < r.RowCount(); ++i) {
        const QString text = r.Text(i, 1);
        if (!text.isEmpty())
            cache.texts.insert(r.Value(i, 0).toInt(), text);
    }
    // Set last, so that a failed query leaves the cache unloaded and the next lookup repeats it.
    cache.loaded = true;
}

const QRegularExpression& ReferencePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*xtt\\s*(-?\\d+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

static TextCache& Texts()
{
    static TextCache cache;
    return cache;
}

static std::optional<QString> Lookup(int number)
{
    QMutexLocker guard(&TDM1::FTextBlock);
    TextCache& cache = Texts();
    LoadTexts(cache);
    if (auto it = cache.texts.constFind(number); it != cache.texts.constEnd())
        return *it;
    return std::nullopt;
}

QString makeText(int number, const QString& defaultText)
{
    if (auto text = Lookup(number))
        return *text;
    if (defaultText.isEmpty() || defaultText == QLatin1String("*"))
        return QStringLiteral("?xtt") + QString::number(number);
    return defaultText;
}

// A number too large for int counts as no reference, and number stays untouched.
bool makeTextCheck(const QString& text, int* number)
{
    const QRegularExpressionMatch m = ReferencePattern().match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    if (!ok)
        return false;
    if (number)
        *number = n;
    return true;
}

// defaultText applies only when the whole text is a reference; markers within other text ignore
// it.
QString makeText(const QString& text, const QString& defaultText)
{
    int number = 0;
    if (makeTextCheck(text, &number))
        return makeText(number, defaultText);
    return XTTExpandAll(text);
}

QString XTTExpandAll(const QString& text)
{
    if (!text.contains(QLatin1String("xtt"), Qt::CaseInsensitive))
        return text;
    // The word boundary keeps "Axtt12" from matching. Unlike a whole reference, a marker allows
    // neither a blank nor a minus before its digits.
    static const QRegularExpression marker(QStringLiteral("\\bxtt(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype last = 0;
    auto it = marker.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += text.mid(last, m.capturedStart() - last);
        bool ok = false;
        const int number = m.captured(1).toInt(&ok);
        const std::optional<QString> translated = ok ? Lookup(number) : std::nullopt;
        // Inserted translations are not scanned again, so a marker inside one stays as it is.
        result += translated ? *translated : m.captured(0);
        last = m.capturedEnd();
    }
    result += text.mid(last);
    return result;
}

} // namespace TavrinCommon

void TDM1::ReloadTextX()
{
    QMutexLocker guard(&FTextBlock);
    TavrinCommon::Texts().loaded = false;
    TavrinCommon::Texts().texts.clear();
}
