#pragma once
// Decides what is written to disk and when. For every stream that starts playing it picks one
// writer by stream type (MP3, Ogg and AAC in ADTS as received, everything else re-encoded to MP3;
// Ogg and AAC on request re-encoded too), feeds
// it the stream's raw bytes and decoded PCM, and while recording is switched on has it write into a
// file named from the current station and track; every station or track change begins a new file.
//
// The writers run on the recorder's own writer thread: the feeds, title changes and the switch
// only queue their work there, in the order they arrive, so the engine's threads never wait for
// a disk. The queue is bounded (queueLimit bytes of data); a feed that would pass the bound ends
// the recording with a failure instead of waiting. A stream's start and stop wait until the
// queued work is done, so a stopped stream's files are complete when Stopped has been handled.
//
// Threads and locks:
// - parseRaw and parseDecoded: the thread that reads the engine's stream buffer (its playback
//   thread; at the end of a stream, the thread that ends it). Short: data is only queued.
// - onStateChanged: the player's worker or an engine thread, with the adapter's and player's state
//   locks held.
// - metaChanged: the thread that changed the metadata, with MetaManager's lock held.
// - setRecording, setSingleTrackMode and the queries: the front end's thread (any thread is safe).
// - readConfig / writeConfig: whichever thread loads or saves the settings, with the store's lock
//   held. The settings are read there and only there, so no other path takes the store's lock.
// - the writer thread runs every writer call (under writerLock_), publishes the writer's bit-rate
//   and type estimates to MetaManager and tells the observers of a failure; it takes no lock of
//   the engine or the settings.
// Lock order: settings store -> MetaManager -> event lock -> feed lock -> writer lock -> state
// lock. Metadata setters are called with no recorder lock held. Observers are told with the event
// lock held (so that events keep their order) and no other recorder lock.

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fennet/EBuffer.h"
#include "fennet/EConfig.h"
#include "fennet/ECriticalSection.h"
#include "fennet/EObserverList.h"
#include "meta/MetaObserver.h"
#include "player/PlayerTypes.h"
#include "player/StreamParser.h"
#include "recorder/LameWriter.h"
#include "recorder/RecorderObserver.h"
#include "recorder/RecordingNamer.h"

class AacWriter;
class MetaManager;
class Mp3Writer;
class OggWriter;
class StreamWriterInterface;
class WriterThread;

// How the recorder's writer thread works.
struct RecorderWriterOptions {
    // Data waiting for the writer thread: about 25 s of 16-bit stereo PCM at 44.1 kHz, minutes of
    // a raw stream.
    size_t queueLimit = 4 * 1024 * 1024;
    // Runs on the writer thread before each piece of work (tests: a slow disk).
    std::function<void()> beforeEachWrite;
};

