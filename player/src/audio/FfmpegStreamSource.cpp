#include "player/audio/FfmpegStreamSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

#include "player/audio/EngineError.h"
#include "player/audio/FormatProbe.h"
#include "player/audio/ProxyUrl.h"
#include "Resampler.h"

namespace Player {

namespace {

constexpr int kReaderBufferSize = 32768;
constexpr int32_t kMaxChannels = 8;
// Playback starts, and resumes after running dry, with this share of the buffer decoded ahead:
// a quarter starts within about a second at the usual 5 s, and still rides out network jitter.
constexpr int32_t kPrebufferMinMs = 250;
constexpr int32_t kPrebufferMaxMs = 2000;
// Bounds of the buffer: a damaged setting must neither starve playback nor decode a whole long
// file into memory.
constexpr int32_t kBufferMinMs = 500;
constexpr int32_t kBufferMaxMs = 60000;
// Stream analysis stops after this much audio: one frame tells an audio codec's parameters, and a
// live station without a burst would otherwise keep the connect waiting for seconds.
constexpr int64_t kAnalyzeMicroseconds = 500000;

int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int64_t deadlineIn(int32_t milliseconds) { return steadyNanos() + static_cast<int64_t>(std::max(milliseconds, 1)) * 1000000; }

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

CodecKind codecKindOf(AVCodecID codec, const char* container) {
    const std::string name = container ? container : "";
    switch (codec) {
    case AV_CODEC_ID_MP3: return CodecKind::Mp3;
    case AV_CODEC_ID_VORBIS: return CodecKind::OggVorbis;
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_WMAPRO:
    case AV_CODEC_ID_WMAVOICE:
    case AV_CODEC_ID_WMALOSSLESS: return CodecKind::Wma;
    default: break;
    }
    if (name.find("mp4") != std::string::npos || name.find("mov") != std::string::npos) return CodecKind::Mp4;
    if (codec == AV_CODEC_ID_AAC || codec == AV_CODEC_ID_AAC_LATM) return CodecKind::Aac;
    return CodecKind::Other;
}

void appendDictionary(const AVDictionary* dict, std::vector<std::string>& out) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        out.push_back(std::string(entry->key) + "=" + entry->value);
}

std::string optionString(void* object, const char* name) {
    uint8_t* value = nullptr;
    if (av_opt_get(object, name, AV_OPT_SEARCH_CHILDREN, &value) < 0 || value == nullptr) return {};
    std::string text(reinterpret_cast<const char*>(value));
    av_free(value);
    return text;
}

} // namespace

void initFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] {
        avformat_network_init();
        // Failures reach the user through the adapter's error texts, not as library chatter.
        av_log_set_level(AV_LOG_FATAL);
    });
}

FfmpegStreamSource::FfmpegStreamSource() { initFfmpeg(); }

FfmpegStreamSource::~FfmpegStreamSource() {
    cancel();
    if (thread_.joinable()) thread_.join();
    av_frame_free(&frame_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_ctx_);
    if (reader_ != nullptr) {
        av_freep(&reader_->buffer);
        avio_context_free(&reader_);
    }
    avio_closep(&network_);
}

// --- opening ------------------------------------------------------------------------------

