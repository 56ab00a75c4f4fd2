#include "recorder/RecorderManager.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#include <utility>

#include "fennet/ProgramPath.h"
#include "meta/MetaManager.h"
#include "meta/StreamType.h"
#include "recorder/AacWriter.h"
#include "recorder/Mp3Writer.h"
#include "recorder/OggWriter.h"
#include "recorder/RecordingTag.h"
#include "recorder/WriterThread.h"

namespace {

// Creates the folder that will hold path, and every missing folder above it; 0 or the error that
// stopped it.
int makeFolderFor(const fennet::EString& path) {
    const std::string narrow = path.toNarrow();
    const size_t end = narrow.rfind('/');
    if (end == std::string::npos || end == 0) return 0;
    for (size_t slash = narrow.find('/', 1); slash != std::string::npos && slash <= end;
         slash = narrow.find('/', slash + 1)) {
        const std::string folder = narrow.substr(0, slash);
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

bool reportable(int32_t bitrate) { return bitrate >= 1 && bitrate <= RecorderManager::kMaxBitrate; }

// How long raw bytes kept for the look-back gather before they go to the writer thread: the
// stream's first run soon, as it brings the bit rate shown; later ones only keep the look-back.
constexpr auto kFirstKeptRun = std::chrono::seconds(1);
constexpr auto kKeptRun = std::chrono::seconds(4);
constexpr size_t kKeptRunBytes = 65536;

} // namespace

RecorderManager::RecorderManager(fennet::EConfig& settings, MetaManager& meta, const fennet::EString& lameLibrary,
                                 RecorderWriterOptions writerOptions)
    : settings_(settings), meta_(meta), lameLibrary_(lameLibrary),
      writerThread_(std::make_unique<WriterThread>(writerOptions.queueLimit, std::move(writerOptions.beforeEachWrite))) {
    refreshTitles();
    meta_.addObserver(this);
    settings_.registerConfigurable(this);
    readConfig(settings_);
}

RecorderManager::~RecorderManager() {
    meta_.removeObserver(this);
    settings_.unregisterConfigurable(this);
    writeConfig(settings_);
    openHeldFile(); // a stream still playing at the end (the player shuts down without a Stopped)
    flush();
    fennet::ELock feeding(feedLock_);
    fennet::ELock writer(writerLock_);
    if (writerReady_.load() && current_) current_->closeFile();
    current_ = nullptr;
    lame_.reset();
    aac_.reset();
    ogg_.reset();
    mp3_.reset();
}

fennet::EString RecorderManager::currentFileName() const {
    RecordingNamer namer;
    NextFile next;
    {
        fennet::ELock state(stateLock_);
        if (!newFilePending_) return currentFileName_;
        if (next_.resume) return next_.resumePath;
        namer = namer_;
        next = next_;
    }
    // The folder is looked at without a lock held: it may be a slow one.
    return namer.buildFileName(next.station, next.track, next.at);
}

WriteFailure RecorderManager::lastFailure() const {
    fennet::ELock state(stateLock_);
    return lastFailure_;
}

void RecorderManager::addObserver(RecorderObserver* observer) { observers_.add(observer); }

void RecorderManager::removeObserver(RecorderObserver* observer) { observers_.remove(observer); }

void RecorderManager::send(int32_t event) {
    fennet::ELock order(eventLock_);
    lastEvent_.store(event);
    observers_.notify([event](RecorderObserver& observer) { observer.recorderChanged(event); });
}

void RecorderManager::readConfig(fennet::EConfig& config) {
    Settings read;
    read.maxBuffer = static_cast<uint32_t>(config.getInt(u"Recording/MaxBuffer"));
    read.lameEncodeOgg = config.getBool(u"Recording/LameEncodeOgg");
    read.lameEncodeAac = config.getBool(u"Recording/LameEncodeAac");
    read.writeTags = config.getBool(u"Recording/WriteTags");
    read.splitTracks = config.getBool(u"Recording/SplitTracks");
    read.lameContinuous = config.getBool(u"Recording/LameContinuous");
    read.lameBitrate = config.getInt(u"Recording/LameBitrate");
    // A relative folder (the "saved" fallback) lies in the program folder, as every stored path.
    // One too long to resolve stays as it is (its files then fail to open), never the root folder.
    const fennet::EString stored = config.getString(u"Recording/Path");
    fennet::EString folder = fennet::resolveProgramPath(stored);
    if (folder.isEmpty()) folder = stored;
    const fennet::EString pattern = config.getString(u"Recording/FilePattern");
    const fennet::EString timeFormat = config.getString(u"Recording/TimeFormat");
    const fennet::EString dateFormat = config.getString(u"Recording/DateFormat");
    {
        fennet::ELock state(stateLock_);
        namer_.setFolder(folder);
        namer_.setPattern(pattern);
        namer_.setTimeFormat(timeFormat);
        namer_.setDateFormat(dateFormat);
        cached_ = read;
    }
    // A new pattern or folder applies from the next file, whose name is built when it begins: a
    // settings change never cuts the track being recorded.
    singleTrackMode_.store(config.getInt(u"Recording/RecMode") == 1 ? 1 : 0);
    // Queued, so that a settings change never waits for a slow disk.
    writerThread_->postControl([this, read] {
        fennet::ELock writers(writerLock_);
        for (StreamWriterInterface* writer : {static_cast<StreamWriterInterface*>(mp3_.get()),
                                              static_cast<StreamWriterInterface*>(ogg_.get()),
                                              static_cast<StreamWriterInterface*>(aac_.get()),
                                              static_cast<StreamWriterInterface*>(lame_.get())})
            if (writer) writer->setMaxBuffer(read.maxBuffer);
        if (lame_) {
            lame_->setContinuous(read.lameContinuous);
            lame_->setBitrate(read.lameBitrate);
        }
    });
}

void RecorderManager::writeConfig(fennet::EConfig& config) {
    const int32_t mode = singleTrackMode_.load();
    if (mode == 0 || mode == 1) config.setInt(u"Recording/RecMode", mode);
}

void RecorderManager::onStateChanged(Player::State state) {
    const Player::State last = lastState_.load();
    if (state == Player::Playing && last == Player::Connecting) {
        startWriter();
        return;
    }
    if (state == Player::Stopped) {
        stopWriter();
        return;
    }
    fennet::ELock feeding(feedLock_);
    if (state == Player::Connecting && last == Player::Stopped) {
        preRecord_.clear();
        titleWhileConnecting_ = false;
    }
    lastState_.store(state);
}

StreamWriterInterface* RecorderManager::chooseWriter(int32_t streamType, bool oggFraming, const Settings& settings) {
    // MPEG-2 Layer III is what this recorder itself reports for low-rate MP3 streams.
    if (streamType == StreamType::Mp3 || streamType == StreamType::Mpeg2Layer3) {
        if (!mp3_) mp3_ = std::make_unique<Mp3Writer>();
        return mp3_.get();
    }
    if ((streamType == StreamType::OggVorbis || oggFraming) && !settings.lameEncodeOgg) {
        if (!ogg_) ogg_ = std::make_unique<OggWriter>();
        return ogg_.get();
    }
    if (streamType == StreamType::Aac && !settings.lameEncodeAac) {
        if (!aac_) aac_ = std::make_unique<AacWriter>();
        return aac_.get();
    }
    if (!lame_) {
        lame_ = std::make_unique<LameWriter>(lameLibrary_);
        lame_->setContinuous(settings.lameContinuous);
        lame_->setBitrate(settings.lameBitrate);
    }
    return lame_.get();
}

void RecorderManager::startWriter() {
    // Read before the writer lock: MetaManager's lock comes first in the lock order.
    const int32_t streamType = meta_.streamType();
    const uint32_t rate = meta_.sampleRate();
    const uint32_t channels = meta_.channels();
    const bool oggFraming = meta_.oggFraming();
    Settings settings;
    {
        fennet::ELock state(stateLock_);
        settings = cached_;
    }
    int32_t bitrate = 0;
    int32_t kind = 0;
    fennet::EString extension;
    flush(); // the last stream's work is done
    {
        fennet::ELock feeding(feedLock_);
        fennet::ELock writer(writerLock_);
        // Kept after the flush above, the last stream's bytes would land in this stream's look-back.
        kept_.clear();
        keptFirstRun_ = true;
        if (writerReady_.load() && current_) current_->closeFile();
        writerReady_.store(false);
        current_ = chooseWriter(streamType, oggFraming, settings);
        pcmWanted_ = current_ == lame_.get();
        if (pcmWanted_) lame_->setAdtsInput(streamType == StreamType::Aac);
        behind_ = false;
        current_->setMaxBuffer(settings.maxBuffer);
        current_->setFormat(rate, channels);
        // The writer sees the stream from its first byte, Ogg header pages included.
        current_->writeStream(preRecord_.data(), preRecord_.size());
        // Ogg streams bring their titles in their own headers and are cut by logical streams; the
        // encoder, unless it runs on without a file, keeps nothing that could be held.
        const bool keepsWithoutFile = current_ != lame_.get() || settings.lameContinuous;
        awaitingFirstTitle_ = !titleWhileConnecting_ && current_ != ogg_.get() && keepsWithoutFile &&
                              preRecord_.size() <= kFirstTitleWindow;
        connectionBytes_ = preRecord_.size();
        preRecord_.clear();
        writerReady_.store(current_->isReady());
        bitrate = current_->bitrate();
        kind = current_->streamKind();
        extension = current_->extension();
        lastState_.store(Player::Playing);
    }
    {
        fennet::ELock state(stateLock_);
        namer_.setExtension(extension);
    }
    publishFormat(bitrate, kind);
    send(RecorderObserver::WriterReady);
    // The first file opens at once if recording is on. A stream start is no track change: the
    // writer keeps what it has of the stream so far, and single-track mode stays on.
    refreshTitles();
    if (!resumeLastFile()) renewFileName();
    applySwitch();
}

bool RecorderManager::resumeLastFile() {
    LastFile last;
    {
        fennet::ELock state(stateLock_);
        if (!recording_.load() || lastFile_.path.isEmpty() || lastFile_.station != station_) return false;
        // One file per track, or in one file per play all of the station's tracks.
        if (cached_.splitTracks && lastFile_.track != track_) return false;
        last = lastFile_;
    }
    struct stat st;
    if (::stat(last.path.toNarrow().c_str(), &st) != 0) return false;
    fennet::ELock state(stateLock_);
    next_ = NextFile{last.station, last.track, 0, true, last.path};
    newFilePending_ = true;
    return true;
}

void RecorderManager::openHeldFile() {
    bool wasAwaiting = false;
    {
        fennet::ELock feeding(feedLock_);
        wasAwaiting = std::exchange(awaitingFirstTitle_, false);
    }
    if (wasAwaiting && recording_.load()) applySwitch();
}

void RecorderManager::stopWriter() {
    openHeldFile();
    bool finished = false;
    flush(); // what was fed before the stop belongs to its files
    {
        fennet::ELock feeding(feedLock_);
        fennet::ELock writer(writerLock_);
        preRecord_.clear();
        kept_.clear(); // came after the flush: the writer's look-back ends with the stream anyway
        if (writerReady_.load() && current_) {
            current_->finish();
            finished = true;
        }
        current_ = nullptr;
        writerReady_.store(false);
        lastState_.store(Player::Stopped);
    }
    if (finished) send(RecorderObserver::NoWriter);
}

bool RecorderManager::endsFirstTitleWait(size_t length) {
    fennet::ELock feeding(feedLock_);
    if (!awaitingFirstTitle_ || lastState_.load() == Player::Connecting) return false;
    connectionBytes_ += length;
    if (connectionBytes_ <= kFirstTitleWindow) return false;
    awaitingFirstTitle_ = false; // the connection sends no title: its bytes go to the current name
    return true;
}

void RecorderManager::parseRaw(const void* data, size_t length) {
    if (!data || length == 0) return;
    if (endsFirstTitleWait(length)) applySwitch();
    {
        fennet::ELock feeding(feedLock_);
        if (lastState_.load() == Player::Connecting) {
            preRecord_.append(data, length);
            return;
        }
        if (!writerReady_.load() || !current_) {
            if (preRecord_.size() <= kPreRecordLimit) preRecord_.append(data, length);
            return;
        }
        if (!recording_.load()) {
            keepForLookBack(data, length);
            return;
        }
        std::string bytes(static_cast<const char*>(data), length);
        feed([bytes = std::move(bytes)](StreamWriterInterface& writer, WriteFailure&) { writer.writeStream(bytes.data(), bytes.size()); },
             length, true);
    }
}

void RecorderManager::keepForLookBack(const void* data, size_t length) {
    const auto now = std::chrono::steady_clock::now();
    if (kept_.empty()) keptDue_ = now + (keptFirstRun_ ? kFirstKeptRun : kKeptRun);
    kept_.append(static_cast<const char*>(data), length);
    if (now >= keptDue_ || kept_.size() >= kKeptRunBytes) handOverKept();
}

void RecorderManager::handOverKept() {
    if (kept_.empty()) return;
    keptFirstRun_ = false;
    const size_t length = kept_.size();
    queue([bytes = std::exchange(kept_, {})](StreamWriterInterface& writer, WriteFailure&) { writer.writeStream(bytes.data(), bytes.size()); },
          length, true, true);
}

void RecorderManager::parseDecoded(const void* data, size_t length) {
    if (!data || length == 0) return;
    fennet::ELock feeding(feedLock_);
    if (!writerReady_.load() || !current_ || !pcmWanted_) return;
    std::string pcm(static_cast<const char*>(data), length);
    feed([pcm = std::move(pcm)](StreamWriterInterface& writer, WriteFailure&) { writer.writePcm(pcm.data(), pcm.size()); }, length);
}

void RecorderManager::flush() {
    {
        fennet::ELock feeding(feedLock_);
        handOverKept();
    }
    writerThread_->drain();
}

void RecorderManager::feed(WriterWork work, size_t bytes, bool rawData) {
    handOverKept();
    queue(std::move(work), bytes, rawData, false);
}

void RecorderManager::queue(WriterWork work, size_t bytes, bool rawData, bool gathered) {
    if (behind_ && bytes > 0) return; // data is dropped until the failure that ends the file is told
    StreamWriterInterface* writer = current_;
    const auto pace = gathered ? WriterThread::Pace::Now : WriterThread::Pace::Gathered;
    if (writerThread_->post([this, writer, work = std::move(work), rawData] { runOnWriter(*writer, work, rawData); }, bytes, pace))
        return;
    behind_ = true;
    queueFailed(u"Writing fell behind the stream");
}

void RecorderManager::runOnWriter(StreamWriterInterface& writer, const WriterWork& work, bool rawData) {
    WriteFailure failure;
    bool failed = false;
    bool formatRead = false;
    int32_t bitrate = 0;
    int32_t kind = 0;
    {
        fennet::ELock lock(writerLock_);
        work(writer, failure);
        const auto now = std::chrono::steady_clock::now();
        if (rawData && now >= nextFormatCheck_) {
            nextFormatCheck_ = now + std::chrono::seconds(1);
            formatRead = true;
            bitrate = writer.bitrate();
            kind = writer.streamKind();
        }
        WriteFailure ofWriter;
        failed = writer.takeFailure(ofWriter) || !failure.isEmpty();
        if (failure.isEmpty()) failure = std::move(ofWriter);
        if (failed) writer.closeFile(); // whatever still belonged to the file goes nowhere
    }
    if (formatRead) publishFormat(bitrate, kind);
    if (failed) recordingFailed(std::move(failure));
}

void RecorderManager::queueFailed(const fennet::EString& reason) {
    StreamWriterInterface* writer = current_;
    writerThread_->postControl([this, writer, reason] {
        bool wasRecording = false;
        {
            fennet::ELock lock(writerLock_);
            wasRecording = writer->isFileOpen();
            writer->closeFile();
        }
        {
            fennet::ELock feeding(feedLock_);
            behind_ = false;
        }
        fennet::EString file;
        {
            fennet::ELock state(stateLock_);
            file = currentFileName_;
        }
        if (wasRecording) recordingFailed(WriteFailure{reason, file});
    });
}

void RecorderManager::recordingFailed(WriteFailure failure) {
    {
        fennet::ELock state(stateLock_);
        lastFailure_ = std::move(failure);
        lastFile_ = {};
    }
    failures_.fetch_add(1);
    recording_.store(false);
    send(RecorderObserver::Failed);
}

void RecorderManager::publishFormat(int32_t bitrate, int32_t kind) {
    // MetaManager ignores values equal to those it holds.
    if (reportable(bitrate)) meta_.setBitrate(bitrate);
    if (kind != 0) meta_.setStreamType(kind);
}

void RecorderManager::metaChanged(int32_t event) {
    if (event == MetaObserver::FormatChanged) return;
    if (event == MetaObserver::TrackChanged) {
        fennet::ELock feeding(feedLock_);
        if (lastState_.load() == Player::Connecting) titleWhileConnecting_ = true;
    }
    refreshTitles();
    namesChanged();
}

void RecorderManager::refreshTitles() {
    const fennet::EString station = meta_.stationTitle();
    const fennet::EString track = meta_.trackTitle();
    const fennet::EString source = meta_.source();
    fennet::ELock state(stateLock_);
    station_ = station;
    track_ = track;
    source_ = source;
}

void RecorderManager::namesChanged() {
    bool changed = false;
    {
        fennet::ELock state(stateLock_);
        changed = !namer_.expandNames(station_, track_).isEmpty();
    }
    bool split = true;
    {
        fennet::ELock state(stateLock_);
        split = cached_.splitTracks;
    }
    bool firstTitle = false;
    if (changed) {
        fennet::ELock feeding(feedLock_);
        // The bytes held for a connection's first title belong to it: no track change.
        firstTitle = std::exchange(awaitingFirstTitle_, false);
        // Without splitting, the file of the play goes on with the name and tags of its start.
        if (split || firstTitle) renewFileName();
        if (split && !firstTitle && writerReady_.load() && current_)
            feed([](StreamWriterInterface& writer, WriteFailure&) { writer.trackChanged(); }, 0);
    }
    if (changed && !firstTitle && singleTrackMode_.load() == 1) recording_.store(false);
    applySwitch();
}

void RecorderManager::renewFileName() {
    fennet::ELock state(stateLock_);
    // The name itself is made when the file opens, on the writer thread: it looks at the folder.
    next_ = NextFile{station_, track_, std::time(nullptr), false, {}};
    newFilePending_ = true;
}

void RecorderManager::setRecording(bool on) {
    recording_.store(on);
    renewFileName();
    applySwitch();
}

void RecorderManager::applySwitch() {
    // Held from queuing the work to telling it, so that a failure the writer thread reports for
    // this file is told after it.
    fennet::ELock order(eventLock_);
    int32_t event = 0;
    {
        fennet::ELock feeding(feedLock_);
        if (!writerReady_.load() || !current_) return;
        if (!recording_.load()) {
            feed([](StreamWriterInterface& writer, WriteFailure&) { writer.closeFile(); }, 0);
            event = RecorderObserver::WriterReady;
        } else {
            if (awaitingFirstTitle_) return; // opened when the title comes
            NextFile next;
            RecordingNamer namer;
            std::optional<RecordingTagFields> tag;
            {
                fennet::ELock state(stateLock_);
                if (!newFilePending_) return;
                newFilePending_ = false;
                next = next_;
                namer = namer_;
                if (cached_.writeTags && !next.resume) tag = RecordingTagFields{next.station, next.track, source_, next.at};
            }
            const uint64_t failures = failures_.load();
            feed([this, next, namer, failures, tag](StreamWriterInterface& writer, WriteFailure& folderFailure) {
                if (failures_.load() != failures) return; // recording ended by a failure since
                // Made here, one after the other, each file exists before the next is named.
                const fennet::EString path = next.resume ? next.resumePath : namer.buildFileName(next.station, next.track, next.at);
                {
                    fennet::ELock state(stateLock_);
                    currentFileName_ = path;
                    lastFile_ = LastFile{path, next.station, next.track};
                }
                if (const int error = makeFolderFor(path)) {
                    writer.closeFile();
                    folderFailure = WriteFailure{fennet::EString::fromNarrow(std::strerror(error)), path};
                } else if (next.resume) {
                    writer.continueFile(path);
                } else {
                    writer.setFileTag(tag ? renderRecordingTag(*tag) : std::string());
                    writer.openFile(path);
                }
            }, 0);
            // A file that cannot be made is told as a failure once the writer has tried.
            event = RecorderObserver::FileOpened;
        }
    }
    send(event);
}
