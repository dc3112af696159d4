/*
 * Turns holidays and school holidays into semicolon-separated lines and back, and copies rows of
 * feiertag and ferien into another year. On export the loaded lists pass through ExportLines,
 * ExportText and ExportFileBytes. On import the text, which DecodeExchangeBytes can supply from
 * file bytes, goes to ImportText, where ParseLine builds one entry per line and InsertEntry writes
 * it to the table of its kind. ParseLine and both copy functions shift dates through MoveToYear,
 * which throws rather than adjust a day. The import treats each line separately, while a copy
 * writes all its rows or none. No state is kept between calls.
 */
#include "System/UBDEJahresKal.h"

#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/TavrinCommon.YMDDate.h"
#include "platform/core/Exception.h"
#include "platform/db/PgResult.h"

#include <QStringDecoder>
#include <algorithm>

namespace UBDEJahresKal {

using TavrinCommon::EncodeYMDDate;
using TavrinCommon::YMDDATE;

QString FerienSql()
{
    // "old" is a boolean and true sorts before false under DESC; within both groups the rows run
    // by ascending first day. With 2024 as the current year, year_old is "-2023" for a past row
    // and " 2024", with a leading blank, for a current one.
    return QStringLiteral(
        "SELECT f.*, extract(year FROM f.fte_anf)::integer AS year,\n"
        " extract(year FROM f.fte_anf) < extract(year FROM current_date) AS old,\n"
        " ((CASE WHEN extract(year FROM f.fte_anf) < extract(year FROM current_date) THEN '-' ELSE ' ' END)\n"
        "  || extract(year FROM f.fte_anf)::integer)::varchar AS year_old\n"
        "FROM ferien f ORDER BY old DESC, f.fte_anf");
}

QStringList ExportLines(const QList<THoliday>& holidays, bool withVacation, const QList<TSchoolHoliday>& schoolHolidays,
                        const QDate& from, const QDate& to)
{
    QStringList lines;
    for (const THoliday& h : holidays)
        if (!h.Vacation || withVacation)
            lines << YMDDATE(h.Date) + u';' + (h.Vacation ? QStringLiteral("U") : QString()) + u';' + h.Name;
    // Only the first day is tested: a row from 2023-12-23 to 2024-01-06 is exported for the period
    // 2023 but not for 2024. The holidays above are not checked against from and to, so the caller
    // must pass a list already limited to the period.
    for (const TSchoolHoliday& s : schoolHolidays)
        if (s.First >= from && s.First <= to)
            lines << YMDDATE(s.First) + u';' + YMDDATE(s.Last) + u';' + s.Name;
    // Each line starts with its date, year first, so text order is also date order and the two
    // kinds of entry end up mixed by day.
    std::stable_sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return lines;
}

QString ExportText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QByteArray ExportFileBytes(const QStringList& lines)
{
    return ExportText(lines).toUtf8();
}

QString DecodeExchangeBytes(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // Stateless makes a sequence cut off at the end of the input count as an error instead of
    // being held back for a next call. hasError is only meaningful after decode has run. A lone
    // byte E4 before an ASCII letter, for example, is invalid UTF-8 and leads to the fallback.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return TavrinCommon::AnsiToText(bytes);
}

QDate MoveToYear(const QDate& date, int year)
{
    // QDate does not clamp here: 2024-02-29 with year 2025 gives an invalid date, whereas addYears
    // would quietly return 28 February. A null date has month and day 0 and therefore throws as
    // well.
    const QDate moved(year, date.month(), date.day());
    if (!moved.isValid())
        throw EConvertError(QStringLiteral("Den %1 gibt es im Jahr %2 nicht").arg(date.toString(QStringLiteral("dd.MM.yyyy"))).arg(year));
    return moved;
}

TExchangeEntry ParseLine(const QString& line, int replaceYear)
{
    const qsizetype first = line.indexOf(u';');
    // Only two separators count, so further ones stay in the name: "20240501;;Tag; halb" gives the
    // name "Tag; halb". With no separator or just one, second is -1 and the line is refused.
    const qsizetype second = first < 0 ? -1 : line.indexOf(u';', first + 1);
    if (second < 0)
        throw EConvertError(QStringLiteral("Die Zeile hat nicht die Form \"Datum;;Name\", \"Datum;U;Name\" oder \"StartDatum;EndeDatum;Name\""));
    const QString a = line.left(first).trimmed();
    const QString b = line.mid(first + 1, second - first - 1).trimmed();
    const QString name = line.mid(second + 1).trimmed();
    TExchangeEntry entry;
    if (b.isEmpty() || b.compare(QStringLiteral("U"), Qt::CaseInsensitive) == 0) {
        entry.Holiday.Date = EncodeYMDDate(a);
        if (replaceYear > 0)
            entry.Holiday.Date = MoveToYear(entry.Holiday.Date, replaceYear);
        // At this point b is either empty or "U" in some case, so non-empty means a vacation day.
        entry.Holiday.Vacation = !b.isEmpty();
        entry.Holiday.Name = name;
        return entry;
    }
    entry.School = true;
    entry.SchoolHoliday.First = EncodeYMDDate(a);
    entry.SchoolHoliday.Last = EncodeYMDDate(b);
    entry.SchoolHoliday.Name = name;
    if (entry.SchoolHoliday.Last < entry.SchoolHoliday.First)
        throw EConvertError(QStringLiteral("Der letzte Tag liegt vor dem ersten"));
    if (replaceYear > 0) {
        // The span has to be taken before First and Last are overwritten. For 20231223;20240106
        // and replaceYear 2025 it is 1, which gives 2025-12-23 to 2026-01-06.
        const int span = entry.SchoolHoliday.Last.year() - entry.SchoolHoliday.First.year();
        entry.SchoolHoliday.First = MoveToYear(entry.SchoolHoliday.First, replaceYear);
        entry.SchoolHoliday.Last = MoveToYear(entry.SchoolHoliday.Last, replaceYear + span);
    }
    return entry;
}

// ---------------------------------------------------------------- with the database

QList<THoliday> LoadHolidays(TQorDatabase& db, const QDate& from, const QDate& to)
{
    const TPgResult r = db.Select(QStringLiteral("SELECT ft_date, ft_bez, ft_urlaub FROM feiertag WHERE ft_date BETWEEN :a AND :b ORDER BY ft_date, ft_id"),
                                  {from, to});
    QList<THoliday> rows;
    // PostgreSQL writes a boolean as "t" or "f" in text form, hence the comparison.
    for (int i = 0; i < r.RowCount(); ++i)
        rows.append({r.Value(i, 0).toDate(), r.Text(i, 1), r.Text(i, 2) == QLatin1String("t")});
    return rows;
}

QList<TSchoolHoliday> LoadSchoolHolidays(TQorDatabase& db)
{
    const TPgResult r = db.Select(QStringLiteral("SELECT fte_anf, fte_end, fte_bez FROM ferien ORDER BY fte_anf, fte_id"));
    QList<TSchoolHoliday> rows;
    for (int i = 0; i < r.RowCount(); ++i)
        rows.append({r.Value(i, 0).toDate(), r.Value(i, 1).toDate(), r.Text(i, 2)});
    return rows;
}

QString TImportResult::ErrorText() const
{
    if (FailedLines.isEmpty())
        return {};
    QString text = FirstError + QStringLiteral("\r\n\r\n");
    for (const QString& line : FailedLines)
        text += u'"' + line + QStringLiteral("\"\r\n");
    return text;
}

namespace {

void InsertEntry(TQorDatabase& db, const TExchangeEntry& e)
{
    // School decides which half of the entry is filled; the other half holds defaults and must not
    // be read. The feiertag insert does not name ft_stu, so that column gets its default.
    if (e.School)
        db.ExecSql(QStringLiteral("INSERT INTO ferien (fte_anf, fte_end, fte_bez) VALUES (:a, :e, :b)"),
                   {e.SchoolHoliday.First, e.SchoolHoliday.Last, e.SchoolHoliday.Name});
    else
        db.ExecSql(QStringLiteral("INSERT INTO feiertag (ft_date, ft_urlaub, ft_bez) VALUES (:d, :u, :b)"),
                   {e.Holiday.Date, e.Holiday.Vacation, e.Holiday.Name});
}

QString MessageOf(const std::exception& e)
{
    // An Exception carries its message as a QString; what() of other exceptions is taken as text
    // in the local 8-bit encoding.
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message();
    return QString::fromLocal8Bit(e.what());
}

// Rows written in one transaction; an error rolls all of them back.
template <typename F>
void InTransaction(TQorDatabase& db, F&& write)
{
    // This stands before the try: if no transaction could be started, there is nothing to roll
    // back.
    db.BeginTransaction();
    try {
        write();
        db.Commit();
    } catch (...) {
        // The check is needed because the transaction may already have ended when Commit throws.
        // The rethrow passes the original exception on with its type.
        if (db.InTransaction())
            db.Rollback();
        throw;
    }
}

} // namespace

TImportResult ImportText(TQorDatabase& db, const QString& text, int replaceYear)
{
    TImportResult result;
    // CR LF is replaced before the lone CR, so that one line end gives one break and not two. The
    // empty piece after a final line end is skipped as blank.
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n').split(u'\n');
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        try {
            // ParseLine throws before InsertEntry is called, so an unreadable line writes nothing,
            // and the counter only moves after a successful insert.
            InsertEntry(db, ParseLine(line, replaceYear));
            ++result.Imported;
        } catch (const std::exception& e) {
            // An empty FailedLines marks the first failure, so this test must come before the line
            // is appended.
            if (result.FailedLines.isEmpty())
                result.FirstError = MessageOf(e);
            result.FailedLines << line;
        }
    }
    return result;
}

