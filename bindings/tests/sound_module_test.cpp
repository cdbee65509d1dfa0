// The sound module from Lua (cases in lua/sound.lua) over a recording audio
// backend, with temporary roots and a packed-database entry "packed.mp3".
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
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

// A relative read root, as "--read-root demo" gives: the module resolves the
// name to a path relative to the working folder, and the mixer (on SDL's
// dummy device) plays that path as it is.
TEST_F(SoundModuleTest, ARelativeReadRootIsResolvedOnce) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    std::unique_ptr<audio::AudioBackend> mixer = audio::createSdlMixerBackend(&error);
    ASSERT_NE(mixer, nullptr) << error;
    audio::AudioBackend::setShared(std::move(mixer));
    roots.put_read("sound/click.wav", test_support::read_file(test_support::source_dir() + "/demo/sound/click.wav"));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(roots.base().c_str()), 0);
    clib::set_read_path("read/");
    lua_State* L = engine.get_state();
    ASSERT_EQ(luaL_dostring(L, "return sound.play_effect('sound/click.wav')"), 0) << lua_tostring(L, -1);
    EXPECT_NE(lua_tonumber(L, -1), 0) << "the click was not played";
    lua_pop(L, 1);
    clib::set_read_path(roots.read_root().c_str());
    EXPECT_EQ(chdir(cwd), 0);
    audio::AudioBackend::shutdown();
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
