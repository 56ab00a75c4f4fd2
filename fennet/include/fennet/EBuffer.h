#pragma once
// Growable byte array for HTTP responses, station files and recording data. Its growth rule keeps
// reallocation rare while a buffer grows by small blocks.

#include <cstddef>
#include <cstdint>

#include "fennet/EString.h"

namespace fennet {

class EBuffer {
public:
    EBuffer() = default;
    EBuffer(const EBuffer& other);
    EBuffer& operator=(const EBuffer& other);
    EBuffer(EBuffer&& other) noexcept;
    EBuffer& operator=(EBuffer&& other) noexcept;
    ~EBuffer();

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    bool isEmpty() const { return size_ == 0; }

    // 0 releases the memory. False when memory runs out (the buffer is then unchanged).
    bool resize(size_t size);
    bool append(const void* bytes, size_t count);
    void removeFront(size_t count);
    void removeBack(size_t count);
    void clear() { resize(0); }

    // Reads through zlib's gzip reader, so gzip files arrive decompressed. False (buffer unchanged)
    // when the file cannot be opened.
    bool loadFile(const EString& path);
    bool saveFile(const EString& path) const;
    // The bytes as text: UTF-16 when it looks like UTF-16, else the locale's narrow character set.
    EString toText() const;

    // The capacity the growth rule chooses for a reallocation to n bytes.
    static size_t roundedCapacity(size_t n);

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// True when bytes look like UTF-16 text: zero-extended ASCII only, a byte-order mark either way
// round, or zero bytes inside.
bool looksLikeUtf16(const uint8_t* bytes, size_t count);

} // namespace fennet
