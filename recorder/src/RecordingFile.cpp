#include "recorder/RecordingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

RecordingFile::RecordingFile(RecordingFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), path_(std::move(other.path_)),
      audioBytes_(std::exchange(other.audioBytes_, 0)), appended_(std::exchange(other.appended_, false)),
      report_(std::exchange(other.report_, nullptr)) {}

RecordingFile& RecordingFile::operator=(RecordingFile&& other) noexcept {
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, nullptr);
        path_ = std::move(other.path_);
        audioBytes_ = std::exchange(other.audioBytes_, 0);
        appended_ = std::exchange(other.appended_, false);
        report_ = std::exchange(other.report_, nullptr);
    }
    return *this;
}

bool RecordingFile::openAs(const fennet::EString& path, WriteFailure* report, const char* mode) {
    close();
    path_ = path.toNarrow();
    report_ = report;
    audioBytes_ = 0;
    appended_ = mode[0] == 'a';
    file_ = std::fopen(path_.c_str(), mode);
    if (!file_) fail(errno);
    return file_ != nullptr;
}

bool RecordingFile::open(const fennet::EString& path, WriteFailure* report, const std::string& tag) {
    if (!openAs(path, report, "wbe")) return false;
    if (!tag.empty() && std::fwrite(tag.data(), 1, tag.size(), file_) != tag.size()) fail(errno);
    return file_ != nullptr;
}

bool RecordingFile::append(const fennet::EString& path, WriteFailure* report) { return openAs(path, report, "abe"); }

void RecordingFile::fail(int error) {
    if (report_ && report_->isEmpty()) {
        report_->reason = fennet::EString::fromNarrow(std::strerror(error ? error : EIO));
        report_->file = fennet::EString::fromNarrow(path_);
    }
    if (file_) {
        std::FILE* file = std::exchange(file_, nullptr);
        std::fclose(file); // the failure is reported already; the bytes before it stay
        if (audioBytes_ == 0 && !appended_) std::remove(path_.c_str());
    }
}

void RecordingFile::write(const void* data, size_t length) {
    if (!file_ || length == 0) return;
    const size_t written = std::fwrite(data, 1, length, file_);
    audioBytes_ += written;
    if (written != length) fail(errno);
}

void RecordingFile::drain(fennet::EBuffer& buffer) {
    write(buffer.data(), buffer.size());
    buffer.clear();
}

void RecordingFile::close() {
    if (!file_) return;
    if (audioBytes_ == 0 && !appended_) {
        discard();
        return;
    }
    // Buffered bytes reach the disk here: a full disk often shows only now.
    if (std::fclose(std::exchange(file_, nullptr)) != 0) {
        const int error = errno;
        fail(error);
    }
}

void RecordingFile::discard() {
    if (!file_) return;
    std::fclose(std::exchange(file_, nullptr));
    std::remove(path_.c_str());
}
