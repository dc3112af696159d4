#pragma once
#include "QorPlatformWidgetsExport.h"
// A group box whose frame is drawn edge by edge: each of the four edges has its own bit,
// so panels stacked side by side share one line instead of doubling it. The caption sits
// on the top edge in the box's own font (children without a font of their own inherit
// it); the background is the box colour; an optional shadow falls right and below.
#include <QColor>
#include <QWidget>

class QORPLATFORMWIDGETS_EXPORT TEdgeGroupBox : public QWidget
{
    Q_OBJECT

public:
    enum TEdge { EdgeLeft = 1, EdgeTop = 2, EdgeRight = 4, EdgeBottom = 8 };
    static constexpr int AllEdges = EdgeLeft | EdgeTop | EdgeRight | EdgeBottom;

    explicit TEdgeGroupBox(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    int Edges() const { return m_edges; }
    void SetEdges(int edges);
    bool Edge(TEdge edge) const { return (m_edges & edge) != 0; }
    void SetEdge(TEdge edge, bool on);
    // Raised 3D edges (light top-left, dark bottom-right) or a single dark line.
    bool Border3D() const { return m_border3D; }
    void SetBorder3D(bool on);
    bool Shadow() const { return m_shadow; }
    void SetShadow(bool on);
    QColor Color() const;
    void SetColor(const QColor& color);

    // Where the caption's text is drawn (for tests and layouts).
    QRect CaptionRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_caption;
    int m_edges = AllEdges;
    bool m_border3D = true;
    bool m_shadow = false;
};
