#pragma once
// The generated dialog of a LADSPA effect: one editor per input control port, shaped by the
// port's hints: a check box for a toggle, a spin box for an integer, a slider with a number box for
// a bounded value (the slider on a log scale for a logarithmic port), a number box alone for an
// open-ended one. A change reaches the effect at once, which glides to it without a click; Defaults
// puts every port back. The values are kept in the settings when the plug-in list writes them.
//
// Threads: window thread only. The effect must outlive the dialog.

#include <QDialog>

#include <cstdint>
#include <vector>

#include "player/dsp/LadspaDSP.h"

class QCheckBox;
class QDoubleSpinBox;
class QSlider;
class QSpinBox;

namespace UI {

class LadspaDialog final : public QDialog {
    Q_OBJECT
public:
    // Bounds that scale with the sample rate are shown for `rate`.
    LadspaDialog(Player::LadspaDSP& effect, uint32_t rate, QWidget* parent = nullptr);

    // The editors of one port (null where the port has none of that kind), for tests.
    struct Editors {
        QCheckBox* toggle = nullptr;
        QSpinBox* integer = nullptr;
        QSlider* slider = nullptr;
        QDoubleSpinBox* number = nullptr;
    };
    Editors editors(unsigned long port) const;

    static constexpr int kSliderSteps = 1000;

private:
    struct Row {
        Player::LadspaControl control;
        Editors editors;
    };
    void addRow(const Player::LadspaControl& control);
    void showValue(Row& row, float value);
    void restoreDefaults();
    int sliderPosition(const Player::LadspaControl& control, double value) const;
    double sliderValue(const Player::LadspaControl& control, int position) const;

    Player::LadspaDSP& effect_;
    std::vector<Row> rows_;
};

} // namespace UI
