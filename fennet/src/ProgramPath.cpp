#include "fennet/ProgramPath.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fennet {
namespace {
// The platform's limit. The classic 260 characters would cut ordinary Linux paths into the name
// of another file; a longer path is refused rather than cut, for the same reason.
constexpr int kMaxPath = PATH_MAX - 1;

bool isFolder(const EString& path) {
    struct stat st {};
    return ::stat(path.toNarrow().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool pathExists(const EString& path) {
    struct stat st {};
    return ::stat(path.toNarrow().c_str(), &st) == 0;
}

EString withTrailingSlash(EString path) {
    if (!path.endsWith(u"/")) path += u'/';
    return path;
}

EString executableFolder() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return EString(u"./");
    EString exe = EString::fromNarrow(std::string_view(buf, static_cast<size_t>(n)));
    int slash = -1;
    for (int i = exe.length() - 1; i >= 0; --i) {
        if (exe[i] == u'/') { slash = i; break; }
    }
    return slash < 0 ? EString(u"./") : exe.substr(0, slash + 1);
}

ProgramFolders programFolders() {
    if (const char* home = std::getenv("RAVLUNE_HOME"); home && *home) {
        const EString folder = withTrailingSlash(EString::fromNarrow(home));
        return {folder, folder, {}};
    }
    return programFoldersFor(executableFolder());
}

} // namespace

ProgramFolders programFoldersFor(const EString& executableFolder) {
    const EString exe = withTrailingSlash(executableFolder);
    if (!exe.endsWith(u"/bin/")) return {exe, exe, {}};
    const EString prefix = exe.substr(0, exe.length() - 4);
    if (!isFolder(prefix + u"share/ravlune")) return {exe, exe, {}};
    return {userConfigFolder(), prefix + u"share/ravlune/", prefix};
}

EString userConfigFolder() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = ::getpwuid(::getuid());
            home = user && user->pw_dir ? user->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.config";
    }
    const std::string folder = base + "/ravlune";
    // Settings may hold what the user keeps to themselves: only they may read the folder.
    ::mkdir(base.c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    return EString::fromNarrow(folder + "/");
}

EString programFolder() { return programFolders().writable; }

EString resolveProgramPath(const EString& path) {
    EString p(path);
    p.replaceChar(u'\\', u'/');
    if (!p.startsWith(u"/")) p = programFolder() + p;
    if (p.length() > kMaxPath) return EString();
    if (isFolder(p)) p = withTrailingSlash(p);
    return p;
}

EString resolveShippedPath(const EString& path) {
    const EString own = resolveProgramPath(path);
    if (own.isEmpty() || pathExists(own)) return own;
    EString relative(path);
    relative.replaceChar(u'\\', u'/');
    if (relative.startsWith(u"/")) return own;
    const EString shipped = programFolders().shipped + relative;
    if (shipped.length() > kMaxPath || !pathExists(shipped)) return own;
    return isFolder(shipped) ? withTrailingSlash(shipped) : shipped;
}

std::vector<EString> shippedFolders(const EString& folder) {
    const ProgramFolders folders = programFolders();
    std::vector<EString> result = {resolveProgramPath(folder)};
    if (folders.shipped != folders.writable) result.push_back(withTrailingSlash(folders.shipped + folder));
    return result;
}

EString installPrefix() { return programFolders().prefix; }

std::vector<std::string> matchingFiles(const std::string& folder, const char* pattern) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    while (const dirent* entry = ::readdir(dir)) {
        if (::fnmatch(pattern, entry->d_name, 0) != 0) continue;
        struct stat st {};
        if (::stat((base + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace fennet
