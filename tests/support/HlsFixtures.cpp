#include "HlsFixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>

#include "RunCommand.h"
#include "TempFolder.h"
#include "TestFiles.h"

namespace testsupport {

namespace {

void readSegments(const std::string& playlist, HlsFixture& fixture) {
    std::istringstream in(playlist);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("#EXTINF:", 0) == 0) fixture.durations.push_back(line.substr(8, line.find(',') - 8));
        else if (!line.empty() && line[0] != '#') fixture.segments.push_back(line);
    }
}

HlsFixture segment(const std::string& name, const std::string& input, const std::string& options, int seconds) {
    HlsFixture fixture;
    const std::string folder = freshFolder(name);
    const std::string command = "ffmpeg -nostdin -loglevel error -y " + input + " -f hls -hls_time " + std::to_string(seconds) +
                                " -hls_list_size 0 " + options + " -hls_segment_filename '" + folder + "/seg%d" +
                                (options.find("fmp4") != std::string::npos ? ".m4s" : ".ts") + "' '" + folder + "/index.m3u8'";
    if (runCommand(command).exitCode != 0) return fixture;
    fixture.folder = folder;
    readSegments(readFile(folder + "/index.m3u8"), fixture);
    fixture.segmentSeconds = seconds;
    return fixture;
}

std::string syncSafe(size_t n) {
    return {static_cast<char>((n >> 21) & 0x7F), static_cast<char>((n >> 14) & 0x7F), static_cast<char>((n >> 7) & 0x7F),
            static_cast<char>(n & 0x7F)};
}

std::string textFrame(const char* id, const std::string& text) {
    if (text.empty()) return {};
    const std::string body = "\x03" + text; // UTF-8
    return std::string(id, 4) + syncSafe(body.size()) + std::string(2, '\0') + body;
}

// The ADTS file remuxed into MPEG-TS beside a timed ID3 stream, with FFmpeg's own muxer.
bool muxTimedId3(const std::string& adtsFile, const std::map<double, std::string>& titles, const std::string& out) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, adtsFile.c_str(), nullptr, nullptr) < 0) return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(in, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(in, nullptr) < 0 || in->nb_streams != 1) return false;
    AVFormatContext* o = nullptr;
    if (avformat_alloc_output_context2(&o, nullptr, "mpegts", out.c_str()) < 0) return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(o, [](AVFormatContext* c) {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    });
    AVStream* audio = avformat_new_stream(o, nullptr);
    AVStream* id3 = avformat_new_stream(o, nullptr);
    if (!audio || !id3 || avcodec_parameters_copy(audio->codecpar, in->streams[0]->codecpar) < 0) return false;
    audio->time_base = in->streams[0]->time_base;
    id3->codecpar->codec_type = AVMEDIA_TYPE_DATA;
    id3->codecpar->codec_id = AV_CODEC_ID_TIMED_ID3;
    id3->time_base = {1, 90000};
    if (avio_open(&o->pb, out.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(o, nullptr) < 0) return false;

    auto title = titles.begin();
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    while (ok && av_read_frame(in, packet) >= 0) {
        const double at = packet->pts == AV_NOPTS_VALUE ? 0 : packet->pts * av_q2d(in->streams[0]->time_base);
        for (; title != titles.end() && title->first <= at; ++title) {
            const size_t dash = title->second.find(" - ");
            // FFmpeg's TS demuxer takes the first 5 bytes of a timed ID3 payload for the metadata
            // AU cell header, which its muxer does not write: one for the remux into segments, one
            // for the player's demuxer, so the player gets the whole tag.
            const std::string tag = std::string(10, '\0') +
                                    id3Tag(dash == std::string::npos ? "" : title->second.substr(0, dash),
                                           dash == std::string::npos ? title->second : title->second.substr(dash + 3));
            AVPacket* meta = av_packet_alloc();
            ok = meta && av_new_packet(meta, static_cast<int>(tag.size())) >= 0;
            if (ok) {
                std::copy(tag.begin(), tag.end(), meta->data);
                meta->stream_index = id3->index;
                meta->pts = meta->dts = static_cast<int64_t>(title->first * 90000);
                ok = av_interleaved_write_frame(o, meta) >= 0;
            }
            av_packet_free(&meta);
        }
        packet->stream_index = audio->index;
        av_packet_rescale_ts(packet, in->streams[0]->time_base, audio->time_base);
        ok = ok && av_interleaved_write_frame(o, packet) >= 0;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return ok && av_write_trailer(o) >= 0;
}

} // namespace

