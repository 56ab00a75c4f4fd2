#pragma once
// Records MPEG audio streams exactly as received. While no file is open the newest bytes wait in a
// look-back buffer, so a file opened mid-track starts near the start of the track. A new file
// begins at whatever byte the stream had reached when the recorder switched files.

#include "fennet/EBuffer.h"
#include "fennet/ECriticalSection.h"
#include "recorder/MpegFrameStatistics.h"
#include "recorder/RecordingFile.h"
#include "recorder/StreamWriterInterface.h"

class Mp3Writer : public StreamWriterInterface {
public:
    Mp3Writer() = default;
    ~Mp3Writer() override = default;

    void reset() override;
    void setMaxBuffer(uint32_t bytes) override;
    void writePcm(const void*, size_t) override {}
    void writeStream(const void* data, size_t length) override;
    void trackChanged() override { reset(); }
    void setFormat(uint32_t sampleRate, uint32_t channels) override;
    bool isReady() override { return true; }
    void openFile(const fennet::EString& path) override;
    bool isFileOpen() override;
    void closeFile() override;
    void finish() override;
    int32_t bitrate() override;
    int32_t streamKind() override;
    fennet::EString extension() override { return u"mp3"; }
    void setFileTag(const std::string& tag) override;
    bool takeFailure(WriteFailure& failure) override;

private:
    fennet::ECriticalSection lock_;
    uint32_t limit_ = 0;
    RecordingFile file_;
    fennet::EBuffer lookBack_;
    MpegFrameStatistics stats_;
    std::string tag_;
    WriteFailure failure_;
};
