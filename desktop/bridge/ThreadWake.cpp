#include "bridge/ThreadWake.h"

#include <QSocketNotifier>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

ThreadWake::ThreadWake(std::function<void()> handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read(fd_, &count, sizeof count);
        handle();
    });
}

ThreadWake::~ThreadWake() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

void ThreadWake::handle() { handler_(); }

void ThreadWake::wake() {
    if (fd_ < 0) { // no eventfd to be had: Qt's own queue wakes the thread instead
        QMetaObject::invokeMethod(this, &ThreadWake::handle, Qt::QueuedConnection);
        return;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(fd_, &one, sizeof one);
}
