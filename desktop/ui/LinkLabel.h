#pragma once
// The station's web site line: underlined text in the link colour with a hand cursor; a click opens
// the link target, or the shown text when there is none. Window thread only.

#include <QColor>
#include "ui/ElidedLabel.h"

#include <functional>

namespace UI {

class LinkLabel : public ElidedLabel {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 285;

    explicit LinkLabel(QWidget* parent = nullptr);
    // What a click opens: the target, or the shown text when the target is empty.
    void setTarget(const QString& target) { target_ = target; }
    const QString& target() const { return target_; }
    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }
    // Called with the address a click opens.
    void setOpener(std::function<void(const QString&)> opener) { opener_ = std::move(opener); }
    QString address() const { return target_.isEmpty() ? text() : target_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString target_;
    QColor colour_{0, 0, 255};
    bool pressed_ = false;
    std::function<void(const QString&)> opener_;
};

} // namespace UI
