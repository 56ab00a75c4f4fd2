#pragma once
// One recording output file. Not thread-safe: every writer guards its file with its own lock.
//
// A failing open, write or close is not retried: the file is closed where it failed (what was
// written stays readable), and the failure is reported once to the writer's WriteFailure. A file
// that received no audio byte is removed when it closes, so no empty recordings are left.

#include <cstddef>
#include <cstdio>
#include <string>

#include "fennet/EBuffer.h"
#include "fennet/EString.h"

// The first failure of a writer's files since the writer last handed it on.
struct WriteFailure {
    fennet::EString reason; // the system's text for the error
    fennet::EString file;   // full path of the file it happened to
    bool isEmpty() const { return file.isEmpty() && reason.isEmpty(); }
    // The line every front end shows for it.
    fennet::EString report() const { return u"Recording failed: " + reason + u" (" + file + u")"; }
    // Moves a failure, if there is one, into to and leaves this empty.
    bool moveTo(WriteFailure& to) {
        if (isEmpty()) return false;
        to = std::move(*this);
        *this = {};
        return true;
    }
};

class RecordingFile {
public:
    RecordingFile() = default;
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;
    RecordingFile(RecordingFile&& other) noexcept;
    RecordingFile& operator=(RecordingFile&& other) noexcept;
    ~RecordingFile() { close(); }

    // Closes any open file, then creates or truncates path and writes the tag (not counted as
    // audio). False when it cannot be opened. report (may be null) must outlive the file.
    bool open(const fennet::EString& path, WriteFailure* report = nullptr, const std::string& tag = {});
    // Like open, but what path holds stays and new bytes go after it; no tag.
    bool append(const fennet::EString& path, WriteFailure* report = nullptr);
    bool isOpen() const { return file_ != nullptr; }
    // Audio bytes. Nothing happens without an open file.
    void write(const void* data, size_t length);
    // Writes the buffer and empties it (also without an open file).
    void drain(fennet::EBuffer& buffer);
    void close();
    // Closes the file and removes it from disk: for a file that turned out to get nothing.
    void discard();

private:
    void fail(int error);
    bool openAs(const fennet::EString& path, WriteFailure* report, const char* mode);

    std::FILE* file_ = nullptr;
    std::string path_; // of the open file
    size_t audioBytes_ = 0;
    bool appended_ = false; // the file held bytes before: never removed as empty
    WriteFailure* report_ = nullptr;
};
