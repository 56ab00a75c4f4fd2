// rvcon quitting while it works: a recording keeps every byte of its last track that had arrived,
// and quitting during or after an https playlist download leaves no library exit handler racing
// our threads (the sanitizer builds report races, leaks and memory errors through the exit code
// and a log file per process).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "RvconHome.h"
#include "RvconProcess.h"
#include "support/IcyStream.h"
#include "support/SameBytes.h"
#include "support/TestCertificates.h"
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
    // Sanitizer reports of the program go to files in the home folder; leak checking stays on.
    std::vector<std::string> sanitizerEnvironment() const {
        const std::string logs = (home / "report").string();
        return {"ASAN_OPTIONS=detect_leaks=1:log_path=" + logs,
                "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=" + logs,
                "TSAN_OPTIONS=second_deadlock_stack=1:log_path=" + logs};
    }
    // Takes the reports written so far.
    std::string takeSanitizerReports() const {
        std::string reports;
        for (const auto& entry : fs::directory_iterator(home)) {
            if (entry.path().filename().string().rfind("report", 0) != 0) continue;
            reports += testsupport::readFile(entry.path());
            fs::remove(entry.path());
        }
        return reports;
    }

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
    // The file begins at the frame nearest the title (half a frame, 209 bytes, at most away) and
    // holds the rest of the track.
    const std::string last = testsupport::readFile(home / "rec" / "Test Radio" / "Last Song.mp3");
    ASSERT_LE(last.size(), icy.audio.size());
    const size_t start = icy.audio.size() - last.size();
    EXPECT_LE(start > 2 * icy.metaint ? start - 2 * icy.metaint : 2 * icy.metaint - start, 209u);
    EXPECT_TRUE(testsupport::sameBytes(last, icy.audio.substr(start)));
}

TEST_F(RvconQuitTest, QuittingDuringOrAfterAnHttpsPlaylistDownloadIsClean) {
    testsupport::TestCertificates certificates;
    std::string error;
    ASSERT_TRUE(certificates.create(&error)) << error;
    testsupport::TestHttpServer tls, quiet;
    ASSERT_TRUE(tls.start(&certificates.server(), "127.0.0.1", &error)) << error;
    ASSERT_TRUE(quiet.start(nullptr, "127.0.0.1", &error)) << error; // takes the TLS hello for a request head
    testsupport::ScriptedResponse silent;
    silent.silent = true;
    tls.route("/silent.pls", silent);
    testsupport::IcyStreamOptions icy;
    icy.audio = testsupport::readFile(testsupport::media(
        "quit-live.mp3", "-f lavfi -i sine=frequency=440:duration=1 -ac 2 -b:a 128k -write_xing 0 -id3v2_version 0"));
    icy.repeat = true;
    icy.bytesPerSecond = 16000;
    testsupport::serveIcyStream(server, "/live", icy);
    tls.route("/station.pls", testsupport::ScriptedResponse::ok("[playlist]\nNumberOfEntries=1\nFile1=" + server.url("/live") + "\n",
                                                                 {"Content-Type: audio/x-scpls"}));
    const std::string handshake = "https://127.0.0.1:" + std::to_string(quiet.port()) + "/station.pls";

    struct Case {
        const char* name;
        std::string url;
        const char* quitAfter; // the line after which q is pressed, 3 s later
    } cases[] = {
        {"silent after the handshake", tls.url("/silent.pls"), "Retrieving playlist.*"},
        {"silent in the handshake", handshake, "Retrieving playlist.*"},
        {"downloaded, then playing", tls.url("/station.pls"), R"(Playing\.\.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> env = environment();
        for (const std::string& e : sanitizerEnvironment()) env.push_back(e);
        env.push_back("SSL_CERT_FILE=" + certificates.caFile());
        RvconProcess rvcon({c.url}, env);
        ASSERT_GE(rvcon.waitForLine(c.quitAfter), 0);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const auto quitAt = std::chrono::steady_clock::now();
        rvcon.press("q");
        EXPECT_EQ(rvcon.wait(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - quitAt, std::chrono::seconds(6)) << "quitting waited for the server";
        const std::string reports = takeSanitizerReports();
        EXPECT_TRUE(reports.empty()) << reports.substr(0, 3000);
        EXPECT_TRUE(fs::exists(home / "ravlune.xml"));
    }
}

} // namespace
