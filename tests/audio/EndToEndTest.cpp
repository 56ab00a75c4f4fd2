// The whole engine: the adapter with FFmpeg streams from the in-process server, played through
// SDL's disk driver (the PCM written must be FFmpeg's own decode) or the null output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "AudioTestSupport.h"
#include "meta/MetaManager.h"
#include "player/audio/AudioAdapter.h"
#include "player/audio/FfmpegStreamSource.h"
#include "support/audio/NullAudioOutput.h"
#include "player/audio/SdlAudioOutput.h"
#include "support/IcyStream.h"
#include "support/SameBytes.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "support/WaitUntil.h"

using namespace Player;
using testsupport::DecodeFrom;
using testsupport::IcyStreamOptions;

namespace {

const std::string& toneMp3() {
    static const std::string path = testsupport::media("e2e.mp3", "-f lavfi -i sine=frequency=523:duration=3 -ac 2 -b:a 128k");
    return path;
}

const std::string& toneOgg() {
    static const std::string path =
        testsupport::media("e2e.ogg", "-f lavfi -i sine=frequency=330:duration=3:sample_rate=44100 -ac 2 -c:a libvorbis -metadata TITLE=Tone");
    return path;
}

std::unique_ptr<StreamSource> ffmpegSource() { return std::make_unique<FfmpegStreamSource>(); }

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.start()); }

    void TearDown() override {
        if (!adapter_) return;
        adapter_->shutdown();
        adapter_->StateView::removeObserver(&log_);
        adapter_.reset();
    }

    void makeAdapter(std::unique_ptr<AudioOutput> output) {
        adapter_ = std::make_unique<AudioAdapter>(std::move(output), ffmpegSource, meta_, nullptr);
        adapter_->StateView::addObserver(&log_);
        adapter_->addParser(&log_);
        adapter_->setUserAgent(u"Ravlune Radio v0.4.4");
        ASSERT_TRUE(adapter_->init());
    }

    std::string serve(const std::string& path, const std::string& file, const std::string& type) {
        IcyStreamOptions icy;
        icy.audio = testsupport::readFile(file);
        icy.contentType = type;
        testsupport::serveIcyStream(server_, path, icy);
        return server_.url(path);
    }

    // Plays the URL to its end on the disk driver; returns what each file received. A stream
    // without a length is live: its end is published at once while its buffered audio still plays
    // (a reconnect would join it), so the files are awaited until they hold `expectedBytes`.
    std::vector<std::string> playToDisk(const std::string& url, const fennet::EString& devices, size_t files,
                                        size_t expectedBytes) {
        const std::string folder = testsupport::freshFolder("disk");
        std::vector<std::string> paths;
        for (size_t i = 0; i < files; ++i) paths.push_back(folder + "/out" + std::to_string(i) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", paths[0].c_str(), 1);
        makeAdapter(std::make_unique<SdlAudioOutput>(std::vector<std::string>(paths.begin() + 1, paths.end())));
        adapter_->setDevices(devices);
        EXPECT_EQ(adapter_->play(fennet::EString::fromUtf8(url)), PlayResult::Ok) << adapter_->errorText().toUtf8();
        EXPECT_TRUE(log_.waitForState(Stopped, 60000)) << "the stream should end by itself";
        // SDL writes up to a few blocks of silence before the stream's first sample.
        constexpr size_t kLeadingSilence = 4 * 8192 * 4;
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                return std::all_of(paths.begin(), paths.end(), [&](const std::string& path) {
                    return std::filesystem::exists(path) && std::filesystem::file_size(path) >= expectedBytes + kLeadingSilence;
                });
            },
            60000));
        adapter_->shutdown();
        std::vector<std::string> written;
        for (const std::string& path : paths) written.push_back(testsupport::readFile(path));
        return written;
    }

    testsupport::TestHttpServer server_;
    MetaManager meta_;
    audiotest::EventLog log_;
    std::unique_ptr<AudioAdapter> adapter_;
};

// SDL writes silence while a device is opened but not yet started, and pads after the end: the
// stream's own PCM must come whole in between.
std::string withoutLeadingSilence(const std::string& pcm) {
    size_t at = 0;
    while (at + 4 <= pcm.size() && pcm.compare(at, 4, std::string(4, '\0')) == 0) at += 4;
    return pcm.substr(at);
}

void expectStartsWith(const std::string& writtenFile, const std::string& decoded) {
    const std::string written = withoutLeadingSilence(writtenFile), expected = withoutLeadingSilence(decoded);
    ASSERT_GT(expected.size(), 100000u);
    ASSERT_GE(written.size(), expected.size());
    EXPECT_TRUE(testsupport::sameBytes(written.substr(0, expected.size()), expected));
}

TEST_F(EngineTest, Mp3OnTheDiskDriverIsFfmpegsDecode) {
    const std::string expected = testsupport::ffmpegDecode(toneMp3(), 44100, 2, DecodeFrom::Pipe);
    auto written = playToDisk(serve("/tone.mp3", toneMp3(), "audio/mpeg"), u"1", 1, expected.size());
    expectStartsWith(written[0], expected);
    EXPECT_EQ(log_.raw(), testsupport::readFile(toneMp3()));
}

