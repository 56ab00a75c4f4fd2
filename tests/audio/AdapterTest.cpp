// The adapter's own logic over a scripted stream source and a scripted output: device selection,
// result codes and texts, one decode for several outputs, stall/resume/end, stop during a connect,
// fade-out and volume.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>

#include "AudioTestSupport.h"
#include "ScriptedStreamSource.h"
#include "meta/MetaManager.h"
#include "player/audio/AudioAdapter.h"
#include "support/audio/ScriptedAudioOutput.h"
#include "support/WaitUntil.h"

using namespace Player;
using audiotest::EventLog;
using audiotest::Script;

namespace {

// Stereo frames with a recognisable pattern.
std::string pcm(size_t frames, int16_t seed = 1) {
    std::string bytes(frames * 4, '\0');
    auto* samples = reinterpret_cast<int16_t*>(bytes.data());
    for (size_t i = 0; i < frames * 2; ++i) samples[i] = static_cast<int16_t>(seed * 37 + static_cast<int>(i % 1000) - 500);
    return bytes;
}

class AdapterTest : public ::testing::Test {
protected:
    void make(std::vector<ScriptedAudioOutput::Device> devices = {{u"One"}, {u"Two"}, {u"Three"}}, bool initWorks = true) {
        auto output = std::make_unique<ScriptedAudioOutput>(std::move(devices), initWorks);
        output_ = output.get();
        adapter_ = std::make_unique<AudioAdapter>(std::move(output), [this] { return makeSource(); }, meta_, &settings_);
        adapter_->StateView::addObserver(&log_);
        adapter_->ActionView::addObserver(&log_);
        adapter_->addParser(&log_);
        adapter_->addDSP(&dsp_);
        meta_.addObserver(&log_);
        settings_.setBool(u"General/FadeOut", false);
    }

    void TearDown() override {
        if (adapter_) {
            adapter_->shutdown();
            adapter_->StateView::removeObserver(&log_);
            adapter_->ActionView::removeObserver(&log_);
        }
        adapter_.reset();
        meta_.removeObserver(&log_);
    }

    std::unique_ptr<StreamSource> makeSource() {
        auto script = std::make_shared<Script>();
        if (prepare_) prepare_(*script);
        std::lock_guard guard(scriptsLock_);
        scripts_.push_back(script);
        return std::make_unique<audiotest::ScriptedStreamSource>(script);
    }

    std::shared_ptr<Script> script(size_t index) {
        std::lock_guard guard(scriptsLock_);
        return index < scripts_.size() ? scripts_[index] : nullptr;
    }

    // Plays with the given PCM already buffered.
    int32_t playWith(const std::string& initial, const char16_t* url = u"http://radio.test/live") {
        prepare_ = [initial](Script& s) { s.pushPcm(initial); };
        return adapter_->play(url);
    }

    int connects() const {
        auto actions = log_.actions();
        return static_cast<int>(std::count_if(actions.begin(), actions.end(), [](const auto& a) { return a.first == Action::Connecting; }));
    }

