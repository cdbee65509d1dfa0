// The sound module from Lua (cases in lua/sound.lua) over a recording audio
// backend, with temporary roots and a packed-database entry "packed.mp3".
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bindings/modules.h"
#include "clib/file/paths.h"
#include "engine/audio/audio_backend.h"
#include "lua_suite.h"
#include "module_host.h"
#include "recording_audio_backend.h"

namespace {

std::vector<std::string>* recorded = nullptr;

// calls(): the facade calls since the last calls(), joined by " | ".
int lua_calls(lua_State* L) {
    std::string out;
    for (const std::string& line : *recorded) out += (out.empty() ? "" : " | ") + line;
    recorded->clear();
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

bool packed_only(const char* name, std::uint32_t& size) {
    if (std::strcmp(name, "packed.mp3") != 0) return false;
    size = 10;
    return true;
}

class SoundModuleTest : public module_host_test {
protected:
    void SetUp() override {
        module_host_test::SetUp();
        recorded = &log;
        audio::AudioBackend::setShared(std::make_unique<test_support::RecordingBackend>(&log));
        clib::set_resource_locator(packed_only);
        engine.add_open_func(luaopen_guntil);
        engine.add_open_func(luaopen_sound);
        start_engine();
        lua_register(engine.get_state(), "calls", lua_calls);
    }
    void TearDown() override {
        audio::AudioBackend::shutdown();
        recorded = nullptr;
        module_host_test::TearDown();
    }
    std::vector<std::string> log;
};

TEST_F(SoundModuleTest, LuaSuite) { run_lua_suite(engine, "sound.lua"); }

}  // namespace
