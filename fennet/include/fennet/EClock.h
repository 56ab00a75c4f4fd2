#pragma once
// Milliseconds since the process started, from the monotonic clock. Any thread.

#include <chrono>
#include <cstdint>

namespace fennet {

namespace detail {
inline std::chrono::steady_clock::time_point processStart() {
    static const auto start = std::chrono::steady_clock::now();
    return start;
}
// Taken during static initialisation, so the count starts with the process, not at first use.
inline const auto processStartAnchor = processStart();
} // namespace detail

inline uint64_t processMillis() {
    const auto elapsed = std::chrono::steady_clock::now() - detail::processStart();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

} // namespace fennet