    fennet::EConfig settings_;
    MetaManager meta_;
    EventLog log_;
    audiotest::CountingDsp dsp_;
    ScriptedAudioOutput* output_ = nullptr;
    std::unique_ptr<AudioAdapter> adapter_;
    std::function<void(Script&)> prepare_;
    std::mutex scriptsLock_;
    std::vector<std::shared_ptr<Script>> scripts_;
};

TEST_F(AdapterTest, SelectionTextsChooseDevices) {
    struct Case {
        const char16_t* selection;
        std::vector<int32_t> played;
    } cases[] = {
        {u"(1,3)", {1, 3}}, {u"1, 3", {1, 3}}, {u" 1 ", {1}}, {u"2,x,9", {2}}, {u"(3)(1)", {3, 1}}, {u"1,1", {1}},
    };
    make();
    ASSERT_TRUE(adapter_->init());
    for (const Case& c : cases) {
        SCOPED_TRACE(fennet::EString(c.selection).toUtf8());
        adapter_->setDevices(c.selection);
        std::vector<int32_t> before;
        for (int32_t d = 1; d <= 3; ++d) before.push_back(output_->played(d).opened);
        ASSERT_EQ(playWith(pcm(64)), PlayResult::Ok);
        for (int32_t d = 1; d <= 3; ++d) {
            bool expected = std::find(c.played.begin(), c.played.end(), d) != c.played.end();
            EXPECT_EQ(output_->played(d).opened - before[static_cast<size_t>(d - 1)], expected ? 1 : 0) << "device " << d;
        }
        adapter_->stop();
    }
}

TEST_F(AdapterTest, SelectionWithoutUsableDeviceIsCritical) {
    make();
    ASSERT_TRUE(adapter_->init());
    for (const char16_t* selection : {u"0", u"abc", u"(,)", u"7", u""}) {
        SCOPED_TRACE(fennet::EString(selection).toUtf8());
        adapter_->setDevices(selection);
        EXPECT_EQ(adapter_->play(u"http://radio.test/live"), PlayResult::Critical);
        EXPECT_EQ(adapter_->errorText(), fennet::EString(u"No soundcard configured."));
        EXPECT_EQ(adapter_->state(), Stopped);
    }
    EXPECT_EQ(connects(), 0) << "no connect was begun";
}

TEST_F(AdapterTest, DevicesThatCannotOpen) {
    make({{u"One"}, {u"Broken", false}});
    ASSERT_TRUE(adapter_->init());
    adapter_->setDevices(u"1,2");
    ASSERT_EQ(playWith(pcm(256)), PlayResult::Ok);
    EXPECT_EQ(output_->pullAll(1024), 1u);
    EXPECT_EQ(output_->played(1).pcm.size(), 1024u);
    adapter_->stop();

    // Nothing at all to play on: refused rather than playing into the void.
    adapter_->setDevices(u"2");
    EXPECT_EQ(playWith(pcm(256)), PlayResult::Critical);
    EXPECT_EQ(adapter_->errorText(), fennet::EString(u"No soundcard configured."));
    EXPECT_EQ(adapter_->state(), Stopped);
    EXPECT_DOUBLE_EQ(adapter_->progress(), -1);
}

TEST_F(AdapterTest, OpenFailuresGiveResultClassesAndTexts) {
    struct Case {
        int32_t code;
        int32_t result;
        const char16_t* text;
    } cases[] = {
        {2, PlayResult::NotPlayable, u"Can't open the file"},  {40, PlayResult::Timeout, u"Connection timeout"},
        {41, PlayResult::NotPlayable, u"Unsupported file format"}, {1, PlayResult::Critical, u"Memory error"},
        {-1, PlayResult::Timeout, u"Some other mystery error"},  {32, PlayResult::Critical, u"No internet connection could be opened"},
        {12, PlayResult::Failed, u"No error"},
    };
    make();
    ASSERT_TRUE(adapter_->init());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        prepare_ = [&c](Script& s) { s.openResult = c.code; };
        EXPECT_EQ(adapter_->play(u"http://radio.test/live"), c.result);
        EXPECT_EQ(adapter_->errorText(), fennet::EString(c.text));
        EXPECT_EQ(adapter_->state(), Stopped);
    }
    adapter_->stop();
    EXPECT_EQ(adapter_->errorText(), fennet::EString(u"No error")) << "stop resets the error";
}

TEST_F(AdapterTest, PreBufferThatNeverFills) {
    make();
    ASSERT_TRUE(adapter_->init());
    // Connected, but nothing decodable arrives within the connect time-out.
    prepare_ = [](Script& s) {
        s.prebuffer = 1000;
        s.bufferWaitMs = 50;
    };
    EXPECT_EQ(adapter_->play(u"http://radio.test/garbage"), PlayResult::Timeout);
    EXPECT_EQ(adapter_->errorText(), fennet::EString(u"Connection timeout"));
    EXPECT_EQ(adapter_->state(), Stopped);

    // Some audio came, if less than the pre-buffer: play what there is.
    prepare_ = [](Script& s) {
        s.prebuffer = 1000;
        s.bufferWaitMs = 50;
        s.pushPcm(pcm(16));
    };
    EXPECT_EQ(adapter_->play(u"http://radio.test/slow"), PlayResult::Ok);
    EXPECT_EQ(adapter_->state(), Playing);
}

