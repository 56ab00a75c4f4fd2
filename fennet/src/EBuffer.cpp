#include "fennet/EBuffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <zlib.h>

namespace fennet {

EBuffer::EBuffer(const EBuffer& other) {
    if (other.size_ && resize(other.size_)) std::memcpy(data_, other.data_, other.size_);
}

EBuffer& EBuffer::operator=(const EBuffer& other) {
    if (this != &other) {
        resize(0);
        if (other.size_ && resize(other.size_)) std::memcpy(data_, other.data_, other.size_);
    }
    return *this;
}

EBuffer::EBuffer(EBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

EBuffer& EBuffer::operator=(EBuffer&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

EBuffer::~EBuffer() { std::free(data_); }

size_t EBuffer::roundedCapacity(size_t n) {
    auto above = [n](size_t step) { return (n / step + 1) * step; };
    if (n <= 102400) return above(102400);
    if (n <= 10485760) return above(524288);
    if (n <= 26214400) return above(1048576);
    return above(5242880);
}

bool EBuffer::resize(size_t n) {
    if (n == 0) {
        std::free(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
        return true;
    }
    if (!data_) {
        data_ = static_cast<uint8_t*>(std::malloc(n));
        if (!data_) return false;
        capacity_ = size_ = n;
        return true;
    }
    if (n <= capacity_ && (n <= 102400 || n >= capacity_ / 2)) {
        size_ = n;
        return true;
    }
    size_t capacity = roundedCapacity(n);
    auto* grown = static_cast<uint8_t*>(std::realloc(data_, capacity));
    if (!grown) return false;
    data_ = grown;
    capacity_ = capacity;
    size_ = n;
    return true;
}

bool EBuffer::append(const void* bytes, size_t count) {
    if (count == 0) return true;
    size_t old = size_;
    if (!resize(old + count)) return false;
    std::memcpy(data_ + old, bytes, count);
    return true;
}

void EBuffer::removeFront(size_t count) {
    if (count >= size_) { resize(0); return; }
    std::memmove(data_, data_ + count, size_ - count);
    resize(size_ - count);
}

void EBuffer::removeBack(size_t count) { resize(count >= size_ ? 0 : size_ - count); }

bool EBuffer::loadFile(const EString& path) {
    gzFile file = gzopen(path.toNarrow().c_str(), "rb");
    if (!file) return false;
    resize(0);
    uint8_t block[32768];
    for (;;) {
        int got = gzread(file, block, sizeof block);
        if (got <= 0 || !append(block, static_cast<size_t>(got))) break;
    }
    gzclose(file);
    return true;
}

bool EBuffer::saveFile(const EString& path) const {
    FILE* file = std::fopen(path.toNarrow().c_str(), "wb");
    if (!file) return false;
    bool ok = size_ == 0 || std::fwrite(data_, 1, size_, file) == size_;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

bool looksLikeUtf16(const uint8_t* bytes, size_t count) {
    if (count >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return true;
    // Ignore the terminating zero callers append when deciding on embedded zeros.
    size_t n = count;
    while (n > 0 && bytes[n - 1] == 0) --n;
    if (n == 0) return false;
    bool ascii16 = n >= 2;
    for (size_t i = 0; i < n; i += 2) {
        uint8_t hi = i + 1 < count ? bytes[i + 1] : 0;
        if (bytes[i] == 0 || bytes[i] >= 0x80 || hi != 0) { ascii16 = false; break; }
    }
    if (ascii16) return true;
    return std::memchr(bytes, 0, n) != nullptr;
}

EString EBuffer::toText() const {
    if (size_ == 0) return EString();
    if (!looksLikeUtf16(data_, size_)) {
        size_t n = size_;
        while (n > 0 && data_[n - 1] == 0) --n;
        return EString::fromNarrow(std::string_view(reinterpret_cast<const char*>(data_), n));
    }
    size_t start = 0;
    bool swap = false;
    if (size_ >= 2 && data_[0] == 0xFF && data_[1] == 0xFE) start = 2;
    else if (size_ >= 2 && data_[0] == 0xFE && data_[1] == 0xFF) { start = 2; swap = true; }
    std::u16string text;
    for (size_t i = start; i + 1 < size_; i += 2) {
        char16_t c = swap ? static_cast<char16_t>((data_[i] << 8) | data_[i + 1])
                          : static_cast<char16_t>(data_[i] | (data_[i + 1] << 8));
        if (c == 0) break;
        if (c < 0xD800 || c > 0xDFFF) text.push_back(c);
    }
    return EString(std::move(text));
}

} // namespace fennet
