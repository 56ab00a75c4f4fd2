#pragma once
// A small tmpfs mounted over a test folder, for tests of a full or read-only disk. The mount is
// made in a mount namespace of the calling thread's own (entered on first use, private from the
// root down), so no other process sees it; threads started by the caller afterwards share it.
// Call before starting the threads that use the folder. Not thread-safe.

#include <cstddef>
#include <string>

namespace testsupport {

class TmpfsMount {
public:
    // bytes: the file system's size (whole pages). readOnly: mounted without write access.
    TmpfsMount(const std::string& folder, size_t bytes, bool readOnly = false);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    // False where this process may not mount (the test then skips), with the reason in error().
    bool isMounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

} // namespace testsupport
