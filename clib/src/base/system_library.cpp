#include "clib/base/system_library.h"

#include <dlfcn.h>

namespace clib {

bool system_library::open() {
    if (handle_) return true;
    // Lazy binding: only the functions called get resolved. Local: the
    // library's names do not join the program's global scope, where every
    // later look-up (the GL driver's, say) would walk past them.
    handle_ = ::dlopen(soname_, RTLD_LAZY | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        error_ = std::string("cannot load ") + soname_ + ": " + (why ? why : "not found");
    }
    return handle_ != nullptr;
}

void* system_library::symbol(const char* name) {
    if (!handle_) {
        if (error_.empty()) error_ = std::string(soname_) + " is not loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (!address) error_ = std::string(soname_) + " has no function " + name;
    return address;
}

}  // namespace clib
