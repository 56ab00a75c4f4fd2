#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <mutex>
#include <thread>

#include "RecorderTestSupport.h"
#include "core/RavluneCore.h"
#include "meta/MetaManager.h"
#include "player/StateView.h"
#include "player/audio/StreamTagReader.h"
#include "recorder/MpegHeader.h"
#include "recorder/RecorderManager.h"
#include "support/SameBytes.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"
#include "support/TmpfsMount.h"
#include "support/WaitUntil.h"

using namespace recordertest;
using namespace testsupport;
using fennet::EString;

namespace {

class Events : public RecorderObserver {
public:
    void recorderChanged(int32_t event) override {
        std::lock_guard guard(lock_);
        events_.push_back(event);
    }
    std::vector<int32_t> take() {
        std::lock_guard guard(lock_);
        return std::exchange(events_, {});
    }

private:
    std::mutex lock_;
    std::vector<int32_t> events_;
};

// Plays the part of the audio adapter and the metadata it feeds: states through a real state
// view, stream format and titles through a real metadata manager, data through the parser calls.
struct Rig {
    explicit Rig(const std::u16string& lameLibrary = LameWriter::kDefaultLibrary, RecorderWriterOptions options = {}) {
        RavluneCore::setDefaults(settings);
        settings.setString(u"Recording/Path", EString::fromUtf8(folder));
        settings.setBool(u"Recording/WriteTags", false); // files hold exactly the stream
        meta.newStation(u"http://127.0.0.1/stream", u"Station", u"");
        recorder = std::make_unique<RecorderManager>(settings, meta, EString(lameLibrary), std::move(options));
        recorder->addObserver(&events);
        adapter.addObserver(recorder.get());
    }
    ~Rig() { endRecorder(); }
    // The recorder goes as the core destroys it, with no Stopped after the player's shutdown.
    void endRecorder() {
        if (!recorder) return;
        adapter.removeObserver(recorder.get());
        recorder->removeObserver(&events);
        recorder.reset();
    }

    void connect(int32_t streamType, uint32_t rate = 44100, uint32_t channels = 2) {
        adapter.setState(Player::Connecting);
        meta.setStreamType(streamType);
        meta.setSampleRate(rate);
        meta.setChannels(channels);
    }
    void play() { adapter.setState(Player::Playing); }
    void stop() { adapter.setState(Player::Stopped); }
    void raw(const std::string& bytes) { recorder->parseRaw(bytes.data(), bytes.size()); }
    void pcm(const std::string& bytes) {
        for (size_t p = 0; p < bytes.size(); p += 4096)
            recorder->parseDecoded(bytes.data() + p, std::min<size_t>(4096, bytes.size() - p));
    }
    void title(const std::u16string& text) { meta.setTrackTitle(EString(text)); }
    void recordInto(const std::string& path) {
        folder = path;
        settings.setString(u"Recording/Path", EString::fromUtf8(path));
        settings.readConfigurables();
    }
    std::string file(const std::string& relative) const { return readFile(folder + "/" + relative); }

    std::string folder = freshFolder();
    fennet::EConfig settings;
    MetaManager meta;
    Player::StateView adapter;
    Events events;
    std::unique_ptr<RecorderManager> recorder;
};

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string block(char fill, size_t size = 20000) { return std::string(size, fill); }

} // namespace

TEST(RecorderManager, RecordsEveryTrackOfAnMp3StreamIntoItsOwnFile) {
    Rig rig;
    rig.recorder->setRecording(true); // while stopped: only marked
    EXPECT_TRUE(rig.events.take().empty());
    EXPECT_FALSE(rig.recorder->canRecord());
    rig.connect(1);
    rig.raw(block('a')); // arrives while connecting: the stream's first bytes
    rig.title(u"First");
    rig.play();
    EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(rig.recorder->canRecord());
    rig.recorder->flush(); // the file is named when the writer thread opens it
    EXPECT_EQ(rig.recorder->currentFileName().toUtf8(), rig.folder + "/Station/First.mp3");
    rig.raw(block('b'));
    rig.title(u"Second");
    EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{2}));
    rig.raw(block('c'));
    rig.title(u"First"); // a title seen before gets a number
    rig.raw(block('d'));
    rig.stop(); // the adapter stops with a file open
    EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{2, 0}));
    EXPECT_FALSE(rig.recorder->canRecord());
    EXPECT_TRUE(rig.recorder->isRecording()); // the switch survives the stream
    EXPECT_EQ(filesIn(rig.folder + "/Station"), (std::vector<std::string>{"First [1].mp3", "First.mp3", "Second.mp3"}));
    EXPECT_TRUE(sameBytes(rig.file("Station/First.mp3"), block('a') + block('b')));
    EXPECT_TRUE(sameBytes(rig.file("Station/Second.mp3"), block('c')));
    EXPECT_TRUE(sameBytes(rig.file("Station/First [1].mp3"), block('d')));
}