TEST_F(EngineTest, OggOnTheDiskDriverIsFfmpegsDecode) {
    const std::string expected = testsupport::ffmpegDecode(toneOgg(), 44100, 2, DecodeFrom::Pipe);
    auto written = playToDisk(serve("/tone.ogg", toneOgg(), "application/ogg"), u"1", 1, expected.size());
    expectStartsWith(written[0], expected);
    EXPECT_EQ(meta_.trackTitle(), fennet::EString(u"Tone"));
    EXPECT_EQ(meta_.streamType(), 2);
}

struct TwoDeviceCase {
    const char* name;
    const std::string& (*file)();
    const char* contentType;
};

class EngineTwoDevicesTest : public EngineTest, public ::testing::WithParamInterface<TwoDeviceCase> {};

TEST_P(EngineTwoDevicesTest, PlayTheSameDecode) {
    const std::string& file = GetParam().file();
    // Device 1 writes SDL_DISKAUDIOFILE; device 3 is the extra name after the driver's one device.
    const std::string expected = testsupport::ffmpegDecode(file, 44100, 2, DecodeFrom::Pipe);
    auto written = playToDisk(serve(std::string("/") + GetParam().name, file, GetParam().contentType), u"(1,3)", 2,
                              expected.size());
    expectStartsWith(written[0], expected);
    expectStartsWith(written[1], expected);
    EXPECT_EQ(log_.decoded().substr(0, expected.size()), expected) << "the recorder's PCM is decoded once";
}

INSTANTIATE_TEST_SUITE_P(Files, EngineTwoDevicesTest,
                         ::testing::Values(TwoDeviceCase{"Mp3", toneMp3, "audio/mpeg"}, TwoDeviceCase{"Ogg", toneOgg, "application/ogg"}),
                         [](const ::testing::TestParamInfo<TwoDeviceCase>& c) { return std::string(c.param.name); });

TEST_F(EngineTest, LiveStationStallsResumesAndEnds) {
    const std::string file = testsupport::media("long.mp3", "-f lavfi -i sine=frequency=440:duration=6 -ac 2 -b:a 128k");
    IcyStreamOptions icy;
    icy.audio = testsupport::readFile(file);
    icy.metaint = 8000;
    icy.titles = {{1, "First Song"}, {9, "Second Song"}};
    icy.headers = {"icy-name: Stall FM"};
    icy.stallAt = 40000; // about 2.5 s of audio, then the network stalls for 3 s
    icy.stallMs = 3000;
    testsupport::serveIcyStream(server_, "/live", icy);
    makeAdapter(std::make_unique<NullAudioOutput>());

    ASSERT_EQ(adapter_->play(fennet::EString::fromUtf8(server_.url("/live"))), PlayResult::Ok);
    EXPECT_TRUE(adapter_->isUnbounded());
    EXPECT_DOUBLE_EQ(adapter_->progress(), -1);
    EXPECT_EQ(meta_.stationTitle(), fennet::EString(u"Stall FM"));
    ASSERT_TRUE(log_.waitForState(Buffering, 30000));
    ASSERT_TRUE(log_.waitForState(Stopped, 60000));
    EXPECT_EQ(log_.states(), (std::vector<int32_t>{Connecting, Playing, Buffering, Playing, Stopped}));
    EXPECT_EQ(meta_.trackTitle(), fennet::EString(u"Second Song"));
    EXPECT_TRUE(log_.raw() == icy.audio) << "the recorder gets the stream without its metadata blocks";
}

TEST_F(EngineTest, StopWhileTheStationIsSilentMidStream) {
    IcyStreamOptions icy;
    icy.audio = testsupport::readFile(toneMp3());
    icy.stallAt = 40000; // well past the pre-buffer, then nothing for a minute
    icy.stallMs = 60000;
    testsupport::serveIcyStream(server_, "/stalled", icy);
    makeAdapter(std::make_unique<NullAudioOutput>());
    adapter_->setTimeouts(10000, 60000); // the read would not give up by itself
    ASSERT_EQ(adapter_->play(fennet::EString::fromUtf8(server_.url("/stalled"))), PlayResult::Ok);
    // Everything received has been played: the download thread is blocked in its network read.
    ASSERT_TRUE(log_.waitForState(Buffering, 30000));
    // Returns only once the interrupted read has let the download thread end.
    adapter_->stop();
    EXPECT_EQ(adapter_->state(), Stopped);
    EXPECT_EQ(log_.states(), (std::vector<int32_t>{Connecting, Playing, Buffering, Stopped}));
}

TEST_F(EngineTest, StopWhileConnectingToASilentServer) {
    server_.route("/silent", [](testsupport::HttpConnection& conn, const testsupport::HttpRequest&) {
        while (conn.sleepFor(50)) {
        }
    });
    makeAdapter(std::make_unique<NullAudioOutput>());
    adapter_->setTimeouts(60000, 60000);
    auto result = std::async(std::launch::async, [&] { return adapter_->play(fennet::EString::fromUtf8(server_.url("/silent"))); });
    ASSERT_TRUE(server_.waitForRequests(1, 10000));
    adapter_->stop();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "stop ends the connect at once";
    EXPECT_EQ(result.get(), PlayResult::Cancelled);
    EXPECT_EQ(adapter_->state(), Stopped);

    adapter_->setTimeouts(1000, 1000);
    EXPECT_EQ(adapter_->play(fennet::EString::fromUtf8(server_.url("/silent"))), PlayResult::Timeout);
    EXPECT_EQ(adapter_->errorText(), fennet::EString(u"Connection timeout"));
}

} // namespace
