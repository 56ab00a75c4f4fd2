#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fennet/EConfig.h"
#include "meta/MetaManager.h"
#include "meta/StreamType.h"

using fennet::EString;

namespace {

// Records every event with the value the getters show at that moment.
class Recorder : public MetaObserver {
public:
    explicit Recorder(MetaManager& meta) : meta_(meta) { meta_.addObserver(this); }
    ~Recorder() override { meta_.removeObserver(this); }
    void metaChanged(int32_t event) override {
        events.push_back(event);
        titles.push_back(meta_.trackTitle());
    }
    std::vector<int32_t> events;
    std::vector<EString> titles;

private:
    MetaManager& meta_;
};

class HistorySpy : public MetaHistoryInterface {
public:
    void stationPlayed(MetaManager& meta) override {
        ++played;
        playStartSeen = meta.playStart();
        titleSeen = meta.stationTitle();
    }
    void readConfig(fennet::EConfig&) override { ++reads; }
    void writeConfig(fennet::EConfig&) override { ++writes; }
    int played = 0, reads = 0, writes = 0;
    uint64_t playStartSeen = 0;
    EString titleSeen;
};

} // namespace

TEST(MetaManager, NewStationResetsAndRaisesStationTrackFormatInOrder) {
    MetaManager meta;
    meta.setStationId(u"42");
    meta.setTrackTitle(u"Old track");
    meta.setBitrate(128);
    meta.setStreamType(StreamType::Mp3);
    meta.markPlaying();
    Recorder rec(meta);

    meta.newStation(u" http://radio.example/listen.pls ", u" Radio ", u"http://radio.example/");

    EXPECT_EQ(rec.events, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(meta.stationId(), EString(u"0"));
    EXPECT_EQ(meta.source(), EString(u" http://radio.example/listen.pls ")) << "given texts are kept untrimmed";
    EXPECT_EQ(meta.stationTitle(), EString(u" Radio "));
    EXPECT_EQ(meta.stationUrl(), EString(u"http://radio.example/"));
    EXPECT_TRUE(meta.trackTitle().isEmpty());
    EXPECT_EQ(meta.bitrate(), 0);
    EXPECT_EQ(meta.streamType(), 0);
    EXPECT_EQ(meta.playStart(), 0u);
    EXPECT_TRUE(meta.streamInfoText().isEmpty());
}

TEST(MetaManager, TextChangeRuleComparesUntrimmedAndStoresTrimmed) {
    MetaManager meta;
    Recorder rec(meta);

    meta.setTrackTitle(u"Song");
    meta.setTrackTitle(u"Song");
    EXPECT_EQ(rec.events, (std::vector<int32_t>{1})) << "an equal text is ignored";

    rec.events.clear();
    meta.setTrackTitle(u"  Padded  ");
    meta.setTrackTitle(u"  Padded  ");
    EXPECT_EQ(rec.events, (std::vector<int32_t>{1, 1})) << "the stored text is trimmed, so the padded one differs again";
    EXPECT_EQ(meta.trackTitle(), EString(u"Padded"));
    EXPECT_EQ(rec.titles.back(), EString(u"Padded")) << "observers see the new value";

    rec.events.clear();
    meta.setTrackTitle(u"Padded");
    EXPECT_TRUE(rec.events.empty());

    meta.setTrackTitle(u"\t\r\nTabs\n");
    EXPECT_EQ(meta.trackTitle(), EString(u"Tabs"));
    meta.setTrackTitle(u"song");
    EXPECT_EQ(meta.trackTitle(), EString(u"song")) << "the comparison is case-sensitive";
}

TEST(MetaManager, EachSetterRaisesItsOwnEvent) {
    struct Case {
        const char* name;
        void (*change)(MetaManager&);
        std::vector<int32_t> events;
    };
    const Case cases[] = {
        {"source", [](MetaManager& m) { m.setSource(u"http://a/"); }, {0}},
        {"station title", [](MetaManager& m) { m.setStationTitle(u"Title"); }, {0}},
        {"station url http", [](MetaManager& m) { m.setStationUrl(u"http://home/"); }, {0}},
        {"station url www", [](MetaManager& m) { m.setStationUrl(u"www.home.example"); }, {0}},
        {"station url other", [](MetaManager& m) { m.setStationUrl(u"ftp://home/"); }, {}},
        {"station url upper case", [](MetaManager& m) { m.setStationUrl(u"HTTP://home/"); }, {}},
        {"station url leading space", [](MetaManager& m) { m.setStationUrl(u" http://home/"); }, {}},
        {"station id", [](MetaManager& m) { m.setStationId(u"7"); }, {}},
        {"bit rate", [](MetaManager& m) { m.setBitrate(96); }, {2}},
        {"bit rate unchanged", [](MetaManager& m) { m.setBitrate(0); }, {}},
        {"stream type", [](MetaManager& m) { m.setStreamType(StreamType::OggVorbis); }, {2}},
        {"stream type unchanged", [](MetaManager& m) { m.setStreamType(0); }, {}},
        {"sample rate and channels", [](MetaManager& m) { m.setSampleRate(44100); m.setChannels(2); }, {}},
        {"mark playing", [](MetaManager& m) { m.markPlaying(); }, {}},
        {"timer", [](MetaManager& m) { m.onTimer(3); }, {1}},
    };
    for (const Case& c : cases) {
        MetaManager meta;
        Recorder rec(meta);
        c.change(meta);
        EXPECT_EQ(rec.events, c.events) << c.name;
    }
}

TEST(MetaManager, StationUrlAndIdStoreOnlyWhatTheRulesAllow) {
    MetaManager meta;
    meta.setStationUrl(u"www.radio.example ");
    EXPECT_EQ(meta.stationUrl(), EString(u"www.radio.example"));
    meta.setStationUrl(u"mailto:someone");
    EXPECT_EQ(meta.stationUrl(), EString(u"www.radio.example"));
    meta.setStationId(u" 12 ");
    EXPECT_EQ(meta.stationId(), EString(u"12"));
}

TEST(MetaManager, TrackAndPlayStartFollowTheClock) {
    MetaManager meta;
    const uint64_t created = meta.trackStart();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    meta.setTrackTitle(u"Next");
    const uint64_t changed = meta.trackStart();
    EXPECT_GT(changed, created);
    EXPECT_EQ(meta.playStart(), 0u);

    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    meta.markPlaying();
    EXPECT_GT(meta.playStart(), changed);
    EXPECT_EQ(meta.trackStart(), meta.playStart());

    meta.newStation(u"http://b/", u"B", u"");
    EXPECT_EQ(meta.playStart(), 0u) << "a new station has not played yet";
}

TEST(MetaManager, StreamTypeTextsAndInfoText) {
    const std::pair<int32_t, const char16_t*> texts[] = {
        {0, u""},
        {1, u"Streaming MP3 Audio"},
        {2, u"Streaming Ogg Vorbis Audio"},
        {3, u"Streaming Windows Media Audio"},
        {4, u"Streaming Advanced Audio Coding (AAC)"},
        {5, u"Streaming MP4"},
        {6, u"Streaming MPEG Layer 1"},
        {7, u"Streaming MPEG Layer 2"},
        {8, u"Streaming MPEG-2 Layer 1"},
        {9, u"Streaming MPEG-2 Layer 2"},
        {10, u"Streaming MPEG-2 Layer 3"},
        {11, u""},
        {-1, u""},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(StreamType::text(code), EString(text)) << code;

    const struct {
        int32_t kbps, type;
        const char16_t* info;
    } infos[] = {
        {128, 1, u"128 kbps, Streaming MP3 Audio"},
        {0, 2, u"Streaming Ogg Vorbis Audio"},
        {96, 11, u""},
        {64, 0, u""},
    };
    for (const auto& c : infos) {
        MetaManager meta;
        meta.setBitrate(c.kbps);
        meta.setStreamType(c.type);
        EXPECT_EQ(meta.streamInfoText(), EString(c.info)) << c.kbps << " " << c.type;
    }
}

TEST(MetaManager, ObserversRunInRegistrationOrderAndRemovalDropsEveryOccurrence) {
    MetaManager meta;
    std::vector<int> calls;
    struct Tagged : MetaObserver {
        Tagged(std::vector<int>& c, int t) : calls(c), tag(t) {}
        void metaChanged(int32_t) override { calls.push_back(tag); }
        std::vector<int>& calls;
        int tag;
    } first(calls, 1), second(calls, 2);
    meta.addObserver(&first);
    meta.addObserver(&second);
    meta.addObserver(&first);
    meta.addObserver(nullptr);
    meta.setSource(u"x");
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1}));

    calls.clear();
    meta.removeObserver(&first);
    meta.setSource(u"y");
    EXPECT_EQ(calls, (std::vector<int>{2}));
    meta.removeObserver(&second);
}

