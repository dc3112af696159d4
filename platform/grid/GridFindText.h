#pragma once
#include "QorPlatformGridExport.h"
// The find panel's search text in its extended syntax:
//   word            a record matches when any such word occurs in one of its columns
//   "two words"     a quoted phrase counts as one word (a doubled quote inside stands for one)
//   +word           the word must occur
//   -word           the word must not occur
//   column:word     the word is looked for in that column only (caption or field name)
// Words are compared without regard to case, as parts of the cells' display texts.
#include <QList>
#include <QString>
#include <functional>

struct QORPLATFORMGRID_EXPORT TGridFindCondition
{
    enum Kind { Optional, Required, Excluded };
    Kind Mode = Optional;
    QString Column; // empty: any column
    QString Text;   // folded to lower case
    bool operator==(const TGridFindCondition&) const = default;
};

class QORPLATFORMGRID_EXPORT TGridFindText
{
public:
    TGridFindText() = default;
    explicit TGridFindText(const QString& text, bool extendedSyntax = true);

    bool IsEmpty() const { return m_conditions.isEmpty(); }
    const QList<TGridFindCondition>& Conditions() const { return m_conditions; }

    // columnCount columns; cellText(i) gives the display text of column i, columnMatches(i,
    // name) whether column i answers to a column name of the text.
    bool Matches(int columnCount, const std::function<QString(int)>& cellText,
                 const std::function<bool(int, const QString&)>& columnMatches) const;

private:
    QList<TGridFindCondition> m_conditions;
};
