#include "recorder/RecorderManager.h"

#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <utility>

#include "fennet/ProgramPath.h"
#include "meta/MetaManager.h"
#include "meta/StreamType.h"
#include "recorder/Mp3Writer.h"
#include "recorder/OggWriter.h"

namespace {

// Creates the folder that will hold path, and every missing folder above it. Failures are silent:
// the following open fails and the writer keeps buffering.
void makeFolderFor(const fennet::EString& path) {
    const std::string narrow = path.toNarrow();
    const size_t end = narrow.rfind('/');
    if (end == std::string::npos || end == 0) return;
    for (size_t slash = narrow.find('/', 1); slash != std::string::npos && slash <= end;
         slash = narrow.find('/', slash + 1)) {
        const std::string folder = narrow.substr(0, slash);
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return;
    }
}

bool reportable(int32_t bitrate) { return bitrate >= 1 && bitrate <= RecorderManager::kMaxBitrate; }

} // namespace

RecorderManager::RecorderManager(fennet::EConfig& settings, MetaManager& meta, const fennet::EString& lameLibrary)
    : settings_(settings), meta_(meta), lameLibrary_(lameLibrary) {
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
    fennet::ELock writer(writerLock_);
    if (writerReady_.load() && current_) current_->closeFile();
    current_ = nullptr;
    lame_.reset();
    ogg_.reset();
    mp3_.reset();
}

fennet::EString RecorderManager::currentFileName() const {
    fennet::ELock state(stateLock_);
    return currentFileName_;
}

void RecorderManager::addObserver(RecorderObserver* observer) { observers_.add(observer); }

void RecorderManager::removeObserver(RecorderObserver* observer) { observers_.remove(observer); }

void RecorderManager::send(int32_t event) {
    lastEvent_.store(event);
    observers_.notify([event](RecorderObserver& observer) { observer.recorderChanged(event); });
}

void RecorderManager::readConfig(fennet::EConfig& config) {
    Settings read;
    read.maxBuffer = static_cast<uint32_t>(config.getInt(u"Recording/MaxBuffer"));
    read.lameEncodeOgg = config.getBool(u"Recording/LameEncodeOgg");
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
    fennet::ELock writers(writerLock_);
    for (StreamWriterInterface* writer : {static_cast<StreamWriterInterface*>(mp3_.get()),
                                          static_cast<StreamWriterInterface*>(ogg_.get()),
                                          static_cast<StreamWriterInterface*>(lame_.get())})
        if (writer) writer->setMaxBuffer(read.maxBuffer);
    if (lame_) {
        lame_->setContinuous(read.lameContinuous);
        lame_->setBitrate(read.lameBitrate);
    }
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
    fennet::ELock writer(writerLock_);
    if (state == Player::Connecting && last == Player::Stopped) {
        preRecord_.clear();
        titleWhileConnecting_ = false;
    }
    lastState_.store(state);
}