TEST(RecorderManager, TitlesBeyondTheBmpAreTracksOfTheirOwn) {
    // Emoji-only titles from ICY blocks: each is a title, a track change and a file name.
    const struct {
        const char* block;
        const char* file;
    } titles[] = {{"StreamTitle='\xF0\x9F\x8E\xB5';", "\xF0\x9F\x8E\xB5.mp3"},
                  {"StreamTitle='\xF0\x9F\x8E\xB6\xF0\x9F\x8E\xB6';", "\xF0\x9F\x8E\xB6\xF0\x9F\x8E\xB6.mp3"},
                  {"StreamTitle='A/\xF0\x9D\x84\x9E';", "A_\xF0\x9D\x84\x9E.mp3"}};
    Rig rig;
    rig.recorder->setRecording(true);
    rig.connect(1);
    for (const auto& t : titles) {
        const auto title = Player::shoutcastTitle(t.block);
        ASSERT_TRUE(title) << t.block;
        rig.meta.setTrackTitle(*title);
        if (rig.recorder->lastEvent() == RecorderObserver::NoWriter) rig.play();
        rig.raw(block(t.file[1]));
    }
    rig.stop();
    std::vector<std::string> files;
    for (const auto& t : titles) files.emplace_back(t.file);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(filesIn(rig.folder + "/Station"), files);
}

TEST(RecorderManager, BytesBeforeAConnectionsFirstTitleAreFiledUnderIt) {
    Rig rig;
    rig.recorder->setRecording(true);
    rig.title(u"Earlier"); // what the station sent before: at a run's start none, after a drop the old title
    for (const char* title : {"First", "Second"}) {
        SCOPED_TRACE(title);
        rig.connect(1);
        rig.raw(block('a'));
        rig.play();
        rig.raw(block('b'));
        EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{1})) << "no file before the title";
        rig.title(EString::fromUtf8(title).str());
        EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{2}));
        rig.raw(block('c'));
        rig.stop(); // the connection drops
        EXPECT_TRUE(sameBytes(rig.file(std::string("Station/") + title + ".mp3"), block('a') + block('b') + block('c')));
        rig.events.take();
    }
    EXPECT_EQ(filesIn(rig.folder + "/Station"), (std::vector<std::string>{"First.mp3", "Second.mp3"}));
}

TEST(RecorderManager, AConnectionThatSendsNoTitleIsFiledUnderTheCurrentName) {
    const std::string window(RecorderManager::kFirstTitleWindow, 'w');
    // Past the wait for a title the file opens with everything held; a stop before that still
    // leaves the bytes in a file.
    for (bool stopEarly : {false, true}) {
        SCOPED_TRACE(stopEarly ? "stopped early" : "past the wait");
        Rig rig;
        rig.recorder->setRecording(true);
        rig.connect(1);
        rig.play();
        rig.raw(stopEarly ? block('a') : window);
        EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{1}));
        if (!stopEarly) {
            rig.raw("x");
            EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{2}));
            rig.raw(block('b'));
        }
        rig.stop();
        EXPECT_EQ(rig.events.take(), (stopEarly ? std::vector<int32_t>{2, 0} : std::vector<int32_t>{0}));
        EXPECT_EQ(filesIn(rig.folder + "/Station"), (std::vector<std::string>{"untitled.mp3"}));
        EXPECT_TRUE(sameBytes(rig.file("Station/untitled.mp3"), stopEarly ? block('a') : window + "x" + block('b')));
    }
    // The same when the recorder goes while the stream still plays (the player shuts down so).
    {
        Rig rig;
        rig.recorder->setRecording(true);
        rig.connect(1);
        rig.play();
        rig.raw(block('a'));
        rig.endRecorder();
        EXPECT_TRUE(sameBytes(rig.file("Station/untitled.mp3"), block('a')));
    }
    // Not recording, a stop before the first title tells only that the writer is gone.
    Rig rig;
    rig.connect(1);
    rig.play();
    rig.raw(block('a'));
    rig.events.take();
    rig.stop();
    EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{0}));
}

