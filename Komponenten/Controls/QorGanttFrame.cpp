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
constexpr double CMaxDate = 99999.0;
constexpr double CMinDate = 0.0;
const QString NodeIDValue = QStringLiteral("###nodeid###");
const QString ParentIDValue = QStringLiteral("###parentid###");
const QString CRootID = QStringLiteral("0");
const QString CRootIDAuto = QStringLiteral("#");
constexpr int DefaultColumnWidth = 100;

const QStringList ViewNames = {
    QStringLiteral("HourView"), QStringLiteral("DaysView"), QStringLiteral("WeeksView"),
    QStringLiteral("MonthsView"), QStringLiteral("QuartersView"), QStringLiteral("YearsView"),
    QStringLiteral("RessourceView"), QStringLiteral("TimelineView"), QStringLiteral("TimelineHourView"),
    QStringLiteral("TimelineDayView"),
};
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

QString ShortText(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\n'), QChar(0x2591));
    if (s.size() > 25)
        s = s.left(25) + QChar(0x2026);
    return s;
}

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

TGanttExtValue* FindIn(QList<TGanttExtValue>& values, const QString& name)
{
    for (qsizetype i = values.size() - 1; i >= 0; --i) {
        if (values[i].ValueGUID == name)
            return &values[i];
    }
    return nullptr;
}

[[noreturn]] void Reraise(const Exception& e, const QString& prefix)
{
    std::unique_ptr<Exception> copy = e.Clone();
    copy->SetMessage(prefix + e.Message());
    copy->Raise();
}

} // namespace

TGanttExtValue* TGanttTask::FindValue(const QString& name)
{
    return FindIn(Values, name);
}

TGanttExtValue* TGanttResource::FindValue(const QString& name)
{
    return FindIn(Values, name);
}

// --- TQorGanttControl -----------------------------------------------------------------

TQorGanttControl::TQorGanttControl(TGanttFrame* frame, QWidget* parent)
    : QAbstractScrollArea(parent), FFrame(frame)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    horizontalScrollBar()->setRange(0, 0);
}

double TQorGanttControl::UnitDays(int unit)
{
    static const double days[] = {1.0 / 24, 0.25, 1, 7, 10, 30.4375, 91.3125, 182.625, 365.25};
    return days[qBound(0, unit, 8)];
}

void TQorGanttControl::SetFocusedRow(int row)
{
    if (row == FFocusedRow)
        return;
    FFocusedRow = row;
    viewport()->update();
    FFrame->FocusedRowChanged();
}

void TQorGanttControl::SetFirstVisible(double date)
{
    FFirstVisible = date;
    viewport()->update();
}

double TQorGanttControl::LastVisible() const
{
    const int chartWidth = qMax(0, viewport()->width() - FFrame->ColumnSheetWidth());
    return FFirstVisible + double(chartWidth) / UnitPixels() * UnitDays(FFrame->TimescaleUnit());
}

void TQorGanttControl::UpdateScrollRange()
{
    const int rows = FFrame->ActiveView() == gvResourceSheet ? int(FFrame->Resources().size()) : FFrame->TaskCount();
    const int visible = qMax(1, (viewport()->height() - RowHeight()) / RowHeight());
    verticalScrollBar()->setRange(0, qMax(0, rows - visible));
    verticalScrollBar()->setPageStep(visible);
    viewport()->update();
}

int TQorGanttControl::XOf(double date, int chartLeft) const
{
    const double units = (date - FFirstVisible) / UnitDays(FFrame->TimescaleUnit());
    return chartLeft + int(std::lround(units * UnitPixels()));
}

QString TQorGanttControl::CellText(const TGanttTask& task, const TGanttColumn& column) const
{
    const auto date = [](double d) {
        return Assigned(d) ? FromDayNumber(d).toString(QStringLiteral("dd.MM.yy HH:mm")) : QString();
    };
    switch (column.Type) {
    case gctExtendetValue: {
        auto* value = const_cast<TGanttTask&>(task).FindValue(column.Caption);
        return value ? value->Value.toString() : QString();
    }
    case gctName: return task.Name;
    case gctStart: return date(task.Start);
    case gctFinish: return date(task.Finish);
    case gctDuration:
        return (Assigned(task.Start) && Assigned(task.Finish)) ? QString::number(task.Finish - task.Start, 'f', 2) : QString();
    case gctPercentComplete: return QString::number(task.PercentComplete) + QLatin1Char('%');
    case gctResourceName: return FFrame->Task_Resource_Get(task.GUID);
    case gctPredecessors: {
        QStringList uids;
        for (const TGanttLink& l : task.Predecessors)
            uids << QString::number(l.PredecessorUID);
        return uids.join(QLatin1Char(';'));
    }
    default: return {};
    }
}

void TQorGanttControl::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    switch (FFrame->ActiveView()) {
    case gvChart: PaintChart(p, viewport()->rect()); break;
    case gvResourceSheet: PaintResourceSheet(p, viewport()->rect()); break;
    case gvTimeline: PaintTimeline(p, viewport()->rect()); break;
    }
}

void TQorGanttControl::PaintChart(QPainter& p, const QRect& area)
{
    const int rh = RowHeight();
    const int sheet = qMin(FFrame->ColumnSheetWidth(), area.width());
    const int first = verticalScrollBar()->value();
    const int rows = qMax(0, (area.height() - rh) / rh + 1);
    const int unit = FFrame->TimescaleUnit();

    // Header: column captions and the timescale.
    PaintSheetHeader(p, area.width());
    for (double d = TimescaleTick(unit, FFirstVisible); XOf(d, sheet) < area.width(); d = NextTimescaleTick(unit, d)) {
        const int tx = XOf(d, sheet);
        const int next = XOf(NextTimescaleTick(unit, d), sheet);
        if (next <= sheet)
            continue;
        p.setPen(QColor(0xD0, 0xD0, 0xD0));
        if (tx >= sheet)
            p.drawLine(tx, 0, tx, area.height());
        p.setPen(Qt::black);
        p.save();
        // Each caption stays inside its own cell, shortened when the full one does not fit.
        const QRect cell = QRect(tx + 2, 0, next - tx - 2, rh).intersected(QRect(sheet, 0, area.width() - sheet, rh));
        p.setClipRect(cell);
        p.drawText(QRect(tx + 2, 0, next - tx - 2, rh), Qt::AlignVCenter | Qt::AlignLeft,
                   FittedTimescaleLabel(unit, d, next - tx, p.fontMetrics()));
        p.restore();
    }

    // Rows: the sheet's cells, then the bars in the chart area, then the links; each part
    // under one clip, and cell texts laid out once and kept while they are shown.
    const int visibleRows = qMax(0, qMin(rows, FFrame->TaskCount() - first));
    const QFontMetrics metrics = p.fontMetrics();
    const int textTop = (rh - metrics.height()) / 2;
    p.setClipRect(QRect(0, rh, sheet, area.height() - rh));
    for (int r = 0; r < visibleRows; ++r) {
        const int index = first + r;
        const TGanttTask& task = *FFrame->TaskAt(index);
        const int y = rh + r * rh;
        if (index == FFocusedRow)
            p.fillRect(QRect(0, y, sheet, rh), QColor(0xCC, 0xE0, 0xFF));
        p.setPen(QColor(0xD0, 0xD0, 0xD0));
        p.drawLine(0, y + rh - 1, sheet - 1, y + rh - 1);
        p.drawLine(FFrame->RowHeaderWidth(), y, FFrame->RowHeaderWidth(), y + rh - 1);
        int cx = SheetColumnsLeft();
        p.setPen(Qt::black);
        for (const auto& c : FFrame->ChartColumns()) {
            if (!c->Visible)
                continue;
            const int indent = c->Type == gctName ? (task.OutlineLevel - 1) * 12 : 0;
            const int width = c->Width - 4 - indent;
            if (width > 0) {
                const QString text = CellText(task, *c);
                if (!text.isEmpty())
                    p.drawStaticText(cx + 2 + indent, y + textTop, CellStaticText(text, width, p.font(), metrics));
            }
            cx += c->Width;
        }
    }
    p.setClipRect(QRect(sheet, rh, area.width() - sheet, area.height() - rh));
    for (int r = 0; r < visibleRows; ++r) {
        const TGanttTask& task = *FFrame->TaskAt(first + r);
        if (task.Blank || !Assigned(task.Start))
            continue;
        const int y = rh + r * rh;
        const int x1 = XOf(task.Start, sheet);
        const QColor colour = task.Color == clDefault ? QColor(0x4F, 0x81, 0xBD) : Graphics::ToQColor(task.Color);
        if (task.Milestone) {
            const int cy = y + rh / 2;
            const QPolygon diamond({QPoint(x1, cy - 6), QPoint(x1 + 6, cy), QPoint(x1, cy + 6), QPoint(x1 - 6, cy)});
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawPolygon(diamond);
        } else {
            const int x2 = BarRect(task, r, sheet).right() + 1;
            if (task.Summary) {
                p.fillRect(QRect(x1, y + 4, x2 - x1, 5), Qt::black);
            } else {
                p.fillRect(QRect(x1, y + 4, x2 - x1, rh - 8), colour);
                if (task.PercentComplete > 0)
                    p.fillRect(QRect(x1, y + rh / 2 - 1, (x2 - x1) * qMin(task.PercentComplete, 100) / 100, 3),
                               colour.darker(160));
            }
        }
    }

    // Finish-to-start links, after all bars so that no bar hides a line: from the
    // predecessor's end to the successor's start, ending in an arrowhead at the bar.
    p.save();
    p.setClipRect(QRect(sheet, rh, area.width() - sheet, area.height() - rh));
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Qt::darkGray);
    for (int r = 0; r < visibleRows; ++r) {
        const TGanttTask& task = *FFrame->TaskAt(first + r);
        if (task.Blank || !Assigned(task.Start) || task.Predecessors.empty())
            continue;
        const int y = rh + r * rh;
        const int x1 = XOf(task.Start, sheet) - (task.Milestone ? 6 : 0);
        for (const TGanttLink& link : task.Predecessors) {
            const TGanttTask* from = FFrame->Task_Find_ByUID(link.PredecessorUID);
            if (!from || !Assigned(from->Start))
                continue;
            const int fromRow = FFrame->IndexOfTask(from) - first;
            const int fy = rh + fromRow * rh + rh / 2;
            const int fx = XOf(from->Milestone || !Assigned(from->Finish) ? from->Start : from->Finish, sheet)
                           + (from->Milestone ? 6 : 0);
            p.drawPolyline(LinkRoute(QPoint(fx, fy), QPoint(x1, y + rh / 2), y, rh));
            p.drawPolygon(LinkArrowHead(QPoint(x1, y + rh / 2)));
        }
    }
    p.restore();
}

