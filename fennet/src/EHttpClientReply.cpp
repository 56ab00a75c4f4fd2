// The status search over a complete response.

#include <cctype>
#include <cstring>

#include "fennet/EHttpClient.h"

namespace fennet {

namespace {

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The Content-Length of the head, or -1 when it has none or none that reads as a number.
long long contentLength(std::string_view head) {
    size_t pos = 0;
    while (pos < head.size()) {
        size_t eol = head.find("\r\n", pos);
        std::string_view line = head.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        pos = eol == std::string_view::npos ? head.size() : eol + 2;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || !equalsNoCase(line.substr(0, colon), "Content-Length")) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        long long n = -1;
        for (char c : value) {
            if (c < '0' || c > '9') break;
            n = (n < 0 ? 0 : n) * 10 + (c - '0');
            if (n > (1LL << 50)) return -1; // no body of ours comes near; treat as unreadable
        }
        return n;
    }
    return -1;
}

} // namespace

EHttpReplyInfo classifyHttpReply(const uint8_t* data, size_t size) {
    EHttpReplyInfo info;
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string_view all(bytes, size);
    const std::string_view text(bytes, size ? strnlen(bytes, size) : 0); // up to the first zero byte

    if (contains(text, "HTTP/1.1 200 OK") || contains(text, "HTTP/1.0 200 OK")) {
        size_t end = all.find("\r\n\r\n");
        if (end == std::string_view::npos) return info; // the head never ended: truncated
        info.bodyOffset = end + 4;
        long long declared = contentLength(all.substr(0, end + 2));
        if (declared >= 0 && static_cast<unsigned long long>(size - info.bodyOffset) < static_cast<unsigned long long>(declared))
            return info;
        info.kind = EHttpReplyInfo::Success;
        return info;
    }
    if (contains(text, "HTTP/1.1 301") || contains(text, "HTTP/1.1 302") || contains(text, "HTTP/1.1 307")) {
        size_t at = text.find("Location: ");
        if (at == std::string_view::npos) return info;
        std::string_view rest = text.substr(at + 10);
        info.location = std::string(rest.substr(0, rest.find_first_of("\r\n")));
        info.kind = EHttpReplyInfo::Redirect;
    }
    return info;
}

EHttpReplyInfo::Kind takeHttpReply(const EHttpUrl& requested, EBuffer& response, EString& next) {
    EHttpReplyInfo reply = classifyHttpReply(response.data(), response.size());
    if (reply.kind == EHttpReplyInfo::Success) response.removeFront(reply.bodyOffset);
    if (reply.kind == EHttpReplyInfo::Redirect) {
        next = EString::fromNarrow(reply.location);
        if (next.startsWith(u"/") && !next.startsWith(u"//")) next = requested.origin + next;
    }
    return reply.kind;
}

} // namespace fennet
