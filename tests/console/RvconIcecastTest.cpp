// rvcon end to end: a .pls playlist from a loopback web server pointing at a real Icecast station
// whose titles change, played with SDL's disk driver, recorded, stopped and quit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "RvconHome.h"
#include "RvconProcess.h"
#include "support/IcecastServer.h"
#include "support/RunCommand.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

namespace fs = std::filesystem;

namespace {

// Seconds of audio ffmpeg decodes from the file without an error; -1 when it fails.
double decodedSeconds(const fs::path& file) {
    const testsupport::CommandRun counted = testsupport::runCommand(
        "ffmpeg -v error -nostdin -i '" + file.string() + "' -f s16le -ac 2 -ar 44100 - 2>/dev/null | wc -c");
    long long bytes = -1;
    if (std::sscanf(counted.output.c_str(), "%lld", &bytes) != 1) bytes = -1;
    return bytes < 0 ? -1 : static_cast<double>(bytes) / (44100.0 * 4);
}

class RvconIcecastTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(icecast.start(&error)) << error;
        ASSERT_TRUE(source.start("First Song", &error)) << error;
        ASSERT_TRUE(web.start(nullptr, "127.0.0.1", &error)) << error;
        web.route("/station.pls", testsupport::ScriptedResponse::ok(
                                      "[playlist]\nNumberOfEntries=1\nFile1=" + source.url() +
                                          "\nTitle1=Ravlune Test Radio\nLength1=-1\nVersion=2\n",
                                      {"Content-Type: audio/x-scpls"}));
    }
    std::vector<std::string> environment() const { return homeFolder.environment(); }

    RvconHome homeFolder;
    const fs::path home = homeFolder.path();
    testsupport::IcecastServer icecast;
    testsupport::IcecastSource source{icecast};
    testsupport::TestHttpServer web;
};

TEST_F(RvconIcecastTest, PlaysRecordsStopsAndQuits) {
    const std::string playlist = web.url("/station.pls");
    RvconProcess rvcon({playlist}, environment());
    const int playing = rvcon.waitForLine(R"(Playing\.\.)");
    ASSERT_GE(playing, 0);
    ASSERT_GE(rvcon.waitForLine(R"(Station title: Ravlune Test Radio)"), 0);
    const std::string time = R"([0-2][0-9]:[0-5][0-9]:[0-5][0-9] :: )";
    ASSERT_GE(rvcon.waitForLine(time + "First Song"), 0);

    const std::vector<std::string> all = rvcon.lines();
    const std::vector<std::string> start(all.begin(), all.begin() + playing + 1);
    const std::vector<std::string> expected = {"Ravlune Radio Console v0.4.4",
                                               "Usage: rvcon [target]",
                                               "",
                                               " p   : connect / reconnect",
                                               " s   : stop / abort",
                                               " r   : toggle recording",
                                               " c   : toggle compressor",
                                               " m   : toggle mute",
                                               " +/- : volume",
                                               " q   : quit",
                                               "",
                                               "Retrieving playlist '" + playlist + "'",
                                               "Connecting to '" + source.url() + "'"};
    // Station title lines may come between these; the order of the rest is fixed.
    std::vector<std::string> seen;
    for (const auto& l : start)
        if (l.rfind("Station title:", 0) != 0) seen.push_back(l);
    ASSERT_EQ(seen.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.end() - 1), expected);
    EXPECT_EQ(seen.back(), "Playing..");

    // Record the second track whole, then stop.
    rvcon.press("r");
    ASSERT_TRUE(source.setTitle("Second Song"));
    const int second = rvcon.waitForLine(time + "Second Song");
    ASSERT_GE(second, 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(source.setTitle("Third Song"));
    ASSERT_GE(rvcon.waitForLine(time + "Third Song", second), 0);
    rvcon.press("s");
    const int stopping = rvcon.waitForLine(R"(Stopping\.\.)", second);
    ASSERT_GE(stopping, 0);
    EXPECT_GE(rvcon.waitForLine("Stopped", stopping), 0);
    rvcon.press("q");
    EXPECT_EQ(rvcon.wait(), 0);

    const std::string settings = testsupport::readFile(home / "ravlune.xml");
    EXPECT_NE(settings.find("<H00_Source type=\"string\">" + playlist + "</H00_Source>"), std::string::npos)
        << settings;
    EXPECT_NE(settings.find("<H00_Title type=\"string\">Ravlune Test Radio</H00_Title>"), std::string::npos);

    const fs::path folder = home / "rec" / "Ravlune Test Radio";
    ASSERT_TRUE(fs::exists(folder / "Second Song.mp3")) << "recorded files are missing";
    // The whole second track, decodable from start to end: as long as it was heard, from its track
    // line to the next one (whole seconds both, and the output's own buffer shifts each a little).
    const auto heardAt = [&](int line) {
        const std::string l = rvcon.lines()[static_cast<size_t>(line)];
        return std::stoi(l.substr(0, 2)) * 3600 + std::stoi(l.substr(3, 2)) * 60 + std::stoi(l.substr(6, 2));
    };
    const int third = rvcon.waitForLine(time + "Third Song", second);
    const int heard = (heardAt(third) - heardAt(second) + 86400) % 86400;
    const double seconds = decodedSeconds(folder / "Second Song.mp3");
    EXPECT_GE(heard, 3);
    EXPECT_NEAR(seconds, heard, 2.0);
    if (fs::exists(folder / "Third Song.mp3")) {
        EXPECT_GE(decodedSeconds(folder / "Third Song.mp3"), 0.0);
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "First Song.mp3" || name == "Second Song.mp3" || name == "Third Song.mp3") << name;
    }
}

