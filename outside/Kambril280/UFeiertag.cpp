#include "outside/Kambril280/UFeiertag.h"

TFeiertag::TFeiertag(QObject* owner)
    : TServSQL2(owner)
{
    // Straight from the table (not a view), so that its rows can be written by key.
    SetSql(QStringLiteral(
        "SELECT f.*, extract(month FROM f.ft_date)::integer AS month,\n"
        " tsystem.month__name(extract(month FROM f.ft_date)::integer) AS month_text,\n"
        " extract(year FROM f.ft_date)::integer AS year,\n"
        " (extract(year FROM f.ft_date) * 100 + extract(month FROM f.ft_date))::integer AS yearmonth,\n"
        " (extract(year FROM f.ft_date)::integer || ' ' || tsystem.month__name(extract(month FROM f.ft_date)::integer))::varchar AS yearmonth_text\n"
        "FROM feiertag f WHERE f.ft_date BETWEEN :date_anf AND :date_end ORDER BY f.ft_date, f.ft_id"));
    FSetSqlTable(QStringLiteral("feiertag"));
    _RefreshAfterPost = true; // the computed columns are the server's
}

void TFeiertag::Search(const QDate& dateAnf, const QDate& dateEnd)
{
    Close();
    ParamByName(QStringLiteral("date_anf")).SetValue(dateAnf);
    ParamByName(QStringLiteral("date_end")).SetValue(dateEnd);
    OpenTable();
}

void TFeiertag::SearchYear(int year)
{
    Search(QDate(year, 1, 1), QDate(year, 12, 31));
}
