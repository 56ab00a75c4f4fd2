#include "ui/LadspaDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <algorithm>

#include "bridge/QtText.h"

namespace UI {
namespace {

// Wide enough for any sensible control, small enough for a spin box to show.
constexpr double kOpenEnd = 1e7;

bool logScale(const Player::LadspaControl& c) { return c.logarithmic && c.lower > 0 && c.upper > c.lower; }

} // namespace

LadspaDialog::LadspaDialog(Player::LadspaDSP& effect, uint32_t rate, QWidget* parent) : QDialog(parent), effect_(effect) {
    setWindowTitle(toQt(effect.description()));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const std::vector<Player::LadspaControl> controls = effect.controls(rate);
    rows_.reserve(controls.size());
    for (const Player::LadspaControl& control : controls) addRow(control);
    for (Row& row : rows_) {
        QWidget* editor = row.editors.toggle ? static_cast<QWidget*>(row.editors.toggle)
                        : row.editors.integer ? static_cast<QWidget*>(row.editors.integer)
                                              : nullptr;
        if (!editor) {
            editor = new QWidget;
            auto* line = new QHBoxLayout(editor);
            line->setContentsMargins(0, 0, 0, 0);
            if (row.editors.slider) line->addWidget(row.editors.slider, 1);
            line->addWidget(row.editors.number);
        }
        form->addRow(toQt(row.control.name), editor);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::RestoreDefaults | QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::RestoreDefaults)->setText(QStringLiteral("&Defaults"));
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this, &LadspaDialog::restoreDefaults);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
}

void LadspaDialog::addRow(const Player::LadspaControl& control) {
    rows_.push_back({control, {}});
    const size_t index = rows_.size() - 1;
    Editors& e = rows_.back().editors;
    const unsigned long port = control.port;
    if (control.toggled) {
        e.toggle = new QCheckBox;
        connect(e.toggle, &QCheckBox::toggled, this, [this, port](bool on) { effect_.setControl(port, on ? 1.0f : 0.0f); });
    } else if (control.integer) {
        e.integer = new QSpinBox;
        e.integer->setRange(control.boundedBelow ? static_cast<int>(std::ceil(control.lower)) : -static_cast<int>(kOpenEnd),
                            control.boundedAbove ? static_cast<int>(std::floor(control.upper)) : static_cast<int>(kOpenEnd));
        connect(e.integer, &QSpinBox::valueChanged, this, [this, port](int v) { effect_.setControl(port, static_cast<float>(v)); });
    } else {
        e.number = new QDoubleSpinBox;
        e.number->setDecimals(std::fabs(control.upper - control.lower) < 10 && (control.boundedBelow || control.boundedAbove) ? 4 : 2);
        e.number->setRange(control.boundedBelow ? control.lower : -kOpenEnd, control.boundedAbove ? control.upper : kOpenEnd);
        e.number->setSingleStep(control.boundedBelow && control.boundedAbove ? (control.upper - control.lower) / 100.0 : 1.0);
        if (control.boundedBelow && control.boundedAbove && control.upper > control.lower) {
            e.slider = new QSlider(Qt::Horizontal);
            e.slider->setRange(0, kSliderSteps);
            e.slider->setMinimumWidth(160);
            connect(e.slider, &QSlider::valueChanged, this, [this, index](int position) {
                Row& row = rows_[index];
                const double value = sliderValue(row.control, position);
                const QSignalBlocker quiet(row.editors.number);
                row.editors.number->setValue(value);
                effect_.setControl(row.control.port, static_cast<float>(value));
            });
        }
        connect(e.number, &QDoubleSpinBox::valueChanged, this, [this, index](double value) {
            Row& row = rows_[index];
            if (row.editors.slider) {
                const QSignalBlocker quiet(row.editors.slider);
                row.editors.slider->setValue(sliderPosition(row.control, value));
            }
            effect_.setControl(row.control.port, static_cast<float>(value));
        });
    }
    showValue(rows_.back(), control.value);
}

void LadspaDialog::showValue(Row& row, float value) {
    Editors& e = row.editors;
    const QSignalBlocker a(e.toggle), b(e.integer), c(e.slider), d(e.number);
    if (e.toggle) e.toggle->setChecked(value > 0.5f);
    if (e.integer) e.integer->setValue(static_cast<int>(std::lround(value)));
    if (e.slider) e.slider->setValue(sliderPosition(row.control, value));
    if (e.number) e.number->setValue(value);
}

void LadspaDialog::restoreDefaults() {
    for (Row& row : rows_) {
        effect_.resetControl(row.control.port);
        showValue(row, row.control.defaultValue);
    }
}

LadspaDialog::Editors LadspaDialog::editors(unsigned long port) const {
    for (const Row& row : rows_)
        if (row.control.port == port) return row.editors;
    return {};
}

int LadspaDialog::sliderPosition(const Player::LadspaControl& c, double value) const {
    double share = logScale(c) ? std::log(std::max<double>(value, c.lower) / c.lower) / std::log(c.upper / c.lower)
                               : (value - c.lower) / (c.upper - c.lower);
    share = std::clamp(share, 0.0, 1.0);
    return static_cast<int>(std::lround(share * kSliderSteps));
}

double LadspaDialog::sliderValue(const Player::LadspaControl& c, int position) const {
    const double share = static_cast<double>(position) / kSliderSteps;
    return logScale(c) ? c.lower * std::pow(static_cast<double>(c.upper) / c.lower, share) : c.lower + share * (c.upper - c.lower);
}

} // namespace UI
