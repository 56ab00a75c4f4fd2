// The core's start and shutdown with every part: the station history seeds the source list, one
// player worker, and the managers' settings reach the file written at exit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "CoreTestSupport.h"
#include "core/RavluneCore.h"
#include "meta/History.h"
#include "meta/MetaManager.h"
#include "player/ControlInterface.h"
#include "player/DSPManager.h"
#include "player/SourceList.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/WaitUntil.h"

using namespace coretest;
using namespace testsupport;

namespace {

size_t threadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(CoreStart, NewestHistoryEntryIsTheCurrentStation) {
    TempDir program;
    writeFile(program / "ravlune.xml",
              "<Ravlune><Session><History>"
              "<H00_StationId type=\"string\">17</H00_StationId><H00_Source type=\"string\">http://newest/list.pls</H00_Source>"
              "<H00_Title type=\"string\">Newest FM</H00_Title><H00_URL type=\"string\">http://newest.example/</H00_URL>"
              "<H01_Source type=\"string\">http://older/stream</H01_Source>"
              "</History></Session></Ravlune>");
    CoreRun run = runCore({program.path(), {}, {}}, [](RavluneCore& core, Seen& seen) {
        seen["current"] = core.sources().currentUrl().toUtf8();
        seen["title"] = MetaManager::instance().stationTitle().toUtf8();
        seen["id"] = MetaManager::instance().stationId().toUtf8();
        seen["entries"] = std::to_string(core.history().entries().size());
        seen["state"] = std::to_string(core.player().getState());
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["current"], "http://newest/list.pls");
    EXPECT_EQ(run.seen["title"], "Newest FM");
    EXPECT_EQ(run.seen["id"], "17");
    EXPECT_EQ(run.seen["entries"], "2");
    EXPECT_EQ(run.seen["state"], "0"); // not played
    // Written back at exit.
    EXPECT_NE(readFile(program / "ravlune.xml").find("<H01_Source type=\"string\">http://older/stream</H01_Source>"),
              std::string::npos);
}

TEST(CoreStart, OnePlayerWorkerAndManagersSettingsSavedAtExit) {
    TempDir program;
    CoreRun run = runCore({program.path(), {}, {}}, [](RavluneCore& core, Seen& seen) {
        // The worker brings the audio back end (and its threads) up on its own time; the player
        // reports a volume only once that is done.
        seen["initialized"] = waitUntil([&] { return core.player().getVolume() > 0; }) ? "yes" : "no";
        const size_t threads = threadCount();
        seen["same"] = &RavluneCore::instance() == &core ? "yes" : "no";
        seen["threads unchanged"] = threadCount() == threads ? "yes" : "no";
        core.dspManager().setCompressor(true); // written by the DSP manager as it is destroyed
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["initialized"], "yes");
    EXPECT_EQ(run.seen["same"], "yes");
    EXPECT_EQ(run.seen["threads unchanged"], "yes");
    const std::string file = readFile(program / "ravlune.xml");
    EXPECT_NE(file.find("<Compressor type=\"bool\">true</Compressor>"), std::string::npos) << file;
}

TEST(CoreStart, ShutdownEndsThePlayerAndWritesTheSettingsOnce) {
    RavluneCore::shutdown(); // no core in this process: nothing to do
    TempDir program;
    const std::string settings = program / "ravlune.xml";
    CoreRun run = runCore({program.path(), {}, {}}, [&](RavluneCore& core, Seen& seen) {
        waitUntil([&] { return core.player().getVolume() > 0; });
        const size_t running = threadCount();
        core.dspManager().setCompressor(true);
        RavluneCore::shutdown();
        // Before exit: the worker and the audio back end's threads have ended, the file is written.
        seen["fewer threads"] = threadCount() < running ? "yes" : "no";
        seen["written"] = readFile(settings).find("<Compressor type=\"bool\">true</Compressor>") != std::string::npos ? "yes" : "no";
        std::filesystem::remove(settings);
        RavluneCore::shutdown(); // again, and once more by runCore and by the exit handler
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["fewer threads"], "yes");
    EXPECT_EQ(run.seen["written"], "yes");
    EXPECT_FALSE(std::filesystem::exists(settings)); // nobody wrote it a second time
}

TEST(CoreStart, AProgramLeavingThroughExitStillSavesItsSettings) {
    TempDir program;
    CoreRunOptions options{program.path(), {}, {}};
    options.leaveThroughExit = true;
    CoreRun run = runCore(options, [](RavluneCore& core, Seen&) { core.dspManager().setCompressor(true); });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(readFile(program / "ravlune.xml").find("<Compressor type=\"bool\">true</Compressor>"), std::string::npos);
}

// A TLS server that answers no request, with its certificates, in a process of its own: the core's
// child must be forked from a process without threads (the thread sanitizer supports no other
// fork) and must be the first to start the TLS library, as a program is.
class SilentTlsServer {
public:
    SilentTlsServer() {
        int ready[2], hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            TestCertificates certificates;
            TestHttpServer server;
            ScriptedResponse silent;
            silent.silent = true;
            server.route("/silent.pls", silent);
            std::string answer = "0";
            if (certificates.create() && server.start(&certificates.server()))
                answer = std::to_string(server.port()) + " " + certificates.caFile();
            char done;
            if (::write(ready[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) && ::close(ready[1]) == 0)
                (void)!::read(hold[0], &done, 1); // until the test ends
            server.stop();
            std::exit(0); // the certificates' folder goes with the process
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        std::string answer;
        char buffer[512];
        for (ssize_t n; (n = ::read(ready[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
        ::close(ready[0]);
        const size_t space = answer.find(' ');
        port_ = std::atoi(answer.c_str());
        if (space != std::string::npos) caFile_ = answer.substr(space + 1);
    }
    ~SilentTlsServer() {
        if (hold_ >= 0) ::close(hold_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    SilentTlsServer(const SilentTlsServer&) = delete;
    SilentTlsServer& operator=(const SilentTlsServer&) = delete;
    int port() const { return port_; }
    const std::string& caFile() const { return caFile_; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    int port_ = 0;
    std::string caFile_;
};

TEST(CoreStart, AProgramLeavingThroughExitDuringAnHttpsDownloadEndsItsThreadsFirst) {
    // The TLS library's own exit handler must not run while the worker still uses it: the
    // sanitizer builds report that as a race, a use after free or a leak, through the exit code.
    SilentTlsServer server;
    ASSERT_NE(server.port(), 0);
    TempDir program;
    CoreRunOptions options{program.path(), {}, {}};
    options.leaveThroughExit = true;
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/silent.pls";
    CoreRun run = runCore(options, [&](RavluneCore& core, Seen& seen) {
        ::setenv("SSL_CERT_FILE", server.caFile().c_str(), 1);
        core.player().playUrl(fennet::EString::fromUtf8(url));
        seen["downloading"] = waitUntil([&] { return core.player().getState() == Player::Downloading; }) ? "yes" : "no";
        std::this_thread::sleep_for(std::chrono::seconds(1)); // into the download, past the handshake
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.seen["downloading"], "yes");
}

} // namespace