TEST(RecorderManager, RecordingSwitchedOnMidTrackStartsAtTheTrackWithinTheLookBack) {
    struct Case {
        int32_t maxBuffer;
        std::string expected;
    } cases[] = {{10485760, block('s') + block('t') + block('u') + block('v')}, {524287, block('v')}};
    for (const Case& c : cases) {
        Rig rig;
        rig.settings.setInt(u"Recording/MaxBuffer", c.maxBuffer);
        rig.settings.readConfigurables();
        rig.connect(1);
        rig.play();
        rig.raw(block('s')); // before the connection's first title: part of it
        rig.title(u"Track");
        rig.raw(block('t'));
        rig.raw(block('u'));
        rig.events.take();
        rig.recorder->setRecording(true);
        EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{2}));
        rig.raw(block('v'));
        rig.recorder->setRecording(false);
        EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{1}));
        rig.raw(block('w'));
        rig.stop();
        EXPECT_TRUE(sameBytes(rig.file("Station/Track.mp3"), c.expected)) << c.maxBuffer;
    }
}

TEST(RecorderManager, SingleTrackModeEndsAtTheNextTitle) {
    Rig rig;
    rig.recorder->setSingleTrackMode(1);
    rig.connect(1);
    rig.play();
    rig.title(u"Wanted");
    rig.raw(block('x'));
    rig.recorder->setRecording(true);
    rig.raw(block('y'));
    rig.events.take();
    rig.title(u"Next");
    EXPECT_FALSE(rig.recorder->isRecording());
    EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{1}));
    rig.raw(block('z'));
    rig.stop();
    EXPECT_EQ(filesIn(rig.folder + "/Station"), (std::vector<std::string>{"Wanted.mp3"}));
    EXPECT_TRUE(sameBytes(rig.file("Station/Wanted.mp3"), block('x') + block('y')));
    // The mode is kept as 0 or 1 only.
    rig.recorder->writeConfig(rig.settings);
    EXPECT_EQ(rig.settings.getInt(u"Recording/RecMode"), 1);
    rig.recorder->setSingleTrackMode(7);
    rig.settings.setInt(u"Recording/RecMode", 0);
    rig.recorder->writeConfig(rig.settings);
    EXPECT_EQ(rig.settings.getInt(u"Recording/RecMode"), 0);
}

TEST(RecorderManager, SingleTrackModeArmedWhileStoppedRecordsTheFirstTrack) {
    Rig rig;
    rig.recorder->setSingleTrackMode(1);
    rig.title(u"Earlier");
    rig.recorder->setRecording(true);
    rig.connect(1);
    rig.raw(block('a'));
    rig.play();
    EXPECT_TRUE(rig.recorder->isRecording());
    rig.raw(block('b'));
    rig.title(u"Opening"); // the connection's first title: the track being recorded
    EXPECT_TRUE(rig.recorder->isRecording());
    rig.raw(block('c'));
    rig.title(u"Later");
    EXPECT_FALSE(rig.recorder->isRecording());
    rig.stop();
    EXPECT_EQ(filesIn(rig.folder + "/Station"), (std::vector<std::string>{"Opening.mp3"}));
    EXPECT_TRUE(sameBytes(rig.file("Station/Opening.mp3"), block('a') + block('b') + block('c')));
}

TEST(RecorderManager, WriterFollowsTheStreamType) {
    struct Case {
        int32_t type;
        bool lameEncode; // Ogg or AAC on request
        const char* extension;
        bool oggFraming = false;
    } cases[] = {{1, false, "mp3"}, {2, false, "ogg"}, {2, true, "mp3"}, {0, false, "ogg", true}, {0, true, "mp3", true},
                 {4, false, "aac"}, {4, true, "mp3"}, {7, false, "mp3"}, {0, false, "mp3"}};
    for (const Case& c : cases) {
        Rig rig;
        rig.settings.setBool(u"Recording/LameEncodeOgg", c.lameEncode);
        rig.settings.setBool(u"Recording/LameEncodeAac", c.lameEncode);
        rig.settings.readConfigurables();
        rig.recorder->setRecording(true);
        rig.meta.setOggFraming(c.oggFraming);
        rig.connect(c.type);
        rig.title(u"T");
        rig.play();
        rig.raw(vorbisHeaders(3) + oggAudio(3, 2, 3, 1000, 'o'));
        rig.pcm(sinePcm(44100, 2, 44100, 440));
        rig.stop();
        const std::string name = std::string("Station/T.") + c.extension;
        const std::string bytes = rig.file(name);
        ASSERT_FALSE(bytes.empty()) << c.type << " " << c.lameEncode;
        if (std::string(c.extension) != "mp3" || c.type == 1) {
            EXPECT_EQ(bytes.substr(0, 4), "OggS"); // the raw writers store what they were given
        } else {
            EXPECT_TRUE(isMpegSync(reinterpret_cast<const uint8_t*>(bytes.data()))) << c.type;
            const std::string pcm = ffmpegDecode(rig.folder + "/" + name, 44100, 2, DecodeFrom::File);
            EXPECT_NEAR(static_cast<double>(pcm.size()), 44100.0 * 4, 3 * 1152 * 4);
        }
    }
}

