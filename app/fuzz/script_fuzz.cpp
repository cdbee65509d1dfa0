// libFuzzer target for the script modules: the whole client runs headless
// (game_host.h) and each input is a little program of module calls with
// fuzzed arguments, frames, touches and collections over a shown widget
// tree of every class, read by script_driver.lua. Callbacks the client calls
// back call further module functions, take widgets off the tree and collect
// garbage. A call may only raise a Lua error.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "clib/file/paths.h"
#include "fuzz_support.h"
#include "game_host.h"

// The files of the target, carried in the program (script_fuzz_files.cpp,
// made by the build): its Lua and the demo's screen, sound and effect.
#define EMBEDDED(name)                  \
    extern const unsigned char name[]; \
    extern const std::size_t name##_size;
EMBEDDED(fuzz_module_catalogue)
EMBEDDED(fuzz_script_driver)
EMBEDDED(fuzz_demo_sui)
EMBEDDED(fuzz_demo_sound)
EMBEDDED(fuzz_demo_effect)
#undef EMBEDDED

namespace {

using fuzz::check;

game_host* host = nullptr;

constexpr int view_width = 240;
constexpr int view_height = 160;

void run_chunk(lua_State* L, const char* name, const unsigned char* text, std::size_t size) {
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(text), size, name) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        std::fprintf(stderr, "script_fuzz: %s\n", lua_tostring(L, -1));
        std::abort();
    }
}

void put_file(const std::string& path, const unsigned char* bytes, std::size_t size) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    check(!ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr && std::fwrite(bytes, 1, size, f) == size);
    std::fclose(f);
}

// The client, started once for the whole run on roots in a new temporary
// folder, with the demo's screen, sound and effect in the read root.
lua_State* state() {
    static lua_State* L = [] {
        char tmpl[] = "/tmp/script-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        check(made != nullptr);
        const std::string root = std::string(made) + "/";
        put_file(root + "read/ui/demo.sui", fuzz_demo_sui, fuzz_demo_sui_size);
        put_file(root + "read/sound/click.wav", fuzz_demo_sound, fuzz_demo_sound_size);
        put_file(root + "read/ani/eff/click.sad", fuzz_demo_effect, fuzz_demo_effect_size);
        // No main script of its own: an empty one.
        put_file(root + "read/logic/e.sdt", reinterpret_cast<const unsigned char*>(""), 0);
        std::error_code ec;
        std::filesystem::create_directories(root + "write/tmp", ec);
        clib::set_read_path((root + "read/").c_str());
        clib::set_write_path((root + "write/").c_str());
        clib::set_temp_path((root + "write/tmp/").c_str());
        // Never destroyed: the process-wide objects of the client go at
        // exit on their own, after each input has cleared the screen.
        host = new game_host();
        std::string error;
        if (!host->start(view_width, view_height, &error)) {
            std::fprintf(stderr, "script_fuzz: no headless GL view: %s\n", error.c_str());
            std::abort();
        }
        host->add_script_helpers();
        lua_State* S = host->state();
        run_chunk(S, "module_catalogue.lua", fuzz_module_catalogue, fuzz_module_catalogue_size);
        run_chunk(S, "script_driver.lua", fuzz_script_driver, fuzz_script_driver_size);
        return S;
    }();
    return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    lua_State* L = state();
    const int top = lua_gettop(L);
    lua_getglobal(L, "fuzz");
    lua_getfield(L, -1, "run");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    if (lua_pcall(L, 1, 0, 0) != 0) {
        std::fprintf(stderr, "script_fuzz: %s\n", lua_tostring(L, -1));
        check(false);
    }
    lua_settop(L, top);
    host->clear_ui();
    return 0;
}
