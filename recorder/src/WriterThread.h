#pragma once
// Runs the recorder's file work in order on a thread of its own, so a slow disk or a network
// folder never holds up the engine threads that feed the recorder. The queue is bounded by the
// bytes its jobs carry; a job that would pass the bound is refused, never waited for.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class WriterThread {
public:
    using Job = std::function<void()>;

    explicit WriterThread(size_t byteLimit, Job beforeEachJob = {});
    // Runs what is queued, then ends the thread.
    ~WriterThread();
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;

    // Any thread, never blocks beyond a short lock. Queues a job that carries `bytes` of data;
    // false, with nothing queued, when the queue would then hold more than the limit.
    bool post(Job job, size_t bytes);
    // Queues a job that carries no data, whatever the queue holds.
    void postControl(Job job);
    // Waits until every job queued before the call has run. On the writer thread it returns at
    // once (its own jobs run in order anyway).
    void drain();
    bool isWriterThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();

    const size_t limit_;
    const Job beforeEachJob_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::pair<Job, size_t>> jobs_;
    size_t bytes_ = 0;
    uint64_t posted_ = 0;
    uint64_t finished_ = 0;
    bool quit_ = false;
    std::thread thread_;
};
