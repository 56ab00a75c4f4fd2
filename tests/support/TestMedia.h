#pragma once
// Media made by the ffmpeg command, and ffmpeg's own decode as the reference for what ours yields.
// Any thread; calls block while ffmpeg runs.

#include <string>

namespace testsupport {

// A file made once per test process in processFolder() by the ffmpeg command, e.g.
// media("tone.mp3", "-f lavfi -i sine=frequency=440:duration=3 -ac 2 -b:a 128k"); later calls with
// the same name return the same file. Empty on failure.
std::string media(const std::string& name, const std::string& ffmpegArguments);

// How the reference decode reads the file. Pipe: as a network stream arrives, so without the end
// trimming (encoder padding from an MP3's info header) that only a seekable input allows; compare
// with what a player decoded from the network. File: seekable, as a player opens a recorded file.
enum class DecodeFrom { Pipe, File };

// ffmpeg's decode of the file as 16-bit little-endian interleaved PCM at that rate and channel count.
std::string ffmpegDecode(const std::string& path, int rate, int channels, DecodeFrom from);

} // namespace testsupport
