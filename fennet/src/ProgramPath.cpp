#include "fennet/ProgramPath.h"

#include <climits>
#include <cstdlib>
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

} // namespace fennet
