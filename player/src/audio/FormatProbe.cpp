#include "player/audio/FormatProbe.h"

#include <algorithm>
#include <cctype>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
}

namespace Player {

namespace {

constexpr int kProbeMin = 2048;    // FFmpeg's first probe size
constexpr int kProbeMax = 1 << 20; // and its default largest one
// The MPEG audio demuxer lists no content types of its own.
constexpr const char* kMpegAudioTypes = "audio/mpeg,audio/mp3,audio/mpeg3,audio/mpg,audio/x-mpeg,audio/x-mp3";

// "Audio/AACP; charset=x" -> "audio/aacp".
std::string baseType(const std::string& contentType) {
    std::string type = contentType.substr(0, contentType.find(';'));
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c) != 0; }), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type;
}

bool namedByContentType(const AVInputFormat& format, const std::string& type) {
    if (type.empty()) return false;
    if (format.mime_type != nullptr && av_match_name(type.c_str(), format.mime_type)) return true;
    return av_match_name("mp3", format.name) && av_match_name(type.c_str(), kMpegAudioTypes);
}

} // namespace

ProbeResult probeFormat(const std::function<int(uint8_t*, int)>& read, const std::string& name,
                        const std::string& contentType, std::vector<uint8_t>& bytes) {
    const std::string type = baseType(contentType);
    ProbeResult result;
    size_t have = 0;
    bool ended = false;
    for (int size = kProbeMin;; size = std::min(size * 2, kProbeMax)) {
        bytes.resize(static_cast<size_t>(size) + AVPROBE_PADDING_SIZE);
        while (have < static_cast<size_t>(size) && !ended) {
            const int got = read(bytes.data() + have, size - static_cast<int>(have));
            if (got == 0 || got == AVERROR_EOF) {
                ended = true;
            } else if (got < 0) {
                result.error = got;
                bytes.resize(have);
                return result;
            } else {
                have += static_cast<size_t>(got);
            }
        }
        std::memset(bytes.data() + have, 0, AVPROBE_PADDING_SIZE);
        AVProbeData data{};
        data.filename = name.c_str();
        data.buf = bytes.data();
        data.buf_size = static_cast<int>(have);
        int score = 0;
        const AVInputFormat* format = av_probe_input_format3(&data, 1, &score);
        // As in FFmpeg: the last round takes any demuxer that recognised the bytes at all.
        const bool last = ended || size >= kProbeMax;
        if (format != nullptr && (score > AVPROBE_SCORE_RETRY || last ||
                                  (score >= AVPROBE_SCORE_EXTENSION / 2 && namedByContentType(*format, type)))) {
            result.format = format;
            break;
        }
        if (last) break;
    }
    bytes.resize(have);
    return result;
}

} // namespace Player