int32_t FfmpegStreamSource::open(const std::string& url, const StreamOptions& options, StreamSourceListener* listener) {
    options_ = options;
    listener_ = listener;
    deadline_.store(deadlineIn(options_.connectTimeoutMs));

    int32_t code;
    if (startsWith(url, "rtsp://")) {
        code = openDemuxer(url, false);
    } else if (startsWith(url, "mms://")) {
        std::string rest = url.substr(6);
        std::string target = "mmsh://" + rest;
        code = openNetwork(target);
        if (code != 0 && !cancelled_.load() && !timedOut_.load()) {
            target = "mmst://" + rest;
            code = openNetwork(target);
        }
        if (code == 0) code = openDemuxer(target, true);
    } else {
        code = openNetwork(url);
        if (code == 0) code = openDemuxer(url, true);
    }
    if (code == 0) code = openDecoder();
    if (code != 0) return cancelled_.load() ? EngineError::Unknown : code;

    collectContainerTags();
    const double bytesPerMs = format_.rate * format_.channels * 2 / 1000.0;
    const int32_t bufferMs = std::clamp(options_.bufferMs, kBufferMinMs, kBufferMaxMs);
    const int32_t prebufferMs = std::clamp(bufferMs / 4, kPrebufferMinMs, kPrebufferMaxMs);
    buffer_.configure(static_cast<size_t>(bufferMs * bytesPerMs), static_cast<size_t>(prebufferMs * bytesPerMs));
    streaming_ = true;
    deadline_.store(0);
    thread_ = std::thread([this] { run(); });
    return 0;
}

int32_t FfmpegStreamSource::openNetwork(const std::string& url) {
    avio_closep(&network_);
    AVDictionary* dict = nullptr;
    if (!options_.userAgent.empty()) av_dict_set(&dict, "user_agent", options_.userAgent.c_str(), 0);
    if (!options_.proxy.empty()) {
        av_dict_set(&dict, "http_proxy", ffmpegProxyUrl(options_.proxy).c_str(), 0);
    }
    av_dict_set(&dict, "seekable", "0", 0); // never seeks; some servers refuse Range requests
    av_dict_set(&dict, "tls_verify", "1", 0);
    if (!options_.caFile.empty()) av_dict_set(&dict, "ca_file", options_.caFile.c_str(), 0);
    const AVIOInterruptCB interrupt{&FfmpegStreamSource::interruptCallback, this};
    int result = avio_open2(&network_, url.c_str(), AVIO_FLAG_READ, &interrupt, &dict);
    av_dict_free(&dict);
    if (result < 0) return mapError(result, false);
    int64_t size = avio_size(network_);
    length_.store(size > 0 ? size : -1);
    collectHeaders();
    return 0;
}

void FfmpegStreamSource::collectHeaders() {
    std::vector<std::string> lines;
    std::string icy = optionString(network_, "icy_metadata_headers");
    size_t start = 0;
    while (start < icy.size()) {
        size_t end = icy.find('\n', start);
        if (end == std::string::npos) end = icy.size();
        if (end > start) lines.push_back(icy.substr(start, end - start));
        start = end + 1;
    }
    contentType_ = optionString(network_, "mime_type");
    if (!contentType_.empty()) lines.push_back("Content-Type: " + contentType_);
    std::lock_guard guard(tagLock_);
    headers_ = std::move(lines);
}

int32_t FfmpegStreamSource::openDemuxer(const std::string& url, bool customIo) {
    format_ctx_ = avformat_alloc_context();
    if (format_ctx_ == nullptr) return EngineError::Memory;
    format_ctx_->interrupt_callback = {&FfmpegStreamSource::interruptCallback, this};
    format_ctx_->max_analyze_duration = kAnalyzeMicroseconds;
    AVDictionary* dict = nullptr;
    if (customIo) {
        auto* buffer = static_cast<uint8_t*>(av_malloc(kReaderBufferSize));
        reader_ = buffer ? avio_alloc_context(buffer, kReaderBufferSize, 0, this, &FfmpegStreamSource::readCallback,
                                              nullptr, nullptr)
                         : nullptr;
        if (reader_ == nullptr) {
            av_free(buffer);
            return EngineError::Memory;
        }
        format_ctx_->pb = reader_;
        format_ctx_->flags |= AVFMT_FLAG_CUSTOM_IO;
    } else if (!options_.userAgent.empty()) {
        av_dict_set(&dict, "user_agent", options_.userAgent.c_str(), 0);
    }
    const AVInputFormat* format = nullptr;
    if (customIo) {
        ProbeResult probe = probeFormat([this](uint8_t* buf, int size) { return readNetwork(buf, size); }, url,
                                        contentType_, probed_);
        if (probe.error < 0 || probe.format == nullptr) {
            av_dict_free(&dict);
            return mapError(probe.error < 0 ? probe.error : AVERROR_INVALIDDATA, raw_.received() > 0);
        }
        format = probe.format;
    }
    int result = avformat_open_input(&format_ctx_, url.c_str(), format, &dict);
    av_dict_free(&dict);
    if (result < 0) return mapError(result, raw_.received() > 0);
    result = avformat_find_stream_info(format_ctx_, nullptr);
    if (result < 0) return mapError(result, raw_.received() > 0);
    streamIndex_ = av_find_best_stream(format_ctx_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex_ < 0) return EngineError::FileFormat;
    for (unsigned i = 0; i < format_ctx_->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex_) format_ctx_->streams[i]->discard = AVDISCARD_ALL;
    return 0;
}