int CopyPreviousYear(TQorDatabase& db, int year)
{
    const TPgResult r = db.Select(QStringLiteral("SELECT ft_id, ft_date, ft_bez, ft_stu, ft_urlaub FROM feiertag "
                                                 "WHERE ft_date BETWEEN make_date(:y, 1, 1) AND make_date(:y, 12, 31) ORDER BY ft_date, ft_id"),
                                  {year - 1});
    // dates[i] belongs to row i of r; the insert loop relies on both having the same order and
    // length. Since the list is completed before the transaction opens, a 29 February that cannot
    // be moved stops the copy with nothing to undo.
    QList<QDate> dates;
    for (int i = 0; i < r.RowCount(); ++i) {
        try {
            dates << MoveToYear(r.Value(i, 1).toDate(), year);
        } catch (const EConvertError& e) {
            throw EConvertError(QStringLiteral("%1 (\"%2\"); es wurde nichts übernommen").arg(e.Message(), r.Text(i, 2)));
        }
    }
    InTransaction(db, [&] {
        for (int i = 0; i < r.RowCount(); ++i)
            db.ExecSql(QStringLiteral("INSERT INTO feiertag (ft_date, ft_bez, ft_stu, ft_urlaub) VALUES (:d, :b, :s, :u)"),
                       {dates[i], r.Value(i, 2), r.Value(i, 3), r.Value(i, 4)});
    });
    return r.RowCount();
}

