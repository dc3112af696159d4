#pragma once
// One cached, writable query over a table of stored items (layouts, filters) joined with
// the item list: the rows for everybody and those of one employee. A new row finds (or
// makes) its item-list row from il_group/il_item when it is posted. The owner serialises
// access; the query lives as the owner's child.
#include <QPointer>
#include <QString>

class QObject;
class TQorQuery2;

struct TItemListQueryShape
{
    QString objectName;  // "qryGridLayout"
    const char* sql;     // takes :type and :minr
    QString table;       // the table written to
    QString keyField;    // its key, filled by the insert
    QString itemField;   // the column holding the item-list id
    QString itemType;    // the item-list type of the rows
};

class TItemListQueryCache
{
public:
    explicit TItemListQueryCache(TItemListQueryShape shape) : m_shape(std::move(shape)) {}

    // The query for employee `miNr` (0 or less: only the rows for everybody), read on first
    // use, after Drop and when another employee is asked for.
    TQorQuery2& Get(QObject* owner, int miNr);
    // A pending change is given up, as a reload would lose it anyway; the next Get reads again.
    void Drop();

private:
    TItemListQueryShape m_shape;
    QPointer<TQorQuery2> m_query;
    int m_miNr = 0;
    bool m_stale = true;
};
