#include "player/HlsPlaylist.h"

#include <algorithm>
#include <cctype>
#include <optional>

using fennet::EString;

namespace hls {

namespace {

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find_first_of("\r\n", pos);
        if (eol == std::string_view::npos) eol = text.size();
        if (const std::string_view line = trimmed(text.substr(pos, eol - pos)); !line.empty()) out.push_back(line);
        pos = eol + 1;
    }
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The value of NAME in an attribute list (NAME=value,NAME="quoted, value"), without quotes.
std::optional<std::string> attribute(std::string_view list, std::string_view name) {
    size_t pos = 0;
    while (pos < list.size()) {
        const size_t eq = list.find('=', pos);
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view key = trimmed(list.substr(pos, eq - pos));
        size_t end;
        std::string value;
        if (eq + 1 < list.size() && list[eq + 1] == '"') {
            const size_t close = list.find('"', eq + 2);
            end = close == std::string_view::npos ? list.size() : close + 1;
            value = std::string(list.substr(eq + 2, (close == std::string_view::npos ? list.size() : close) - eq - 2));
            end = std::min(list.find(',', end), list.size());
        } else {
            end = std::min(list.find(',', eq), list.size());
            value = std::string(trimmed(list.substr(eq + 1, end - eq - 1)));
        }
        if (key == name) return value;
        pos = end + 1;
    }
    return std::nullopt;
}

bool isAudioCodec(std::string_view codec) {
    for (const char* prefix : {"mp4a", "mp3", "ac-3", "ec-3", "opus", "flac", "vorbis", "alac"})
        if (startsWith(codec, prefix)) return true;
    return false;
}

// Audio only: every codec named is an audio codec, or, with none named, no picture size is given.
bool carriesAudioOnly(std::string_view attributes) {
    const std::optional<std::string> codecs = attribute(attributes, "CODECS");
    if (!codecs) return !attribute(attributes, "RESOLUTION");
    std::string_view rest = *codecs;
    bool any = false;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view codec = trimmed(rest.substr(0, comma));
        if (!codec.empty() && !isAudioCodec(codec)) return false;
        any = any || !codec.empty();
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return any;
}

long long bandwidthOf(std::string_view attributes) {
    const std::optional<std::string> value = attribute(attributes, "BANDWIDTH");
    if (!value || value->empty() || !std::all_of(value->begin(), value->end(), [](unsigned char c) { return std::isdigit(c); }))
        return 0;
    return std::stoll(value->substr(0, 15));
}

// The title part of an #EXTINF line. Some stations write it as attributes,
// title="Song",artist="Artist",url="...": those give "Artist - Song".
std::string extinfTitle(std::string_view text) {
    text = trimmed(text);
    if (text.find("title=\"") == std::string_view::npos) return std::string(text);
    const std::optional<std::string> title = attribute(text, "title");
    const std::optional<std::string> artist = attribute(text, "artist");
    if (title && !title->empty() && artist && !artist->empty()) return *artist + " - " + *title;
    if (title && !title->empty()) return *title;
    return artist ? *artist : std::string();
}

std::string_view afterBom(std::string_view text) { return startsWith(text, "\xEF\xBB\xBF") ? text.substr(3) : text; }

} // namespace

bool isHls(std::string_view bytes) {
    const std::string_view text = trimmed(afterBom(bytes));
    return startsWith(text, "#EXTM3U") && text.find("#EXT-X-") != std::string_view::npos;
}

bool isHls(const EString& text) {
    EString body = text;
    if (body.startsWith(u"\uFEFF")) body = body.substr(1);
    body.trimLeft();
    return body.startsWith(u"#EXTM3U") && body.find(u"#EXT-X-") >= 0;
}

bool isMaster(const EString& text) { return isHls(text) && text.find(u"#EXT-X-STREAM-INF") >= 0; }

std::string resolve(const std::string& base, const std::string& reference) {
    const size_t scheme = reference.find("://");
    if (scheme != std::string::npos && reference.find_first_of("/?") > scheme) return reference;
    const size_t baseScheme = base.find("://");
    if (baseScheme == std::string::npos) return reference;
    if (startsWith(reference, "//")) return base.substr(0, baseScheme + 1) + reference;
    const size_t pathStart = std::min(base.find('/', baseScheme + 3), base.size());
    if (startsWith(reference, "/")) return base.substr(0, pathStart) + reference;
    // Relative to the folder of the playlist: its path up to the last "/" before any query.
    const size_t query = std::min(base.find('?', pathStart), base.size());
    const size_t slash = base.rfind('/', query == 0 ? 0 : query - 1);
    const std::string folder = slash == std::string::npos || slash < pathStart ? base.substr(0, pathStart) + "/"
                                                                               : base.substr(0, slash + 1);
    return folder + reference;
}

std::vector<EString> variantOrder(const EString& text, const EString& baseUrl) {
    struct Variant {
        std::string url;
        long long bandwidth;
        bool audioOnly;
    };
    const std::string utf8 = text.toUtf8();
    const std::string base = baseUrl.toUtf8();
    std::vector<Variant> variants;
    std::vector<std::string> renditions; // audio renditions, the default one first
    std::optional<std::string> pending;  // attributes of a #EXT-X-STREAM-INF awaiting its URI
    for (std::string_view line : lines(utf8)) {
        if (startsWith(line, "#EXT-X-STREAM-INF:")) {
            pending = std::string(line.substr(18));
        } else if (startsWith(line, "#EXT-X-MEDIA:")) {
            const std::string_view list = line.substr(13);
            const std::optional<std::string> uri = attribute(list, "URI");
            if (attribute(list, "TYPE") != "AUDIO" || !uri || uri->empty()) continue;
            const std::string url = resolve(base, *uri);
            if (std::find(renditions.begin(), renditions.end(), url) != renditions.end()) continue;
            if (attribute(list, "DEFAULT") == "YES") renditions.insert(renditions.begin(), url);
            else renditions.push_back(url);
        } else if (line[0] != '#' && pending) {
            variants.push_back({resolve(base, std::string(line)), bandwidthOf(*pending), carriesAudioOnly(*pending)});
            pending.reset();
        }
    }
    std::vector<Variant> audio;
    std::copy_if(variants.begin(), variants.end(), std::back_inserter(audio), [](const Variant& v) { return v.audioOnly; });
    std::stable_sort(audio.begin(), audio.end(), [](const Variant& a, const Variant& b) { return a.bandwidth > b.bandwidth; });
    std::vector<EString> order;
    auto add = [&order](const std::string& url) {
        const EString u = EString::fromUtf8(url);
        if (std::find(order.begin(), order.end(), u) == order.end()) order.push_back(u);
    };
    for (const Variant& v : audio) add(v.url);
    for (const std::string& url : renditions) add(url);
    for (const Variant& v : variants) add(v.url);
    return order;
}

std::vector<Segment> segments(std::string_view text, const std::string& baseUrl) {
    std::vector<Segment> out;
    std::string title;
    for (std::string_view line : lines(text)) {
        if (startsWith(line, "#EXTINF:")) {
            const size_t comma = line.find(',');
            title = comma == std::string_view::npos ? std::string() : extinfTitle(line.substr(comma + 1));
        } else if (line[0] != '#') {
            out.push_back({resolve(baseUrl, std::string(line)), title});
            title.clear();
        }
    }
    return out;
}

} // namespace hls
