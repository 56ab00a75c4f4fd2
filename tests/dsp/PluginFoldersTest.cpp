// Where the host looks for plug-ins: in the program folder (beside a portable program, the user's
// configuration folder for an installed one), in <prefix>/lib/ravlune/plugins when the program
// runs installed, and along LADSPA_PATH. Runs copies of a small program placed in
// prepared layouts, because the folder of the running executable decides.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/RunCommand.h"
#include "support/TempFolder.h"

namespace {

// Copies the printing program to <root>/bin and runs it with the given environment prefix.
std::string foldersFrom(const std::string& root, const std::string& environment) {
    std::filesystem::create_directories(root + "/bin");
    std::filesystem::copy_file(std::string(RAVLUNE_BIN_DIR) + "/ravlune_plugin_folders", root + "/bin/ravlune_plugin_folders",
                               std::filesystem::copy_options::overwrite_existing);
    const auto run = testsupport::runCommand("env -u RAVLUNE_HOME -u LADSPA_PATH -u XDG_CONFIG_HOME HOME='" + root +
                                             "/home' " + environment + " '" + root +
                                             "/bin/ravlune_plugin_folders'");
    EXPECT_EQ(run.exitCode, 0);
    return run.output;
}

} // namespace

TEST(PluginFolders, InstalledPortableAndRedirected) {
    const std::string installed = testsupport::freshFolder("prefix");
    std::filesystem::create_directories(installed + "/share/ravlune");
    const std::string portable = testsupport::freshFolder("portable");
    const std::string home = testsupport::freshFolder("home");
    const std::string defaults = "ladspa /usr/lib/ladspa\nladspa /usr/local/lib/ladspa\n";
    const struct {
        const char* name;
        std::string root, environment, expected;
    } cases[] = {
        {"installed: the user's configuration folder, then the install's own", installed, "",
         "native " + installed + "/home/.config/ravlune/plugins/\nnative " + installed + "/lib/ravlune/plugins/\n" + defaults},
        {"a bin folder without share/ravlune is a portable copy", portable, "",
         "native " + portable + "/bin/plugins/\n" + defaults},
        {"RAVLUNE_HOME replaces both", installed, "RAVLUNE_HOME='" + home + "'", "native " + home + "/plugins/\n" + defaults},
        {"LADSPA_PATH replaces the usual folders, empty parts skipped", portable, "LADSPA_PATH=/opt/a::/opt/b/",
         "native " + portable + "/bin/plugins/\nladspa /opt/a\nladspa /opt/b/\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(foldersFrom(c.root, c.environment), c.expected) << c.name;
}
