#include "RecorderTestSupport.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>


namespace recordertest {

std::string mpegHeader(int versionBits, int layerBits, int bitrateIndex) {
    std::string h(4, '\0');
    h[0] = static_cast<char>(0xFF);
    h[1] = static_cast<char>(0xE0 | versionBits << 3 | layerBits << 1 | 1); // no CRC
    h[2] = static_cast<char>(bitrateIndex << 4);
    h[3] = static_cast<char>(0x40); // joint stereo
    return h;
}

std::string mpegFrames(int versionBits, int layerBits, int bitrateIndex, size_t frameLength, int count) {
    std::string frame = mpegHeader(versionBits, layerBits, bitrateIndex);
    frame.resize(frameLength, '\0');
    std::string out;
    for (int i = 0; i < count; ++i) out += frame;
    return out;
}

std::string oggPage(uint8_t headerType, uint32_t serial, uint32_t sequence, size_t payload, char fill, bool open) {
    std::string lacing(payload / 255, static_cast<char>(255));
    if (!open) lacing.push_back(static_cast<char>(payload % 255));
    std::string page = "OggS";
    page.push_back('\0');
    page.push_back(static_cast<char>(headerType));
    page.append(8, '\0'); // granule position
    for (int i = 0; i < 4; ++i) page.push_back(static_cast<char>(serial >> (8 * i)));
    for (int i = 0; i < 4; ++i) page.push_back(static_cast<char>(sequence >> (8 * i)));
    page.append(4, '\0'); // CRC
    page.push_back(static_cast<char>(lacing.size()));
    page += lacing;
    page.append(payload, fill);
    return page;
}

std::string vorbisFirstPage(uint32_t serial, int32_t nominal) {
    std::string page = oggPage(2, serial, 0, 30, '\0');
    std::string id = std::string("\x01vorbis", 7);
    id.append(4, '\0');       // version
    id.push_back(2);          // channels
    const uint32_t rate = 44100;
    for (int i = 0; i < 4; ++i) id.push_back(static_cast<char>(rate >> (8 * i)));
    id.append(4, '\0');       // maximum
    for (int i = 0; i < 4; ++i) id.push_back(static_cast<char>(static_cast<uint32_t>(nominal) >> (8 * i)));
    id.append(4, '\0');       // minimum
    id.push_back(static_cast<char>(0xB8));
    id.push_back(1);
    page.replace(28, 30, id);
    return page;
}

std::string vorbisHeaders(uint32_t serial, int32_t nominal) {
    return vorbisFirstPage(serial, nominal) + oggPage(0, serial, 1, 700, 'h');
}

std::string oggAudio(uint32_t serial, uint32_t firstSequence, int count, size_t size, char fill) {
    std::string out;
    for (int i = 0; i < count; ++i) out += oggPage(0, serial, firstSequence + static_cast<uint32_t>(i), size, fill);
    return out;
}

::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected; first difference at offset " << at;
}

namespace {

std::mutex folderLock;

// Never destroyed, so the exit handler can still use it.
const std::string& processFolder() {
    static const std::string* folder = [] {
        std::string pattern = "/tmp/ravlune-recorder-XXXXXX";
        auto* made = new std::string(mkdtemp(pattern.data()) ? pattern : std::string("/tmp"));
        std::atexit([] {
            const std::string command = "rm -rf '" + processFolder() + "'";
            if (std::system(command.c_str()) != 0) std::perror("rm");
        });
        return made;
    }();
    return *folder;
}

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

} // namespace

std::string tempFolder() {
    static int counter = 0;
    std::lock_guard guard(folderLock);
    const std::string path = processFolder() + "/" + std::to_string(++counter);
    return ::mkdir(path.c_str(), 0700) == 0 ? path : std::string();
}

std::string media(const std::string& name, const std::string& ffmpegArguments) {
    std::lock_guard guard(folderLock);
    static std::map<std::string, std::string> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    const std::string path = processFolder() + "/" + name;
    const std::string command = "ffmpeg -nostdin -loglevel error -y " + ffmpegArguments + " '" + path + "'";
    if (std::system(command.c_str()) != 0) return {};
    return made[name] = path;
}

std::string ffmpegDecode(const std::string& path, int rate, int channels) {
    return run("ffmpeg -nostdin -loglevel error -i '" + path + "' -f s16le -acodec pcm_s16le -ar " +
               std::to_string(rate) + " -ac " + std::to_string(channels) + " -");
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void feedStream(StreamWriterInterface& writer, const std::string& bytes, size_t block) {
    for (size_t p = 0; p < bytes.size(); p += block)
        writer.writeStream(bytes.data() + p, std::min(block, bytes.size() - p));
}

void feedPcm(StreamWriterInterface& writer, const std::string& bytes, size_t block) {
    for (size_t p = 0; p < bytes.size(); p += block)
        writer.writePcm(bytes.data() + p, std::min(block, bytes.size() - p));
}

std::string sinePcm(int rate, int channels, int samples, double frequency) {
    std::string pcm;
    pcm.reserve(static_cast<size_t>(samples) * channels * 2);
    for (int i = 0; i < samples; ++i) {
        const auto value = static_cast<int16_t>(12000 * std::sin(2 * M_PI * frequency * i / rate));
        for (int c = 0; c < channels; ++c) {
            pcm.push_back(static_cast<char>(value & 0xFF));
            pcm.push_back(static_cast<char>((value >> 8) & 0xFF));
        }
    }
    return pcm;
}

std::string silencePcm(int channels, int samples) { return std::string(static_cast<size_t>(samples) * channels * 2, '\0'); }

namespace {
// Loud and quiet blocks of 1152 samples.
std::pair<int, int> frameLoudness(const std::string& pcm, int channels) {
    const size_t step = static_cast<size_t>(channels) * 2;
    const size_t block = 1152 * step;
    std::pair<int, int> counts{0, 0};
    for (size_t start = 0; start + block <= pcm.size(); start += block) {
        double sum = 0;
        for (size_t p = start; p < start + block; p += step) {
            int16_t v;
            std::memcpy(&v, pcm.data() + p, 2);
            sum += static_cast<double>(v) * v;
        }
        if (std::sqrt(sum / 1152) > 1000) ++counts.first;
        else ++counts.second;
    }
    return counts;
}
} // namespace

int loudFrames(const std::string& pcm, int channels) { return frameLoudness(pcm, channels).first; }
int quietFrames(const std::string& pcm, int channels) { return frameLoudness(pcm, channels).second; }

} // namespace recordertest