const QStaticText& TQorGanttControl::CellStaticText(const QString& text, int width, const QFont& font,
                                                   const QFontMetrics& metrics) const
{
    if (font != FTextCacheFont || FTextCache.size() > 8192) {
        FTextCache.clear();
        FTextCacheFont = font;
    }
    const QString key = QString::number(width) + QLatin1Char('\x1f') + text;
    auto it = FTextCache.find(key);
    if (it == FTextCache.end()) {
        // Text from data is shown as it stands, cut with an ellipsis to its cell.
        QStaticText shown(metrics.elidedText(text, Qt::ElideRight, width));
        shown.setTextFormat(Qt::PlainText);
        shown.setPerformanceHint(QStaticText::AggressiveCaching);
        shown.prepare(QTransform(), font);
        it = FTextCache.insert(key, shown);
    }
    return *it;
}

QPolygon TQorGanttControl::LinkRoute(const QPoint& from, const QPoint& to, int toRowTop, int rowHeight)
{
    const int elbow = from.x() + LinkStub;
    const int head = to.x() - LinkArrowLength;
    if (head >= elbow) // room: right, down (or up) beside the successor, right into the head
        return QPolygon({from, QPoint(elbow, from.y()), QPoint(elbow, to.y()), QPoint(head, to.y())});
    // The successor starts before the predecessor ends: round along the row border above
    // (or below) the successor's bar, back left of its start, then into the head.
    const int border = to.y() >= from.y() ? toRowTop : toRowTop + rowHeight - 1;
    const int before = head - LinkStub;
    return QPolygon({from, QPoint(elbow, from.y()), QPoint(elbow, border), QPoint(before, border), QPoint(before, to.y()),
                     QPoint(head, to.y())});
}

QPolygon TQorGanttControl::LinkArrowHead(const QPoint& tip)
{
    const QPoint at(tip.x() - 1, tip.y());
    return QPolygon({at, QPoint(at.x() - LinkArrowLength, at.y() - 3), QPoint(at.x() - LinkArrowLength, at.y() + 3)});
}

QString TQorGanttControl::FittedTimescaleLabel(int unit, double tick, int cellWidth, const QFontMetrics& metrics)
{
    const QString full = TimescaleLabel(unit, tick);
    const QDateTime at = FromDayNumber(tick);
    const QDate d = at.date();
    QStringList candidates{full};
    switch (qBound(0, unit, 8)) {
    case 0:
    case 1: candidates << at.toString(QStringLiteral("HH")); break;
    case 2: candidates << d.toString(QStringLiteral("dd.")) << d.toString(QStringLiteral("d")); break;
    case 3: candidates << QString::number(d.weekNumber()); break;
    case 4: candidates << d.toString(QStringLiteral("dd.")); break;
    case 5: candidates << full.section(QLatin1Char(' '), 0, 0) << QString::number(d.month()); break;
    case 6:
    case 7: candidates << full.section(QLatin1Char(' '), 0, 0); break;
    default: candidates << d.toString(QStringLiteral("yy")); break;
    }
    // A gap to the next cell's caption stays free.
    for (const QString& text : std::as_const(candidates))
        if (metrics.horizontalAdvance(text) + TimescaleGap <= cellWidth)
            return text;
    return {};
}

void TQorGanttControl::PaintResourceSheet(QPainter& p, const QRect& area)
{
    const int rh = RowHeight();
    PaintSheetHeader(p, area.width());
    const int first = verticalScrollBar()->value();
    const auto& resources = FFrame->Resources();
    for (int r = 0; rh + r * rh < area.height() && first + r < int(resources.size()); ++r) {
        const TGanttResource& res = *resources[size_t(first + r)];
        if (first + r == FResourceFocusedRow)
            p.fillRect(QRect(0, rh + r * rh, area.width(), rh), QColor(0xCC, 0xE0, 0xFF));
        int cx = SheetColumnsLeft();
        for (const auto& c : FFrame->ResourceColumns()) {
            if (!c->Visible)
                continue;
            const QString text = c->Type == gctName ? res.Name : QString();
            p.drawText(QRect(cx + 2, rh + r * rh, c->Width - 4, rh), Qt::AlignVCenter | Qt::AlignLeft, text);
            cx += c->Width;
        }
    }
}

void TQorGanttControl::PaintTimeline(QPainter& p, const QRect& area)
{
    const int rh = RowHeight();
    p.fillRect(QRect(0, rh, area.width(), rh * 2), QColor(0xE8, 0xEE, 0xF7));
    for (const auto& t : FFrame->Tasks()) {
        if (!t->ShowOnTimeline || t->Blank || !Assigned(t->Start))
            continue;
        const int x1 = XOf(t->Start, 0);
        const int x2 = qMax(x1 + 1, XOf(OrZero(t->Finish), 0));
        if (x2 < 0 || x1 > area.width())
            continue;
        p.fillRect(QRect(x1, rh + 4, x2 - x1, rh * 2 - 8),
                   t->Color == clDefault ? QColor(0x4F, 0x81, 0xBD) : Graphics::ToQColor(t->Color));
    }
}

void TQorGanttControl::keyPressEvent(QKeyEvent* event)
{
    // Insert and Delete would add or remove tasks in the control: the display is read-only.
    if (event->key() == Qt::Key_Insert || event->key() == Qt::Key_Delete) {
        event->accept();
        return;
    }
    const int rows = FFrame->TaskCount();
    if (event->key() == Qt::Key_Down && FFocusedRow + 1 < rows) {
        SetFocusedRow(FFocusedRow + 1);
        return;
    }
    if (event->key() == Qt::Key_Up && FFocusedRow > 0) {
        SetFocusedRow(FFocusedRow - 1);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TQorGanttControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const TGanttHit hit = HitTestAt(pos);
    if (event->button() == Qt::RightButton && FFrame->Popup()) {
        FFrame->Popup()->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton && CanStartDragAndDrop(pos)) {
        FDrag = hit;
        return;
    }
    if (event->button() == Qt::LeftButton && hit.Area == TGanttHitArea::Corner) {
        QuickCustomizationMenu()->popup(event->globalPosition().toPoint());
        return;
    }
    if (FFrame->ActiveView() == gvResourceSheet) {
        if (hit.Row >= 0 && hit.Row < int(FFrame->Resources().size()))
            SetResourceFocusedRow(hit.Row);
        return;
    }
    if (FFrame->ActiveView() != gvChart)
        return;
    const bool onChart = hit.Area == TGanttHitArea::ChartArea || hit.Area == TGanttHitArea::TaskBar;
    const bool onRowHeader = hit.Area == TGanttHitArea::RowHeader || hit.Area == TGanttHitArea::RowBorder;
    if (hit.Row >= 0 && hit.Row < FFrame->TaskCount() && (onChart || onRowHeader || hit.Area == TGanttHitArea::SheetCell))
        SetFocusedRow(hit.Row);
    // A click on a row header or into the chart brings a focused task whose bar lies
    // outside the visible span into view.
    if ((onChart || onRowHeader) && FFocusedRow >= 0 && FFocusedRow < FFrame->TaskCount()) {
        const TGanttTask& t = *FFrame->TaskAt(FFocusedRow);
        if (Assigned(t.Start) && t.Start > RealDateFrom
            && (LastVisible() < t.Start || FFirstVisible > OrZero(Assigned(t.Finish) ? t.Finish : t.Start)))
            SetFirstVisible(t.Start);
    }
}

void TQorGanttControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (FDrag.Area == TGanttHitArea::Splitter) {
        FFrame->ColumnSheet_Width_Set(qBound(FFrame->RowHeaderWidth() + 1, pos.x(), qMax(FFrame->RowHeaderWidth() + 1, viewport()->width() - 10)));
        return;
    }
    if (FDrag.Area == TGanttHitArea::HeaderGrip) {
        const auto& columns = ActiveColumns();
        if (FDrag.Column >= 0 && FDrag.Column < int(columns.size())) {
            int left = SheetColumnsLeft();
            for (int i = 0; i < FDrag.Column; ++i)
                left += columns[size_t(i)]->Visible ? columns[size_t(i)]->Width : 0;
            FFrame->Column_Width_Set(columns[size_t(FDrag.Column)].get(), pos.x() - left);
        }
        return;
    }
    viewport()->setCursor(GetCurrentCursor(pos));
}

void TQorGanttControl::mouseReleaseEvent(QMouseEvent* event)
{
    FDrag = {};
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TQorGanttControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const TGanttHit hit = HitTestAt(event->position().toPoint());
    if (FFrame->ActiveView() == gvChart && hit.Row >= 0 && hit.Row < FFrame->TaskCount())
        FFrame->ShowTaskInformation(FFrame->TaskAt(hit.Row));
}

