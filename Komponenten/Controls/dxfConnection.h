#pragma once
#include "Brevant280Export.h"
// A windowless line between two sibling controls, named by their component names, with
// optional arrow heads at both ends and a caption drawn along the line. The connector
// places itself so that its bounds enclose the line plus room for arrows and caption; it
// does not follow the controls when they move (see UpdatePosition for what repositions it).
#include "platform/ui/Graphics.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QWidget>
#include <vector>

enum TdxfConnectPoint : quint8 { cpLeftTop, cpLeft, cpLeftBottom, cpBottom, cpRightBottom, cpRight, cpRightTop, cpTop, cpAuto };
enum TdxfLineStyle : quint8 { lsSolid, lsRoundDot, lsSquareDot, lsDash, lsDashDot, lsLongDash, lsLongDashDot, lsLongDashDotDot };
enum TdxfArrowStyle : quint8 { asNoArrow, asArrow, asOpenArrow, asStealthArrow, asDiamondArrow, asOvalArrow };

class TdxfConnector;

// The geometry the connector paints, as pure functions so that it can be checked without pixels.
namespace dxfConnection {

// The point of a rectangle for a connect point (cpAuto: the centre); halves truncate.
BREVANT280_EXPORT QPoint PointOf(const QRect& r, TdxfConnectPoint cp);

// The point of r nearest to reference (rounded distances, halves to even; the first of equal wins).
BREVANT280_EXPORT QPoint NearestPoint(const QRect& r, const QPoint& reference);

// One piece of a patterned line: a stroke from a to b, or a filled square with corners a and b.
struct Stroke
{
    bool square = false;
    QPoint a;
    QPoint b;
    bool operator==(const Stroke&) const = default;
};
// The strokes that draw the segment a -> b in the style; widths below 1 count as 1.
BREVANT280_EXPORT std::vector<Stroke> PatternStrokes(TdxfLineStyle style, const QPoint& a, const QPoint& b, int lineWidth);

// An arrow head with its tip at tip, pointing away from other.
struct ArrowShape
{
    QPolygon polygon;     // filled (asArrow, asStealthArrow, asDiamondArrow)
    QPolygon openLines;   // asOpenArrow: W1 -> T -> W2
    QPoint dotCentre;     // asOvalArrow: a round dot of diameter dotDiameter
    int dotDiameter = 0;
};
BREVANT280_EXPORT ArrowShape ArrowOf(TdxfArrowStyle style, const QPoint& tip, const QPoint& other, int size);

// The caption's angle in whole degrees (0 ... 359, counter-clockwise), so text never reads upside down.
BREVANT280_EXPORT int CaptionAngle(const QPoint& a, const QPoint& b);

} // namespace dxfConnection

class BREVANT280_EXPORT TdxfArrows : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int BeginStyle READ BeginStyleInt WRITE SetBeginStyleInt)
    Q_PROPERTY(int BeginSize READ BeginSize WRITE SetBeginSize)
    Q_PROPERTY(int EndStyle READ EndStyleInt WRITE SetEndStyleInt)
    Q_PROPERTY(int EndSize READ EndSize WRITE SetEndSize)
public:
    explicit TdxfArrows(TdxfConnector* connection);

    TdxfArrowStyle BeginStyle() const { return FBeginStyle; }
    TdxfArrowStyle EndStyle() const { return FEndStyle; }
    int BeginSize() const { return FBeginSize; }
    int EndSize() const { return FEndSize; }
    void SetBeginStyle(TdxfArrowStyle value);
    void SetEndStyle(TdxfArrowStyle value);
    void SetBeginSize(int value);
    void SetEndSize(int value);
    // Copies the values; the connector keeps its own arrow set.
    void Assign(const TdxfArrows& other);

private:
    int BeginStyleInt() const { return FBeginStyle; }
    int EndStyleInt() const { return FEndStyle; }
    void SetBeginStyleInt(int v) { SetBeginStyle(TdxfArrowStyle(qBound(0, v, int(asOvalArrow)))); }
    void SetEndStyleInt(int v) { SetEndStyle(TdxfArrowStyle(qBound(0, v, int(asOvalArrow)))); }
    void Changed();

    TdxfArrowStyle FBeginStyle = asNoArrow;
    TdxfArrowStyle FEndStyle = asNoArrow;
    int FBeginSize = 20;
    int FEndSize = 20;
    TdxfConnector* FConnection;
};

