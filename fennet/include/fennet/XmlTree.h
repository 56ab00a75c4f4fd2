#pragma once
// A small XML element tree over expat, and the writer for the settings-style file layout:
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   (empty line)
//   <Root a="1">
//      <Group>
//         <Value type="int">5</Value>
//      </Group>
//   </Root>
//
// Names, attribute values and texts are UTF-8. Not thread-safe: one tree or parser per thread.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "fennet/EString.h"

namespace fennet {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes; // in document (or writing) order
    // Character data of the element itself, references resolved, then stripped: leading space, TAB,
    // LF, CR and VT and trailing space, TAB, LF, VT, FF and CR removed. Empty means "no text".
    std::string text;
    std::vector<XmlElement> children;

    XmlElement() = default;
    explicit XmlElement(std::string elementName) : name(std::move(elementName)) {}

    // Null when the attribute is missing.
    const std::string* attribute(std::string_view attributeName) const;
    // Replaces the value of an existing attribute, else appends it.
    void setAttribute(std::string_view attributeName, std::string_view value);
    XmlElement& appendChild(std::string childName);
};

// Removes the characters the reader strips (see XmlElement::text).
std::string stripXmlText(std::string_view text);

// True for a well-formed XML 1.0 Name (start character, then name characters).
bool isValidXmlName(std::string_view utf8);

// What the reader does with elements nested deeper than its limit: the tree never holds them.
enum class XmlTooDeep {
    Fail, // the whole document is an error
    // They are left out, with all they contain; an element left with nothing but left-out children
    // is left out as well (it was a group, not a value), and so on upwards.
    Drop,
};

// Incremental reader. The document may arrive in any number of chunks; elements nested deeper than
// maxDepth levels below the root are treated as `tooDeep` says.
class XmlParser {
public:
    static constexpr int kDefaultMaxDepth = 16;
    explicit XmlParser(int maxDepth = kDefaultMaxDepth, XmlTooDeep tooDeep = XmlTooDeep::Fail);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // False on the first error (not well-formed, too deep, out of memory); every later call is then
    // false too. isFinal tells the parser that the document ends here, so a cut-short document fails.
    bool feed(const char* data, size_t size, bool isFinal);
    bool failed() const;
    // Line and message of the first error, e.g. "line 3: mismatched tag".
    std::string errorText() const;
    // The tree read so far (whole when the final feed succeeded); elements still open hold their
    // stripped text so far. Null before the root's start tag. The parser is spent afterwards.
    std::unique_ptr<XmlElement> takeRoot();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whole-document helpers. False when the input is not a complete well-formed document, is too deep
// (XmlTooDeep::Fail), or (for the file) cannot be opened or read; root is only assigned on success.
bool parseXml(std::string_view document, XmlElement& root, int maxDepth = XmlParser::kDefaultMaxDepth,
              XmlTooDeep tooDeep = XmlTooDeep::Fail);
bool parseXmlFile(const EString& path, XmlElement& root, int maxDepth = XmlParser::kDefaultMaxDepth,
                  XmlTooDeep tooDeep = XmlTooDeep::Fail);

struct XmlWriteOptions {
    std::string xmlVersion = "1.0";
    std::string encoding = "UTF-8";
    // An element without text and children as "<Name a="1"/>" instead of "<Name a="1"></Name>".
    bool selfCloseEmpty = false;
    mode_t fileMode = 0600; // saveXmlFile only
};

// Layout: declaration line with standalone="yes", an empty line, then one line per element indented
// by 3 spaces per level. An element with children gets its start and end tags on lines of their own
// (its own text is not written); any other element takes one line. Texts and attribute values are
// escaped (& < > " TAB LF CR as references); characters XML 1.0 cannot hold at all are dropped, so
// the file always reads back. Lines end with "\n". False (out empty) when a name is not a valid XML
// name.
bool writeXml(const XmlElement& root, const XmlWriteOptions& options, std::string& out);

// Writes the document to a temporary file beside path (beside the file a symbolic link names),
// syncs it and renames it over path, so a reader sees either the old or the new file and a failed
// save leaves the old one intact. The new file gets options.fileMode.
bool saveXmlFile(const EString& path, const XmlElement& root, const XmlWriteOptions& options = {});

} // namespace fennet
