#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fennet/ProgramPath.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

using fennet::EString;

namespace {

TEST(ProgramPath, JoinsRelativePathsToTheProgramFolder) {
    const std::string home = testsupport::freshFolder("home");
    std::filesystem::create_directories(home + "/languages");
    testsupport::ScopedEnv env("RAVLUNE_HOME", home.c_str());
    const EString folder = EString::fromUtf8(home + "/");
    EXPECT_EQ(fennet::programFolder(), folder);
    const struct {
        const char16_t* path;
        EString resolved;
    } cases[] = {
        {u"ravlune.xml", folder + u"ravlune.xml"},
        {u"languages", folder + u"languages/"},          // an existing folder gets its separator
        {u"languages\\lang.english.xml", folder + u"languages/lang.english.xml"},
        {u"/etc/hostname", EString(u"/etc/hostname")},  // absolute: kept
        {u"/tmp", EString(u"/tmp/")},
    };
    for (const auto& c : cases) EXPECT_EQ(fennet::resolveProgramPath(c.path), c.resolved) << EString(c.path);
}

TEST(ProgramPath, LongPathsAreKeptWholeOrRefused) {
    // Far beyond the classic 260 characters, still a valid Linux path: kept whole, never cut.
    const std::string deep = "/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/ravlune.xml";
    EXPECT_EQ(fennet::resolveProgramPath(EString::fromUtf8(deep)), EString::fromUtf8(deep));
    // Beyond the platform's limit: refused as a whole.
    EXPECT_TRUE(fennet::resolveProgramPath(EString::fromUtf8("/" + std::string(PATH_MAX, 'x'))).isEmpty());
}

TEST(ProgramPath, WithoutTheVariableTheExecutablesFolderCounts) {
    testsupport::ScopedEnv env("RAVLUNE_HOME", nullptr);
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(fennet::programFolder(), EString::fromUtf8(exe.substr(0, exe.rfind('/') + 1)));
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ProgramPath, AnInstalledProgramWritesIntoTheUsersConfigFolder) {
    const std::string root = testsupport::freshFolder("layouts");
    std::filesystem::create_directories(root + "/usr/bin");
    std::filesystem::create_directories(root + "/usr/share/ravlune/languages");
    std::filesystem::create_directories(root + "/portable/bin"); // no share/ravlune beside it
    std::filesystem::create_directories(root + "/home");
    testsupport::ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
    testsupport::ScopedEnv home("HOME", (root + "/home").c_str());

    const fennet::ProgramFolders installed = fennet::programFoldersFor(EString::fromUtf8(root + "/usr/bin/"));
    EXPECT_EQ(installed.writable, EString::fromUtf8(root + "/home/.config/ravlune/"));
    EXPECT_EQ(installed.shipped, EString::fromUtf8(root + "/usr/share/ravlune/"));
    EXPECT_EQ(installed.prefix, EString::fromUtf8(root + "/usr/"));
    EXPECT_EQ(modeOf(root + "/home/.config/ravlune"), 0700u);
    EXPECT_EQ(modeOf(root + "/home/.config"), 0700u);

    // A portable copy keeps everything beside its executable, even in a folder named bin.
    for (const std::string& folder : {root + "/portable/bin/", root + "/usr/share/"}) {
        const fennet::ProgramFolders portable = fennet::programFoldersFor(EString::fromUtf8(folder));
        EXPECT_EQ(portable.writable, EString::fromUtf8(folder));
        EXPECT_EQ(portable.shipped, EString::fromUtf8(folder));
        EXPECT_TRUE(portable.prefix.isEmpty());
    }

    // XDG_CONFIG_HOME counts when it is absolute; a relative one is ignored.
    {
        testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", (root + "/xdg").c_str());
        EXPECT_EQ(fennet::programFoldersFor(EString::fromUtf8(root + "/usr/bin")).writable,
                  EString::fromUtf8(root + "/xdg/ravlune/"));
        EXPECT_EQ(modeOf(root + "/xdg/ravlune"), 0700u);
    }
    {
        testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(fennet::userConfigFolder(), EString::fromUtf8(root + "/home/.config/ravlune/"));
    }
}

TEST(ProgramPath, ShippedFilesAreFoundWhereTheUserHasNone) {
    // RAVLUNE_HOME is both folders: the user's file or nothing.
    const std::string home = testsupport::freshFolder("shipped");
    testsupport::writeFile(home + "/languages/lang.mine.xml", "x");
    testsupport::ScopedEnv env("RAVLUNE_HOME", home.c_str());
    EXPECT_EQ(fennet::resolveShippedPath(u"languages\\lang.mine.xml"), EString::fromUtf8(home + "/languages/lang.mine.xml"));
    EXPECT_EQ(fennet::resolveShippedPath(u"languages/lang.none.xml"), EString::fromUtf8(home + "/languages/lang.none.xml"));
    EXPECT_EQ(fennet::shippedFolders(u"languages"), std::vector<EString>{EString::fromUtf8(home + "/languages/")});
    EXPECT_TRUE(fennet::installPrefix().isEmpty());
}

TEST(ProgramPath, MatchingFilesAreSortedRegularFiles) {
    const std::string folder = testsupport::freshFolder("match");
    for (const char* name : {"dsp_b.so", "dsp_a.so", "dsp_a.so.1", "xdsp_c.so", "dsp_.so"})
        testsupport::writeFile(folder + "/" + name, "x");
    std::filesystem::create_directories(folder + "/dsp_folder.so");
    std::filesystem::create_symlink(folder + "/dsp_a.so", folder + "/dsp_link.so");
    std::filesystem::create_symlink(folder + "/missing", folder + "/dsp_dangling.so");
    EXPECT_EQ(fennet::matchingFiles(folder, "dsp_*.so"),
              (std::vector<std::string>{"dsp_.so", "dsp_a.so", "dsp_b.so", "dsp_link.so"}));
    EXPECT_EQ(fennet::matchingFiles(folder + "/", "x*"), std::vector<std::string>{"xdsp_c.so"});
    EXPECT_TRUE(fennet::matchingFiles(folder + "/none", "*").empty());
}

} // namespace