TEST_F(AdapterTest, UrlChecksAndRewriting) {
    make();
    ASSERT_TRUE(adapter_->init());
    EXPECT_EQ(adapter_->play(u""), PlayResult::Failed);
    EXPECT_EQ(connects(), 0);

    EXPECT_EQ(adapter_->play(u"ftp://host/x"), PlayResult::Failed);
    EXPECT_EQ(adapter_->errorText(), fennet::EString(u"Target is not recognized as a valid stream."));
    EXPECT_EQ(adapter_->state(), Stopped);
    EXPECT_EQ(log_.states(), (std::vector<int32_t>{Connecting, Stopped}));
    EXPECT_EQ(script(0)->openedUrl, "") << "never opened";

    ASSERT_EQ(playWith(pcm(64), u"icy://host/x"), PlayResult::Ok);
    EXPECT_EQ(script(1)->openedUrl, "http://host/x");
    EXPECT_EQ(adapter_->play(u"http://other/"), PlayResult::Critical) << "a stream is already open";
    adapter_->stop();
    ASSERT_EQ(playWith(pcm(64), u"icyx://host/y"), PlayResult::Ok);
    EXPECT_EQ(script(2)->openedUrl, "http://host/y");
}

TEST_F(AdapterTest, PlayPublishesAndConfiguresTheStream) {
    make();
    ASSERT_TRUE(adapter_->init());
    adapter_->setUserAgent(u"Ravlune Radio v0.4.4");
    adapter_->setProxy(u"proxy.test:3128");
    adapter_->setNetBuffer(2500);
    prepare_ = [](Script& s) {
        s.format = {22050, 1, CodecKind::Mp3};
        s.tags[TagKind::HttpHeaders] = {"icy-name: Test FM", "icy-url: http://test.fm/"};
        s.pushPcm(pcm(100));
    };
    ASSERT_EQ(adapter_->play(u"http://radio.test/live"), PlayResult::Ok);

    EXPECT_EQ(log_.actions(), (std::vector<std::pair<int32_t, std::string>>{{Action::Initialized, ""},
                                                                             {Action::Connecting, "http://radio.test/live"}}));
    EXPECT_EQ(log_.states(), (std::vector<int32_t>{Connecting, Playing}));
    const StreamOptions& options = script(0)->openedOptions;
    EXPECT_EQ(options.userAgent, "Ravlune Radio v0.4.4");
    EXPECT_EQ(options.proxy, "proxy.test:3128");
    EXPECT_EQ(options.bufferMs, 2500);
    EXPECT_EQ(meta_.source(), fennet::EString(u"http://radio.test/live"));
    EXPECT_EQ(meta_.stationTitle(), fennet::EString(u"Test FM"));
    EXPECT_EQ(meta_.stationUrl(), fennet::EString(u"http://test.fm/"));
    EXPECT_EQ(meta_.streamType(), 1);
    EXPECT_EQ(meta_.sampleRate(), 22050u);
    EXPECT_EQ(meta_.channels(), 1u);
    EXPECT_NE(meta_.playStart(), 0u);

    adapter_->stop();
    EXPECT_EQ(log_.actions().back(), (std::pair<int32_t, std::string>{Action::Stopping, ""}));
    EXPECT_EQ(adapter_->state(), Stopped);
}