int32_t FfmpegStreamSource::openDecoder() {
    AVStream* stream = format_ctx_->streams[streamIndex_];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return EngineError::FileFormat;
    decoder_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    if (decoder_ == nullptr || frame_ == nullptr) return EngineError::Memory;
    if (avcodec_parameters_to_context(decoder_, stream->codecpar) < 0) return EngineError::FileFormat;
    decoder_->pkt_timebase = stream->time_base;
    if (avcodec_open2(decoder_, codec, nullptr) < 0) return EngineError::FileFormat;
    int channels = decoder_->ch_layout.nb_channels;
    if (decoder_->sample_rate <= 0 || channels <= 0) return EngineError::FileFormat;
    format_.rate = decoder_->sample_rate;
    format_.channels = channels > kMaxChannels ? 2 : channels;
    format_.codec = codecKindOf(stream->codecpar->codec_id, format_ctx_->iformat ? format_ctx_->iformat->name : nullptr);
    resampler_ = std::make_unique<Resampler>(format_.rate, format_.channels);
    return 0;
}

void FfmpegStreamSource::collectContainerTags() {
    const AVStream* stream = format_ctx_->streams[streamIndex_];
    std::vector<std::string> tags;
    appendDictionary(format_ctx_->metadata, tags);
    appendDictionary(stream->metadata, tags);
    if (format_.codec == CodecKind::Wma) {
        // FFmpeg names the ASF author "artist"; WMA tags call it Author.
        for (std::string& tag : tags)
            if (tag.rfind("artist=", 0) == 0) tag = "Author=" + tag.substr(7);
        int64_t bitrate = stream->codecpar->bit_rate > 0 ? stream->codecpar->bit_rate : format_ctx_->bit_rate;
        // The tag rules read this value in units of 1024 bit/s.
        if (bitrate > 0) tags.push_back("Bitrate=" + std::to_string(bitrate / 1000 * 1024));
    }
    std::lock_guard guard(tagLock_);
    containerTags_ = tags;
    if (format_.codec == CodecKind::OggVorbis) {
        std::vector<std::string> comments;
        appendDictionary(stream->metadata, comments);
        if (comments.empty()) appendDictionary(format_ctx_->metadata, comments);
        oggComments_ = std::move(comments);
    }
}

int32_t FfmpegStreamSource::mapError(int averror, bool receivedData) const {
    if (cancelled_.load()) return EngineError::Unknown;
    if (timedOut_.load() || averror == AVERROR(ETIMEDOUT)) return EngineError::Timeout;
    if (averror == AVERROR(ENOMEM)) return EngineError::Memory;
    switch (averror) {
    case AVERROR_INVALIDDATA:
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_STREAM_NOT_FOUND:
    case AVERROR_PATCHWELCOME: return EngineError::FileFormat;
    default: break;
    }
    // The stream ended or broke off: undecodable if it sent something, else it never opened.
    if (averror == AVERROR_EOF || averror == AVERROR(EIO)) return receivedData ? EngineError::FileFormat : EngineError::FileOpen;
    return EngineError::FileOpen; // unreachable host, refused connection, HTTP error, TLS refusal
}

