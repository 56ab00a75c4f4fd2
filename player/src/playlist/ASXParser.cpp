#include "player/PlaylistParser.h"

using fennet::EString;

namespace {

bool isAsxSeparator(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u'<' || c == u'=' || c == u'>';
}

// Splits ASX text into element names, attribute names and values. Quoted values may hold
// separators; a token still open at the end of the text is dropped.
std::vector<EString> asxTokens(const std::u16string& text) {
    std::vector<EString> tokens;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        if (isAsxSeparator(text[i])) { ++i; continue; }
        if (text[i] == u'"') {
            size_t close = text.find(u'"', i + 1);
            if (close == std::u16string::npos) break;
            if (close > i + 1) tokens.emplace_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        size_t end = i;
        while (end < n && !isAsxSeparator(text[end])) ++end;
        if (end == n) break;
        tokens.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return tokens;
}

bool isWord(const EString& token, const char16_t* word) { return token.lowered().equals(word); }

} // namespace

bool ASXParser::canParse(const EString& text) const { return text.findNoCase(u"<asx") >= 0; }

std::vector<EString> ASXParser::parse(const EString& text) const {
    const std::vector<EString> tokens = asxTokens(text.str());
    std::vector<EString> urls;
    size_t i = 0;
    while (i < tokens.size()) {
        if (i + 2 < tokens.size() && isWord(tokens[i], u"ref") && isWord(tokens[i + 1], u"href")) {
            // Quoted values may carry the line break before their closing quote.
            EString url = tokens[i + 2].trimmed();
            if (!url.isEmpty()) urls.push_back(std::move(url));
            // Resume right after the value: a start tag without "/" is followed directly by the
            // next ref element, which skipping one more token would lose.
            i += 3;
        } else {
            ++i;
        }
    }
    return urls;
}
