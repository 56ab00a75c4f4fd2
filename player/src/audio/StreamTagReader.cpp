#include "player/audio/StreamTagReader.h"

#include "meta/MetaManager.h"
#include "meta/StreamType.h"

namespace Player {

namespace {

bool isValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) { ++i; continue; }
        int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= n) return false;
        char32_t cp = b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            unsigned char c = s[i + static_cast<size_t>(k)];
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

struct Choice {
    int32_t streamType;
    std::optional<TagKind> tags;
};

Choice choiceFor(CodecKind codec) {
    switch (codec) {
    case CodecKind::OggVorbis: return {StreamType::OggVorbis, TagKind::OggComments};
    case CodecKind::Mp3: return {StreamType::Mp3, TagKind::ShoutcastMeta};
    case CodecKind::Wma: return {StreamType::Wma, TagKind::WmaTags};
    case CodecKind::Mp4: return {StreamType::Mp4, TagKind::Mp4Tags};
    case CodecKind::Aac: return {StreamType::Aac, std::nullopt};
    case CodecKind::Ogg: return {StreamType::Unknown, TagKind::OggComments};
    case CodecKind::Other: break;
    }
    return {StreamType::Unknown, std::nullopt};
}

bool isMpeg(int32_t type) {
    return type == StreamType::Mp3 || (type >= StreamType::MpegLayer1 && type <= StreamType::Mpeg2Layer3);
}

// "%s - %s" of the two parts, or whichever one is there.
fennet::EString joinParts(const fennet::EString& first, const fennet::EString& second) {
    if (!first.isEmpty() && !second.isEmpty()) return fennet::EString::format(u"%s - %s", first, second);
    return first.isEmpty() ? second : first;
}

void readShoutcast(const std::vector<std::string>& strings, MetaManager& meta, const std::string& charset) {
    if (strings.empty()) return;
    if (auto title = shoutcastTitle(strings.front(), charset)) meta.setTrackTitle(*title);
}

// False when the comments name no track.
bool readOggComments(const std::vector<std::string>& strings, MetaManager& meta) {
    fennet::EString artist, title;
    for (const std::string& comment : strings) {
        fennet::EString text = fennet::EString::fromUtf8(comment);
        fennet::EString lower = text.lowered();
        if (lower.startsWith(u"artist=")) artist = text.substr(7);
        else if (lower.startsWith(u"title=")) title = text.substr(6);
    }
    fennet::EString track = joinParts(artist, title);
    if (track.isEmpty()) return false;
    meta.setTrackTitle(track);
    return true;
}

void readWmaTags(const std::vector<std::string>& strings, MetaManager& meta) {
    fennet::EString author, title;
    bool found = false;
    for (const std::string& tag : strings) {
        fennet::EString text = fennet::EString::fromUtf8(tag);
        fennet::EString lower = text.lowered();
        int equals = text.find(u"=");
        fennet::EString value = equals < 0 ? text : text.substr(equals + 1);
        if (meta.bitrate() == 0 && lower.find(u"bitrate") >= 0) {
            meta.setBitrate(fennet::EConfig::parseInt(value) / 1024);
            found = true;
        }
        if (lower.startsWith(u"title")) { title = value; found = true; }
        else if (lower.startsWith(u"author")) { author = value; found = true; }
    }
    if (!found) return;
    fennet::EString station = joinParts(author, title);
    if (!station.isEmpty()) meta.setStationTitle(station);
}

} // namespace

fennet::EString decodeStreamText(std::string_view bytes, const std::string& charset) {
    if (isValidUtf8(bytes)) return fennet::EString::fromUtf8(bytes);
    if (!charset.empty() && charset != "auto") {
        fennet::EString text = fennet::EString::fromCharset(bytes, charset.c_str());
        if (!text.isEmpty()) return text; // else a name iconv does not know
    }
    return fennet::EString::fromCharset(bytes, "WINDOWS-1252");
}

std::optional<fennet::EString> shoutcastTitle(std::string_view block, const std::string& charset) {
    // The key is looked for anywhere: servers put other keys (StreamUrl, their own) first too.
    constexpr std::string_view key = "StreamTitle='";
    size_t at = block.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = block.substr(at + key.size());
    size_t end = rest.find("';");
    if (end == std::string_view::npos) {
        size_t last = rest.find_last_not_of(std::string_view("\0 \t\r\n", 5));
        if (last == std::string_view::npos || rest[last] != '\'') return std::nullopt;
        end = last;
    }
    fennet::EString title = decodeStreamText(rest.substr(0, end), charset);
    if (title.isEmpty() || title.codePoints() > 255) return std::nullopt;
    return title;
}

void StreamTagReader::readHeaders(const StreamSource& source, MetaManager& meta) {
    auto lines = source.tags(TagKind::IcyHeaders);
    if (!lines) lines = source.tags(TagKind::HttpHeaders);
    if (!lines) return;
    headersRead_ = true;
    for (const std::string& line : *lines) {
        fennet::EString text = decodeStreamText(line, titleCharset_);
        if (int at = text.find(u"icy-url:"); at >= 0) meta.setStationUrl(text.substr(at + 8).trimmed());
        if (int at = text.find(u"icy-name:"); at >= 0) meta.setStationTitle(text.substr(at + 9).trimmed());
    }
}

void StreamTagReader::read(const StreamSource& source, MetaManager& meta) {
    if (!headersRead_) readHeaders(source, meta);

    Choice choice = choiceFor(source.format().codec);
    meta.setStreamType(choice.streamType);
    const int32_t type = meta.streamType();
    // ICY titles are the station's, whatever the codec: every stream that carries them gets them,
    // except where the codec's own tags name the track (MPEG streams read them as their tags).
    bool titled = isMpeg(type);
    if (auto strings = choice.tags ? source.tags(*choice.tags) : std::nullopt) {
        if (isMpeg(type)) readShoutcast(*strings, meta, titleCharset_);
        else if (choice.tags == TagKind::OggComments) titled = readOggComments(*strings, meta);
        else if (type == StreamType::Wma) readWmaTags(*strings, meta);
    }
    if (titled) return;
    if (auto icy = source.tags(TagKind::ShoutcastMeta)) readShoutcast(*icy, meta, titleCharset_);
}

} // namespace Player
