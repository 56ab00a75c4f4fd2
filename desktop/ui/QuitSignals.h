#pragma once
// SIGTERM and SIGINT as a quit request on the window thread: the handler only writes a byte to a
// pipe, whose reading end the event loop watches. One instance per process.

#include <QObject>

class QSocketNotifier;

namespace UI {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace UI
