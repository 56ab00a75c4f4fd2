#include "player/audio/TrustFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
}

namespace Player {

namespace {

namespace fs = std::filesystem;

// Where distributions keep the system's bundle (Debian and derivatives first).
constexpr const char* kSystemBundles[] = {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                                          "/etc/ssl/cert.pem"};
constexpr std::uintmax_t kMaxCertificateFile = 4u << 20;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The PEM text of a file, or empty when it holds no certificate (keys, hash lists, anything else).
std::string certificatesOf(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    std::string pem;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) <= kMaxCertificateFile) {
        pem.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        for (ssize_t n; got < pem.size() && (n = ::read(fd, pem.data() + got, pem.size() - got)) > 0;) got += static_cast<size_t>(n);
        pem.resize(got);
    }
    ::close(fd);
    if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) return {};
    if (pem.back() != '\n') pem += '\n';
    return pem;
}

std::string systemBundle() {
    for (const char* path : kSystemBundles)
        if (std::string pem = certificatesOf(path); !pem.empty()) return pem;
    return {};
}

// OpenSSL looks a certificate up in a folder only by its subject hash: "89c02a45.0", "89c02a45.1".
bool isHashName(const std::string& name) {
    if (name.size() < 10 || name[8] != '.') return false;
    for (size_t i = 0; i < 8; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    for (size_t i = 9; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

std::string bundleFor(const std::string& file, const std::string& dirs) {
    std::string bundle = file.empty() ? systemBundle() : certificatesOf(file);
    std::set<std::pair<dev_t, ino_t>> seen; // two names may lead to one file
    std::stringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');) {
        std::error_code error;
        for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            struct stat info {};
            if (!isHashName(it->path().filename().string()) || ::stat(it->path().c_str(), &info) != 0) continue;
            if (!seen.insert({info.st_dev, info.st_ino}).second) continue;
            bundle += certificatesOf(it->path());
        }
    }
    return bundle;
}

// An anonymous in-memory file holding the text, or -1; "/proc/self/fd/N" names it while it is open.
int memoryFile(const std::string& text) {
    const int fd = memfd_create("ravlune-trust", MFD_CLOEXEC);
    if (fd < 0) return -1;
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        written += static_cast<size_t>(n);
    }
    return fd;
}

// OpenSSL's default verify paths, which FFmpeg's OpenSSL TLS falls back on, honour both
// variables themselves; the other TLS libraries FFmpeg can be built with do not.
bool tlsReadsTheVariables() {
    static const bool openssl = std::string_view(avformat_configuration()).find("--enable-openssl") != std::string_view::npos;
    return openssl;
}

struct Cache {
    std::mutex lock;
    std::string file, dirs; // the variables the bundle was made for
    std::string path;
    int fd = -1;
};

} // namespace

std::string streamTrustFile(const std::string& explicitFile) {
    if (!explicitFile.empty()) return explicitFile;
    const std::string file = env("SSL_CERT_FILE"), dirs = env("SSL_CERT_DIR");
    if ((file.empty() && dirs.empty()) || tlsReadsTheVariables()) return {};
    static Cache cache;
    std::lock_guard guard(cache.lock);
    if (cache.fd >= 0 && cache.file == file && cache.dirs == dirs) return cache.path;
    // A running stream may still read the old bundle: it is closed only when replaced, and
    // FFmpeg reads the file once, while the connection is opened.
    if (cache.fd >= 0) close(cache.fd);
    cache.file = file;
    cache.dirs = dirs;
    cache.fd = memoryFile(bundleFor(file, dirs));
    cache.path = cache.fd >= 0 ? "/proc/self/fd/" + std::to_string(cache.fd) : std::string();
    return cache.path;
}

} // namespace Player
