#include "player/audio/FfmpegStreamSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

#include "HlsIo.h"
#include "player/HlsPlaylist.h"
#include "player/audio/EngineError.h"
#include "player/audio/FormatProbe.h"
#include "player/audio/ProxyUrl.h"
#include "player/audio/TrustFile.h"
#include "Resampler.h"

namespace Player {

namespace {

constexpr int kReaderBufferSize = 32768;
constexpr int32_t kMaxChannels = 8;
// Playback starts, and resumes after running dry, with this share of the buffer decoded ahead:
// a quarter starts within about a second at the usual 5 s, and still rides out network jitter.
constexpr int32_t kPrebufferMinMs = 250;
constexpr int32_t kPrebufferMaxMs = 2000;
// Decoded PCM that may start playback when the rest of the pre-buffer has arrived undecoded: more
// than a device's first two blocks (at most 200 ms each), which it may take at once when it starts;
// the decoder keeps ahead of playback from there.
constexpr int32_t kStartFloorMs = 500;
// Bounds of the buffer: a damaged setting must neither starve playback nor decode a whole long
// file into memory.
constexpr int32_t kBufferMinMs = 500;
constexpr int32_t kBufferMaxMs = 60000;
// Stream analysis stops after this much audio: one frame tells an audio codec's parameters, and a
// live station without a burst would otherwise keep the connect waiting for seconds.
constexpr int64_t kAnalyzeMicroseconds = 500000;
// While playback is well ahead, the stream thread lets the network gather before its next read,
// instead of waking for every segment that arrives (about 15 a second at 128 kbit/s): a wake-up,
// with its cold caches, costs about half of decoding the second it brings. Up to 4 s, but not
// longer than about 64 KiB take to arrive, which the socket's receive buffer holds without the
// server having to queue for us; 1 s while the bit rate is unknown.
constexpr int kBatchWaitMaxMs = 4000;
constexpr int kBatchWaitMinMs = 100;
constexpr int kBatchWaitUnknownRateMs = 1000;
constexpr int64_t kBatchBytes = 65536;
// A read that takes longer than this had to wait for data: the connection was drained.
constexpr int64_t kBlockedReadNanos = 2000000;
constexpr int64_t kLiveContentLength = 0x7FFFFFFF;
// Received by the connect time-out without anything decoded: the stream is in a format we cannot
// play, not slow. A station's burst and a few seconds of any real codec are recognised long before.
constexpr int64_t kUndecodableBytes = 64 * 1024;

int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int64_t deadlineIn(int32_t milliseconds) { return steadyNanos() + static_cast<int64_t>(std::max(milliseconds, 1)) * 1000000; }

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

int batchWaitFor(int64_t bitsPerSecond) {
    if (bitsPerSecond <= 0) return kBatchWaitUnknownRateMs;
    return static_cast<int>(std::clamp<int64_t>(kBatchBytes * 8000 / bitsPerSecond, kBatchWaitMinMs, kBatchWaitMaxMs));
}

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
    if (name == "ogg") return CodecKind::Ogg;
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

// An ADTS header for one AAC frame of `payload` bytes, from the stream's AudioSpecificConfig.
// False when the configuration cannot be told in ADTS (no configuration, an object type past
// AAC LTP other than SBR/PS, an explicit sampling rate).
bool adtsHeader(const AVCodecParameters& codec, size_t payload, uint8_t out[7]) {
    if (codec.extradata == nullptr || codec.extradata_size < 2) return false;
    const uint32_t bits = (static_cast<uint32_t>(codec.extradata[0]) << 8) | codec.extradata[1];
    uint32_t objectType = bits >> 11;
    const uint32_t rateIndex = (bits >> 7) & 0xF;
    const uint32_t channels = (bits >> 3) & 0xF;
    if (objectType == 5 || objectType == 29) objectType = 2; // SBR and PS ride on AAC LC
    if (objectType < 1 || objectType > 4 || rateIndex > 12) return false;
    const size_t length = payload + 7;
    if (length > 0x1FFF) return false;
    const uint32_t profile = objectType - 1;
    out[0] = 0xFF;
    out[1] = 0xF1; // MPEG-4, layer 0, no CRC
    out[2] = static_cast<uint8_t>((profile << 6) | (rateIndex << 2) | ((channels >> 2) & 1));
    out[3] = static_cast<uint8_t>(((channels & 3) << 6) | ((length >> 11) & 3));
    out[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
    out[5] = static_cast<uint8_t>(((length & 7) << 5) | 0x1F);
    out[6] = 0xFC;
    return true;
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
    if (hlsPlaylist_ != nullptr) HlsIo::closeFile(hlsPlaylist_);
    hls_.reset();
    freeReader();
    avio_closep(&network_);
}

void FfmpegStreamSource::freeReader() {
    if (reader_ == nullptr) return;
    av_freep(&reader_->buffer);
    avio_context_free(&reader_);
}

// --- opening ------------------------------------------------------------------------------

int32_t FfmpegStreamSource::open(const std::string& url, const StreamOptions& options, StreamSourceListener* listener) {
    options_ = options;
    listener_ = listener;
    deadline_.store(deadlineIn(options_.connectTimeoutMs));
    tls_ = startsWith(url, "https://");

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
    if (pcmPosition_) length_.store(static_cast<int64_t>(static_cast<double>(format_ctx_->duration) / 1000.0 * bytesPerMs));
    const int32_t bufferMs = std::clamp(options_.bufferMs, kBufferMinMs, kBufferMaxMs);
    const int32_t prebufferMs = std::clamp(bufferMs / 4, kPrebufferMinMs, kPrebufferMaxMs);
    buffer_.configure(static_cast<size_t>(bufferMs * bytesPerMs), static_cast<size_t>(prebufferMs * bytesPerMs),
                      static_cast<size_t>(kStartFloorMs * bytesPerMs));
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
    if (const std::string trust = streamTrustFile(options_.caFile); !trust.empty()) av_dict_set(&dict, "ca_file", trust.c_str(), 0);
    const AVIOInterruptCB interrupt{&FfmpegStreamSource::interruptCallback, this};
    int result = avio_open2(&network_, url.c_str(), AVIO_FLAG_READ, &interrupt, &dict);
    av_dict_free(&dict);
    if (result < 0) return mapError(result, false);
    const bool icy = collectHeaders();
    // Live servers give a length of their own too: 2^31-1 or more (a length "as large as it
    // gets"), or one beside ICY headers. Taken as a file's, a drop would end the station.
    const int64_t size = avio_size(network_);
    const bool live = size >= kLiveContentLength || icy;
    length_.store(size > 0 && !live ? size : -1);
    return 0;
}

bool FfmpegStreamSource::collectHeaders() {
    std::vector<std::string> lines;
    std::string icy = optionString(network_, "icy_metadata_headers");
    size_t start = 0;
    while (start < icy.size()) {
        size_t end = icy.find('\n', start);
        if (end == std::string::npos) end = icy.size();
        if (end > start) lines.push_back(icy.substr(start, end - start));
        start = end + 1;
    }
    const bool icyHeaders = !lines.empty();
    contentType_ = optionString(network_, "mime_type");
    if (!contentType_.empty()) lines.push_back("Content-Type: " + contentType_);
    std::lock_guard guard(tagLock_);
    headers_ = std::move(lines);
    return icyHeaders;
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
        // The playlist is fetched again by the HLS demuxer: how this read ended does not matter.
        if (hls::isHls(std::string_view(reinterpret_cast<const char*>(probed_.data()), probed_.size()))) {
            av_dict_free(&dict);
            return openHls(url);
        }
        if (probe.error < 0 || probe.format == nullptr) {
            av_dict_free(&dict);
            if (!cancelled_.load() && static_cast<int64_t>(probed_.size()) >= kUndecodableBytes) return EngineError::FileFormat;
            return mapError(probe.error < 0 ? probe.error : AVERROR_INVALIDDATA, raw_.received() > 0);
        }
        format = probe.format;
    }
    int result = avformat_open_input(&format_ctx_, url.c_str(), format, &dict);
    av_dict_free(&dict);
    if (result < 0) return mapError(result, raw_.received() > 0);
    result = avformat_find_stream_info(format_ctx_, nullptr);
    if (result < 0) return mapError(result, raw_.received() > 0);
#if LIBAVFORMAT_VERSION_MAJOR < 60
    // The MP3 demuxer starts a CRC over its input to check a LAME info tag and ends it only when
    // it finds one; a stream joined mid-way has none, so it would run over every byte received.
    if (format_ctx_->pb != nullptr && std::strcmp(format_ctx_->iformat->name, "mp3") == 0)
        format_ctx_->pb->update_checksum = nullptr;
#endif
    streamIndex_ = av_find_best_stream(format_ctx_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex_ < 0) return EngineError::FileFormat;
    for (unsigned i = 0; i < format_ctx_->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex_) format_ctx_->streams[i]->discard = AVDISCARD_ALL;
    return 0;
}

int32_t FfmpegStreamSource::openHls(const std::string& url) {
    // Relative segment addresses are taken from where the playlist was answered.
    std::string base = optionString(network_, "location");
    if (base.empty()) base = url;
    avio_closep(&network_);
    length_.store(-1); // the playlist's length is not the stream's
    std::vector<uint8_t>().swap(probed_);
    probedRead_ = 0;
    raw_ = RawTracker(); // the playlist's bytes are not the stream's
    buffer_.setReceived(0);
    format_ctx_->pb = nullptr;
    freeReader();

    HlsIo::Options io;
    io.userAgent = options_.userAgent;
    if (!options_.proxy.empty()) io.proxyUrl = ffmpegProxyUrl(options_.proxy);
    io.caFile = streamTrustFile(options_.caFile);
    hls_ = std::make_unique<HlsIo>(std::move(io), [this](const std::string& title) { hlsTitle(title); });
    AVDictionary* dict = nullptr;
    hls_->attach(format_ctx_, &dict);
    int result = hls_->openFile(format_ctx_, base, &hlsPlaylist_);
    if (result < 0) {
        av_dict_free(&dict);
        return mapError(result, false);
    }
    format_ctx_->pb = hlsPlaylist_;
    result = avformat_open_input(&format_ctx_, base.c_str(), av_find_input_format("hls"), &dict);
    av_dict_free(&dict);
    if (result >= 0) result = avformat_find_stream_info(format_ctx_, nullptr);
    if (result >= 0) {
        streamIndex_ = av_find_best_stream(format_ctx_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (streamIndex_ < 0) result = AVERROR_STREAM_NOT_FOUND;
    }
    // Segments that could not be fetched make the station unreachable rather than unplayable.
    if (result < 0) return hls_->nothingReached() && !cancelled_.load() && !timedOut_.load() ? EngineError::FileOpen : mapError(result, false);
    for (unsigned i = 0; i < format_ctx_->nb_streams; ++i) {
        AVStream* stream = format_ctx_->streams[i];
        if (stream->codecpar->codec_id == AV_CODEC_ID_TIMED_ID3 && id3StreamIndex_ < 0) id3StreamIndex_ = static_cast<int>(i);
        else if (static_cast<int>(i) != streamIndex_) stream->discard = AVDISCARD_ALL;
    }
    // A playlist that has ended (video on demand) has a duration: a stream of known length.
    pcmPosition_ = format_ctx_->duration > 0;
    return 0;
}

void FfmpegStreamSource::hlsTitle(const std::string& title) {
    // As an in-stream title block, which the tag rules read for every codec HLS carries.
    std::string block = "StreamTitle='" + title + "';";
    if (raw_.received() == 0) {
        // Known before the first frame: the title the stream starts with, read when playback
        // starts (which waits for frames).
        std::lock_guard guard(tagLock_);
        shoutcastMeta_ = std::move(block);
        return;
    }
    raw_.markChange(MetaChange{TagKind::ShoutcastMeta, {std::move(block)}});
}

void FfmpegStreamSource::appendHlsFrames(const AVPacket& packet) {
    const AVCodecParameters& codec = *format_ctx_->streams[streamIndex_]->codecpar;
    if (codec.codec_id == AV_CODEC_ID_MP3) {
        raw_.append(packet.data, static_cast<size_t>(packet.size));
    } else if (codec.codec_id == AV_CODEC_ID_AAC) {
        const bool framed = packet.size >= 2 && packet.data[0] == 0xFF && (packet.data[1] & 0xF0) == 0xF0;
        uint8_t header[7];
        if (!framed && !adtsHeader(codec, static_cast<size_t>(packet.size), header)) return;
        if (!framed) raw_.append(header, sizeof header);
        raw_.append(packet.data, static_cast<size_t>(packet.size));
    }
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
    batchWaitMs_ = batchWaitFor(stream->codecpar->bit_rate > 0 ? stream->codecpar->bit_rate : format_ctx_->bit_rate);
    watchOggChain_ = format_.codec == CodecKind::Ogg; // FFmpeg announces Vorbis chains itself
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
    if (format_.codec == CodecKind::OggVorbis || format_.codec == CodecKind::Ogg) {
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

// FFmpeg keeps the interval to itself (it lists every ICY header but that one). Blocks are read
// at their positions, multiples of it: the first titled one gives a multiple, later ones refine it.
void FfmpegStreamSource::learnIcyInterval(int64_t blockAt) {
    if (blockAt > 0) icyMetaInt_ = icyMetaInt_ == 0 ? blockAt : std::gcd(icyMetaInt_, blockAt);
}

int FfmpegStreamSource::readNetwork(uint8_t* buf, int size) {
    if (streaming_ && drained_) buffer_.waitWhileAhead(batchWaitMs_);
    if (streaming_) deadline_.store(deadlineIn(options_.readTimeoutMs));
    // One protocol read at most, and FFmpeg's HTTP reader never reads across an ICY block: a block
    // that arrived with this read lies right before its bytes.
    const int64_t started = steadyNanos();
    int count = avio_read_partial(network_, buf, size);
    const bool blocked = steadyNanos() - started > kBlockedReadNanos;
    if (streaming_) deadline_.store(0);
    if (count <= 0) return count == 0 ? AVERROR_EOF : count;
    if (icyPackets_) {
        uint8_t* value = nullptr;
        if (av_opt_get(network_, "icy_metadata_packet", AV_OPT_SEARCH_CHILDREN, &value) < 0) {
            icyPackets_ = false;
        } else if (value != nullptr && value[0] != 0) {
            learnIcyInterval(raw_.received());
            raw_.markChange(MetaChange{TagKind::ShoutcastMeta, {reinterpret_cast<const char*>(value)}});
            av_opt_set(network_, "icy_metadata_packet", "", AV_OPT_SEARCH_CHILDREN);
        }
        av_free(value);
    }
    if (watchOggChain_) {
        for (OggChainComments::Found& found : oggChain_.feed(buf, static_cast<size_t>(count), raw_.received()))
            raw_.markChangeAt(found.position, MetaChange{TagKind::OggComments, std::move(found.comments)});
    }
    raw_.append(buf, static_cast<size_t>(count));
    // Over plain TCP one read takes everything that has arrived, up to the request or the next ICY
    // block; TLS hands out one record at a time, so there only a read that waited tells.
    const bool atIcyBlock = icyMetaInt_ > 0 && raw_.received() % icyMetaInt_ == 0;
    drained_ = blocked || (!tls_ && count < size && !atIcyBlock);
    buffer_.setReceived(raw_.received());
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
    if (!cancelled_.load() && listener_) listener_->onStreamFinished();
}

void FfmpegStreamSource::handlePacket(AVPacket& packet) {
    if (hls_) {
        if (packet.stream_index == id3StreamIndex_) hls_->id3Packet({reinterpret_cast<const char*>(packet.data), static_cast<size_t>(packet.size)});
        if (packet.stream_index != streamIndex_) return;
        appendHlsFrames(packet);
        raw_.deliverTo(raw_.received(), buffer_);
        decode(&packet);
        return;
    }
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
    case StreamBuffer::Wait::Empty: // connected, but nothing decodable came
        return buffer_.received() >= kUndecodableBytes ? EngineError::FileFormat : EngineError::Timeout;
    case StreamBuffer::Wait::Cancelled: break;
    }
    return EngineError::Unknown;
}

int64_t FfmpegStreamSource::read(uint8_t* dst, size_t bytes) {
    const int64_t count = buffer_.read(dst, bytes, *this);
    if (count > 0) pcmRead_.fetch_add(count);
    return count;
}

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
