#include "player/dsp/WinampPluginLoader.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

#include "fennet/ProgramPath.h"
#include "player/DSPManager.h"
#include "player/dsp/LadspaDSP.h"
#include "player/dsp/WinampDSP.h"

namespace Player {
namespace {

const char16_t* const kSettingKey = u"Plugins/WinampDSP";

std::vector<std::string> splitPath(const std::string& list) {
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        if (end > start) folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

int lastIndexOf(const fennet::EString& text, char16_t c) {
    for (int i = text.length() - 1; i >= 0; --i)
        if (text[i] == c) return i;
    return -1;
}

std::pair<dev_t, ino_t> fileIdentity(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_dev, st.st_ino};
}

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

PluginFolders PluginFolders::standard() {
    PluginFolders folders;
    folders.native.push_back(fennet::resolveProgramPath(u"plugins/").toNarrow());
    if (const fennet::EString prefix = fennet::installPrefix(); !prefix.isEmpty())
        folders.native.push_back((prefix + u"lib/ravlune/plugins/").toNarrow());
    const char* ladspa = std::getenv("LADSPA_PATH");
    folders.ladspa = splitPath(ladspa && *ladspa ? ladspa : "/usr/lib/ladspa:/usr/local/lib/ladspa");
    return folders;
}

WinampPluginLoader::WinampPluginLoader(fennet::EConfig& config, DSPManager& chain, const PluginFolders& folders)
    : config_(config), chain_(chain) {
    FileSet seen;
    for (const std::string& folder : folders.native) scanNative(withSlash(folder), seen);
    for (const std::string& folder : folders.ladspa) scanLadspa(withSlash(folder), seen);
    config_.registerConfigurable(this);
    readConfig(config_);
}

WinampPluginLoader::~WinampPluginLoader() {
    writeConfig(config_);
    config_.unregisterConfigurable(this);
    while (!plugins_.empty()) plugins_.pop_back();
}

void WinampPluginLoader::scanNative(const std::string& folder, FileSet& seen) {
    for (const std::string& name : fennet::matchingFiles(folder, "dsp_*.so")) {
        const std::string path = folder + name;
        // One library reached twice (a link, or the same folder twice) is listed once: two entries
        // would share its module and initialise and quit it twice.
        if (!seen.insert(fileIdentity(path)).second) continue;
        if (std::unique_ptr<WinampDSP> plugin = WinampDSP::load(chain_, fennet::EString::fromNarrow(path)))
            plugins_.push_back(std::move(plugin));
    }
}

void WinampPluginLoader::scanLadspa(const std::string& folder, FileSet& seen) {
    for (const std::string& name : fennet::matchingFiles(folder, "*.so")) {
        const std::string path = folder + name;
        if (!seen.insert(fileIdentity(path)).second) continue;
        for (std::unique_ptr<LadspaDSP>& effect : LadspaDSP::load(chain_, path)) plugins_.push_back(std::move(effect));
    }
}

DSPPlugin* WinampPluginLoader::find(const fennet::EString& token) const {
    const fennet::EString path = fennet::resolveProgramPath(token);
    fennet::EString effect;
    if (const int hash = lastIndexOf(token, u'#'); hash >= 0)
        effect = fennet::resolveProgramPath(token.substr(0, hash)) + token.substr(hash);
    for (const std::unique_ptr<DSPPlugin>& plugin : plugins_)
        if (plugin->id() == path || (!effect.isEmpty() && plugin->id() == effect)) return plugin.get();
    return nullptr;
}

void WinampPluginLoader::readConfig(fennet::EConfig& config) {
    for (const std::unique_ptr<DSPPlugin>& plugin : plugins_) plugin->readSettings(config);
    for (const fennet::EString& token : config.getString(kSettingKey).split(u","))
        if (DSPPlugin* plugin = find(token)) plugin->setEnabled(true);
}

void WinampPluginLoader::writeConfig(fennet::EConfig& config) {
    fennet::EString list;
    for (const std::unique_ptr<DSPPlugin>& plugin : plugins_) {
        if (!plugin->enabled()) continue;
        if (!list.isEmpty()) list += u',';
        list += plugin->id();
    }
    config.setString(kSettingKey, list);
    for (const std::unique_ptr<DSPPlugin>& plugin : plugins_) plugin->writeSettings(config);
}

} // namespace Player
