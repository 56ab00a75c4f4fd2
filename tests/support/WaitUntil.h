#pragma once
// Waiting on a condition instead of sleeping a fixed time: tests stay quick on an idle machine
// and pass on a loaded one.

#include <functional>

namespace testsupport {

// Calls `condition` every stepMs on the calling thread until it holds (true) or timeoutMs pass
// (false). Blocks; the condition must be safe to call from this thread.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000, int stepMs = 5);

} // namespace testsupport
