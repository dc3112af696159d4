#pragma once
#include "Kambril280Export.h"
// The holidays and company vacation days of a period, with the columns the calendar groups
// and sorts by (month, month_text, year, yearmonth, yearmonth_text); rows are written to
// `feiertag`.
#include "outside/Fendril280/UTavrinClasses.h"

#include <QDate>

class KAMBRIL280_EXPORT TFeiertag : public TServSQL2
{
    Q_OBJECT

public:
    explicit TFeiertag(QObject* owner = nullptr);
    // Loads the rows from dateAnf to dateEnd, both included (the parameters date_anf and
    // date_end keep the period).
    void Search(const QDate& dateAnf, const QDate& dateEnd);
    // Loads one year.
    void SearchYear(int year);
};
