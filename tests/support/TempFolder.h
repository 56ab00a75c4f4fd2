#pragma once
// Temporary folders for tests, all named <temp>/ravlune-<tag>-XXXXXX so that leftovers are easy to
// spot. A folder is removed only by the process that made it: a forked child that leaves through
// exit() or a destructor never takes its parent's folders with it.
//
// Threads: every function and TempDir may be used from any thread. Without a usable temporary
// folder the tests cannot run at all, so a folder that cannot be made aborts the process with a
// message (never an empty path that would turn "folder + /name" into a file at the root).

#include <string>

namespace testsupport {

// This process's own folder, made on first use and removed with everything in it when the process
// exits. Never destroyed before that, so exit handlers and static destructors may still use it.
const std::string& processFolder();

// A new, empty folder inside processFolder(), named <name><n>.
std::string freshFolder(const std::string& name = {});

// A folder of its own directly under the temporary folder, removed with everything in it when the
// object goes (for folders that must stand alone, e.g. one another user may enter).
class TempDir {
public:
    explicit TempDir(const std::string& tag = {}); // empty: the test program's name
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Leaves the folder in place for a look after a failure; says where on standard error.
    void keep();

private:
    std::string path_;
    int owner_; // the pid that removes it
    bool kept_ = false;
};

} // namespace testsupport
