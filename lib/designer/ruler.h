#pragma once

#include <QWidget>

class DesignerCanvas;

// A ruler in millimetres along the top or left of the canvas, counted from the paper's corner,
// with the mouse position marked.
class Ruler : public QWidget {
    Q_OBJECT

public:
    static constexpr int kThickness = 22; // pixels

    Ruler(Qt::Orientation orientation, DesignerCanvas *canvas, QWidget *parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }
    double marker() const { return m_marker; }
    void setMarker(double mm);
    // Where a millimetre of the paper stands along the ruler, in its own pixels.
    double pixelOf(double mm) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
    DesignerCanvas *m_canvas;
    double m_marker = -1e9;
};
