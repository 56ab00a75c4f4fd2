#include "SharedLibrary.h"

#include <dlfcn.h>

namespace Player {

std::shared_ptr<SharedLibrary> SharedLibrary::open(const std::string& path, bool keepMapped) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (keepMapped ? RTLD_NODELETE : 0));
    if (!handle) return nullptr;
    return std::shared_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() { ::dlclose(handle_); }

void* SharedLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

} // namespace Player
