#include "recorder/Mp3Writer.h"

#include <utility>

#include "recorder/LookBack.h"

void Mp3Writer::reset() {
    fennet::ELock lock(lock_);
    lookBack_.clear();
}

void Mp3Writer::setMaxBuffer(uint32_t bytes) {
    fennet::ELock lock(lock_);
    limit_ = LookBack::roundLimit(bytes);
    if (limit_ == 0) lookBack_.clear();
}

void Mp3Writer::writeStream(const void* data, size_t length) {
    if (!data || length == 0) return;
    fennet::ELock lock(lock_);
    stats_.scan(static_cast<const uint8_t*>(data), length);
    if (file_.isOpen()) {
        file_.write(data, length);
    } else if (limit_ != 0) {
        lookBack_.append(data, length);
        LookBack::trim(lookBack_, limit_);
    }
}

void Mp3Writer::setFormat(uint32_t, uint32_t) {
    fennet::ELock lock(lock_);
    stats_.clear();
    lookBack_.clear();
}

void Mp3Writer::openFile(const fennet::EString& path) {
    fennet::ELock lock(lock_);
    closeFile();
    if (file_.open(path, &failure_, tag_)) file_.drain(lookBack_);
}

bool Mp3Writer::isFileOpen() {
    fennet::ELock lock(lock_);
    return file_.isOpen();
}

void Mp3Writer::closeFile() {
    fennet::ELock lock(lock_);
    if (!file_.isOpen()) return;
    file_.drain(lookBack_);
    file_.close();
}

void Mp3Writer::finish() {
    fennet::ELock lock(lock_);
    closeFile();
    lookBack_.clear();
}

int32_t Mp3Writer::bitrate() {
    fennet::ELock lock(lock_);
    return stats_.bitrate();
}

int32_t Mp3Writer::streamKind() {
    fennet::ELock lock(lock_);
    return stats_.streamKind();
}

void Mp3Writer::setFileTag(const std::string& tag) {
    fennet::ELock lock(lock_);
    tag_ = tag;
}

bool Mp3Writer::takeFailure(WriteFailure& failure) {
    fennet::ELock lock(lock_);
    return failure_.moveTo(failure);
}