double TQorGanttControl::TimescaleTick(int unit, double date)
{
    const QDateTime at = FromDayNumber(date);
    const QDate day = at.date();
    QDateTime tick;
    switch (qBound(0, unit, 8)) {
    case 0: tick = QDateTime(day, QTime(at.time().hour(), 0)); break;
    case 1: tick = QDateTime(day, QTime(at.time().hour() / 6 * 6, 0)); break;
    case 2: tick = QDateTime(day, QTime(0, 0)); break;
    case 3: tick = QDateTime(day.addDays(1 - day.dayOfWeek()), QTime(0, 0)); break;
    case 4: tick = QDateTime(QDate(day.year(), day.month(), day.day() >= 21 ? 21 : day.day() >= 11 ? 11 : 1), QTime(0, 0)); break;
    case 5: tick = QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0)); break;
    case 6: tick = QDateTime(QDate(day.year(), (day.month() - 1) / 3 * 3 + 1, 1), QTime(0, 0)); break;
    case 7: tick = QDateTime(QDate(day.year(), day.month() <= 6 ? 1 : 7, 1), QTime(0, 0)); break;
    default: tick = QDateTime(QDate(day.year(), 1, 1), QTime(0, 0)); break;
    }
    return ToDayNumber(tick);
}

double TQorGanttControl::NextTimescaleTick(int unit, double tick)
{
    const QDateTime at = FromDayNumber(tick);
    switch (qBound(0, unit, 8)) {
    case 0: return ToDayNumber(at.addSecs(3600));
    case 1: return ToDayNumber(at.addSecs(6 * 3600));
    case 2: return ToDayNumber(at.addDays(1));
    case 3: return ToDayNumber(at.addDays(7));
    case 4: {
        const QDate d = at.date();
        return ToDayNumber(QDateTime(d.day() >= 21 ? QDate(d.year(), d.month(), 1).addMonths(1)
                                                  : QDate(d.year(), d.month(), d.day() >= 11 ? 21 : 11),
                                     QTime(0, 0)));
    }
    case 5: return ToDayNumber(at.addMonths(1));
    case 6: return ToDayNumber(at.addMonths(3));
    case 7: return ToDayNumber(at.addMonths(6));
    default: return ToDayNumber(at.addYears(1));
    }
}

QString TQorGanttControl::TimescaleLabel(int unit, double tick)
{
    static const char* const days[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    static const char* const months[] = {"Jan", "Feb", "M\u00E4r", "Apr", "Mai", "Jun",
                                         "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    const QDateTime at = FromDayNumber(tick);
    const QDate d = at.date();
    switch (qBound(0, unit, 8)) {
    case 0:
    case 1: return at.toString(QStringLiteral("HH:mm"));
    case 2: return QString::fromLatin1(days[d.dayOfWeek() - 1]) + d.toString(QStringLiteral(" dd."));
    case 3: return QStringLiteral("KW %1").arg(d.weekNumber());
    case 4: return d.toString(QStringLiteral("dd.MM."));
    case 5: return QString::fromUtf8(months[d.month() - 1]) + d.toString(QStringLiteral(" yy"));
    case 6: return QStringLiteral("Q%1 %2").arg((d.month() - 1) / 3 + 1).arg(d.year());
    case 7: return QStringLiteral("H%1 %2").arg(d.month() <= 6 ? 1 : 2).arg(d.year());
    default: return QString::number(d.year());
    }
}

int TQorGanttControl::SheetColumnsLeft() const
{
    return FFrame->RowHeaderWidth() + 1;
}

const std::vector<std::unique_ptr<TGanttColumn>>& TQorGanttControl::ActiveColumns() const
{
    return FFrame->ActiveView() == gvResourceSheet ? FFrame->ResourceColumns() : FFrame->ChartColumns();
}

void TQorGanttControl::PaintSheetHeader(QPainter& p, int width)
{
    const int rh = RowHeight();
    p.fillRect(QRect(0, 0, width, rh), QColor(0xF0, 0xF0, 0xF0));
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    // The corner cell opens the quick column customisation: a small list mark.
    for (int i = 0; i < 3; ++i)
        p.drawLine(FFrame->RowHeaderWidth() / 2 - 5, 6 + i * 4, FFrame->RowHeaderWidth() / 2 + 5, 6 + i * 4);
    int x = SheetColumnsLeft();
    p.drawLine(x - 1, 0, x - 1, rh - 1);
    for (const auto& c : ActiveColumns()) {
        if (!c->Visible)
            continue;
        p.setPen(Qt::black);
        p.drawText(QRect(x + 2, 0, c->Width - 4, rh), Qt::AlignVCenter | Qt::AlignLeft, c->Caption);
        x += c->Width;
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        p.drawLine(x - 1, 0, x - 1, rh - 1);
    }
    p.setPen(Qt::black);
}

QRect TQorGanttControl::BarRect(const TGanttTask& task, int visibleRow, int chartLeft) const
{
    if (task.Blank || !Assigned(task.Start))
        return {};
    const int rh = RowHeight();
    const int y = rh + visibleRow * rh;
    const int x1 = XOf(task.Start, chartLeft);
    if (task.Milestone)
        return QRect(x1 - 6, y + rh / 2 - 6, 13, 13);
    const int x2 = qMax(x1 + 1, XOf(OrZero(task.Finish), chartLeft));
    return QRect(x1, y + 4, x2 - x1, rh - 8);
}

TGanttHit TQorGanttControl::HitTestAt(const QPoint& pos) const
{
    TGanttHit hit;
    const TGanttView view = FFrame->ActiveView();
    if (view == gvTimeline || !viewport()->rect().contains(pos))
        return hit;
    const int rh = RowHeight();
    const int sheet = view == gvChart ? qMin(FFrame->ColumnSheetWidth(), viewport()->width()) : viewport()->width();
    constexpr int grip = 3;
    // The splitter takes the first pixels right of the sheet, a column's grip the last
    // pixels of the column, so the last column stays sizable next to the splitter.
    if (view == gvChart && pos.x() >= sheet && pos.x() < sheet + grip)
        return {TGanttHitArea::Splitter, -1, -1};
    if (pos.x() >= sheet) {
        if (pos.y() < rh)
            return {TGanttHitArea::Timescale, -1, -1};
        hit.Area = TGanttHitArea::ChartArea;
        hit.Row = verticalScrollBar()->value() + (pos.y() - rh) / rh;
        if (hit.Row < FFrame->TaskCount()
            && BarRect(*FFrame->TaskAt(hit.Row), hit.Row - verticalScrollBar()->value(), sheet).contains(pos))
            hit.Area = TGanttHitArea::TaskBar;
        return hit;
    }
    const bool header = pos.y() < rh;
    if (!header)
        hit.Row = verticalScrollBar()->value() + (pos.y() - rh) / rh;
    if (pos.x() < SheetColumnsLeft()) {
        if (header)
            return {TGanttHitArea::Corner, -1, -1};
        const int inRow = (pos.y() - rh) % rh;
        hit.Area = (inRow <= 1 || inRow >= rh - 2) ? TGanttHitArea::RowBorder : TGanttHitArea::RowHeader;
        return hit;
    }
    int x = SheetColumnsLeft();
    const auto& columns = ActiveColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i]->Visible)
            continue;
        const int right = x + columns[i]->Width;
        if (header && pos.x() >= right - grip && pos.x() < right)
            return {TGanttHitArea::HeaderGrip, -1, int(i)};
        if (pos.x() < right) {
            hit.Area = header ? TGanttHitArea::ColumnHeader : TGanttHitArea::SheetCell;
            hit.Column = int(i);
            return hit;
        }
        x = right;
    }
    return hit;
}

Qt::CursorShape TQorGanttControl::InheritedCursor(const TGanttHit& hit) const
{
    switch (hit.Area) {
    case TGanttHitArea::TaskBar: return Qt::SizeAllCursor;
    case TGanttHitArea::Splitter:
    case TGanttHitArea::HeaderGrip: return Qt::SplitHCursor;
    case TGanttHitArea::RowBorder: return Qt::SplitVCursor;
    case TGanttHitArea::SheetCell: return Qt::IBeamCursor;
    default: return Qt::ArrowCursor;
    }
}

Qt::CursorShape TQorGanttControl::GetCurrentCursor(const QPoint& pos) const
{
    const TGanttHit hit = HitTestAt(pos);
    const Qt::CursorShape inherited = InheritedCursor(hit);
    if (inherited == Qt::ArrowCursor)
        return inherited;
    switch (hit.Area) {
    case TGanttHitArea::TaskBar: return Qt::WhatsThisCursor;
    case TGanttHitArea::Splitter:
    case TGanttHitArea::HeaderGrip:
    case TGanttHitArea::ColumnHeader: return inherited;
    default: return Qt::ArrowCursor;
    }
}

bool TQorGanttControl::CanStartDragAndDrop(const QPoint& pos) const
{
    switch (HitTestAt(pos).Area) {
    case TGanttHitArea::Splitter:
    case TGanttHitArea::HeaderGrip:
    case TGanttHitArea::ColumnHeader: return true;
    default: return false;
    }
}

QMenu* TQorGanttControl::QuickCustomizationMenu()
{
    if (!FQuickMenu) {
        FQuickMenu = new QMenu(this);
        FQuickMenu->setObjectName(QStringLiteral("QuickCustomization"));
    }
    FQuickMenu->clear();
    for (const auto& c : ActiveColumns()) {
        TGanttColumn* column = c.get();
        QAction* action = FQuickMenu->addAction(column->Caption.isEmpty() ? column->ClassName : column->Caption);
        action->setCheckable(true);
        action->setChecked(column->Visible);
        connect(action, &QAction::toggled, this, [this, column](bool on) {
            column->Visible = on;
            FFrame->Refresh();
        });
    }
    return FQuickMenu;
}

void TQorGanttControl::ClearQuickCustomizationMenu()
{
    if (FQuickMenu) {
        FQuickMenu->hide();
        FQuickMenu->clear();
    }
}

void TQorGanttControl::SetResourceFocusedRow(int row)
{
    if (row == FResourceFocusedRow)
        return;
    FResourceFocusedRow = row;
    viewport()->update();
    FFrame->FocusedRowChanged();
}

void TQorGanttControl::scrollContentsBy(int, int)
{
    viewport()->update();
}

void TQorGanttControl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

// --- TGanttFrame: creation ------------------------------------------------------------

