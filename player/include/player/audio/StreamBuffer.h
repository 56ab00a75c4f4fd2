#pragma once
// The hand-over between a stream's download/decode thread and the playback side: decoded PCM,
// the received bytes and metadata changes, kept in the order the decoder reached them, so that
// what is recorded, heard and shown stays together. Bounded by the PCM it holds; playback starts,
// and resumes after running dry, only once a pre-buffer has filled: decoded, or, past a start
// floor, made up by bytes that have arrived and wait to be decoded (the network's part of the
// pre-buffer is then in, and decoding them takes a fraction of the time they play).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "player/audio/StreamSource.h"

namespace Player {

// A change of a tag block as it travels with the stream.
struct MetaChange {
    TagKind kind = TagKind::ShoutcastMeta;
    std::vector<std::string> strings;
};

class StreamBuffer {
public:
    // What read() hands out besides PCM. Called on the reading thread without the buffer's lock.
    class Consumer {
    public:
        virtual ~Consumer() = default;
        virtual void onRaw(const uint8_t* data, size_t length) = 0;
        virtual void onMeta(MetaChange change) = 0;
    };

    // Before the producer starts. Sizes in bytes of PCM; by default only decoded PCM fills the
    // pre-buffer. The start floor should hold more than what the output takes when it starts.
    void configure(size_t capacity, size_t prebuffer, size_t startFloor = SIZE_MAX);

    // Producer thread. Once the buffer is full, pushPcm waits until a quarter of it has been read
    // (one wake-up a second or so instead of one per output block); false once cancelled.
    bool pushPcm(const uint8_t* data, size_t length);
    // Both false, taking nothing, once cancelled.
    bool pushRaw(const uint8_t* data, size_t length);
    bool pushMeta(MetaChange change);
    // Producer thread: while more than the pre-buffer is decoded ahead, waits up to `maxMs` so that
    // the next network read takes what has gathered in one go. Ends at once when playback takes the
    // buffer down to the pre-buffer or on cancel(). True when it waited for the full time.
    bool waitWhileAhead(int maxMs);
    // Producer thread: the stream's bytes received so far, counted from the first raw push. Those
    // not pushed yet count toward the pre-buffer at the PCM-per-byte rate pushed so far.
    void setReceived(int64_t bytes);
    // Nothing more will come.
    void finish();

    // Any thread: ends every wait at once; the producer's pushes fail from now on, and the
    // reader drains what is buffered and then sees the end.
    void cancel();
    enum class Wait { Filled, Partly, Empty, Cancelled };
    // Until the pre-buffer is filled or the stream has finished (Filled), cancel() (Cancelled), or
    // the time-out: then Partly with some PCM buffered, Empty without any.
    Wait waitUntilBuffered(int timeoutMs);

    // One reading thread. See StreamSource::read for the contract.
    int64_t read(uint8_t* dst, size_t bytes, Consumer& consumer);
    bool isActive() const;
    // finish() or cancel() was called. Any thread.
    bool isFinished() const;
    // Raw bytes handed to the consumer so far. Any thread.
    int64_t rawDelivered() const;
    // The last setReceived. Any thread.
    int64_t received() const;

    // Once nothing reads any more: hands out what is left before the next metadata change, raw
    // bytes to the consumer and PCM to `pcm`, in order, and drops it. True when a change was
    // reached (what follows belongs to the next track). The reading thread, or any thread after it.
    using PcmSink = std::function<void(const uint8_t* data, size_t length)>;
    bool drainCurrentTrack(Consumer& consumer, const PcmSink& pcm);

private:
    enum class Kind { Pcm, Raw, Meta };
    struct Item {
        Kind kind = Kind::Pcm;
        std::vector<uint8_t> bytes;
        size_t offset = 0; // bytes of a PCM item already read
        MetaChange meta;
    };
    // Lock held. Enough is buffered to play (see the class comment).
    bool filled() const;
    // Lock held. A byte vector from the spare pool of its kind (steady state allocates nothing:
    // a received block is a tenth of a decoded frame, and one pool would keep regrowing them).
    std::vector<uint8_t> takeVector(Kind kind);
    void recycle(Kind kind, std::vector<uint8_t>&& bytes);
    // The reading thread, without the lock: gives the bytes gathered by read() to the consumer.
    void handOverRaw(Consumer& consumer);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Item> items_;
    std::vector<std::vector<uint8_t>> spare_[2]; // by Kind: Pcm, Raw
    size_t pcmBytes_ = 0;
    size_t capacity_ = 1 << 20;
    size_t prebuffer_ = 1 << 16;
    size_t startFloor_ = SIZE_MAX;
    int64_t pcmPushed_ = 0;
    int64_t rawPushed_ = 0;
    int64_t received_ = 0;
    bool full_ = false; // reached capacity_; takes PCM again once a quarter of it has been read
    bool buffering_ = true;
    bool finished_ = false;
    bool cancelled_ = false;
    bool batching_ = false; // the producer waits in waitWhileAhead
    int64_t rawDelivered_ = 0;
    std::vector<uint8_t> rawRun_; // the reading thread's only
};

} // namespace Player
