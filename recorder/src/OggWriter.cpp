#include "recorder/OggWriter.h"

#include <cstdint>
#include <utility>

#include "recorder/LookBack.h"
#include "recorder/OggPages.h"

namespace {

void count(size_t& counter, size_t bytes) { counter = counter > SIZE_MAX - bytes ? SIZE_MAX : counter + bytes; }

} // namespace

void OggWriter::reset() {
    fennet::ELock lock(lock_);
    resolveAwait();
    held_ = false;
    boundaryUnclaimed_ = false;
    streamStarted_ = false;
    input_.clear();
    header_.clear();
    pages_.clear();
}

void OggWriter::setMaxBuffer(uint32_t bytes) {
    fennet::ELock lock(lock_);
    limit_ = LookBack::roundLimit(bytes);
    if (limit_ == 0 && !held_) pages_.clear();
}

void OggWriter::writeStream(const void* data, size_t length) {
    if (!data || length == 0) return;
    fennet::ELock lock(lock_);
    input_.append(data, length);
    if (held_) count(heldBytes_, length);
    if (awaiting_) count(awaitBytes_, length);
    count(bytesSinceBoundary_, length);
    input_.removeFront(assemble());
    flush();
    if (held_ && heldBytes_ > kBoundaryLead) {
        // No new file was asked for: the next logical stream carries on in the same file.
        held_ = false;
        beginFile();
    }
    if (awaiting_ && awaitBytes_ > kBoundaryLag) resolveAwait();
}

size_t OggWriter::assemble(bool atEnd) {
    const uint8_t* data = input_.data();
    const size_t size = input_.size();
    size_t pos = OggPages::findCapture(data, size, 0);
    if (pos == size) return size > 4 ? size - 4 : 0; // the last bytes may begin a capture pattern
    size_t consumed = pos;
    for (;;) {
        const size_t unit = OggPages::unitSize(data, size, pos, atEnd);
        if (unit == 0) break;
        handleUnit(data + pos, unit);
        consumed = pos + unit;
        pos = OggPages::findCapture(data, size, consumed);
    }
    if (size - consumed > kMaxPendingInput) {
        // A unit that never completes: give up on its first page.
        const size_t next = OggPages::findCapture(data, size, pos + 1);
        consumed = next < size ? next : size - 4;
    }
    return consumed;
}

void OggWriter::handleUnit(const uint8_t* unit, size_t size) {
    const uint8_t type = OggPages::headerType(unit);
    if (type == OggPages::kFirstPage) {
        streamBoundary();
        const int32_t nominal = OggPages::vorbisNominalBitrate(unit, size);
        vorbis_ = nominal != 0;
        if (nominal > 1000) nominalBitrate_ = nominal / 1000;
        headerCount_ = 1;
        header_.clear();
        header_.append(unit, size);
        streamBegins();
    } else if ((type & ~OggPages::kContinued) == OggPages::kLastPage) {
        pages_.append(unit, size);
        // A change announced after a logical stream's end belongs to the next stream, not to the
        // start of this one (which had the title of the stream before it).
        boundaryUnclaimed_ = false;
        streamBoundary();
    } else if (type == 0) {
        if (headerCount_ == 2) {
            const size_t start = pages_.size();
            pages_.append(unit, size);
            if (!file_.isOpen() && limit_ != 0 && pages_.size() > limit_) cutLookBack(start);
        } else {
            ++headerCount_;
            header_.append(unit, size);
            if (headerCount_ == 2 && headersPending_ && fileWritable()) {
                file_.write(header_.data(), header_.size());
                headersPending_ = false;
            }
        }
    }
    // Other header types (a continued page without its start, invalid flags) are dropped.
}

void OggWriter::streamBoundary() {
    if (held_) {
        if (pages_.isEmpty()) return; // nothing arrived since the held boundary
        held_ = false;                // the stream since then had no file of its own
        beginFile();
    }
    if (!fileWritable()) {
        pages_.clear(); // the end of a finished stream is no look-back for the next one
        return;
    }
    if (!fileHasAudio_ && pages_.isEmpty()) {
        headersPending_ = true; // nothing of the old stream in it: the file starts with the new one
        return;
    }
    writePages();
    if (closeAtBoundary_) {
        file_.close();
        closeAtBoundary_ = false;
    } else {
        held_ = true;
        heldBytes_ = 0;
    }
}