TGanttFrame::TGanttFrame(QObject* owner, QWidget* parent)
    : TFrame(owner, parent)
{
    try {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("Panel1"));
        panel->setFixedHeight(23);
        auto* buttons = new QHBoxLayout(panel);
        buttons->setContentsMargins(0, 0, 0, 0);
        const auto button = [&](const char* name, const QString& caption, std::function<void()> action) {
            auto* b = new QToolButton(panel);
            b->setObjectName(QString::fromLatin1(name));
            b->setText(caption);
            b->setAutoRaise(true);
            connect(b, &QToolButton::clicked, this, [action] { action(); });
            buttons->addWidget(b);
            return b;
        };
        // German captions like the rest of the frame; the object names stay.
        button("btViewSettings", QStringLiteral("Einstellungen"), [this] { Settings_Show(); });
        FBtViewMode = button("btViewMode", QStringLiteral("Ansicht"), [this] { View_Select(View_Name() + QLatin1Char('+')); });
        button("btZoomOut", QStringLiteral("-"), [this] { ZoomOut(); });
        button("btZoomIn", QStringLiteral("+"), [this] { ZoomIn(); });
        button("btGanttClear", QStringLiteral("Leeren"), [this] { Task_Clear(); });
        button("btGanttDebug", QStringLiteral("Debug"), [this] { TavrinUtils::RaiseInformation(GetDebugText()); })
            ->setVisible(false);
        buttons->addStretch();
        layout->addWidget(panel);

        FGantt = new TQorGanttControl(this, this);
        FGantt->setObjectName(QStringLiteral("Gantt"));
        layout->addWidget(FGantt);

        FPopup = new QMenu(this);
        FPopup->setObjectName(QStringLiteral("GantPopup"));
        FPopup->addAction(QStringLiteral("zum Ersten springen"), this, [this] { JumpFirst(); })
            ->setObjectName(QStringLiteral("miJumpFirst"));
        FPopup->addAction(QStringLiteral("zum Letzten springen"), this, [this] { JumpLast(); })
            ->setObjectName(QStringLiteral("miJumpLast"));

        Column_Reset(grcDefault);
    } catch (const Exception& e) {
        Reraise(e, QStringLiteral("TGanttFrame.Create\n"));
    }
}

TGanttFrame::~TGanttFrame()
{
    Components::IncludeState(this, Components::csDestroying);
    FTasks.clear();
    FTaskByID.clear();
    FTaskByUID.clear();
}

// --- columns --------------------------------------------------------------------------

QString TGanttFrame::ColumnTypeName(TGanttColumnType type)
{
    return QString::fromLatin1(ColumnKinds[type].name);
}

TGanttColumn* TGanttFrame::Column_Find_ByName(const QString& colName)
{
    for (const Columns* sheet : {&FChartColumns, &FResourceColumns}) {
        for (auto it = sheet->rbegin(); it != sheet->rend(); ++it) {
            if ((*it)->Caption.compare(colName, Qt::CaseInsensitive) == 0)
                return it->get();
        }
    }
    return nullptr;
}

TGanttColumn* TGanttFrame::Column_Find_ByType(TGanttColumnType colType)
{
    for (const Columns* sheet : {&FChartColumns, &FResourceColumns}) {
        for (auto it = sheet->rbegin(); it != sheet->rend(); ++it) {
            if ((*it)->Type == colType)
                return it->get();
        }
    }
    return nullptr;
}

TGanttColumn* TGanttFrame::Column_Add(const QString& colName, TGanttColumnType colType, int width)
{
    if (Column_Find_ByName(colName))
        throw EGanttError(QStringLiteral("TGanttFrame.Column_Add: Column \"%1\" already exists").arg(colName));
    if (colType != gctExtendetValue && Column_Find_ByType(colType))
        throw EGanttError(QStringLiteral("TGanttFrame.Column_Add: Column %1 already exists").arg(ColumnTypeName(colType)));
    if (colType == gctIndicator || colType == gctMode) {
        if (width == -1)
            width = -35;
        else if (width == 0 || width == 1)
            width = 35;
    }
    const bool visible = width > 0;
    const int magnitude = std::abs(width);
    const int columnWidth = magnitude > 1 ? magnitude : DefaultColumnWidth;
    TGanttColumn* result = nullptr;
    const auto add = [&](Columns& sheet, const char* className) {
        if (!*className)
            return static_cast<TGanttColumn*>(nullptr);
        auto column = std::make_unique<TGanttColumn>();
        column->Caption = colName;
        column->Type = colType;
        column->Width = columnWidth;
        column->Visible = visible;
        column->ClassName = QString::fromLatin1(className);
        sheet.push_back(std::move(column));
        return sheet.back().get();
    };
    TGanttColumn* chart = add(FChartColumns, ColumnKinds[colType].chartClass);
    TGanttColumn* resource = add(FResourceColumns, ColumnKinds[colType].resourceClass);
    result = chart ? chart : resource;
    Repaint();
    return result;
}

void TGanttFrame::Column_Width_Set(TGanttColumn* column, int width)
{
    if (!column)
        return;
    column->Width = qMax(10, width);
    Repaint();
}

void TGanttFrame::RemoveAllColumns()
{
    if (FGantt)
        FGantt->ClearQuickCustomizationMenu();
    FChartColumns.clear();
    FResourceColumns.clear();
}

void TGanttFrame::AddSystemDefaultColumns()
{
    for (TGanttColumnType type : {gctIndicator, gctMode, gctName, gctDuration, gctStart, gctFinish, gctPredecessors,
                                  gctResourceName, gctResourceType, gctResourceGroup})
        Column_Add(DefaultCaption(type), type, type == gctIndicator || type == gctMode ? 35 : DefaultColumnWidth);
}

void TGanttFrame::Column_Reset(TGanttResetColumns reset)
{
    RemoveAllColumns();
    switch (reset) {
    case grcNone:
        break;
    case grcPlantafel: {
        FRowHeaderWidth = 35;
        const struct { QString caption; TGanttColumnType type; int width; } columns[] = {
            {QStringLiteral("GandID"), gctExtendetValue, -1},
            {DefaultCaption(gctIndicator), gctIndicator, -1},
            {DefaultCaption(gctMode), gctMode, -1},
            {QStringLiteral("Arbeitspaket"), gctExtendetValue, 110},
            {QStringLiteral("Caption"), gctName, 350},
            {DefaultCaption(gctResourceName), gctResourceName, 100},
            {QStringLiteral("AT"), gctStart, 105},
            {QStringLiteral("ET"), gctFinish, 105},
            {QStringLiteral("Kapaz"), gctExtendetValue, -35},
            {QStringLiteral("Dauer"), gctDuration, -80},
            {QStringLiteral("Status"), gctExtendetValue, -35},
            {QStringLiteral("AG-Typ"), gctExtendetValue, -20},
            {QStringLiteral("Zust\u00E4ndig"), gctExtendetValue, -35},
            {QStringLiteral("AP-AG"), gctExtendetValue, -1},
            {DefaultCaption(gctPredecessors), gctPredecessors, -1},
            {DefaultCaption(gctPercentComplete), gctPercentComplete, -1},
            {DefaultCaption(gctResourceType), gctResourceType, -1},
            {DefaultCaption(gctResourceGroup), gctResourceGroup, -1},
        };
        for (const auto& c : columns)
            Column_Add(c.caption, c.type, c.width);
        ColumnSheet_Width_Set(495);
        break;
    }
    case grcDefault:
        Column_Add(DefaultCaption(gctIndicator), gctIndicator, -35);
        Column_Add(QStringLiteral("Mode"), gctMode, -35);
        Column_Add(QStringLiteral("Name"), gctName, 150);
        ColumnSheet_Width_Set(0);
        break;
    case grcSystemDefault:
        AddSystemDefaultColumns();
        ColumnSheet_Width_Set(200);
        break;
    }
    Repaint();
}

void TGanttFrame::ColumnSheet_Width_Set(int width)
{
    if (width <= 0) {
        width = FRowHeaderWidth + 1;
        for (const auto& c : FChartColumns) {
            if (c->Visible)
                width += c->Width;
        }
    }
    FSheetWidth = width;
    Repaint();
}

// --- custom values --------------------------------------------------------------------

void TGanttFrame::CustomValue_Register(const QString& valueName, bool registerOnRessources, bool clearBeforeAdd)
{
    if (clearBeforeAdd)
        FAttributes.clear();
    const int level = registerOnRessources ? GanttLevelResource : GanttLevelTask;
    if (valueName.isEmpty())
        return;
    for (const TGanttAttribute& a : FAttributes) {
        if (a.Level == level && a.FieldName == valueName)
            return;
    }
    FAttributes.append({FNextFieldID++, level, valueName});
}

void TGanttFrame::CustomValue_Set(const QString& taskID, const QString& valueName, const QVariant& value, bool isResource)
{
    QList<TGanttExtValue>* values = nullptr;
    if (isResource) {
        TGanttResource* res = Resource_Find_ByName(taskID);
        if (!res)
            throw EGanttError(QStringLiteral("TGanttFrame.CustomValue_Set: unknown Resource %1").arg(taskID));
        values = &res->Values;
    } else {
        TGanttTask* task = Task_Find_ByID(taskID);
        if (!task)
            throw EGanttError(QStringLiteral("TGanttFrame.CustomValue_Set: unknown Task %1").arg(taskID));
        values = &task->Values;
    }
    TGanttExtValue* entry = FindIn(*values, valueName);
    if (!entry) {
        TGanttExtValue added;
        added.ValueGUID = valueName;
        const int level = isResource ? GanttLevelResource : GanttLevelTask;
        for (const TGanttAttribute& a : FAttributes) {
            if (a.Level == level && a.FieldName == valueName) {
                added.FieldID = a.FieldID;
                break;
            }
        }
        values->append(added);
        entry = &values->last();
    }
    entry->Value = value;
}

