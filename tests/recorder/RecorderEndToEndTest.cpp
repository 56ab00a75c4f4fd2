// Recording through the real audio adapter from the in-process ICY server: every file holds exactly
// the audio bytes served between two title changes, and the files together are the stream.

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <functional>
#include <thread>

#include "RecorderTestSupport.h"
#include "core/RavluneCore.h"
#include "meta/MetaManager.h"
#include "player/audio/AudioAdapter.h"
#include "player/audio/FfmpegStreamSource.h"
#include "player/audio/Id3Title.h"
#include "support/audio/ScriptedAudioOutput.h"
#include "recorder/MpegHeader.h"
#include "recorder/RecorderManager.h"
#include "support/HlsFixtures.h"
#include "support/IcyStream.h"
#include "support/RunCommand.h"
#include "support/SameBytes.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

using namespace recordertest;
using namespace testsupport;
using fennet::EString;

namespace {

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        RavluneCore::setDefaults(settings_);
        settings_.setString(u"Recording/Path", EString::fromUtf8(folder_));
        settings_.setBool(u"General/FadeOut", false);
        recorder_ = std::make_unique<RecorderManager>(settings_, meta_);
        auto output = std::make_unique<Player::ScriptedAudioOutput>(std::vector<Player::ScriptedAudioOutput::Device>{{u"One"}});
        output_ = output.get();
        adapter_ = std::make_unique<Player::AudioAdapter>(
            std::move(output), [] { return std::make_unique<Player::FfmpegStreamSource>(); }, meta_, &settings_);
        ASSERT_TRUE(adapter_->init());
        adapter_->addParser(recorder_.get());
        adapter_->StateView::addObserver(recorder_.get());
    }

    void TearDown() override {
        if (adapter_) {
            adapter_->shutdown();
            adapter_->StateView::removeObserver(recorder_.get());
        }
        adapter_.reset();
        recorder_.reset();
    }

    // Plays the station to its end, pulling the output as fast as the stream decodes; midway runs
    // once after that many pulls of 4096 bytes.
    void record(const std::string& path, const std::function<void()>& midway = {}, size_t midwayPulls = 0) {
        recorder_->setRecording(true);
        const EString url = EString::fromUtf8(server_.url(path));
        meta_.newStation(url, u"", u"");
        ASSERT_EQ(adapter_->play(url), 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        size_t pulls = 0;
        bool midwayDone = !midway;
        while (adapter_->state() != Player::Stopped) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the stream did not end";
            const size_t pulled = output_->pullAll(4096);
            if (pulled == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pulls += pulled;
            if (!midwayDone && pulls >= midwayPulls) {
                midway();
                midwayDone = true;
            }
        }
        adapter_->stop();
    }

    std::string file(const std::string& name) { return readFile(folder_ + "/Test Radio/" + name); }
    // The files of the station's folder (or of the folder given below the recording folder).
    std::vector<std::string> files(const std::string& station = "/Test Radio") {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir((folder_ + station).c_str())) {
            while (dirent* entry = ::readdir(dir))
                if (entry->d_name[0] != '.' && entry->d_type != DT_DIR) names.emplace_back(entry->d_name);
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Serves two Vorbis tracks of three seconds one after the other as a chained stream, records
    // it, and returns the two tracks' bytes.
    std::pair<std::string, std::string> recordChainedOgg() {
        const std::string a = media("e2e-a.ogg", "-f lavfi -i sine=frequency=440:duration=3 -ac 2 -c:a libvorbis "
                                                 "-metadata ARTIST=Foo -metadata TITLE=Bar -serial_offset 100");
        const std::string b = media("e2e-b.ogg", "-f lavfi -i sine=frequency=660:duration=3 -ac 2 -c:a libvorbis "
                                                 "-metadata TITLE=Second -serial_offset 200");
        EXPECT_FALSE(a.empty() || b.empty());
        testsupport::IcyStreamOptions icy;
        icy.audio = readFile(a) + readFile(b);
        icy.contentType = "application/ogg";
        icy.headers = {"icy-name: Test Radio"};
        testsupport::serveIcyStream(server_, "/chain.ogg", icy);
        record("/chain.ogg");
        return {readFile(a), readFile(b)};
    }

    std::string folder_ = freshFolder();
    testsupport::TestHttpServer server_;
    fennet::EConfig settings_;
    MetaManager meta_;
    std::unique_ptr<RecorderManager> recorder_;
    Player::ScriptedAudioOutput* output_ = nullptr;
    std::unique_ptr<Player::AudioAdapter> adapter_;
};

} // namespace

