#pragma once
// The look-back limit shared by every writer: while no file is open a writer keeps the newest
// stream data so that a file opened mid-track still begins at (or near) the start of the track.

#include <cstddef>
#include <cstdint>

#include "fennet/EBuffer.h"

namespace LookBack {

constexpr uint32_t kGranule = 524288; // limits are whole multiples of this

// The limit a requested value stores: rounded down to a multiple of kGranule, 0 below it.
constexpr uint32_t roundLimit(uint32_t requested) { return requested & ~(kGranule - 1); }

// Bytes that remain after a buffer grew beyond the non-zero limit.
constexpr size_t keptAfterTrim(uint32_t limit) { return limit - limit / 10; }

// Drops the oldest bytes once the buffer holds more than limit, keeping keptAfterTrim(limit).
void trim(fennet::EBuffer& buffer, uint32_t limit);

// Finds the first unit boundary at or after offset in the buffer, or returns the buffer's size
// when there is none.
using BoundaryFinder = size_t (*)(const uint8_t* data, size_t size, size_t offset);

// Like trim, but the buffer keeps starting at a unit boundary: everything before the first
// boundary at or after the byte offset trim would cut at is removed. Without such a boundary the
// newest unit starting at lastUnit is kept when it fits the limit, else the buffer is emptied.
void trimAtBoundary(fennet::EBuffer& buffer, uint32_t limit, size_t lastUnit, BoundaryFinder find);

} // namespace LookBack
