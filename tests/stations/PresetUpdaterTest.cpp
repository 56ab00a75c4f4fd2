#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "UpdaterTestSupport.h"
#include "stations/PresetFile.h"
#include "stations/PresetUpdater.h"
#include "stations/StationNode.h"
#include "support/TestHttpServer.h"

using fennet::EString;
using testsupport::ScriptedResponse;

namespace {

const char kNewPresets[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Presets><Group title="Jazz"><Station id="7" title="New"><Source>http://new.test/</Source></Station></Group></Presets>
)";

// An update server: "?check=presets" and "?fetch=presets" on its base address.
class PresetUpdaterTest : public UpdaterTest {
protected:
    PresetUpdaterTest() {
        EXPECT_TRUE(server.start());
        settings.setString(u"AutoUpdate/Endpoint", EString::fromUtf8(server.url("/update")));
        server.route("/update?check=presets", ScriptedResponse::ok("12\r\n"));
        server.route("/update?fetch=presets", ScriptedResponse::ok(kNewPresets));
    }

    // Runs one check to its end.
    void check(bool silent) {
        UI::PresetUpdater updater(settings, language, report, identity, options);
        ASSERT_TRUE(updater.updatePresets(silent));
        updater.waitForExit();
    }

    size_t fetches() const { return server.requestCount("/update?fetch=presets"); }

    testsupport::TestHttpServer server;
};

} // namespace

TEST_F(PresetUpdaterTest, CurrentListShowsNothingWhenSilentAndSaysSoWhenAsked) {
    writeOldPresets();
    settings.setInt(u"Session/LastPresetsUpdate", 12);

    check(true);
    EXPECT_TRUE(report.boxes().empty());
    EXPECT_TRUE(report.log().empty());
    EXPECT_EQ(settings.getInt(u"Session/LastPresetsCheck"), static_cast<int32_t>(kNow));

    check(false);
    EXPECT_EQ(report.boxTexts(), std::vector<std::string>{text(u"Main/Message/PresetsAlready")});
    EXPECT_EQ(report.boxes()[0].caption, "Ravlune Radio v0.4.4");
    EXPECT_TRUE(report.log().empty());
    EXPECT_EQ(fetches(), 0u);
    EXPECT_EQ(presets(), kOldPresets);
}

TEST_F(PresetUpdaterTest, MissingFileIsFetchedEvenWithEqualNumbers) {
    settings.setInt(u"Session/LastPresetsUpdate", 12);
    check(false);
    EXPECT_EQ(fetches(), 1u);
    EXPECT_EQ(presets(), kNewPresets);
    EXPECT_EQ(report.log(), std::vector<std::string>{text(u"Main/Message/PresetsOk")});
    EXPECT_EQ(report.boxTexts(), std::vector<std::string>{text(u"Main/Message/PresetsOk")});
    EXPECT_EQ(report.replaced(), 1);
    EXPECT_EQ(settings.getInt(u"Session/LastPresetsUpdate"), 12);

    // The requests: the program's user agent; compression accepted for the file only.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) EXPECT_NE(r.head.find("User-Agent: Ravlune Radio v0.4.4\r\n"), std::string::npos);
    EXPECT_EQ(requests[0].head.find("Accept-Encoding"), std::string::npos);
    EXPECT_NE(requests[1].head.find("Accept-Encoding: deflate,gzip\r\n"), std::string::npos);
}

TEST_F(PresetUpdaterTest, NewerNumberIsFetchedInSilenceButLogged) {
    writeOldPresets();
    settings.setInt(u"Session/LastPresetsUpdate", 11);
    check(true);
    EXPECT_EQ(presets(), kNewPresets);
    EXPECT_TRUE(report.boxes().empty());
    EXPECT_EQ(report.log(), std::vector<std::string>{text(u"Main/Message/PresetsOk")});
    EXPECT_EQ(report.replaced(), 1);
}

TEST_F(PresetUpdaterTest, AnswerThatIsNoNumberCountsAsVersionZero) {
    writeOldPresets();
    server.route("/update?check=presets", ScriptedResponse::ok("<html>new!</html>"));
    check(false);
    EXPECT_EQ(report.boxTexts(), std::vector<std::string>{text(u"Main/Message/PresetsAlready")});
    EXPECT_EQ(fetches(), 0u);
}

