#include "mpris/MprisAdaptors.h"

#include "bridge/QtText.h"
#include "core/ProgramInfo.h"
#include "mpris/MprisService.h"

namespace UI {

MprisRootAdaptor::MprisRootAdaptor(MprisService& service, QObject* parent)
    : QDBusAbstractAdaptor(parent), service_(service) {}

QString MprisRootAdaptor::identity() const { return toQt(::core::kProgramName); }

QStringList MprisRootAdaptor::supportedUriSchemes() const {
    return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("icy"), QStringLiteral("icyx"),
            QStringLiteral("file")};
}

QStringList MprisRootAdaptor::supportedMimeTypes() const {
    return {QStringLiteral("audio/x-scpls"), QStringLiteral("audio/x-mpegurl"), QStringLiteral("audio/mpegurl"),
            QStringLiteral("video/x-ms-asf"), QStringLiteral("audio/mpeg"), QStringLiteral("audio/ogg"),
            QStringLiteral("audio/aac")};
}

void MprisRootAdaptor::Raise() { service_.raise(); }
void MprisRootAdaptor::Quit() { service_.quit(); }

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService& service, QObject* parent)
    : QDBusAbstractAdaptor(parent), service_(service) {}

QString MprisPlayerAdaptor::playbackStatus() const { return service_.playbackStatus(); }
QVariantMap MprisPlayerAdaptor::metadata() const { return service_.metadata(); }
double MprisPlayerAdaptor::volume() const { return service_.volume(); }
void MprisPlayerAdaptor::setVolume(double volume) { service_.setVolume(volume); }
bool MprisPlayerAdaptor::canGoNext() const { return service_.canGoNext(); }
bool MprisPlayerAdaptor::canGoPrevious() const { return service_.canGoPrevious(); }
bool MprisPlayerAdaptor::canPlay() const { return service_.canPlay(); }

void MprisPlayerAdaptor::Next() { service_.next(); }
void MprisPlayerAdaptor::Previous() { service_.previous(); }
void MprisPlayerAdaptor::Pause() { service_.stop(); }
void MprisPlayerAdaptor::PlayPause() { service_.playPause(); }
void MprisPlayerAdaptor::Stop() { service_.stop(); }
void MprisPlayerAdaptor::Play() { service_.play(); }
void MprisPlayerAdaptor::OpenUri(const QString& uri) { service_.openUri(uri); }

} // namespace UI