void OggWriter::streamBegins() {
    if (!awaiting_) {
        // The first logical stream is where the played stream starts, not a track change.
        boundaryUnclaimed_ = streamStarted_;
        streamStarted_ = true;
        bytesSinceBoundary_ = 0;
        return;
    }
    // The boundary the announced change was waiting for.
    awaiting_ = false;
    closeAtBoundary_ = false;
    held_ = false;
    file_.close();
    if (nextFile_.isOpen()) {
        file_ = std::move(nextFile_);
        headersPending_ = true;
        fileHasAudio_ = false;
    }
}

void OggWriter::beginFile() {
    if (headerCount_ == 2) {
        file_.write(header_.data(), header_.size());
        headersPending_ = false;
    } else {
        headersPending_ = true;
    }
    writePages();
}

void OggWriter::writePages() {
    if (!pages_.isEmpty()) fileHasAudio_ = true;
    file_.drain(pages_);
}

void OggWriter::flush() {
    if (fileWritable() && !headersPending_) writePages();
    if (limit_ == 0 && !held_) pages_.clear();
}

void OggWriter::resolveAwait() {
    if (!awaiting_) return;
    awaiting_ = false;
    if (closeAtBoundary_) {
        flush();
        file_.close();
        closeAtBoundary_ = false;
    }
    if (nextFile_.isOpen()) {
        file_ = std::move(nextFile_);
        held_ = false;
        fileHasAudio_ = false;
        beginFile();
    }
}

void OggWriter::cutLookBack(size_t lastUnit) {
    LookBack::trimAtBoundary(pages_, limit_, lastUnit, OggPages::findCapture);
}

void OggWriter::trackChanged() {
    fennet::ELock lock(lock_);
    if (boundaryUnclaimed_ && bytesSinceBoundary_ <= kBoundaryLead) {
        boundaryUnclaimed_ = false; // the change belongs to the stream that just began
        return;
    }
    boundaryUnclaimed_ = false;
    if (!awaiting_) awaitBytes_ = 0; // a later title does not extend the wait
    awaiting_ = true;
}

void OggWriter::setFormat(uint32_t, uint32_t) {
    fennet::ELock lock(lock_);
    reset();
    nominalBitrate_ = 0;
    vorbis_ = false;
}

void OggWriter::openFile(const fennet::EString& path) { openNew(path, false); }

void OggWriter::continueFile(const fennet::EString& path) { openNew(path, true); }

void OggWriter::openNew(const fennet::EString& path, bool append) {
    fennet::ELock lock(lock_);
    if (awaiting_) {
        if (held_) {
            file_.close(); // complete already
            held_ = false;
        } else if (file_.isOpen()) {
            closeAtBoundary_ = true; // runs on to the boundary
        }
        nextFile_.discard(); // an earlier title of this wait: its file got nothing
        nextFile_.open(path, &failure_);
        return;
    }
    closeFile();
    if (!(append ? file_.append(path, &failure_) : file_.open(path, &failure_))) return;
    fileHasAudio_ = false;
    beginFile();
}

bool OggWriter::isFileOpen() {
    fennet::ELock lock(lock_);
    return nextFile_.isOpen() || (fileWritable() && !closeAtBoundary_);
}

void OggWriter::closeFile() {
    fennet::ELock lock(lock_);
    if (awaiting_) {
        if (nextFile_.isOpen()) {
            resolveAwait(); // the waiting file gets what there is
        } else if (fileWritable()) {
            closeAtBoundary_ = true; // the rest of the old stream still belongs to it
            return;
        }
    }
    flush();
    file_.close();
    held_ = false;
    headersPending_ = false;
}

void OggWriter::finish() {
    fennet::ELock lock(lock_);
    input_.removeFront(assemble(true)); // the last pages of the stream
    flush();
    resolveAwait();
    closeFile();
    reset();
}

int32_t OggWriter::streamKind() {
    fennet::ELock lock(lock_);
    return vorbis_ ? 2 : 0;
}

int32_t OggWriter::bitrate() {
    fennet::ELock lock(lock_);
    return nominalBitrate_;
}

bool OggWriter::takeFailure(WriteFailure& failure) {
    fennet::ELock lock(lock_);
    return failure_.moveTo(failure);
}