TEST(RecorderManager, FilesBeginWithAnId3v2TagOfTrackStationStreamAndDate) {
    const std::string mp3 = readFile(media("tag-tone.mp3", "-f lavfi -i sine=frequency=440:duration=2 -ac 2 -c:a libmp3lame "
                                                           "-b:a 128k -write_xing 0 -id3v2_version 0"));
    const std::string aac = readFile(media("tag-tone.aac", "-f lavfi -i sine=frequency=440:duration=2 -ac 2 -c:a aac -f adts"));
    ASSERT_FALSE(mp3.empty() || aac.empty());
    const struct {
        int32_t type;
        const std::string* raw;
        const char* extension;
        bool lame;
        const char16_t* track;
        const char* title;
        const char* artist;
    } cases[] = {{1, &mp3, "mp3", false, u"Artist - Song", "Song", "Artist"},
                 {4, &aac, "aac", false, u"Just a title", "Just a title", ""},
                 {4, &aac, "mp3", true, u"Band - Tune - Live", "Tune - Live", "Band"}};
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(today, sizeof today, "%Y-%m-%d", &local);
    for (const auto& c : cases) {
        Rig rig;
        rig.settings.setBool(u"Recording/WriteTags", true);
        rig.settings.setBool(u"Recording/LameEncodeAac", c.lame);
        rig.settings.readConfigurables();
        rig.recorder->setRecording(true);
        rig.connect(c.type);
        rig.meta.setTrackTitle(EString(c.track));
        rig.play();
        rig.raw(*c.raw);
        rig.pcm(sinePcm(44100, 2, 44100, 440));
        rig.stop();
        const std::string path = rig.recorder->currentFileName().toUtf8();
        ASSERT_EQ(path.substr(path.size() - 3), c.extension);
        const std::string bytes = readFile(path);
        ASSERT_GT(bytes.size(), 10u);
        EXPECT_EQ(bytes.substr(0, 4), std::string("ID3\x04", 4)) << c.extension;
        auto tags = probeTags(path);
        EXPECT_EQ(tags["TAG:title"], c.title) << c.extension;
        EXPECT_EQ(tags["TAG:artist"], c.artist) << c.extension;
        EXPECT_EQ(tags["TAG:album"], "Station") << c.extension;
        EXPECT_EQ(tags["TAG:date"], today) << c.extension;
        // FFmpeg does not show URL frames: the WXXX frame read from the bytes.
        const size_t link = bytes.find("WXXX");
        ASSERT_NE(link, std::string::npos) << c.extension;
        const std::string stream("Stream\0http://127.0.0.1/stream", 30);
        EXPECT_EQ(bytes.find(stream, link), link + 11) << c.extension; // id, size, flags, encoding
        if (!c.lame) { // after the tag, the stream as received
            const size_t tagSize = 10 + (size_t(bytes[6]) << 21 | size_t(bytes[7]) << 14 | size_t(bytes[8]) << 7 | size_t(bytes[9]));
            EXPECT_TRUE(sameBytes(bytes.substr(tagSize), *c.raw)) << c.extension;
        }
    }
    // Without tags a file is the stream alone.
    Rig rig;
    rig.recorder->setRecording(true);
    rig.connect(1);
    rig.play();
    rig.raw(mp3);
    rig.stop();
    EXPECT_TRUE(sameBytes(rig.file("Station/untitled.mp3"), mp3));
}

