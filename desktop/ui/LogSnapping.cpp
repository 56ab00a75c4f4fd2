#include "ui/LogSnapping.h"

#include <cstdlib>

namespace UI {
namespace {

// Edges as the window system counts them: right and bottom lie just outside the rectangle.
struct Edges {
    int left, top, right, bottom;
};

Edges edgesOf(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

} // namespace

SnapResult snapToMainWindow(const QRect& dragged, const QRect& main, const QPoint& cursor, const QPoint& grabOffset) {
    QRect r = dragged;
    r.moveTopLeft(cursor - grabOffset);
    const Edges m = edgesOf(main);
    Edges e = edgesOf(r);
    const bool nearX = e.right > m.left - kSnapDistance && e.left < m.right + kSnapDistance;
    const bool nearY = e.bottom > m.top - kSnapDistance && e.top < m.bottom + kSnapDistance;
    if (!nearX || !nearY) return {r, false};

    bool snapped = false;
    // Moves r so that its edge `from` lands on `to`, when they are closer than the distance.
    const auto pull = [&](int from, int to, bool vertical) {
        if (std::abs(from - to) >= kSnapDistance) return;
        if (vertical) r.translate(0, to - from);
        else r.translate(to - from, 0);
        e = edgesOf(r);
        snapped = true;
    };
    pull(e.top, m.top, true);
    pull(e.top, m.bottom, true);
    pull(e.bottom, m.top, true);
    pull(e.bottom, m.bottom, true);
    pull(e.left, m.left, false);
    pull(e.right, m.left, false);
    pull(e.left, m.right, false);
    pull(e.right, m.right, false);
    return {r, snapped};
}

} // namespace UI
