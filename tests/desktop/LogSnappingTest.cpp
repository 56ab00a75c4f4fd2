// Where a dragged log window lands next to the main window.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "ui/LogSnapping.h"

namespace {

using UI::snapToMainWindow;

// The main window spans x 100..480 and y 100..320 (right and bottom just outside); the log window
// is 300 x 200. The cursor grabs the log window 10 pixels in from its top-left corner.
const QRect kMain(100, 100, 380, 220);
const QPoint kGrab(10, 10);

struct Case {
    const char* name;
    QPoint wanted;   // where the drag would put the log window's top-left corner
    QPoint expected; // where it lands
    bool snapped;
};

class SnapTable : public ::testing::TestWithParam<Case> {};

TEST_P(SnapTable, LandsWhereTheEdgeTestsPullIt) {
    const Case& c = GetParam();
    const QRect before(0, 0, 300, 200);
    const UI::SnapResult result = snapToMainWindow(before, kMain, c.wanted + kGrab, kGrab);
    EXPECT_EQ(result.rect.topLeft(), c.expected) << c.name;
    EXPECT_EQ(result.rect.size(), before.size()) << c.name;
    EXPECT_EQ(result.snapped, c.snapped) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    EdgeTests, SnapTable,
    ::testing::Values(
        // The top edge 7 pixels below the main window's bottom edge: exactly below it, lefts aligned.
        Case{"seven below the bottom", {103, 327}, {100, 320}, true},
        Case{"tops aligned and right of", {485, 105}, {480, 100}, true},
        Case{"below", {150, 325}, {150, 320}, true},
        Case{"above", {250, -106}, {250, -100}, true},
        Case{"bottoms aligned and right of", {482, 125}, {480, 120}, true},
        Case{"lefts aligned", {95, 150}, {100, 150}, true},
        Case{"left of", {-205, 150}, {-200, 150}, true},
        Case{"right of", {485, 150}, {480, 150}, true},
        Case{"below and rights aligned", {185, 326}, {180, 320}, true},
        // Near, but no edge within 10 pixels of an edge: stays, not snapped.
        Case{"near without an edge close", {300, 150}, {300, 150}, false},
        // More than 10 pixels away on either side: not near at all.
        Case{"far below", {100, 331}, {100, 331}, false},
        Case{"far right", {491, 100}, {491, 100}, false},
        Case{"corner diagonally off", {485, 325}, {480, 320}, true},
        Case{"ten above the bottom edge", {150, 310}, {150, 310}, false}),
    [](const ::testing::TestParamInfo<Case>& row) {
        std::string name = row.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(Snapping, TheCursorAndGrabOffsetPlaceTheRectangleFirst) {
    // Wherever the rectangle was, the cursor minus the grab offset is where the drag puts it.
    const UI::SnapResult result = snapToMainWindow(QRect(900, 900, 300, 200), kMain, QPoint(150, 360), QPoint(50, 30));
    EXPECT_EQ(result.rect.topLeft(), QPoint(100, 330));
    EXPECT_FALSE(result.snapped);
}

} // namespace
