#include "player/SourceList.h"

#include <algorithm>

#include "fennet/EBuffer.h"
#include "fennet/EConfig.h"
#include "fennet/EHttpClient.h"
#include "player/HlsPlaylist.h"
#include "player/PlaylistResponse.h"
#include "stations/SystemProxy.h"

using fennet::EString;

namespace {

bool isWebUrl(const EString& url) { return url.startsWith(u"http://") || url.startsWith(u"https://"); }

// Schemes of sources the player streams from the network. A playlist served from the network
// may name only these: anything else would make a remote file open local paths.
bool isNetworkSource(const EString& url) {
    const EString lower = url.lowered();
    for (const char16_t* scheme : {u"http://", u"https://", u"icy://", u"mms://", u"rtsp://", u"rtmp://"})
        if (lower.startsWith(scheme)) return true;
    return false;
}

} // namespace

SourceList::SourceList(fennet::EConfig& config, EString userAgent)
    : config_(config), userAgent_(std::move(userAgent)) {
    parsers_.push_back(std::make_unique<ASXParser>());
    parsers_.push_back(std::make_unique<XSPFParser>());
    parsers_.push_back(std::make_unique<M3UParser>());
    parsers_.push_back(std::make_unique<RawFileParser>());
}

void SourceList::resetLocked(const std::vector<EString>& urls) {
    entriesRemaining_ = 0;
    stationUrl_ = EString();
    given_ = urls;
    restoreGivenLocked();
}

void SourceList::restoreGivenLocked() {
    current_.clear();
    for (size_t i = 0; i < given_.size(); ++i) current_.push_back({given_[i], 0, false, i});
    downloadsLeft_.assign(given_.size(), kMaxPlaylistDownloads);
    position_ = 0;
    ++generation_;
}

void SourceList::setSingle(const EString& url) {
    fennet::ELock lock(lock_);
    resetLocked({url});
}

void SourceList::setList(const std::vector<EString>& urls) {
    fennet::ELock lock(lock_);
    resetLocked(urls);
}

bool SourceList::isPlaylist() const {
    fennet::ELock lock(lock_);
    if (current_.empty()) return false;
    if (current_[position_].stream) return false;
    const EString& url = current_[position_].url;
    if (url.startsWith(u"mms://") || url.startsWith(u"rtsp://") || url.startsWith(u"rtmp://")) return false;
    for (const char16_t* ext : {u".pls", u".m3u", u".asx", u".wax", u".php", u".asp", u".xspf"})
        if (url.find(ext) >= 0) return true;
    return false;
}

EString SourceList::currentUrl() const {
    fennet::ELock lock(lock_);
    return current_.empty() ? EString() : current_[position_].url;
}

EString SourceList::stationUrl() const {
    fennet::ELock lock(lock_);
    if (!stationUrl_.isEmpty()) return stationUrl_;
    return current_.empty() ? EString() : current_[position_].url;
}

bool SourceList::hasNext() const {
    fennet::ELock lock(lock_);
    return !current_.empty() && position_ + 1 < current_.size();
}

bool SourceList::hasPrevious() const {
    fennet::ELock lock(lock_);
    return !current_.empty() && position_ > 0;
}

void SourceList::next() {
    fennet::ELock lock(lock_);
    if (current_.empty() || position_ + 1 >= current_.size()) return;
    ++position_;
    if (--entriesRemaining_ <= 0) stationUrl_ = EString();
    ++generation_;
}

void SourceList::previous() {
    fennet::ELock lock(lock_);
    if (current_.empty() || position_ == 0) return;
    --position_;
    ++generation_;
}

void SourceList::rewind() {
    fennet::ELock lock(lock_);
    restoreGivenLocked();
}

bool SourceList::retrievePlaylist(const fennet::ECancelToken& cancel) {
    Entry entry;
    uint64_t generation = 0;
    bool fromNetwork = false;
    {
        fennet::ELock lock(lock_);
        if (current_.empty()) return false;
        entry = current_[position_];
        generation = generation_;
        fromNetwork = isWebUrl(entry.url.trimmed());
        if (entry.depth >= kMaxPlaylistDepth) return false;
        // A name that came from the network never opens a local file.
        if (entry.remote && !fromNetwork) return false;
        // Taken before the download: a failed download costs as much as one that succeeds.
        if (downloadsLeft_[entry.origin] <= 0) return false;
        --downloadsLeft_[entry.origin];
    }

    const Fetched fetched = fetch(entry.url, cancel);
    if (fetched.stream || (hls::isHls(fetched.text) && !hls::isMaster(fetched.text))) {
        fennet::ELock lock(lock_);
        if (generation != generation_) return false;
        current_[position_].stream = true;
        ++generation_;
        return true;
    }
    // The variants of an HLS master are streams; each is connected to without a download.
    const bool variants = hls::isMaster(fetched.text);
    std::vector<EString> urls = variants ? hls::variantOrder(fetched.text, fetched.url) : parse(fetched.text);
    const bool remote = entry.remote || fromNetwork;
    if (remote) std::erase_if(urls, [](const EString& url) { return !isNetworkSource(url); });
    if (urls.empty()) return false;

    fennet::ELock lock(lock_);
    // The list was replaced or moved while the playlist was fetched: its result no longer applies.
    if (generation != generation_) return false;
    entriesRemaining_ = static_cast<int32_t>(urls.size());
    stationUrl_ = entry.url;
    std::vector<Entry> inserted;
    inserted.reserve(urls.size());
    for (EString& url : urls) inserted.push_back({std::move(url), entry.depth + 1, remote, entry.origin, variants});
    const auto at = current_.begin() + static_cast<std::ptrdiff_t>(position_);
    current_.insert(current_.erase(at), inserted.begin(), inserted.end());
    ++generation_;
    return true;
}

EString SourceList::download(const EString& url, const fennet::ECancelToken& cancel) const { return fetch(url, cancel).text; }

SourceList::Fetched SourceList::fetch(const EString& url, const fennet::ECancelToken& cancel) const {
    const EString target = url.trimmed(u" \t\n\r");
    Fetched fetched;
    fetched.url = target;
    fennet::EBuffer body;
    if (isWebUrl(target)) {
        fennet::EHttpClient client(userAgent_, effectiveProxyHost(config_), effectiveProxyPort(config_));
        client.setCancel(cancel);
        client.setDeadline(deadlineMs_.load());
        client.setMaxResponseSize(playlistresponse::kMaxPlaylistBytes);
        client.setHeadCheck(playlistresponse::verdict);
        if (!client.get(target, body, false)) {
            fetched.stream = client.lastEnding() == fennet::EHttpClient::Ending::HeadRefused;
            return fetched;
        }
        fetched.url = client.lastUrl();
    } else if (!body.loadFile(target)) {
        return fetched;
    }
    // Local files get the same text detection as HTTP bodies, so 8-bit and UTF-16 files both read.
    const uint8_t zero = 0;
    body.append(&zero, 1);
    fetched.text = body.toText();
    return fetched;
}

std::vector<EString> SourceList::parse(const EString& text) const {
    for (const auto& parser : parsers_)
        if (parser->canParse(text)) return parser->parse(text);
    return {};
}
