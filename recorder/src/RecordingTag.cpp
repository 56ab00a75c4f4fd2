#include "recorder/RecordingTag.h"

#include <cstdint>

namespace {

// Room left after the frames, so that a tag editor can grow the tag without moving the audio.
constexpr size_t kPadding = 1024;

// ID3v2.4 sizes: 28 bits, 7 to a byte.
void appendSyncsafe(std::string& out, size_t value) {
    for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((value >> shift) & 0x7F);
}

void appendFrame(std::string& out, const char* id, const std::string& content) {
    out.append(id, 4);
    appendSyncsafe(out, content.size());
    out.append(2, '\0'); // no flags
    out += content;
}

constexpr char kUtf8 = 3;

void addText(std::string& out, const char* id, const fennet::EString& value) {
    if (value.isEmpty()) return;
    appendFrame(out, id, kUtf8 + value.toUtf8()); // one string: no terminator
}

// A URL frame's address is ISO-8859-1; what lies beyond it cannot be written and becomes "?".
std::string latin1(const fennet::EString& value) {
    std::string out;
    for (char16_t c : value.str()) out += c <= 0xFF ? static_cast<char>(c) : '?';
    return out;
}

} // namespace

std::string renderRecordingTag(const RecordingTagFields& fields) {
    std::string frames;
    fennet::EString artist;
    fennet::EString title = fields.track;
    if (const int dash = fields.track.find(u" - "); dash > 0) {
        artist = fields.track.substr(0, dash).trimmed();
        title = fields.track.substr(dash + 3).trimmed();
        if (artist.isEmpty() || title.isEmpty()) {
            artist = fennet::EString();
            title = fields.track;
        }
    }
    addText(frames, "TIT2", title);
    addText(frames, "TPE1", artist);
    addText(frames, "TALB", fields.station);
    if (fields.date != 0) {
        std::tm local{};
        localtime_r(&fields.date, &local);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &local);
        addText(frames, "TDRC", fennet::EString::fromUtf8(date));
    }
    if (!fields.stream.isEmpty()) {
        appendFrame(frames, "WXXX", kUtf8 + std::string("Stream", 7) + latin1(fields.stream));
    }
    std::string tag("ID3\x04\x00\x00", 6); // version 2.4.0, no flags
    appendSyncsafe(tag, frames.size() + kPadding);
    tag += frames;
    tag.append(kPadding, '\0');
    return tag;
}
