#pragma once
// The audio adapter over a stream source and an audio output: device selection, the output
// splitter, tags, the stall/resume/end events, fade-out, volume, level and the error texts.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fennet/EConfig.h"
#include "fennet/ECriticalSection.h"
#include "fennet/EThreadedEventHandler.h"
#include "player/AdapterInterface.h"
#include "player/audio/AudioOutput.h"
#include "player/audio/DeviceEntry.h"
#include "player/audio/OutputSplitter.h"
#include "player/audio/StreamSource.h"
#include "player/audio/StreamTagReader.h"

class MetaManager;

namespace Player {

class AudioAdapter;

// The adapter's own event thread: output stalls, resumes and ends are handed to it from the
// playback threads. An end of stream publishes Stopped from here, so the player manager's
// reconnect (which calls play) runs on this thread.
class EngineEventThread : public fennet::EThreadedEventHandler {
public:
    explicit EngineEventThread(AudioAdapter& owner) : owner_(owner) {}
    bool begin() { return start(); }
    int32_t handleEvent(int32_t id, int32_t param) override;

private:
    AudioAdapter& owner_;
};

// Error kinds behind errorText().
namespace AdapterError {
enum Kind : int32_t { None = 0, EngineUnavailable = 1, NoDevice = 2, NotAStream = 3, Engine = 4 };
}

class AudioAdapter final : public AdapterInterface, private OutputListener, private StreamSourceListener {
public:
    using SourceFactory = std::function<std::unique_ptr<StreamSource>()>;

    // The meta manager must outlive the adapter; settings (may be null) is read for
    // General/FadeOut at each stop and Meta/TitleCharset at each playback start.
    AudioAdapter(std::unique_ptr<AudioOutput> output, SourceFactory makeSource, MetaManager& meta,
                 const fennet::EConfig* settings);
    ~AudioAdapter() override;
    AudioAdapter(const AudioAdapter&) = delete;
    AudioAdapter& operator=(const AudioAdapter&) = delete;

    bool init() override;
    void shutdown() override;
    int32_t play(const fennet::EString& url) override;
    void stop() override;
    fennet::EString errorText() override;
    void setUserAgent(const fennet::EString& agent) override;
    void setProxy(const fennet::EString& proxy) override;
    void setNetBuffer(int32_t milliseconds) override;
    void setVolume(double volume) override;
    double volume() override;
    uint32_t level() override;
    double progress() override;
    bool isUnbounded() override;
    std::vector<fennet::EString> deviceNames() override;
    void setDevices(const fennet::EString& selection) override;

    // Connect and read time-outs and an extra https trust file for the next streams (tests and
    // tuning). Any thread.
    void setTimeouts(int32_t connectMs, int32_t readMs);
    void setCaFile(const std::string& path);

private:
    friend class EngineEventThread;
    // Beside the OutputListener events.
    enum EventId : int32_t { Quit = 0, SourceFinished = 16 };

    void onOutputEvent(int32_t token, Event event) override;
    void onRawData(const uint8_t* data, size_t length) override;
    void onMetadataChanged() override;
    void onStreamFinished() override;
    void handleEngineEvent(int32_t id, int32_t token);

    // All below: stream lock held.
    bool selectDevices();
    int32_t openUrl(StreamSource& source, const fennet::EString& url);
    bool startPlayback(std::unique_ptr<StreamSource> source);
    void readStreamStart(StreamSource& source);
    // The seamless reconnect: keepTail lets go of a live stream that ended, leaving its buffered
    // audio to the outputs and publishing Stopped; joinTail puts the new connection behind it;
    // closeTail ends the outputs instead.
    void keepTail();
    void joinTail(std::unique_ptr<StreamSource> source);
    void closeTail();
    bool tailHasEnded() const;
    void closeStream();
    void closeOutputs();
    void closeSource();
    void releaseDevices();
    void waitForOutputsToEnd();
    void fadeOut();
    void waitForFadeToBeRendered();
    bool fadeOutEnabled() const;
    std::string titleCharset() const;
    StreamOptions streamOptions() const;
    void endEventThread();

    std::unique_ptr<AudioOutput> output_;
    SourceFactory makeSource_;
    MetaManager& meta_;
    const fennet::EConfig* settings_;
    OutputSplitter splitter_;

    // Held while a stream is opened, started or closed, and while an engine event is handled; every
    // state change of the adapter happens under it.
    fennet::ECriticalSection streamLock_;
    std::vector<DeviceEntry> devices_;         // stream lock; output pointers also queryLock_
    int32_t readerCount_ = 0;                  // stream lock
    std::unique_ptr<StreamSource> source_;     // stream lock to change, queryLock_ to read elsewhere
    int32_t mainToken_ = -1;                   // stream lock
    fennet::EString playingUrl_;               // stream lock: as play() was given it (while tailing: whose tail)
    bool tailing_ = false;                     // stream lock: outputs play a dropped stream's tail
    StreamFormat tailFormat_;                  // stream lock: and its format, which the outputs play

    // Lock for the any-thread queries. Held only while the adapter's own parts are called: the
    // output streams (volume, level, end) and the stream source (cancel, length, position), which
    // take no lock but their own and never call back; no observer, parser or DSP stage runs under it.
    mutable std::mutex queryLock_;
    OutputStream* mainOutput_ = nullptr;       // queryLock_
    StreamSource* connecting_ = nullptr;       // queryLock_: the source play() is opening
    bool abortConnect_ = false;                // queryLock_: stop() arrived during that open

    // The splitter's pull lock guards these; the metadata callbacks run inside pulls.
    std::unique_ptr<StreamTagReader> tagReader_;
    StreamSource* tagSource_ = nullptr;
    std::vector<StreamParser*> rawParsers_;

    mutable std::mutex configLock_;
    fennet::EString selection_ = u"1";
    std::string userAgent_;
    std::string proxy_;
    std::string caFile_;
    int32_t netBufferMs_ = 5000;
    int32_t connectTimeoutMs_ = 10000;
    int32_t readTimeoutMs_ = 15000;

    std::atomic<int32_t> errorKind_{AdapterError::None};
    std::atomic<int32_t> lastError_{0};
    std::atomic<double> volume_{1.0};
    std::atomic<int32_t> generation_{0};
    std::atomic<bool> initialized_{false};
    std::atomic<bool> shuttingDown_{false};

    EngineEventThread events_{*this};
    bool eventsRunning_ = false;
};

// The adapter the programs use: FFmpeg stream sources and SDL2 outputs.
std::unique_ptr<AdapterInterface> createAudioAdapter(MetaManager& meta, const fennet::EConfig* settings);

} // namespace Player