std::string id3Tag(const std::string& artist, const std::string& title) {
    const std::string frames = textFrame("TPE1", artist) + textFrame("TIT2", title);
    return std::string("ID3\x04\x00\x00", 6) + syncSafe(frames.size()) + frames;
}

HlsFixture makeHls(const std::string& name, const std::string& input, const std::string& hlsOptions, int seconds) {
    return segment(name, input, hlsOptions, seconds);
}

bool canMakeHlsWithTimedId3() { return av_guess_format("mpegts", nullptr, nullptr) != nullptr; }

HlsFixture makeHlsWithTimedId3(const std::string& name, const std::string& adtsFile, const std::map<double, std::string>& titles,
                               int seconds) {
    const std::string ts = freshFolder(name + "-source") + "/with-id3.ts";
    if (!muxTimedId3(adtsFile, titles, ts)) return {};
    return segment(name, "-i '" + ts + "' -map 0 -c copy", "", seconds);
}

HlsFixture makePackedAudio(const std::string& name, const HlsFixture& ts, const std::map<size_t, std::string>& titles) {
    HlsFixture packed = ts;
    packed.folder = freshFolder(name);
    packed.segments.clear();
    for (size_t i = 0; i < ts.segments.size(); ++i) {
        const std::string file = "seg" + std::to_string(i) + ".aac";
        const CommandRun adts = runCommand("ffmpeg -nostdin -loglevel error -i '" + ts.folder + "/" + ts.segments[i] +
                                           "' -map 0:a -c copy -f adts -");
        if (adts.exitCode != 0 || adts.output.empty()) return {};
        const auto title = titles.find(i);
        writeFile(packed.folder + "/" + file, (title == titles.end() ? std::string() : id3Tag("", title->second)) + adts.output);
        packed.segments.push_back(file);
    }
    writeFile(packed.folder + "/index.m3u8", "");
    return packed;
}

void serveHls(TestHttpServer& server, const std::string& prefix, const HlsFixture& fixture, HlsServeOptions options) {
    const std::string base = options.absoluteSegmentUrls ? server.url(prefix) : std::string();
    struct Clock {
        std::mutex lock;
        bool started = false;
        std::chrono::steady_clock::time_point start;
    };
    auto clock = std::make_shared<Clock>();
    server.route(prefix + "index.m3u8", [=](HttpConnection& conn, const HttpRequest&) {
        size_t first = 0, last = fixture.segments.size();
        if (options.live) {
            std::lock_guard guard(clock->lock);
            if (!clock->started) clock->start = std::chrono::steady_clock::now(), clock->started = true;
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock->start).count();
            last = std::min(fixture.segments.size(), options.window + static_cast<size_t>(elapsed / fixture.segmentSeconds));
            first = last > options.window ? last - options.window : 0;
        }
        std::string playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" +
                               std::to_string(static_cast<int>(fixture.segmentSeconds + 0.999)) + "\n#EXT-X-MEDIA-SEQUENCE:" +
                               std::to_string(first) + "\n";
        const std::string written = readFile(fixture.folder + "/index.m3u8");
        if (const size_t map = written.find("#EXT-X-MAP:"); map != std::string::npos)
            playlist += written.substr(map, written.find('\n', map) - map + 1);
        for (size_t i = first; i < last; ++i) {
            auto title = options.extinfTitles.find(i);
            playlist += "#EXTINF:" + fixture.durations[i] + "," +
                        (title == options.extinfTitles.end() ? "" : title->second) + "\n" + base + fixture.segments[i] + "\n";
        }
        if (!options.live || last == fixture.segments.size()) playlist += "#EXT-X-ENDLIST\n";
        // With its length, as servers send playlists: the stream's own length is another matter.
        TestHttpServer::answer(conn, ScriptedResponse::ok(playlist, {"Content-Type: application/vnd.apple.mpegurl",
                                                                     "Content-Length: " + std::to_string(playlist.size())}));
    });
    std::vector<std::string> files = fixture.segments;
    if (const std::string written = readFile(fixture.folder + "/index.m3u8"); written.find("init.mp4") != std::string::npos)
        files.push_back("init.mp4");
    for (const std::string& file : files) {
        const std::string bytes = readFile(fixture.folder + "/" + file);
        const int delayMs = options.segmentDelayMs;
        server.route(prefix + file, [bytes, delayMs](HttpConnection& conn, const HttpRequest&) {
            if (delayMs > 0 && !conn.sleepFor(delayMs)) return;
            TestHttpServer::answer(conn, ScriptedResponse::ok(bytes, {"Content-Type: video/mp2t"}));
        });
    }
}

} // namespace testsupport