// --- FFmpeg callbacks ---------------------------------------------------------------------

int FfmpegStreamSource::interruptCallback(void* opaque) { return static_cast<FfmpegStreamSource*>(opaque)->shouldInterrupt() ? 1 : 0; }

bool FfmpegStreamSource::shouldInterrupt() {
    if (cancelled_.load()) return true;
    int64_t deadline = deadline_.load();
    if (deadline != 0 && steadyNanos() > deadline) {
        timedOut_.store(true);
        return true;
    }
    return false;
}

int FfmpegStreamSource::readCallback(void* opaque, uint8_t* buf, int size) {
    return static_cast<FfmpegStreamSource*>(opaque)->readStream(buf, size);
}

int FfmpegStreamSource::readStream(uint8_t* buf, int size) {
    if (probedRead_ >= probed_.size()) return readNetwork(buf, size);
    // Already counted and tracked by the network read that fetched them.
    const size_t count = std::min(probed_.size() - probedRead_, static_cast<size_t>(std::max(size, 0)));
    std::memcpy(buf, probed_.data() + probedRead_, count);
    probedRead_ += count;
    if (probedRead_ == probed_.size()) {
        std::vector<uint8_t>().swap(probed_);
        probedRead_ = 0;
    }
    return static_cast<int>(count);
}

int FfmpegStreamSource::readNetwork(uint8_t* buf, int size) {
    if (streaming_) deadline_.store(deadlineIn(options_.readTimeoutMs));
    // One protocol read at most, and FFmpeg's HTTP reader never reads across an ICY block: a block
    // that arrived with this read lies right before its bytes.
    int count = avio_read_partial(network_, buf, size);
    if (streaming_) deadline_.store(0);
    if (count <= 0) return count == 0 ? AVERROR_EOF : count;
    if (icyPackets_) {
        uint8_t* value = nullptr;
        if (av_opt_get(network_, "icy_metadata_packet", AV_OPT_SEARCH_CHILDREN, &value) < 0) {
            icyPackets_ = false;
        } else if (value != nullptr && value[0] != 0) {
            raw_.markChange(MetaChange{TagKind::ShoutcastMeta, {reinterpret_cast<const char*>(value)}});
            av_opt_set(network_, "icy_metadata_packet", "", AV_OPT_SEARCH_CHILDREN);
        }
        av_free(value);
    }
    raw_.append(buf, static_cast<size_t>(count));
    return count;
}

// --- the stream's thread ------------------------------------------------------------------