TEST(RecorderManager, AReconnectInTheMiddleOfATrackContinuesItsFile) {
    // The same station and title after the stream came back: the same file, for every writer.
    const std::string ogg = vorbisHeaders(7) + oggAudio(7, 2, 4, 1000, 'o');
    const struct {
        int32_t type;
        std::string first, second;
        const char* file;
    } cases[] = {{1, block('a'), block('b'), "Station/Song.mp3"}, {2, ogg, ogg, "Station/Song.ogg"}};
    for (const auto& c : cases) {
        Rig rig;
        rig.recorder->setRecording(true);
        rig.connect(c.type);
        rig.title(u"Song");
        rig.play();
        rig.raw(c.first);
        rig.stop(); // the stream dropped
        rig.connect(c.type);
        rig.raw(c.second.substr(0, 100)); // while connecting
        rig.play();
        rig.raw(c.second.substr(100));
        rig.stop();
        EXPECT_EQ(filesIn(rig.folder + "/Station").size(), 1u) << c.file;
        EXPECT_TRUE(sameBytes(rig.file(c.file), c.first + c.second)) << c.file;
    }
    // Another title after the reconnect is another track.
    Rig rig;
    rig.recorder->setRecording(true);
    rig.connect(1);
    rig.title(u"Song");
    rig.play();
    rig.raw(block('a'));
    rig.stop();
    rig.title(u"Next");
    rig.connect(1);
    rig.play();
    rig.raw(block('b'));
    rig.stop();
    EXPECT_EQ(filesIn(rig.folder + "/Station"), (std::vector<std::string>{"Next.mp3", "Song.mp3"}));
}

TEST(RecorderManager, WithoutSplittingOnePlayIsOneFileNamedAndTaggedByItsStart) {
    Rig rig;
    rig.settings.setBool(u"Recording/SplitTracks", false);
    rig.settings.setBool(u"Recording/WriteTags", true);
    rig.settings.readConfigurables();
    rig.recorder->setRecording(true);
    rig.connect(1);
    rig.title(u"Opening - Song");
    rig.play();
    const std::string mp3 = readFile(media("tag-tone.mp3", "-f lavfi -i sine=frequency=440:duration=2 -ac 2 -c:a libmp3lame "
                                                           "-b:a 128k -write_xing 0 -id3v2_version 0"));
    rig.raw(mp3.substr(0, 10000));
    for (const char16_t* title : {u"Second", u"Third"}) {
        rig.title(title);
        EXPECT_EQ(rig.recorder->currentFileName().toUtf8(), rig.folder + "/Station/Opening - Song.mp3");
    }
    rig.raw(mp3.substr(10000));
    rig.stop();
    EXPECT_EQ(filesIn(rig.folder + "/Station"), (std::vector<std::string>{"Opening - Song.mp3"}));
    const std::string path = rig.folder + "/Station/Opening - Song.mp3";
    auto tags = probeTags(path);
    EXPECT_EQ(tags["TAG:title"], "Song");
    EXPECT_EQ(tags["TAG:artist"], "Opening");
    EXPECT_NEAR(static_cast<double>(ffmpegDecode(path, 44100, 2, DecodeFrom::File).size()) / (44100 * 4), 2.0, 0.1);
}

TEST(RecorderManager, WithoutTheEncoderLibraryNothingCanBeRecorded) {
    Rig rig(u"libmp3lame-not-installed.so.0");
    rig.recorder->setRecording(true);
    rig.connect(7); // MPEG Layer II
    rig.title(u"T");
    rig.play();
    EXPECT_FALSE(rig.recorder->canRecord());
    EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{1}));
    rig.raw(block('a'));
    rig.pcm(sinePcm(44100, 2, 44100, 440));
    rig.stop();
    EXPECT_TRUE(filesIn(rig.folder).empty());
    // An MP3 stream needs no encoder.
    rig.connect(1);
    rig.play();
    EXPECT_TRUE(rig.recorder->canRecord());
}

TEST(RecorderManager, WhileNotRecordingTheStreamDetailsShowWithinAboutASecond) {
    Rig rig;
    rig.connect(1, 24000, 2);
    rig.play();
    // Bytes for the look-back gather before they go to the writer, a stream's first ones briefly.
    rig.raw(mpegFrames(2, 1, 8, 192, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    rig.raw(mpegFrames(2, 1, 8, 192, 10));
    EXPECT_TRUE(testsupport::waitUntil([&] { return rig.meta.bitrate() == 64; }, 5000));
    rig.stop();
}

TEST(RecorderManager, MpegStreamDetailsReachTheMetadata) {
    Rig rig;
    rig.connect(1, 24000, 2);
    rig.play();
    rig.raw(mpegFrames(2, 1, 8, 192, 200)); // MPEG-2 Layer III, 64 kbit/s
    rig.recorder->flush();
    EXPECT_EQ(rig.meta.bitrate(), 64);
    EXPECT_EQ(rig.meta.streamType(), 10);
    rig.stop();
    // The refined type still means MP3 at the next start: stored as received.
    rig.recorder->setRecording(true);
    rig.connect(10, 24000, 2);
    rig.play();
    rig.raw(mpegFrames(2, 1, 8, 192, 10));
    rig.stop();
    EXPECT_FALSE(rig.file("Station/untitled.mp3").empty());
}

TEST(RecorderManager, FolderThatCannotBeMadeEndsTheRecordingWithAFailure) {
    Rig rig;
    writeFile(rig.folder + "/Station", "a file where the folder should be");
    rig.recorder->setRecording(true);
    rig.connect(1);
    rig.title(u"Lost");
    rig.play();
    rig.recorder->flush();
    EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_FALSE(rig.recorder->isRecording());
    const WriteFailure failure = rig.recorder->lastFailure();
    EXPECT_EQ(failure.reason.toUtf8(), "Not a directory");
    EXPECT_EQ(failure.file.toUtf8(), rig.folder + "/Station/Lost.mp3");
    rig.raw(block('a'));
    // Switched on again once the folder can be made, it records.
    ::unlink((rig.folder + "/Station").c_str());
    rig.recorder->setRecording(true);
    rig.raw(block('b'));
    rig.stop();
    EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{2, 0}));
    EXPECT_TRUE(sameBytes(rig.file("Station/Lost.mp3"), block('a') + block('b')));
}

