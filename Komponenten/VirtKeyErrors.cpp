/*
 * Builds the messages of the layout errors: the place first, then the problem, with layout names
 * cut to short excerpts. The error keeps its parts beside the finished message, so ForLayout can
 * build a second error from them that also names the layout.
 */
#include "Komponenten/VirtKeyErrors.h"

namespace {

QString LayoutErrorMessage(int line, int column, const QString& problem, const QString& layoutName)
{
    const QString where = layoutName.isEmpty()
        ? QStringLiteral("Keyboard layout")
        : QStringLiteral("Keyboard layout \"%1\"").arg(VirtKeyErrorText::Excerpt(layoutName));
    return QStringLiteral("%1, line %2, column %3: %4").arg(where).arg(line).arg(column).arg(problem);
}

} // namespace

QString VirtKeyErrorText::Excerpt(const QString& text)
{
    QString excerpt = text.left(cExcerptLength);
    for (QChar& c : excerpt)
        if (c.unicode() < 32)
            c = QLatin1Char('#');
    // The ellipsis comes on top of the limit: a cut excerpt has 25 characters.
    if (text.size() > cExcerptLength)
        excerpt += QChar(0x2026);
    return excerpt;
}

EVirtKeyLayoutError::EVirtKeyLayoutError(int line, int column, const QString& problem, const QString& layoutName)
    : EVirtKeyError(LayoutErrorMessage(line, column, problem, layoutName))
    , m_line(line)
    , m_column(column)
    , m_problem(problem)
    , m_layoutName(layoutName)
{
}

EVirtKeyLayoutError EVirtKeyLayoutError::ForLayout(const QString& layoutName) const
{
    return EVirtKeyLayoutError(m_line, m_column, m_problem, layoutName);
}
