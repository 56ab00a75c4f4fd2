// rvcon on a pseudo terminal: keys are read without echo and line editing while it runs, and the
// terminal is given back as it was however the program ends. Also the two information options.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "RvconProcess.h"
#include "support/TempFolder.h"

namespace {

std::vector<std::string> environment() {
    const std::string home = testsupport::freshFolder("rvcon-home");
    return {"RAVLUNE_HOME=" + home, "HOME=" + home, "SDL_AUDIODRIVER=dummy"};
}

// Nothing listens on port 1: the connect loop gives up and rvcon waits for keys.
const char kDeadStation[] = "http://127.0.0.1:1/stream";

TEST(RvconTerminal, TerminalIsRestoredHoweverTheProgramEnds) {
    const struct {
        const char* how;
        std::string keys;
        int sig;
        bool exitsNormally;
    } cases[] = {
        {"key q", "q", 0, true},
        {"Ctrl-C", "\x03", 0, true},
        {"SIGTERM", "", SIGTERM, true},
        {"SIGHUP", "", SIGHUP, true},
        {"Ctrl-\\", "\x1c", 0, false}, // SIGQUIT keeps its default end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        RvconProcess rvcon({kDeadStation}, environment(), RvconProcess::Input::Terminal);
        ASSERT_GE(rvcon.waitForLine(R"( q   : quit)"), 0);
        ASSERT_GE(rvcon.waitForLine(R"(Complete failure, giving up\.\.)"), 0);
        EXPECT_TRUE(rvcon.terminalIsRaw());
        if (!c.keys.empty()) rvcon.press(c.keys);
        if (c.sig != 0) rvcon.signal(c.sig);
        const int code = rvcon.wait();
        if (c.exitsNormally) EXPECT_EQ(code, 0);
        else EXPECT_EQ(code, -1);
        EXPECT_FALSE(rvcon.terminalIsRaw());
    }
}

TEST(RvconTerminal, InformationOptionsPrintAndExit) {
    RvconProcess version({"--version"}, environment());
    EXPECT_EQ(version.wait(), 0);
    EXPECT_EQ(version.lines(), std::vector<std::string>{"Ravlune Radio Console v0.4.4"});

    RvconProcess help({"--help"}, environment());
    EXPECT_EQ(help.wait(), 0);
    const std::vector<std::string> lines = help.lines();
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[1], "Usage: rvcon [target]");
    EXPECT_EQ(lines[10], " q   : quit");
    EXPECT_EQ(lines[12], "rvcon --find TEXT lists the station directory's stations whose name holds TEXT.");
}

} // namespace
