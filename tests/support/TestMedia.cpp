#include "TestMedia.h"

#include <map>
#include <mutex>

#include "RunCommand.h"
#include "TempFolder.h"

namespace testsupport {

std::string media(const std::string& name, const std::string& ffmpegArguments) {
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    std::lock_guard guard(lock); // held while ffmpeg runs: a second caller waits for the same file
    if (auto it = made.find(name); it != made.end()) return it->second;
    const std::string path = processFolder() + "/" + name;
    if (runCommand("ffmpeg -nostdin -loglevel error -y " + ffmpegArguments + " '" + path + "'").exitCode != 0) return {};
    return made[name] = path;
}

std::string ffmpegDecode(const std::string& path, int rate, int channels, DecodeFrom from) {
    // -nostdin only where ffmpeg does not read the file from standard input.
    const std::string input = from == DecodeFrom::Pipe ? "-i - < '" + path + "'" : "-nostdin -i '" + path + "'";
    return runCommand("ffmpeg -loglevel error " + input + " -f s16le -acodec pcm_s16le -ar " + std::to_string(rate) +
                      " -ac " + std::to_string(channels) + " -")
        .output;
}

} // namespace testsupport
