#pragma once
// Search as the user types: each new request replaces the one before, a search starts once the
// text has rested for a moment (the debounce), and a search under way is abandoned as soon as a
// newer request arrives, so only the last text costs a full round trip.
//
// Threads: request and the destructor from any thread (the window thread); searches run on the
// object's own worker thread, which calls the observer with no lock of the object held (an empty
// text is answered on request's own thread, before it returns). The observer must hand the result
// to its own thread and not wait for it. The destructor cancels
// what runs and waits for the worker (at once, unless a name resolution is under way).

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "fennet/ECancelToken.h"
#include "fennet/EString.h"
#include "stations/StationDirectory.h"

class StationSearchObserver {
public:
    virtual ~StationSearchObserver() = default;
    // The result of request number serial: the stations found, or an empty list and a reason.
    // Results of requests replaced before their search ended are never delivered; one that was
    // delivered may still be overtaken by a newer request, so the receiver keeps only the result
    // of the last number it asked for.
    virtual void searchFinished(uint64_t serial, const std::vector<DirectoryStation>& stations,
                                const fennet::EString& error) = 0;
};

class StationSearch {
public:
    static constexpr int kDefaultDebounceMs = 350;
    static constexpr size_t kResults = 50;

    // The directory is used by the worker alone; its request settings' cancel token is replaced by
    // the search's own.
    StationSearch(std::unique_ptr<StationDirectory> directory, StationSearchObserver& observer,
                  int debounceMs = kDefaultDebounceMs);
    ~StationSearch();
    StationSearch(const StationSearch&) = delete;
    StationSearch& operator=(const StationSearch&) = delete;

    // Asks for the stations whose name, tag or country holds text; returns the request's number.
    // An empty text (after trimming) is answered at once with no stations and no request.
    uint64_t request(StationDirectory::SearchField field, const fennet::EString& text);

private:
    struct Pending {
        uint64_t serial;
        StationDirectory::SearchField field;
        fennet::EString text;
    };
    void work();

    std::unique_ptr<StationDirectory> directory_;
    StationSearchObserver& observer_;
    const int debounceMs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Pending> pending_;
    std::chrono::steady_clock::time_point due_;
    uint64_t latest_ = 0;
    bool quit_ = false;
    fennet::ECancelSource cancel_;    // cancelled when the search under way is stale
    std::thread worker_;              // last: starts once everything above exists
};