TEST(MetaManager, ObserverMayRemoveItselfWhileBeingCalled) {
    MetaManager meta;
    struct OneShot : MetaObserver {
        explicit OneShot(MetaManager& m) : meta(m) {}
        void metaChanged(int32_t) override {
            ++calls;
            meta.removeObserver(this);
        }
        MetaManager& meta;
        int calls = 0;
    } once(meta);
    meta.addObserver(&once);
    meta.newStation(u"a", u"b", u"c");
    EXPECT_EQ(once.calls, 1);
}

TEST(MetaManager, HistorySeamIsToldOfPlaybackAndReceivesTheSettingsCalls) {
    MetaManager meta;
    fennet::EConfig config;
    meta.markPlaying();
    meta.readConfig(config);
    meta.writeConfig(config); // nothing set: nothing happens

    HistorySpy history;
    meta.setHistory(&history);
    meta.newStation(u"http://s/", u"Station", u"");
    meta.markPlaying();
    EXPECT_EQ(history.played, 1);
    EXPECT_NE(history.playStartSeen, 0u) << "play start is set before the history hears of it";
    EXPECT_EQ(history.titleSeen, EString(u"Station"));
    meta.readConfig(config);
    meta.writeConfig(config);
    EXPECT_EQ(history.reads, 1);
    EXPECT_EQ(history.writes, 1);

    meta.setHistory(nullptr);
    meta.markPlaying();
    EXPECT_EQ(history.played, 1);
}

