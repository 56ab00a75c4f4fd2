#include "core/RavluneCore.h"

#include <algorithm>
#include <cwctype>
#include <string>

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
    // The user's own folder and, when installed, the shipped one; a file in the user's folder
    // stands for the shipped file of the same name.
    std::vector<std::string> names;
    for (const fennet::EString& folder : fennet::shippedFolders(core::kLanguageFolder))
        for (std::string& name : fennet::matchingFiles(folder.toNarrow(), "lang.*.xml")) names.push_back(std::move(name));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    std::vector<LanguageListEntry> list;
    for (const std::string& name : names) {
        const fennet::EString fileName = fennet::EString::fromNarrow(name);
        list.push_back({fennet::resolveShippedPath(fennet::EString(core::kLanguageFolder) + fileName),
                        displayName(fileName)});
    }
    return list;
}