TEST_F(AdapterTest, TwoOutputsShareOneDecode) {
    make();
    ASSERT_TRUE(adapter_->init());
    adapter_->setDevices(u"(1,2)");
    const std::string audio = pcm(4096);
    prepare_ = [&audio](Script& s) {
        s.pushRaw("raw-bytes");
        s.pushPcm(audio);
    };
    ASSERT_EQ(adapter_->play(u"http://radio.test/live"), PlayResult::Ok);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(output_->pullAll(4096), 2u);

    auto asString = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
    EXPECT_EQ(asString(output_->played(1).pcm), audio);
    EXPECT_EQ(asString(output_->played(2).pcm), audio);
    EXPECT_EQ(log_.decoded(), audio) << "the parser sees every block once";
    EXPECT_EQ(log_.raw(), "raw-bytes");
    EXPECT_EQ(dsp_.bytes(), audio.size()) << "the DSP chain runs once per block";
}

TEST_F(AdapterTest, MetadataChangeSitsBetweenItsBytes) {
    make();
    ASSERT_TRUE(adapter_->init());
    const std::string before = pcm(300, 1), after = pcm(300, 2);
    prepare_ = [&](Script& s) {
        s.pushRaw("R1");
        s.pushPcm(before);
        s.pushMeta(TagKind::ShoutcastMeta, {"StreamTitle='New Song';StreamUrl='';"});
        s.pushRaw("R2");
        s.pushPcm(after);
    };
    ASSERT_EQ(adapter_->play(u"http://radio.test/live"), PlayResult::Ok);
    output_->pullAll(4096);
    EXPECT_EQ(meta_.trackTitle(), fennet::EString(u"New Song"));

    // Everything from the first raw block on, with the track event in its place.
    std::vector<std::string> order;
    for (const EventLog::Entry& e : log_.entries()) {
        if (e.kind == EventLog::Entry::Raw) order.push_back("raw:" + e.bytes);
        if (e.kind == EventLog::Entry::Decoded) order.push_back(e.bytes == before ? "pcm:before" : e.bytes == after ? "pcm:after" : "pcm:?");
        if (e.kind == EventLog::Entry::Meta && e.code == MetaObserver::TrackChanged && !order.empty()) order.push_back("track");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"raw:R1", "pcm:before", "track", "raw:R2", "pcm:after"}));
}

TEST_F(AdapterTest, StopHandsTheRestOfTheTrackToTheParsersAndNothingOfTheNext) {
    make();
    ASSERT_TRUE(adapter_->init());
    const std::string first = pcm(1000, 1), second = pcm(300, 2);
    for (bool changeAhead : {true, false}) {
        SCOPED_TRACE(changeAhead ? "a title change ahead" : "no change ahead");
        const size_t from = log_.entries().size();
        prepare_ = [&](Script& s) {
            s.pushRaw("R1");
            s.pushPcm(first);
            s.pushRaw("R2");
            if (changeAhead) s.pushMeta(TagKind::ShoutcastMeta, {"StreamTitle='Next';"});
            s.pushRaw("R3");
            s.pushPcm(second);
        };
        ASSERT_EQ(adapter_->play(u"http://radio.test/live"), PlayResult::Ok);
        output_->pullAll(400); // R1 and the start of the first PCM are played
        adapter_->stop();
        std::string raw, decoded;
        bool stoppedAfterData = false;
        const std::vector<EventLog::Entry> entries = log_.entries();
        for (size_t i = from; i < entries.size(); ++i) {
            const EventLog::Entry& e = entries[i];
            if (e.kind == EventLog::Entry::Raw) raw += e.bytes;
            if (e.kind == EventLog::Entry::Decoded) decoded += e.bytes;
            if (e.kind == EventLog::Entry::State && e.code == Stopped) stoppedAfterData = !raw.empty();
        }
        EXPECT_EQ(raw, changeAhead ? "R1R2" : "R1R2R3");
        EXPECT_TRUE(decoded == (changeAhead ? first : first + second)) << decoded.size() << " bytes of PCM";
        EXPECT_TRUE(stoppedAfterData) << "the parsers have the data before Stopped is published";
        EXPECT_NE(meta_.trackTitle(), fennet::EString(u"Next"));
    }
}