int CopySchoolHolidays(TQorDatabase& db, const QList<int>& keys, int year)
{
    // The keys travel as one parameter, such as "3,7", which the server splits into an integer
    // array. A key given twice still selects its row once and an unknown key selects none, so the
    // returned count can be smaller than the number of keys.
    QStringList idTexts;
    for (int k : keys)
        idTexts << QString::number(k);
    const TPgResult r = db.Select(QStringLiteral("SELECT fte_id, fte_anf, fte_end, fte_bez FROM ferien "
                                                 "WHERE fte_id = ANY (string_to_array(:ids, ',')::integer[]) ORDER BY fte_anf, fte_id"),
                                  {idTexts.join(u',')});
    QList<QPair<QDate, QDate>> moved;
    for (int i = 0; i < r.RowCount(); ++i) {
        const QDate first = r.Value(i, 1).toDate(), last = r.Value(i, 2).toDate();
        try {
            // For 2022-12-27 to 2023-01-05 copied into 2024, the last day gets 2024 + 2023 - 2022
            // = 2025.
            moved.append({MoveToYear(first, year), MoveToYear(last, year + last.year() - first.year())});
        } catch (const EConvertError& e) {
            throw EConvertError(QStringLiteral("%1 (\"%2\"); es wurde nichts kopiert").arg(e.Message(), r.Text(i, 3)));
        }
    }
    InTransaction(db, [&] {
        for (int i = 0; i < r.RowCount(); ++i)
            db.ExecSql(QStringLiteral("INSERT INTO ferien (fte_anf, fte_end, fte_bez) VALUES (:a, :e, :b)"),
                       {moved[i].first, moved[i].second, r.Value(i, 3)});
    });
    return r.RowCount();
}

} // namespace UBDEJahresKal
