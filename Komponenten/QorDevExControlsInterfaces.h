#pragma once
// The handler that paints a data row's indent area, read and written through an interface
// so the grid view's row painter can reach it on any grid view (the planning board's too).
#include "platform/grid/GridBandedView.h"

#include <QObject>
#include <functional>

class QPainter;
class QRect;

// (sender view, painter, the row and its level, indent-area rectangle of that level, done):
// set done after painting the area yourself; the level lines are drawn in any case.
using TOnCustomDrawIndentArea =
    std::function<void(QObject* sender, QPainter* painter, const TGridIndentInfo& row, int level, const QRect& area, bool& done)>;

class IDevExOnCustomDrawIndentArea
{
public:
    virtual ~IDevExOnCustomDrawIndentArea() = default;
    virtual TOnCustomDrawIndentArea GetOnCustomDrawIndentArea() = 0;
    virtual void SetOnCustomDrawIndentArea(TOnCustomDrawIndentArea handler) = 0;
};

Q_DECLARE_INTERFACE(IDevExOnCustomDrawIndentArea, "{B5C8D97B-A67C-4B57-8B17-6000A459324D}")
