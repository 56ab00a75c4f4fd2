#pragma once
// The two-bar peak meter. Each paint reads the player's level once, lets the shown levels fall off
// towards it and draws both bars into an image of the meter's size, which is copied in one go over
// the whole area (the widget paints every pixel itself, so nothing is erased first and nothing
// flickers at a 15 ms repaint). While inactive it shows a plain sunken frame.
//
// Threads: window thread only.

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace UI {

// 24-bit colours as the settings keep them: red in the low byte.
struct MeterColours {
    uint32_t top = 0;        // PeakMeter/ColorA
    uint32_t bottom = 0;     // PeakMeter/ColorB
    uint32_t background = 0; // PeakMeter/ColorC
};

// A louder level shows at once; a quieter one takes a fifth of the step per tick.
double meterFallOff(double shown, double level);

// Both bars: the left one in the columns before the middle column, the right one after it; each row
// of a bar has the colour of its height in the area, from `top` at the top towards `bottom`.
QImage renderPeakMeter(QSize size, double left, double right, const MeterColours& colours);

class PeakMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 21;
    static constexpr int kHeight = 138;

    // Left and right level, 0..1, read once per paint; false shows the frame instead of the bars.
    using LevelSource = std::function<bool(double& left, double& right)>;

    explicit PeakMeter(QWidget* parent = nullptr);
    void setLevelSource(LevelSource source) { source_ = std::move(source); }
    void setColours(const MeterColours& colours) { colours_ = colours; }
    // Starting the meter drops what it showed.
    void resetLevels() { left_ = right_ = 0; }
    double shownLeft() const { return left_; }
    double shownRight() const { return right_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LevelSource source_;
    MeterColours colours_;
    double left_ = 0;
    double right_ = 0;
};

} // namespace UI