TEST(MetaManager, InstanceIsOneObject) {
    EXPECT_EQ(&MetaManager::instance(), &MetaManager::instance());
    EXPECT_EQ(MetaManager::instance().stationId(), EString(u"0"));
}

// Adapter threads write while front-end threads read; the sanitizer builds check the locking.
TEST(MetaManager, ConcurrentWritersAndReaders) {
    MetaManager meta;
    std::atomic<int> seen{0};
    struct Counter : MetaObserver {
        explicit Counter(std::atomic<int>& s) : seen(s) {}
        void metaChanged(int32_t) override { seen.fetch_add(1); }
        std::atomic<int>& seen;
    } counter(seen);
    meta.addObserver(&counter);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            meta.setSampleRate(i % 2 ? 44100u : 48000u);
            meta.setChannels(i % 2 ? 2u : 1u);
            meta.setTrackTitle(EString::fromInt(i));
            meta.setBitrate(i % 3);
            meta.markPlaying();
        }
        stop = true;
    });
    std::thread reader([&] {
        while (!stop) {
            const uint32_t rate = meta.sampleRate();
            EXPECT_TRUE(rate == 0 || rate == 44100u || rate == 48000u);
            EXPECT_LE(meta.channels(), 2u);
            (void)meta.trackTitle();
            (void)meta.streamInfoText();
        }
    });
    std::thread stations([&] {
        for (int i = 0; i < 200; ++i) meta.newStation(u"http://s/", EString::fromInt(i), u"");
    });
    writer.join();
    reader.join();
    stations.join();
    meta.removeObserver(&counter);
    EXPECT_GE(seen.load(), 2000 + 200 * 3);
}
