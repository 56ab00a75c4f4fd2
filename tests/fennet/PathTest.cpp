#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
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
