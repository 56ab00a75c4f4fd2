#pragma once
// Where a dragged log window lands: beside, above, below or in line with the main window when one
// of its edges comes within 10 pixels of one of the main window's edges.

#include <QPoint>
#include <QRect>

namespace UI {

inline constexpr int kSnapDistance = 10;

struct SnapResult {
    QRect rect;           // the log window's outer rectangle, moved, never resized
    bool snapped = false; // some edge was pulled onto one of the main window's
};

// `dragged` is the log window's outer rectangle before the move, `main` the main window's; the
// rectangle is first placed with its top-left corner at cursor - grabOffset. The edge tests run in
// a fixed order (tops, below, above, bottoms, lefts, left of, right of, rights), each on the place
// the earlier ones left, so a corner snaps in both directions. Pure: no window is touched.
SnapResult snapToMainWindow(const QRect& dragged, const QRect& main, const QPoint& cursor, const QPoint& grabOffset);

} // namespace UI
