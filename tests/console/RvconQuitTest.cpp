// rvcon quitting while it works: a recording keeps every byte of its last track that had arrived.
#include <gtest/gtest.h>

#include <filesystem>

#include "RvconHome.h"
#include "RvconProcess.h"
#include "support/IcyStream.h"
#include "support/SameBytes.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

namespace fs = std::filesystem;

namespace {

class RvconQuitTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start(nullptr, "127.0.0.1", &error)) << error;
    }
    std::vector<std::string> environment() const { return homeFolder.environment(); }

    RvconHome homeFolder;
    const fs::path home = homeFolder.path();
    testsupport::TestHttpServer server;
};

TEST_F(RvconQuitTest, RecordingKeepsTheWholeLastTrackThatArrived) {
    // The station sends its 4.5 s at once, less than the player buffers, then goes quiet: when the
    // last title is shown, all of that track has been received and most of it not yet played.
    testsupport::IcyStreamOptions icy;
    icy.audio = testsupport::readFile(testsupport::media(
        "quit-tone.mp3", "-f lavfi -i sine=frequency=440:duration=4.5 -ac 2 -b:a 128k -write_xing 0 -id3v2_version 0"));
    ASSERT_GT(icy.audio.size(), 60000u);
    icy.metaint = 8192;
    icy.headers = {"icy-name: Test Radio"};
    icy.titles = {{1, "First Song"}, {2, "Last Song"}};
    icy.stallAt = icy.audio.size();
    icy.stallMs = 60000;
    testsupport::serveIcyStream(server, "/live", icy);

    RvconProcess rvcon({server.url("/live")}, environment());
    ASSERT_GE(rvcon.waitForLine(R"(Playing\.\.)"), 0);
    rvcon.press("r");
    ASSERT_GE(rvcon.waitForLine(".* :: Last Song"), 0);
    rvcon.press("q");
    EXPECT_EQ(rvcon.wait(), 0);
    const std::string last = testsupport::readFile(home / "rec" / "Test Radio" / "Last Song.mp3");
    EXPECT_TRUE(testsupport::sameBytes(last, icy.audio.substr(2 * icy.metaint)));
}

} // namespace
