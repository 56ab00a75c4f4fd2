#pragma once
// A one-line label that keeps its whole text (text() returns it) but, in a window of fixed width,
// shows what does not fit as "..." instead of cutting it off or widening the window.

#include <QLabel>

namespace UI {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace UI
