#include "ui/LinkLabel.h"

#include <QMouseEvent>

namespace UI {

LinkLabel::LinkLabel(QWidget* parent) : ElidedLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setColour(colour_);
}

void LinkLabel::setColour(const QColor& colour) {
    colour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    event->accept();
    if (opener_) opener_(address());
}

} // namespace UI
