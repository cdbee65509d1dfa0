// Leak checking under AddressSanitizer for programs that load system
// libraries for the window, GL, fonts and audio (SDL, Mesa, X11/Wayland,
// D-Bus, fontconfig, ...). Such libraries keep blocks until the process ends
// and which ones do depends on the machine. Our own code stays leak-checked:
// a leak is ignored only when its allocation stack passes through a shared
// library that is loaded at exit and is not one our code allocates through
// directly (the C and C++ runtimes, the sanitizer runtimes and the libraries
// we call for data: Boost, Lua, zlib, LZMA, the image decoders, libcurl).
//
// The suppressions are built when the leak check asks for them (at exit), from
// the modules loaded then. So that a block kept by a library that was
// unloaded early (SDL and Mesa load and unload helpers) is still seen as that
// library's, libraries are never unloaded in these programs: dlclose keeps them.
#include "clib/base/asan_build.h"

#ifdef CLIENT_ASAN

#include <link.h>

#include <cstring>

namespace {

// Libraries our own code allocates through, and our own libraries (shared in
// the test trees): never suppressed.
const char* const kChecked[] = {
    "libclib.",  "libengine.",   "libsui.",    "libsupdate.", "libapp_core.", "libapp_shell.", "libbindings.",
    "libasan",   "libubsan",     "liblsan",    "libtsan",   "libclang_rt", "libstdc++", "libc.so",
    "libc-",     "libm.so",      "libgcc_s",   "ld-linux",  "libpthread",  "libdl",     "libboost_",
    "liblua",    "libz.so",      "liblzma",    "libpng",    "libjpeg",     "libturbojpeg", "libtiff",
    "libcurl",   "libgtest",     "libgmock",   "libbenchmark",
};

bool checked(const char* path) {
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    for (const char* name : kChecked)
        if (std::strncmp(base, name, std::strlen(name)) == 0) return true;
    return false;
}

// Built without the heap: the leak check is running when it is asked for.
char g_list[1 << 16];
std::size_t g_used = 0;

int add_module(dl_phdr_info* info, size_t, void*) {
    const char* path = info->dlpi_name;
    // The program itself has an empty name; the vDSO has no file.
    if (!path || path[0] != '/' || checked(path)) return 0;
    const std::size_t n = std::strlen(path);
    if (g_used + n + 7 >= sizeof g_list) return 1;  // full: the rest stays checked
    std::memcpy(g_list + g_used, "leak:", 5);
    std::memcpy(g_list + g_used + 5, path, n);
    g_used += n + 5;
    g_list[g_used++] = '\n';
    g_list[g_used] = '\0';
    return 0;
}

}  // namespace

extern "C" int dlclose(void*) { return 0; }

// The runtime is told not to follow the TLS blocks of dynamically loaded
// modules (dlopened drivers: Mesa, LLVM). To learn a block's bounds it guesses an old
// glibc's layout: a block starting 16 bytes past a page boundary is taken to
// follow a {size, start} header. Today's glibc has no such header; the block
// comes from our malloc and the 16 bytes before it are the allocator's chunk
// header, so a block that happens to land there gives a bogus range (from the
// chunk header's fields: a start near address 0) and the leak check crashes at
// exit scanning it ("Tracer caught signal 11"). Where a block lands depends
// on what the process allocated before, so it strikes rarely and at random.
// Not following those blocks loses nothing we check: our code is linked in,
// its thread-locals are in the static TLS that is still scanned, and what the
// loaded modules allocate is theirs (suppressed above).
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

extern "C" const char* __lsan_default_suppressions() {
    if (g_used == 0) dl_iterate_phdr(add_module, nullptr);
    return g_list;
}

#endif
