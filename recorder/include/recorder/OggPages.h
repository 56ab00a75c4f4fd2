#pragma once
// Page units of an Ogg stream (RFC 3533), as the Ogg writer cuts them. A unit is one page plus
// every directly following page that continues its last packet (header type exactly 1). A unit is
// complete only once the start of the page after it (its capture pattern and 27 header bytes) has
// arrived; garbage before that page is skipped. A first page (header type 2) is a unit of its own,
// sized by its lacing values like any page: 58 bytes for Vorbis, 47 for Opus.

#include <cstddef>
#include <cstdint>

namespace OggPages {

constexpr size_t kHeaderBytes = 27;
constexpr uint8_t kContinued = 1;
constexpr uint8_t kFirstPage = 2; // beginning of a logical stream
constexpr uint8_t kLastPage = 4;  // end of a logical stream

// "OggS" followed by stream structure version 0. Needs 5 bytes.
bool isCapture(const uint8_t* p);
// Offset of the first capture pattern at or after offset, size when there is none.
size_t findCapture(const uint8_t* data, size_t size, size_t offset);
// Size of the page at offset from its lacing values, 0 while its header is incomplete.
size_t pageSize(const uint8_t* data, size_t size, size_t offset);
// Size of the complete unit at offset (a capture pattern), 0 while it is incomplete. At the end of
// the stream no page follows the last unit: atEnd accepts a unit whose own pages are complete.
size_t unitSize(const uint8_t* data, size_t size, size_t offset, bool atEnd = false);
inline uint8_t headerType(const uint8_t* page) { return page[5]; }
// The nominal bit rate in bit/s of a Vorbis identification page (signed: -1 means unset), 0 for
// any other page.
int32_t vorbisNominalBitrate(const uint8_t* page, size_t size);

} // namespace OggPages