class RecorderManager : public fennet::EConfigurable,
                        public Player::StateObserver,
                        public Player::StreamParser,
                        public MetaObserver {
public:
    static constexpr size_t kPreRecordLimit = 0x100000; // outside Connecting
    static constexpr int32_t kMaxBitrate = 511;         // reportable range 1 to 511 kbit/s
    // A new connection's first bytes wait this long for the first title the connection sends, so
    // that they are filed under it. Servers send the current title in the first metadata block,
    // one interval after the start; the interval itself is not known here, and the usual ones
    // (8192, 16000, 32768 bytes) lie below this.
    static constexpr size_t kFirstTitleWindow = 0x10000;

    // Registers with the metadata manager and the settings store and reads the settings. Both must
    // outlive the recorder. lameLibrary names the MP3 encoder library (tests name a missing one).
    RecorderManager(fennet::EConfig& settings, MetaManager& meta,
                    const fennet::EString& lameLibrary = LameWriter::kDefaultLibrary,
                    RecorderWriterOptions writerOptions = {});
    ~RecorderManager() override;
    RecorderManager(const RecorderManager&) = delete;
    RecorderManager& operator=(const RecorderManager&) = delete;

    // The current stream has a writer that accepts data.
    bool canRecord() const { return writerReady_.load(); }
    bool isRecording() const { return recording_.load(); }
    // Switching on while nothing plays only marks a file as pending: it opens when a stream plays.
    void setRecording(bool on);
    // 1 is on; any other value acts as off and is not saved.
    int32_t singleTrackMode() const { return singleTrackMode_.load(); }
    void setSingleTrackMode(int32_t mode) { singleTrackMode_.store(mode); }
    int32_t lastEvent() const { return lastEvent_.load(); }
    // The full path the next file gets (while one is pending), else that of the file being or
    // last written. Looks at the recording folder: the front end's thread.
    fennet::EString currentFileName() const;
    // Why and where writing failed, as of the last Failed event; empty before any.
    WriteFailure lastFailure() const;
    // Waits until everything fed so far has been handled by the writer thread. Not from an
    // observer of the recorder's Failed event (that runs on the writer thread).
    void flush();

    // Not owned; events arrive in registration order. An observer removes itself before it dies.
    // Any thread, also from inside recorderChanged (fennet::EObserverList).
    void addObserver(RecorderObserver* observer);
    void removeObserver(RecorderObserver* observer);

    void readConfig(fennet::EConfig& config) override;
    void writeConfig(fennet::EConfig& config) override;
    void onStateChanged(Player::State state) override;
    void parseDecoded(const void* data, size_t length) override;
    void parseRaw(const void* data, size_t length) override;
    void metaChanged(int32_t event) override;

private:
    struct Settings {
        uint32_t maxBuffer = 0;
        bool lameEncodeOgg = false;
        bool lameEncodeAac = false;
        bool writeTags = true;
        bool splitTracks = true;
        bool lameContinuous = false;
        int32_t lameBitrate = LameWriter::kDefaultBitrate;
    };

    void startWriter();
    void stopWriter();
    // Counts a block of a connection that waits for its first title; true when the block ends the
    // wait, so the held file is to be opened before the block is written.
    bool endsFirstTitleWait(size_t length);
    // A connection that ends before its first title still leaves its bytes in a file.
    void openHeldFile();
    StreamWriterInterface* chooseWriter(int32_t streamType, bool oggFraming, const Settings& settings);
    void refreshTitles();
    void namesChanged();
    void renewFileName();
    // At a stream's start: recording goes on in the last file when the stream is the same track
    // of the same station (a reconnect). False when a new file begins.
    bool resumeLastFile();
    void applySwitch();
    void publishFormat(int32_t bitrate, int32_t kind);
    void send(int32_t event);

    // Feeds: queue the work for the current writer (feed lock held).
    // Work on the current writer; it may report a failure of its own besides the writer's.
    using WriterWork = std::function<void(StreamWriterInterface&, WriteFailure&)>;
    // rawData: the work feeds raw bytes, after which the writer's estimates are published. What
    // is kept for the look-back goes first.
    void feed(WriterWork work, size_t bytes, bool rawData = false);
    void queue(WriterWork work, size_t bytes, bool rawData, bool gathered);
    // While nothing is recorded the raw bytes only keep the writer's look-back: they gather here
    // and go to the writer thread in runs instead of one job per block, the first a second after
    // the stream starts (it brings the stream's bit rate), then every few seconds.
    void keepForLookBack(const void* data, size_t length);
    void handOverKept();
    // Writer thread: runs one piece of work on a writer and handles what failed in it.
    void runOnWriter(StreamWriterInterface& writer, const WriterWork& work, bool rawData);
    void queueFailed(const fennet::EString& reason);
    void recordingFailed(WriteFailure failure);

    fennet::EConfig& settings_;
    MetaManager& meta_;
    const fennet::EString lameLibrary_;

    // Writers: under writerLock_, created by the start of a stream and kept to the end.
    fennet::ECriticalSection writerLock_;
    std::unique_ptr<Mp3Writer> mp3_;
    std::unique_ptr<OggWriter> ogg_;
    std::unique_ptr<AacWriter> aac_;
    std::unique_ptr<LameWriter> lame_;
    // Writer thread only: the stream's bit rate and kind are read from its writer once a second,
    // not for every block.
    std::chrono::steady_clock::time_point nextFormatCheck_{};

    // Where the feeds go: under feedLock_, which is held while work is queued so that the writer
    // thread sees it in the order it was fed.
    fennet::ECriticalSection feedLock_;
    StreamWriterInterface* current_ = nullptr;
    bool pcmWanted_ = false; // the current writer encodes PCM
    fennet::EBuffer preRecord_;
    bool behind_ = false;    // the queue overflowed: feeds are dropped until the failure is told
    std::string kept_;       // raw bytes for the look-back, not yet queued
    std::chrono::steady_clock::time_point keptDue_{};
    bool keptFirstRun_ = true; // the stream's first run is still to go
    std::atomic<Player::State> lastState_{Player::Stopped}; // changed under feedLock_
    // The playing connection has not sent its first title yet: no file is opened, the writer holds
    // its bytes, and the first title is no track change. Bytes of the connection so far. A title
    // that came while connecting is the connection's own (read from its headers or tags).
    bool awaitingFirstTitle_ = false;
    size_t connectionBytes_ = 0;
    bool titleWhileConnecting_ = false;

    // Naming, the settings read and the titles last seen: under stateLock_ (a leaf lock).
    mutable fennet::ECriticalSection stateLock_;
    RecordingNamer namer_;
    Settings cached_;
    fennet::EString station_;
    fennet::EString track_;
    fennet::EString source_;
    fennet::EString currentFileName_; // the file last opened, named on the writer thread
    bool newFilePending_ = false;
    struct NextFile {
        fennet::EString station, track; // what the file's name and tag are made of
        std::time_t at = 0;              // for the time placeholders and the tag's date
        bool resume = false;             // the last file goes on (a reconnect)
        fennet::EString resumePath;
    } next_; // valid while newFilePending_
    struct LastFile {
        fennet::EString path, station, track; // the last file opened and what it began with
    } lastFile_;
    WriteFailure lastFailure_;

    std::atomic<bool> recording_{false};
    std::atomic<bool> writerReady_{false};
    std::atomic<int32_t> singleTrackMode_{0};
    std::atomic<int32_t> lastEvent_{RecorderObserver::NoWriter};
    // Counts failures; a file queued to open before one is not opened after it.
    std::atomic<uint64_t> failures_{0};

    // Held while an event is told: events reach the observers in the order of the work they
    // tell of, also when the writer thread tells one.
    fennet::ECriticalSection eventLock_;
    fennet::EObserverList<RecorderObserver> observers_;

    // Last: ends (after running what is queued) before anything its work uses goes.
    std::unique_ptr<WriterThread> writerThread_;
};
