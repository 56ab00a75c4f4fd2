#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <mutex>
#include <thread>

#include "RecorderTestSupport.h"
#include "core/RavluneCore.h"
#include "meta/MetaManager.h"
#include "player/StateView.h"
#include "recorder/MpegHeader.h"
#include "recorder/RecorderManager.h"
#include "support/SameBytes.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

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
    explicit Rig(const std::u16string& lameLibrary = LameWriter::kDefaultLibrary) {
        RavluneCore::setDefaults(settings);
        settings.setString(u"Recording/Path", EString::fromUtf8(folder));
        meta.newStation(u"http://127.0.0.1/stream", u"Station", u"");
        recorder = std::make_unique<RecorderManager>(settings, meta, EString(lameLibrary));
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
        bool lameEncodeOgg;
        const char* extension;
    } cases[] = {{1, false, "mp3"}, {2, false, "ogg"}, {2, true, "mp3"}, {4, false, "mp3"}, {7, false, "mp3"}};
    for (const Case& c : cases) {
        Rig rig;
        rig.settings.setBool(u"Recording/LameEncodeOgg", c.lameEncodeOgg);
        rig.settings.readConfigurables();
        rig.recorder->setRecording(true);
        rig.connect(c.type);
        rig.title(u"T");
        rig.play();
        rig.raw(vorbisHeaders(3) + oggAudio(3, 2, 3, 1000, 'o'));
        rig.pcm(sinePcm(44100, 2, 44100, 440));
        rig.stop();
        const std::string name = std::string("Station/T.") + c.extension;
        const std::string bytes = rig.file(name);
        ASSERT_FALSE(bytes.empty()) << c.type << " " << c.lameEncodeOgg;
        if (std::string(c.extension) == "ogg") {
            EXPECT_EQ(bytes.substr(0, 4), "OggS");
        } else if (c.type == 1) {
            EXPECT_EQ(bytes.substr(0, 4), "OggS"); // the MP3 writer stores what it was given
        } else {
            EXPECT_TRUE(isMpegSync(reinterpret_cast<const uint8_t*>(bytes.data()))) << c.type;
            const std::string pcm = ffmpegDecode(rig.folder + "/" + name, 44100, 2, DecodeFrom::File);
            EXPECT_NEAR(static_cast<double>(pcm.size()), 44100.0 * 4, 3 * 1152 * 4);
        }
    }
}

TEST(RecorderManager, WithoutTheEncoderLibraryNothingCanBeRecorded) {
    Rig rig(u"libmp3lame-not-installed.so.0");
    rig.recorder->setRecording(true);
    rig.connect(4); // AAC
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

TEST(RecorderManager, MpegStreamDetailsReachTheMetadata) {
    Rig rig;
    rig.connect(1, 24000, 2);
    rig.play();
    rig.raw(mpegFrames(2, 1, 8, 192, 200)); // MPEG-2 Layer III, 64 kbit/s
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

TEST(RecorderManager, FolderThatCannotBeMadeIsNoRecording) {
    Rig rig;
    writeFile(rig.folder + "/Station", "a file where the folder should be");
    rig.recorder->setRecording(true);
    rig.connect(1);
    rig.title(u"Lost");
    rig.play();
    EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{1, 1}));
    rig.raw(block('a'));
    // The next title tries again; what came before it belonged to the track that was lost.
    ::unlink((rig.folder + "/Station").c_str());
    rig.title(u"Song");
    EXPECT_EQ(rig.events.take(), (std::vector<int32_t>{2}));
    rig.raw(block('b'));
    rig.stop();
    EXPECT_TRUE(sameBytes(rig.file("Station/Song.mp3"), block('b')));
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
            rig.connect(4);
            rig.play();
            rig.stop();
        }
        rig.settings.setBool(u"Recording/LameContinuous", c.continuous);
        rig.settings.setInt(u"Recording/LameBitrate", c.requested);
        rig.settings.readConfigurables();
        rig.connect(4);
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