TEST_F(RvconIcecastTest, ALiveStreamThatDropsIsReconnected) {
    RvconProcess rvcon({source.url()}, environment());
    ASSERT_GE(rvcon.waitForLine(R"(Playing\.\.)"), 0);
    source.stop(); // the server drops its listeners with the source
    const int stopped = rvcon.waitForLine("Stopped");
    ASSERT_GE(stopped, 0);
    const std::vector<std::string> afterDrop = {"Reconnecting..", "Connecting to '" + source.url() + "'"};
    std::vector<std::string> next;
    for (size_t i = stopped + 1; next.size() < 2 && rvcon.waitForLine(".*", i) >= 0; ++i)
        if (rvcon.lines()[i].rfind("Station title:", 0) != 0) next.push_back(rvcon.lines()[i]);
    EXPECT_EQ(next, afterDrop);
    // The mount is gone: the list is tried again after a wait, by then the station is back.
    ASSERT_GE(rvcon.waitForLine(R"(Error :: Reconnecting from scratch in 10 seconds\.\.)", stopped), 0);
    std::string error;
    ASSERT_TRUE(source.start("Back Again", &error)) << error;
    EXPECT_GE(rvcon.waitForLine(R"(Playing\.\.)", stopped), 0);
    rvcon.press("q");
    EXPECT_EQ(rvcon.wait(), 0);
}

TEST_F(RvconIcecastTest, ARecordingThatCannotBeWrittenIsSaid) {
    testsupport::writeFile((home / "rec").string(), "a file where the recording folder should be");
    RvconProcess rvcon({source.url()}, environment());
    ASSERT_GE(rvcon.waitForLine(R"([0-2][0-9]:[0-5][0-9]:[0-5][0-9] :: First Song)"), 0);
    rvcon.press("r");
    const std::string file = (home / "rec" / "Ravlune Test Radio" / "First Song.mp3").string();
    EXPECT_GE(rvcon.waitForLine("Recording failed: Not a directory \\(" + file + "\\)"), 0);
    rvcon.press("q");
    EXPECT_EQ(rvcon.wait(), 0);
}

TEST_F(RvconIcecastTest, EndOfInputQuitsAndWithoutArgumentsOnlyTheBannerIsPrinted) {
    {
        RvconProcess rvcon({source.url()}, environment());
        ASSERT_GE(rvcon.waitForLine(R"(Playing\.\.)"), 0);
        rvcon.closeKeys();
        EXPECT_EQ(rvcon.wait(), 0);
    }
    RvconProcess bare({}, environment());
    EXPECT_EQ(bare.wait(), 0);
    bare.waitForLine("never", 0, 2000); // until the output has ended
    EXPECT_EQ(bare.lines(), (std::vector<std::string>{"Ravlune Radio Console v0.4.4", "Usage: rvcon [target]"}));
}

} // namespace
