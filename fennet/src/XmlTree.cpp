#include "fennet/XmlTree.h"

#include <expat.h>

namespace fennet {

const std::string* XmlElement::attribute(std::string_view attributeName) const {
    for (const auto& [key, value] : attributes)
        if (key == attributeName) return &value;
    return nullptr;
}

void XmlElement::setAttribute(std::string_view attributeName, std::string_view value) {
    for (auto& [key, old] : attributes)
        if (key == attributeName) { old = value; return; }
    attributes.emplace_back(attributeName, value);
}

XmlElement& XmlElement::appendChild(std::string childName) {
    return children.emplace_back(std::move(childName));
}

std::string stripXmlText(std::string_view text) {
    // The two ends differ on purpose: form feed is stripped only at the end.
    size_t begin = text.find_first_not_of(" \t\n\r\v");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t\n\v\f\r");
    if (end == std::string_view::npos || end < begin) return {};
    return std::string(text.substr(begin, end - begin + 1));
}

namespace {

bool isAsciiNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool isAsciiNameChar(char c) {
    return isAsciiNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Expat's tables for non-ASCII name characters differ between XML editions, so for such names the
// parser that will read the file back is asked directly.
bool expatAcceptsName(std::string_view utf8) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) return false;
    std::string document = "<" + std::string(utf8) + "/>";
    bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) ==
              XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

} // namespace

bool isValidXmlName(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > 4096) return false;
    bool ascii = true;
    for (size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; continue; }
        if (i == 0 ? !isAsciiNameStart(c) : !isAsciiNameChar(c)) return false;
    }
    return ascii || expatAcceptsName(utf8);
}

} // namespace fennet
