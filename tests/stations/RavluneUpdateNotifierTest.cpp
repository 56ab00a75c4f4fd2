#include <gtest/gtest.h>

#include <string>

#include "UpdaterTestSupport.h"
#include "stations/RavluneUpdateNotifier.h"
#include "support/TestHttpServer.h"

using fennet::EString;
using testsupport::ScriptedResponse;

namespace {

class RavluneUpdateNotifierTest : public UpdaterTest {
protected:
    RavluneUpdateNotifierTest() {
        EXPECT_TRUE(server.start());
        settings.setString(u"AutoUpdate/Endpoint", EString::fromUtf8(server.url("/update")));
        settings.setString(u"AutoUpdate/DownloadPage", u"https://download.test/ravlune");
    }

    void check() {
        UI::RavluneUpdateNotifier notifier(settings, language, report, identity, options);
        ASSERT_TRUE(notifier.checkForNewVersion());
        notifier.waitForExit();
    }

    testsupport::TestHttpServer server;
};

} // namespace

TEST_F(RavluneUpdateNotifierTest, OffersTheDownloadPageOnlyForANewerVersion) {
    const struct {
        std::string answer;
        bool offered;
    } cases[] = {
        {"0.4.4.20101120", false},
        {"0.4.4.20101120\r\n", false},
        {"V0.4.4.20101120", false},
        {"0.4.5", true},
        {"0.4.10", true},
        {"0.4.4", false},
        {"<html><body>It works!</body></html>", false},
        {std::string("\xFF\xFE" "0\0.\0" "5\0", 8), true}, // UTF-16 text, as the buffer reads it
    };
    for (const auto& c : cases) {
        server.route("/update?check=ravluneversion", ScriptedResponse::ok(c.answer));
        settings.setInt(u"Session/LastVersionCheck", 0);
        const size_t before = report.offers().size();
        check();
        EXPECT_EQ(settings.getInt(u"Session/LastVersionCheck"), static_cast<int32_t>(kNow)) << c.answer;
        ASSERT_EQ(report.offers().size(), before + (c.offered ? 1 : 0)) << c.answer;
        if (c.offered) {
            const auto offer = report.offers().back();
            EXPECT_EQ(offer.caption, "Ravlune Radio v0.4.4");
            EXPECT_EQ(offer.text, text(u"Main/Message/NewVersion"));
            EXPECT_EQ(offer.address, "https://download.test/ravlune");
        }
    }
    EXPECT_TRUE(report.boxes().empty());
    EXPECT_TRUE(report.log().empty());
}

TEST_F(RavluneUpdateNotifierTest, StaysQuietOnFailure) {
    server.route("/update?check=ravluneversion", ScriptedResponse::status("HTTP/1.0 500 Internal Server Error", "9.9"));
    check();
    server.route("/update?check=ravluneversion", [] {
        ScriptedResponse huge = ScriptedResponse::ok("9.");
        huge.endless = true;
        return huge;
    }());
    check();
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(settings.getInt(u"Session/LastVersionCheck"), 0);
    EXPECT_TRUE(report.offers().empty());
    EXPECT_TRUE(report.log().empty());
}

// The station directory knows no program versions.
TEST_F(RavluneUpdateNotifierTest, AsksNothingOfTheStationDirectory) {
    settings.setString(u"AutoUpdate/Endpoint", u"directory");
    settings.setString(u"Directory/Address", EString::fromUtf8(server.baseUrl()));
    check();
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(settings.getInt(u"Session/LastVersionCheck"), 0);
}
