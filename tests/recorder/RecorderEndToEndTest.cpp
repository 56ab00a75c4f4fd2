// Recording through the real audio adapter from the in-process ICY server: every file holds exactly
// the audio bytes served between two title changes, and the files together are the stream.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "RecorderTestSupport.h"
#include "core/RavluneCore.h"
#include "meta/MetaManager.h"
#include "player/audio/AudioAdapter.h"
#include "player/audio/FfmpegStreamSource.h"
#include "player/audio/Id3Title.h"
#include "support/audio/ScriptedAudioOutput.h"
#include "recorder/AdtsFrames.h"
#include "recorder/MpegHeader.h"
#include "recorder/RecorderManager.h"
#include "support/HlsFixtures.h"
#include "support/IcecastServer.h"
#include "support/IcyStream.h"
#include "support/RunCommand.h"
#include "support/SameBytes.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "support/WaitUntil.h"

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
        settings_.setBool(u"Recording/WriteTags", false); // files hold exactly the stream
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

    // Six seconds of a 128 kbit/s MP3 tone as the station "Test Radio", metadata every metaint bytes.
    static testsupport::IcyStreamOptions mp3Station(size_t metaint) {
        testsupport::IcyStreamOptions icy;
        icy.audio = readFile(media("e2e-tone.mp3", "-f lavfi -i sine=frequency=440:duration=6 -ac 2 -c:a libmp3lame -b:a 128k"));
        icy.metaint = metaint;
        icy.headers = {"icy-name: Test Radio"};
        return icy;
    }

    std::string folder_ = freshFolder();
    testsupport::TestHttpServer server_;
    fennet::EConfig settings_;
    MetaManager meta_;
    std::unique_ptr<RecorderManager> recorder_;
    Player::ScriptedAudioOutput* output_ = nullptr;
    std::unique_ptr<Player::AudioAdapter> adapter_;
};

// The bytes of a file after its ID3v2 tag, if it has one.
std::string withoutId3(const std::string& bytes) { return bytes.substr(Player::id3TagSize(bytes)); }

} // namespace

TEST_F(EndToEnd, Mp3FilesAreCutAtTheFrameNearestEachTitleChange) {
    testsupport::IcyStreamOptions icy = mp3Station(997);
    ASSERT_FALSE(icy.audio.empty());
    icy.titles = {{1, "First"}, {30, "Second"}, {60, "Third"}};
    testsupport::serveIcyStream(server_, "/live", icy);
    record("/live");
    // The bytes before the first metadata block are the first title's.
    ASSERT_EQ(files(), (std::vector<std::string>{"First.mp3", "Second.mp3", "Third.mp3"}));
    // Together the files are the stream; each cut lies within half a frame (a frame is 418 bytes
    // at 128 kbit/s) of its title's place, and every file after the first starts with a whole frame.
    const std::string names[] = {"First.mp3", "Second.mp3", "Third.mp3"};
    const size_t titleAt[] = {0, 30 * 997, 60 * 997};
    std::string joined;
    for (size_t i = 0; i < 3; ++i) {
        const std::string bytes = file(names[i]);
        if (i > 0) {
            EXPECT_LE(joined.size() > titleAt[i] ? joined.size() - titleAt[i] : titleAt[i] - joined.size(), 209u + 1) << names[i];
            EXPECT_FALSE(mp3Frames(bytes).empty()) << names[i] << " is not whole frames";
        }
        joined += bytes;
    }
    EXPECT_TRUE(sameBytes(joined, icy.audio));
    EXPECT_EQ(meta_.bitrate(), 128);
    EXPECT_EQ(meta_.streamType(), 1);
}

