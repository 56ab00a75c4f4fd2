#pragma once
// The main window: station, link, title and stream type lines, the buttons, the volume slider, the
// peak meter and the three-part status bar, the menu bar rebuilt from the current state, and the
// command dispatcher every button, menu item and dialog action ends in.
//
// Threads: everything runs on the window thread. The core's events arrive through CoreBridge's
// signals (already on this thread, in the order they were notified); the settings store calls
// readConfig/writeConfig on whichever thread loads or saves the file, so the values both touch are
// kept under sessionLock_ and readConfig hands the refresh to the window thread.

#include <QMainWindow>
#include <QPoint>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/RavluneCore.h"
#include "fennet/EConfig.h"
#include "ui/Commands.h"
#include "ui/PeakMeter.h"

class CoreBridge;
class MetaManager;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QGroupBox;
struct DirectoryStation;
struct StationNode;

namespace UI {

class DesktopDialogs;
class FindStationDialog;
class DesktopLauncher;
class LinkLabel;
class PluginMenuSource;
class StatusParts;

class MainWindow : public QMainWindow, public fennet::EConfigurable {
    Q_OBJECT
public:
    enum Visibility { Visible = 0, HiddenToTray = 1, Minimised = 2 };

    // Everything given must outlive the window. Reads the settings and builds the menus.
    MainWindow(RavluneCore& core, MetaManager& meta, CoreBridge& bridge, DesktopDialogs& dialogs,
               DesktopLauncher& launcher, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The first start's two questions (language, automatic updates), each asked once ever.
    void askFirstStartQuestions();

    void onCommand(int command);
    // Plays a typed or pasted address as a new station (command 5160); empty text does nothing.
    void playText(const QString& text);
    // Plays what was dropped on the window as a new station: one text as it came (not trimmed, even
    // empty), or files one after another.
    void playDropped(const QStringList& sources);
    void refresh(int part);
    void post(WindowMessage message, int parameter = 0);

    void showWindow();
    void hideToTray();
    void toggleShown();
    void restoreAndCentre();
    // Asks first while recording; emits exitRequested unless the user keeps the program running.
    void exitProgram();

    // The log window's state as the main window follows it: snapped (moved along with this
    // window) and shown (the Help menu's check mark).
    bool logSnapped() const;
    void setLogWindowShown(bool shown);

    // Not owned; null removes the Plugins menu.
    void setPluginMenuSource(PluginMenuSource* source);

    void readConfig(fennet::EConfig& config) override;
    void writeConfig(fennet::EConfig& config) override;

    // What the window shows, for the tray, the notices and tests.
    Visibility visibility() const { return visibility_; }
    QString statusText(int part) const;
    QString stationName() const;
    QString trackTitle() const;
    QString webSite() const;
    QString messengerString() const;
    QString lastPlayerMessage() const { return lastMessage_; }
    QString currentPlaylistUrl() const { return playlistUrl_; }
    bool meterActive() const { return meterActive_; }
    bool statusTickRunning() const { return statusTimer_.isActive(); }
    bool peakTickRunning() const { return peakTimer_.isActive(); }
    QPushButton* button(int command) const;
    QLabel* stationLine() const { return stationLine_; }
    LinkLabel* linkLine() const { return linkLine_; }
    QLabel* titleLine() const { return titleLine_; }
    QLabel* typeLine() const { return typeLine_; }
    QSlider* volumeSlider() const { return volume_; }
    PeakMeter* peakMeter() const { return meter_; }
    // Builds the context menu as a right click shows it; the caller owns it.
    QMenu* buildContextMenu();
    // The File, Settings, Favorites, Presets, Recording and Help menus as the menu bar holds them,
    // each made by addMenu with its title (the tray menu holds them too).
    void addTopMenus(const std::function<QMenu*(const QString& title)>& addMenu);
    // The Find Station dialog while it is open (command 5168), else null.
    FindStationDialog* findStationDialog() const { return findDialog_.get(); }
    // Plays a station of the directory as a preset: its stream, name, web site and station id.
    void playDirectoryStation(const DirectoryStation& station);

signals:
    void exitRequested();
    // Seams filled by the parts that own them (preset updater, preferences, log window, tray).
    void presetUpdateRequested(bool automatic);
    void preferencesRequested();
    void logWindowToggleRequested();
    void trayIconRestoreRequested();
    // The now-playing text for notices; empty while nothing plays.
    void nowPlayingChanged(const QString& text);
    // Moved on screen while shown (the offset from the remembered position).
    void movedBy(const QPoint& offset);
    // Hiding to the tray begins; shown again.
    void hidingToTray();
    void windowShown();
    // The icon and tray part of a refresh, and the moments the tray's tooltip and balloon follow
    // the titles.
    void iconRefreshDue();
    void noticesDue();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct SessionValues {
        QPoint position{-32000, -32000};
        fennet::EString lastPresetCategory;
        bool logSnapped = false;
    };

    void buildWidgets();
    void handleMessage(int message, int parameter);
    void applySettings();
    // The session values readConfig keeps, from any thread.
    void readSession(fennet::EConfig& config);
    void placeWindow();
    void applyAlwaysOnTop();

    // Status display.
    void onState(int state);
    void onAction(int action, const QString& text);
    void onMeta(int event);
    void onRecorder(int event);
    void statusUpdate();
    void streamTypeUpdate();
    void titleChanged();
    void meterTimerSetup();
    void refreshButtons();
    void refreshTitles();
    void refreshIcon();
    void setStatus(int part, const QString& text);
    void volumeMoved(int position);
    bool readLevels(double& left, double& right);
    void setNowPlaying(const QString& text);
    QString trackTime() const;
    QString secondValue() const;

    // Menus and commands.
    void buildMenuBar();
    void addStationTree(QMenu* menu, const StationNode& group, int base);
    void addTreeNode(QMenu* menu, const StationNode& node, int base);
    // ceil(n / 50) sub-menus of at most 50 children each.
    void addCategory(QMenu* menu, const StationNode& category, int base);
    void staticCommand(int command);
    void dynamicCommand(int command);
    void play();
    void switchRecording();
    void toggleAlwaysOnTop();
    void addFavorite();
    // Offers the entry to the favourite editor; an accepted one is added, saved and shown.
    void addFavoriteEntry(std::unique_ptr<StationNode> entry, QWidget* parent);
    void findStation();
    void playHistoryEntry(int index);
    void playFavorite(int number);
    void playPreset(int number);
    void selectLanguage(int index);
    void editFile(const char16_t* name);
    QString text(const char16_t* key) const;
    bool popupsDisabled() const;

    RavluneCore& core_;
    fennet::EConfig& settings_;
    MetaManager& meta_;
    CoreBridge& bridge_;
    DesktopDialogs& dialogs_;
    DesktopLauncher& launcher_;
    PluginMenuSource* plugins_ = nullptr;
    std::vector<LanguageListEntry> languages_;

    int lastState_ = 0;
    QString lastMessage_;
    QString playlistUrl_;
    bool meterActive_ = false;
    bool meterFollowsVolume_ = false; // PeakMeter/AdjustByVolume, read with the settings
    Visibility visibility_ = Visible;
    QTimer peakTimer_;
    QTimer statusTimer_;
    QString nowPlaying_;
    bool logShown_ = false;

    mutable std::mutex sessionLock_; // guards session_; a leaf lock
    SessionValues session_;

    QLabel* stationLine_ = nullptr;
    LinkLabel* linkLine_ = nullptr;
    QLabel* titleLine_ = nullptr;
    QLabel* typeLine_ = nullptr;
    QGroupBox* infoBox_ = nullptr;
    QGroupBox* playBox_ = nullptr;
    QSlider* volume_ = nullptr;
    PeakMeter* meter_ = nullptr;
    std::array<QPushButton*, 6> buttons_{};
    StatusParts* status_ = nullptr;
    std::unique_ptr<FindStationDialog> findDialog_;
};

} // namespace UI