QVariant TGanttFrame::CustomValue_Get(const QString& taskID, const QString& valueName, bool isResource)
{
    TGanttExtValue* entry = nullptr;
    if (isResource) {
        if (TGanttResource* res = Resource_Find_ByName(taskID))
            entry = res->FindValue(valueName);
    } else if (TGanttTask* task = Task_Find_ByID(taskID)) {
        entry = task->FindValue(valueName);
    }
    return entry ? entry->Value : QVariant();
}

QVariant TGanttFrame::Task_Value_Get(const QString& taskID, const QString& valName)
{
    return CustomValue_Get(taskID, valName, false);
}

void TGanttFrame::Task_Value_Set(const QString& taskID, const QString& valName, const QVariant& value)
{
    CustomValue_Set(taskID, valName, value, false);
}

void TGanttFrame::Task_Value_Set(const QString& taskID, const QStringList& valNamedValues)
{
    for (int i = 0; i + 1 < valNamedValues.size(); i += 2)
        CustomValue_Set(taskID, valNamedValues.at(i), valNamedValues.at(i + 1), false);
}

// --- tasks ----------------------------------------------------------------------------

TGanttTask* TGanttFrame::Task_Add(TGanttItemTypes mode, const QString& parentTaskID, const QString& taskIDOrEmpty,
                                  const QString& caption, double start, double finish, int percent, TColor eventColor)
{
    const bool noParent = parentTaskID == CRootID || (FAutoABKTree && parentTaskID == CRootIDAuto);
    const QString id = taskIDOrEmpty.isEmpty() ? QStringLiteral("id%1").arg(++FAutoID) : taskIDOrEmpty;
    if (FTaskByID.contains(id))
        throw EGanttError(QStringLiteral("TGanttFrame.Task_Add: dupplicate Task \"%1\"").arg(id));
    TGanttTask* parent = nullptr;
    size_t position = FTasks.size();
    int level = 1;
    if (!noParent) {
        parent = Task_Find_ByID(parentTaskID);
        if (!parent)
            throw EGanttError(QStringLiteral("TGanttFrame.Task_Add: parent %1 not found").arg(parentTaskID));
        size_t i = size_t(IndexOfTask(parent)) + 1;
        while (i < FTasks.size() && FTasks[i]->OutlineLevel > parent->OutlineLevel)
            ++i;
        position = i;
        level = parent->OutlineLevel + 1;
    }
    auto task = std::make_unique<TGanttTask>();
    task->UID = FNextTaskUID++;
    task->GUID = id;
    task->Name = caption;
    task->Start = start;
    if (std::isnan(finish) || finish == start || finish < start) {
        task->Milestone = true;
        task->Finish = start;
    } else {
        task->Finish = finish;
    }
    if (percent > 0)
        task->PercentComplete = percent;
    task->OutlineLevel = level;
    task->Blank = (mode & gitBlank) != 0;
    task->Summary = (mode & gitSummary) != 0;
    task->ShowOnTimeline = (mode & gisNotDisplayOnTimeline) == 0;
    task->Color = eventColor;
    if ((mode & gisAutoCollapse) && parent)
        parent->Summary = true;
    TGanttTask* added = task.get();
    FTasks.insert(FTasks.begin() + qsizetype(position), std::move(task));
    FTaskByID.insert(id, added);
    FTaskByUID.insert(added->UID, added);
    if (position + 1 == FTasks.size() && !FIndexDirty)
        FIndexOf.insert(added, int(position));
    else
        FIndexDirty = true;
    Repaint();
    return added;
}

TGanttTask* TGanttFrame::Task_Add(const QString& taskIDOrEmpty, const QString& caption, double start, double finish,
                                  TColor eventColor)
{
    return Task_Add(0, CRootID, taskIDOrEmpty, caption, start, finish, 0, eventColor);
}

TGanttTask* TGanttFrame::Task_AddInto(const QString& parentTaskID, const QString& taskIDOrEmpty, const QString& caption,
                                      double start, double finish, TColor eventColor)
{
    return Task_Add(0, parentTaskID, taskIDOrEmpty, caption, start, finish, 0, eventColor);
}

TGanttTask* TGanttFrame::Task_Group_Add(const QString& taskIDOrEmpty, const QString& caption, double start,
                                        double finish, TColor eventColor)
{
    return Task_Add(gitSummary, CRootID, taskIDOrEmpty, caption, start, finish, 0, eventColor);
}

TGanttTask* TGanttFrame::Task_Group_AddInto(const QString& parentTaskID, const QString& taskIDOrEmpty,
                                            const QString& caption, double start, double finish, TColor eventColor)
{
    return Task_Add(gitSummary, parentTaskID, taskIDOrEmpty, caption, start, finish, 0, eventColor);
}

TGanttTask* TGanttFrame::Task_Blank_Add(const QString& parentTaskID)
{
    return Task_Add(gitBlank, parentTaskID, QString(), QString(), qQNaN(), qQNaN(), 0, clDefault);
}

void TGanttFrame::Task_Connection_Add(const QString& fromTaskID, const QString& toTaskID)
{
    TGanttTask* from = Task_Find_ByID(fromTaskID);
    TGanttTask* to = Task_Find_ByID(toTaskID);
    if (!from || !to || from->Summary || to->Summary)
        throw EGanttError(
            QStringLiteral("TGanttFrame.Task_Connection_Add: Task \"%1\" or \"%2\" not found").arg(fromTaskID, toTaskID));
    to->Predecessors.append({from->UID, ltFinishToStart});
    Repaint();
}

void TGanttFrame::Task_Clear()
{
    Data_Update_Begin();
    FAssignments.clear();
    FAssignmentIndexDirty = true;
    FTasks.clear();
    FTaskByID.clear();
    FTaskByUID.clear();
    FResources.clear();
    FIndexOf.clear();
    FIndexDirty = false;
    FAutoID = 0;
    if (FGantt)
        FGantt->SetFocusedRow(-1);
    Data_Update_End();
}

TGanttTask* TGanttFrame::Task_Find_ByID(const QString& taskID) const
{
    // IDs are unique, so the index answers what a search from the last would.
    return FTaskByID.value(taskID);
}

TGanttTask* TGanttFrame::Task_Find_ByValue(const QString& valName, const QVariant& value) const
{
    if (!value.isValid() || value.isNull() || value.toString().isEmpty())
        return nullptr;
    for (const auto& t : FTasks) {
        const TGanttExtValue* v = t->FindValue(valName);
        if (v && !v->Value.isNull() && SameValue(v->Value, value))
            return t.get();
    }
    return nullptr;
}

int TGanttFrame::IndexOfTask(const TGanttTask* task) const
{
    if (FIndexDirty) {
        FIndexOf.clear();
        FIndexOf.reserve(qsizetype(FTasks.size()));
        for (size_t i = 0; i < FTasks.size(); ++i)
            FIndexOf.insert(FTasks[i].get(), int(i));
        FIndexDirty = false;
    }
    return FIndexOf.value(task, -1);
}

QString TGanttFrame::Task_Resource_Get(const QString& taskID) const
{
    const TGanttTask* task = Task_Find_ByID(taskID);
    if (!task)
        return {};
    QStringList names;
    for (const qsizetype i : AssignmentsOf(task->UID)) {
        const TGanttAssignment& a = FAssignments[i];
        for (const auto& r : FResources) {
            if (r->UID == a.ResourceUID) {
                names << r->Name;
                break;
            }
        }
    }
    return names.join(QStringLiteral(", "));
}

void TGanttFrame::Task_Resource_Set(const QString& taskID, int resID)
{
    const TGanttTask* task = Task_Find_ByID(taskID);
    const int uid = task ? task->UID : -1;
    // The task's last assignment changes; found through the index, not by a scan per call.
    const QList<qsizetype>& positions = AssignmentsOf(uid);
    if (!positions.isEmpty()) {
        const qsizetype i = positions.last();
        if (resID == -1) {
            FAssignments.removeAt(i);
            FAssignmentIndexDirty = true;
        } else {
            FAssignments[i].ResourceUID = resID;
        }
        Repaint();
        return;
    }
    if (resID != -1) {
        FAssignments.append({uid, resID});
        if (!FAssignmentIndexDirty)
            FAssignmentIndex[uid].append(FAssignments.size() - 1);
    }
    Repaint();
}

const QList<qsizetype>& TGanttFrame::AssignmentsOf(int taskUID) const
{
    if (FAssignmentIndexDirty) {
        FAssignmentIndex.clear();
        for (qsizetype i = 0; i < FAssignments.size(); ++i)
            FAssignmentIndex[FAssignments[i].TaskUID].append(i);
        FAssignmentIndexDirty = false;
    }
    static const QList<qsizetype> none;
    const auto it = FAssignmentIndex.constFind(taskUID);
    return it == FAssignmentIndex.constEnd() ? none : *it;
}

void TGanttFrame::Task_Resource_Set(const QString& taskID, const QString& resName)
{
    TGanttResource* res = Resource_FindOrAdd(resName);
    Task_Resource_Set(taskID, res ? res->UID : -1);
}

TGanttResource* TGanttFrame::Resource_Find_ByName(const QString& resName) const
{
    for (auto it = FResources.rbegin(); it != FResources.rend(); ++it) {
        if ((*it)->Name == resName)
            return it->get();
    }
    return nullptr;
}

TGanttResource* TGanttFrame::Resource_FindOrAdd(const QString& resName)
{
    if (resName.isEmpty())
        return nullptr;
    if (TGanttResource* found = Resource_Find_ByName(resName))
        return found;
    auto res = std::make_unique<TGanttResource>();
    res->UID = FNextResourceUID++;
    res->Name = resName;
    FResources.push_back(std::move(res));
    return FResources.back().get();
}

void TGanttFrame::Task_SetGUID(TGanttTask* task, const QString& guid)
{
    if (!task)
        throw EGanttError(QStringLiteral("TdxGanttControlTask(nil).SetGUID"));
    if (FTaskByID.value(task->GUID) == task)
        FTaskByID.remove(task->GUID);
    task->GUID = guid;
    FTaskByID.insert(guid, task);
}

