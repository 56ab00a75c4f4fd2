#include "TempFolder.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace testsupport {

namespace {

std::string makeFolder(const std::string& tag) {
    const std::string name = "ravlune-" + (tag.empty() ? std::string(program_invocation_short_name) : tag) + "-XXXXXX";
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::string pattern = ((ec ? std::filesystem::path("/tmp") : base) / name).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make the temporary folder %s: %s\n", pattern.c_str(), std::strerror(errno));
        std::abort();
    }
    return pattern;
}

void removeFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) std::fprintf(stderr, "cannot remove %s: %s\n", path.c_str(), ec.message().c_str());
}

} // namespace

const std::string& processFolder() {
    // Left allocated on purpose: the exit handler and late static destructors still read it.
    static const std::string* folder = [] {
        auto* made = new std::string(makeFolder({}));
        static const pid_t owner = ::getpid();
        std::atexit([] {
            if (::getpid() == owner) removeFolder(processFolder());
        });
        return made;
    }();
    return *folder;
}

std::string freshFolder(const std::string& name) {
    static std::atomic<int> counter{0};
    const std::string path = processFolder() + "/" + name + std::to_string(++counter);
    std::error_code ec;
    if (!std::filesystem::create_directory(path, ec)) {
        std::fprintf(stderr, "cannot make the folder %s: %s\n", path.c_str(), ec ? ec.message().c_str() : "it exists");
        std::abort();
    }
    return path;
}

TempDir::TempDir(const std::string& tag) : path_(makeFolder(tag)), owner_(::getpid()) {}

TempDir::~TempDir() {
    if (!kept_ && ::getpid() == owner_) removeFolder(path_);
}

void TempDir::keep() {
    if (!kept_) std::fprintf(stderr, "kept the test folder %s\n", path_.c_str());
    kept_ = true;
}

} // namespace testsupport
