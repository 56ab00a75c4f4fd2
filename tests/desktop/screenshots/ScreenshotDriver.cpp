// Drives the desktop program in front of a real X server and saves what it shows as PNGs: the
// window stopped, playing with the meter moving, recording, and each top-level menu opened.
//   ravlune_screenshots FOLDER URL      (RAVLUNE_HOME names the program folder to use)
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <functional>

#include "core/RavluneCore.h"
#include "meta/MetaManager.h"
#include "player/ControlInterface.h"
#include "recorder/RecorderManager.h"
#include "ui/DesktopCore.h"
#include "ui/DesktopLauncher.h"
#include "ui/MainWindow.h"
#include "ui/QtDialogs.h"

namespace {

bool pumpUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void pumpFor(int ms) { pumpUntil([] { return false; }, ms); }

bool save(const QRect& area, const QString& path) {
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ravlune_screenshots FOLDER URL\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]) + u'/';
    RavluneCore& core = RavluneCore::instance();
    bool ok = true;
    {
        UI::QtDialogs dialogs;
        UI::XdgLauncher launcher;
        UI::Core desktop(core, MetaManager::instance(), dialogs, launcher);
        UI::MainWindow& window = *desktop.mainWindow();
        window.move(40, 40);
        desktop.start({});
        pumpFor(1500);
        const auto area = [&] { return window.frameGeometry().adjusted(-2, -2, 2, 2); };
        ok &= save(area(), folder + "stopped.png");

        window.playText(QString::fromLocal8Bit(argv[2]));
        ok &= pumpUntil([&] { return core.player().getState() == Player::Playing; }, 30000);
        pumpUntil([&] { return !MetaManager::instance().trackTitle().isEmpty(); }, 15000);
        pumpFor(2500);
        ok &= save(area(), folder + "playing.png");

        window.onCommand(UI::Command::Record);
        ok &= pumpUntil([&] { return window.statusText(0) == " Recording.."; }, 15000);
        pumpFor(1500);
        ok &= save(area(), folder + "recording.png");

        const QStringList names = {"menu-file", "menu-settings", "menu-favorites", "menu-presets", "menu-recording", "menu-help"};
        for (qsizetype i = 0; i < names.size(); ++i) {
            // Every refresh rebuilds the menu bar: look the menu up afresh.
            const auto menus = window.menuBar()->actions();
            if (i >= menus.size()) break;
            QPointer<QMenu> menu = menus[i]->menu();
            window.menuBar()->setActiveAction(menus[i]);
            pumpFor(400);
            if (!menu) continue;
            ok &= save(area().united(menu->geometry().adjusted(-2, -2, 4, 4)), folder + names[i] + ".png");
            menu->hide();
            pumpFor(100);
        }
        window.onCommand(UI::Command::Record);
        desktop.shutdown();
    }
    return ok ? 0 : 1;
}
