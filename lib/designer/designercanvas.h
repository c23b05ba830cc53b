#pragma once

#include <QGraphicsView>

// moc cannot read the C++20 library headers these pull in; it needs none of their types.
#ifndef Q_MOC_RUN
#include "objectref.h"
#include "reportdocument.h"
#include "snapping.h"
#endif

class DesignerDocument;
class ObjectItem;
class PreparedReport;
struct DesignerField;

// The current page at true size (scene units are millimetres; zoom 1 is real size on the
// screen), its margins, columns and band strips, and the objects as items that draw what the
// document holds. Mouse and keys edit through the document's commands.
class DesignerCanvas : public QGraphicsView {
    Q_OBJECT

public:
    // What a click on the page puts in; Select edits what is there.
    enum class Tool { Select, Text, Picture, Line, Shape, Barcode, SubReport };

    explicit DesignerCanvas(DesignerDocument *document, QWidget *parent = nullptr);

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    Tool tool() const { return m_tool; }
    void setTool(Tool tool);
    double gridStep() const { return m_grid; } // mm
    void setGridStep(double step);
    bool showGrid() const { return m_showGrid; }
    void setShowGrid(bool on);
    bool snapToGrid() const { return m_snapGrid; }
    void setSnapToGrid(bool on) { m_snapGrid = on; }
    bool snapToObjects() const { return m_snapObjects; }
    void setSnapToObjects(bool on) { m_snapObjects = on; }
    // Objects drawn as they print for the sample tag, or as their expressions.
    bool dataView() const { return m_dataView; }
    void setDataView(bool on);
    // Draws everything anew, as after the sample data changed.
    void refresh() { rebuild(); }
    // Where guide lines stand while something is dragged: x of vertical ones, y of horizontal.
    QList<double> guideXs() const { return m_guideXs; }
    QList<double> guideYs() const { return m_guideYs; }

    // Drag and drop of a field from the field list.
    static QString fieldMimeType();
    static QByteArray fieldMimeData(const DesignerField &field);
    // The object a field becomes when dropped with its top left corner at (x, y) of its band.
    static ReportObject fieldObject(const DesignerField &field, Mm x, Mm y);

    // Where each band of the current page stands, in millimetres from the paper's corner.
    QList<QRectF> bandRects() const;
    // Where an object stands on the page, in millimetres.
    QRectF objectRect(const ObjectRef &ref) const;
    // Band under a point of the page, or -1.
    int bandAt(const QPointF &mm) const;
    // An object of the given tool with its default size, placed at (x, y) of its band.
    static ReportObject newObject(Tool tool, Mm x, Mm y);

Q_SIGNALS:
    void cursorMoved(const QPointF &mm);
    void zoomChanged(double zoom);
    void toolDone();
    void editRequested(); // double click on a selected object
    void contextMenuRequested(const QPoint &globalPos);
    void viewChanged(); // scrolled or zoomed: the rulers follow

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Drag { None, Move, Resize, BandHeight, Rubber };

    void rebuild();
    void drawLabelCells(QPainter *painter, const ReportPage &page, const QList<QRectF> &rects,
                        const QRectF &content) const;
    ObjectRef objectAt(const QPointF &mm, bool *found) const;
    int handleAt(const QPointF &mm) const;   // 0..7 around the single selection, or -1
    int bandEdgeAt(const QPointF &mm) const; // band whose bottom edge is under the point
    double pixelsToMm(double pixels) const;
    SnapTargets targetsExcept(const QList<ObjectRef> &moving) const;
    void dragTo(const QPointF &mm);
    void finishDrag(const QPointF &mm);
    void insertAt(const QPointF &mm);
    QRectF resizedRect(const QRectF &start, const QPointF &mm) const;
    bool isDrag(const QPointF &deltaMm) const; // moved far enough to be more than a click
    QPointF moveOffset(const QPointF &mm) const;
    double snapGrid() const { return m_snapGrid ? m_grid : 0; }
    bool anyLocked(const QList<ObjectRef> &refs) const;
    void setGuides(const QRectF &box, const QList<ObjectRef> &moving);
    void clearGuides();
    // Where a dragged field's object would stand on the page, snapped; null outside any band.
    QRectF dropRect(const QPointF &mm, const DesignerField &field, int *band) const;

    DesignerDocument *m_document;
    QGraphicsScene m_scene;
    QList<ObjectItem *> m_items;
    double m_zoom = 1;
    double m_grid = 1;
    bool m_showGrid = true;
    bool m_snapGrid = true;
    bool m_snapObjects = true;
    bool m_dataView = false;
    QList<double> m_guideXs, m_guideYs;
    QRectF m_dropGhost;
    Tool m_tool = Tool::Select;

    Drag m_drag = Drag::None;
    QPointF m_pressMm;
    bool m_dragging = false; // moved past a click since the press
    QList<ObjectRef> m_dragRefs;
    QRectF m_dragBox; // bounding box of the dragged objects when the drag started
    int m_handle = -1;
    int m_dragBand = -1;
    QRectF m_rubber;
    double m_bandHeight = 0; // while dragging a band's bottom edge
};
