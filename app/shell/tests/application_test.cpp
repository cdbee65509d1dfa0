// The application object's script-facing operations in one process: the
// background and foreground functions, the platform call, scene size and
// scale kept before the root scene exists, and script runs by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "app/netprocess.h"
#include "clib/net/client.h"
#include "clib/net/net_manager.h"
#include "clib/net/npackage.h"
#include "clib/net/peer_warnings.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "clib/snet/nfunction.h"
#include "app/script_host.h"
#include "app_delegate.h"
#include "clib/base/tick.h"
#include "clib/runtime/shutdown.h"
#include "clib/script/script_engine.h"
#include "engine/director/director.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/platform/gl_surface.h"
#include "engine/scene/scene.h"
#include "fixture_cache.h"
#include "net_bridge_parts.h"
#include "roots_fixture.h"
#include "sui/animated/animated_resource_manager.h"
#include "sui/font/font_resources_manager.h"
#include "sui/core/smanager.h"
#include "test_support.h"

namespace {

// Fixture over roots_test, whose read and write roots the tests fill. SetUp starts the
// application's scripts and TearDown shuts the runtime down, so each test begins with a script
// state of its own.
class ApplicationTest : public test_support::roots_test {
protected:
    void SetUp() override {
        // The openers are set before init_script runs, so that init_script can open them.
        app.set_module_openers(script_module_openers());
        app.init_script();
        L = get_app_script_state();
        // An ASSERT in SetUp stops the test before any body uses a null state.
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override {
        // The application is a process-wide instance: stored names would otherwise reach the next
        // test.
        app.set_app_script_function(nullptr, nullptr);
        app.set_script_platform_call(nullptr);
        clib::shutdown_runtime();
    }
    std::string run(const std::string& chunk) {
        // Returns the top of the stack as text, or empty when it is neither a string nor a number.
        // The stack is emptied afterwards, so every call starts at 0.
        EXPECT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
        const char* s = lua_tostring(L, -1);
        std::string out = s ? s : "";
        lua_settop(L, 0);
        return out;
    }

    // A reference to the process-wide singleton: anything a test sets on it stays unless TearDown
    // or the test clears it.
    application& app = application::get_mutable_instance();
    lua_State* L = nullptr;
};

TEST_F(ApplicationTest, BackgroundAndForegroundCallTheirPlainNames) {
    run("seen = '' function bg() seen = seen .. 'b' end function fg() seen = seen .. 'f' end");
    app.on_enter_background();  // no names yet: nothing
    app.set_app_script_function("bg", "fg");
    app.on_enter_background();
    app.on_enter_foreground();
    // A name with no function behind it for background, and null for foreground.
    app.set_app_script_function("missing", nullptr);
    test_support::log_capture log;
    app.on_enter_background();  // logged, and the transition goes on
    app.on_enter_foreground();  // empty name: nothing
    // Only the calls made after names were set ran: 'b', then 'f'. The failing and empty names
    // added nothing.
    EXPECT_EQ(run("return seen"), "bf");
    // The transitions must leave nothing on the script stack.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ApplicationTest, PlatformCallPassesFiveArgumentsAndAnswersTrueOnlyForTrue) {
    EXPECT_FALSE(app.call_platform_script(3, 0, "0", "0", "0"));  // no name stored
    run("got = nil platform = {} function platform.call(...) got = table.concat({...}, ',') return answer end");
    app.set_script_platform_call("platform.call");
    // A return of 1 is truthy in Lua but still answers false; only the boolean true counts.
    run("answer = 1");
    EXPECT_FALSE(app.call_platform_script(3, 0, "0", "0", "0"));
    // The two integers and the three strings reach the function in order, numbers as their text.
    EXPECT_EQ(run("return got"), "3,0,0,0,0");
    run("answer = true");
    // The null middle string is expected to reach the script as an empty string.
    EXPECT_TRUE(app.call_platform_script(7, -1, "a", nullptr, "c"));
    EXPECT_EQ(run("return got"), "7,-1,a,,c");
}

TEST_F(ApplicationTest, ScriptsRunFromTheWritePathFirst) {
    // At first only the read root holds the file.
    roots.put_read("logic/x.sdt", "where = 'read'");
    EXPECT_TRUE(app.run_script_file("logic/x.sdt"));
    EXPECT_EQ(run("return where"), "read");
    roots.put_write("logic/x.sdt", "where = 'write'");
    // Without clearing, the file cache would keep serving the read root's copy.
    clib::clear_file_cache("logic/x.sdt", 0);
    EXPECT_TRUE(app.run_script_file("logic/x.sdt"));
    EXPECT_EQ(run("return where"), "write");
    // Empty, null and absent names all answer false.
    EXPECT_FALSE(app.run_script_file(""));
    EXPECT_FALSE(app.run_script_file(nullptr));
    EXPECT_FALSE(app.run_script_file("logic/none.sdt"));
}

// An animation file of texture names only (loaded without GL), written by
// the project's tool; empty when the tool failed.
std::string texture_free_animation() {
    const std::string tool = test_support::tools_dir() + "/mksad.py";
    const std::string desc = R"({"mode":1,"states":[{"id":1,"frames":[[]]}]})";
    // The build is cached under a key made from the description and the tool's own text, so a
    // changed tool gives a new fixture.
    const std::string dir = test_support::cached_fixture(
        test_support::binary_dir(), test_support::fixture_key("app_sad", {desc, test_support::read_file(tool)}),
        [&](const std::string& out) {
            // The description goes to the command as its input and a.sad is written into the cache
            // folder. A nonzero status counts as a failed build.
            return test_support::run_command("python3 " + test_support::shell_quote(tool) + " build - " +
                                             test_support::shell_quote(out + "a.sad"),
                                             desc)
                       .status == 0;
        });
    // An empty folder means the build failed, and callers assert on the empty result.
    return dir.empty() ? std::string() : test_support::read_file(dir + "a.sad");
}

TEST_F(ApplicationTest, MemoryWarningFreesUnusedAnimations) {
    const std::string sad = texture_free_animation();
    ASSERT_FALSE(sad.empty());
    roots.put_read("ani/a.sad", sad);
    auto& mgr = sui::animated_resource_manager::get_instance();
    auto* used = mgr.load("ani/a.sad", nullptr, {}, 0, -1);
    ASSERT_NE(used, nullptr);
    // The retain marks a as in use, so only b is unused when the warning comes.
    mgr.retain(used);
    roots.put_read("ani/b.sad", sad);
    ASSERT_NE(mgr.load("ani/b.sad", nullptr, {}, 0, -1), nullptr);
    // The warning is expected to drop b and keep a at the same address.
    app.on_memory_warning();
    EXPECT_EQ(mgr.find("ani/b.sad"), nullptr);
    EXPECT_EQ(mgr.find("ani/a.sad"), used);
    // Balances the retain and empties the manager, so the singleton holds nothing for later tests.
    mgr.release(used);
    mgr.clear();
}

TEST_F(ApplicationTest, FrameTimeReachesThePerFrameFunctionsInSeconds) {
    // per_frame is registered at slot 0 under the engine script name set just before.
    run("total = 0 function per_frame(dt) total = total + dt end "
        "gscript.set_engine_name_script('tessavine_script') gscript.add_script(0, 'per_frame')");
    app.update(0.016f);
    app.update(0.5f);
    // The comma expression pushes the global and reads index -1. The sum 0.016 + 0.5 shows that dt
    // arrives in seconds, unscaled.
    EXPECT_NEAR(lua_tonumber(L, (lua_getglobal(L, "total"), -1)), 0.516, 1e-6);
    lua_settop(L, 0);
}

// Clock handed to set_tick_source; the tests move it by hand.
std::int64_t g_fake_now = 0;
std::int64_t fake_tick() { return g_fake_now; }

TEST_F(ApplicationTest, TheFrameReleasesGlyphAtlasesLeftUnused) {
    // The headless 16x16 surface exists before any atlas is made.
    engine::platform::SurfaceConfig config;
    config.width = config.height = 16;
    std::string error;
    auto surface = engine::platform::createHeadlessSurface(config, &error);
    ASSERT_NE(surface, nullptr) << error;
    sui::font_resources_manager& fonts = sui::font_resources_manager::get_instance();
    // Atlases unused for 1000 ms may be freed; the value is put back to 15000 at the end.
    fonts.lazy_destroy_time = 1000;
    sui::font_render_data glyph;
    fonts.start_create_texture();
    // One glyph made between start and end gives exactly one atlas.
    fonts.get_font_item(nullptr, 20, 'a', glyph, nullptr, nullptr, 0);
    fonts.end_create_texture();
    ASSERT_EQ(fonts.atlas_count(), 1u);
    clib::set_tick_source(&fake_tick);
    // Timeline: unused from 100000. At 100600, 600 ms is under 1000 and the atlas stays. At
    // 101100, 1100 ms exceeds 1000 and it goes.
    g_fake_now = 100000;
    app.update(0.016f);  // first seen unused
    g_fake_now += 600;
    app.update(0.016f);
    EXPECT_EQ(fonts.atlas_count(), 1u);
    g_fake_now += 500;  // 1100 ms unused
    app.update(0.016f);
    EXPECT_EQ(fonts.atlas_count(), 0u);
    // Restores the real tick source and the lazy time so the singletons' settings do not reach
    // other tests.
    clib::set_tick_source(nullptr);
    fonts.lazy_destroy_time = 15000;
}

// The frame sweeps animation files nobody has used for their lazy destroy
// time; one still in use stays.
TEST_F(ApplicationTest, TheFrameDestroysAnimationsLeftUnused) {
    const std::string sad = texture_free_animation();
    ASSERT_FALSE(sad.empty());
    roots.put_read("ani/idle.sad", sad);
    roots.put_read("ani/used.sad", sad);
    auto& mgr = sui::animated_resource_manager::get_instance();
    mgr.clear();  // no earlier sweep time
    // The last argument, 1000, matches the 1000 ms after which the timeline below expects idle to
    // go.
    auto* idle = mgr.load("ani/idle.sad", nullptr, {}, 0, 1000);
    auto* used = mgr.load("ani/used.sad", nullptr, {}, 0, 1000);
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(used, nullptr);
    // A retain and then a release leave idle with no users, while used keeps one.
    mgr.retain(idle);
    mgr.release(idle);  // unused from now on
    mgr.retain(used);
    clib::set_tick_source(&fake_tick);
    g_fake_now = 200000;
    app.update(0.016f);  // first seen unused
    g_fake_now += 600;
    app.update(0.016f);
    EXPECT_EQ(mgr.find("ani/idle.sad"), idle) << "600 ms unused";
    g_fake_now += 500;
    app.update(0.016f);
    EXPECT_EQ(mgr.find("ani/idle.sad"), nullptr) << "1100 ms unused";
    EXPECT_EQ(mgr.find("ani/used.sad"), used);
    clib::set_tick_source(nullptr);
    mgr.release(used);
    mgr.clear();
}

// The UI root joins the root scene, takes touches at priority 9 and is
// updated every frame with the frame time in milliseconds.
TEST_F(ApplicationTest, UiRootJoinsTheSceneAndFollowsTheFrame) {
    // Records each frame time it is given, in milliseconds.
    struct counter : sui::sui_object {
        std::vector<std::uint32_t> seen;
        void update(std::uint32_t ms) override { seen.push_back(ms); }
    };
    app.create_scene();
    app.init_sui();
    sui::smanager& ui = sui::smanager::get_instance();
    // init_sui places the UI root under the root scene, so create_scene must come first.
    EXPECT_EQ(ui.getParent(), app.get_root_scene());
    engine::TouchDispatcher* d = engine::Director::sharedDirector()->getTouchDispatcher();
    // The UI root is looked up among the standard handlers by its own address.
    engine::TouchHandler* h = d->findHandler(d->getStandardHandlers(), &ui);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getPriority(), 9);
    counter* c = new counter();
    ui.register_update(c);
    app.update(0.016f);
    app.update(0.25f);
    // 0.016 s and 0.25 s arrive as 16 and 250 ms. The later 0.016 s frame, after unregistering,
    // adds nothing.
    EXPECT_EQ(c->seen, (std::vector<std::uint32_t>{16, 250}));
    ui.unregister_update(c);
    app.update(0.016f);
    // A count of 1, the test's own, shows that no reference was left behind by registration.
    EXPECT_EQ(c->get_ref_count(), 1);
    c->del_ref();
    // Undoes what init_sui did, so the singleton UI root is detached for later tests.
    d->removeDelegate(&ui);
    app.get_root_scene()->removeChild(&ui, false);
}

using bridge_parts = app_test::net_bridge_parts;

// The event names: nil leaves a name, "" turns its event off; each event
// passes (id, handle) and the error its bits; a failing function is logged
// and called again next time. No thread runs: the session is never started.
TEST_F(ApplicationTest, SessionEventsCallTheirNamedFunctions) {
    // Provides a client, its netprocess, and a module and message to call, with no network thread
    // running.
    bridge_parts parts;
    ASSERT_NE(parts.s, nullptr);
    clib::client* s = parts.s;
    netprocess* p = parts.p;
    // ev(name) records name:argument count:first argument:third argument. So 'e:3:id:6' means the
    // error call got the id, a handle and bits 6.
    run("calls = {} "
        "function ev(name) return function(...) calls[#calls + 1] = name .. ':' .. select('#', ...) .. ':' .. "
        "tostring((...)) .. ':' .. tostring((select(3, ...))) end end "
        "on_c, on_x, on_e, on_t = ev('c'), ev('x'), ev('e'), ev('t') "
        "function boom() error('boom') end");
    const std::string id = std::to_string(s->get_id());
    // Connect, close and error are named; null leaves time-out without a name.
    p->set_net_event("on_c", "on_x", "on_e", nullptr);
    EXPECT_TRUE(p->on_connect(s));
    EXPECT_TRUE(p->on_error(s, 6));
    EXPECT_FALSE(p->on_timeout(s));  // no time-out name: nothing, whatever the close name is
    // nil keeps on_c and on_e, "" turns close off, and time-out is now named.
    p->set_net_event(nullptr, "", nullptr, "on_t");
    EXPECT_FALSE(p->on_close(s));    // turned off
    EXPECT_TRUE(p->on_timeout(s));
    EXPECT_EQ(p->get_connect_name(), "on_c");
    EXPECT_EQ(p->get_error_name(), "on_e");
    p->set_net_event("boom", nullptr, nullptr, nullptr);
    test_support::log_capture log;
    // Each failing call answers false and logs one line. The name stays, so the second call fails
    // again, which gives the two log lines counted below.
    EXPECT_FALSE(p->on_connect(s));
    EXPECT_FALSE(p->on_connect(s));
    EXPECT_EQ(run("return table.concat(calls, ' ')"),
              "c:2:" + id + ":nil e:3:" + id + ":6 t:2:" + id + ":nil");
    std::size_t failures = 0;
    for (const std::string& line : log.lines()) failures += line == "[DAT ERROR]:CALL DAT M FUNCTION boom error";
    EXPECT_EQ(failures, 2u);
    // A null session answers false.
    EXPECT_FALSE(p->on_connect(nullptr));

    // Messages: the scene message is answered without a script; a missing
    // function drops the message.
    clib::snet::nmodule* module = parts.module;
    clib::snet::nfunction* message = parts.message;
    module->set_name("scene");
    message->set_name("get_scene_data_info");
    run("scene = {get_scene_data_info = function() called = true end}");
    EXPECT_TRUE(p->on_message(s, nullptr, 1, module, message));
    EXPECT_EQ(run("return tostring(called)"), "nil");
    module->set_name("nothing");
    EXPECT_FALSE(p->on_message(s, nullptr, 1, module, message));
    // A null module is refused too.
    EXPECT_FALSE(p->on_message(s, nullptr, 1, nullptr, message));
}

// A message whose body does not match its description still reaches its
// function with what could be read, and the user hears of it in one warning
// naming the session, the id and the first difference.
TEST_F(ApplicationTest, MessagesThatDoNotMatchTheirDescriptionAreNamed) {
    bridge_parts parts;
    ASSERT_NE(parts.s, nullptr);
    clib::client* s = parts.s;
    netprocess* p = parts.p;
    clib::snet::nmodule* module = parts.module;
    clib::snet::nfunction* message = parts.message;
    module->set_name("m");
    message->set_name("f");
    // Message id 5, described as two fields: an int count and a string text.
    message->set_message_id(5);
    message->add_param(clib::snet::nparam::make("count", clib::snet::ntype_int));
    message->add_param(clib::snet::nparam::make("text", clib::snet::ntype_string));
    // The function records both arguments. The cases expect a field that could not be read to
    // arrive as false.
    run("m = {f = function(a, b) got = tostring(a) .. ',' .. tostring(b) end}");
    // A clock that moves a second a case: each case's warning is written.
    std::int64_t now = 0;
    // Gives the shared peer warnings a clock the test moves. It clears them before and after, so
    // other tests see nothing left over.
    struct shared_clock {
        explicit shared_clock(std::int64_t* t) {
            clib::peer_warnings::shared().clear();
            clib::peer_warnings::shared().set_clock([t] { return *t; });
        }
        ~shared_clock() {
            clib::peer_warnings::shared().set_clock(nullptr);
            clib::peer_warnings::shared().clear();
        }
    } clock(&now);

    // A list holding one value. The writer's own reference is dropped once v has been made from
    // it.
    const auto list = [] {
        clib::sio_list_writer* w = clib::sio_list_writer::create();
        w->add(clib::sio_data(1));
        clib::sio_data v(static_cast<clib::sio_list*>(w));
        w->del_ref();
        return v;
    }();
    // Every warning starts with the session id, the message id and module.function.
    const std::string head = "warning: session " + std::to_string(s->get_id()) + ": message id 5 (m.f) ";
    const struct {
        const char* what;
        std::vector<clib::sio_data> values;
        std::string raw;  // bytes after the values
        const char* got;
        std::string warning;  // empty: none
    } cases[] = {
        {"as described", {clib::sio_data(7), clib::sio_data("x")}, "", "7,x", ""},
        {"a field short", {clib::sio_data(7)}, "", "7,false",
         "does not match its description: the body ends before field 2 of 2 (text)"},
        {"no body", {}, "", "false,false",
         "does not match its description: the body ends before field 1 of 2 (count)"},
        {"a text for a number", {clib::sio_data("7"), clib::sio_data("x")}, "", "7,x",
         "does not match its description: field 1 of 2 (count) carries a text, described as a number"},
        {"a list for a number", {list, clib::sio_data("x")}, "", "table,x",
         "does not match its description: field 1 of 2 (count) carries a list, described as a number"},
        {"a value too many", {clib::sio_data(7), clib::sio_data("x"), clib::sio_data(9)}, "", "7,x",
         "does not match its description: 2 bytes follow the last described field"},
        {"an unreadable field", {clib::sio_data(7)}, std::string("\xA5", 1), "7,false",
         "does not match its description: field 2 of 2 (text) cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A second a case, so one case's warning is not held back by the one before.
        now += 1000;
        clib::npackage* package = s->new_package();
        clib::npackage_header* header = s->new_header();
        header->set_message_id(5);
        package->set_header(header);
        // The test's reference on the header is dropped once the package has it.
        header->del_ref();
        // The values are written as a sender would; raw bytes follow them unframed.
        for (const clib::sio_data& v : c.values) ASSERT_TRUE(clib::sio_data_write(v, package));
        if (!c.raw.empty()) package->write(c.raw.data(), static_cast<std::uint32_t>(c.raw.size()));
        test_support::log_capture log;
        EXPECT_TRUE(p->on_message(s, package, 5, module, message));
        package->del_ref();
        std::string got = run("return got");
        // A table prints with its address, so it is cut to "table" before comparing.
        if (got.compare(0, 6, "table:") == 0) got = "table" + got.substr(got.find(','));
        EXPECT_EQ(got, c.got);
        std::vector<std::string> warnings;
        for (const std::string& line : log.lines())
            if (line.rfind("warning: ", 0) == 0) warnings.push_back(line);
        // Each case gives either no warning line or exactly its one expected line.
        EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{head + c.warning});
    }
}

}  // namespace
