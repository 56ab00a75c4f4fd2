#pragma once
// What stands beside the main window: the log window (which follows a snapped main window and
// hides with it to the tray) and the tray icon (shown, hidden and renewed as the main window
// refreshes). Ties them to the main window's hooks so that the
// main window knows of neither.
//
// Threads: window thread only.

#include <QObject>

#include <memory>

class CoreBridge;
class MetaManager;
class RavluneCore;

namespace UI {

class LogWindow;
class MainWindow;
class TrayIcon;

class Companions : public QObject {
    Q_OBJECT
public:
    // Builds the log window (hidden, at its stored place) and logs the start line. All given must
    // outlive this object.
    Companions(RavluneCore& core, MetaManager& meta, CoreBridge& bridge);
    // Hides the log window (its state written into the settings) before the main window goes.
    ~Companions() override;

    // Ties the companions to the main window; once, before start.
    void attach(MainWindow& window);
    // Shows the log window when it was open at the last exit.
    void start();

    LogWindow& log() const { return *log_; }
    // After attach.
    TrayIcon& tray() const { return *tray_; }

private:
    void attachTray(MainWindow& window);

    RavluneCore& core_;
    MetaManager& meta_;
    CoreBridge& bridge_;
    MainWindow* window_ = nullptr;
    std::unique_ptr<LogWindow> log_;
    std::unique_ptr<TrayIcon> tray_;
    bool logShownWhenHidden_ = false;
};

} // namespace UI
