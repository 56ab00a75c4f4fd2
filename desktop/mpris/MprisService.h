#pragma once
// The program as an MPRIS 2 media player on the session bus (org.mpris.MediaPlayer2.ravlune, object
// /org/mpris/MediaPlayer2): what plays (status, title, station, address, volume) for the desktop's
// media controls, widgets and chat clients, and their commands (play, stop, next, previous, open an
// address, raise, quit). The title is the now-playing text the main window announces: the track
// title, else the station name, and empty while nothing plays.
//
// Threads: window thread only. Method calls from the bus arrive on it and are queued, so a call is
// answered at once even when the command asks the user something.

#include <QObject>
#include <QString>
#include <QVariantMap>

class CoreBridge;
class MetaManager;
class RavluneCore;

namespace UI {

class MainWindow;

inline constexpr const char* kMprisService = "org.mpris.MediaPlayer2.ravlune";
inline constexpr const char* kMprisPath = "/org/mpris/MediaPlayer2";

class MprisService : public QObject {
    Q_OBJECT
public:
    // Registers the object and claims the name (when no one else holds it). Everything given
    // must outlive the service.
    MprisService(RavluneCore& core, MetaManager& meta, CoreBridge& bridge, MainWindow& window);
    // Announces an empty title and the stopped state, then leaves the bus.
    ~MprisService() override;

    bool registered() const { return registered_; }

    // The Player interface's values as they are now.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;

    // The methods of both interfaces; each queues its command to the window.
    void raise();
    void quit();
    void play();
    void stop();
    void playPause();
    void next();
    void previous();
    void openUri(const QString& uri);

private:
    void setTitle(const QString& title);
    // The Player properties that change while the program runs.
    QVariantMap changingProperties() const;
    // Emits PropertiesChanged with every Player property that differs from what was announced.
    void announce();
    void queue(int command);

    RavluneCore& core_;
    MetaManager& meta_;
    MainWindow& window_;
    bool registered_ = false;
    bool ownsName_ = false;
    QString title_;
    quint64 track_ = 0;
    QVariantMap announced_;
    bool shuttingDown_ = false;
};

} // namespace UI
