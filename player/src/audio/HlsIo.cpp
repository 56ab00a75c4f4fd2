#include "HlsIo.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "player/HlsPlaylist.h"
#include "player/audio/Id3Title.h"

namespace Player {

namespace {

constexpr int kFileBuffer = 32768;
constexpr size_t kMaxPlaylistText = 1u << 20;
constexpr size_t kMaxId3Tag = 256 * 1024;

bool isWebAddress(const char* url) { return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0; }

} // namespace

// One opened file: the demuxer reads it through us, and we see its first bytes and playlists.
struct HlsIo::File {
    HlsIo* owner = nullptr;
    AVIOContext* inner = nullptr;
    std::string url;
    enum class Kind { Unknown, Playlist, Segment } kind = Kind::Unknown;
    std::string head;     // a segment's first bytes while its ID3 tag is incomplete
    bool headDone = false;
    std::string playlist; // a playlist's text
    bool parsed = false;  // its titles are taken
};

HlsIo::HlsIo(Options options, TitleSink onTitle) : options_(std::move(options)), onTitle_(std::move(onTitle)) {}

void HlsIo::attach(AVFormatContext* context, AVDictionary** demuxerOptions) {
    context->opaque = this;
    context->io_open = &HlsIo::open;
    context->io_close2 = &HlsIo::close;
    av_dict_set(demuxerOptions, "http_persistent", "0", 0);
    av_dict_set(demuxerOptions, "http_multiple", "0", 0);
}

int HlsIo::open(AVFormatContext* context, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
    auto* self = static_cast<HlsIo*>(context->opaque);
    if (!isWebAddress(url) || (flags & AVIO_FLAG_WRITE)) return AVERROR(EPERM);
    AVDictionary* dict = nullptr;
    if (options != nullptr) av_dict_copy(&dict, *options, 0);
    if (!self->options_.userAgent.empty()) av_dict_set(&dict, "user_agent", self->options_.userAgent.c_str(), 0);
    if (!self->options_.proxyUrl.empty()) av_dict_set(&dict, "http_proxy", self->options_.proxyUrl.c_str(), 0);
    if (!self->options_.caFile.empty()) av_dict_set(&dict, "ca_file", self->options_.caFile.c_str(), 0);
    av_dict_set(&dict, "tls_verify", "1", 0);
    AVIOContext* inner = nullptr;
    const int result = avio_open2(&inner, url, AVIO_FLAG_READ, &context->interrupt_callback, &dict);
    av_dict_free(&dict);
    if (result < 0) {
        ++self->failedOpens_;
        return result;
    }

    auto file = std::make_unique<File>();
    file->owner = self;
    file->inner = inner;
    file->url = url;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kFileBuffer));
    AVIOContext* wrapper = buffer ? avio_alloc_context(buffer, kFileBuffer, 0, file.get(), &HlsIo::read, nullptr, &HlsIo::seek) : nullptr;
    if (wrapper == nullptr) {
        av_free(buffer);
        avio_closep(&file->inner);
        return AVERROR(ENOMEM);
    }
    wrapper->seekable = inner->seekable;
    *pb = wrapper;
    file.release(); // owned by the wrapper from now on, freed by close
    return 0;
}

int HlsIo::openFile(AVFormatContext* context, const std::string& url, AVIOContext** pb) {
    return open(context, pb, url.c_str(), AVIO_FLAG_READ, nullptr);
}

int HlsIo::close(AVFormatContext*, AVIOContext* pb) {
    if (pb == nullptr) return 0;
    std::unique_ptr<File> file(static_cast<File*>(pb->opaque));
    if (file->kind == File::Kind::Playlist) file->owner->playlistRead(*file);
    avio_closep(&file->inner);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

int HlsIo::read(void* opaque, uint8_t* buf, int size) {
    auto* file = static_cast<File*>(opaque);
    const int count = avio_read_partial(file->inner, buf, size);
    if (count <= 0) {
        // The demuxer opens the segments once it has read the whole playlist.
        if (file->kind == File::Kind::Playlist) file->owner->playlistRead(*file);
        return count == 0 ? AVERROR_EOF : count;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(buf), static_cast<size_t>(count));
    if (file->kind == File::Kind::Unknown) {
        file->kind = hls::isHls(bytes) || bytes.substr(0, 7) == "#EXTM3U" ? File::Kind::Playlist : File::Kind::Segment;
        if (file->kind == File::Kind::Segment) file->owner->firstBytes(*file, {});
    }
    if (file->kind == File::Kind::Playlist && file->playlist.size() < kMaxPlaylistText) file->playlist.append(bytes);
    if (file->kind == File::Kind::Segment && !file->headDone) file->owner->firstBytes(*file, bytes);
    return count;
}

int64_t HlsIo::seek(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<File*>(opaque);
    if (whence == AVSEEK_SIZE) return avio_size(file->inner);
    return avio_seek(file->inner, offset, whence & ~AVSEEK_FORCE);
}

void HlsIo::firstBytes(File& file, std::string_view bytes) {
    if (bytes.empty()) {
        ++segmentsRead_;
        // A segment begins: the title its playlist gives it, if any.
        if (auto it = segmentTitles_.find(file.url); it != segmentTitles_.end() && !it->second.empty()) title(it->second);
        return;
    }
    // Packed audio carries an ID3 tag before its first frame.
    file.head.append(bytes);
    if (file.head.size() < 10) return;
    const size_t size = id3TagSize(file.head);
    if (size == 0 || size > kMaxId3Tag) {
        file.headDone = true;
    } else if (file.head.size() >= size) {
        file.headDone = true;
        if (auto text = id3Title(std::string_view(file.head).substr(0, size))) title(*text);
    }
    if (file.headDone) std::string().swap(file.head);
}

void HlsIo::playlistRead(File& file) {
    if (file.parsed) return;
    file.parsed = true;
    if (!hls::isHls(file.playlist) || hls::isMaster(fennet::EString::fromUtf8(file.playlist))) return;
    segmentTitles_.clear();
    for (const hls::Segment& segment : hls::segments(file.playlist, file.url)) segmentTitles_[segment.url] = segment.title;
}

void HlsIo::id3Packet(std::string_view data) {
    // Muxers differ in what they put before the tag (a metadata cell header, say).
    const size_t at = data.substr(0, 32).find("ID3");
    if (at == std::string_view::npos) return;
    if (auto text = id3Title(data.substr(at))) title(*text);
}

void HlsIo::title(const std::string& text) {
    if (text == current_) return;
    current_ = text;
    if (onTitle_) onTitle_(text);
}

} // namespace Player
