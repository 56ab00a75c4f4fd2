#pragma once
// The three-part status bar: parts end at 80 and 280 pixels, the last runs to the right edge.
// Window thread only.

#include <QStatusBar>

#include <array>

namespace UI {

class ElidedLabel;

class StatusParts : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusParts(QWidget* parent = nullptr);
    void setPart(int part, const QString& text);
    QString part(int part) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<ElidedLabel*, 3> parts_{};
};

} // namespace UI