StreamWriterInterface* RecorderManager::chooseWriter(int32_t streamType, const Settings& settings) {
    // MPEG-2 Layer III is what this recorder itself reports for low-rate MP3 streams.
    if (streamType == StreamType::Mp3 || streamType == StreamType::Mpeg2Layer3) {
        if (!mp3_) mp3_ = std::make_unique<Mp3Writer>();
        return mp3_.get();
    }
    if (streamType == StreamType::OggVorbis && !settings.lameEncodeOgg) {
        if (!ogg_) ogg_ = std::make_unique<OggWriter>();
        return ogg_.get();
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
    Settings settings;
    {
        fennet::ELock state(stateLock_);
        settings = cached_;
    }
    int32_t bitrate = 0;
    int32_t kind = 0;
    fennet::EString extension;
    {
        fennet::ELock writer(writerLock_);
        if (writerReady_.load() && current_) current_->closeFile();
        writerReady_.store(false);
        current_ = chooseWriter(streamType, settings);
        current_->setMaxBuffer(settings.maxBuffer);
        current_->setFormat(rate, channels);
        // The writer sees the stream from its first byte, Ogg header pages included.
        current_->writeStream(preRecord_.data(), preRecord_.size());
        // Ogg streams bring their titles in their own headers, read before playback starts; the
        // encoder, unless it runs on without a file, keeps nothing that could be held.
        const bool keepsWithoutFile = current_ != lame_.get() || settings.lameContinuous;
        awaitingFirstTitle_ = !titleWhileConnecting_ && streamType != StreamType::OggVorbis && keepsWithoutFile &&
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
    renewFileName();
    applySwitch();
}

void RecorderManager::openHeldFile() {
    bool wasAwaiting = false;
    {
        fennet::ELock writer(writerLock_);
        wasAwaiting = std::exchange(awaitingFirstTitle_, false);
    }
    if (wasAwaiting && recording_.load()) applySwitch();
}

void RecorderManager::stopWriter() {
    openHeldFile();
    bool finished = false;
    {
        fennet::ELock writer(writerLock_);
        preRecord_.clear();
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
    fennet::ELock writer(writerLock_);
    if (!awaitingFirstTitle_ || lastState_.load() == Player::Connecting) return false;
    connectionBytes_ += length;
    if (connectionBytes_ <= kFirstTitleWindow) return false;
    awaitingFirstTitle_ = false; // the connection sends no title: its bytes go to the current name
    return true;
}

void RecorderManager::parseRaw(const void* data, size_t length) {
    if (!data || length == 0) return;
    if (endsFirstTitleWait(length)) applySwitch();
    int32_t bitrate = 0;
    int32_t kind = 0;
    {
        fennet::ELock writer(writerLock_);
        if (lastState_.load() == Player::Connecting) {
            preRecord_.append(data, length);
            return;
        }
        if (!writerReady_.load() || !current_) {
            if (preRecord_.size() <= kPreRecordLimit) preRecord_.append(data, length);
            return;
        }
        current_->writeStream(data, length);
        bitrate = current_->bitrate();
        kind = current_->streamKind();
    }
    publishFormat(bitrate, kind);
}

void RecorderManager::parseDecoded(const void* data, size_t length) {
    fennet::ELock writer(writerLock_);
    if (writerReady_.load() && current_) current_->writePcm(data, length);
}

void RecorderManager::publishFormat(int32_t bitrate, int32_t kind) {
    // MetaManager ignores values equal to those it holds.
    if (reportable(bitrate)) meta_.setBitrate(bitrate);
    if (kind != 0) meta_.setStreamType(kind);
}

void RecorderManager::metaChanged(int32_t event) {
    if (event == MetaObserver::FormatChanged) return;
    if (event == MetaObserver::TrackChanged) {
        fennet::ELock writer(writerLock_);
        if (lastState_.load() == Player::Connecting) titleWhileConnecting_ = true;
    }
    refreshTitles();
    namesChanged();
}

void RecorderManager::refreshTitles() {
    const fennet::EString station = meta_.stationTitle();
    const fennet::EString track = meta_.trackTitle();
    fennet::ELock state(stateLock_);
    station_ = station;
    track_ = track;
}

void RecorderManager::namesChanged() {
    bool changed = false;
    {
        fennet::ELock state(stateLock_);
        changed = !namer_.expandNames(station_, track_).isEmpty();
    }
    if (changed) {
        renewFileName();
        bool firstTitle = false;
        {
            fennet::ELock writer(writerLock_);
            // The bytes held for a connection's first title belong to it: no track change.
            firstTitle = awaitingFirstTitle_;
            awaitingFirstTitle_ = false;
            if (!firstTitle && writerReady_.load() && current_) current_->trackChanged();
        }
        if (!firstTitle && singleTrackMode_.load() == 1) recording_.store(false);
    }
    applySwitch();
}

void RecorderManager::renewFileName() {
    fennet::ELock state(stateLock_);
    currentFileName_ = namer_.buildFileName(station_, track_, std::time(nullptr));
    newFilePending_ = true;
}

void RecorderManager::setRecording(bool on) {
    recording_.store(on);
    renewFileName();
    applySwitch();
}

void RecorderManager::applySwitch() {
    int32_t event = 0;
    {
        fennet::ELock writer(writerLock_);
        if (!writerReady_.load() || !current_) return;
        if (!recording_.load()) {
            current_->closeFile();
            event = RecorderObserver::WriterReady;
        } else {
            if (awaitingFirstTitle_) return; // opened when the title comes
            fennet::EString path;
            {
                fennet::ELock state(stateLock_);
                if (!newFilePending_) return;
                newFilePending_ = false;
                path = currentFileName_;
            }
            makeFolderFor(path);
            current_->openFile(path);
            // A file that could not be made is no recording: say the writer is only ready.
            event = current_->isFileOpen() ? RecorderObserver::FileOpened : RecorderObserver::WriterReady;
        }
    }
    send(event);
}