TEST_F(EndToEnd, Cp1251TitlesNameTheirFilesWithTheCharsetSet) {
    testsupport::IcyStreamOptions icy = mp3Station(8000);
    ASSERT_FALSE(icy.audio.empty());
    icy.titles = {{2, "\xCF\xF0\xE8\xE2\xE5\xF2"}}; // Привет in CP1251
    testsupport::serveIcyStream(server_, "/cyrillic", icy);
    const struct {
        const char16_t* charset;
        const char* file;
    } cases[] = {{u"CP1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.mp3"},
                 {u"auto", "\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2.mp3"}}; // the default: Windows-1252
    for (const auto& c : cases) {
        folder_ = freshFolder();
        settings_.setString(u"Recording/Path", EString::fromUtf8(folder_));
        settings_.setString(u"Meta/TitleCharset", c.charset);
        settings_.readConfigurables();
        record("/cyrillic");
        EXPECT_EQ(files(), (std::vector<std::string>{c.file}));
    }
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

TEST_F(EndToEnd, ChainedOggWithARepeatedTitleStartsEveryFileWithItsOwnHeaders) {
    // A, then A again as a new logical stream with the same tags, then B: the repeat carries on in
    // A's file as a chained stream, and B's file begins with B's own headers.
    const std::string a = media("e2e-rep-a.ogg", "-f lavfi -i sine=frequency=440:duration=3 -ac 2 -c:a libvorbis "
                                                 "-metadata TITLE=Same -serial_offset 300");
    const std::string again = media("e2e-rep-a2.ogg", "-f lavfi -i sine=frequency=550:duration=3 -ac 2 -c:a libvorbis "
                                                      "-metadata TITLE=Same -serial_offset 400");
    const std::string b = media("e2e-rep-b.ogg", "-f lavfi -i sine=frequency=660:duration=3 -ac 2 -c:a libvorbis "
                                                 "-metadata TITLE=Other -serial_offset 500");
    ASSERT_FALSE(a.empty() || again.empty() || b.empty());
    testsupport::IcyStreamOptions icy;
    icy.audio = readFile(a) + readFile(again) + readFile(b);
    icy.contentType = "application/ogg";
    icy.headers = {"icy-name: Test Radio"};
    testsupport::serveIcyStream(server_, "/repeat.ogg", icy);
    record("/repeat.ogg");
    ASSERT_EQ(files(), (std::vector<std::string>{"Other.ogg", "Same.ogg"}));
    EXPECT_TRUE(sameBytes(file("Same.ogg"), readFile(a) + readFile(again)));
    EXPECT_TRUE(sameBytes(file("Other.ogg"), readFile(b)));
    for (const char* name : {"Same.ogg", "Other.ogg"}) {
        const std::string pcm = ffmpegDecode(folder_ + "/Test Radio/" + name, 44100, 2, DecodeFrom::File);
        EXPECT_GT(pcm.size(), 44100u * 4 * 2) << name;
    }
}

TEST_F(EndToEnd, RandomTitlesWhileRecordingIsToggled) {
    // Titles of random bytes (decoded as Windows-1252 on the engine's thread) while the front end
    // switches recording on and off and so builds file names: the thread-sanitizer build checks
    // that the text conversions of the two threads share nothing unguarded.
    testsupport::IcyStreamOptions icy = mp3Station(2000);
    ASSERT_FALSE(icy.audio.empty());
    icy.burstBytes = 16000;
    icy.bytesPerSecond = 64000;
    uint32_t seed = 14;
    for (size_t block = 1; block * icy.metaint < icy.audio.size(); ++block) {
        std::string title(200, ' ');
        for (char& c : title) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(0x20 + (seed >> 16) % 0xE0); // no NUL, no control bytes
            if (c == '\'') c = '"';
        }
        icy.titles[block] = title;
    }
    testsupport::serveIcyStream(server_, "/random", icy);
    const EString url = EString::fromUtf8(server_.url("/random"));
    meta_.newStation(url, u"", u"");
    ASSERT_EQ(adapter_->play(url), 0);
    std::atomic<bool> done{false};
    std::thread puller([&] {
        while (!done.load()) {
            if (output_->pullAll(4096) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool on = false;
    while (adapter_->state() != Player::Stopped && std::chrono::steady_clock::now() < end) {
        recorder_->setRecording(on = !on);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    done.store(true);
    puller.join();
    adapter_->stop();
    EXPECT_FALSE(meta_.trackTitle().isEmpty());
    EXPECT_FALSE(files().empty());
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
    // AAC re-encoded on request. The title changes through the metadata.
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
        settings_.setBool(u"Recording/LameEncodeAac", true);
        settings_.readConfigurables();
        const std::string source = toneSource(std::string("tone ") + c.name, c.codec, c.channels);
        ASSERT_FALSE(source.empty()) << c.name;
        testsupport::IcyStreamOptions icy;
        icy.audio = readFile(source);
        icy.contentType = c.contentType;
        icy.headers = {"icy-name: Test Radio"};
        // A second of it at once, then at its own pace: the title changes after so many pulls,
        // well before the stream's end hands its rest to the recorder at once.
        icy.burstBytes = icy.audio.size() / 3;
        icy.bytesPerSecond = icy.audio.size() / 3;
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
    // MP3 and AAC in TS segments: the files hold the stream's own frames (AAC as ADTS).
    const struct {
        const char* name;
        const char* codec;
        const char* frames; // ffmpeg's output options for the same frames
        const char* extension;
    } cases[] = {
        {"mp3", "-c:a libmp3lame -b:a 128k", "-write_xing 0 -id3v2_version 0 -f mp3", "mp3"},
        {"aac", "-c:a aac -b:a 96k", "-f adts", "aac"},
    };
    for (const auto& c : cases) {
        const HlsFixture fixture =
            makeHls(std::string("rec-hls-") + c.name, std::string("-f lavfi -i sine=frequency=440:duration=6 -ac 2 ") + c.codec, "");
        ASSERT_GE(fixture.segments.size(), 6u) << c.name;
        HlsServeOptions serve;
        for (size_t i = 0; i < fixture.segments.size(); ++i) serve.extinfTitles[i] = i < 3 ? "First" : "Second";
        const std::string prefix = std::string("/hls-") + c.name + "/";
        serveHls(server_, prefix, fixture, serve);
        record(prefix + "index.m3u8");
        const std::string first = std::string("First.") + c.extension;
        const std::string second = std::string("Second.") + c.extension;
        // No station name: the files go to the recording folder itself.
        ASSERT_EQ(files(""), (std::vector<std::string>{first, second})) << c.name;
        // The frames of the segments, cut where the fourth segment begins, give or take a frame
        // or two the demuxer holds when it opens the next segment.
        const std::string frames = runCommand("ffmpeg -nostdin -loglevel error -i '" + fixture.folder +
                                              "/index.m3u8' -map 0:a -c copy " + c.frames + " -")
                                       .output;
        // Each file's audio after the tag a recording may begin with.
        EXPECT_TRUE(sameBytes(withoutId3(readFile(folder_ + "/" + first)) + withoutId3(readFile(folder_ + "/" + second)), frames))
            << c.name;
        const double seconds =
            static_cast<double>(ffmpegDecode(folder_ + "/" + first, 44100, 2, DecodeFrom::File).size()) / (44100 * 4);
        EXPECT_NEAR(seconds, 3.0, 0.1) << c.name;
        for (const std::string& name : {first, second}) std::filesystem::remove(folder_ + "/" + name);
    }
}

namespace {

// The track titles the metadata manager announced, each once, in order.
class TitlesShown : public MetaObserver {
public:
    explicit TitlesShown(MetaManager& meta) : meta_(meta) { meta_.addObserver(this); }
    ~TitlesShown() override { meta_.removeObserver(this); }
    void metaChanged(int32_t event) override {
        if (event != TrackChanged) return;
        const std::string title = meta_.trackTitle().toUtf8();
        std::lock_guard guard(lock_);
        if (!title.empty() && (titles_.empty() || titles_.back() != title)) titles_.push_back(title);
    }
    std::vector<std::string> titles() {
        std::lock_guard guard(lock_);
        return titles_;
    }

private:
    MetaManager& meta_;
    std::mutex lock_;
    std::vector<std::string> titles_;
};

} // namespace

TEST_F(EndToEnd, EveryCodecIsTitledSplitAndTagged) {
    // Three title changes per station: ICY titles for the framed codecs, logical streams with
    // their own comments for Ogg. Every file decodes alone; together they are the stream.
    enum class Kind { Raw, Encoded, Ogg };
    const struct {
        const char* name;
        const char* codec;
        const char* contentType;
        const char* extension;
        Kind kind;
    } cases[] = {
        {"MP3", "-c:a libmp3lame -b:a 128k -f mp3 -write_xing 0 -id3v2_version 0", "audio/mpeg", "mp3", Kind::Raw},
        {"AAC-LC", "-c:a aac -b:a 96k -f adts", "audio/aac", "aac", Kind::Raw},
        {"MP2", "-c:a mp2 -b:a 128k -f mp2", "audio/mpeg", "mp3", Kind::Encoded},
        {"Vorbis", "-c:a libvorbis -f ogg", "application/ogg", "ogg", Kind::Ogg},
        {"Opus", "-c:a libopus -f ogg", "audio/ogg", "ogg", Kind::Ogg},
        {"FLAC", "-c:a flac -f ogg", "audio/ogg", "ogg", Kind::Ogg},
    };
    const std::vector<std::string> titles = {"One", "Two", "Three", "Four"};
    settings_.setBool(u"Recording/WriteTags", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder_ = freshFolder();
        settings_.setString(u"Recording/Path", EString::fromUtf8(folder_));
        settings_.readConfigurables();
        testsupport::IcyStreamOptions icy;
        icy.contentType = c.contentType;
        icy.headers = {"icy-name: Test Radio"};
        std::vector<std::string> expected;
        std::vector<std::string> parts; // the stream bytes each file should hold, for Ogg
        if (c.kind == Kind::Ogg) {
            for (size_t i = 0; i < titles.size(); ++i) {
                const std::string part = readFile(media(std::string("table-") + c.name + titles[i] + ".ogg",
                    "-f lavfi -i sine=frequency=" + std::to_string(400 + 100 * i) + ":duration=2 -ac 2 " + c.codec +
                    " -metadata TITLE=" + titles[i] + " -serial_offset " + std::to_string(1000 + i)));
                ASSERT_FALSE(part.empty());
                parts.push_back(part);
                icy.audio += part;
                expected.push_back(titles[i] + "." + c.extension);
            }
        } else {
            icy.audio = readFile(media(std::string("table-") + c.name, std::string("-f lavfi -i sine=frequency=500:duration=8 -ac 2 ") + c.codec));
            ASSERT_FALSE(icy.audio.empty());
            icy.metaint = 4000;
            const size_t blocks = icy.audio.size() / icy.metaint;
            for (size_t i = 0; i < titles.size(); ++i) {
                icy.titles[1 + i * (blocks - 1) / titles.size()] = titles[i];
                expected.push_back(titles[i] + "." + c.extension);
            }
            // The bytes before the first title are its own, unless the encoder drops them.
            if (c.kind == Kind::Encoded) expected.push_back(std::string("untitled.") + c.extension);
        }
        const std::string station = std::string("/") + c.name;
        testsupport::serveIcyStream(server_, station, icy);
        TitlesShown shown(meta_);
        record(station);
        EXPECT_EQ(shown.titles(), titles);
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(files(), expected);
        std::vector<std::string> order;
        if (c.kind == Kind::Encoded) order.push_back(std::string("untitled.") + c.extension);
        for (const std::string& t : titles) order.push_back(t + "." + c.extension);
        std::string joined;
        long samples = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            const std::string path = folder_ + "/Test Radio/" + order[i];
            const std::string bytes = withoutId3(file(order[i]));
            // Decodes alone, from its first byte.
            const long decoded = static_cast<long>(ffmpegDecode(path, 44100, 2, DecodeFrom::File).size()) / 4;
            EXPECT_GT(decoded, 0) << order[i];
            samples += decoded;
            if (c.kind == Kind::Raw) {
                AdtsHeader adts;
                const auto* first = reinterpret_cast<const uint8_t*>(bytes.data());
                EXPECT_TRUE(bytes.size() > 7 && (isMpegSync(first) || decodeAdtsHeader(first, adts))) << order[i];
            }
            if (c.kind == Kind::Ogg) {
                EXPECT_TRUE(sameBytes(bytes, parts[i])) << order[i];
            }
            joined += bytes;
            const size_t firstTitled = c.kind == Kind::Encoded ? 1 : 0;
            const std::string title = i < firstTitled ? "" : titles[i - firstTitled];
            auto tags = probeTags(path);
            if (!title.empty()) {
                EXPECT_EQ(tags.count("TAG:title") ? tags["TAG:title"] : tags["TAG:TITLE"], title) << order[i];
            }
            if (c.kind != Kind::Ogg) {
                EXPECT_EQ(tags["TAG:album"], "Test Radio") << order[i];
            }
        }
        if (c.kind != Kind::Encoded) {
            EXPECT_TRUE(sameBytes(joined, icy.audio));
        } else { // the encoder's delay and end padding around the stream's own samples
            const long source = static_cast<long>(ffmpegDecode(media(std::string("table-") + c.name, ""), 44100, 2, DecodeFrom::Pipe).size()) / 4;
            EXPECT_GE(samples, source);
            EXPECT_LT(samples, source + 576 + 576 + 1152);
        }
    }
}

TEST_F(EndToEnd, AacStationOnIcecastIsTitledSplitAndKeptAsReceived) {
    testsupport::IcecastServer icecast;
    std::string error;
    if (!icecast.start(&error)) GTEST_SKIP() << "icecast2 cannot run here: " << error;
    testsupport::IcecastSourceOptions options;
    options.mount = "/live.aac";
    options.stationName = "Test Radio";
    options.encoder = "aac";
    options.contentType = "audio/aac";
    options.muxer = "adts";
    options.bitrateKbps = 96;
    testsupport::IcecastSource source(icecast, options);
    ASSERT_TRUE(source.start("Artist - One", &error)) << error;
    settings_.setBool(u"Recording/WriteTags", true);
    settings_.readConfigurables();
    recorder_->setRecording(true);
    const EString url = EString::fromUtf8(icecast.url(options.mount));
    meta_.newStation(url, u"", u"");
    ASSERT_EQ(adapter_->play(url), 0);
    std::atomic<bool> done{false};
    std::thread puller([&] {
        while (!done.load())
            if (output_->pullAll(4096) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    // Each track until its file holds two seconds (12 kB/s) or more.
    const auto recorded = [&](const char* title) {
        const std::string path = folder_ + "/Test Radio/" + title + ".aac";
        return testsupport::waitUntil([&] {
            return meta_.trackTitle().toUtf8() == title && std::filesystem::exists(path) &&
                   std::filesystem::file_size(path) > 30000;
        }, 30000);
    };
    EXPECT_TRUE(recorded("Artist - One"));
    ASSERT_TRUE(source.setTitle("Artist - Two"));
    EXPECT_TRUE(recorded("Artist - Two"));
    done.store(true);
    puller.join();
    adapter_->stop();
    EXPECT_GE(meta_.bitrate(), 88);
    EXPECT_LE(meta_.bitrate(), 104);
    const std::vector<std::string> names = files();
    ASSERT_TRUE(std::find(names.begin(), names.end(), "Artist - One.aac") != names.end());
    ASSERT_TRUE(std::find(names.begin(), names.end(), "Artist - Two.aac") != names.end());
    for (const char* name : {"Artist - One.aac", "Artist - Two.aac"}) {
        const std::string path = folder_ + "/Test Radio/" + name;
        const std::string bytes = withoutId3(file(name));
        AdtsHeader header;
        EXPECT_TRUE(bytes.size() > 7 && decodeAdtsHeader(reinterpret_cast<const uint8_t*>(bytes.data()), header)) << name;
        EXPECT_GT(ffmpegDecode(path, 44100, 2, DecodeFrom::File).size(), 44100u * 4) << name;
        EXPECT_EQ(probeTags(path)["TAG:artist"], "Artist") << name;
        EXPECT_EQ(probeAudio(path)["codec_name"], "aac") << name;
    }
}

