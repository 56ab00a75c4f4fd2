#pragma once
// The common part of the writers that store a framed stream exactly as received (MPEG audio,
// AAC in ADTS): the bytes are followed frame by frame, and files are cut between frames, so every
// file begins with a whole frame and decodes from its first byte. The cut falls on the frame
// boundary nearest the moment the file changes: the frame being received then goes to the old
// file when more than half of it had arrived, else to the new one. Bytes between frames (an
// ID3 tag, garbage) pass through where they are. Every byte goes to exactly one place: the open
// file, or the look-back buffer that a file opened later begins with.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fennet/EBuffer.h"
#include "fennet/ECriticalSection.h"
#include "recorder/LookBack.h"
#include "recorder/RecordingFile.h"
#include "recorder/StreamWriterInterface.h"

class FramedWriter : public StreamWriterInterface {
public:
    ~FramedWriter() override = default;

    void reset() override;
    void setMaxBuffer(uint32_t bytes) override;
    void writePcm(const void*, size_t) override {}
    void writeStream(const void* data, size_t length) override;
    void trackChanged() override { reset(); }
    void setFormat(uint32_t sampleRate, uint32_t channels) override;
    bool isReady() override { return true; }
    void openFile(const fennet::EString& path) override;
    void continueFile(const fennet::EString& path) override;
    bool isFileOpen() override;
    void closeFile() override;
    void finish() override;
    void setFileTag(const std::string& tag) override;
    bool takeFailure(WriteFailure& failure) override;

protected:
    static constexpr size_t kIncomplete = static_cast<size_t>(-1);

    explicit FramedWriter(LookBack::BoundaryFinder findFrame) : findFrame_(findFrame) {}
    // The length of the frame whose header starts at p, 0 when no header starts there,
    // kIncomplete when more than `available` bytes are needed to tell. Lock held.
    virtual size_t frameLength(const uint8_t* p, size_t available) const = 0;
    // Every received block, for the writer's statistics; clearStatistics at each new stream.
    // Lock held.
    virtual void observe(const uint8_t* data, size_t length) = 0;
    virtual void clearStatistics() = 0;

    fennet::ECriticalSection lock_;

private:
    void route(bool atEnd);
    void emit(const uint8_t* data, size_t length);
    // The open file ends: at once, or after the frame being received when most of it is here.
    void endFile();

    const LookBack::BoundaryFinder findFrame_;
    uint32_t limit_ = 0;
    RecordingFile file_;
    RecordingFile ending_; // gets the frame being received, then closes
    fennet::EBuffer pending_; // received bytes not yet routed: the start of a frame
    fennet::EBuffer lookBack_;
    std::string tag_;
    WriteFailure failure_;
};
