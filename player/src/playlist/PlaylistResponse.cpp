#include "player/PlaylistResponse.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace playlistresponse {

namespace {

using Verdict = fennet::EHttpClient::HeadVerdict;

// Enough of a stream to see it is binary (under an audio type, and under any other type), and of a
// text to take it for one. A shorter body decides nothing: it ends and is parsed as it is.
constexpr size_t kMediaSniffBytes = 16;
constexpr size_t kOtherSniffBytes = 512;

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The header lines of the head, lower-cased, the status line first.
std::vector<std::string> headLines(std::string_view head) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos <= head.size()) {
        size_t eol = head.find("\r\n", pos);
        if (eol == std::string_view::npos) eol = head.size();
        lines.push_back(lowered(head.substr(pos, eol - pos)));
        pos = eol + 2;
    }
    return lines;
}

std::string contentType(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (line.rfind("content-type:", 0) != 0) continue;
        std::string type = line.substr(13, line.find(';') == std::string::npos ? std::string::npos : line.find(';') - 13);
        std::erase_if(type, [](unsigned char c) { return std::isspace(c) != 0; });
        return type;
    }
    return {};
}

// Types under which servers send audio; playlists are sent under some of them too (RealAudio
// and ASF references, for one), so they only shorten the look at the body.
bool isMediaType(const std::string& type) {
    return type.rfind("audio/", 0) == 0 || type == "application/ogg" || type == "video/x-ms-asf" ||
           type == "application/octet-stream" || type == "video/mp2t" || type == "video/mp4";
}

bool isControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7f; }

} // namespace

bool looksLikeText(std::string_view bytes) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && ((at(0) == 0xff && at(1) == 0xfe) || (at(0) == 0xfe && at(1) == 0xff))) return true;
    // UTF-16 without a mark: the zero bytes of ASCII characters all sit at one parity.
    size_t zeros[2] = {0, 0};
    for (size_t i = 0; i < bytes.size(); ++i)
        if (at(i) == 0) ++zeros[i % 2];
    const bool utf16 = (zeros[0] > 0) != (zeros[1] > 0) && std::max(zeros[0], zeros[1]) * 4 >= bytes.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (at(i) == 0 && utf16) continue;
        if (isControl(at(i))) return false;
    }
    return true;
}

Verdict verdict(std::string_view head, std::string_view body) {
    const std::vector<std::string> lines = headLines(head);
    if (!lines.empty() && lines.front().rfind("icy ", 0) == 0) return Verdict::Refuse;
    for (const std::string& line : lines)
        if (line.rfind("icy-", 0) == 0) return Verdict::Refuse;
    // Binary bytes tell a stream at once; text only after a longer look, as a frame of audio may
    // begin with a few bytes that happen to read as text.
    const std::string_view start = body.substr(0, kOtherSniffBytes);
    const size_t binaryAfter = isMediaType(contentType(lines)) ? kMediaSniffBytes : kOtherSniffBytes;
    const bool text = looksLikeText(start);
    if (!text && body.size() >= binaryAfter) return Verdict::Refuse;
    if (text && body.size() >= kOtherSniffBytes) return Verdict::Take;
    return Verdict::Undecided;
}

} // namespace playlistresponse
