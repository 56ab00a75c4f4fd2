#pragma once
// Runs the recorder's file work in order on a thread of its own, so a slow disk or a network
// folder never holds up the engine threads that feed the recorder. The queue is bounded by the
// bytes its jobs carry; a job that would pass the bound is refused, never waited for.
// Data jobs are gathered: the thread wakes for them once per gathering interval (or when the
// queue holds a lot), not for every block the stream hands over; jobs without data, data its
// poster has gathered already, drain() and the end run at once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

class WriterThread {
public:
    using Job = std::function<void()>;
    // Now: the poster gathered the data itself; it runs at once, with what was queued before it.
    enum class Pace { Gathered, Now };

    // Data is written at most about `gatherFor` after it was posted.
    explicit WriterThread(size_t byteLimit, Job beforeEachJob = {},
                          std::chrono::milliseconds gatherFor = std::chrono::milliseconds(1000));
    // Runs what is queued, then ends the thread.
    ~WriterThread();
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;

    // Any thread, never blocks beyond a short lock. Queues a job that carries `bytes` of data;
    // false, with nothing queued, when the queue would then hold more than the limit. A job with
    // no bytes runs as soon as the jobs before it have.
    bool post(Job job, size_t bytes, Pace pace = Pace::Gathered);
    // Queues a job that carries no data, whatever the queue holds; it runs at once.
    void postControl(Job job) { post(std::move(job), 0); }
    // Waits until every job queued before the call has run. On the writer thread it returns at
    // once (its own jobs run in order anyway).
    void drain();
    bool isWriterThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();
    void runQueued(std::unique_lock<std::mutex>& guard);
    // Lock held.
    void makeDue();

    struct Queued {
        Job job;
        size_t bytes = 0;
    };

    const size_t limit_;
    const size_t dueBytes_;
    const Job beforeEachJob_;
    const std::chrono::milliseconds gatherFor_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Queued> jobs_;
    size_t bytes_ = 0;
    uint64_t posted_ = 0;
    uint64_t finished_ = 0;
    bool due_ = false;
    bool quit_ = false;
    bool sleeping_ = false; // waits for a job to come, not gathering
    std::thread thread_;
};