TEST_F(AdapterTest, StallResumeAndEnd) {
    make();
    ASSERT_TRUE(adapter_->init());
    prepare_ = [](Script& s) {
        s.length = 100000; // a stream of known length: no reconnect follows its end
        s.pushPcm(pcm(1024));
    };
    ASSERT_EQ(adapter_->play(u"http://radio.test/file.mp3"), PlayResult::Ok);
    output_->pullAll(4096);
    output_->pullAll(4096); // ran dry
    ASSERT_TRUE(log_.waitForState(Buffering));
    EXPECT_EQ(adapter_->state(), Buffering);

    script(0)->pushPcm(pcm(2048));
    output_->pullAll(4096);
    ASSERT_TRUE(testsupport::waitUntil([&] { return adapter_->state() == Playing; }));

    script(0)->finish();
    for (int i = 0; i < 4; ++i) output_->pullAll(4096);
    ASSERT_TRUE(testsupport::waitUntil([&] { return adapter_->state() == Stopped; }));
    EXPECT_EQ(log_.states(), (std::vector<int32_t>{Connecting, Playing, Buffering, Playing, Stopped}));
    EXPECT_FALSE(output_->played(1).playing);
    EXPECT_DOUBLE_EQ(adapter_->progress(), -1);

    // The device taken up by the ended stream is reused by the next play.
    prepare_ = nullptr;
    ASSERT_EQ(playWith(pcm(256)), PlayResult::Ok);
    EXPECT_EQ(output_->played(1).opened, 2);
}

std::string zeros(size_t frames) { return std::string(frames * 4, '\0'); }

struct TailCase {
    const char* name;
    size_t pullsBeforeReconnect; // of a tail that lasts three and a half pulls
    size_t silentFrames;
};
constexpr size_t kTailPull = 1024; // frames

class AdapterTailTest : public AdapterTest, public ::testing::WithParamInterface<TailCase> {};

// A live stream whose server goes away: Stopped comes at once, with every byte and sample already
// given to the parsers, while the outputs go on playing what was buffered; a reconnect to the same
// station is joined right behind it on the same outputs, after silence only for the time the
// outputs ran without audio.
TEST_P(AdapterTailTest, LiveStreamThatEndsKeepsPlayingWhileTheReconnectJoinsIt) {
    const TailCase& c = GetParam();
    make();
    ASSERT_TRUE(adapter_->init());
    const std::string first = pcm(kTailPull * 3 + kTailPull / 2, 3), second = pcm(kTailPull * 10, 5);
    prepare_ = [&](Script& s) {
        s.pushRaw("first raw");
        s.pushPcm(first);
    };
    ASSERT_EQ(adapter_->play(u"http://radio.test/live"), PlayResult::Ok);
    output_->pullAll(kTailPull * 4);
    script(0)->finish();
    ASSERT_TRUE(log_.waitForState(Stopped));
    EXPECT_EQ(log_.decoded(), first) << "the parsers had the whole stream before it was reported ended";
    EXPECT_EQ(log_.raw(), "first raw");
    for (size_t i = 1; i < c.pullsBeforeReconnect; ++i) output_->pullAll(kTailPull * 4);
    EXPECT_TRUE(output_->played(1).playing) << "the outputs stay while the station may come back";

    prepare_ = [&](Script& s) { s.pushPcm(second); };
    ASSERT_EQ(adapter_->play(u"http://radio.test/live"), PlayResult::Ok);
    EXPECT_EQ(adapter_->state(), Playing);
    for (int i = 0; i < 8; ++i) output_->pullAll(kTailPull * 4);
    EXPECT_EQ(output_->played(1).opened, 1) << "the same outputs play on";
    const std::vector<uint8_t> heard = output_->played(1).pcm;
    const std::string expected = first + zeros(c.silentFrames) + second.substr(0, kTailPull * 4 * 4);
    ASSERT_GE(heard.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const char*>(heard.data())));
    EXPECT_EQ(log_.states(), (std::vector<int32_t>{Connecting, Playing, Stopped, Connecting, Playing}));
    adapter_->stop();
    EXPECT_FALSE(output_->played(1).playing);
}

