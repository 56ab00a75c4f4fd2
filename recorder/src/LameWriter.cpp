#include "recorder/LameWriter.h"

#include <utility>

#include "LameLibrary.h"
#include "recorder/LookBack.h"
#include "recorder/MpegHeader.h"

namespace {

bool isMpegSampleRate(uint32_t rate) {
    switch (rate) {
    case 8000: case 11025: case 12000: case 16000: case 22050: case 24000: case 32000: case 44100: case 48000:
        return true;
    default:
        return false;
    }
}

} // namespace

LameWriter::LameWriter(const fennet::EString& library) : library_(std::make_unique<LameLibrary>(library)) {
    segments_.push_back(Segment{0, idleSink(), {}});
}

LameWriter::~LameWriter() { finish(); }

int32_t LameWriter::snapBitrate(uint32_t requested) {
    struct Band {
        uint32_t upTo;
        int32_t used;
    };
    static constexpr Band kBands[] = {{36, 32},   {44, 40},   {48, 48},   {60, 56},   {64, 64},
                                      {72, 80},   {104, 96},  {120, 112}, {144, 128}, {176, 160},
                                      {208, 192}, {240, 224}, {288, 256}};
    for (const Band& band : kBands)
        if (requested <= band.upTo) return band.used;
    return 320;
}

void LameWriter::setBitrate(int32_t requested) {
    fennet::ELock lock(lock_);
    bitrate_ = snapBitrate(static_cast<uint32_t>(requested));
}

void LameWriter::setAdtsInput(bool adts) {
    fennet::ELock lock(lock_);
    adts_ = adts;
}

void LameWriter::setContinuous(bool continuous) {
    fennet::ELock lock(lock_);
    continuous_ = continuous;
    if (segments_.back().sink != Sink::File && segments_.back().sink != idleSink())
        pushSegment(cutFrame(), idleSink());
}

void LameWriter::reset() {
    fennet::ELock lock(lock_);
    lookBack_.clear();
    // Frames still inside the encoder that belonged to the look-back go with it.
    bool collecting = false;
    for (Segment& segment : segments_) {
        if (segment.sink != Sink::LookBack) continue;
        segment.sink = Sink::Drop;
        collecting = true;
    }
    if (collecting && segments_.back().sink == Sink::Drop) pushSegment(cutFrame(), Sink::LookBack);
}

void LameWriter::setMaxBuffer(uint32_t bytes) {
    fennet::ELock lock(lock_);
    limit_ = LookBack::roundLimit(bytes);
    if (limit_ == 0) lookBack_.clear();
}

bool LameWriter::isReady() {
    fennet::ELock lock(lock_);
    return library_->isReady() && initResult_ == 0;
}

bool LameWriter::wantsPcm() const {
    for (const Segment& segment : segments_)
        if (segment.sink != Sink::Drop) return true;
    return false;
}

uint64_t LameWriter::cutFrame() const {
    // Before any PCM the frames ahead are the encoder's start: they belong to what comes.
    if (frameSize_ == 0 || channels_ == 0 || bytesIn_ == 0) return framesOut_;
    const uint64_t samples = bytesIn_ / (2 * channels_);
    return (samples + static_cast<uint64_t>(delay_) + static_cast<uint64_t>(frameSize_) / 2) / frameSize_;
}

void LameWriter::pushSegment(uint64_t fromFrame, Sink sink, RecordingFile file) {
    segments_.push_back(Segment{fromFrame, sink, std::move(file)});
    while (segments_.size() > kMaxPendingCuts) segments_.pop_front();
}

void LameWriter::writePcm(const void* data, size_t length) {
    if (!data || length == 0) return;
    fennet::ELock lock(lock_);
    if (!encoder_ || !wantsPcm()) return;
    input_.append(data, length);
    bytesIn_ += length;
    if (input_.size() > chunkBytes_) encodeChunks();
}

void LameWriter::encodeChunks() {
    const size_t chunks = input_.size() / chunkBytes_;
    for (size_t i = 0; i < chunks; ++i)
        encode(reinterpret_cast<int16_t*>(input_.data() + i * chunkBytes_), frameSize_);
    input_.removeFront(chunks * chunkBytes_);
}

void LameWriter::encode(int16_t* samples, int perChannel) {
    const int capacity = static_cast<int>(output_.size());
    const int produced = channels_ == 1
        ? library_->lame_encode_buffer(encoder_, samples, samples, perChannel, output_.data(), capacity)
        : library_->lame_encode_buffer_interleaved(encoder_, samples, perChannel, output_.data(), capacity);
    if (produced > 0) route(output_.data(), static_cast<size_t>(produced));
}

void LameWriter::route(const uint8_t* data, size_t length) {
    pendingFrame_.append(data, length);
    const uint8_t* bytes = pendingFrame_.data();
    const size_t size = pendingFrame_.size();
    size_t pos = 0;
    while (size - pos >= 4) {
        const size_t frame = isMpegSync(bytes + pos) ? decodeMpegHeader(bytes + pos).frameLength() : 0;
        if (frame == 0) { // not a frame start; the encoder's own output never gets here
            deliver(bytes + pos, 1);
            ++pos;
            continue;
        }
        if (size - pos < frame) break;
        const uint64_t index = framesOut_++;
        while (segments_.size() > 1 && segments_[1].fromFrame <= index) segments_.pop_front();
        deliver(bytes + pos, frame);
        pos += frame;
    }
    pendingFrame_.removeFront(pos);
}

