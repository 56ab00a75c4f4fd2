#pragma once
// Records Ogg Vorbis streams exactly as received, one logical stream per file: the stream is cut
// into page units, the header pages of the current logical stream are kept, and every file begins
// with them. While no file is open the newest audio pages wait in a look-back buffer.
//
// A title change and the stream boundary it belongs to reach the writer separately (trackChanged
// and openFile from the recorder, the new first page through writeStream) and either may come
// first. The writer lines them up:
// - boundary first: the open file ends at the boundary and is held there; the new stream's pages
//   wait for the next file. If no new file is asked for within kBoundaryLead bytes (the next
//   logical stream has the same title), the held file goes on as a chained Ogg file.
// - announcement first: the open file keeps receiving the old stream until its boundary, and a
//   file opened meanwhile starts at the new stream's first page. Without a boundary within
//   kBoundaryLag bytes (a change that is no stream change) the switch happens there. A further
//   announcement during that wait replaces the waiting file, which has received nothing yet and
//   is removed, so no empty file is left; the wait still ends kBoundaryLag bytes after the first
//   announcement, so titles that come quicker than that cannot keep the old file open.
// A boundary that no announcement has claimed (the new logical stream kept the old title) can be
// claimed only until that stream ends: an announcement after its last page waits for the next
// boundary, so the next file starts with the next stream's own headers.
// The first logical stream after setFormat is the played stream's start and pairs with no
// announcement. At the end of the stream (finish) the last unit needs no following page.

#include "fennet/EBuffer.h"
#include "fennet/ECriticalSection.h"
#include "recorder/RecordingFile.h"
#include "recorder/StreamWriterInterface.h"

class OggWriter : public StreamWriterInterface {
public:
    static constexpr size_t kBoundaryLead = 1048576;
    static constexpr size_t kBoundaryLag = 65536;
    // Received bytes that never complete a page unit are dropped beyond this.
    static constexpr size_t kMaxPendingInput = 4194304;

    OggWriter() = default;
    ~OggWriter() override = default;

    void reset() override;
    void setMaxBuffer(uint32_t bytes) override;
    void writePcm(const void*, size_t) override {}
    void writeStream(const void* data, size_t length) override;
    void trackChanged() override;
    void setFormat(uint32_t sampleRate, uint32_t channels) override;
    bool isReady() override { return true; }
    void openFile(const fennet::EString& path) override;
    // The new stream's own header pages follow: the file goes on as a chained Ogg file.
    void continueFile(const fennet::EString& path) override;
    bool isFileOpen() override;
    void closeFile() override;
    void finish() override;
    int32_t bitrate() override;
    // Ogg Vorbis once a Vorbis stream began; 0 (the adapter's type stands) for Opus and FLAC.
    int32_t streamKind() override;
    fennet::EString extension() override { return u"ogg"; }
    // Ogg files keep the comment packets of their logical stream instead.
    void setFileTag(const std::string&) override {}
    bool takeFailure(WriteFailure& failure) override;

private:
    // Cuts complete page units from the input; returns the bytes consumed. atEnd: the stream is
    // over, so the last unit needs no following page.
    size_t assemble(bool atEnd = false);
    void handleUnit(const uint8_t* unit, size_t size);
    void streamBoundary();
    void streamBegins();
    void beginFile();
    void openNew(const fennet::EString& path, bool append);
    void writePages();
    void flush();
    void resolveAwait();
    void cutLookBack(size_t lastUnit);
    bool fileWritable() const { return file_.isOpen() && !held_; }

    fennet::ECriticalSection lock_;
    int32_t nominalBitrate_ = 0;
    bool vorbis_ = false;
    uint32_t limit_ = 0;
    int headerCount_ = 0;
    RecordingFile file_;
    fennet::EBuffer input_;
    fennet::EBuffer header_;
    fennet::EBuffer pages_;

    bool headersPending_ = false; // file_ still needs the header pages, written once complete
    bool fileHasAudio_ = false;   // file_ has audio pages: a boundary ends it
    bool held_ = false;           // file_ ended at a boundary; pages_ waits for the next file
    size_t heldBytes_ = 0;
    bool awaiting_ = false;       // a change was announced before its boundary
    size_t awaitBytes_ = 0;
    bool closeAtBoundary_ = false; // while awaiting: file_ ends at the boundary
    RecordingFile nextFile_;       // while awaiting: starts at the boundary
    bool streamStarted_ = false;     // the played stream's first logical stream has begun
    bool boundaryUnclaimed_ = false; // a stream began that no announcement has matched yet
    size_t bytesSinceBoundary_ = 0;
    WriteFailure failure_;
};
