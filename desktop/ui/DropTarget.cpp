#include "ui/DropTarget.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace UI {
namespace {

// Playlists the source list reads from a file, and audio the engine decodes.
bool playableFile(const QString& path) {
    static const QStringList kSuffixes = {"m3u", "m3u8", "pls", "asx", "wax", "xspf", "mp3", "mp2", "ogg", "oga",
                                          "opus", "aac", "m4a", "flac", "wav", "wma"};
    return kSuffixes.contains(QFileInfo(path).suffix().toLower());
}

} // namespace

QStringList DropTarget::droppedSources(const QMimeData& data) {
    const QList<QUrl> urls = data.hasUrls() ? data.urls() : QList<QUrl>();
    const bool onlyFiles = !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
    if (onlyFiles) {
        QStringList files;
        for (const QUrl& url : urls) {
            if (!playableFile(url.toLocalFile())) return {};
            files << url.toLocalFile();
        }
        return files;
    }
    if (data.hasText()) return {data.text()};
    if (!urls.isEmpty()) return {urls.front().toString()};
    return {};
}

DropTarget::DropTarget(QWidget* window, std::function<void(const QStringList&)> dropped)
    : QObject(window), dropped_(std::move(dropped)) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (droppedSources(*drag->mimeData()).isEmpty()) drag->ignore();
        else drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList sources = droppedSources(*drop->mimeData());
        if (sources.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        dropped_(sources);
        return true;
    }
    default: return QObject::eventFilter(watched, event);
    }
}

} // namespace UI