TEST(RecorderManager, NewPatternAppliesFromTheNextFileWithoutCuttingTheTrack) {
    Rig rig;
    rig.recorder->setRecording(true);
    rig.connect(1);
    rig.title(u"Song");
    rig.play();
    rig.raw(block('a'));
    rig.settings.setString(u"Recording/FilePattern", u"%date% %track%");
    rig.settings.setString(u"Recording/DateFormat", u"day");
    rig.settings.readConfigurables();
    rig.raw(block('b'));
    rig.title(u"Next");
    rig.raw(block('c'));
    rig.stop();
    EXPECT_TRUE(sameBytes(rig.file("Station/Song.mp3"), block('a') + block('b')));
    EXPECT_TRUE(sameBytes(rig.file("day Next.mp3"), block('c')));
}

// Data, titles and the switch from their own threads: every byte arrives in exactly one file.
TEST(RecorderManager, ThreadsShareTheRecorderSafely) {
    Rig rig;
    rig.recorder->setRecording(true);
    rig.connect(1);
    rig.play();
    std::atomic<bool> done{false};
    std::string sent;
    std::thread download([&] {
        for (int i = 0; i < 400; ++i) {
            const std::string piece = block(static_cast<char>('a' + i % 26), 997);
            rig.raw(piece);
            sent += piece;
        }
        done = true;
    });
    std::thread playback([&] {
        const std::string pcm = silencePcm(2, 1152);
        while (!done) rig.recorder->parseDecoded(pcm.data(), pcm.size());
    });
    std::thread front([&] {
        while (!done) {
            (void)rig.recorder->canRecord();
            (void)rig.recorder->currentFileName();
            rig.recorder->setSingleTrackMode(0);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 30; ++i) rig.title(EString::fromInt(i).str());
    download.join();
    playback.join();
    front.join();
    rig.stop();
    std::string recorded;
    for (int i = 0; i < 30; ++i)
        recorded += rig.file("Station/" + std::to_string(i) + ".mp3");
    EXPECT_TRUE(sameBytes(rig.file("Station/untitled.mp3") + recorded, sent));
}

// An AAC or MPEG Layer II stream (type 0: the engine names no type for Layer II) is encoded to
// MP3 at the bit rate of the settings, mono or joint stereo as the source, and a title change
// cuts it into two files that play back to back.
TEST(RecorderManager, StreamsNotStoredAsReceivedAreEncodedToMp3) {
    constexpr int kFrame = 1152;
    struct Case {
        const char* name;
        const char* codec;
        int32_t type;
        int channels;
        int32_t requested, used;
    } cases[] = {
        {"AAC stereo", "-c:a aac -b:a 128k -f adts", 4, 2, 96, 96},
        {"AAC mono", "-c:a aac -b:a 64k -f adts", 4, 1, 192, 192},
        {"Layer II stereo", "-c:a mp2 -b:a 192k -f mp2", 0, 2, 200, 192},
        {"Layer II mono", "-c:a mp2 -b:a 96k -f mp2", 0, 1, 100, 96},
    };
    for (const Case& c : cases) {
        const std::string source = toneSource(std::string("tone ") + c.name, c.codec, c.channels);
        ASSERT_FALSE(source.empty()) << c.name;
        const std::string pcm = ffmpegDecode(source, 44100, c.channels, DecodeFrom::Pipe);
        const size_t sampleBytes = 2 * static_cast<size_t>(c.channels);
        const long samples = static_cast<long>(pcm.size() / sampleBytes);
        const long cut = 44100 + 12345; // not on a frame
        ASSERT_GT(samples, cut + 44100) << c.name;
        Rig rig;
        rig.settings.setInt(u"Recording/LameBitrate", c.requested);
        rig.settings.setBool(u"Recording/LameEncodeAac", true);
        rig.settings.readConfigurables();
        rig.recorder->setRecording(true);
        rig.connect(c.type, 44100, static_cast<uint32_t>(c.channels));
        rig.title(u"One");
        rig.play();
        ASSERT_TRUE(rig.recorder->canRecord()) << c.name;
        rig.raw(readFile(source));
        rig.pcm(pcm.substr(0, static_cast<size_t>(cut) * sampleBytes));
        rig.title(u"Two");
        rig.pcm(pcm.substr(static_cast<size_t>(cut) * sampleBytes));
        rig.stop();
        EXPECT_EQ(filesIn(rig.folder + "/Station"), (std::vector<std::string>{"One.mp3", "Two.mp3"})) << c.name;
        const std::string one = rig.folder + "/Station/One.mp3";
        const std::string two = rig.folder + "/Station/Two.mp3";
        expectMp3(one, c.used, c.channels);
        expectMp3(two, c.used, c.channels);
        // The first file ends at the frame nearest the cut. Together the files are the whole
        // stream behind the encoder's delay of 576 samples, and libmp3lame pads the end to a
        // whole frame with at least 576 samples.
        const long first = decodedSamples(one, c.channels);
        const long total = first + decodedSamples(two, c.channels);
        EXPECT_LE(std::labs(first - (cut + kLameDelay)), kFrame / 2) << c.name;
        EXPECT_EQ(total % kFrame, 0) << c.name;
        EXPECT_GE(total, samples + 576 + 576) << c.name;
        EXPECT_LT(total, samples + 576 + 576 + kFrame) << c.name;
    }
}

// Recording/LameContinuous and Recording/LameBitrate reach a writer made after them and one that
// already exists (from the next stream on).
TEST(RecorderManager, EncoderSettingsReachTheWriter) {
    constexpr int kFrame = 1152;
    struct Case {
        bool continuous;
        int32_t requested, used;
        bool writerExists;
    } cases[] = {{false, 96, 96, false}, {true, 192, 192, false}, {true, 64, 64, true}, {false, 300, 320, true}};
    const std::string second = sinePcm(44100, 2, 44100, 440);
    for (const Case& c : cases) {
        Rig rig;
        if (c.writerExists) {
            rig.connect(0);
            rig.play();
            rig.stop();
        }
        rig.settings.setBool(u"Recording/LameContinuous", c.continuous);
        rig.settings.setInt(u"Recording/LameBitrate", c.requested);
        rig.settings.readConfigurables();
        rig.connect(0);
        rig.title(u"Track");
        rig.play();
        rig.pcm(second); // before the switch: kept only by continuous encoding
        rig.recorder->setRecording(true);
        rig.pcm(second);
        rig.stop();
        const std::string file = rig.folder + "/Station/Track.mp3";
        expectMp3(file, c.used, 2);
        const long expected = (c.continuous ? 2 : 1) * 44100 + kLameDelay;
        EXPECT_NEAR(decodedSamples(file, 2), expected, 2 * kFrame) << c.continuous << " " << c.writerExists;
    }
}

TEST(RecordingFailures, FullDiskEndsTheFileWhereItFilledAndSwitchesRecordingOff) {
    const std::string disk = freshFolder("disk");
    TmpfsMount mount(disk, 64 * 1024);
    if (!mount.isMounted()) GTEST_SKIP() << mount.error();
    Rig rig;
    rig.recordInto(disk);
    rig.recorder->setRecording(true);
    rig.connect(1);
    rig.title(u"One");
    rig.play();
    rig.raw(block('a', 30000));
    rig.title(u"Two");
    for (char fill : {'b', 'c', 'd'}) rig.raw(block(fill, 20000)); // more than the disk holds
    rig.recorder->flush();
    EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{1, 2, 2, 3}));
    EXPECT_FALSE(rig.recorder->isRecording());
    EXPECT_EQ(rig.recorder->lastFailure().reason.toUtf8(), "No space left on device");
    EXPECT_EQ(rig.recorder->lastFailure().file.toUtf8(), disk + "/Station/Two.mp3");
    rig.raw(block('e', 20000));
    rig.stop();
    // The first file is whole; the second holds what fitted, in order.
    EXPECT_TRUE(sameBytes(rig.file("Station/One.mp3"), block('a', 30000)));
    const std::string two = rig.file("Station/Two.mp3");
    EXPECT_GT(two.size(), 0u);
    EXPECT_LT(two.size(), 60000u);
    EXPECT_TRUE(sameBytes(two, (block('b', 20000) + block('c', 20000) + block('d', 20000)).substr(0, two.size())));
    EXPECT_EQ(filesIn(disk + "/Station"), (std::vector<std::string>{"One.mp3", "Two.mp3"}));
}

