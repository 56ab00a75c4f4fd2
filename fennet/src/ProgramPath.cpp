#include "fennet/ProgramPath.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fnmatch.h>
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

EString withTrailingSlash(EString path) {
    if (!path.endsWith(u"/")) path += u'/';
    return path;
}
} // namespace

EString programFolder() {
    if (const char* home = std::getenv("RAVLUNE_HOME"); home && *home)
        return withTrailingSlash(EString::fromNarrow(home));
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

EString resolveProgramPath(const EString& path) {
    EString p(path);
    p.replaceChar(u'\\', u'/');
    if (!p.startsWith(u"/")) p = programFolder() + p;
    if (p.length() > kMaxPath) return EString();
    if (isFolder(p)) p = withTrailingSlash(p);
    return p;
}

EString installPrefix() {
    if (const char* home = std::getenv("RAVLUNE_HOME"); home && *home) return EString();
    const EString folder = programFolder();
    if (!folder.endsWith(u"/bin/")) return EString();
    const EString prefix = folder.substr(0, folder.length() - 4);
    return isFolder(prefix + u"share/ravlune") ? prefix : EString();
}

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
