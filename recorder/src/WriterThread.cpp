#include "recorder/WriterThread.h"

#include <utility>

WriterThread::WriterThread(size_t byteLimit, Job beforeEachJob, std::chrono::milliseconds gatherFor)
    : limit_(byteLimit), dueBytes_(byteLimit / 16), beforeEachJob_(std::move(beforeEachJob)), gatherFor_(gatherFor),
      thread_([this] { run(); }) {}

WriterThread::~WriterThread() {
    {
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void WriterThread::makeDue() {
    due_ = true;
    wake_.notify_one();
}

bool WriterThread::post(Job job, size_t bytes, Pace pace) {
    std::lock_guard guard(lock_);
    if (bytes_ + bytes > limit_) return false;
    bytes_ += bytes;
    jobs_.push_back(Queued{std::move(job), bytes});
    ++posted_;
    if (bytes == 0 || pace == Pace::Now || bytes_ >= dueBytes_) {
        makeDue();
    } else if (sleeping_) {
        wake_.notify_one(); // starts gathering
    }
    return true;
}

void WriterThread::drain() {
    if (isWriterThread()) return;
    std::unique_lock guard(lock_);
    const uint64_t target = posted_;
    if (finished_ < target) makeDue();
    done_.wait(guard, [&] { return finished_ >= target; });
}

void WriterThread::runQueued(std::unique_lock<std::mutex>& guard) {
    due_ = false;
    while (!jobs_.empty()) {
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

void WriterThread::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        sleeping_ = true;
        wake_.wait(guard, [&] { return quit_ || !jobs_.empty(); });
        sleeping_ = false;
        if (jobs_.empty()) return; // quit with nothing left
        // A stream hands over a block every few hundred milliseconds: after a run, the thread
        // stays gathering for the next interval instead of being woken by the next block.
        do {
            wake_.wait_for(guard, gatherFor_, [&] { return quit_ || due_; });
            if (jobs_.empty() && !quit_) break;
            const bool asked = due_;
            runQueued(guard);
            // A run that was asked for (a control job, data its poster gathered) is seldom
            // followed by blocks within the interval: sleep until the next job instead of waking
            // once more to find nothing.
            if (asked && jobs_.empty()) break;
        } while (!quit_);
        if (quit_ && jobs_.empty()) return;
    }
}
