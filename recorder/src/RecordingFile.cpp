#include "recorder/RecordingFile.h"

#include <cstdio>
#include <utility>

RecordingFile::RecordingFile(RecordingFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), path_(std::move(other.path_)) {}

RecordingFile& RecordingFile::operator=(RecordingFile&& other) noexcept {
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool RecordingFile::open(const fennet::EString& path) {
    close();
    path_ = path.toNarrow();
    file_ = std::fopen(path_.c_str(), "wbe");
    return file_ != nullptr;
}

void RecordingFile::write(const void* data, size_t length) {
    if (file_ && length > 0) std::fwrite(data, 1, length, file_);
}

void RecordingFile::drain(fennet::EBuffer& buffer) {
    write(buffer.data(), buffer.size());
    buffer.clear();
}

void RecordingFile::close() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void RecordingFile::discard() {
    if (!file_) return;
    close();
    std::remove(path_.c_str());
}
