#pragma once
// The tray icon: shown while the main window is hidden to the tray or when General/
// PersistentTrayIcon asks for it, the application icon (General/IconPath, else our own) or the
// recording icon, the tooltip and balloon with the current title, a left click that shows or
// hides the main window, and a menu that mirrors the main window's menus.
//
// Threads: window thread only; the recorder's events come through CoreBridge's signals.

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

class CoreBridge;
class MetaManager;
class RavluneCore;

namespace UI {

class MainWindow;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // Not shown yet. Everything given must outlive the tray icon.
    TrayIcon(RavluneCore& core, MetaManager& meta, CoreBridge& bridge, MainWindow& window);
    ~TrayIcon() override;

    void addIcon();
    void removeIcon();
    // What the program asked for (the desktop may have no tray to show it in).
    bool isShown() const { return shown_; }
    // Removes and adds the icon again, whatever the settings (Restore Tray Icon).
    void restoreIcon();

    // The icon part of a refresh: the application icon, then shown or removed.
    void refreshIcon();
    // The tooltip and, when General/BalloonTooltip is on, the balloon, for the current titles.
    void updateNotices();

    // Rebuilds the tray menu as it is about to open.
    void rebuildMenu();
    QMenu& menu() { return menu_; }

    // For tests and the screenshots: the icon the tray holds, whether it is the recording icon
    // or a custom one, the texts last handed over.
    QIcon trayIcon() const { return tray_.icon(); }
    bool showsRecordingIcon() const { return recording_; }
    bool showsCustomIcon() const { return !iconPath_.isEmpty(); }
    QString tooltip() const { return tooltip_; }
    QString lastBalloonTitle() const { return balloonTitle_; }
    QString lastBalloonText() const { return balloonText_; }
    int balloonsShown() const { return balloons_; }

private:
    void onRecorder(int event);
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    QString text(const char16_t* key) const;

    RavluneCore& core_;
    MetaManager& meta_;
    MainWindow& window_;
    QSystemTrayIcon tray_;
    QMenu menu_;
    bool shown_ = false;
    bool recording_ = false;
    QString iconPath_; // the custom icon's file, empty for our own
    bool iconChosen_ = false;
    QString tooltip_;
    QString balloonTitle_;
    QString balloonText_;
    int balloons_ = 0;
};

} // namespace UI
