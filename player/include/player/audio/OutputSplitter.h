#pragma once
// One decode serves every output: outputs pull from a shared buffer at their own read positions;
// a pull that runs past the buffered data reads the next PCM from the stream, gives it once to
// every parser and every DSP stage, and appends the result for all outputs.

#include <cstdint>
#include "fennet/ECriticalSection.h"
#include <vector>

#include "player/StreamDSP.h"
#include "player/StreamParser.h"
#include "player/audio/AudioOutput.h"
#include "player/audio/StreamSource.h"

namespace Player {

class OutputSplitter : public PullSource {
public:
    static constexpr int32_t kMaxReaders = 16;

    OutputSplitter() = default;
    ~OutputSplitter() override;
    OutputSplitter(const OutputSplitter&) = delete;
    OutputSplitter& operator=(const OutputSplitter&) = delete;

    // Binds a stream (null detaches: pulls then deliver nothing) with the receivers it feeds, and
    // empties the buffer. Worker or engine event thread, while no output of the old stream pulls.
    void attach(StreamSource* source, std::vector<StreamParser*> parsers, std::vector<StreamDSP*> dsps);

    // A live stream that ended while its audio was still buffered: reads all that is left now (the
    // parsers and DSP stages get it at once, in stream order) and lets go of the stream, whose
    // tail the outputs go on playing. Once the tail has played they get silence, holding them
    // open for a reconnect, until follow() joins the next stream behind the tail or endTail()
    // lets them end. Engine event thread, stream held by the caller.
    void keepTail();
    // Binds the next stream behind what is still buffered, for the same outputs. The silence a
    // decoder makes where a stream breaks off or is joined in the middle (frames whose bit
    // reservoir is missing) is left out of what the outputs play, up to kJoinSilenceMs on each
    // side; the parsers still get every sample.
    void follow(StreamSource* source, std::vector<StreamParser*> parsers, std::vector<StreamDSP*> dsps);
    static constexpr int32_t kJoinSilenceMs = 100;
    // No stream follows: the outputs end once the tail has played.
    void endTail();
    void setReaderCount(int32_t count);
    // Only active readers hold buffered data back; a reader whose output never started must not
    // make the buffer grow without bound.
    void setReaderActive(int32_t reader, bool active);

    // Playback threads; serialised by the splitter's lock.
    size_t pull(int32_t reader, uint8_t* dst, size_t bytes, bool& ended) override;

    // Runs f while no pull runs (the stream's metadata callbacks run inside a pull, so they
    // already hold this lock). Any thread.
    template <typename F>
    void withPullsHeld(F&& f) {
        fennet::ELock guard(lock_);
        f();
    }

private:
    void compact();
    bool reserve(size_t size);
    // Reads from the stream until `need` bytes are buffered or the stream has nothing more now.
    void fill(size_t need);
    // Gives the block just read behind the fill level to the parsers and DSP stages, and keeps it.
    void append(size_t length);
    bool silentFrame(const uint8_t* frame) const;

    enum class Tail { None, Waiting, Ending };

    fennet::ECriticalSection lock_;
    StreamSource* source_ = nullptr;
    Tail tail_ = Tail::None; // without a source: what the outputs do once the buffer has played
    size_t frameBytes_ = 4;   // of the stream that follows a tail
    size_t skipSilence_ = 0;  // bytes of leading silence still to leave out of the joined stream
    std::vector<StreamParser*> parsers_;
    std::vector<StreamDSP*> dsps_;
    uint8_t* buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t fill_ = 0;
    int32_t readerCount_ = 0;
    size_t positions_[kMaxReaders] = {};
    bool active_[kMaxReaders] = {};
};

} // namespace Player
