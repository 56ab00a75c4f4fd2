#pragma once
// Wakes the thread this object lives in from any other thread: an eventfd the thread's event loop
// watches, so no Qt object is made or queued on the waking thread. Wakes that come before the
// loop gets to them run the handler once.
//
// Threads: construct and destroy on the thread to wake (where the handler runs); wake() from any.

#include <QObject>

#include <functional>

class QSocketNotifier;

class ThreadWake : public QObject {
    Q_OBJECT
public:
    explicit ThreadWake(std::function<void()> handler, QObject* parent = nullptr);
    ~ThreadWake() override;
    ThreadWake(const ThreadWake&) = delete;
    ThreadWake& operator=(const ThreadWake&) = delete;

    // Any thread; never blocks.
    void wake();

private:
    void handle();

    std::function<void()> handler_;
    int fd_ = -1; // eventfd: written by wake, read by the woken thread
    QSocketNotifier* notifier_ = nullptr;
};
