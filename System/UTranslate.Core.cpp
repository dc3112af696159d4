// The database side of the UI texts: the remembered automatic number and the statements
// of numbers and ranges.
#include "System/UTranslate.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"

#include <QDateTime>

namespace UTranslate {

// Text that is not a number, or a number outside 0 to 2, counts as mode 0, so callers can use the
// result without a range check.
int TAutoTextNr::Mode() const
{
    bool ok = false;
    const int m = ModeText.trimmed().toInt(&ok);
    return ok && m >= 0 && m <= 2 ? m : 0;
}

// Expects stamp|mode|number: "240131120000|1|500" gives ModeText "1" and Nr "500". With fewer than
// two bars, what follows the bar, or the whole value, fills both fields, so "2" means mode 2 and
// number 2.
TAutoTextNr SplitAutoTextNr(const QString& value)
{
    const qsizetype first = value.indexOf(u'|');
    const QString rest = first < 0 ? value : value.mid(first + 1);
    const qsizetype second = rest.indexOf(u'|');
    TAutoTextNr r;
    if (second < 0) {
        r.ModeText = rest;
        r.Nr = rest;
    } else {
        r.ModeText = rest.left(second);
        r.Nr = rest.mid(second + 1);
    }
    r.Nr = r.Nr.trimmed();
    return r;
}

QString ChooseAutoTextNr(const QString& a, const QString& b)
{
    // The fixed-width stamp comes first, so comparing the strings compares the times. On a tie the
    // first argument wins.
    if (a.contains(u'|') && b.contains(u'|') && QString::compare(b, a) > 0)
        return b;
    return a;
}

QString ComposeAutoTextNr(const QString& stamp, int mode, const QString& nr)
{
    return stamp + u'|' + QString::number(mode) + u'|' + nr.trimmed();
}

QString AutoTextNrStamp(TQorDatabase* db)
{
    // The server's clock is preferred because stamps written on different computers are compared
    // with each other. The local clock steps in without a database, after a failed query or for an
    // invalid result.
    QDateTime now;
    if (db) {
        try {
            now = db->LoadDate(QStringLiteral("SELECT currenttime()"));
        } catch (const std::exception&) {
            now = QDateTime();
        }
    }
    if (!now.isValid())
        now = QDateTime::currentDateTime();
    return now.toString(QStringLiteral("yyMMddHHmmss"));
}

QString UserSettingName(const QString& user)
{
    return QString::fromLatin1(kAutoTextNr) + u'~' + user;
}

namespace {

bool connected()
{
    return DM1 && DM1->Connected();
}

QString loginName()
{
    return DM1 ? DM1->FGetUsername() : QString();
}

// The part a save compares: everything after the time stamp.
QString modeAndNr(const QString& value)
{
    // The stamp differs from save to save, so comparing whole values would make unchanged settings
    // look changed.
    const qsizetype first = value.indexOf(u'|');
    return first < 0 ? value : value.mid(first + 1);
}

} // namespace

QString ReadUserSetting(bool forLoad)
{
    if (!connected())
        return {};
    const QString user = loginName();
    // These logins get no personal value on load. A save passes false and so still sees what is
    // stored under them.
    if (forLoad) {
        const QString syncLogin = DM1->Syncro_SyncDB().Username;
        // An empty sync login is ruled out first, otherwise it would match an empty user name.
        if (user.compare(QLatin1String("root"), Qt::CaseInsensitive) == 0
            || user.compare(QLatin1String("postgres"), Qt::CaseInsensitive) == 0
            || (!syncLogin.isEmpty() && user.compare(syncLogin, Qt::CaseInsensitive) == 0))
            return {};
    }
    try {
        return TavrinCommon::GetSetting(UserSettingName(user));
    } catch (const std::exception&) {
        return {};
    }
}

QString ReadRemembered()
{
    try {
        return TavrinCommon::LoadLastVal(QString::fromLatin1(kAutoTextNr));
    } catch (const std::exception&) {
        return {};
    }
}

TAutoTextNr LoadAutoTextNr()
{
    return SplitAutoTextNr(ChooseAutoTextNr(ReadUserSetting(true), ReadRemembered()));
}

bool SaveAutoTextNr(int mode, const QString& nr)
{
    const QString a = ReadUserSetting(false);
    const QString b = ReadRemembered();
    const QString value = ComposeAutoTextNr(AutoTextNrStamp(connected() ? &DM1->GetQorDatabase() : nullptr), mode, nr);
    const QString part = modeAndNr(value);
    // Writing is skipped only if both places already hold this mode and number. If one differs,
    // both are written with the same stamp. Unlike the reads, a failing write reaches the caller.
    if (part == modeAndNr(a) && part == modeAndNr(b))
        return false;
    if (connected())
        TavrinCommon::SetSetting(UserSettingName(loginName()), value);
    TavrinCommon::SaveLastVal(QString::fromLatin1(kAutoTextNr), value, true);
    return true;
}

bool TNextNr::PassedRangeEnd() const
{
    // Reaching the mark is not passing it: mark 200 with free number 200 gives false, with 201
    // true. A null on either side also gives false.
    return !NextGroupMark.isNull() && !NextFreeNr.isNull() && NextGroupMark.toLongLong() < NextFreeNr.toLongLong();
}

TNextNr GetNextNr(TQorDatabase& db, int textNr)
{
    const QString sql = db.StandardSQL_Get(QStringLiteral("System.Text0.GetNextNr"), ssoErrorIfEmpty);
    const TPgResult r = db.Select(sql, {textNr});
    TNextNr n;
    // Without a row both fields stay as constructed.
    if (r.RowCount() > 0) {
        n.NextFreeNr = r.Value(0, r.ColumnIndex(QStringLiteral("next_free_nr")));
        n.NextGroupMark = r.Value(0, r.ColumnIndex(QStringLiteral("next_group_mark")));
    }
    return n;
}

bool DuplicateText(TQorDatabase& db, int nr, const QString& text)
{
    // The text's own number is excluded, so saving it unchanged is no duplicate. Case and
    // surrounding spaces are ignored.
    return db.LoadBool(QStringLiteral("SELECT true FROM text0 WHERE t_nr <> :nr AND trim(upper(t_feld0)) = trim(upper(:text)) LIMIT 1"),
                       {nr, text});
}

int LastNrAtOrBelow(TQorDatabase& db, int lastNr)
{
    return db.LoadInt(QStringLiteral("SELECT t_nr FROM text0 WHERE t_nr <= :LastNr ORDER BY 1 DESC LIMIT 1"), {lastNr});
}

int RangeTargetNr(TQorDatabase& db, const QVariant& startGroup, int startNr, int endNr, const QVariant& endGroup)
{
    const int nr = db.LoadInt(QStringLiteral("SELECT t_nr FROM text0 WHERE t_nr BETWEEN :start_nr AND :end_nr ORDER BY 1 DESC LIMIT 1"),
                              {startNr, endNr});
    // The highest used number wins unless it is the range's end or the end group. With 100 and 150
    // used in 100 to 199, the result is 150.
    if (nr != 0 && nr != endNr && !(endGroup.isValid() && !endGroup.isNull() && nr == endGroup.toInt()))
        return nr;
    // With 100 and 199 used, 199 is the end, so the start group is taken, or 100 if that is null.
    // The end group serves only when the range has no texts. The casts give null parameters a
    // type.
    return db.LoadInt(QStringLiteral("SELECT coalesce(CAST(:start_group AS integer), (SELECT t_nr FROM text0 WHERE t_nr BETWEEN :start_nr AND :end_nr "
                                     "ORDER BY 1 LIMIT 1), CAST(:end_group AS integer))"),
                      {startGroup.isValid() ? startGroup : QVariant(), startNr, endNr, endGroup.isValid() ? endGroup : QVariant()});
}

} // namespace UTranslate