INSTANTIATE_TEST_SUITE_P(Reconnects, AdapterTailTest,
                         ::testing::Values(TailCase{"WithinTheTail", 2, 0},
                                           TailCase{"ABlockAndAHalfLate", 5, kTailPull + kTailPull / 2}),
                         [](const ::testing::TestParamInfo<TailCase>& c) { return std::string(c.param.name); });

TEST_F(AdapterTest, DecoderSilenceWhereTheStreamsJoinIsNotPlayed) {
    // A stream that breaks off and one joined mid-stream decode to silence where frames lack their
    // bit reservoir; the listener hears one stream run into the other, the recorder gets it all.
    make();
    ASSERT_TRUE(adapter_->init());
    const std::string before = pcm(2048, 3) + zeros(300), after = zeros(500) + pcm(8192, 5);
    prepare_ = [&](Script& s) { s.pushPcm(before); };
    ASSERT_EQ(adapter_->play(u"http://radio.test/live"), PlayResult::Ok);
    output_->pullAll(1024 * 4);
    script(0)->finish();
    ASSERT_TRUE(log_.waitForState(Stopped));
    prepare_ = [&](Script& s) { s.pushPcm(after); };
    ASSERT_EQ(adapter_->play(u"http://radio.test/live"), PlayResult::Ok);
    for (int i = 0; i < 4; ++i) output_->pullAll(1024 * 4);
    const std::vector<uint8_t> heard = output_->played(1).pcm;
    const std::string expected = pcm(2048, 3) + pcm(8192, 5).substr(0, 2048 * 4);
    ASSERT_GE(heard.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const char*>(heard.data())));
    EXPECT_EQ(log_.decoded().substr(0, before.size() + 500 * 4), before + zeros(500));
}

TEST_F(AdapterTest, TailOfAStreamThatEndedGivesWayToAnotherStationOrEnds) {
    make();
    ASSERT_TRUE(adapter_->init());
    prepare_ = [](Script& s) { s.pushPcm(pcm(4096)); };
    ASSERT_EQ(adapter_->play(u"http://radio.test/live"), PlayResult::Ok);
    script(0)->finish();
    ASSERT_TRUE(log_.waitForState(Stopped));
    // Another station does not wait behind the old one's tail.
    ASSERT_EQ(adapter_->play(u"http://radio.test/other"), PlayResult::Ok);
    EXPECT_EQ(output_->played(1).opened, 2);

    // A failed reconnect lets the tail play out, and then the outputs end.
    script(1)->finish();
    ASSERT_TRUE(testsupport::waitUntil([&] { return log_.states().size() == 6; }));
    prepare_ = [](Script& s) { s.openResult = 40; }; // a connection time-out
    EXPECT_EQ(adapter_->play(u"http://radio.test/other"), PlayResult::Timeout);
    EXPECT_TRUE(output_->played(1).playing);
    for (int i = 0; i < 8; ++i) output_->pullAll(4096);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !output_->played(1).playing; }));
    EXPECT_EQ(adapter_->state(), Stopped);
    EXPECT_EQ(log_.states(), (std::vector<int32_t>{Connecting, Playing, Stopped, Connecting, Playing, Stopped, Connecting, Stopped}));
}

TEST_F(AdapterTest, StopDuringConnectCancels) {
    make();
    ASSERT_TRUE(adapter_->init());
    prepare_ = [](Script& s) { s.openWaitsForCancel = true; };
    auto result = std::async(std::launch::async, [&] { return adapter_->play(u"http://radio.test/slow"); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return script(0) && script(0)->waitForOpen(10); }));
    adapter_->stop();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(result.get(), PlayResult::Cancelled);
    EXPECT_TRUE(script(0)->cancelled);
    EXPECT_EQ(adapter_->state(), Stopped);
    EXPECT_EQ(log_.states(), (std::vector<int32_t>{Connecting, Aborting, Stopped}));
    EXPECT_EQ(output_->played(1).opened, 0);
    EXPECT_DOUBLE_EQ(adapter_->progress(), -1);
}