TEST(RecordingFailures, FullOrReadOnlyDiskAtOpenLeavesNoFileAndSaysSo) {
    const struct {
        bool readOnly;
        const char* reason;
    } cases[] = {{false, "No space left on device"}, {true, "Read-only file system"}};
    for (const auto& c : cases) {
        const std::string disk = freshFolder("disk");
        TmpfsMount mount(disk, 64 * 1024, c.readOnly);
        if (!mount.isMounted()) GTEST_SKIP() << mount.error();
        if (!c.readOnly) {
            ASSERT_EQ(::mkdir((disk + "/Station").c_str(), 0700), 0);
            writeFile(disk + "/filler", std::string(64 * 1024, 'x')); // as much as fits
        }
        Rig rig;
        rig.recordInto(disk);
        rig.recorder->setRecording(true);
        rig.connect(1);
        rig.title(u"Song"); // the connection's own title: the file opens at once
        rig.play();
        rig.raw(block('a'));
        rig.recorder->flush();
        EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{1, 2, 3})) << c.reason;
        EXPECT_FALSE(rig.recorder->isRecording());
        EXPECT_EQ(rig.recorder->lastFailure().reason.toUtf8(), c.reason);
        EXPECT_EQ(rig.recorder->lastFailure().file.toUtf8(), disk + "/Station/Song.mp3");
        rig.stop();
        EXPECT_TRUE(filesIn(disk + "/Station").empty()) << c.reason;
    }
}

