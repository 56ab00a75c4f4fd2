#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fennet/XmlTree.h"

namespace fennet {

namespace {

bool isXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Length of the well-formed UTF-8 sequence at text[i] and its code point; 0 when malformed.
size_t decodeUtf8(std::string_view text, size_t i, uint32_t& c) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = b(i);
    size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    c = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b(i + k) & 0x3F);
    }
    static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    return c < kMinimum[n] ? 0 : n; // overlong forms are malformed
}

void appendEscaped(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        uint32_t c = 0;
        size_t n = decodeUtf8(text, i, c);
        if (n == 0) { ++i; continue; }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (isXmlChar(c)) out.append(text.substr(i, n));
        }
        i += n;
    }
}

bool appendStartTag(std::string& out, const XmlElement& element) {
    if (!isValidXmlName(element.name)) return false;
    out += '<';
    out += element.name;
    for (const auto& [name, value] : element.attributes) {
        if (!isValidXmlName(name)) return false;
        out += ' ';
        out += name;
        out += "=\"";
        appendEscaped(out, value);
        out += '"';
    }
    return true;
}

bool appendElement(std::string& out, const XmlElement& element, int level, const XmlWriteOptions& options) {
    const std::string indent(static_cast<size_t>(level) * 3, ' ');
    out += indent;
    if (!appendStartTag(out, element)) return false;
    // The root always takes two lines, even without children.
    if (!element.children.empty() || level == 0) {
        out += ">\n";
        for (const XmlElement& child : element.children)
            if (!appendElement(out, child, level + 1, options)) return false;
        out += indent;
    } else if (element.text.empty() && options.selfCloseEmpty) {
        out += "/>\n";
        return true;
    } else {
        out += '>';
        appendEscaped(out, element.text);
    }
    out += "</" + element.name + ">\n";
    return true;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void syncFolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd); // best effort: the rename itself has already happened
    ::close(fd);
}

} // namespace

bool writeXml(const XmlElement& root, const XmlWriteOptions& options, std::string& out) {
    out = "<?xml version=\"" + options.xmlVersion + "\" encoding=\"" + options.encoding +
          "\" standalone=\"yes\"?>\n\n";
    if (appendElement(out, root, 0, options)) return true;
    out.clear();
    return false;
}

bool saveXmlFile(const EString& path, const XmlElement& root, const XmlWriteOptions& options) {
    std::string bytes;
    if (!writeXml(root, options, bytes)) return false;
    std::string target = path.toNarrow();
    if (target.empty()) return false;
    // Replace what a symbolic link points to, not the link itself.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    std::string temporary = target + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, options.fileMode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolderOf(target);
    return true;
}

} // namespace fennet
