#include "stations/PresetFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "fennet/XmlTree.h"
#include "stations/StationList.h"

using fennet::EString;

namespace {

bool isGzip(const fennet::EBuffer& bytes) {
    return bytes.size() >= 2 && bytes.data()[0] == 0x1F && bytes.data()[1] == 0x8B;
}

// The whole first gzip member; false when it is cut short, damaged or too large.
bool gunzip(const fennet::EBuffer& bytes, std::string& out) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string document;
    char block[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(block);
        z.avail_out = sizeof block;
        status = inflate(&z, Z_NO_FLUSH);
        document.append(block, sizeof block - z.avail_out);
        if (document.size() > kMaxPresetDocument) status = Z_MEM_ERROR;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) return false;
    out = std::move(document);
    return true;
}

bool gzip(const std::string& document, fennet::EBuffer& out) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    fennet::EBuffer packed;
    bool ok = packed.resize(deflateBound(&z, document.size()));
    if (ok) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(document.data()));
        z.avail_in = static_cast<uInt>(document.size());
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        ok = deflate(&z, Z_FINISH) == Z_STREAM_END;
        packed.resize(z.total_out);
    }
    deflateEnd(&z);
    if (ok) out = std::move(packed);
    return ok;
}

int stationsWithSources(const StationNode& node) {
    int count = node.isStation() && !node.sources.empty() ? 1 : 0;
    for (const auto& child : node.children) count += stationsWithSources(*child);
    return count;
}

bool writeAll(int fd, const fennet::EBuffer& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0;
}

} // namespace

bool installPresetFile(const fennet::EBuffer& bytes, const EString& path, EString& reason) {
    std::string document;
    if (isGzip(bytes)) {
        if (!gunzip(bytes, document)) {
            reason = u"the preset file is cut short or damaged";
            return false;
        }
    } else {
        document.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    fennet::XmlElement root;
    if (!fennet::parseXml(document, root, StationList::kMaxDepth)) {
        reason = u"the preset file is not a complete XML document";
        return false;
    }

    std::string temporary = path.toNarrow() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        reason = u"cannot write beside " + path + u": " + EString::fromNarrow(std::strerror(errno));
        return false;
    }
    const bool written = writeAll(fd, bytes);
    ::fchmod(fd, 0644);
    ::close(fd);
    // Read back by the list's own rules, which is what the menus will see.
    StationList check;
    if (!written) {
        reason = u"cannot write beside " + path;
    } else if (!check.load(EString::fromNarrow(temporary)) || stationsWithSources(check.root()) == 0) {
        reason = u"the preset file holds no stations";
    } else if (::rename(temporary.c_str(), path.toNarrow().c_str()) != 0) {
        reason = u"cannot replace " + path + u": " + EString::fromNarrow(std::strerror(errno));
    } else {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

bool writePresetFile(const StationNode& root, const EString& path, EString& reason) {
    fennet::XmlElement document("Ravlune");
    document.setAttribute("version", "Ravlune Radio Presets");
    StationList::writeTree(root, document);
    fennet::XmlWriteOptions options;
    options.selfCloseEmpty = true;
    std::string text;
    fennet::EBuffer packed;
    if (!fennet::writeXml(document, options, text) || !gzip(text, packed)) {
        reason = u"the preset file cannot be made";
        return false;
    }
    return installPresetFile(packed, path, reason);
}
