#include "player/audio/OggChainComments.h"

#include <cstring>
#include <utility>

namespace Player {

namespace {

constexpr size_t kHeader = 27;
constexpr size_t kMaxPacket = 1 << 20; // comment packets are small; a larger one is not a comment

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool isCapture(const char* p) { return std::memcmp(p, "OggS", 4) == 0 && p[4] == 0; }

// The comment structure inside a packet of a stream's headers: Opus "OpusTags", or a FLAC
// metadata block of type 4 (Vorbis comment). nullptr when the packet holds none.
const uint8_t* commentsIn(const std::string& packet, size_t& size) {
    const auto* p = reinterpret_cast<const uint8_t*>(packet.data());
    if (packet.size() >= 8 && packet.compare(0, 8, "OpusTags") == 0) {
        size = packet.size() - 8;
        return p + 8;
    }
    if (packet.size() >= 4 && (p[0] & 0x7F) == 4) {
        const size_t length = static_cast<size_t>(p[1]) << 16 | static_cast<size_t>(p[2]) << 8 | p[3];
        if (length > packet.size() - 4) return nullptr;
        size = length;
        return p + 4;
    }
    return nullptr;
}

} // namespace

std::vector<std::string> parseVorbisComments(const uint8_t* data, size_t size) {
    std::vector<std::string> comments;
    if (size < 8) return comments;
    const size_t vendor = le32(data);
    if (vendor > size - 8) return comments;
    size_t at = 4 + vendor;
    uint32_t count = le32(data + at);
    at += 4;
    while (count-- > 0 && at + 4 <= size) {
        const size_t length = le32(data + at);
        at += 4;
        if (length > size - at) return {};
        comments.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return comments;
}

std::vector<OggChainComments::Found> OggChainComments::feed(const uint8_t* data, size_t length, int64_t position) {
    if (pending_.empty()) pendingAt_ = position;
    pending_.append(reinterpret_cast<const char*>(data), length);
    size_t at = 0;
    for (;;) {
        if (!synced_) {
            const size_t capture = pending_.find("OggS", at);
            if (capture == std::string::npos) {
                at = pending_.size() > 3 ? pending_.size() - 3 : 0;
                break;
            }
            at = capture;
            synced_ = true;
        }
        if (pending_.size() - at < kHeader) break;
        if (!isCapture(pending_.data() + at)) {
            synced_ = false;
            ++at;
            continue;
        }
        const auto* head = reinterpret_cast<const uint8_t*>(pending_.data() + at);
        const size_t segments = head[26];
        if (pending_.size() - at < kHeader + segments) break;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += head[kHeader + i];
        const size_t size = kHeader + segments + body;
        if (pending_.size() - at < size) break;
        page(head, pendingAt_ + static_cast<int64_t>(at));
        at += size;
    }
    pending_.erase(0, at);
    pendingAt_ += static_cast<int64_t>(at);
    return std::exchange(found_, {});
}

void OggChainComments::page(const uint8_t* page, int64_t position) {
    const uint32_t serial = le32(page + 14);
    if (page[5] & 0x02) { // the first page of a logical stream
        ++streams_;
        serial_ = serial;
        streamAt_ = position;
        waiting_ = true;
        packet_.clear();
        packets_ = 0;
    }
    if (!waiting_ || serial != serial_) return;
    // Put the stream's first packets together from the lacing values.
    const size_t segments = page[26];
    const uint8_t* body = page + kHeader + segments;
    if (!(page[5] & 0x01)) packet_.clear(); // not a continuation: a packet begins here
    for (size_t i = 0; i < segments; ++i) {
        packet_.append(reinterpret_cast<const char*>(body), page[kHeader + i]);
        body += page[kHeader + i];
        if (page[kHeader + i] == 255 && packet_.size() < kMaxPacket) continue;
        ++packets_;
        size_t commentSize = 0;
        // The first stream's comments are the container's, known already.
        if (const uint8_t* comments = commentsIn(packet_, commentSize); comments && streams_ > 1) {
            found_.push_back(Found{streamAt_, parseVorbisComments(comments, commentSize)});
            waiting_ = false;
        }
        packet_.clear();
        if (packets_ > 8) waiting_ = false; // past the headers without comments
        if (!waiting_) return;
    }
}

} // namespace Player
