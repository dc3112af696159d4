#pragma once
// The company calendar: public holidays and company vacation days (table feiertag) and
// school holidays (table ferien), their exchange as semicolon-separated text and the
// copies of a year into the next.
//
// Exchange format, one entry per line, dates as YYYYMMDD:
//   public holiday        "Datum;;Name"
//   company vacation day  "Datum;U;Name"
//   school holidays       "StartDatum;EndeDatum;Name"
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TQorDatabase;

namespace UBDEJahresKal {

struct THoliday
{
    QDate Date;
    QString Name;
    bool Vacation = false;
};

struct TSchoolHoliday
{
    QDate First;
    QDate Last;
    QString Name;
};

// The school holidays with their year; past years ("-" before the year) sort first.
QString FerienSql();

// --- text exchange (no database)

// The lines of the holidays (vacation days only with withVacation) and of the school
// holidays whose first day lies in from..to, both included; sorted as text without case.
QStringList ExportLines(const QList<THoliday>& holidays, bool withVacation, const QList<TSchoolHoliday>& schoolHolidays,
                        const QDate& from, const QDate& to);
// The lines with CR LF after each one (file and clipboard alike).
QString ExportText(const QStringList& lines);
// The bytes of an exchange file: UTF-8 without byte-order mark.
QByteArray ExportFileBytes(const QStringList& lines);
// The text of an exchange file: UTF-8 with or without byte-order mark; bytes that are no
// UTF-8 are read as code page 1252 (files of older installations).
QString DecodeExchangeBytes(const QByteArray& bytes);

// A date moved into another year; 29 February into a year without it raises EConvertError
// naming the date.
QDate MoveToYear(const QDate& date, int year);

// One line read: a holiday or a school holiday.
struct TExchangeEntry
{
    bool School = false;
    THoliday Holiday;
    TSchoolHoliday SchoolHoliday;
};
// Splits at the first two ";" (each field trimmed). An empty or "U" second field (without
// case) is a holiday, anything else a school holiday's last day. With replaceYear (> 0)
// a holiday's date gets that year; a school holiday's first day gets it and its last day
// that year plus the line's own difference of years. Raises EConvertError for a line it
// cannot read.
TExchangeEntry ParseLine(const QString& line, int replaceYear = 0);

// --- with the database

// The holidays of a period, and all school holidays, by date.
QList<THoliday> LoadHolidays(TQorDatabase& db, const QDate& from, const QDate& to);
QList<TSchoolHoliday> LoadSchoolHolidays(TQorDatabase& db);

struct TImportResult
{
    int Imported = 0;
    QStringList FailedLines; // each as the line stood
    QString FirstError;      // the message of the first failure
    // The error to show: the first message, an empty line and the failed lines, each quoted
    // and followed by CR LF; empty when nothing failed.
    QString ErrorText() const;
};
// Imports every non-blank line on its own: a line that cannot be read or written is
// collected and the import goes on.
TImportResult ImportText(TQorDatabase& db, const QString& text, int replaceYear = 0);

// The holidays of year - 1 written into year (date, name, hours, vacation flag). Every date
// is checked first: one that year lacks stops the copy before a row is written, naming
// the row. All rows in one transaction. Returns the number of rows written.
int CopyPreviousYear(TQorDatabase& db, int year);
// The school holidays of the keys given, into year (the last day keeps the row's own
// difference of years); checked first and written in one transaction like the copy above.
int CopySchoolHolidays(TQorDatabase& db, const QList<int>& keys, int year);

} // namespace UBDEJahresKal
