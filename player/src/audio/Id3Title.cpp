#include "player/audio/Id3Title.h"

#include "fennet/EString.h"

namespace Player {

namespace {

constexpr size_t kHeaderSize = 10;

uint32_t syncSafe(std::string_view b) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 7) | (static_cast<unsigned char>(b[i]) & 0x7F);
    return v;
}

uint32_t bigEndian(std::string_view b) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[i]);
    return v;
}

// UTF-16 text of a frame, its byte order from the mark (big-endian without one), up to a zero unit.
std::string utf16Text(std::string_view bytes, bool bigEndianDefault) {
    bool big = bigEndianDefault;
    if (bytes.size() >= 2) {
        const auto a = static_cast<unsigned char>(bytes[0]), b = static_cast<unsigned char>(bytes[1]);
        if ((a == 0xFE && b == 0xFF) || (a == 0xFF && b == 0xFE)) {
            big = a == 0xFE;
            bytes.remove_prefix(2);
        }
    }
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto hi = static_cast<unsigned char>(bytes[big ? i : i + 1]);
        const auto lo = static_cast<unsigned char>(bytes[big ? i + 1 : i]);
        const auto unit = static_cast<char16_t>((hi << 8) | lo);
        if (unit == 0) break;
        units += unit;
    }
    return fennet::EString(units).toUtf8();
}

// A text frame's value: its encoding byte, then the text (the first of several, zero-separated).
std::string frameText(std::string_view body) {
    if (body.empty()) return {};
    const auto encoding = static_cast<unsigned char>(body[0]);
    body.remove_prefix(1);
    std::string text;
    switch (encoding) {
    case 1: // with a byte-order mark
    case 2: text = utf16Text(body, true); break;
    case 3: text = std::string(body.substr(0, body.find('\0'))); break;
    default: text = fennet::EString::fromCharset(body.substr(0, body.find('\0')), "ISO-8859-1").toUtf8(); break;
    }
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

size_t id3TagSize(std::string_view bytes) {
    if (bytes.size() < kHeaderSize || bytes.substr(0, 3) != "ID3") return 0;
    const auto version = static_cast<unsigned char>(bytes[3]);
    if (version < 2 || version > 4) return 0;
    for (size_t i = 6; i < 10; ++i)
        if (static_cast<unsigned char>(bytes[i]) & 0x80) return 0;
    const bool footer = (static_cast<unsigned char>(bytes[5]) & 0x10) != 0;
    return kHeaderSize + syncSafe(bytes.substr(6)) + (footer ? kHeaderSize : 0);
}

std::optional<std::string> id3Title(std::string_view tag) {
    const size_t size = id3TagSize(tag);
    if (size == 0 || tag.size() < size) return std::nullopt;
    const auto version = static_cast<unsigned char>(tag[3]);
    if (version < 3) return std::nullopt; // 2.2's three-letter frames carry no stream titles
    const auto flags = static_cast<unsigned char>(tag[5]);
    size_t pos = kHeaderSize;
    const size_t end = kHeaderSize + syncSafe(tag.substr(6));
    if (flags & 0x40) { // an extended header comes first
        if (pos + 4 > end) return std::nullopt;
        const uint32_t extended = version == 4 ? syncSafe(tag.substr(pos)) : bigEndian(tag.substr(pos)) + 4;
        pos += extended;
    }
    std::string artist, title;
    while (pos + kHeaderSize <= end) {
        const std::string_view id = tag.substr(pos, 4);
        if (id[0] == '\0') break; // padding
        const uint32_t frameSize = version == 4 ? syncSafe(tag.substr(pos + 4)) : bigEndian(tag.substr(pos + 4));
        pos += kHeaderSize;
        if (frameSize > end - pos) return std::nullopt;
        const std::string_view body = tag.substr(pos, frameSize);
        if (id == "TIT2") title = frameText(body);
        else if (id == "TPE1") artist = frameText(body);
        pos += frameSize;
    }
    if (!artist.empty() && !title.empty()) return artist + " - " + title;
    if (!title.empty()) return title;
    if (!artist.empty()) return artist;
    return std::nullopt;
}

} // namespace Player
