// The station history over a real settings store, source list and metadata manager.
#include <gtest/gtest.h>

#include <thread>

#include "core/ProgramInfo.h"
#include "core/RavluneCore.h"
#include "fennet/EClock.h"
#include "fennet/EConfig.h"
#include "meta/History.h"
#include "player/SourceList.h"

using fennet::EString;

namespace {

class EventCounter : public MetaObserver {
public:
    void metaChanged(int32_t event) override { events.push_back(event); }
    std::vector<int32_t> events;
};

class HistoryTest : public ::testing::Test {
protected:
    HistoryTest() {
        // Play start 0 means "never played": the clock must have left its first millisecond.
        while (fennet::processMillis() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        RavluneCore::setDefaults(settings);
        meta.setHistory(&history);
    }
    ~HistoryTest() override { meta.setHistory(nullptr); }

    static EString key(int n, const char* field) {
        return EString::fromUtf8("Session/History/H0" + std::to_string(n) + "_" + field);
    }
    void store(int n, const std::string& source) {
        settings.setString(key(n, "StationId"), EString::fromUtf8("id" + std::to_string(n)));
        settings.setString(key(n, "Source"), EString::fromUtf8(source));
        settings.setString(key(n, "Title"), EString::fromUtf8("Title " + source));
        settings.setString(key(n, "URL"), EString::fromUtf8("http://web/" + std::to_string(n)));
    }
    // The station plays: what the front end and the adapter do for it.
    void play(const std::string& source, const std::string& title = "A title") {
        sources.setSingle(EString::fromUtf8(source));
        meta.newStation(EString::fromUtf8(source), {}, {});
        meta.setStationTitle(EString::fromUtf8(title));
        meta.markPlaying();
    }
    std::vector<std::string> sourcesListed() const {
        std::vector<std::string> out;
        for (const auto& e : history.entries()) out.push_back(e.source.toUtf8());
        return out;
    }

    fennet::EConfig settings;
    SourceList sources{settings, core::kUserAgent};
    StationHistory::Sources historySources{[this] { return sources.stationUrl(); },
                                           [this](const EString& url) { sources.setSingle(url); }};
    MetaManager meta;
    int saves = 0;
    StationHistory history{settings, historySources, meta, [this] { ++saves; }};
};

TEST_F(HistoryTest, ReadsUpToTheFirstGapAndMakesTheNewestCurrent) {
    store(0, "http://s/0");
    store(1, "http://s/1");
    store(3, "http://s/3");
    EventCounter events;
    meta.addObserver(&events);
    meta.readConfig(settings);
    meta.removeObserver(&events);

    EXPECT_EQ(sourcesListed(), (std::vector<std::string>{"http://s/0", "http://s/1"}));
    EXPECT_EQ(history.entries()[1], (StationHistory::Entry{u"id1", u"http://s/1", u"Title http://s/1", u"http://web/1"}));
    EXPECT_EQ(events.events, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(meta.source(), u"http://s/0");
    EXPECT_EQ(meta.stationTitle(), u"Title http://s/0");
    EXPECT_EQ(meta.stationUrl(), u"http://web/0");
    EXPECT_EQ(meta.stationId(), u"id0");
    EXPECT_EQ(sources.currentUrl(), u"http://s/0");

    // Read once per run.
    store(0, "http://other");
    meta.readConfig(settings);
    EXPECT_EQ(sourcesListed().front(), "http://s/0");
}

TEST_F(HistoryTest, EmptySettingsLeaveTheSourcesAlone) {
    sources.setSingle(u"http://given");
    meta.readConfig(settings);
    EXPECT_TRUE(history.entries().empty());
    EXPECT_EQ(sources.currentUrl(), u"http://given");
}

TEST_F(HistoryTest, APlayedStationMovesToTheFrontAndIsSaved) {
    for (int n = 0; n < 4; ++n) store(n, "http://s/" + std::to_string(n));
    meta.readConfig(settings);
    play("http://s/2", "Station Two");
    EXPECT_EQ(sourcesListed(), (std::vector<std::string>{"http://s/2", "http://s/0", "http://s/1", "http://s/3"}));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(settings.getString(u"Session/History/H00_Source"), u"http://s/2");
    EXPECT_EQ(settings.getString(u"Session/History/H00_Title"), u"Station Two");
    EXPECT_EQ(settings.getString(u"Session/History/H00_StationId"), u"0");
    EXPECT_EQ(settings.getString(u"Session/History/H00_URL"), u"");
    EXPECT_EQ(settings.getString(u"Session/History/H03_Source"), u"http://s/3");
}

TEST_F(HistoryTest, LengthIsBoundedWhenAStationIsAdded) {
    for (int n = 0; n < 5; ++n) store(n, "http://s/" + std::to_string(n));
    meta.readConfig(settings);
    play("http://new");
    EXPECT_EQ(sourcesListed(),
              (std::vector<std::string>{"http://new", "http://s/0", "http://s/1", "http://s/2", "http://s/3"}));

    // Lowered to 3: positions 3 and 4 stay in the store and come back at the next start.
    settings.setInt(u"Session/MaxHistoryLength", 3);
    play("http://newer");
    EXPECT_EQ(sourcesListed().size(), 3u);
    EXPECT_EQ(settings.getString(u"Session/History/H03_Source"), u"http://s/2");
    EXPECT_EQ(settings.getString(u"Session/History/H04_Source"), u"http://s/3");

    MetaManager nextRun;
    StationHistory reread(settings, historySources, nextRun, {});
    reread.readConfig(settings);
    EXPECT_EQ(reread.entries().size(), 5u);
}

TEST_F(HistoryTest, ZeroEmptiesAndNegativeDoesNotLimit) {
    settings.setInt(u"Session/MaxHistoryLength", 0);
    play("http://a");
    EXPECT_TRUE(history.entries().empty());
    EXPECT_EQ(saves, 1);

    settings.setInt(u"Session/MaxHistoryLength", -1);
    for (int n = 0; n < 8; ++n) play("http://s/" + std::to_string(n));
    EXPECT_EQ(history.entries().size(), 8u);
}

TEST_F(HistoryTest, AStationThatNeverPlayedIsNotAdded) {
    meta.newStation(u"http://never", {}, {});
    history.stationPlayed(meta); // play start is still 0
    EXPECT_TRUE(history.entries().empty());
    EXPECT_EQ(saves, 0);
}

TEST_F(HistoryTest, SourcesAreComparedExactly) {
    play("http://Case");
    play("http://case");
    EXPECT_EQ(sourcesListed(), (std::vector<std::string>{"http://case", "http://Case"}));
}

} // namespace
