#pragma once
// The handler that paints a grid row's indent area, read and written through an interface
// so the grid view's row painter can reach it on any grid.
#include <QObject>
#include <functional>

class QPainter;
class QRect;

// (sender, painter, indent-area rectangle, row object, done): set done to skip the
// default painting.
using TOnCustomDrawIndentArea =
    std::function<void(QObject* sender, QPainter* painter, const QRect& area, QObject* row, bool& done)>;

class IDevExOnCustomDrawIndentArea
{
public:
    virtual ~IDevExOnCustomDrawIndentArea() = default;
    virtual TOnCustomDrawIndentArea GetOnCustomDrawIndentArea() = 0;
    virtual void SetOnCustomDrawIndentArea(TOnCustomDrawIndentArea handler) = 0;
};

Q_DECLARE_INTERFACE(IDevExOnCustomDrawIndentArea, "{B5C8D97B-A67C-4B57-8B17-6000A459324D}")
