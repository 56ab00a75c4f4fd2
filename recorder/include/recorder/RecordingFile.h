#pragma once
// One recording output file. Not thread-safe: every writer guards its file with its own lock.

#include <cstddef>
#include <cstdio>
#include <string>

#include "fennet/EBuffer.h"
#include "fennet/EString.h"

class RecordingFile {
public:
    RecordingFile() = default;
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;
    RecordingFile(RecordingFile&& other) noexcept;
    RecordingFile& operator=(RecordingFile&& other) noexcept;
    ~RecordingFile() { close(); }

    // Closes any open file, then creates or truncates path. False when it cannot be opened.
    bool open(const fennet::EString& path);
    bool isOpen() const { return file_ != nullptr; }
    // Nothing happens without an open file. A failing write (disk full) is not retried: the stream
    // goes on and later blocks are still tried.
    void write(const void* data, size_t length);
    // Writes the buffer and empties it (also without an open file).
    void drain(fennet::EBuffer& buffer);
    void close();
    // Closes the file and removes it from disk: for a file that turned out to get nothing.
    void discard();

private:
    std::FILE* file_ = nullptr;
    std::string path_; // of the open file
};