void TGanttFrame::Task_SetUID(TGanttTask* task, int uid)
{
    if (!task)
        throw EGanttError(QStringLiteral("TdxGanttControlTask(nil).SetUID"));
    if (FTaskByUID.value(task->UID) == task)
        FTaskByUID.remove(task->UID);
    task->UID = uid;
    FTaskByUID.insert(uid, task);
}

void TGanttFrame::Resource_SetGUID(TGanttResource* res, const QString& guid)
{
    if (!res)
        throw EGanttError(QStringLiteral("TdxGanttControlResource(nil).SetGUID"));
    res->GUID = guid;
}

void TGanttFrame::Resource_SetUID(TGanttResource* res, int uid)
{
    if (!res)
        throw EGanttError(QStringLiteral("TdxGanttControlResource(nil).SetUID"));
    res->UID = uid;
}

void TGanttFrame::RemoveTask(TGanttTask* task)
{
    const int uid = task->UID;
    FAssignments.removeIf([uid](const TGanttAssignment& a) { return a.TaskUID == uid; });
    FAssignmentIndexDirty = true;
    for (const auto& t : FTasks)
        t->Predecessors.removeIf([uid](const TGanttLink& l) { return l.PredecessorUID == uid; });
    FTaskByID.remove(task->GUID);
    FTaskByUID.remove(uid);
    std::erase_if(FTasks, [task](const std::unique_ptr<TGanttTask>& t) { return t.get() == task; });
    FIndexDirty = true;
}

void TGanttFrame::Reindex()
{
    FIndexDirty = true;
}

// --- selection ------------------------------------------------------------------------

void TGanttFrame::Task_Selected_Clear()
{
    FGantt->SetFocusedRow(-1);
}

void TGanttFrame::Task_Selected_Set(const QString& taskID, bool)
{
    if (const TGanttTask* task = Task_Find_ByID(taskID))
        FGantt->SetFocusedRow(IndexOfTask(task));
}

TGanttTask* TGanttFrame::Task_Selected_GetItem() const
{
    const int row = FGantt->FocusedRow();
    return (row >= 0 && row < TaskCount()) ? TaskAt(row) : nullptr;
}

QString TGanttFrame::Task_Selected_Get() const
{
    const TGanttTask* task = Task_Selected_GetItem();
    return task ? task->GUID : QString();
}

QStringList TGanttFrame::Task_Selected_List() const
{
    const TGanttTask* task = Task_Selected_GetItem();
    return task ? QStringList{task->GUID} : QStringList{};
}

void TGanttFrame::FocusedRowChanged()
{
    if (OnSelectionChanged)
        OnSelectionChanged(this, Task_Selected_Get());
}

// --- dates ----------------------------------------------------------------------------

double TGanttFrame::StartDate() const
{
    return FView == gvChart ? FGantt->FirstVisible() : 0.0;
}

void TGanttFrame::SetStartDate(double date)
{
    if (FView != gvChart || std::isnan(date))
        return;
    double cut = std::floor(date);
    if (FChartUnit == 0) {
        cut = std::trunc(date * 6) / 6;
    } else if (FChartUnit == 3) {
        // Weeks start on Monday; day 0 (1899-12-30) was a Saturday.
        const qint64 day = qint64(std::floor(date));
        cut = double(day - (((day + 5) % 7) + 7) % 7);
    }
    FGantt->SetFirstVisible(cut);
}

double TGanttFrame::EndDate() const
{
    return FView == gvChart ? FGantt->LastVisible() : 0.0;
}

double TGanttFrame::Task_Date_First() const
{
    double first = 0;
    for (const auto& t : FTasks) {
        if (t->Blank || !(t->Start > 0))
            continue;
        if (first == 0 || t->Start < first)
            first = t->Start;
    }
    return first;
}

double TGanttFrame::Task_Date_Last() const
{
    double last = 0;
    for (const auto& t : FTasks) {
        if (t->Blank)
            continue;
        const double d = t->Milestone ? t->Start : t->Finish;
        if (d > 0 && d > last)
            last = d;
    }
    return last;
}

void TGanttFrame::JumpFirst()
{
    const TGanttTask* task = Task_Selected_GetItem();
    if (task && task->Start > RealDateFrom)
        SetStartDate(task->Start);
    else
        SetStartDate(Task_Date_First());
}

void TGanttFrame::JumpLast()
{
    const double span = EndDate() - StartDate() - 1;
    const TGanttTask* task = Task_Selected_GetItem();
    if (task && task->Start > RealDateFrom)
        SetStartDate(OrZero(task->Finish) - span);
    else
        SetStartDate(Task_Date_Last() - span);
}

// --- views ----------------------------------------------------------------------------

void TGanttFrame::SetTimescaleUnit(int unit)
{
    FChartUnit = qBound(0, unit, 8);
    Repaint();
}

