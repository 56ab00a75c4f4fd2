#include "mpris/MprisService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSlider>

#include <cmath>

#include "bridge/CoreBridge.h"
#include "bridge/QtText.h"
#include "core/RavluneCore.h"
#include "meta/MetaManager.h"
#include "mpris/MprisAdaptors.h"
#include "player/ControlInterface.h"
#include "player/SourceList.h"
#include "ui/Commands.h"
#include "ui/MainWindow.h"

namespace UI {
namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The track id of "nothing plays", as the interface defines it.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

} // namespace

MprisService::MprisService(RavluneCore& core, MetaManager& meta, CoreBridge& bridge, MainWindow& window)
    : core_(core), meta_(meta), window_(window) {
    new MprisRootAdaptor(*this, this);
    new MprisPlayerAdaptor(*this, this);
    connect(&bridge, &CoreBridge::stateChanged, this, &MprisService::announce);
    connect(&bridge, &CoreBridge::actionArrived, this, &MprisService::announce);
    connect(&bridge, &CoreBridge::metaEvent, this, &MprisService::announce);
    connect(&window, &MainWindow::nowPlayingChanged, this, &MprisService::setTitle);
    connect(window.volumeSlider(), &QSlider::valueChanged, this, &MprisService::announce);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return; // no session bus: nothing to offer the desktop
    registered_ = bus.registerObject(QString::fromLatin1(kMprisPath), this);
    ownsName_ = registered_ && bus.registerService(QString::fromLatin1(kMprisService));
    announced_ = changingProperties();
}

MprisService::~MprisService() {
    shuttingDown_ = true;
    setTitle({});
    if (!registered_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (ownsName_) bus.unregisterService(QString::fromLatin1(kMprisService));
    bus.unregisterObject(QString::fromLatin1(kMprisPath));
}

QString MprisService::playbackStatus() const {
    if (shuttingDown_) return QStringLiteral("Stopped");
    return core_.player().getState() == Player::Stopped ? QStringLiteral("Stopped") : QStringLiteral("Playing");
}

QVariantMap MprisService::metadata() const {
    QVariantMap values;
    values.insert(QStringLiteral("mpris:trackid"),
                  QVariant::fromValue(QDBusObjectPath(title_.isEmpty() ? kNoTrack
                                                                       : QStringLiteral("/org/ravlune/Track/%1").arg(track_))));
    if (title_.isEmpty()) return values;
    values.insert(QStringLiteral("xesam:title"), title_);
    // Streams seldom tell the artist apart from the title; the station is where the music comes from.
    if (const QString station = toQt(meta_.stationTitle()); !station.isEmpty())
        values.insert(QStringLiteral("xesam:album"), station);
    if (const QString url = toQt(core_.sources().currentUrl()); !url.isEmpty())
        values.insert(QStringLiteral("xesam:url"), url);
    return values;
}

double MprisService::volume() const { return core_.player().getVolume(); }

void MprisService::setVolume(double value) {
    if (!std::isfinite(value)) return;
    // Through the volume slider, which sets the player and the stored volume as a drag would.
    const double clamped = std::clamp(value, 0.0, 1.0);
    window_.volumeSlider()->setValue(static_cast<int>(std::lround(20 - clamped * 20)));
    announce();
}

bool MprisService::canGoNext() const { return core_.sources().hasNext(); }
bool MprisService::canGoPrevious() const { return core_.sources().hasPrevious(); }
bool MprisService::canPlay() const { return !core_.sources().isEmpty(); }

void MprisService::queue(int command) {
    QMetaObject::invokeMethod(&window_, [this, command] { window_.onCommand(command); }, Qt::QueuedConnection);
}

void MprisService::raise() {
    QMetaObject::invokeMethod(&window_, [this] { window_.showWindow(); }, Qt::QueuedConnection);
}

void MprisService::quit() {
    QMetaObject::invokeMethod(&window_, [this] { window_.exitProgram(); }, Qt::QueuedConnection);
}

void MprisService::play() { queue(Command::Play); }
void MprisService::stop() { queue(Command::Stop); }

void MprisService::playPause() {
    QMetaObject::invokeMethod(&window_, [this] {
        window_.onCommand(core_.player().getState() == Player::Stopped ? Command::Play : Command::Stop);
    }, Qt::QueuedConnection);
}

void MprisService::next() {
    if (canGoNext()) queue(Command::Next);
}

void MprisService::previous() {
    if (canGoPrevious()) queue(Command::Previous);
}

void MprisService::openUri(const QString& uri) {
    const QString address = uri.trimmed();
    QMetaObject::invokeMethod(&window_, [this, address] { window_.playText(address); }, Qt::QueuedConnection);
}

void MprisService::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    if (!title.isEmpty()) ++track_;
    announce();
}

QVariantMap MprisService::changingProperties() const {
    return {{QStringLiteral("PlaybackStatus"), playbackStatus()},
            {QStringLiteral("Metadata"), metadata()},
            {QStringLiteral("Volume"), volume()},
            {QStringLiteral("CanGoNext"), canGoNext()},
            {QStringLiteral("CanGoPrevious"), canGoPrevious()},
            {QStringLiteral("CanPlay"), canPlay()}};
}

void MprisService::announce() {
    if (!registered_) return;
    const QVariantMap now = changingProperties();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    if (changed.isEmpty()) return;
    announced_ = now;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kMprisPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace UI
