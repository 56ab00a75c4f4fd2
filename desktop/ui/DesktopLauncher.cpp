#include "ui/DesktopLauncher.h"

#include <QProcess>

namespace UI {

void XdgLauncher::openAddress(const QString& address) {
    if (address.isEmpty()) return;
    QProcess::startDetached(QStringLiteral("xdg-open"), {address});
}

void XdgLauncher::startCommand(const QString& commandLine) {
    QStringList words = QProcess::splitCommand(commandLine);
    if (words.isEmpty()) return;
    const QString program = words.takeFirst();
    QProcess::startDetached(program, words);
}

} // namespace UI
