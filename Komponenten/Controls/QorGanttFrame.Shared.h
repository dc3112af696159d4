/*
 * Gives each source that includes it its own copy of the Gantt constants, name tables and small
 * conversions, since all of it sits in an unnamed namespace. Dates are doubles that count days
 * from 1899-12-30 with the time of day as the fraction; NaN stands for an unassigned date, and the
 * debug text, the date searches and the tree building treat 0 the same way. The tables are read by
 * position, so the order of their rows is part of their meaning.
 */
#pragma once
// Helpers shared by the Gantt frame, its chart control and its settings dialog
// (their sources only; not part of the package's interface).
#include "Komponenten/Controls/QorGanttFrame.h"

#include "Komponenten/Controls/QorControls.Units.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Component.h"
#include <QDate>
#include <QDateTime>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// 1910-01-01: tasks before it count as "no real date" for jumping and scrolling.
constexpr double RealDateFrom = 3654;
// The two limits seed the search for the earliest start and latest finish in the tree roll-up; a
// date equal to the upper one is later turned into "unassigned".
constexpr double CMaxDate = 99999.0;
constexpr double CMinDate = 0.0;
const QString NodeIDValue = QStringLiteral("###nodeid###");
const QString ParentIDValue = QStringLiteral("###parentid###");
const QString CRootID = QStringLiteral("0");
// Accepted as a parent by Task_Add only while an automatic tree is being gathered.
const QString CRootIDAuto = QStringLiteral("#");
constexpr int DefaultColumnWidth = 100;

// View_Select and View_Name rely on this order: 0 to 5 are chart views, 6 is the resource sheet, 7
// to 9 are the timeline units 0 to 2.
const QStringList ViewNames = {
    QStringLiteral("HourView"), QStringLiteral("DaysView"), QStringLiteral("WeeksView"),
    QStringLiteral("MonthsView"), QStringLiteral("QuartersView"), QStringLiteral("YearsView"),
    QStringLiteral("RessourceView"), QStringLiteral("TimelineView"), QStringLiteral("TimelineHourView"),
    QStringLiteral("TimelineDayView"),
};
// Timescale unit for each of the first six view names; units 1, 4 and 7 have no named view.
constexpr int ViewChartUnits[] = {0, 2, 3, 5, 6, 8};

bool Assigned(double d)
{
    return !std::isnan(d);
}

// Unassigned dates count as 0 wherever dates are compared with a limit.
double OrZero(double d)
{
    return std::isnan(d) ? 0.0 : d;
}

// Rounding down keeps the fraction positive for days before the epoch too: -1.25 becomes day -2
// plus 0.75, which is 1899-12-28 18:00. NaN must be filtered out by the caller.
QDateTime FromDayNumber(double days)
{
    const double whole = std::floor(days);
    const qint64 ms = qint64(std::llround((days - whole) * 86400000.0));
    return QDateTime(QDate(1899, 12, 30).addDays(qint64(whole)), QTime(0, 0)).addMSecs(ms);
}

double ToDayNumber(const QDateTime& at)
{
    return double(QDate(1899, 12, 30).daysTo(at.date())) + at.time().msecsSinceStartOfDay() / 86400000.0;
}

QString DebugDate(double d)
{
    if (!Assigned(d) || d == 0)
        return QStringLiteral("none");
    return FromDayNumber(d).toString(QStringLiteral("yyMMdd-HHmmss"));
}

// CRLF is reduced first so that a line break yields one mark, not two. Texts over 25 characters
// end in an ellipsis.
QString ShortText(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\n'), QChar(0x2591));
    if (s.size() > 25)
        s = s.left(25) + QChar(0x2026);
    return s;
}

// A row is found by using the column type as index, so the rows must follow the order of that
// enum.
struct ColumnKind
{
    const char* name;
    const char* chartClass;
    const char* resourceClass;
    const char* defaultCaption;
};

// Type names, the column classes of both sheets (empty: none) and the control's own
// caption for the type.
const ColumnKind ColumnKinds[] = {
    {"gctExtendetValue", "TQorGanttControlViewChartSheetColumnExtValue", "", ""},
    {"gctIndicator", "TdxGanttControlChartViewSheetIndicatorColumn", "TdxGanttControlResourceSheetIndicatorColumn", "Indikatoren"},
    {"gctName", "TdxGanttControlChartViewSheetTaskNameColumn", "TdxGanttControlResourceSheetNameColumn", "Vorgangsname"},
    {"gctMode", "TdxGanttControlChartViewSheetTaskModeColumn", "", "Vorgangsmodus"},
    {"gctDuration", "TdxGanttControlChartViewSheetDurationColumn", "", "Dauer"},
    {"gctStart", "TdxGanttControlChartViewSheetStartColumn", "", "Anfang"},
    {"gctFinish", "TdxGanttControlChartViewSheetFinishColumn", "", "Ende"},
    {"gctDateTime", "TdxGanttControlChartViewSheetDateTimeColumn", "", "Datum"},
    {"gctPredecessors", "TdxGanttControlChartViewSheetPredecessorsColumn", "", "Vorg\u00E4nger"},
    {"gctResourceName", "TdxGanttControlChartViewSheetResourceNameColumn", "", "Ressourcennamen"},
    {"gctPercentComplete", "TdxGanttControlChartViewSheetPercentCompleteColumn", "", "% abgeschlossen"},
    {"gctPopupTree", "TdxGanttControlChartViewSheetPopupTreeColumn", "", "Struktur"},
    {"gctResourceType", "", "TdxGanttControlResourceSheetTypeColumn", "Typ"},
    {"gctResourceGroup", "", "TdxGanttControlResourceSheetGroupColumn", "Gruppe"},
};

QString DefaultCaption(TGanttColumnType type)
{
    return QString::fromUtf8(ColumnKinds[type].defaultCaption);
}

// Two integers compare as 64-bit values and a floating operand makes it a comparison of doubles;
// any other pairing compares as text, so the number 5 equals the string "5".
bool SameValue(const QVariant& a, const QVariant& b)
{
    bool okA = false;
    bool okB = false;
    const auto numeric = [](const QVariant& v) {
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
            return true;
        default:
            return false;
        }
    };
    if (numeric(a) && numeric(b)) {
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double && a.typeId() != QMetaType::Float
            && b.typeId() != QMetaType::Float)
            return a.toLongLong(&okA) == b.toLongLong(&okB);
        return a.toDouble() == b.toDouble();
    }
    return a.toString() == b.toString();
}

// Searches from the end, so the last entry of a name wins. The pointer aims into the list and is
// void once the list grows or shrinks.
TGanttExtValue* FindIn(QList<TGanttExtValue>& values, const QString& name)
{
    for (qsizetype i = values.size() - 1; i >= 0; --i) {
        if (values[i].ValueGUID == name)
            return &values[i];
    }
    return nullptr;
}

// Changes a clone and leaves the caught exception as it was. Being noreturn, it can end a catch
// block in a method that must return a value.
[[noreturn]] void Reraise(const Exception& e, const QString& prefix)
{
    std::unique_ptr<Exception> copy = e.Clone();
    copy->SetMessage(prefix + e.Message());
    copy->Raise();
}

} // namespace
