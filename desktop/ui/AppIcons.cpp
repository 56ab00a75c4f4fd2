#include "ui/AppIcons.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace UI {
namespace {

QIcon renderedIcon(const QString& resource) {
    QSvgRenderer renderer(resource);
    QIcon icon;
    if (!renderer.isValid()) return icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

// Rendered when asked for (only when the icon changes): a pixmap must not outlive the application.
QIcon applicationIcon() { return renderedIcon(QStringLiteral(":/icons/ravlune.svg")); }

QIcon recordingIcon() { return renderedIcon(QStringLiteral(":/icons/ravlune-recording.svg")); }

} // namespace UI
