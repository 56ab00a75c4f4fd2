#include "core/RavluneCore.h"

#include <algorithm>
#include <cwctype>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>

#include "core/ProgramInfo.h"
#include "fennet/ProgramPath.h"

namespace {
// "lang.pt-br.xml" -> "Pt-br": the part between "lang." and ".xml", first letter in upper case.
fennet::EString displayName(const fennet::EString& fileName) {
    const std::u16string& file = fileName.str();
    if (file.size() < 9) return fileName; // the pattern guarantees 9; a lossy conversion may not
    std::u16string name = file.substr(5, file.size() - 9);
    if (!name.empty() && (name[0] < 0xD800 || name[0] > 0xDFFF))
        name[0] = static_cast<char16_t>(std::towupper(static_cast<wint_t>(name[0])));
    return name;
}
} // namespace

std::vector<LanguageListEntry> RavluneCore::languageList() {
    const std::string folder = fennet::resolveProgramPath(core::kLanguageFolder).toNarrow();
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (::fnmatch("lang.*.xml", entry->d_name, 0) != 0) continue;
            struct stat st {};
            std::string path = folder;
            if (path.back() != '/') path += '/';
            if (::stat((path + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    // Directory order is arbitrary on Linux file systems; a menu wants a stable, alphabetical one.
    std::sort(names.begin(), names.end());

    std::vector<LanguageListEntry> list;
    for (const std::string& name : names) {
        const fennet::EString fileName = fennet::EString::fromNarrow(name);
        list.push_back({fennet::resolveProgramPath(fennet::EString(core::kLanguageFolder) + fileName),
                        displayName(fileName)});
    }
    return list;
}
