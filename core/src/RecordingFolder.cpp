#include "core/RavluneCore.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return withoutTrailingSlashes(home);
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(::getuid(), &entry, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return withoutTrailingSlashes(found->pw_dir);
    return {};
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value of a user-dirs.dirs line: a double-quoted shell word, "$HOME/..." or an absolute path,
// with backslash escapes. Anything else is not a folder the file may name.
std::optional<std::string> parseDirValue(const std::string& value, const std::string& home) {
    if (value.size() < 2 || value.front() != '"') return std::nullopt;
    std::string text;
    size_t i = 1;
    for (; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        text += value[i];
    }
    if (i == value.size()) return std::nullopt; // no closing quote
    if (text.rfind("$HOME", 0) == 0 && (text.size() == 5 || text[5] == '/')) {
        if (home.empty()) return std::nullopt;
        text = home + text.substr(5);
    } else if (text.empty() || text.front() != '/') {
        return std::nullopt;
    }
    return withoutTrailingSlashes(text);
}

// XDG_MUSIC_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config). As in a shell, the last
// assignment wins; a folder equal to the home folder means the user disabled it.
std::optional<std::string> xdgMusicFolder(const std::string& home) {
    std::string configHome;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') configHome = xdg;
    else if (!home.empty()) configHome = home + "/.config";
    else return std::nullopt;

    std::ifstream in(configHome + "/user-dirs.dirs");
    std::optional<std::string> music;
    std::string line;
    constexpr std::string_view kKey = "XDG_MUSIC_DIR=";
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) continue;
        std::string value = line.substr(start + kKey.size());
        value.erase(value.find_last_not_of(" \t\r") + 1);
        if (auto folder = parseDirValue(value, home)) music = folder;
    }
    if (music && *music == home) return std::nullopt;
    return music;
}
} // namespace

fennet::EString RavluneCore::defaultRecordingPath() {
    const std::string home = homeFolder();
    std::optional<std::string> music = xdgMusicFolder(home);
    // Without an XDG entry, the conventional folder counts only when it exists: a recording folder
    // is never invented inside someone's home.
    if (!music && !home.empty() && isFolder(home + "/Music")) music = home + "/Music";
    if (!music) return u"saved";
    return fennet::EString::fromNarrow(*music) + u"/Ravlune Radio";
}
