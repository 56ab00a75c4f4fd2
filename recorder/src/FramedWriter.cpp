#include "recorder/FramedWriter.h"

#include <cstring>

void FramedWriter::reset() {
    fennet::ELock lock(lock_);
    lookBack_.clear();
}

void FramedWriter::setMaxBuffer(uint32_t bytes) {
    fennet::ELock lock(lock_);
    limit_ = LookBack::roundLimit(bytes);
    if (limit_ == 0) lookBack_.clear();
}

void FramedWriter::writeStream(const void* data, size_t length) {
    if (!data || length == 0) return;
    fennet::ELock lock(lock_);
    observe(static_cast<const uint8_t*>(data), length);
    pending_.append(data, length);
    route(false);
}

void FramedWriter::route(bool atEnd) {
    const uint8_t* bytes = pending_.data();
    const size_t size = pending_.size();
    size_t pos = 0;
    while (pos < size) {
        const size_t frame = frameLength(bytes + pos, size - pos);
        if (frame == 0) {
            // Not a frame: up to the next byte that may begin a header.
            const void* next = std::memchr(bytes + pos + 1, 0xFF, size - pos - 1);
            const size_t end = next ? static_cast<size_t>(static_cast<const uint8_t*>(next) - bytes) : size;
            emit(bytes + pos, end - pos);
            pos = end;
        } else if (frame != kIncomplete && frame <= size - pos) {
            emit(bytes + pos, frame);
            pos += frame;
        } else {
            break; // the rest of this frame is still to come
        }
    }
    if (atEnd && pos < size) {
        emit(bytes + pos, size - pos);
        pos = size;
    }
    pending_.removeFront(pos);
}

void FramedWriter::emit(const uint8_t* data, size_t length) {
    if (ending_.isOpen()) {
        ending_.write(data, length);
        ending_.close();
    } else if (file_.isOpen()) {
        file_.write(data, length);
    } else if (limit_ != 0) {
        lookBack_.append(data, length);
        if (lookBack_.size() <= limit_) return;
        // The look-back keeps starting with a frame; a stream without frames is cut anywhere.
        const size_t size = lookBack_.size();
        const size_t cut = findFrame_(lookBack_.data(), size, size - LookBack::keptAfterTrim(limit_));
        if (cut < size) lookBack_.removeFront(cut);
        else LookBack::trim(lookBack_, limit_);
    }
}

void FramedWriter::endFile() {
    if (!file_.isOpen()) return;
    file_.drain(lookBack_);
    const size_t frame = pending_.isEmpty() ? 0 : frameLength(pending_.data(), pending_.size());
    const bool mostlyHere = frame != 0 && frame != kIncomplete && pending_.size() * 2 > frame;
    ending_.close(); // a file that waited for its last frame in vain ends now
    if (mostlyHere) ending_ = std::move(file_);
    else file_.close();
}

void FramedWriter::setFormat(uint32_t, uint32_t) {
    fennet::ELock lock(lock_);
    clearStatistics();
    lookBack_.clear();
    pending_.clear();
}

void FramedWriter::openFile(const fennet::EString& path) {
    fennet::ELock lock(lock_);
    endFile();
    if (file_.open(path, &failure_, tag_)) file_.drain(lookBack_);
}

void FramedWriter::continueFile(const fennet::EString& path) {
    fennet::ELock lock(lock_);
    endFile();
    if (file_.append(path, &failure_)) file_.drain(lookBack_);
}

bool FramedWriter::isFileOpen() {
    fennet::ELock lock(lock_);
    return file_.isOpen();
}

void FramedWriter::closeFile() {
    fennet::ELock lock(lock_);
    endFile();
}

void FramedWriter::finish() {
    fennet::ELock lock(lock_);
    route(true); // the stream's last bytes, a cut-off frame included
    ending_.close();
    file_.drain(lookBack_);
    file_.close();
    lookBack_.clear();
}

void FramedWriter::setFileTag(const std::string& tag) {
    fennet::ELock lock(lock_);
    tag_ = tag;
}

bool FramedWriter::takeFailure(WriteFailure& failure) {
    fennet::ELock lock(lock_);
    return failure_.moveTo(failure);
}
