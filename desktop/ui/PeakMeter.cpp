#include "ui/PeakMeter.h"

#include <QPainter>
#include <QStyleOptionFrame>

#include <cmath>

namespace UI {
namespace {

QRgb rowColour(const MeterColours& c, int y, int h) {
    const double t = static_cast<double>(h - y) / h;
    const auto mix = [t](uint32_t bottom, uint32_t top, int shift) {
        const double b = (bottom >> shift) & 0xff;
        const double a = (top >> shift) & 0xff;
        return static_cast<int>(b * (1 - t) + a * t);
    };
    return qRgb(mix(c.bottom, c.top, 0), mix(c.bottom, c.top, 8), mix(c.bottom, c.top, 16));
}

QRgb toRgb(uint32_t colour) { return qRgb(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff); }

void drawBar(QImage& image, int firstColumn, int lastColumn, double level, const MeterColours& c) {
    const int h = image.height();
    const int n = static_cast<int>(std::lround(level * h));
    for (int y = std::max(0, h - n); y < h; ++y) {
        const QRgb colour = rowColour(c, y, h);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = firstColumn; x <= lastColumn; ++x) line[x] = colour;
    }
}

} // namespace

double meterFallOff(double shown, double level) { return level > shown ? level : shown * 0.8 + level * 0.2; }

QImage renderPeakMeter(QSize size, double left, double right, const MeterColours& colours) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(toRgb(colours.background));
    const int w = size.width();
    drawBar(image, 0, w / 2 - 1, left, colours);
    drawBar(image, w / 2 + 1, w - 1, right, colours);
    return image;
}

PeakMeter::PeakMeter(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PeakMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    double left = 0, right = 0;
    if (!source_ || !source_(left, right)) {
        painter.fillRect(rect(), palette().window());
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = rect();
        frame.lineWidth = 1;
        frame.frameShape = QFrame::Panel;
        frame.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
        return;
    }
    left_ = meterFallOff(left_, left);
    right_ = meterFallOff(right_, right);
    painter.drawImage(0, 0, renderPeakMeter(size(), left_, right_, colours_));
}

} // namespace UI
