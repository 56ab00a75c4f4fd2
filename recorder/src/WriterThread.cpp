#include "WriterThread.h"

#include <utility>

WriterThread::WriterThread(size_t byteLimit, Job beforeEachJob)
    : limit_(byteLimit), beforeEachJob_(std::move(beforeEachJob)), thread_([this] { run(); }) {}

WriterThread::~WriterThread() {
    {
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool WriterThread::post(Job job, size_t bytes) {
    {
        std::lock_guard guard(lock_);
        if (bytes_ + bytes > limit_) return false;
        bytes_ += bytes;
        jobs_.emplace_back(std::move(job), bytes);
        ++posted_;
    }
    wake_.notify_one();
    return true;
}

void WriterThread::postControl(Job job) {
    {
        std::lock_guard guard(lock_);
        jobs_.emplace_back(std::move(job), 0);
        ++posted_;
    }
    wake_.notify_one();
}

void WriterThread::drain() {
    if (isWriterThread()) return;
    std::unique_lock guard(lock_);
    const uint64_t target = posted_;
    done_.wait(guard, [&] { return finished_ >= target; });
}

void WriterThread::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [&] { return quit_ || !jobs_.empty(); });
        if (jobs_.empty()) return; // quit with nothing left
        auto [job, bytes] = std::move(jobs_.front());
        jobs_.pop_front();
        guard.unlock();
        if (beforeEachJob_) beforeEachJob_();
        job();
        job = nullptr; // the job's data goes before it is no longer counted
        guard.lock();
        bytes_ -= bytes;
        ++finished_;
        done_.notify_all();
    }
}