bool TGanttFrame::View_Select(const QString& viewName)
{
    QString name = viewName;
    const bool next = name.contains(QLatin1Char('+'));
    name.remove(QLatin1Char('+'));
    if (name.isEmpty())
        name = QStringLiteral("CustomView");
    int index = -1;
    for (int i = 0; i < ViewNames.size(); ++i) {
        if (ViewNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            index = i;
    }
    if (next)
        index = (index + 1) % ViewNames.size();
    if (index < 0)
        return true;
    Data_Update_Begin();
    if (index <= 5) {
        FView = gvChart;
        FChartUnit = ViewChartUnits[index];
    } else if (index == 6) {
        FView = gvResourceSheet;
    } else {
        FView = gvTimeline;
        FTimelineUnit = index - 7;
    }
    Data_Update_End();
    return true;
}

QString TGanttFrame::View_Name() const
{
    switch (FView) {
    case gvChart:
        for (int i = 0; i < 6; ++i) {
            if (ViewChartUnits[i] == FChartUnit)
                return ViewNames.at(i);
        }
        return {};
    case gvResourceSheet:
        return ViewNames.at(6);
    case gvTimeline:
        return (FTimelineUnit >= 0 && FTimelineUnit <= 2) ? ViewNames.at(7 + FTimelineUnit) : QString();
    }
    return {};
}

// --- updates --------------------------------------------------------------------------

void TGanttFrame::Data_Update_Begin()
{
    ++FUpdateCount;
}

void TGanttFrame::Data_Update_End()
{
    if (FUpdateCount > 0)
        --FUpdateCount;
    Repaint();
}

void TGanttFrame::Repaint()
{
    if (FUpdateCount == 0 && FGantt)
        FGantt->UpdateScrollRange();
}

// --- settings, information, diagnostics -----------------------------------------------

void TGanttFrame::SetSettings(const QString& text)
{
    // The text is read as INI lines; no setting of the display is taken from it.
    Data_Update_Begin();
    for (const QString& line : text.split(QLatin1Char('\n')))
        (void)line.section(QLatin1Char('='), 0, 0);
    Data_Update_End();
}

TGanttSettings* TGanttFrame::Settings_Show()
{
    if (auto* open = qobject_cast<TGanttSettings*>(Components::FindComponent(this, QStringLiteral("GanttSettingsDialog")))) {
        open->activateWindow();
        open->setFocus(Qt::OtherFocusReason);
        return open;
    }
    // The dialog frees itself when closed; it may also go with the frame while it is open.
    struct FreeOnClose {
        QPointer<TGanttSettings> form;
        ~FreeOnClose() { delete form.data(); }
    } dialog{new TGanttSettings(this)};
    dialog.form->SetName(QStringLiteral("GanttSettingsDialog"));
    TShownDialog record;
    record.Kind = TShownDialogKind::Input;
    record.Caption = dialog.form->windowTitle();
    record.Text = dialog.form->windowTitle();
    record.Buttons = {{QStringLiteral("OK"), mrOk, false, {}}, {QStringLiteral("Cancel"), mrCancel, false, {}}};
    record.DefaultResult = mrOk;
    TGanttSettings* shown = dialog.form;
    UQorDialogAnswerer::Execute(*shown, record, [shown] { return shown->ShowModal(); });
    return nullptr;
}

void TGanttFrame::ShowTaskInformation(const TGanttTask* task)
{
    if (!task)
        return;
    auto* self = const_cast<TGanttTask*>(task);
    const TGanttExtValue* description = self->FindValue(QStringLiteral("Description"));
    if (description && !description->Value.toString().isEmpty())
        TavrinUtils::RaiseInformation(task->Name + QLatin1Char('\n') + description->Value.toString());
}

QString TGanttFrame::GetDebugText() const
{
    const QString crlf = QStringLiteral("\r\n");
    const auto values = [](const QList<TGanttExtValue>& list) {
        QString s;
        for (const TGanttExtValue& v : list)
            s += QStringLiteral(" %1:%2=%3").arg(v.ValueGUID).arg(v.FieldID).arg(
                v.Value.isNull() || !v.Value.isValid() ? QStringLiteral("NULL") : ShortText(v.Value.toString()));
        return s;
    };
    const TGanttTask* selected = Task_Selected_GetItem();
    QString text;
    for (const auto& t : FTasks) {
        QString flags;
        if (t.get() == selected)
            flags += QStringLiteral("SELECTED ");
        if (t->Summary)
            flags += QStringLiteral("Summary ");
        if (t->Milestone)
            flags += QStringLiteral("Milestone ");
        if (t->Blank)
            flags += QStringLiteral("Blank ");
        QStringList res;
        for (const qsizetype i : AssignmentsOf(t->UID))
            res << QString::number(FAssignments[i].ResourceUID);
        text += QStringLiteral("ID %1 \"%2\" Level %3 Name \"%4\" %5..%6 [%7]")
                    .arg(t->UID)
                    .arg(t->GUID)
                    .arg(t->OutlineLevel)
                    .arg(ShortText(t->Name), DebugDate(t->Start), DebugDate(t->Finish), flags.trimmed());
        text += res.isEmpty() ? QStringLiteral(" Res=-") : QStringLiteral(" Res=") + res.join(QLatin1Char(' '));
        text += values(t->Values) + crlf;
        for (const TGanttLink& l : t->Predecessors) {
            static const char* const types[] = {" FinishToFinish", " FinishToStart", " StartToFinish", " StartToStart"};
            text += QStringLiteral("  Link to TaskUID %1").arg(l.PredecessorUID) + QString::fromLatin1(types[l.Type]) + crlf;
        }
    }
    text += crlf;
    for (const auto& r : FResources)
        text += QStringLiteral("Resource %1 : %2").arg(r->UID).arg(ShortText(r->Name)) + values(r->Values) + crlf;
    text += crlf;
    for (size_t i = 0; i < FChartColumns.size(); ++i) {
        const TGanttColumn& c = *FChartColumns[i];
        text += QStringLiteral("Column %1 : Width %2, %3 : %4")
                    .arg(i)
                    .arg(c.Visible ? c.Width : -c.Width)
                    .arg(c.ClassName, c.Caption)
                + crlf;
    }
    for (int i = 0; i < FAttributes.size(); ++i) {
        const TGanttAttribute& a = FAttributes.at(i);
        QString level;
        switch (a.Level) {
        case 20: level = QStringLiteral("Task"); break;
        case 21: level = QStringLiteral("Resource"); break;
        case 22: level = QStringLiteral("Assignment"); break;
        case 255: level = QStringLiteral("Unknown"); break;
        default: level = QStringLiteral("Level(%1)").arg(a.Level); break;
        }
        text += QStringLiteral("Attr %1 FieldID %2 %3: %4").arg(i).arg(a.FieldID).arg(level, a.FieldName) + crlf;
    }
    text += QStringLiteral("ColumnSheetWidth %1, ViewName : %2").arg(FSheetWidth).arg(View_Name()) + crlf;
    return text;
}

// --- settings dialog ------------------------------------------------------------------

TGanttSettings::TGanttSettings(QObject* owner)
    : TForm(owner, qobject_cast<QWidget*>(owner) ? static_cast<QWidget*>(owner)->window() : nullptr),
      FFrame(qobject_cast<TGanttFrame*>(owner))
{
    if (!FFrame)
        throw EGanttError(QStringLiteral("TGanttSettings.CreateOwner <> TGanttFrame"));
    // A dialog window over the frame's form, not a child drawn inside it.
    setWindowFlags(Qt::Dialog);
    setWindowTitle(QStringLiteral("Gantt-Einstellungen"));
    FSettings = FFrame->Settings();

    auto* layout = new QVBoxLayout(this);
    auto* settings = new QGroupBox(QStringLiteral("Einstellungen"), this);
    settings->setObjectName(QStringLiteral("gbSettings"));
    auto* settingsLayout = new QGridLayout(settings);
    const auto radio = [&](const char* name, const QString& caption, int row, const QString& view) {
        auto* b = new QRadioButton(caption, settings);
        b->setObjectName(QString::fromLatin1(name));
        settingsLayout->addWidget(b, row, 0, 1, 2);
        connect(b, &QRadioButton::clicked, this, [this, view] { ViewButtonClicked(view); });
        return b;
    };
    radio("rbHourView", QStringLiteral("Stunden-Anzeige"), 0, QStringLiteral("HourView"));
    radio("rbDaysView", QStringLiteral("Tages-Anzeige"), 1, QStringLiteral("DaysView"));
    radio("rbCustomView", QStringLiteral("Benutzerdefiniert"), 2, QStringLiteral("CustomView"));
    auto* widthLabel = new QLabel(QStringLiteral("Breite der Spalten"), settings);
    widthLabel->setTextFormat(Qt::PlainText);
    auto* width = new QSpinBox(settings);
    width->setObjectName(QStringLiteral("seColumnWidth"));
    width->setRange(1, 399);
    width->setValue(FFrame->Gantt()->UnitPixels());
    width->setEnabled(false);
    connect(width, &QSpinBox::valueChanged, this, [this](int value) {
        if (value > 0)
            FFrame->Refresh();
    });
    settingsLayout->addWidget(widthLabel, 3, 0);
    settingsLayout->addWidget(width, 3, 1);
    layout->addWidget(settings);

    // The custom timescale: column division and the format and division of each of the
    // three header rows. Not editable; a format change only re-checks the view buttons.
    auto* custom = new QGroupBox(QStringLiteral("Benutzerdefiniert"), this);
    custom->setObjectName(QStringLiteral("gbCustom"));
    auto* customLayout = new QGridLayout(custom);
    auto* divisionLabel = new QLabel(QStringLiteral("Spaltenteilung"), custom);
    divisionLabel->setTextFormat(Qt::PlainText);
    auto* division = new QSpinBox(custom);
    division->setObjectName(QStringLiteral("seColumnDivision"));
    division->setRange(1, 99);
    customLayout->addWidget(divisionLabel, 0, 0);
    customLayout->addWidget(division, 0, 1);
    const QStringList units = {QStringLiteral("Stunden"), QStringLiteral("Tage"), QStringLiteral("Wochen"),
                               QStringLiteral("Monate"), QStringLiteral("Quartale"), QStringLiteral("Jahre")};
    for (int row = 1; row <= 3; ++row) {
        auto* label = new QLabel(QStringLiteral("Kopfzeile %1").arg(row), custom);
        label->setTextFormat(Qt::PlainText);
        auto* format = new QComboBox(custom);
        format->setObjectName(QStringLiteral("cbHeaderFormat%1").arg(row));
        format->addItems(units);
        connect(format, &QComboBox::currentIndexChanged, this, [this] { UpdateViewButtons(); });
        auto* rowDivision = new QSpinBox(custom);
        rowDivision->setObjectName(QStringLiteral("seHeaderDivision%1").arg(row));
        rowDivision->setRange(1, 99);
        customLayout->addWidget(label, row, 0);
        customLayout->addWidget(format, row, 1);
        customLayout->addWidget(rowDivision, row, 2);
    }
    auto* help = new QPushButton(QStringLiteral("Hilfe"), custom);
    help->setObjectName(QStringLiteral("btHelp"));
    customLayout->addWidget(help, 4, 2);
    custom->setEnabled(false);
    layout->addWidget(custom);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(UQorDialogAnswerer::ButtonName(mrOk));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(UQorDialogAnswerer::ButtonName(mrCancel));
    connect(cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    adjustSize();
    move(FFrame->Gantt()->mapToGlobal(QPoint(30, 70)));
    UpdateViewButtons();
}

TGanttSettings::~TGanttSettings()
{
    // Cancelled: the frame gets its settings back, unless it is going away itself.
    if (ModalResult() != mrOk && !FSettings.isEmpty() && FFrame
        && !(Components::State(FFrame) & Components::csDestroying)) {
        try {
            FFrame->SetSettings(FSettings);
        } catch (const std::exception& e) {
            TDM1::LogEvent(QStringLiteral("TGanttSettings.Destroy: ") + QString::fromLocal8Bit(e.what()));
        }
    }
}

void TGanttSettings::UpdateViewButtons()
{
    ++FChangeCount;
    const QString view = FFrame->View_Name();
    const QString checked = view == QLatin1String("HourView")   ? QStringLiteral("rbHourView")
                            : view == QLatin1String("DaysView") ? QStringLiteral("rbDaysView")
                                                                : QStringLiteral("rbCustomView");
    if (auto* b = findChild<QRadioButton*>(checked))
        b->setChecked(true);
    --FChangeCount;
}

void TGanttSettings::ViewButtonClicked(const QString& viewName)
{
    if (FChangeCount > 0)
        return;
    FFrame->View_Select(viewName);
    UpdateViewButtons();
}

// --- order-structure tree -------------------------------------------------------------

void TGanttFrame::BeginUpdate(bool aAutoABKTree)
{
    FAutoABKTree = aAutoABKTree;
    Data_Update_Begin();
}

void TGanttFrame::EndUpdate(TAutoABKTreeMode aMode)
{
    try {
        if (FAutoABKTree)
            AutoBuildABKTree(aMode);
    } catch (...) {
        FAutoABKTree = false;
        Data_Update_End();
        throw;
    }
    FAutoABKTree = false;
    Data_Update_End();
    SetStartDate(Task_Date_First());
}

QString TGanttFrame::Task_Ident_Genereate__by_abix_a2n(int abix, int a2n, const QString& rowident)
{
    if (abix <= 0)
        return {};
    if (a2n <= 0)
        return QStringLiteral("%1;0;%2").arg(abix).arg(rowident);
    return QStringLiteral("%1;%2;%3").arg(abix).arg(a2n).arg(rowident);
}

QString TGanttFrame::Task_Add__ABKTree(TGanttItemTypes aMode, const QString& aParentID, const QString& aNodeID,
                                       const QString& aCaption, double aat, double aet, int aPerecentComplete,
                                       TColor aColor)
{
    const QString parentID = aParentID.isEmpty() ? CRootID : aParentID;
    TGanttTask* task = Task_Add(aMode, FAutoABKTree ? CRootIDAuto : parentID, aNodeID, aCaption, aat, aet,
                                aPerecentComplete, aColor);
    CustomValue_Set(task->GUID, ParentIDValue, parentID);
    CustomValue_Set(task->GUID, NodeIDValue, aNodeID);
    return task->GUID;
}

QString TGanttFrame::Task_Add__abk(int aparent_abix, int aabix, const QString& aapnr, const QString&,
                                   const QString& aakbez, double aat, double aet, TColor aColor)
{
    try {
        const QString caption = aparent_abix <= 0
                                    ? QStringLiteral("%1 - %2 (%3)").arg(aapnr, aakbez).arg(aabix)
                                    : QStringLiteral("%1 - %2 (%3 %4)").arg(aapnr, aakbez).arg(aabix).arg(aparent_abix);
        const QString id = Task_Add__ABKTree(gitSummary, QString::number(aparent_abix), QString::number(aabix), caption,
                                             aat, aet, 0, aColor == clDefault ? TColor(0xFF0000) : aColor);
        Task_Value_Set(id, QStringLiteral("GandID"), id);
        Task_Value_Set(id, QStringLiteral("Arbeitspaket"), aapnr);
        Task_Value_Set(id, QStringLiteral("Description"), QString());
        Task_Resource_Set(id, aabix);
        return id;
    } catch (const Exception& e) {
        Reraise(e, QStringLiteral("TGanttFrame.Task_Add__abk:\n"));
    }
}

namespace {
TColor OperationColor(TColor color, bool selected)
{
    if (color != clDefault)
        return color;
    return selected ? TColor(0xFF00FF) : TColor(0x008000);
}
} // namespace

QString TGanttFrame::Task_AddInto__ab2__by__abk(int aparent_abix, int aabix, int aa2n, const QString&,
                                                const QString& aa2_subject, const QString& aa2w_resource_ks,
                                                const QString& aa2w_resource_caption, const QString& arowident,
                                                bool aa2_ausw, double aat, double aet, TColor aColor)
{
    try {
        const QString id = Task_Add__ABKTree(0, QString::number(aparent_abix),
                                             Task_Ident_Genereate__by_abix_a2n(aabix, aa2n, arowident), aa2_subject,
                                             aat, aet, 0, OperationColor(aColor, aa2_ausw));
        Task_Value_Set(id, QStringLiteral("GandID"), id);
        Task_Value_Set(id, QStringLiteral("Arbeitspaket"), QVariant(QString::number(aa2n) + QLatin1Char(':') + aa2w_resource_ks));
        Task_Value_Set(id, QStringLiteral("Description"), QString());
        Task_Resource_Set(id, aa2w_resource_caption.isEmpty() ? aa2w_resource_ks : aa2w_resource_caption);
        return id;
    } catch (const Exception& e) {
        Reraise(e, QStringLiteral("TGanttFrame.Task_AddInto__ab2__by__abk:\n"));
    }
}

QString TGanttFrame::Task_AddInto__ab2__by__resource(int abix, int a2n, const QString& a2ks, const QString& akbez,
                                                     const QString& a2_subject, const QString& rowident, bool a2_ausw,
                                                     double start, double finish, TColor aColor)
{
    if (abix <= 0)
        return {};
    try {
        const TGanttTask* parent = Task_Find_ByValue(QStringLiteral("Arbeitspaket"), a2ks);
        const QString parentID = parent ? parent->GUID : CRootID;
        const QString id = Task_Add__ABKTree(0, parentID, Task_Ident_Genereate__by_abix_a2n(abix, a2n, rowident), akbez,
                                             start, finish, 0, OperationColor(aColor, a2_ausw));
        Task_Value_Set(id, QStringLiteral("GandID"), id);
        Task_Value_Set(id, QStringLiteral("Arbeitspaket"), a2ks);
        Task_Resource_Set(id, a2_subject);
        return id;
    } catch (const Exception& e) {
        Reraise(e, QStringLiteral("TGanttFrame.Task_Add__ab2__by__ressource:\n"));
    }
}

void TGanttFrame::AutoBuildABKTree(TAutoABKTreeMode aMode)
{
    FAutoABKTree = false;
    const auto valueOf = [](TGanttTask* t, const QString& name) {
        const TGanttExtValue* v = t->FindValue(name);
        return v ? v->Value.toString() : QString();
    };
    const auto buildNodes = [&] {
        QHash<QString, TGanttTask*> nodes;
        for (const auto& t : FTasks) {
            const QString node = valueOf(t.get(), NodeIDValue);
            if (!node.isEmpty() && !nodes.contains(node))
                nodes.insert(node, t.get());
        }
        return nodes;
    };
    QHash<QString, TGanttTask*> nodes = buildNodes();

    // Walks the parent chain: true when it ends at a root. Chains that come back to a node
    // already seen are cycles and never end at a root.
    const auto reachesRoot = [&](TGanttTask* task) {
        QSet<TGanttTask*> seen;
        TGanttTask* current = task;
        while (true) {
            seen.insert(current);
            const QString parentID = valueOf(current, ParentIDValue);
            if (parentID == CRootID)
                return true;
            TGanttTask* parent = nodes.value(parentID);
            if (!parent || parent->GUID.isEmpty() || seen.contains(parent))
                return false;
            current = parent;
        }
    };
    if (aMode == atmOrphanedDelete) {
        std::vector<TGanttTask*> orphans;
        for (const auto& t : FTasks) {
            if (!t->GUID.isEmpty() && !reachesRoot(t.get()))
                orphans.push_back(t.get());
        }
        for (TGanttTask* t : orphans)
            RemoveTask(t);
        nodes = buildNodes();
    } else if (aMode == atmOrphanedAutoCorrect) {
        for (const auto& t : FTasks) {
            if (t->GUID.isEmpty())
                continue;
            if (!nodes.contains(valueOf(t.get(), ParentIDValue)) || !reachesRoot(t.get())) {
                if (TGanttExtValue* v = t->FindValue(ParentIDValue))
                    v->Value = CRootID;
                else
                    CustomValue_Set(t->GUID, ParentIDValue, CRootID);
            }
        }
    }

    QHash<QString, QList<TGanttTask*>> children;
    QList<TGanttTask*> roots;
    for (const auto& t : FTasks) {
        if (t->GUID.isEmpty())
            continue;
        const QString parentID = valueOf(t.get(), ParentIDValue);
        if (parentID == CRootID)
            roots << t.get();
        else
            children[parentID] << t.get();
    }

    // Date roll-up, bottom-up; a node seen before ends the descent.
    QSet<TGanttTask*> rolled;
    std::function<void(TGanttTask*)> rollUp = [&](TGanttTask* node) {
        rolled.insert(node);
        double minStart = CMaxDate;
        double maxFinish = CMinDate;
        bool haveStart = false;
        for (TGanttTask* child : children.value(valueOf(node, NodeIDValue))) {
            if (rolled.contains(child))
                continue;
            rollUp(child);
            const double s = OrZero(child->Start);
            if (s != 0 && s < minStart) {
                minStart = s;
                haveStart = true;
            }
            if (OrZero(child->Finish) > maxFinish)
                maxFinish = OrZero(child->Finish);
        }
        if (haveStart)
            node->Start = minStart;
        if (maxFinish != 0)
            node->Finish = maxFinish;
        if (node->Milestone && Assigned(node->Start) && Assigned(node->Finish) && node->Finish > node->Start)
            node->Milestone = false;
    };
    for (TGanttTask* root : roots)
        rollUp(root);

    const auto byStartThenName = [](const TGanttTask* a, const TGanttTask* b) {
        const double sa = OrZero(a->Start);
        const double sb = OrZero(b->Start);
        if (sa != sb)
            return sa < sb;
        return a->Name < b->Name;
    };
    // Moves one task as a list move does: out of the list, then in at the target position.
    const auto moveTo = [&](TGanttTask* task, size_t target) {
        const auto it = std::find_if(FTasks.begin(), FTasks.end(),
                                     [task](const std::unique_ptr<TGanttTask>& t) { return t.get() == task; });
        if (it == FTasks.end())
            return;
        std::unique_ptr<TGanttTask> owned = std::move(*it);
        FTasks.erase(it);
        target = std::min(target, FTasks.size());
        FTasks.insert(FTasks.begin() + qsizetype(target), std::move(owned));
    };

    std::stable_sort(roots.begin(), roots.end(), byStartThenName);
    for (int k = 0; k < roots.size(); ++k)
        moveTo(roots[k], std::min(size_t(k + 1), FTasks.size() - 1));

    // Each node's children follow it in sorted order, each followed by its own subtree;
    // tasks outside every tree keep their places relative to each other. A node reached
    // a second time (a cycle) is not descended into again.
    QSet<TGanttTask*> placed;
    QHash<TGanttTask*, QList<TGanttTask*>> sortedKids;
    std::function<void(TGanttTask*)> collect = [&](TGanttTask* node) {
        placed.insert(node);
        QList<TGanttTask*> kids;
        for (TGanttTask* child : children.value(valueOf(node, NodeIDValue))) {
            if (!placed.contains(child))
                kids << child;
        }
        std::stable_sort(kids.begin(), kids.end(), byStartThenName);
        for (TGanttTask* child : kids) {
            child->OutlineLevel = node->OutlineLevel + 1;
            placed.insert(child);
        }
        sortedKids.insert(node, kids);
        for (TGanttTask* child : kids)
            collect(child);
    };
    for (TGanttTask* root : roots) {
        root->OutlineLevel = 1;
        collect(root);
    }
    std::vector<std::unique_ptr<TGanttTask>> ordered;
    ordered.reserve(FTasks.size());
    QHash<TGanttTask*, std::unique_ptr<TGanttTask>*> slot;
    for (auto& t : FTasks)
        slot.insert(t.get(), &t);
    std::function<void(TGanttTask*)> emitTree = [&](TGanttTask* node) {
        ordered.push_back(std::move(*slot.value(node)));
        for (TGanttTask* child : sortedKids.value(node))
            emitTree(child);
    };
    QSet<TGanttTask*> isChild;
    for (const auto& kids : sortedKids)
        for (TGanttTask* k : kids)
            isChild.insert(k);
    for (auto& t : FTasks) {
        TGanttTask* task = t.get();
        if (!task || isChild.contains(task))
            continue;
        if (sortedKids.contains(task))
            emitTree(task);
        else
            ordered.push_back(std::move(t));
    }
    FTasks = std::move(ordered);
    FIndexDirty = true;

    for (const auto& t : FTasks) {
        if (t->Start == 0 || t->Start == CMaxDate)
            t->Start = qQNaN();
        if (t->Finish == 0 || t->Finish == CMaxDate)
            t->Finish = qQNaN();
    }
    Reindex();
}

// Called by the package start-up; later calls change nothing.
void QorGanttFrame::RegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ClassRegistry::Register<TGanttFrame>();
    });
}
