// Every script module function and method, found in the module and class
// tables, called with junk arguments on a shown widget tree of every
// widget class, with frames and touches after each module and class (the
// calls are in lua/junk_args.lua, the walk of the modules in
// app/fuzz/module_catalogue.lua). The client runs as in the program, on a
// headless GL view. A call may only raise a Lua error; a crash, a report
// of the sanitizers or a leak ends the run, and the process's peak memory
// stays under a bound.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clib/base/asan_build.h"
#include "clib/file/config_file.h"
#include "game_host.h"
#include "roots_fixture.h"
#include "test_support.h"

// The undefined-behaviour checks stop the program at their first report
// (the sanitizer tree also builds them so); the report shows the stack.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

// The peak resident memory the whole run may reach: the GL driver, the
// fonts and the sanitizers' own memory included. Under AddressSanitizer
// freed blocks wait in its quarantine (up to 256 MB) before they are reused.
#ifdef CLIENT_ASAN
constexpr long peak_memory_bound_mb = 1024;
#else
constexpr long peak_memory_bound_mb = 512;
#endif

constexpr int view_width = 240;
constexpr int view_height = 160;

// Seconds of real time, for the report of each module and class.
int lua_seconds(lua_State* L) {
    lua_pushnumber(L, std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
    return 1;
}

long peak_memory_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

long resident_memory_mb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Ends the program when its resident memory passes the bound, naming the
// function the scripts are calling: a call that allocates without bound
// would otherwise take the machine's memory before the test could look.
class memory_watch {
public:
    explicit memory_watch(long bound_mb) : bound_mb_(bound_mb), thread_([this] { run(); }) {}
    ~memory_watch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void set_calling(const char* name) {
        std::lock_guard<std::mutex> lock(mutex_);
        calling_ = name ? name : "";
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; })) {
            const long mb = resident_memory_mb();
            if (mb > bound_mb_) {
                std::fprintf(stderr, "junk_args_test: %ld MB resident, over the bound of %ld MB, while calling %s\n",
                             mb, bound_mb_, calling_.c_str());
                std::abort();
            }
        }
    }

    const long bound_mb_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::string calling_;
    std::thread thread_;
};

memory_watch* running_watch = nullptr;

// calling(name): the function the run is about to call, for the watch.
int lua_calling(lua_State* L) {
    if (running_watch) running_watch->set_calling(lua_tostring(L, 1));
    return 0;
}

class JunkArgsTest : public test_support::roots_test {
protected:
    void SetUp() override {
        // The demo's content for the screen, textures and sounds; no main
        // script of its own.
        const std::filesystem::path demo = test_support::source_dir() + "/demo";
        for (const auto& e : std::filesystem::recursive_directory_iterator(demo))
            if (e.is_regular_file())
                roots.put_read(std::filesystem::relative(e.path(), demo).string(),
                               test_support::read_file(e.path().string()));
        roots.put_read("logic/e.sdt", "");
        std::string error;
        if (!host.start(view_width, view_height, &error)) CLIENT_SKIP_WITHOUT_GL("no headless GL: " + error);
        host.add_script_helpers();
        lua_State* L = host.state();
        lua_register(L, "calling", lua_calling);
        lua_register(L, "seconds", lua_seconds);
        running_watch = &watch;
    }
    void TearDown() override {
        host.stop();
        // A configuration the scripts changed but could not save belongs to
        // the test's roots, which are gone by exit: forget it here rather
        // than have it reported as lost then.
        clib::config_file::get_instance().clear();
        running_watch = nullptr;
    }

    void run_file(const std::string& path) {
        const std::string code = test_support::read_file(test_support::source_dir() + "/" + path);
        ASSERT_FALSE(code.empty()) << path;
        lua_State* L = host.state();
        ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), path.c_str()), 0) << lua_tostring(L, -1);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    }

    double report_number(const char* key) {
        lua_State* L = host.state();
        lua_getglobal(L, "junk_report");
        lua_getfield(L, -1, key);
        const double n = lua_tonumber(L, -1);
        lua_pop(L, 2);
        return n;
    }

    std::vector<std::string> report_list(const char* key) {
        lua_State* L = host.state();
        std::vector<std::string> out;
        lua_getglobal(L, "junk_report");
        lua_getfield(L, -1, key);
        for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
            lua_rawgeti(L, -1, i);
            out.emplace_back(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
        return out;
    }

    memory_watch watch{peak_memory_bound_mb};
    game_host host;
};

TEST_F(JunkArgsTest, EveryFunctionAndMethodTakesJunkArguments) {
    run_file("app/fuzz/module_catalogue.lua");
    run_file("app/shell/tests/lua/junk_args.lua");
    const std::vector<std::string> groups = report_list("groups");
    for (const std::string& g : groups) std::printf("  %s\n", g.c_str());
    std::printf("%.0f calls (%.0f raised) to %.0f functions and %.0f methods of %.0f classes, %.0f frames\n",
                report_number("calls"), report_number("raised"), report_number("functions"),
                report_number("methods"), report_number("classes"), report_number("frames"));
    EXPECT_EQ(report_list("odd"), std::vector<std::string>{});
    // The walk found the modules, and the run reached its end: the
    // functions that quit the game ended the director.
    EXPECT_GT(report_number("functions"), 0);
    EXPECT_GT(report_number("methods"), 0);
    EXPECT_GT(report_number("frames"), 0);
    lua_State* L = host.state();
    lua_getglobal(L, "junk_report");
    lua_getfield(L, -1, "ended");
    EXPECT_TRUE(lua_toboolean(L, -1)) << "the game did not end";
    lua_pop(L, 2);
    const long peak = peak_memory_mb();
    std::printf("peak memory %ld MB (bound %ld MB)\n", peak, peak_memory_bound_mb);
    EXPECT_LT(peak, peak_memory_bound_mb);
}

}  // namespace
