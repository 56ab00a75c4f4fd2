#include "stations/StationSearch.h"

using fennet::EString;

StationSearch::StationSearch(std::unique_ptr<StationDirectory> directory, StationSearchObserver& observer,
                             int debounceMs)
    : directory_(std::move(directory)), observer_(observer), debounceMs_(debounceMs) {
    worker_ = std::thread([this] { work(); });
}

StationSearch::~StationSearch() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        quit_ = true;
        cancel_.cancel();
    }
    changed_.notify_all();
    worker_.join();
}

uint64_t StationSearch::request(StationDirectory::SearchField field, const EString& text) {
    uint64_t serial = 0;
    const EString trimmed = text.trimmed();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        serial = ++latest_;
        cancel_.cancel();
        pending_.reset();
        if (!trimmed.isEmpty()) {
            pending_ = Pending{serial, field, trimmed};
            due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(debounceMs_);
        }
    }
    changed_.notify_all();
    if (trimmed.isEmpty()) observer_.searchFinished(serial, {}, {});
    return serial;
}

void StationSearch::work() {
    std::unique_lock<std::mutex> guard(mutex_);
    while (!quit_) {
        if (!pending_) {
            changed_.wait(guard);
            continue;
        }
        // A newer request moves the due time on, so the wait starts again.
        if (std::chrono::steady_clock::now() < due_) {
            changed_.wait_until(guard, due_);
            continue;
        }
        const Pending job = *pending_;
        pending_.reset();
        directory_->setCancel(cancel_.token()); // fresh: only a later request cancels it
        guard.unlock();

        std::vector<DirectoryStation> stations;
        EString reason;
        if (!directory_->search(job.field, job.text, kResults, stations, reason)) stations.clear();

        guard.lock();
        if (quit_ || job.serial != latest_) continue; // replaced while it ran
        guard.unlock();
        observer_.searchFinished(job.serial, stations, reason);
        guard.lock();
    }
}
