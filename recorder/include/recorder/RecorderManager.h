#pragma once
// Decides what is written to disk and when. For every stream that starts playing it picks one
// writer by stream type (MP3 and Ogg Vorbis as received, everything else re-encoded to MP3), feeds
// it the stream's raw bytes and decoded PCM, and while recording is switched on has it write into a
// file named from the current station and track; every station or track change begins a new file.
//
// Threads and locks:
// - parseRaw: the engine's download thread; parseDecoded: its playback thread.
// - onStateChanged: the player's worker or an engine thread, with the adapter's and player's state
//   locks held.
// - metaChanged: the thread that changed the metadata, with MetaManager's lock held.
// - setRecording, setSingleTrackMode and the queries: the front end's thread (any thread is safe).
// - readConfig / writeConfig: whichever thread loads or saves the settings, with the store's lock
//   held. The settings are read there and only there, so no other path takes the store's lock.
// Lock order: settings store -> MetaManager -> writer lock -> state lock. Metadata setters are
// called with no recorder lock held. Observers are told after every recorder lock but the
// observer-list lock is released.

#include <atomic>
#include <memory>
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

class MetaManager;
class Mp3Writer;
class OggWriter;
class StreamWriterInterface;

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
                    const fennet::EString& lameLibrary = LameWriter::kDefaultLibrary);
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
    // The full path the next (or current) file gets.
    fennet::EString currentFileName() const;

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
    StreamWriterInterface* chooseWriter(int32_t streamType, const Settings& settings);
    void refreshTitles();
    void namesChanged();
    void renewFileName();
    void applySwitch();
    void publishFormat(int32_t bitrate, int32_t kind);
    void send(int32_t event);

    fennet::EConfig& settings_;
    MetaManager& meta_;
    const fennet::EString lameLibrary_;

    // Writers, the current one and the pre-record buffer: under writerLock_.
    fennet::ECriticalSection writerLock_;
    std::unique_ptr<Mp3Writer> mp3_;
    std::unique_ptr<OggWriter> ogg_;
    std::unique_ptr<LameWriter> lame_;
    StreamWriterInterface* current_ = nullptr;
    fennet::EBuffer preRecord_;
    std::atomic<Player::State> lastState_{Player::Stopped}; // changed under writerLock_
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
    fennet::EString currentFileName_;
    bool newFilePending_ = false;

    std::atomic<bool> recording_{false};
    std::atomic<bool> writerReady_{false};
    std::atomic<int32_t> singleTrackMode_{0};
    std::atomic<int32_t> lastEvent_{RecorderObserver::NoWriter};

    fennet::EObserverList<RecorderObserver> observers_;
};
