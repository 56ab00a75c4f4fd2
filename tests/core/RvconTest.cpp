#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "CoreTestSupport.h"

using namespace coretest;

namespace {
struct ProgramRun {
    int exitCode = -1;
    std::string output; // standard output only
};

ProgramRun runRvcon(const TempDir& home) {
    const std::string command = "SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} RAVLUNE_HOME='" + home.path() +
                                "' HOME='" + home.path() + "' XDG_CONFIG_HOME='" + home.path() + "/.config' '" +
                                RAVLUNE_BIN_DIR "/rvcon' </dev/null";
    ProgramRun run;
    std::fflush(nullptr);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.output.append(buf, n);
    int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
} // namespace

TEST(Rvcon, WithoutArgumentsPrintsTheBannerAndWritesSettings) {
    TempDir home;
    ProgramRun run = runRvcon(home);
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
