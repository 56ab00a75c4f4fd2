#include "player/PlaylistParser.h"
#include "PlaylistTokens.h"

using fennet::EString;

bool M3UParser::canParse(const EString& text) const { return text.findNoCase(u"File1=") >= 0; }

std::vector<EString> M3UParser::parse(const EString& text) const {
    std::vector<EString> urls;
    for (const EString& token : playlistTokens(text)) {
        if (token.length() < 4 || !token.substr(0, 4).lowered().equals(u"file")) continue;
        const int eq = token.find(u"=");
        EString value = eq < 0 ? token : token.substr(eq + 1);
        // "File2=" with nothing after it names no source.
        if (!value.isEmpty()) urls.push_back(std::move(value));
    }
    return urls;
}
