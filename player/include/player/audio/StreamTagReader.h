#pragma once
// Reads a playing stream's headers and tags into MetaManager: station name and web address from
// the ICY/HTTP headers (once per stream), the stream type from the codec, and the current track
// (or, for WMA, the station title and bit rate) from the tags of that type.

#include <optional>
#include <string>
#include <string_view>

#include "fennet/EString.h"
#include "player/audio/StreamSource.h"

class MetaManager;

namespace Player {

class StreamTagReader {
public:
    // titleCharset: the iconv character set of ICY titles and names that are not UTF-8 (the
    // setting Meta/TitleCharset); "auto", empty or a name iconv does not know mean Windows-1252.
    explicit StreamTagReader(std::string titleCharset = {}) : titleCharset_(std::move(titleCharset)) {}

    // At playback start (worker thread) and at every metadata change (inside the stream's read,
    // on the playback thread); the caller serialises the calls. Calls into MetaManager, whose
    // observers run on this thread.
    void read(const StreamSource& source, MetaManager& meta);

private:
    void readHeaders(const StreamSource& source, MetaManager& meta);
    const std::string titleCharset_;
    bool headersRead_ = false;
};

// Text from a header or an ICY metadata block: UTF-8 when the bytes are valid UTF-8, else the
// charset (Windows-1252 for "auto", empty or unknown). Pure.
fennet::EString decodeStreamText(std::string_view bytes, const std::string& charset = {});

// The track title of a Shoutcast metadata block ("StreamTitle='...';..."): the text up to the
// first "';" after "StreamTitle='" (or, without one, up to a closing quote that ends the block),
// 1 to 255 characters.
// nullopt when the block carries no usable title. Pure.
std::optional<fennet::EString> shoutcastTitle(std::string_view block, const std::string& charset = {});

} // namespace Player
