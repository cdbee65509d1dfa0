// The leak check at exit under AddressSanitizer, with a dlopened module's
// thread-local block placed where the runtime used to misread its bounds (16
// bytes past a page boundary): the check crashed ("Tracer caught signal 11")
// instead of finishing. The test program runs itself again as the probe: a
// static initializer places the block and exits, so the check runs at the
// probe's exit.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "clib/base/asan_build.h"
#include "clib/memory/memory_manager.h"
#include "test_support.h"


namespace {

const char kProbeVariable[] = "CLIENT_TLS_PROBE_MODULE";

[[maybe_unused]] std::string own_folder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string();
    std::string p(path, static_cast<std::size_t>(n));
    return p.substr(0, p.rfind('/') + 1);
}

// The probe: with the quarantines off, a freed block is the next one handed
// out of its size, so a 16-byte block found 16 bytes past a page boundary
// and freed is where glibc puts the module's block on its first access.
// Prints "placed" when the block landed there; the exit code tells the rest.
void run_probe(const char* module) {
    void* handle = dlopen(module, RTLD_NOW);
    if (!handle) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        std::_Exit(3);
    }
    auto address = reinterpret_cast<long* (*)()>(dlsym(handle, "tls_module_address"));
    if (!address) std::_Exit(3);
    static void* kept[1 << 14];
    std::size_t count = 0;
    void* spot = nullptr;
    while (count < sizeof kept / sizeof kept[0]) {
        void* p = std::malloc(16);
        if (reinterpret_cast<std::uintptr_t>(p) % 4096 == 16) {
            spot = p;
            break;
        }
        kept[count++] = p;
    }
    std::free(spot);
    const long* block = address();
    if (spot && block == spot) std::printf("placed\n");
    std::fflush(stdout);
    for (std::size_t i = 0; i < count; ++i) std::free(kept[i]);
    std::exit(0);  // the leak check runs now
}

const char kLeakVariable[] = "CLIENT_LEAK_PROBE";

// The second probe leaks a block that the core library takes from malloc
// itself (a block too big for its pools), so the allocation stack runs
// through the core library (a shared library in the test trees). The block is
// taken on a thread that ends before the exit, so no stale stack slot keeps
// it reachable.
void run_leak_probe() {
    std::thread([] {
        static_cast<void>(clib::memory_manager::get_mutable_instance().allocate(std::size_t(4) << 20));
    }).join();
    std::exit(0);  // the leak check runs now
}

const bool g_probe = [] {
    if (const char* module = std::getenv(kProbeVariable)) run_probe(module);
    if (std::getenv(kLeakVariable)) run_leak_probe();
    return false;
}();

TEST(LeakCheck, FinishesWithADynamicTlsBlockPastAPageBoundary) {
#ifndef CLIENT_ASAN
    GTEST_SKIP() << "only meaningful under AddressSanitizer";
#else
    const std::string folder = own_folder();
    ASSERT_FALSE(folder.empty());
    // The module's block comes from malloc only once glibc's spare static
    // TLS is not used for it.
    const auto r = test_support::run_command(
        std::string(kProbeVariable) + "=" + test_support::shell_quote(folder + "libclient_tls_module.so") +
        " GLIBC_TUNABLES=glibc.rtld.optional_static_tls=0 ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0 " +
        test_support::shell_quote(folder + "clib_leak_check_test") + " 2>&1");
    EXPECT_NE(r.out.find("placed"), std::string::npos) << "the block was not placed; the probe shows nothing\n"
                                                       << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("LeakSanitizer"), std::string::npos) << r.out;
#endif
}

// Our own libraries stay leak-checked, however they are linked: a leak whose
// stack passes through the core library is reported.
TEST(LeakCheck, ReportsALeakThroughTheCoreLibrary) {
#ifndef CLIENT_ASAN
    GTEST_SKIP() << "only meaningful under AddressSanitizer";
#else
    const std::string folder = own_folder();
    ASSERT_FALSE(folder.empty());
    const auto r = test_support::run_command(std::string(kLeakVariable) + "=1 ASAN_OPTIONS=detect_leaks=1 " +
                                             test_support::shell_quote(folder + "clib_leak_check_test") + " 2>&1");
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("detected memory leaks"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("memory_manager::allocate"), std::string::npos) << r.out;
#endif
}

}  // namespace
