#pragma once
// The scene of the animation tests: the UI test scene (headless GL, settable
// tick, recording bridge) with fresh path roots, animation files written by
// tools/mksad.py, and a pump that drives what a frame drives for
// animations: task completions, the texture factory and the resource
// manager.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "clib/file/paths.h"
#include "clib/filedb/file_db.h"
#include "clib/task/task.h"
#include "roots_fixture.h"
#include "sad_fixtures.h"
#include "sui/animated/animated_resource_manager.h"
#include "sui/texture/texture_factory.h"
#include "ui_fixture.h"

namespace sui_test {

// One frame of the animation services on the tick `now` (which does not
// move): task completions, the texture factory, the resource manager.
inline void pump_animation_services(std::int64_t now) {
    clib::taskmanager::get_instance().update();
    sui::texture_factory::get_instance().update();
    sui::animated_resource_manager::get_instance().update(static_cast<std::uint32_t>(now));
}

// Frames until done() holds or 5 s of real time pass.
inline bool pump_animation_until(const tick_control& clock, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pump_animation_services(clock.now());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Lets the worker finish what it holds, then empties the cache lists and
// the resource cache (for the end of a test, after the widgets went).
inline void drop_animation_caches(const tick_control& clock) {
    sui::animated_resource_manager& mgr = sui::animated_resource_manager::get_instance();
    pump_animation_until(clock, [&] {
        return sui::texture_factory::get_instance().get_pending_count() == 0 &&
               sui::texture_factory::get_instance().get_finished_count() == 0 && mgr.get_click_parse_count() == 0;
    });
    sui::ani_cache_manager::get_instance().clear();
    mgr.clear();
}

class ani_fixture : public ui_fixture {
protected:
    void SetUp() override {
        ui_fixture::SetUp();
        roots_ = std::make_unique<test_support::roots_scope>();
        mgr().clear();
        mgr().lazy_release = true;
        mgr().lazy_destroy_time = 10000;
    }

    void TearDown() override {
        // Widgets give their resources back before the cache goes.
        root().release_all();
        // Let the worker finish what it holds before the files and GL go.
        drop_animation_caches(clock);
        clib::file_db_manager::get_mutable_instance().remove_db(clib::resource_db_name);
        roots_.reset();
        ui_fixture::TearDown();
    }

    static sui::animated_resource_manager& mgr() { return sui::animated_resource_manager::get_instance(); }

    void pump_once() { pump_animation_services(clock.now()); }
    bool pump_until(const std::function<bool()>& done) { return pump_animation_until(clock, done); }

    // Copies file `from` of a fixture folder to the read root or the write
    // path under `name`.
    void put_read(const std::string& dir, const std::string& from, const std::string& name) {
        roots_->put_read(name, test_support::read_file(dir + from));
        clib::file_cache_manager::get_mutable_instance().clear();
    }
    void put_write(const std::string& dir, const std::string& from, const std::string& name) {
        roots_->put_write(name, test_support::read_file(dir + from));
        clib::file_cache_manager::get_mutable_instance().clear();
    }
    test_support::roots_scope& roots() { return *roots_; }

    // Packs fixture files into "res.dat" (made once per build tree), puts
    // it in the read root and opens it.
    void pack_resdat(const std::string& dir, std::initializer_list<std::pair<std::string, std::string>> entries) {
        const std::string tool = test_support::tools_dir() + "/mkresdb.py";
        std::string args;
        std::string inputs;
        for (const auto& e : entries) {
            args += " --file " + test_support::shell_quote(e.first + "=" + dir + e.second);
            inputs += e.first + "\n" + test_support::read_file(dir + e.second);
        }
        const std::string packed = test_support::cached_fixture(
            test_support::binary_dir(), test_support::fixture_key("ani_resdat", {inputs, test_support::read_file(tool)}),
            [&](const std::string& out) {
                return test_support::run_command("python3 " + test_support::shell_quote(tool) + " pack " +
                                                 test_support::shell_quote(out + "res.dat") + args)
                           .status == 0;
            });
        ASSERT_FALSE(packed.empty());
        roots_->put_read("res.dat", test_support::read_file(packed + "res.dat"));
        clib::file_cache_manager::get_mutable_instance().clear();
        auto* db = new clib::file_read_db();
        ASSERT_TRUE(db->open("res.dat"));
        ASSERT_TRUE(clib::file_db_manager::get_mutable_instance().add_db(db));
        db->del_ref();
    }

private:
    std::unique_ptr<test_support::roots_scope> roots_;
};

}  // namespace sui_test
