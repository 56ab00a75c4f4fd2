#include "player/PlaylistParser.h"

#include <string_view>

#include "fennet/XmlTree.h"

using fennet::EString;

namespace {

// Element names compared without a namespace prefix ("xspf:location" is a location).
bool named(const fennet::XmlElement& element, std::string_view name) {
    const std::string_view full = element.name;
    const size_t colon = full.rfind(':');
    return (colon == std::string_view::npos ? full : full.substr(colon + 1)) == name;
}

void collectLocations(const fennet::XmlElement& element, std::vector<EString>& urls) {
    for (const fennet::XmlElement& child : element.children) {
        if (!named(child, "trackList")) continue;
        for (const fennet::XmlElement& track : child.children) {
            if (!named(track, "track")) continue;
            for (const fennet::XmlElement& field : track.children)
                if (named(field, "location") && !field.text.empty()) urls.push_back(EString::fromUtf8(field.text));
        }
    }
}

// The text is already decoded: a declaration naming another encoding would make the reader decode
// it again.
std::string withoutDeclaration(const EString& text) {
    std::string utf8 = text.toUtf8();
    const size_t start = utf8.find("<?xml");
    if (start != std::string::npos && utf8.find_first_not_of(" \t\r\n\xEF\xBB\xBF") == start) {
        const size_t end = utf8.find("?>", start);
        if (end != std::string::npos) utf8.erase(0, end + 2);
    }
    return utf8;
}

} // namespace

bool XSPFParser::canParse(const EString& text) const { return text.find(u"<playlist") >= 0 && text.find(u"<trackList") >= 0; }

std::vector<EString> XSPFParser::parse(const EString& text) const {
    fennet::XmlElement root;
    if (!fennet::parseXml(withoutDeclaration(text), root)) return RawFileParser().parse(text);
    std::vector<EString> urls;
    if (named(root, "playlist")) collectLocations(root, urls);
    return urls;
}
