#pragma once
// Replacing presets.xml.gz. A new preset file takes the old one's place only once it is complete
// and reads as a station list with at least one station: it is written to a temporary file beside
// the old one, checked, and renamed over it, so a reader sees the old file or the new one and a
// failed or cut-short download never leaves a truncated list.
//
// Threads: any; blocks on the file system. Two callers must not replace the same file at once.

#include "fennet/EBuffer.h"
#include "fennet/EString.h"

namespace fennet {
struct XmlElement;
}
struct StationNode;

// Largest preset document accepted once decompressed (a gzip bomb gets no further).
inline constexpr size_t kMaxPresetDocument = 64u << 20;

// bytes: the file as an update server sends it, gzip-compressed or plain XML. False (reason set,
// the old file untouched) when it is cut short, is not well-formed, holds no station with a source,
// or cannot be written.
bool installPresetFile(const fennet::EBuffer& bytes, const fennet::EString& path, fennet::EString& reason);

// The tree as a gzip-compressed preset file, installed as above.
bool writePresetFile(const StationNode& root, const fennet::EString& path, fennet::EString& reason);