TEST_F(AdapterTest, FadeOutLowersEveryOutputIn59Steps) {
    make();
    ASSERT_TRUE(adapter_->init());
    adapter_->setDevices(u"1,2");
    settings_.setBool(u"General/FadeOut", true);
    ASSERT_EQ(playWith(pcm(64)), PlayResult::Ok);
    adapter_->stop();
    for (int32_t device : {1, 2}) {
        std::vector<float> volumes = output_->played(device).volumes;
        ASSERT_EQ(volumes.size(), 60u) << "the start volume and 59 fade steps";
        float v = 1.0f;
        for (size_t i = 1; i < volumes.size(); ++i) {
            EXPECT_FLOAT_EQ(volumes[i], v);
            v *= 0.95f;
        }
        EXPECT_GT(volumes.back(), 0.05f);
    }
    EXPECT_DOUBLE_EQ(adapter_->volume(), 1.0) << "the stored volume stays";

    settings_.setBool(u"General/FadeOut", false);
    ASSERT_EQ(playWith(pcm(64)), PlayResult::Ok);
    adapter_->stop();
    EXPECT_EQ(output_->played(1).volumes.size(), 61u) << "only the start volume of the second stream";
}

// Every sample at one amplitude, so that what the output did to the volume shows directly.
std::string constantPcm(size_t frames, int16_t amplitude) {
    std::string bytes(frames * 4, '\0');
    auto* samples = reinterpret_cast<int16_t*>(bytes.data());
    std::fill(samples, samples + frames * 2, amplitude);
    return bytes;
}

std::vector<int16_t> leftSamples(const std::vector<uint8_t>& pcm, size_t fromFrame = 0) {
    std::vector<int16_t> left;
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
    for (size_t frame = fromFrame; frame < pcm.size() / 4; ++frame) left.push_back(samples[frame * 2]);
    return left;
}

int largestStep(const std::vector<int16_t>& samples) {
    int largest = 0;
    for (size_t i = 1; i < samples.size(); ++i) largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    return largest;
}

TEST_F(AdapterTest, VolumeChangesRampAcrossTheNextBlock) {
    constexpr int16_t kAmplitude = 16000;
    constexpr size_t kFrames = 8192;
    make();
    ASSERT_TRUE(adapter_->init());
    ASSERT_EQ(playWith(constantPcm(kFrames * 16, kAmplitude)), PlayResult::Ok);
    output_->pullAll(kFrames * 4);
    struct Case {
        double volume;
        const char* what;
    } cases[] = {{0.5, "lower"}, {0.0, "mute"}, {1.0, "back to full"}, {0.25, "lower again"}};
    double from = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t start = output_->played(1).pcm.size() / 4;
        adapter_->setVolume(c.volume);
        output_->pullAll(kFrames * 4);
        output_->pullAll(kFrames * 4);
        const std::vector<int16_t> heard = leftSamples(output_->played(1).pcm, start);
        ASSERT_EQ(heard.size(), 2 * kFrames);
        const auto target = static_cast<int>(std::lrintf(kAmplitude * static_cast<float>(c.volume)));
        EXPECT_NEAR(heard.front(), kAmplitude * from, kAmplitude / 1000.0) << "the ramp starts where the last block ended";
        EXPECT_EQ(heard[kFrames - 1], target) << "and ends at the new volume with its block";
        EXPECT_LE(largestStep(heard), static_cast<int>(std::abs(c.volume - from) * kAmplitude / kFrames) + 1) << "no jump";
        EXPECT_TRUE(std::all_of(heard.begin() + kFrames, heard.end(), [&](int16_t s) { return s == target; }));
        from = c.volume;
    }
}

