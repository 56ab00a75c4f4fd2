// Drives the desktop program in front of a real X server and saves what it shows as PNGs: the
// window stopped, playing with the meter moving, recording, each top-level menu opened, the Plugins
// menu down to one plug-in's Enable and Configure, a LADSPA effect's generated dialog, each page of
// the preferences, the small dialogs, and the window and its File menu in German.
//   ravlune_screenshots FOLDER URL      (RAVLUNE_HOME names the program folder to use)
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

#include "core/RavluneCore.h"
#include "meta/MetaManager.h"
#include "player/ControlInterface.h"
#include "recorder/RecorderManager.h"
#include "stations/StationNode.h"
#include "ui/ClipboardText.h"
#include "ui/DesktopCore.h"
#include "ui/DesktopLauncher.h"
#include "ui/LadspaDialog.h"
#include "ui/Companions.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/TrayIcon.h"
#include "ui/PluginMenu.h"
#include "ui/QtDialogs.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/FavoriteEditor.h"
#include "ui/dialogs/OpenUrlDialog.h"
#include "ui/prefs/PreferenceChoosers.h"
#include "ui/prefs/PreferencesDialog.h"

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

// Opens `action`'s sub-menu beside it, as hovering would.
QMenu* openSubMenu(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (!action->menu() || action->text() != text) continue;
        menu->setActiveAction(action);
        action->menu()->popup(menu->mapToGlobal(menu->actionGeometry(action).topRight()));
        pumpFor(400);
        return action->menu();
    }
    return nullptr;
}

// The Settings menu open at Plugins and at the first plug-in's sub-menu.
bool savePluginMenus(UI::MainWindow& window, const QRect& area, const QString& path) {
    const auto menus = window.menuBar()->actions();
    if (menus.size() < 2) return false;
    QPointer<QMenu> settings = menus[1]->menu();
    window.menuBar()->setActiveAction(menus[1]);
    pumpFor(400);
    QMenu* plugins = settings ? openSubMenu(settings, QStringLiteral("Plugins")) : nullptr;
    QMenu* first = plugins && !plugins->actions().isEmpty() ? openSubMenu(plugins, plugins->actions()[0]->text()) : nullptr;
    const bool ok = first && save(area.united(settings->geometry()).united(plugins->geometry()).united(first->geometry()).adjusted(-2, -2, 4, 4), path);
    for (QMenu* m : {first, plugins, settings.data()})
        if (m) m->hide();
    pumpFor(100);
    return ok;
}

bool saveEffectDialog(UI::PluginMenu& menu, const QString& description, const QString& path) {
    const auto entries = menu.plugins();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].description != description) continue;
        menu.configure(static_cast<int>(i));
        UI::LadspaDialog* dialog = menu.dialog(static_cast<int>(i));
        if (!dialog) return false;
        dialog->move(80, 80);
        pumpFor(800);
        // Rendered by itself: without a window manager the screen shows no frame around it anyway.
        const bool ok = dialog->grab().save(path);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
        dialog->close();
        pumpFor(100);
        return ok;
    }
    std::printf("FAILED no plug-in named %s\n", qPrintable(description));
    return false;
}

// The log window dragged to 6 pixels below the main window (it snaps to its bottom edge), with the
// session's lines so far.
bool saveSnappedLog(UI::MainWindow& window, UI::LogWindow& log, const QString& path) {
    log.setPositionAndSize(500, 300, window.frameGeometry().width(), 230);
    log.showWindow();
    pumpFor(500);
    const QRect main = window.frameGeometry();
    const QPoint grab = log.frameGeometry().topLeft() + QPoint(30, 30);
    log.beginDrag(grab);
    log.dragTo(QPoint(main.x() + 4, main.y() + main.height() + 6) + QPoint(30, 30));
    log.endDrag();
    pumpFor(800);
    if (!log.snapped()) std::printf("FAILED the log window did not snap\n");
    return log.snapped() && save(main.united(log.frameGeometry()).adjusted(-2, -2, 2, 2), path);
}

// The tray menu, opened beside the main window (Xvfb has no tray to open it from).
bool saveTrayMenu(UI::MainWindow& window, UI::TrayIcon& tray, const QString& path) {
    tray.rebuildMenu();
    QMenu& menu = tray.menu();
    menu.popup(window.frameGeometry().topRight() + QPoint(12, 0));
    pumpFor(400);
    QMenu* recording = openSubMenu(&menu, window.menuBar()->actions().value(4) ? window.menuBar()->actions()[4]->text() : QString());
    pumpFor(300);
    QRect area = window.frameGeometry().united(menu.geometry());
    if (recording) area = area.united(recording->geometry());
    const bool ok = save(area.adjusted(-2, -2, 4, 4), path);
    if (recording) recording->hide();
    menu.hide();
    pumpFor(100);
    return ok;
}

