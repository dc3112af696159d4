// The indexed, case-insensitive locate of the query class.
#include "outside/Gorvath280/QorQuery.h"

#include "platform/data/Field.h"

namespace {

QString KeyText(const QVariant& value)
{
    // NULL gets a text no value has, so that it meets only NULL.
    return value.isNull() || !value.isValid() ? QString(QChar(0x1e)) : value.toString().toUpper();
}

QString JoinKey(const QList<QString>& parts)
{
    return parts.join(QChar(0x1f));
}

} // namespace

bool TQorQuery2::LocateIndexedUpper(const QString& keyFields, const QVariantList& keyValues)
{
    if (!Active())
        return false;
    QList<TField*> fields;
    for (const QString& name : keyFields.split(u';', Qt::SkipEmptyParts))
        fields << FieldByName(name.trimmed());
    if (fields.size() != keyValues.size())
        throw Exception(QStringLiteral("LocateIndexedUpper(%1): %2 Felder, aber %3 Werte")
                            .arg(keyFields)
                            .arg(fields.size())
                            .arg(keyValues.size()));
    QList<QString> wanted;
    for (const QVariant& v : keyValues)
        wanted << KeyText(v);
    const QString key = JoinKey(wanted);
    auto rowKey = [&fields] {
        QList<QString> parts;
        for (const TField* f : fields)
            parts << KeyText(f->Value());
        return JoinKey(parts);
    };

    // An edited value does not change the view's version: a miss or a row that no longer
    // matches reads the index again before it counts.
    const bool stale = m_upperIndex.fields != keyFields || m_upperIndex.version != ViewVersion()
                       || m_upperIndex.count != RecordCount();
    for (bool rebuild = stale, retried = false;; rebuild = true, retried = true) {
        if (rebuild) {
            m_upperIndex.recNo.clear();
            const TBookmark here = GetBookmark();
            DisableControls();
            int recNo = 0;
            for (First(); !Eof(); Next()) {
                const QString k = rowKey();
                ++recNo;
                if (!m_upperIndex.recNo.contains(k)) // the first row wins
                    m_upperIndex.recNo.insert(k, recNo);
            }
            if (BookmarkValid(here))
                GotoBookmark(here);
            EnableControls();
            m_upperIndex.fields = keyFields;
            m_upperIndex.version = ViewVersion();
            m_upperIndex.count = RecordCount();
        }
        const auto it = m_upperIndex.recNo.constFind(key);
        if (it != m_upperIndex.recNo.constEnd()) {
            SetRecNo(*it);
            if (rowKey() == key)
                return true;
        }
        if (rebuild || retried)
            return false;
    }
}
