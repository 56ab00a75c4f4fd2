#pragma once
// A recording writer turns the data of one playing stream into recording files. The recorder
// manager picks one writer per stream and calls every operation under its writer lock, so a writer
// sees one call at a time; each writer still guards its buffers and file with its own lock.
//
// Threads: writeStream comes from the engine's download thread, writePcm from its playback thread,
// everything else from the player's worker thread, an engine event thread or the front end's
// thread. No call blocks for longer than a file write or one encoder call.

#include <cstddef>
#include <cstdint>

#include <string>

#include "fennet/EString.h"
#include "recorder/RecordingFile.h"

class StreamWriterInterface {
public:
    virtual ~StreamWriterInterface() = default;

    // Empties the look-back buffer.
    virtual void reset() = 0;
    // Look-back limit in bytes, rounded down to a multiple of 512 KiB; below that, no look-back.
    virtual void setMaxBuffer(uint32_t bytes) = 0;
    // Decoded PCM, 16-bit interleaved at the rate and channel count of the last setFormat.
    virtual void writePcm(const void* data, size_t length) = 0;
    // Raw stream bytes as received.
    virtual void writeStream(const void* data, size_t length) = 0;
    // A station or track change was announced.
    virtual void trackChanged() = 0;
    // A new stream begins.
    virtual void setFormat(uint32_t sampleRate, uint32_t channels) = 0;
    virtual bool isReady() = 0;
    // Closes any open file and begins a new one at path. A file that cannot be opened leaves the
    // writer without a file; data keeps going to the look-back buffer.
    virtual void openFile(const fennet::EString& path) = 0;
    // Like openFile, but the file at path (the same track before a reconnect) goes on: new data
    // is appended, and no tag is written.
    virtual void continueFile(const fennet::EString& path) = 0;
    virtual bool isFileOpen() = 0;
    // Writes what belongs to the file and closes it.
    virtual void closeFile() = 0;
    // The stream ended: closes the file and empties the buffers.
    virtual void finish() = 0;
    // Bit-rate estimate in kbit/s, 0 when none.
    virtual int32_t bitrate() = 0;
    // Stream type code as the metadata manager knows it, 0 when the writer has no opinion.
    virtual int32_t streamKind() = 0;
    // File extension without the dot.
    virtual fennet::EString extension() = 0;
    // The tag that the files opened from now on begin with (an ID3v2 tag; empty for none). Writers
    // of formats that carry their own tags ignore it.
    virtual void setFileTag(const std::string& tag) = 0;
    // The first failed open, write or close since the last call. The failed file is closed at the
    // point of failure already; the writer goes on as if no file were open.
    virtual bool takeFailure(WriteFailure& failure) = 0;
};