class BREVANT280_EXPORT TdxfConnector : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Control1 READ Control1 WRITE SetControl1)
    Q_PROPERTY(QString Control2 READ Control2 WRITE SetControl2)
    Q_PROPERTY(qint32 LineColor READ LineColor WRITE SetLineColor)
    Q_PROPERTY(int LineWidth READ LineWidth WRITE SetLineWidth)
    Q_PROPERTY(int LineStyle READ LineStyleInt WRITE SetLineStyleInt)
    Q_PROPERTY(int ConnectToControl1 READ ConnectToControl1Int WRITE SetConnectToControl1Int)
    Q_PROPERTY(int ConnectToControl2 READ ConnectToControl2Int WRITE SetConnectToControl2Int)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TdxfConnector(QObject* owner = nullptr);
    ~TdxfConnector() override;

    QString Control1() const { return FControl1; }
    QString Control2() const { return FControl2; }
    void SetControl1(const QString& name);
    void SetControl2(const QString& name);
    TColor LineColor() const { return FLineColor; }
    void SetLineColor(TColor color);
    int LineWidth() const { return FLineWidth; }
    void SetLineWidth(int width);
    TdxfLineStyle LineStyle() const { return FLineStyle; }
    void SetLineStyle(TdxfLineStyle style);
    TdxfConnectPoint ConnectToControl1() const { return FConnectToControl1; }
    TdxfConnectPoint ConnectToControl2() const { return FConnectToControl2; }
    void SetConnectToControl1(TdxfConnectPoint cp);
    void SetConnectToControl2(TdxfConnectPoint cp);
    TdxfArrows* Arrows() const { return FArrows; }
    void SetArrows(const TdxfArrows* arrows);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    // The attachment points last worked out, in parent coordinates.
    QPoint P1() const { return FP1; }
    QPoint P2() const { return FP2; }

    // End of loading from stored form text.
    void Loaded();
    // A control of the parent was removed: ends that name it become free.
    void Notification(const QString& removedName);

    void UpdatePosition();

    // The line as painted, in the connector's own coordinates: start, end and the arrow margin.
    struct Geometry
    {
        QPoint start;
        QPoint end;
        int margin = 0;
    };
    Geometry PaintGeometry() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int LineStyleInt() const { return FLineStyle; }
    void SetLineStyleInt(int v) { SetLineStyle(TdxfLineStyle(qBound(0, v, int(lsLongDashDotDot)))); }
    int ConnectToControl1Int() const { return FConnectToControl1; }
    int ConnectToControl2Int() const { return FConnectToControl2; }
    void SetConnectToControl1Int(int v) { SetConnectToControl1(TdxfConnectPoint(qBound(0, v, int(cpAuto)))); }
    void SetConnectToControl2Int(int v) { SetConnectToControl2(TdxfConnectPoint(qBound(0, v, int(cpAuto)))); }

    int Margin() const;
    void FindControls(QWidget*& c1, QWidget*& c2) const;
    QPoint GetPosition(QWidget* a, TdxfConnectPoint cpA, QWidget* b, TdxfConnectPoint cpB, const QPoint& oldPoint) const;
    QPoint GetSelfPosition(TdxfConnectPoint cp, TdxfConnectPoint defaultPoint) const;
    void WatchControl(QWidget* control);
    void PaintLine(class QPainter& p, const QPoint& a, const QPoint& b, bool beginArrow, bool endArrow, const QString& text);
    void DrawArrow(QPainter& p, const QPoint& tip, const QPoint& other, TdxfArrowStyle style, int size, int length);
    void DrawCaption(QPainter& p, const QPoint& a, const QPoint& b, const QString& text);

    QString FControl1;
    QString FControl2;
    TdxfConnectPoint FConnectToControl1 = cpAuto;
    TdxfConnectPoint FConnectToControl2 = cpAuto;
    QPoint FP1;
    QPoint FP2;
    TColor FLineColor = clBlack;
    int FLineWidth = 1;
    TdxfLineStyle FLineStyle = lsSolid;
    TdxfArrows* FArrows;
    QString FCaption;
    bool FDestroying = false;
    QObject* FDying = nullptr;
};

// The registry of live connectors.
class BREVANT280_EXPORT TdxfConnections
{
public:
    void Add(TdxfConnector* c);
    void Delete(TdxfConnector* c);
    bool Exists(const TdxfConnector* c) const;
    int Count() const { return int(FItems.size()); }
    // nullptr for an index outside 0 ... Count - 1.
    TdxfConnector* Items(int index) const;

private:
    QList<TdxfConnector*> FItems;
};

namespace dxfConnection {
BREVANT280_EXPORT TdxfConnections& Connections();
}
