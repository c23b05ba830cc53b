#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

// Snapping of dragged geometry, all in millimetres. Another object's edge within tolerance
// wins over the grid; a grid step of 0 turns the grid off.
struct SnapTargets {
    QList<double> xs; // left and right edges and centres of the objects standing still
    QList<double> ys; // their top and bottom edges and centres
    double grid = 1;
    double tolerance = 1;

    static SnapTargets fromRects(const QList<QRectF> &rects, double grid, double tolerance);
};

double snapToGrid(double value, double grid);
// The value moved to the nearest target edge, or to the grid when none is near enough.
double snapEdge(double value, const QList<double> &edges, double grid, double tolerance);
// The drag offset adjusted so that an edge or the centre of the moved box meets a target, or else
// its top left corner lies on the grid.
QPointF snapMove(const QRectF &box, const QPointF &offset, const SnapTargets &targets);
// The targets an edge or the centre of the box stands on: where guide lines are drawn.
struct Guides {
    QList<double> xs, ys;
};
Guides guidesFor(const QRectF &box, const SnapTargets &targets);
