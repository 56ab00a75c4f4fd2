#include <gtest/gtest.h>

#include <climits>

#include "UpdaterTestSupport.h"
#include "stations/PresetUpdater.h"
#include "stations/UpdateSchedule.h"
#include "support/TestHttpServer.h"

using fennet::EString;
using testsupport::ScriptedResponse;

namespace {
class UpdateScheduleTest : public UpdaterTest {};
} // namespace

TEST_F(UpdateScheduleTest, FirstStartAsksOnceAndChecksSilentlyAtOnce) {
    testsupport::TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.route("/u?check=presets", ScriptedResponse::ok("3"));
    server.route("/u?fetch=presets", ScriptedResponse::ok(kOldPresets));
    settings.setString(u"AutoUpdate/Endpoint", EString::fromUtf8(server.url("/u")));
    settings.setBool(u"AutoUpdate/Presets", false);

    int asked = 0;
    const auto yes = [&] { return ++asked > 0; };
    UI::askAboutUpdatesOnce(settings, yes);
    UI::askAboutUpdatesOnce(settings, yes);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(settings.getBool(u"AutoUpdate/AskOnStartup"));
    EXPECT_TRUE(settings.getBool(u"AutoUpdate/Presets"));

    ASSERT_TRUE(UI::presetCheckDue(settings, kNow)); // never checked before
    UI::PresetUpdater updater(settings, language, report, identity, options);
    ASSERT_TRUE(updater.updatePresets(true));
    updater.waitForExit();
    EXPECT_EQ(presets(), kOldPresets);
    EXPECT_TRUE(report.boxes().empty());
    EXPECT_FALSE(UI::presetCheckDue(settings, kNow + 86400)); // not more than the delay since
    EXPECT_TRUE(UI::presetCheckDue(settings, kNow + 86401));
}

TEST_F(UpdateScheduleTest, AnswerNoTurnsStartUpChecksOff) {
    UI::askAboutUpdatesOnce(settings, [] { return false; });
    EXPECT_FALSE(settings.getBool(u"AutoUpdate/Presets"));
    EXPECT_FALSE(UI::presetCheckDue(settings, kNow));
}

TEST_F(UpdateScheduleTest, DueTimesDoNotOverflow) {
    settings.setInt(u"Session/LastPresetsCheck", INT_MAX);
    settings.setInt(u"AutoUpdate/AutoUpdateDelay", INT_MAX);
    EXPECT_FALSE(UI::presetCheckDue(settings, kNow));
    settings.setInt(u"Session/LastPresetsCheck", INT_MIN);
    settings.setInt(u"AutoUpdate/AutoUpdateDelay", 0);
    EXPECT_TRUE(UI::presetCheckDue(settings, kNow));

    settings.setInt(u"Session/LastVersionCheck", static_cast<int32_t>(kNow));
    settings.setInt(u"AutoUpdate/AutoUpdateDelay", 60);
    EXPECT_FALSE(UI::versionCheckDue(settings, kNow + 60));
    EXPECT_TRUE(UI::versionCheckDue(settings, kNow + 61));
    settings.setBool(u"AutoUpdate/RavluneVersion", false);
    EXPECT_FALSE(UI::versionCheckDue(settings, kNow + 61));
}
