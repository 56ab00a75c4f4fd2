// The connect loop: walks the source list from the current entry until a stream plays.
#include "player/PlayerManager.h"

#include <algorithm>

#include "player/SourceList.h"

namespace Player {

bool PlayerManager::runConnectLoop(int attemptsPerSource, int restarts, bool outlastOutages) {
    const bool playing = connectLoop(commandToken(), attemptsPerSource < 1 ? 1 : attemptsPerSource,
                                     restarts < 0 ? 0 : restarts, outlastOutages);
    // A loop that gives up after a playlist fetch would otherwise leave the state at Downloading:
    // the adapter, which is stopped, publishes nothing that would end it.
    if (!playing && state() == Downloading) setState(Stopped);
    return playing;
}

bool PlayerManager::connectLoop(const fennet::ECancelToken& token, int attemptsPerSource, int restarts,
                                bool outlastOutages) {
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
        if (token.isCancelled()) {
            a->stop();
            return false;
        }
        bool retry = false;  // try the same source again after a wait
        bool moveOn = false; // the source failed for good
        if (sources.isPlaylist()) {
            publish(Action::RetrievingPlaylist, sources.currentUrl());
            setState(Downloading);
            if (sources.retrievePlaylist(token)) {
                attempts = 0;
            } else if (token.isCancelled()) {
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
            armStream(token); // before the play: a short stream may end before play returns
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
        if (retry && !wait(token, u"Player/Message/WaitRetry", kRetryWaitSeconds)) continue; // the check above stops
        if (moveOn) {
            attempts = 0;
            if (sources.hasNext()) {
                sources.next();
            } else if (restartsDone < restarts) {
                ++restartsDone;
                if (!wait(token, u"Player/Message/WaitRestart", kRestartWaitSeconds)) continue;
                sources.rewind();
            } else if (outlastOutages) {
                // A station that is away for longer than the restarts cover is usually back within
                // minutes; waiting longer each round keeps a long outage from costing much.
                if (!wait(token, u"Player/Message/WaitRestart", outageWait)) continue;
                outageWait = std::min(outageWait * 2, kOutageLongestWaitSeconds);
                sources.rewind();
            } else {
                // The next play starts from the station the user gave (a playlist is fetched
                // again), not from the last of the entries that just failed.
                sources.rewind();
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

bool PlayerManager::wait(const fennet::ECancelToken& token, const char16_t* key, int seconds) {
    publish(Action::Message, fennet::EString::format(text(key), seconds));
    return token.sleepFor(setup_.second * seconds);
}

} // namespace Player
