#include <gtest/gtest.h>

#include <string>

#include "CoreTestSupport.h"
#include "support/RunCommand.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

using namespace coretest;
using namespace testsupport;

namespace {
CommandRun runRvcon(const TempDir& home) {
    return runCommand("SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} RAVLUNE_HOME='" + home.path() + "' HOME='" +
                      home.path() + "' XDG_CONFIG_HOME='" + home.path() + "/.config' '" RAVLUNE_BIN_DIR
                      "/rvcon' </dev/null");
}
} // namespace

TEST(Rvcon, WithoutArgumentsPrintsTheBannerAndWritesSettings) {
    TempDir home;
    CommandRun run = runRvcon(home);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "Ravlune Radio Console v0.4.4\nUsage: rvcon [target]\n");
    const std::string settings = readFile(home / "ravlune.xml");
    EXPECT_EQ(settings.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n\n"
                             "<Ravlune target=\"Ravlune Radio\" version=\"v0.4.4\">\n",
                             0),
              0u);
    EXPECT_NE(settings.find("<BufferSize type=\"int\">5000</BufferSize>"), std::string::npos);

    // A second run keeps what the user changed.
    std::string edited = settings;
    edited.replace(edited.find("5000"), 4, "2000");
    writeFile(home / "ravlune.xml", edited);
    EXPECT_EQ(runRvcon(home).exitCode, 0);
    EXPECT_NE(readFile(home / "ravlune.xml").find("<BufferSize type=\"int\">2000</BufferSize>"), std::string::npos);
}