TEST(RecordingFailures, FilesThatGetNoByteAreRemoved) {
    Rig rig;
    rig.connect(1);
    rig.title(u"Song");
    rig.play();
    rig.recorder->setRecording(true); // the look-back is empty: nothing yet
    rig.recorder->setRecording(false);
    rig.recorder->setRecording(true);
    rig.stop();
    EXPECT_TRUE(filesIn(rig.folder + "/Station").empty());
    EXPECT_EQ(rig.recorder->lastFailure().file.toUtf8(), "");
}

namespace {

// A writer thread that waits for the gate whenever the test holds it.
RecorderWriterOptions heldWriter(std::mutex& gate, size_t queueLimit = RecorderWriterOptions{}.queueLimit) {
    RecorderWriterOptions options;
    options.queueLimit = queueLimit;
    options.beforeEachWrite = [&gate] { std::lock_guard wait(gate); };
    return options;
}

// Starts recording "Song", then holds the writer thread at the gate.
void recordSong(Rig& rig, std::mutex& gate) {
    rig.recorder->setRecording(true);
    rig.connect(1);
    rig.title(u"Song");
    rig.play();
    rig.recorder->flush();
    gate.lock();
}

} // namespace

TEST(RecordingFailures, SlowWritesDoNotHoldUpTheFeeds) {
    // The writer thread is held as by a disk that does not answer: every feed still returns, and
    // the file gets everything once the disk is back.
    std::mutex gate;
    Rig rig(LameWriter::kDefaultLibrary, heldWriter(gate));
    recordSong(rig, gate);
    std::string fed;
    for (int i = 0; i < 50; ++i) {
        const std::string piece = block(static_cast<char>('A' + i), 4096);
        rig.raw(piece);
        rig.pcm(piece);
        fed += piece;
    }
    gate.unlock(); // reached only because no feed waited for the writer
    rig.stop();
    EXPECT_TRUE(sameBytes(rig.file("Station/Song.mp3"), fed));
}

TEST(RecordingFailures, AFullQueueEndsTheFileWithAFailure) {
    std::mutex gate;
    Rig rig(LameWriter::kDefaultLibrary, heldWriter(gate, 100000));
    recordSong(rig, gate);
    for (int i = 0; i < 8; ++i) rig.raw(block(static_cast<char>('a' + i)));
    gate.unlock();
    rig.recorder->flush();
    EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_FALSE(rig.recorder->isRecording());
    EXPECT_EQ(rig.recorder->lastFailure().reason.toUtf8(), "Writing fell behind the stream");
    rig.stop();
    // The five blocks that were queued before the queue filled, and nothing after a gap.
    std::string queued;
    for (int i = 0; i < 5; ++i) queued += block(static_cast<char>('a' + i));
    EXPECT_TRUE(sameBytes(rig.file("Station/Song.mp3"), queued));
}