void LameWriter::deliver(const uint8_t* data, size_t length) {
    Segment& segment = segments_.front();
    if (segment.sink == Sink::File) {
        segment.file.write(data, length);
    } else if (segment.sink == Sink::LookBack && limit_ != 0) {
        const size_t start = lookBack_.size();
        lookBack_.append(data, length);
        LookBack::trimAtBoundary(lookBack_, limit_, start, findMpegFrame);
    }
}

void LameWriter::writeStream(const void* data, size_t length) {
    fennet::ELock lock(lock_);
    if (adts_ && data) adtsRate_.scan(static_cast<const uint8_t*>(data), length);
}

void LameWriter::setFormat(uint32_t sampleRate, uint32_t channels) {
    fennet::ELock lock(lock_);
    adtsRate_.clear();
    if (!library_->isReady()) return;
    endStream();
    initResult_ = -1;
    if (sampleRate == 0 || channels < 1 || channels > 2) return;
    const LameLibrary& lame = *library_;
    lame_global_flags* encoder = lame.lame_init();
    if (!encoder) return;
    lame.lame_set_in_samplerate(encoder, static_cast<int>(sampleRate));
    lame.lame_set_out_samplerate(encoder, isMpegSampleRate(sampleRate) ? static_cast<int>(sampleRate) : 0);
    lame.lame_set_num_channels(encoder, static_cast<int>(channels));
    lame.lame_set_mode(encoder, channels == 1 ? MONO : JOINT_STEREO);
    lame.lame_set_VBR(encoder, vbr_off);
    lame.lame_set_brate(encoder, bitrate_);
    lame.lame_set_quality(encoder, 2); // the high-quality preset
    lame.lame_set_disable_reservoir(encoder, 1);
    lame.lame_set_original(encoder, 1);
    lame.lame_set_extension(encoder, 0); // private bit
    lame.lame_set_error_protection(encoder, 0);
    lame.lame_set_copyright(encoder, 0);
    lame.lame_set_emphasis(encoder, 0);
    lame.lame_set_strict_ISO(encoder, 0);
    lame.lame_set_bWriteVbrTag(encoder, 0);
    lame.lame_set_write_id3tag_automatic(encoder, 0);
    initResult_ = lame.lame_init_params(encoder);
    if (initResult_ != 0) {
        lame.lame_close(encoder);
        return;
    }
    encoder_ = encoder;
    channels_ = channels;
    frameSize_ = lame.lame_get_framesize(encoder);
    delay_ = lame.lame_get_encoder_delay(encoder) + kDecoderDelay;
    chunkBytes_ = static_cast<size_t>(frameSize_) * channels * 2;
    output_.assign(static_cast<size_t>(frameSize_) * 5 / 4 + 7200, 0);
    bytesIn_ = 0;
    framesOut_ = 0;
}

void LameWriter::openFile(const fennet::EString& path) {
    fennet::ELock lock(lock_);
    closeFile();
    if (!isReady()) return;
    RecordingFile file;
    if (file.open(path, &failure_, tag_)) beginFile(std::move(file));
}

void LameWriter::continueFile(const fennet::EString& path) {
    fennet::ELock lock(lock_);
    closeFile();
    if (!isReady()) return;
    RecordingFile file;
    if (file.append(path, &failure_)) beginFile(std::move(file));
}

void LameWriter::beginFile(RecordingFile file) {
    file.drain(lookBack_);
    // Frames of look-back PCM still inside the encoder belong to this file as well.
    uint64_t from = cutFrame();
    while (!segments_.empty() && segments_.back().sink == Sink::LookBack) {
        from = segments_.back().fromFrame;
        segments_.pop_back();
    }
    pushSegment(from, Sink::File, std::move(file));
}

bool LameWriter::isFileOpen() {
    fennet::ELock lock(lock_);
    return segments_.back().sink == Sink::File;
}

void LameWriter::closeFile() {
    fennet::ELock lock(lock_);
    if (!library_->isReady() || segments_.back().sink != Sink::File) return;
    if (!encoder_) { // no stream: nothing of this file is still inside an encoder
        segments_.pop_back();
        if (segments_.empty()) segments_.push_back(Segment{0, idleSink(), {}});
        return;
    }
    pushSegment(cutFrame(), idleSink());
    encodeChunks();
}

void LameWriter::finish() {
    fennet::ELock lock(lock_);
    endStream();
}

void LameWriter::endStream() {
    if (encoder_) {
        encodeChunks();
        const size_t rest = input_.size() / (2 * channels_);
        if (rest > 0) encode(reinterpret_cast<int16_t*>(input_.data()), static_cast<int>(rest));
        const int flushed = library_->lame_encode_flush(encoder_, output_.data(), static_cast<int>(output_.size()));
        if (flushed > 0) route(output_.data(), static_cast<size_t>(flushed));
        deliver(pendingFrame_.data(), pendingFrame_.size());
        library_->lame_close(encoder_);
        encoder_ = nullptr;
    }
    input_.clear();
    output_.clear();
    pendingFrame_.clear();
    lookBack_.clear(); // the next stream must not begin with this one's end
    segments_.clear();
    segments_.push_back(Segment{0, idleSink(), {}});
    bytesIn_ = 0;
    framesOut_ = 0;
}

int32_t LameWriter::bitrate() {
    fennet::ELock lock(lock_);
    return adts_ ? adtsRate_.bitrate() : 0;
}

void LameWriter::setFileTag(const std::string& tag) {
    fennet::ELock lock(lock_);
    tag_ = tag;
}

bool LameWriter::takeFailure(WriteFailure& failure) {
    fennet::ELock lock(lock_);
    return failure_.moveTo(failure);
}
