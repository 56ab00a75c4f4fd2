// Prints the recording costs as a table:
// - raw recording: CPU time the recorder spends on a stream fed in 4 KiB blocks (the feeding
//   thread and the recorder's writer thread together), as a share of the stream's own duration
//   (goal below 5 % of one core), with files switched and tagged at every title change; MP3, Ogg
//   and AAC kept as received, MP3 also without tags;
// - MP3 encoding: seconds of 44.1 kHz stereo PCM encoded per second of CPU (goal 50x or more).
// The media come from the ffmpeg command; the files go to a temporary folder that is removed.

#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CpuTime.h"
#include "core/RavluneCore.h"
#include "meta/MetaManager.h"
#include "player/StateView.h"
#include "recorder/LameWriter.h"
#include "recorder/RecorderManager.h"

namespace {

constexpr int kStreamSeconds = 600;
constexpr size_t kBlock = 4096;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// One minute of noise (so that every codec spends its bit rate) made by ffmpeg, repeated to the
// stream length.
std::string stream(const std::string& folder, const std::string& name, const std::string& codec) {
    const std::string path = folder + "/" + name;
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i anoisesrc=d=60:c=pink:a=0.2 -ac 2 " +
                                codec + " '" + path + "'";
    if (std::system(command.c_str()) != 0) return {};
    const std::string minute = readFile(path);
    std::string all;
    for (int i = 0; i < kStreamSeconds / 60; ++i) all += minute;
    return all;
}

struct Row {
    std::string name;
    double streamSeconds;
    double cpu;
    uintmax_t written = 0; // bytes in the files made
};

uintmax_t bytesIn(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return std::filesystem::file_size(path, error);
    uintmax_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

// Feeds the stream to a recorder as the adapter would, with a title change every 30 seconds.
Row rawRecording(const std::string& name, const std::string& bytes, int32_t streamType, bool recording,
                 const std::string& folder, bool tags = true) {
    fennet::EConfig settings;
    RavluneCore::setDefaults(settings);
    settings.setString(u"Recording/Path", fennet::EString::fromUtf8(folder + "/" + name));
    settings.setBool(u"Recording/WriteTags", tags);
    MetaManager meta;
    meta.newStation(u"http://127.0.0.1/", u"Bench", u"");
    RecorderManager recorder(settings, meta);
    Player::StateView adapter;
    adapter.addObserver(&recorder);
    recorder.setRecording(recording);
    adapter.setState(Player::Connecting);
    meta.setStreamType(streamType);
    meta.setSampleRate(44100);
    meta.setChannels(2);
    adapter.setState(Player::Playing);
    const size_t perTitle = bytes.size() / (kStreamSeconds / 30);
    const double start = benchsupport::processCpuSeconds();
    size_t nextTitle = perTitle;
    int title = 0;
    for (size_t p = 0; p < bytes.size(); p += kBlock) {
        recorder.parseRaw(bytes.data() + p, std::min(kBlock, bytes.size() - p));
        if (p >= nextTitle) {
            // A live stream brings 30 s in 30 s: the writer thread keeps up, as it does in play.
            recorder.flush();
            meta.setTrackTitle(fennet::EString::fromInt(++title));
            nextTitle += perTitle;
        }
    }
    adapter.setState(Player::Stopped);
    const double cpu = benchsupport::processCpuSeconds() - start;
    adapter.removeObserver(&recorder);
    return {name, kStreamSeconds, cpu, bytesIn(folder + "/" + name)};
}

Row lameEncoding(const std::string& folder) {
    constexpr int seconds = 60;
    std::vector<int16_t> pcm(static_cast<size_t>(44100) * 2 * seconds);
    for (size_t i = 0; i < pcm.size(); i += 2)
        pcm[i] = pcm[i + 1] = static_cast<int16_t>(12000 * std::sin(static_cast<double>(i) * 0.03));
    LameWriter writer;
    if (!writer.isReady()) return {"lame 128 kbit/s stereo (library missing)", seconds, -1};
    writer.setFormat(44100, 2);
    writer.openFile(fennet::EString::fromUtf8(folder + "/lame.mp3"));
    const double start = benchsupport::threadCpuSeconds();
    const size_t block = 4608; // bytes the playback thread typically hands over
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    const size_t total = pcm.size() * 2;
    for (size_t p = 0; p < total; p += block) writer.writePcm(bytes + p, std::min(block, total - p));
    writer.finish();
    const double cpu = benchsupport::threadCpuSeconds() - start;
    return {"lame 128 kbit/s stereo encode", seconds, cpu, bytesIn(folder + "/lame.mp3")};
}

} // namespace

int main() {
    std::string pattern = "/tmp/ravlune-bench-recorder-XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    const std::string folder = pattern;
    const std::string mp3 = stream(folder, "src.mp3", "-c:a libmp3lame -b:a 128k");
    const std::string ogg = stream(folder, "src.ogg", "-c:a libvorbis -b:a 128k");
    const std::string aac = stream(folder, "src.aac", "-c:a aac -b:a 96k -f adts");
    if (mp3.empty() || ogg.empty() || aac.empty()) {
        std::fprintf(stderr, "bench_recorder: the ffmpeg command could not make the test streams\n");
        return 1;
    }
    std::vector<Row> raw = {
        rawRecording("raw mp3 128k, recording", mp3, 1, true, folder),
        rawRecording("raw mp3 128k, no tags", mp3, 1, true, folder, false),
        rawRecording("raw mp3 128k, look-back only", mp3, 1, false, folder),
        rawRecording("raw ogg 128k, recording", ogg, 2, true, folder),
        rawRecording("raw ogg 128k, look-back only", ogg, 2, false, folder),
        rawRecording("raw aac 96k, recording", aac, 4, true, folder),
        rawRecording("raw aac 96k, look-back only", aac, 4, false, folder),
    };
    const Row lame = lameEncoding(folder);

    std::printf("%-30s %9s %12s %9s %14s %8s\n", "case", "stream s", "written B", "cpu s", "result", "goal");
    for (const Row& row : raw) {
        const double share = 100.0 * row.cpu / row.streamSeconds;
        std::printf("%-30s %9.0f %12ju %9.3f %12.3f %% %8s %s\n", row.name.c_str(), row.streamSeconds, row.written,
                    row.cpu, share, "< 5 %", share < 5 ? "ok" : "MISSED");
    }
    if (lame.cpu < 0) {
        std::printf("%-30s %9.0f %12s %9s %14s %8s MISSED\n", lame.name.c_str(), lame.streamSeconds, "-", "-", "-", ">= 50x");
    } else {
        const double speed = lame.streamSeconds / lame.cpu;
        std::printf("%-30s %9.0f %12ju %9.3f %12.1f x %8s %s\n", lame.name.c_str(), lame.streamSeconds, lame.written,
                    lame.cpu, speed, ">= 50x", speed >= 50 ? "ok" : "MISSED");
    }
    std::printf("stream bytes: mp3 %zu, ogg %zu, aac %zu\n", mp3.size(), ogg.size(), aac.size());
    const std::string cleanup = "rm -rf '" + folder + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
