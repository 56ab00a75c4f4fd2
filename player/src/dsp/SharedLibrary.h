#pragma once
// A plug-in library loaded with dlopen and unloaded when the last owner lets go. Libraries are
// loaded with RTLD_LOCAL, so two plug-ins with the same symbol names do not meet.

#include <memory>
#include <string>

namespace Player {

class SharedLibrary {
public:
    // Null when the file cannot be loaded. A library opened `keepMapped` is released but stays in
    // memory until the process ends, for libraries whose global state outlives their use.
    static std::shared_ptr<SharedLibrary> open(const std::string& path, bool keepMapped = false);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    void* symbol(const char* name) const;
    void* handle() const { return handle_; }

private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

} // namespace Player