TEST_F(EndToEnd, Mp3FilesHoldExactlyTheBytesBetweenTitleChanges) {
    const std::string tone = media("e2e-tone.mp3", "-f lavfi -i sine=frequency=440:duration=6 -ac 2 -c:a libmp3lame -b:a 128k");
    ASSERT_FALSE(tone.empty());
    testsupport::IcyStreamOptions icy;
    icy.audio = readFile(tone);
    icy.metaint = 997;
    icy.headers = {"icy-name: Test Radio"};
    icy.titles = {{1, "First"}, {30, "Second"}, {60, "Third"}};
    testsupport::serveIcyStream(server_, "/live", icy);
    record("/live");
    // The bytes before the first metadata block are the first title's.
    ASSERT_EQ(files(), (std::vector<std::string>{"First.mp3", "Second.mp3", "Third.mp3"}));
    EXPECT_TRUE(sameBytes(file("First.mp3"), icy.audio.substr(0, 30 * 997)));
    EXPECT_TRUE(sameBytes(file("Second.mp3"), icy.audio.substr(30 * 997, 30 * 997)));
    EXPECT_TRUE(sameBytes(file("Third.mp3"), icy.audio.substr(60 * 997)));
    EXPECT_EQ(meta_.bitrate(), 128);
    EXPECT_EQ(meta_.streamType(), 1);
}

TEST_F(EndToEnd, ChainedOggGivesOneWholeLogicalStreamPerFile) {
    const auto [a, b] = recordChainedOgg();
    ASSERT_EQ(files(), (std::vector<std::string>{"Foo - Bar.ogg", "Second.ogg"}));
    EXPECT_TRUE(sameBytes(file("Foo - Bar.ogg"), a));
    EXPECT_TRUE(sameBytes(file("Second.ogg"), b));
    for (const char* name : {"Foo - Bar.ogg", "Second.ogg"}) {
        const std::string pcm = ffmpegDecode(folder_ + "/Test Radio/" + name, 44100, 2, DecodeFrom::File);
        EXPECT_NEAR(static_cast<double>(pcm.size()) / (44100 * 4), 3.0, 0.05) << name;
    }
}

TEST_F(EndToEnd, ReencodedStreamIsCutIntoFilesThatJoinUp) {
    // Ogg Vorbis re-encoded to MP3: the decoded audio is cut where the logical stream changes.
    settings_.setBool(u"Recording/LameEncodeOgg", true);
    settings_.readConfigurables();
    recordChainedOgg();
    ASSERT_EQ(files(), (std::vector<std::string>{"Foo - Bar.mp3", "Second.mp3"}));
    // Three seconds each, the encoder's delay at the start of the first, nothing lost or doubled.
    constexpr double kFrame = 1152.0 / 44100;
    constexpr double kDelay = 1105.0 / 44100;
    double total = 0;
    for (const char* name : {"Foo - Bar.mp3", "Second.mp3"}) {
        const std::string pcm = ffmpegDecode(folder_ + "/Test Radio/" + name, 44100, 2, DecodeFrom::File);
        const double seconds = static_cast<double>(pcm.size()) / (44100 * 4);
        EXPECT_NEAR(seconds, 3.0, kDelay + kFrame) << name;
        total += seconds;
    }
    EXPECT_NEAR(total, 6.0 + kDelay, kFrame);
}

