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

// The character a reference between "&" and ";" stands for, or 0 when it is none.
char32_t referenceValue(std::u16string_view name) {
    static const std::pair<std::u16string_view, char32_t> kNamed[] = {
        {u"amp", U'&'}, {u"lt", U'<'}, {u"gt", U'>'}, {u"quot", U'"'}, {u"apos", U'\''}};
    for (const auto& [entity, value] : kNamed)
        if (name == entity) return value;
    if (name.size() < 2 || name[0] != u'#') return 0;
    const bool hex = name[1] == u'x' || name[1] == u'X';
    const std::u16string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 6) return 0;
    char32_t value = 0;
    for (char16_t c : digits) {
        int digit = c >= u'0' && c <= u'9' ? c - u'0' : -1;
        if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        if (digit < 0) return 0;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    return value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF) ? value : 0;
}

// Character references decoded; an "&" that starts none is kept, as servers often write one bare.
EString decodeReferences(const EString& value) {
    const std::u16string& in = value.str();
    std::u16string out;
    size_t i = 0;
    while (i < in.size()) {
        const size_t semicolon = in[i] == u'&' ? in.find(u';', i + 1) : std::u16string::npos;
        const char32_t c = semicolon != std::u16string::npos && semicolon - i <= 9
                               ? referenceValue(std::u16string_view(in).substr(i + 1, semicolon - i - 1))
                               : 0;
        if (c == 0) {
            out += in[i++];
            continue;
        }
        if (c > 0xFFFF) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i = semicolon + 1;
    }
    return EString(std::move(out));
}

} // namespace

bool ASXParser::canParse(const EString& text) const { return text.findNoCase(u"<asx") >= 0; }

std::vector<EString> ASXParser::parse(const EString& text) const {
    const std::vector<EString> tokens = asxTokens(text.str());
    std::vector<EString> urls;
    size_t i = 0;
    while (i < tokens.size()) {
        if (i + 2 < tokens.size() && isWord(tokens[i], u"ref") && isWord(tokens[i + 1], u"href")) {
            // Quoted values may carry the line break before their closing quote.
            EString url = decodeReferences(tokens[i + 2]).trimmed();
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
