#pragma once
// The painter of the banded grid view: the rows on screen (data rows and group rows with
// their indicator and indent areas), the group-by box, the band and column headers, the
// filter row, the footer with its summaries and the navigator's strip. It reads values from
// the data controller per painted cell; the view's drawing hooks stay the view's, so a
// derived view refines them as before.
class QPainter;
class QRect;
class TGridBandedView;
struct TGridRowInfo;

class TGridViewPainter
{
public:
    explicit TGridViewPainter(TGridBandedView& view) : m_view(view) {}

    void Paint(); // the whole viewport
    void DataRow(QPainter& painter, int row, const TGridRowInfo& info, const QRect& rect);
    void GroupRow(QPainter& painter, int row, const TGridRowInfo& info, const QRect& rect);

private:
    void Indicator(QPainter& painter, int row, const QRect& rect, bool group);
    void GroupByBox(QPainter& painter);
    void Headers(QPainter& painter);
    void Footer(QPainter& painter);
    void Navigator(QPainter& painter);

    TGridBandedView& m_view;
};
