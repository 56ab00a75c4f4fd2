// The connect loop: walks the source list from the current entry until a stream plays.
#include "player/PlayerManager.h"

#include <algorithm>

#include "player/SourceList.h"

namespace Player {

bool PlayerManager::runConnectLoop(int attemptsPerSource, int restarts, bool outlastOutages) {
    const bool playing =
        connectLoop(attemptsPerSource < 1 ? 1 : attemptsPerSource, restarts < 0 ? 0 : restarts, outlastOutages);
    // A loop that gives up after a playlist fetch would otherwise leave the state at Downloading:
    // the adapter, which is stopped, publishes nothing that would end it.
    if (!playing && state() == Downloading) setState(Stopped);
    return playing;
}

bool PlayerManager::connectLoop(int attemptsPerSource, int restarts, bool outlastOutages) {
    abortRequested_ = false;
    // Cleared first and checked after: an abort that raises the flag after this clear keeps it
    // raised, one that came before is seen in the count.
    if (queuedAt_ && *queuedAt_ != aborts_.load()) abortRequested_ = true;
    const std::shared_ptr<AdapterInterface> a = adapter();
    if (!a) {
        publish(Action::Message, text(u"Player/Error/InitError"));
        return false;
    }
    SourceList& sources = *setup_.sources;
    if (sources.isEmpty()) {
        publish(Action::Message, text(u"Player/Error/NoSource"));
        return false;
    }
    if (a->state() == Aborting) {
        a->stop();
        return false;
    }
    int attempts = 0; // of the current source
    int restartsDone = 0;
    int outageWait = kOutageFirstWaitSeconds;
    for (;;) {
        if (abortRequested_) {
            a->stop();
            return false;
        }
        bool retry = false;  // try the same source again after a wait
        bool moveOn = false; // the source failed for good
        if (sources.isPlaylist()) {
            publish(Action::RetrievingPlaylist, sources.currentUrl());
            setState(Downloading);
            if (sources.retrievePlaylist(&abortRequested_)) {
                attempts = 0;
            } else if (abortRequested_) {
                continue; // a stop ended the download: no failure to report, the check above stops
            } else {
                publish(Action::Message, text(u"Player/Error/PlaylistFailed"));
                retry = ++attempts < attemptsPerSource;
                moveOn = !retry;
            }
        } else if (const fennet::EString url = sources.currentUrl(); url.isEmpty()) {
            publish(Action::Message, fennet::EString::format(text(u"Player/Error/Connect"), a->errorText()));
            moveOn = true;
        } else {
            publish(Action::Connecting, url);
            switch (a->play(url)) {
            case PlayResult::Ok:
                liveStream_ = a->progress() == -1.0;
                return true;
            case PlayResult::Cancelled:
                return false;
            case PlayResult::Critical:
                publish(Action::Message, fennet::EString::format(text(u"Player/Error/Critical"), a->errorText()));
                setState(Stopped);
                return false;
            case PlayResult::Timeout:
                publish(Action::Message, fennet::EString::format(text(u"Player/Error/Connect"), a->errorText()));
                retry = ++attempts < attemptsPerSource;
                moveOn = !retry;
                break;
            default:
                publish(Action::Message, fennet::EString::format(text(u"Player/Error/Connect"), a->errorText()));
                moveOn = true;
                break;
            }
        }
        if (retry && !wait(u"Player/Message/WaitRetry", kRetryWaitSeconds)) continue; // the check above stops
        if (moveOn) {
            attempts = 0;
            if (sources.hasNext()) {
                sources.next();
            } else if (restartsDone < restarts) {
                ++restartsDone;
                if (!wait(u"Player/Message/WaitRestart", kRestartWaitSeconds)) continue;
                sources.rewind();
            } else if (outlastOutages) {
                // A station that is away for longer than the restarts cover is usually back within
                // minutes; waiting longer each round keeps a long outage from costing much.
                if (!wait(u"Player/Message/WaitRestart", outageWait)) continue;
                outageWait = std::min(outageWait * 2, kOutageLongestWaitSeconds);
                sources.rewind();
            } else {
                publish(Action::AllFailed, text(u"Player/Error/AllFailed"));
                return false;
            }
        }
        if (a->state() == Aborting) {
            a->stop();
            return false;
        }
    }
}

bool PlayerManager::wait(const char16_t* key, int seconds) {
    publish(Action::Message, fennet::EString::format(text(key), seconds));
    std::unique_lock lock(waitLock_);
    return !waitWake_.wait_for(lock, setup_.second * seconds, [this] { return abortRequested_.load(); });
}

} // namespace Player