void FfmpegStreamSource::run() {
    AVPacket* packet = av_packet_alloc();
    while (packet != nullptr && !cancelled_.load()) {
        // Without our reader (RTSP) the read time-out is watched around the demuxer instead.
        if (reader_ == nullptr) deadline_.store(deadlineIn(options_.readTimeoutMs));
        int result = av_read_frame(format_ctx_, packet);
        if (reader_ == nullptr) deadline_.store(0);
        if (result == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // End of file, a server closing an endless stream, or silence past the read time-out:
        // the stream has ended.
        if (result < 0) break;
        handlePacket(*packet);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (!cancelled_.load()) {
        decode(nullptr);
        const uint8_t* data = nullptr;
        size_t bytes = 0;
        if (resampler_->drain(data, bytes) && bytes > 0) buffer_.pushPcm(data, bytes);
    }
    raw_.deliverAll(buffer_); // after a cancel nothing goes: the bytes wait for drainCurrentTrack
    buffer_.finish();
}

void FfmpegStreamSource::handlePacket(AVPacket& packet) {
    const int64_t end = packet.pos >= 0 ? packet.pos + packet.size : (reader_ ? avio_tell(reader_) : 0);
    if (packet.stream_index != streamIndex_) {
        raw_.deliverTo(end, buffer_);
        return;
    }
    // A chained Ogg stream announces its new comments on its first packet.
    size_t size = 0;
    const uint8_t* update = av_packet_get_side_data(&packet, AV_PKT_DATA_METADATA_UPDATE, &size);
    if (update != nullptr) {
        AVDictionary* dict = nullptr;
        if (av_packet_unpack_dictionary(update, size, &dict) >= 0) {
            MetaChange change{TagKind::OggComments, {}};
            appendDictionary(dict, change.strings);
            raw_.markChangeAt(packet.pos >= 0 ? packet.pos : raw_.delivered(), std::move(change));
        }
        av_dict_free(&dict);
    }
    raw_.deliverTo(end, buffer_);
    decode(&packet);
}

void FfmpegStreamSource::decode(const AVPacket* packet) {
    int result = avcodec_send_packet(decoder_, packet);
    if (result == AVERROR(EAGAIN)) {
        pushFrames();
        avcodec_send_packet(decoder_, packet);
    }
    // A damaged packet is skipped; decoding goes on with the next one.
    pushFrames();
}

void FfmpegStreamSource::pushFrames() {
    while (avcodec_receive_frame(decoder_, frame_) >= 0) {
        const uint8_t* data = nullptr;
        size_t bytes = 0;
        if (resampler_->convert(*frame_, data, bytes) && bytes > 0) buffer_.pushPcm(data, bytes);
        av_frame_unref(frame_);
    }
}

// --- playback side ------------------------------------------------------------------------

void FfmpegStreamSource::cancel() {
    cancelled_.store(true);
    buffer_.cancel();
}

int32_t FfmpegStreamSource::waitUntilBuffered() {
    switch (buffer_.waitUntilBuffered(options_.connectTimeoutMs)) {
    case StreamBuffer::Wait::Filled:
    case StreamBuffer::Wait::Partly: return cancelled_.load() ? EngineError::Unknown : EngineError::None;
    case StreamBuffer::Wait::Empty: return EngineError::Timeout; // connected, but nothing decodable came
    case StreamBuffer::Wait::Cancelled: break;
    }
    return EngineError::Unknown;
}

int64_t FfmpegStreamSource::read(uint8_t* dst, size_t bytes) { return buffer_.read(dst, bytes, *this); }

void FfmpegStreamSource::drainCurrentTrack(const StreamBuffer::PcmSink& pcm) {
    cancel();
    if (thread_.joinable()) thread_.join(); // the received bytes are ours alone from here
    if (buffer_.drainCurrentTrack(*this, pcm) || !listener_) return;
    raw_.takeCurrentTrack([this](const uint8_t* data, size_t length) { listener_->onRawData(data, length); });
}

void FfmpegStreamSource::onRaw(const uint8_t* data, size_t length) {
    if (listener_) listener_->onRawData(data, length);
}

void FfmpegStreamSource::onMeta(MetaChange change) {
    {
        std::lock_guard guard(tagLock_);
        if (change.kind == TagKind::ShoutcastMeta) shoutcastMeta_ = change.strings.empty() ? std::string() : change.strings.front();
        else if (change.kind == TagKind::OggComments) oggComments_ = std::move(change.strings);
    }
    if (listener_) listener_->onMetadataChanged();
}

std::optional<std::vector<std::string>> FfmpegStreamSource::tags(TagKind kind) const {
    std::lock_guard guard(tagLock_);
    switch (kind) {
    case TagKind::HttpHeaders:
        if (headers_.empty()) return std::nullopt;
        return headers_;
    case TagKind::IcyHeaders: return std::nullopt; // FFmpeg does not tell an "ICY" status line apart
    case TagKind::ShoutcastMeta:
        if (!shoutcastMeta_) return std::nullopt;
        return std::vector<std::string>{*shoutcastMeta_};
    case TagKind::OggComments: return oggComments_;
    case TagKind::Mp4Tags:
    case TagKind::WmaTags:
        if (containerTags_.empty()) return std::nullopt;
        return containerTags_;
    }
    return std::nullopt;
}

} // namespace Player
