#pragma once
// Takes drops on a window: text (a link dragged from a browser) exactly as it comes, or local
// playlist and audio files. Anything else shows no drop effect. Window thread only.

#include <QObject>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

namespace UI {

class DropTarget : public QObject {
    Q_OBJECT
public:
    // What a drop of data would play: the local files when every one is a playlist or audio file,
    // else the text (not trimmed), else the first address; nothing when the drop is not taken.
    static QStringList droppedSources(const QMimeData& data);

    // Makes window take drops; dropped receives what droppedSources gives. Owned by window.
    DropTarget(QWidget* window, std::function<void(const QStringList&)> dropped);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QStringList&)> dropped_;
};

} // namespace UI