TEST_F(PresetUpdaterTest, FailedCheckShowsFailureUnlessSilentAndLogsWhy) {
    writeOldPresets();
    settings.setInt(u"Session/LastPresetsCheck", 5);
    server.route("/update?check=presets", ScriptedResponse::status("HTTP/1.0 503 Service Unavailable"));
    check(false);
    EXPECT_EQ(report.boxTexts(), std::vector<std::string>{text(u"Main/Message/PresetsFailed")});
    ASSERT_EQ(report.log().size(), 1u);
    EXPECT_EQ(report.log()[0], "Preset update: the server answered HTTP/1.0 503 Service Unavailable");

    check(true);
    EXPECT_EQ(report.boxes().size(), 1u); // nothing more shown
    EXPECT_EQ(report.log().size(), 2u);
    EXPECT_EQ(settings.getInt(u"Session/LastPresetsCheck"), 5);
    EXPECT_EQ(presets(), kOldPresets);
}

// Whatever goes wrong with the file, the old one stays and the number is not fetched again.
TEST_F(PresetUpdaterTest, FailedOrIncompleteDownloadsLeaveTheOldFile) {
    std::string cutGzip;
    {
        testsupport::TempDir scratch;
        fennet::EBuffer packed;
        StationNode root;
        auto station = std::make_unique<StationNode>();
        station->title = u"x";
        station->sources = {u"http://x/"};
        root.children.push_back(std::move(station));
        EString reason;
        ASSERT_TRUE(writePresetFile(root, EString::fromUtf8(scratch / "p.gz"), reason));
        cutGzip = testsupport::readFile(scratch / "p.gz");
        cutGzip.resize(cutGzip.size() - 6);
    }
    ScriptedResponse cutShort = ScriptedResponse::ok(std::string(kNewPresets), {"Content-Length: 5000"});
    const struct {
        const char* what;
        ScriptedResponse answer;
        const char* reason;
    } cases[] = {
        {"not found", ScriptedResponse::status("HTTP/1.0 404 Not Found", "gone"), "answered HTTP/1.0 404"},
        {"fewer bytes than announced", cutShort, "cut short"},
        {"gzip without its end", ScriptedResponse::ok(cutGzip), "cut short or damaged"},
        {"an error page with a success status", ScriptedResponse::ok("<html><body>Oops<br></body>"), "not a complete XML"},
        {"larger than the bound", [] { auto r = ScriptedResponse::ok("<x>"); r.endless = true; return r; }(), "larger than"},
    };
    for (const auto& c : cases) {
        writeOldPresets();
        settings.setInt(u"Session/LastPresetsUpdate", 11);
        server.route("/update?fetch=presets", c.answer);
        const size_t logged = report.log().size();
        check(true);
        EXPECT_EQ(presets(), kOldPresets) << c.what;
        EXPECT_EQ(settings.getInt(u"Session/LastPresetsUpdate"), 12) << c.what;
        const auto log = report.log();
        ASSERT_EQ(log.size(), logged + 2) << c.what;
        EXPECT_NE(log[logged].find(c.reason), std::string::npos) << c.what << ": " << log[logged];
        EXPECT_EQ(log[logged + 1], text(u"Main/Message/PresetsFailed")) << c.what;
    }
    EXPECT_EQ(report.replaced(), 0);
    EXPECT_TRUE(report.boxes().empty());
}

TEST_F(PresetUpdaterTest, EndpointThatIsNoAddressFails) {
    settings.setString(u"AutoUpdate/Endpoint", u"ftp://updates.test/");
    check(false);
    EXPECT_EQ(report.boxTexts(), std::vector<std::string>{text(u"Main/Message/PresetsFailed")});
    ASSERT_EQ(report.log().size(), 1u);
    EXPECT_NE(report.log()[0].find("\"ftp://updates.test/\" is neither \"directory\" nor an http(s) address"),
              std::string::npos);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(PresetUpdaterTest, RunningCheckIsNotStartedTwiceAndQuitEndsItSoon) {
    ScriptedResponse stalled;
    stalled.silent = true;
    server.route("/update?check=presets", stalled);
    options.bounds.receiveMs = 60000;
    options.bounds.totalMs = 60000;
    auto updater = std::make_unique<UI::PresetUpdater>(settings, language, report, identity, options);
    ASSERT_TRUE(updater->updatePresets(true));
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    EXPECT_FALSE(updater->updatePresets(false));
    EXPECT_TRUE(updater->isSilent()); // the running check keeps its flag
    updater.reset(); // cancels the request instead of waiting for the server
    EXPECT_TRUE(report.boxes().empty());
}
