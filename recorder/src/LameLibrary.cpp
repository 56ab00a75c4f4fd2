#include "LameLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include "fennet/ProgramPath.h"

LameLibrary::LameLibrary(const fennet::EString& name) {
    if (name.isEmpty()) return;
    if (name.find(u"/") < 0) {
        const std::string local = (fennet::programFolder() + name).toNarrow();
        if (::access(local.c_str(), F_OK) == 0) handle_ = ::dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle_) handle_ = ::dlopen(name.toNarrow().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    bool all = true;
#define RAVLUNE_LAME_RESOLVE(fn)                                                                     \
    fn = reinterpret_cast<decltype(fn)>(::dlsym(handle_, #fn));                                      \
    all = all && fn != nullptr;
    RAVLUNE_LAME_ENTRY_POINTS(RAVLUNE_LAME_RESOLVE)
#undef RAVLUNE_LAME_RESOLVE
    ready_ = all;
}

LameLibrary::~LameLibrary() {
    if (handle_) ::dlclose(handle_);
}