TEST_F(AdapterTest, FadeOutIsSmoothDownToItsLastStep) {
    constexpr int16_t kAmplitude = 16000;
    make();
    ASSERT_TRUE(adapter_->init());
    settings_.setBool(u"General/FadeOut", true);
    ASSERT_EQ(playWith(constantPcm(200000, kAmplitude)), PlayResult::Ok);
    // The device pulls short blocks all through the stop, as a sound card would.
    std::atomic<bool> stopped{false};
    std::thread device([&] {
        while (!stopped.load()) {
            output_->pullAll(1024 * 4);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    adapter_->stop();
    stopped.store(true);
    device.join();

    const std::vector<int16_t> heard = leftSamples(output_->played(1).pcm);
    ASSERT_FALSE(heard.empty());
    EXPECT_LE(largestStep(heard), kAmplitude / 1000) << "59 steps, each ramped across its block: no audible jump";
    const float last = output_->played(1).volumes.back();
    EXPECT_NEAR(heard.back(), kAmplitude * last, 1.0) << "the fade reached its last step before the stream closed";
    EXPECT_LT(last, 0.06f);
}

TEST_F(AdapterTest, VolumeLevelProgress) {
    make();
    ASSERT_TRUE(adapter_->init());
    adapter_->setVolume(0.5);
    std::string block(4096, '\0');
    auto* s = reinterpret_cast<int16_t*>(block.data());
    for (size_t i = 0; i < block.size() / 2; i += 2) {
        s[i] = 1000;
        s[i + 1] = -20000;
    }
    s[8] = -32768;
    prepare_ = [&](Script& sc) {
        sc.length = 1000;
        sc.pushRaw(std::string(250, 'r'));
        sc.pushPcm(block);
    };
    EXPECT_EQ(adapter_->level(), 0u);
    ASSERT_EQ(adapter_->play(u"http://radio.test/file.mp3"), PlayResult::Ok);
    EXPECT_FALSE(adapter_->isUnbounded());
    output_->pullAll(4096);
    EXPECT_EQ(adapter_->level(), 32768u | (20000u << 16)) << "the peak before the volume";
    EXPECT_DOUBLE_EQ(adapter_->progress(), 25.0);
    auto heard = output_->played(1).pcm;
    EXPECT_EQ(reinterpret_cast<const int16_t*>(heard.data())[1], -10000) << "half volume";
    EXPECT_EQ(output_->played(1).volumes.front(), 0.5f);

    adapter_->setVolume(0.25);
    EXPECT_EQ(output_->played(1).volumes.back(), 0.25f);
    EXPECT_DOUBLE_EQ(adapter_->volume(), 0.25);
    adapter_->stop();
    EXPECT_EQ(adapter_->level(), 0u);

    prepare_ = [](Script& sc) { sc.pushPcm(pcm(16)); };
    ASSERT_EQ(adapter_->play(u"http://radio.test/live"), PlayResult::Ok);
    EXPECT_TRUE(adapter_->isUnbounded());
    EXPECT_DOUBLE_EQ(adapter_->progress(), -1);
}

TEST_F(AdapterTest, DeviceNamesLeaveOutBluetoothAndEmulated) {
    make({{u"Speakers"}, {u"Bluetooth Headset"}, {u"Primary (EMULATED)"}, {u"USB Audio"}});
    ASSERT_TRUE(adapter_->init());
    EXPECT_EQ(adapter_->deviceNames(), (std::vector<fennet::EString>{u"Speakers", u"USB Audio"}));
}

TEST_F(AdapterTest, InitAndShutdown) {
    make({{u"One"}}, false);
    EXPECT_FALSE(adapter_->init());
    EXPECT_EQ(adapter_->errorText(), fennet::EString(u"Could not start the sound output."));
    adapter_->stop();
    EXPECT_EQ(adapter_->errorText(), fennet::EString(u"Could not start the sound output.")) << "stop keeps this kind";

    make({{u"One"}});
    ASSERT_TRUE(adapter_->init());
    EXPECT_TRUE(output_->initialized());
    ASSERT_EQ(playWith(pcm(64)), PlayResult::Ok);
    adapter_->shutdown();
    EXPECT_EQ(adapter_->state(), Stopped);
    EXPECT_FALSE(output_->initialized());
    auto actions = log_.actions();
    ASSERT_GE(actions.size(), 2u);
    EXPECT_EQ(actions.back().first, Action::ShutDown);
}

} // namespace
