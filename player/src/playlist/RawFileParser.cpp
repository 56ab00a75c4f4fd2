#include "player/PlaylistParser.h"
#include "PlaylistTokens.h"

#include <algorithm>
#include <array>

using fennet::EString;

namespace {

// Web pages, images, archives and programs that pages link to, never streams.
constexpr std::array<const char16_t*, 12> kBlockedExtensions = {
    u".htm", u".html", u".gif", u".jpg", u".png", u".php",
    u".asp", u".aspx", u".dtd", u".zip", u".rar", u".exe",
};

// The URL ends in an extension when the extension's first occurrence in it is at its very end:
// "http://www.asp.example/listen.asp" does not end in ".asp".
bool isBlocked(const EString& url) {
    for (const char16_t* ext : kBlockedExtensions) {
        const EString extension(ext);
        const int first = url.find(extension);
        if (first >= 0 && first == url.length() - extension.length()) return true;
    }
    return false;
}

// Position of the earliest HTTP(S) URL in the token, or -1.
int findWebUrl(const EString& token) {
    const int plain = token.find(u"http://");
    const int secure = token.find(u"https://");
    if (plain < 0) return secure;
    if (secure < 0) return plain;
    return std::min(plain, secure);
}

} // namespace

bool RawFileParser::canParse(const EString& text) const {
    return text.findNoCase(u"<html>") < 0 && text.findNoCase(u"<a href=") < 0;
}

std::vector<EString> RawFileParser::parse(const EString& text) const {
    std::vector<EString> urls;
    for (const EString& token : playlistTokens(text)) {
        if (const int web = findWebUrl(token); web >= 0) {
            EString url = token.substr(web);
            if (!isBlocked(url)) urls.push_back(std::move(url));
            continue;
        }
        for (const char16_t* scheme : {u"icy://", u"mms://", u"rtsp://"}) {
            if (const int at = token.find(scheme); at >= 0) {
                urls.push_back(token.substr(at));
                break;
            }
        }
    }
    return urls;
}
