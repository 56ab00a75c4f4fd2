#pragma once
// Records streams that are not stored as received (AAC, WMA, MPEG Layer I/II, unknown types, and
// Ogg Vorbis on request) by encoding the decoded PCM to constant-bit-rate MP3 with libmp3lame,
// loaded at run time. One encoder stream runs per played stream across every file cut from it,
// with the bit reservoir off, so every frame decodes on its own and the files of one stream play
// back to back without a gap.
//
// File cuts fall on the frame nearest the cut in the audio: the encoder hands out each frame about
// one frame after its PCM went in, so a closed file stays open until the frames of its audio are
// out and the next file starts with the first frame after the cut, never with the old track's
// tail. No VBR/Info tag is written (libmp3lame would write it over the first frame of a file cut
// from the middle of the stream), so a file needs no header rewrite after it is closed.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "fennet/EBuffer.h"
#include "fennet/ECriticalSection.h"
#include "recorder/AdtsFrames.h"
#include "recorder/RecordingFile.h"
#include "recorder/StreamWriterInterface.h"

class LameLibrary;
struct lame_global_struct;

class LameWriter : public StreamWriterInterface {
public:
    static constexpr const char16_t* kDefaultLibrary = u"libmp3lame.so.0";
    static constexpr int32_t kDefaultBitrate = 128;
    // Delay between PCM going in and the decoded audio coming out, on top of the encoder's own
    // delay: what MPEG Layer III decoders add (528 samples plus one).
    static constexpr int kDecoderDelay = 529;
    // Files still waiting for their last frames beyond this many are closed at once.
    static constexpr size_t kMaxPendingCuts = 8;

    // library: the shared object to load; a name without a slash is looked for in the program
    // folder first. A library that is missing or lacks an entry point leaves the writer not ready.
    explicit LameWriter(const fennet::EString& library = kDefaultLibrary);
    ~LameWriter() override;

    void reset() override;
    void setMaxBuffer(uint32_t bytes) override;
    void writePcm(const void* data, size_t length) override;
    void writeStream(const void* data, size_t length) override;
    void trackChanged() override { reset(); }
    void setFormat(uint32_t sampleRate, uint32_t channels) override;
    bool isReady() override;
    void openFile(const fennet::EString& path) override;
    void continueFile(const fennet::EString& path) override;
    bool isFileOpen() override;
    void closeFile() override;
    void finish() override;
    int32_t bitrate() override;
    int32_t streamKind() override { return 0; }
    fennet::EString extension() override { return u"mp3"; }
    void setFileTag(const std::string& tag) override;
    bool takeFailure(WriteFailure& failure) override;

    // The raw stream is AAC in ADTS framing: bitrate() tells its rate. Other streams are not
    // scanned (their bytes would give nonsense).
    void setAdtsInput(bool adts);
    // Encode even while no file is open, into the look-back buffer.
    void setContinuous(bool continuous);
    // Requested kbit/s, snapped to the bands of snapBitrate; applies from the next setFormat.
    void setBitrate(int32_t requested);
    static int32_t snapBitrate(uint32_t requested);

private:
    enum class Sink { Drop, LookBack, File };
    struct Segment {
        uint64_t fromFrame; // first output frame that goes to this sink
        Sink sink;
        RecordingFile file;
    };

    Sink idleSink() const { return continuous_ ? Sink::LookBack : Sink::Drop; }
    bool wantsPcm() const;
    uint64_t cutFrame() const;
    void pushSegment(uint64_t fromFrame, Sink sink, RecordingFile file = {});
    void beginFile(RecordingFile file);
    void encodeChunks();
    void encode(int16_t* samples, int perChannel);
    void route(const uint8_t* data, size_t length);
    void deliver(const uint8_t* data, size_t length);
    void endStream();

    fennet::ECriticalSection lock_;
    std::unique_ptr<LameLibrary> library_;
    uint32_t limit_ = 0;
    int32_t bitrate_ = kDefaultBitrate;
    int initResult_ = 0;
    bool continuous_ = false;
    lame_global_struct* encoder_ = nullptr;
    uint32_t channels_ = 0;
    int frameSize_ = 0;  // samples per channel in one frame
    int delay_ = 0;      // samples per channel from input to decoded output
    size_t chunkBytes_ = 0;
    fennet::EBuffer input_;
    std::vector<uint8_t> output_;
    fennet::EBuffer pendingFrame_; // encoder output not yet split into frames
    fennet::EBuffer lookBack_;
    uint64_t bytesIn_ = 0;   // PCM bytes given to the encoder in this stream
    uint64_t framesOut_ = 0; // frames the encoder has handed out in this stream
    std::deque<Segment> segments_; // front: where frames go now; back: where new PCM's frames go
    bool adts_ = false;
    AdtsBitrate adtsRate_;
    std::string tag_;
    WriteFailure failure_;
};
