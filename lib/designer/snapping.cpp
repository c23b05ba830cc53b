/*
 * Implements snapping of dragged geometry. `nearestShift` tries every pairing of candidate
 * positions and target edges to find the smallest shift within tolerance. `snapEdge` applies that
 * search to a single value. `snapMove`, through `snapAxis`, applies it to the low edge, centre and
 * high edge of a moved box, handling each axis separately and falling back to the grid.
 * `fromRects` collects the targets from the rectangles standing still, and `guidesFor` reports
 * which targets the box touches.
 */
#include "snapping.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The smallest shift that puts one of the values on one of the edges, if within tolerance.
std::optional<double> nearestShift(std::initializer_list<double> values, const QList<double> &edges,
                                   double tolerance) {
    std::optional<double> best;
    for (double value : values) {
        for (double edge : edges) {
            const double shift = edge - value;
            // Strict less-than keeps the first of equal shifts. For values 10, 15 and 20, edges
            // {12, 21} and tolerance 2, the shifts are 2 and 1, so 1 wins.
            if (std::abs(shift) <= tolerance && (!best || std::abs(shift) < std::abs(*best)))
                best = shift;
        }
    }
    return best;
}

double snapAxis(double low, double high, double offset, const QList<double> &edges, double grid,
                double tolerance) {
    // The candidates are the box's low edge, centre and high edge after the drag offset is
    // applied.
    if (const auto shift = nearestShift({low + offset, (low + high) / 2 + offset, high + offset},
                                        edges, tolerance))
        return offset + *shift;
    // The grid fallback snaps the moved low edge and returns the offset that puts it there. For
    // low 3.2, offset 4.5 and grid 1, 7.7 rounds to 8, giving offset 4.8.
    return snapToGrid(low + offset, grid) - low;
}

} // namespace

SnapTargets SnapTargets::fromRects(const QList<QRectF> &rects, double grid, double tolerance) {
    SnapTargets targets;
    targets.grid = grid;
    targets.tolerance = tolerance;
    for (const QRectF &rect : rects) {
        targets.xs << rect.left() << rect.center().x() << rect.right();
        targets.ys << rect.top() << rect.center().y() << rect.bottom();
    }
    return targets;
}

double snapToGrid(double value, double grid) {
    // A grid step of zero or less leaves the value unchanged.
    return grid > 0 ? std::round(value / grid) * grid : value;
}

double snapEdge(double value, const QList<double> &edges, double grid, double tolerance) {
    if (const auto shift = nearestShift({value}, edges, tolerance))
        return value + *shift;
    return snapToGrid(value, grid);
}

QPointF snapMove(const QRectF &box, const QPointF &offset, const SnapTargets &targets) {
    return {
        snapAxis(box.left(), box.right(), offset.x(), targets.xs, targets.grid, targets.tolerance),
        snapAxis(box.top(), box.bottom(), offset.y(), targets.ys, targets.grid, targets.tolerance)};
}

Guides guidesFor(const QRectF &box, const SnapTargets &targets) {
    // The box must lie on a target within 1e-6, effectively exactly as snapping placed it, for a
    // guide to appear.
    constexpr double kSame = 1e-6;
    Guides guides;
    const auto collect = [](std::initializer_list<double> values, const QList<double> &edges,
                            QList<double> *out) {
        for (double value : values) {
            for (double edge : edges) {
                // A target met by two of the box's values, such as the left edge and the centre,
                // is listed once.
                if (std::abs(edge - value) < kSame && !out->contains(edge))
                    out->append(edge);
            }
        }
    };
    collect({box.left(), box.center().x(), box.right()}, targets.xs, &guides.xs);
    collect({box.top(), box.center().y(), box.bottom()}, targets.ys, &guides.ys);
    return guides;
}