TEST_F(EndToEnd, AacAndLayerIIStationsAreRecordedAsMp3FilesThatJoinUp) {
    // The engine reads no ICY titles for these types: the title changes through the metadata.
    struct Case {
        const char* name;
        const char* codec;
        const char* contentType;
        int channels;
        int32_t bitrate;
    } cases[] = {{"AAC stereo", "-c:a aac -b:a 128k -f adts", "audio/aac", 2, 96},
                 {"Layer II mono", "-c:a mp2 -b:a 96k -f mp2", "audio/mpeg", 1, 192}};
    for (const Case& c : cases) { // one station after the other, each into a folder of its own
        folder_ = freshFolder();
        settings_.setString(u"Recording/Path", EString::fromUtf8(folder_));
        settings_.setInt(u"Recording/LameBitrate", c.bitrate);
        settings_.readConfigurables();
        const std::string source = toneSource(std::string("tone ") + c.name, c.codec, c.channels);
        ASSERT_FALSE(source.empty()) << c.name;
        testsupport::IcyStreamOptions icy;
        icy.audio = readFile(source);
        icy.contentType = c.contentType;
        icy.headers = {"icy-name: Test Radio"};
        const std::string station = std::string("/") + (c.channels == 1 ? "mono" : "stereo");
        testsupport::serveIcyStream(server_, station, icy);
        record(station, [&] { meta_.setTrackTitle(u"Second"); }, 40); // about a second in
        ASSERT_EQ(files(), (std::vector<std::string>{"Second.mp3", "untitled.mp3"})) << c.name;
        const std::string one = folder_ + "/Test Radio/untitled.mp3";
        const std::string two = folder_ + "/Test Radio/Second.mp3";
        expectMp3(one, c.bitrate, c.channels);
        expectMp3(two, c.bitrate, c.channels);
        // Nothing lost or doubled at the cut: the encoder's delay and its end padding (whole
        // frames, at least 576 samples) around the stream as ffmpeg decodes it.
        const long samples = static_cast<long>(ffmpegDecode(source, 44100, c.channels, DecodeFrom::Pipe).size()) / (2 * c.channels);
        const long total = decodedSamples(one, c.channels) + decodedSamples(two, c.channels);
        EXPECT_GE(total, samples + 576 + 576) << c.name;
        EXPECT_LT(total, samples + 576 + 576 + 1152) << c.name;
    }
}

TEST_F(EndToEnd, HlsStationIsRecordedPerTitleFromItsFrames) {
    const HlsFixture fixture =
        makeHls("rec-hls", "-f lavfi -i sine=frequency=440:duration=6 -ac 2 -c:a libmp3lame -b:a 128k", "");
    ASSERT_GE(fixture.segments.size(), 6u);
    HlsServeOptions serve;
    for (size_t i = 0; i < fixture.segments.size(); ++i) serve.extinfTitles[i] = i < 3 ? "First" : "Second";
    serveHls(server_, "/hls/", fixture, serve);
    record("/hls/index.m3u8");
    // No station name: the files go to the recording folder itself.
    ASSERT_EQ(files(""), (std::vector<std::string>{"First.mp3", "Second.mp3"}));
    // The MP3 frames of the segments, cut where the fourth segment begins, give or take a frame
    // or two the demuxer holds when it opens the next segment.
    const std::string frames = runCommand("ffmpeg -nostdin -loglevel error -i '" + fixture.folder +
                                          "/index.m3u8' -map 0:a -c copy -write_xing 0 -id3v2_version 0 -f mp3 -")
                                   .output;
    // Each file's audio after the tag a recording may begin with.
    auto audio = [&](const char* name) {
        const std::string bytes = readFile(folder_ + "/" + name);
        return bytes.substr(Player::id3TagSize(bytes));
    };
    EXPECT_TRUE(sameBytes(audio("First.mp3") + audio("Second.mp3"), frames));
    const double first = static_cast<double>(ffmpegDecode(folder_ + "/First.mp3", 44100, 2, DecodeFrom::File).size()) / (44100 * 4);
    EXPECT_NEAR(first, 3.0, 0.1);
}
