// The peak meter's pixels: bar heights, fall-off, the colour of the rows and the gap column.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "DesktopFixture.h"
#include "ui/PeakMeter.h"

namespace {

// Colours as the settings keep them, red in the low byte.
constexpr uint32_t kTop = 0x0000ff;    // red
constexpr uint32_t kBottom = 0xff0000; // blue
constexpr uint32_t kBack = 0x303030;
const UI::MeterColours kColours{kTop, kBottom, kBack};
const QSize kSize(UI::PeakMeter::kWidth, UI::PeakMeter::kHeight);

int barHeight(const QImage& image, int column) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(column, y) != qRgb(0x30, 0x30, 0x30)) ++n;
    return n;
}

TEST(PeakMeter, FullLevelFillsBothBarsTopRowIsColourA) {
    const QImage image = UI::renderPeakMeter(kSize, 1.0, 1.0, kColours);
    ASSERT_EQ(image.size(), kSize);
    for (int x : {0, 9, 11, 20}) EXPECT_EQ(barHeight(image, x), 138) << x;
    // The middle column (21 / 2 = 10) stays background: the gap between the bars.
    EXPECT_EQ(barHeight(image, 10), 0);
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    // The bottom row tends to B: t = 1/138.
    const int blueShare = static_cast<int>(255 * (1 - 1.0 / 138));
    EXPECT_EQ(image.pixel(20, 137), qRgb(static_cast<int>(255 * (1.0 / 138)), 0, blueShare));
}

TEST(PeakMeter, RowColourDependsOnTheRowNotTheBarHeight) {
    const QImage half = UI::renderPeakMeter(kSize, 0.5, 0.0, kColours);
    EXPECT_EQ(barHeight(half, 0), 69);
    EXPECT_EQ(barHeight(half, 15), 0);
    const QImage full = UI::renderPeakMeter(kSize, 1.0, 0.0, kColours);
    EXPECT_EQ(half.pixel(3, 100), full.pixel(3, 100));
    EXPECT_EQ(half.pixel(3, 68), qRgb(0x30, 0x30, 0x30));
}

TEST(PeakMeter, FallOffKeepsFourFifthsPerTick) {
    EXPECT_DOUBLE_EQ(UI::meterFallOff(0.2, 0.9), 0.9);
    EXPECT_DOUBLE_EQ(UI::meterFallOff(1.0, 0.0), 0.8);
    EXPECT_DOUBLE_EQ(UI::meterFallOff(0.5, 0.25), 0.45);
}

// The widget reads the level once per paint and copies the picture over its whole area.
TEST(PeakMeter, WidgetFallsToFourFifthsAfterOneTick) {
    desktoptest::testCore();
    UI::PeakMeter meter;
    meter.setColours(kColours);
    double level = 1.0;
    bool active = true;
    meter.setLevelSource([&](double& left, double& right) {
        left = right = level;
        return active;
    });
    QImage first = meter.grab().toImage();
    EXPECT_EQ(barHeight(first, 0), 138);
    EXPECT_EQ(barHeight(first, 20), 138);
    level = 0.0;
    QImage second = meter.grab().toImage();
    EXPECT_DOUBLE_EQ(meter.shownLeft(), 0.8);
    EXPECT_EQ(barHeight(second, 0), 110); // 0.8 * 138 = 110.4
    active = false;
    QImage frame = meter.grab().toImage();
    EXPECT_NE(frame.pixel(10, 60), qRgb(0x30, 0x30, 0x30));
    EXPECT_EQ(barHeight(frame, 0), 138); // no bar colours: all frame and face
}

} // namespace
