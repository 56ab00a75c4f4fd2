#pragma once
// The station's sources: an ordered list of URLs with a current position. Entries that name a
// playlist are expanded in place by retrievePlaylist.
//
// Thread safety: every operation may be called from any thread (front end, player worker, audio
// library callbacks). Each takes the list's own lock for its short work only; download and the
// network or file part of retrievePlaylist run without the lock held, so other callers are never
// blocked behind a download. No callbacks are made.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "fennet/ECancelToken.h"
#include "fennet/ECriticalSection.h"
#include "fennet/EString.h"
#include "player/PlaylistParser.h"

namespace fennet {
class EConfig;
}

class SourceList {
public:
    // A playlist found inside a playlist is expanded at most this deep; deeper (a playlist listing
    // itself, say) it counts as a failed playlist.
    static constexpr int kMaxPlaylistDepth = 5;
    // Playlists downloaded for one given entry, nested ones included, until the list is set or
    // rewound again; beyond, its playlist entries count as failed playlists. Depth alone still
    // lets a playlist that lists itself N times cost about N^4 downloads. 32 leaves room for real
    // nesting (a few levels of a few variants each).
    static constexpr int kMaxPlaylistDownloads = 32;
    // A playlist download ends after this long however the server trickles its bytes.
    static constexpr std::chrono::milliseconds kDownloadDeadline{20000};

    // The settings give the proxy for playlist downloads (the store must outlive the list), the
    // user agent names the program in their requests.
    SourceList(fennet::EConfig& config, fennet::EString userAgent);
    SourceList(const SourceList&) = delete;
    SourceList& operator=(const SourceList&) = delete;

    void setSingle(const fennet::EString& url);
    void setList(const std::vector<fennet::EString>& urls);

    bool isEmpty() const {
        fennet::ELock lock(lock_);
        return current_.empty();
    }
    bool isPlaylist() const;
    fennet::EString currentUrl() const;
    // The playlist URL while one of its entries is current, else the current URL.
    fennet::EString stationUrl() const;
    bool hasNext() const;
    bool hasPrevious() const;
    void next();
    void previous();
    // Back to the list as last set, at its first entry.
    void rewind();

    // Downloads and parses the current entry and replaces it by the URLs found. An entry that
    // answers with a stream instead (an audio body or ICY headers), or is an HLS media playlist,
    // stays and counts as a stream from now on (isPlaylist is false for it); an HLS master
    // playlist is replaced by its variants in the order they are worth trying. True in these
    // cases. False (nothing changed) when nothing was found, the expansion is too deep, the given entry it stems from has
    // used up its downloads, or the list was changed by another caller while the playlist was
    // being fetched. Blocks for the download, which cancelling the token ends (see download).
    bool retrievePlaylist(const fennet::ECancelToken& cancel = {});

    // The playlist text at the URL: fetched over HTTP(S) through the effective proxy, or read from
    // a local file. Empty on any failure, and for a stream. Blocks for the whole request or file
    // read, at most the download deadline; an HTTP request fails at once when the token is
    // cancelled (by any thread).
    fennet::EString download(const fennet::EString& url, const fennet::ECancelToken& cancel = {}) const;
    // Shortens the download deadline (tests). Any thread.
    void setDownloadDeadline(std::chrono::milliseconds deadline) { deadlineMs_ = static_cast<int>(deadline.count()); }

    // The URLs of the first parser that accepts the text; empty if none does.
    std::vector<fennet::EString> parse(const fennet::EString& text) const;

private:
    struct Entry {
        fennet::EString url;
        // 0 for entries the caller gave; n for entries found in a playlist n levels down.
        int depth = 0;
        // Found in a playlist that came from the network (directly or further up): such an entry
        // is never read as a local file.
        bool remote = false;
        // The given entry it stems from: an index into downloadsLeft_.
        size_t origin = 0;
        // Known to be a stream whatever its name: connected to, never downloaded again.
        bool stream = false;
    };

    struct Fetched {
        fennet::EString text;
        fennet::EString url; // where it came from, after redirects
        bool stream = false; // the address answered with a stream
    };
    Fetched fetch(const fennet::EString& url, const fennet::ECancelToken& cancel) const;

    void resetLocked(const std::vector<fennet::EString>& urls);
    // current_ back to the given entries, each with its full download allowance.
    void restoreGivenLocked();

    fennet::EConfig& config_;
    const fennet::EString userAgent_;
    std::vector<std::unique_ptr<PlaylistParserInterface>> parsers_;
    std::atomic<int> deadlineMs_{static_cast<int>(kDownloadDeadline.count())};

    mutable fennet::ECriticalSection lock_;
    int32_t entriesRemaining_ = 0;
    fennet::EString stationUrl_;
    std::vector<Entry> current_;
    std::vector<fennet::EString> given_;
    std::vector<int> downloadsLeft_; // per given entry
    size_t position_ = 0; // meaningful only while current_ is not empty
    uint64_t generation_ = 0; // bumped by every change of the list, so a slow fetch can detect one
};