bool saveWidget(QWidget& widget, const QString& path) {
    widget.move(80, 80);
    widget.show();
    pumpFor(500);
    // Rendered by itself: without a window manager the screen shows no frame around it anyway.
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    widget.hide();
    pumpFor(100);
    return ok;
}

// Each page of the preferences, as the Settings menu opens them.
bool savePreferences(RavluneCore& core, UI::MainWindow& window, UI::DesktopLauncher& launcher, const QString& folder) {
    UI::QtPreferenceChoosers choosers;
    QStringList devices;
    for (const fennet::EString& name : core.player().getDevices()) devices << QString::fromStdU16String(name.str());
    UI::PreferencesDialog dialog(core.settings(), devices, window, choosers, launcher);
    const QStringList pages = {"general", "more", "recording", "encoding", "advanced"};
    bool ok = true;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        dialog.showPage(UI::PreferencesDialog::Page(i));
        ok &= saveWidget(dialog, folder + "prefs-" + pages[i] + ".png");
    }
    return ok;
}

// The language chooser runs modally: it is saved and closed from inside its loop.
bool saveLanguageChooser(UI::DesktopDialogs& dialogs, UI::MainWindow& window, const QString& path) {
    QStringList names;
    for (const LanguageListEntry& entry : RavluneCore::languageList()) names << QString::fromStdU16String(entry.name.str());
    bool ok = false;
    QTimer::singleShot(500, [&] {
        if (QWidget* chooser = QApplication::activeModalWidget()) {
            ok = chooser->grab().save(path);
            chooser->close();
        }
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    });
    dialogs.chooseLanguage(&window, names);
    return ok;
}

bool selectLanguage(RavluneCore& core, const QString& name) {
    for (const LanguageListEntry& entry : RavluneCore::languageList()) {
        if (QString::fromStdU16String(entry.name.str()) != name) continue;
        core.selectLanguage(entry);
        pumpFor(800);
        return true;
    }
    std::printf("FAILED no language named %s\n", qPrintable(name));
    return false;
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
        UI::XdgLauncher launcher;
        UI::QtDialogs dialogs(launcher);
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
        ok &= savePluginMenus(window, area(), folder + "menu-plugins.png");
        ok &= saveEffectDialog(*desktop.pluginMenu(), QStringLiteral("SC4"), folder + "ladspa-dialog.png");
        ok &= saveTrayMenu(window, desktop.companions()->tray(), folder + "tray-menu.png");

        // A stop and a failed connect give the log its red lines, a new connect its other colours.
        window.onCommand(UI::Command::Stop);
        pumpUntil([&] { return core.player().getState() == Player::Stopped; }, 15000);
        window.playText(QStringLiteral("http://127.0.0.1:9/nothing-here"));
        pumpUntil([&] { return core.player().getState() == Player::Stopped && !window.lastPlayerMessage().isEmpty(); }, 30000);
        window.playText(QString::fromLocal8Bit(argv[2]));
        pumpUntil([&] { return core.player().getState() == Player::Playing; }, 30000);
        pumpFor(2500);
        ok &= saveSnappedLog(window, desktop.companions()->log(), folder + "log-snapped.png");
        window.onCommand(UI::Command::Record);

        ok &= savePreferences(core, window, launcher, folder);
        {
            // Children of the window: gone before it goes.
            UI::AboutDialog about(&window, launcher);
            ok &= saveWidget(about, folder + "about.png");
            UI::copyToClipboard(QString::fromLocal8Bit(argv[2]));
            UI::OpenUrlDialog openUrl(&window);
            ok &= saveWidget(openUrl, folder + "open-url.png");
            StationNode favorite;
            favorite.title = MetaManager::instance().stationTitle();
            favorite.url = MetaManager::instance().stationUrl();
            favorite.sources = {MetaManager::instance().source()};
            UI::FavoriteEditor editor(&window, favorite, dialogs);
            ok &= saveWidget(editor, folder + "favorite-editor.png");
        }
        ok &= saveLanguageChooser(dialogs, window, folder + "language-chooser.png");

        ok &= selectLanguage(core, QStringLiteral("Deutsch"));
        ok &= save(area(), folder + "playing-deutsch.png");
        const auto menus = window.menuBar()->actions();
        if (!menus.isEmpty()) {
            QPointer<QMenu> menu = menus[0]->menu();
            window.menuBar()->setActiveAction(menus[0]);
            pumpFor(400);
            if (menu) {
                ok &= save(area().united(menu->geometry().adjusted(-2, -2, 4, 4)), folder + "menu-file-deutsch.png");
                menu->hide();
            }
        }
        for (const char* language : {"Francais", "Espanol"}) {
            ok &= selectLanguage(core, QString::fromLatin1(language));
            ok &= save(area(), folder + "playing-" + QString::fromLatin1(language).toLower() + ".png");
        }
        ok &= selectLanguage(core, QStringLiteral("English"));
        desktop.shutdown();
    }
    return ok ? 0 : 1;
}
