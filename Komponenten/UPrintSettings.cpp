/*
 * Adds the print flags of each record to a dataset's query and writes flag changes back through a
 * database function. Set_QorClass2 controls the binding: detach gives the previous dataset its
 * saved SQL back, then attach saves and extends that of the new one. A statement held as one text
 * goes through ExtendSql, which uses scan to find the top-level select lists; a dataset with
 * separate parts only has its select part extended. m_oneText and m_extended record which way was
 * taken, so that detach can undo it. SetPrintSetting needs a bound dataset.
 */
#include "Komponenten/UPrintSettings.h"

#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

#include <QStringList>

namespace {

// Indexed by TPrintSetting, so the order must follow the enumeration. These names are also the
// stored form: renaming one makes existing values unreadable. No name may be contained in another,
// because reading searches for substrings.
const char* const settingNames[PrintSettingCount] = {"psPageBreak", "psSubTotal", "psPosTxt", "psPriceMainPos"};

// ---------------------------------------------------------------- statement scanner
// Just enough of SQL's lexical structure to tell which SELECT and FROM keywords stand at
// the top level: literals, quoted names, comments and dollar quotes are passed over whole.
enum class TokKind { Word, Quoted, Open, Close, Other };
// start and end are offsets into the scanned text. depth counts the parentheses open around the
// token; an opening parenthesis and its partner both carry the outer depth. In "a (b)" only b has
// depth 1.
struct Tok {
    TokKind kind;
    qsizetype start;
    qsizetype end; // one past
    int depth;
};

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Splits a statement into tokens; spaces and comments produce none. In "SELECT (SELECT 1) FROM t"
// the inner SELECT gets depth 1, while the outer SELECT and the FROM get 0. An unclosed literal or
// comment simply runs to the end of the text.
QList<Tok> scan(const QString& s)
{
    QList<Tok> toks;
    int depth = 0;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            int nest = 1;
            i += 2;
            while (i < n && nest > 0) {
                if (s[i] == u'/' && i + 1 < n && s[i + 1] == u'*') {
                    ++nest;
                    i += 2;
                } else if (s[i] == u'*' && i + 1 < n && s[i + 1] == u'/') {
                    --nest;
                    i += 2;
                } else
                    ++i;
            }
        } else if (c == u'\'') {
            const qsizetype start = i;
            // In an E'...' string a backslash escapes the next character, so the inner quote of
            // E'it\'s' does not end it. The E itself has already been emitted as a word.
            const bool backslash = i > 0 && (s[i - 1] == u'E' || s[i - 1] == u'e');
            ++i;
            while (i < n) {
                if (backslash && s[i] == u'\\') {
                    i += 2;
                    continue;
                }
                if (s[i] == u'\'') {
                    // A doubled quote stands for one quote inside the literal, as in 'it''s', and
                    // does not end it.
                    if (i + 1 < n && s[i + 1] == u'\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            toks.append({TokKind::Other, start, i, depth});
        } else if (c == u'"') {
            const qsizetype start = i++;
            while (i < n) {
                if (s[i] == u'"') {
                    if (i + 1 < n && s[i + 1] == u'"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            // A kind of its own: a quoted name can be a table or an alias but is not taken for a
            // keyword, even if it reads "from".
            toks.append({TokKind::Quoted, start, i, depth});
        } else if (c == u'$' && (i == 0 || !isIdentPart(s[i - 1]))) {
            qsizetype j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_'))
                ++j;
            // A dollar quote opens with $$ or $tag$, and a tag cannot begin with a digit. A
            // parameter such as $1 therefore fails this test and its dollar sign becomes a single
            // token.
            if (j < n && s[j] == u'$' && !(j > i + 1 && s[i + 1].isDigit())) {
                const QString tag = s.mid(i, j - i + 1);
                const qsizetype close = s.indexOf(tag, j + 1);
                const qsizetype start = i;
                // Everything up to the same tag is one token, so keywords in the quoted body are
                // not seen. Without a closing tag the rest of the text belongs to it.
                i = close < 0 ? n : close + tag.size();
                toks.append({TokKind::Other, start, i, depth});
            } else {
                toks.append({TokKind::Other, i, i + 1, depth});
                ++i;
            }
        } else if (isIdentStart(c)) {
            const qsizetype start = i;
            while (i < n && isIdentPart(s[i]))
                ++i;
            toks.append({TokKind::Word, start, i, depth});
        } else if (c == u'(') {
            toks.append({TokKind::Open, i, i + 1, depth});
            ++depth;
            ++i;
        } else if (c == u')') {
            // Lowered before the token is added, so it gets the depth of its opening partner. The
            // lower limit of 0 keeps a surplus parenthesis from making later top-level tokens look
            // nested.
            depth = qMax(0, depth - 1);
            toks.append({TokKind::Close, i, i + 1, depth});
            ++i;
        } else {
            toks.append({TokKind::Other, i, i + 1, depth});
            ++i;
        }
    }
    return toks;
}

bool isWord(const QString& s, const Tok& t, const char* word)
{
    return t.kind == TokKind::Word && QStringView(s).mid(t.start, t.end - t.start).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// A further SELECT or a set operator at the same level means that the current SELECT has no FROM
// of its own.
bool endsArm(const QString& s, const Tok& t)
{
    return isWord(s, t, "select") || isWord(s, t, "union") || isWord(s, t, "intersect") || isWord(s, t, "except");
}

// Tells a clause keyword from an alias: in "FROM pos WHERE" the word behind the table must not be
// taken for its alias. A keyword that can follow a table name and is absent from this list would
// be used as one.
bool isClauseWord(const QString& s, const Tok& t)
{
    static const char* const words[] = {"where", "join", "inner", "left", "right", "full", "cross", "natural", "on",
        "using", "group", "order", "having", "limit", "offset", "fetch", "for", "union", "intersect", "except",
        "window", "lateral", "tablesample", "returning", "outer"};
    for (const char* w : words)
        if (isWord(s, t, w))
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- TPrintSettings

TPrintSettings::TPrintSettings(QObject* owner)
    : TComponent(owner)
{
    // Captions are fetched once, at construction; a different text later needs another AddItem
    // call, which replaces the entry.
    AddItem(psPageBreak, TavrinCommon::makeText(26010, QStringLiteral("*")), 262);
    AddItem(psSubTotal, TavrinCommon::makeText(26009, QStringLiteral("*")), 261);
    AddItem(psPosTxt, TavrinCommon::makeText(25197, QStringLiteral("*")), 132);
    AddItem(psPriceMainPos, TavrinCommon::makeText(26287, QStringLiteral("*")), 221);
}

TPrintSettings::~TPrintSettings() = default;

void TPrintSettings::AddItem(TPrintSetting item, const QString& caption, int imageIndex)
{
    m_items[item] = TItem{caption, imageIndex};
}

int TPrintSettings::GetElemCountInSet(const TPrintSettingsSet& settings)
{
    int count = 0;
    for (int i = 0; i < PrintSettingCount; ++i)
        count += settings.Contains(TPrintSetting(i)) ? 1 : 0;
    return count;
}

QString TPrintSettings::PrintSettingName(TPrintSetting setting)
{
    return QLatin1String(settingNames[setting]);
}

// The order in which flags were included does not matter: a set of psPosTxt and psPageBreak gives
// "psPageBreak,psPosTxt". An empty set gives an empty string.
QString TPrintSettings::PrintSettingsToDBString(const TPrintSettingsSet& settings)
{
    QStringList names;
    for (int i = 0; i < PrintSettingCount; ++i)
        if (settings.Contains(TPrintSetting(i)))
            names << QLatin1String(settingNames[i]);
    return names.join(u',');
}

// Separators and spaces play no part, and unknown names are ignored, so an empty or foreign text
// gives an empty set.
TPrintSettingsSet TPrintSettings::DBStringToPrintSettings(const QString& text)
{
    TPrintSettingsSet result;
    for (int i = 0; i < PrintSettingCount; ++i)
        if (text.contains(QLatin1String(settingNames[i]), Qt::CaseInsensitive))
            result.Include(TPrintSetting(i));
    return result;
}

// Example: "SELECT a FROM pos p" becomes "SELECT a,
// (TReporting.recnokeyword__print_setting__get(p.dbrid)).* FROM pos p".
QString TPrintSettings::ExtendSql(const QString& sql, QStringList* log)
{
    // A statement that already calls the function is returned as it is, so extending twice does
    // not add the columns twice.
    if (sql.contains(FunctionName(), Qt::CaseInsensitive))
        return sql;
    const QList<Tok> toks = scan(sql);
    struct Insertion {
        qsizetype at;
        QString text;
    };
    QList<Insertion> insertions;
    for (qsizetype k = 0; k < toks.size(); ++k) {
        if (toks[k].depth != 0 || !isWord(sql, toks[k], "select"))
            continue;
        // The FROM of this arm: the next top-level FROM before the arm ends.
        qsizetype from = -1;
        for (qsizetype j = k + 1; j < toks.size(); ++j) {
            // Deeper tokens are passed over, so the FROM in "extract(year FROM d)" or in a
            // subselect is not mistaken for that of this arm.
            if (toks[j].depth != 0)
                continue;
            if (isWord(sql, toks[j], "from")) {
                from = j;
                break;
            }
            if (endsArm(sql, toks[j]))
                break;
        }
        const auto skipped = [&](const QString& why) {
            if (log)
                *log << QStringLiteral("TPrintSettings: SELECT an Position %1 nicht erweitert (%2)").arg(toks[k].start).arg(why);
        };
        if (from < 0) {
            skipped(QStringLiteral("kein FROM"));
            continue;
        }
        qsizetype j = from + 1;
        // PostgreSQL allows "FROM ONLY pos"; the table name then stands one token further on.
        if (j < toks.size() && isWord(sql, toks[j], "only"))
            ++j;
        // A parenthesis behind FROM, as with a subselect, offers no table name to pass to the
        // function, so the arm is skipped and logged.
        if (j >= toks.size() || (toks[j].kind != TokKind::Word && toks[j].kind != TokKind::Quoted)
            || isClauseWord(sql, toks[j])) {
            skipped(QStringLiteral("keine Tabelle hinter FROM"));
            continue;
        }
        // The table name, schema-qualified or not; its alias when one follows.
        qsizetype nameEnd = toks[j].end;
        const qsizetype nameStart = toks[j].start;
        // Each round takes a dot and the name behind it: for public.pos, j moves on by two tokens
        // and nameEnd to the end of pos.
        while (j + 2 < toks.size() && toks[j + 1].kind == TokKind::Other && sql[toks[j + 1].start] == u'.'
               && (toks[j + 2].kind == TokKind::Word || toks[j + 2].kind == TokKind::Quoted)) {
            j += 2;
            nameEnd = toks[j].end;
        }
        QString argument = sql.mid(nameStart, nameEnd - nameStart);
        qsizetype a = j + 1;
        if (a < toks.size() && isWord(sql, toks[a], "as"))
            ++a;
        // Once a table has an alias, PostgreSQL no longer accepts its original name in the select
        // list, so the alias replaces it as the argument. A quoted alias keeps its quotes.
        if (a < toks.size() && toks[a].depth == 0
            && ((toks[a].kind == TokKind::Word && !isClauseWord(sql, toks[a])) || toks[a].kind == TokKind::Quoted))
            argument = sql.mid(toks[a].start, toks[a].end - toks[a].start);
        // Directly behind the last character of the select list.
        qsizetype at = toks[from].start;
        while (at > 0 && sql[at - 1].isSpace())
            --at;
        // Only noted here, as an offset into the unchanged text, because the token positions must
        // stay valid for the arms still to come. The ".*" spreads the function's composite result
        // into separate columns.
        insertions.append({at, QStringLiteral(", (TReporting.") + FunctionName() + u'(' + argument + QStringLiteral(".dbrid)).*")});
    }
    QString result = sql;
    // Inserted from the last to the first, so that an insertion does not shift the offsets still
    // to be used.
    for (qsizetype i = insertions.size() - 1; i >= 0; --i)
        result.insert(insertions[i].at, insertions[i].text);
    return result;
}

void TPrintSettings::Set_QorClass2(TQorClass2* dataset)
{
    // Binding the same dataset again changes nothing, which avoids restoring and rebuilding its
    // query.
    if (dataset == m_qorClass2)
        return;
    if (m_qorClass2)
        detach();
    if (dataset)
        attach(dataset);
}

void TPrintSettings::attach(TQorClass2* dataset)
{
    m_sqlTable = GetSqlTableName(dataset->DataSetOf());
    // If either the select or the from part is blank, the dataset is treated as having its
    // statement in one text.
    const bool oneText = dataset->SelectPart().trimmed().isEmpty() || dataset->FromPart().trimmed().isEmpty();
    if (oneText) {
        const QString sql = dataset->Sql();
        // Thrown before m_qorClass2 is set, so the component does not count as bound to this
        // dataset.
        if (sql.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("SQL Statement ist leer!"));
        // If the query already contains the function, it is neither saved nor marked as extended,
        // and detach will then leave it as it is.
        if (!sql.contains(FunctionName(), Qt::CaseInsensitive)) {
            QStringList log;
            const QString extended = ExtendSql(sql, &log);
            for (const QString& line : log)
                TDM1::LogEvent(line);
            m_altSql = sql;
            dataset->SetSql(extended);
            m_extended = true;
        }
    } else if (!dataset->SelectPart().contains(FunctionName(), Qt::CaseInsensitive)) {
        m_altSqlSelect = dataset->SelectPart();
        // For this one class the table name is fixed instead of taken from the dataset. The
        // comparison is with the exact class name, so a derived class with its own meta-object
        // does not match.
        const QString table = QLatin1String(dataset->metaObject()->className()) == QLatin1String("TBelegPosLieferschein")
            ? QStringLiteral("lieferschein_pos")
            : m_sqlTable;
        dataset->BuildSQLImmediatly(m_altSqlSelect + QStringLiteral(", (TReporting.") + FunctionName() + u'(' + table
                                        + QStringLiteral(".dbrid)).* "),
                                    QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("*"));
        m_extended = true;
    }
    m_oneText = oneText;
    m_qorClass2 = dataset;
    // Both names must agree with those that ps_dbrid() and ps_settings() look up.
    dataset->CreateParameterized(QStringLiteral("ps_dbrid"), ftString);
    dataset->CreateParameterized(QStringLiteral("ps_settings"), ftString);
}

// Expects a bound dataset; Set_QorClass2 checks that before calling. The SQL is put back the same
// way attach changed it, and then the saved state is cleared for the next binding.
void TPrintSettings::detach()
{
    TQorClass2* dataset = m_qorClass2.data();
    if (m_extended) {
        if (m_oneText)
            dataset->SetSql(m_altSql);
        else
            dataset->BuildSQLImmediatly(m_altSqlSelect, QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("*"));
    }
    m_extended = false;
    m_altSql.clear();
    m_altSqlSelect.clear();
    m_qorClass2 = nullptr;
}

TDataSet* TPrintSettings::GetDataSet() const
{
    return m_qorClass2 ? m_qorClass2->DataSetOf() : nullptr;
}

TField* TPrintSettings::ps_dbrid() const
{
    return m_qorClass2 ? m_qorClass2->FindField(QStringLiteral("ps_dbrid")) : nullptr;
}

TField* TPrintSettings::ps_settings() const
{
    return m_qorClass2 ? m_qorClass2->FindField(QStringLiteral("ps_settings")) : nullptr;
}

void TPrintSettings::SetPrintSetting(const QString& dbrid, const QString& value, bool remove)
{
    if (!m_qorClass2)
        throw EDatabaseError(QStringLiteral("TPrintSettings.SetPrintSetting: kein Datensatz angebunden"));
    QString table = m_sqlTable;
    // With a table name field set, the table comes from the current record, so the dataset must
    // stand on the record that dbrid names. Otherwise the table found in attach is used.
    if (!m_tableField.isEmpty()) {
        table = m_qorClass2->FieldByName(m_tableField)->AsString();
        if (table.isEmpty())
            throw EDatabaseError(QStringLiteral("Keine Tabellenname ist im Feld ") + m_tableField + QStringLiteral(" gefunden!"));
    }
    TQorConnection* connection = m_qorClass2->FGetQuerySql()->QorConnection();
    // The dataset's own connection comes first; that of DM1 serves only when the query has none.
    if (!connection && DM1)
        connection = &DM1->GetConnection();
    if (!connection)
        throw EDatabaseError(QStringLiteral("TPrintSettings.SetPrintSetting: keine Datenbankverbindung"));
    // The order follows the placeholders :tab, :val, :dbrid. The values are bound instead of being
    // built into the text, so quotes in them need no escaping.
    QVariantList params{table, value, dbrid};
    QString sql = QStringLiteral("SELECT TReporting.recnokeyword__print_setting__set(:tab, :val, :dbrid");
    // Removing uses the same function with a fourth argument, giving "(:tab, :val, :dbrid, TRUE)".
    if (remove)
        sql += QStringLiteral(", TRUE");
    sql += u')';
    connection->GetQorDatabase().ExecSql(sql, params);
    // Called after the database write but before the refresh, so a handler that reads the dataset
    // still finds the old flags there. If ExecSql throws, it is not called.
    if (OnChange)
        OnChange(this, table, dbrid, value);
    // Only the first of several key fields is logged: "a;b" gives "a". Without a key field, or
    // when the dataset lacks it, nothing is logged.
    const QString keyField = m_qorClass2->KeyFields().split(u';').value(0).trimmed();
    if (TField* key = keyField.isEmpty() ? nullptr : m_qorClass2->FindField(keyField))
        TDM1::LogEvent(keyField + u'=' + key->AsString());
    // A statement with "union" anywhere in its text is reloaded as a whole; for others, refreshing
    // the current record is enough to show the new flags.
    if (m_qorClass2->Sql().contains(QLatin1String("union"), Qt::CaseInsensitive))
        m_qorClass2->Refresh();
    else
        m_qorClass2->RefreshRecord();
}
