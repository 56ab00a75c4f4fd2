#include "mpris/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>
#include <QThread>

#include "bridge/QtText.h"
#include "mpris/MprisService.h"

namespace UI {
namespace {

constexpr int kAttempts = 50;
constexpr int kCallTimeoutMs = 5000;

} // namespace

InstanceClaim claimOrHandOver(const std::vector<fennet::EString>& sources) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return InstanceClaim::First;
    const QString name = QString::fromLatin1(kMprisService);
    if (bus.registerService(name)) return InstanceClaim::First;

    QDBusMessage call =
        sources.empty()
            ? QDBusMessage::createMethodCall(name, QString::fromLatin1(kMprisPath), QStringLiteral("org.mpris.MediaPlayer2"),
                                             QStringLiteral("Raise"))
            : QDBusMessage::createMethodCall(name, QString::fromLatin1(kMprisPath),
                                             QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("OpenUri"));
    // The running one plays one address, as a typed one; the others of a list stay here unused.
    if (!sources.empty()) {
        // A playlist file named relative to this process's folder means nothing to the other one.
        const QString source = toQt(sources.front());
        const QFileInfo file(source);
        call << (file.isFile() ? file.absoluteFilePath() : source);
    }
    // The running instance claims its name before its player object exists: a moment may pass
    // before it answers.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage) return InstanceClaim::HandedOver;
        const QString error = reply.errorName();
        if (error != QDBusError::errorString(QDBusError::UnknownObject) &&
            error != QDBusError::errorString(QDBusError::UnknownInterface) &&
            error != QDBusError::errorString(QDBusError::UnknownMethod))
            break;
        QThread::msleep(100);
    }
    // No answer that helps: run on without the name.
    return InstanceClaim::First;
}

} // namespace UI
