#pragma once
// The log window: time-stamped, coloured event lines (start, connects, playlists, the player's
// messages and failures, station names, track titles, recording failures), never trimmed until Clear Log, saved as
// UTF-8 text on request. It can be dragged by its lines and snaps to the main window.
//
// Threads: the window and everything it shows belong to the window thread. setColour, log and
// addLine may be called from any thread: lines reach the list through a QueuedCalls, on the
// window thread, in order. The player's and the metadata's events arrive
// through CoreBridge's signals, already on the window thread and in the order they were notified.
// readConfig/writeConfig may run on whichever thread loads or saves the settings.

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "bridge/QueuedCalls.h"
#include "fennet/EConfig.h"
#include "fennet/EString.h"

class CoreBridge;
class MetaManager;
class QListWidget;
class QMenu;
class RavluneCore;

namespace UI {

class LogWindow : public QWidget, public fennet::EConfigurable {
    Q_OBJECT
public:
    // The line colours: neutral, alert (stops, losses, failures), track titles, station names.
    enum Colour { Neutral = 0, Alert = 1, Track = 2, Station = 3 };
    // The log's own commands (context menu); Close Window is 1.
    enum LogCommand { CloseWindow = 1, ClearLog = 5168, SaveToFile = 5169, OnTop = 5170 };
    // Where Save to File writes: the chosen file, or empty when cancelled.
    using SaveChooser = std::function<QString(QWidget* parent)>;

    // Hidden at first. Everything given must outlive the window.
    LogWindow(RavluneCore& core, MetaManager& meta, CoreBridge& bridge, QWidget* parent = nullptr);
    ~LogWindow() override;

    // Any thread. An index outside 0..3 is ignored.
    void setColour(int index);
    // Any thread: the text formatted printf-style (at most 1023 characters), then added as a line.
    template <typename... Args>
    void log(const fennet::EString& format, const Args&... args) {
        addLine(fennet::EString::format(format, args...));
    }
    // Any thread: one line in the current colour, stamped with the local time; shown as given.
    void addLine(const fennet::EString& text);

    void showWindow();
    void hideWindow();
    bool isShown() const { return shown_; }
    void setOnTop(bool onTop);
    bool onTop() const { return onTop_; }
    // x or y of -32000 centres the window; a zero width or height keeps the size.
    void setPositionAndSize(int x, int y, int width, int height);

    // The window the log snaps to (not owned; null turns snapping off).
    void setMainWindow(QWidget* main) { main_ = main; }
    // The snapped state as the main window knows it (read from its settings at start).
    void setSnapped(bool snapped) { snapped_ = snapped; }
    bool snapped() const { return snapped_; }
    // Moves the window by this offset, its size kept (the main window moving a snapped log along).
    void moveAlong(const QPoint& offset);
    // One step of a drag with the cursor now at `cursor` (global): place, snap, report.
    void dragTo(const QPoint& cursor);
    void beginDrag(const QPoint& cursor);
    void endDrag() { dragging_ = false; }

    void onCommand(int command);
    // The lines as Save to File writes them (stamp and text), and the colour index of each.
    QStringList lines() const;
    std::vector<int> lineColours() const;
    // Writes every line and "\n" after it as UTF-8, replacing the file; false when it cannot.
    bool saveToFile(const QString& path) const;
    void setSaveChooser(SaveChooser chooser) { chooseFile_ = std::move(chooser); }
    // The context menu as a right click shows it; the caller owns it.
    QMenu* buildContextMenu();
    void readConfig(fennet::EConfig& config) override;
    void writeConfig(fennet::EConfig& config) override;

signals:
    void snappedChanged(bool snapped);
    void shownChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Geometry {
        QPoint position{-32000, -32000};
        QSize size;
        bool shown = false;
        bool onTop = false;
    };

    // The rules that turn the player's and the metadata's events into lines.
    void onAction(int action, const QString& text);
    void onState(int state);
    void onMeta(int event);
    void onRecorder(int event);
    void stationStep();
    void trackStep();
    fennet::EString text(const char16_t* key) const;

    void reportSnapped(bool snapped);
    bool canSnap() const;
    void scrollToEnd();
    void rememberGeometry();

    RavluneCore& core_;
    MetaManager& meta_;
    QListWidget* list_ = nullptr;
    QWidget* main_ = nullptr;
    SaveChooser chooseFile_;

    std::atomic<int> colour_{Neutral};
    QueuedCalls lines_; // the lines addLine hands to the window thread

    mutable std::mutex geometryLock_; // guards geometry_ (read by writeConfig on any thread); a leaf lock
    Geometry geometry_;

    bool shown_ = false;
    bool onTop_ = false;
    bool snapped_ = false;
    bool dragging_ = false;
    QRect dragStartRect_;
    QPoint dragStartCursor_;
    QPoint grabOffset_;

    int playerState_ = 0;
    bool newConnection_ = false;
    fennet::EString lastStation_;
    fennet::EString lastTrack_;
};

} // namespace UI
