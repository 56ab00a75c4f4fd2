#include "RecorderTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "support/RunCommand.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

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

std::vector<Mp3Frame> mp3Frames(const std::string& file) {
    std::vector<Mp3Frame> out;
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    size_t pos = 0;
    while (pos + 6 <= file.size()) {
        if (!isMpegSync(data + pos)) return {};
        Mp3Frame f;
        f.header = decodeMpegHeader(data + pos);
        const size_t length = f.header.frameLength();
        if (length == 0 || pos + length > file.size()) return {};
        f.crc = (data[pos + 1] & 1) == 0;
        f.priv = (data[pos + 2] & 1) != 0;
        f.mode = data[pos + 3] >> 6;
        f.copyright = (data[pos + 3] & 0x08) != 0;
        f.original = (data[pos + 3] & 0x04) != 0;
        const uint8_t* side = data + pos + 4 + (f.crc ? 2 : 0);
        f.mainDataBegin = f.header.version == 10 ? (side[0] << 1 | side[1] >> 7) : side[0];
        out.push_back(f);
        pos += length;
    }
    return pos == file.size() ? out : std::vector<Mp3Frame>{};
}

namespace {

std::map<std::string, std::string> probe(const std::string& path, const std::string& entries) {
    const std::string text = testsupport::runCommand("ffprobe -v error -select_streams a:0 -show_entries " + entries +
                                                     " -of default=noprint_wrappers=1 '" + path + "'")
                                 .output;
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (const size_t equals = line.find('='); equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
    return fields;
}

} // namespace

std::map<std::string, std::string> probeAudio(const std::string& path) {
    return probe(path, "stream=codec_name,sample_rate,channels,bit_rate");
}

std::map<std::string, std::string> probeTags(const std::string& path) { return probe(path, "format_tags:stream_tags"); }

std::string toneSource(const std::string& name, const std::string& codec, int channels) {
    return testsupport::media(name, "-f lavfi -i sine=frequency=500:duration=3 -ar 44100 -ac " + std::to_string(channels) +
                                        " " + codec);
}

void expectMp3(const std::string& path, int32_t bitrate, int channels) {
    const std::vector<Mp3Frame> frames = mp3Frames(testsupport::readFile(path));
    ASSERT_FALSE(frames.empty()) << path;
    for (const Mp3Frame& f : frames) {
        ASSERT_EQ(f.header.bitrate, bitrate) << path;
        ASSERT_EQ(f.mode, channels == 1 ? 3 : 1) << path;
    }
    const auto probed = probeAudio(path);
    EXPECT_EQ(probed.count("codec_name") ? probed.at("codec_name") : "", "mp3") << path;
    EXPECT_EQ(probed.count("bit_rate") ? probed.at("bit_rate") : "", std::to_string(bitrate * 1000)) << path;
    EXPECT_EQ(probed.count("channels") ? probed.at("channels") : "", std::to_string(channels)) << path;
}

long decodedSamples(const std::string& path, int channels) {
    const std::string pcm = testsupport::ffmpegDecode(path, 44100, channels, testsupport::DecodeFrom::File);
    return static_cast<long>(pcm.size()) / (2 * channels);
}

} // namespace recordertest
