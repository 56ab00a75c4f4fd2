#include "ui/StatusParts.h"

#include "ui/ElidedLabel.h"

namespace UI {
namespace {
constexpr std::array<int, 2> kRightEdges = {80, 280};
}

StatusParts::StatusParts(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    for (size_t i = 0; i < parts_.size(); ++i) {
        parts_[i] = new ElidedLabel(this);
        parts_[i]->setFrameShape(i + 1 < parts_.size() ? QFrame::StyledPanel : QFrame::NoFrame);
    }
    setMinimumHeight(parts_[0]->sizeHint().height() + 6);
}

void StatusParts::setPart(int part, const QString& text) { parts_[static_cast<size_t>(part)]->setText(text); }

QString StatusParts::part(int part) const { return parts_[static_cast<size_t>(part)]->text(); }

void StatusParts::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    int left = 0;
    for (size_t i = 0; i < parts_.size(); ++i) {
        const int right = i < kRightEdges.size() ? kRightEdges[i] : width();
        parts_[i]->setGeometry(left + 2, 2, std::max(0, right - left - 4), height() - 4);
        left = right;
    }
}

} // namespace UI
