// Background loads of message descriptions: files are parsed on the task
// worker while the main thread keeps routing packages, and registered only
// on the main thread; queued requests run in order; without a worker thread
// a load happens at once; a stopped task manager leaves no load stuck.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "clib/net/npackage.h"
#include "clib/snet/nfunction.h"
#include "clib/snet/nmodule_manager.h"
#include "clib/snet/nstruct_manager.h"
#include "clib/task/task.h"
#include "description_files.h"
#include "frame_pump.h"
#include "roots_fixture.h"
#include "schema_support.h"
#include "test_support.h"

using namespace clib;
using namespace clib::snet;
using test_support::make_package;
using test_support::recording_receiver;
using test_support::recording_session;

namespace {

// Each key becomes one .des file. The files "first" and "second" both claim ids 300 to 399, and
// "base" and "third" both claim 100 to 199. So the module that owns id 300 or id 100 after loading
// shows which file registered last.
const char* const descriptions = R"({
 "base": {"modules": [{"name": "base", "lower": 100, "upper": 199, "messages": [{"name": "ping", "id": 100}]}]},
 "first": {"structs": [{"name": "first_only", "fields": [{"name": "a", "type": "int", "id": 1}]}],
           "modules": [{"name": "first", "lower": 300, "upper": 399, "messages": [{"name": "one", "id": 300}]},
                       {"name": "extra", "lower": 200, "upper": 299, "messages": [{"name": "two", "id": 200}]}]},
 "second": {"structs": [{"name": "second_only", "fields": [{"name": "b", "type": "str", "id": 1}]}],
            "modules": [{"name": "second", "lower": 300, "upper": 399, "messages": [{"name": "three", "id": 300}]}]},
 "third": {"modules": [{"name": "base2", "lower": 100, "upper": 199, "messages": [{"name": "pong", "id": 100}]}]}
})";

// The script takes three arguments in order: the folder of the description tool, the output folder
// and the JSON file. It writes one file per top-level key, named after that key plus ".des".
const char* const generator = R"(
import json, os, sys
sys.path.insert(0, sys.argv[1])
import mkdes
for name, desc in json.load(open(sys.argv[3])).items():
    mkdes.write_file(desc, os.path.join(sys.argv[2], name + ".des"), "sio", container=True, mode=2)
)";

// The generated files' folder, made once per build tree (see fixture_cache.h).
const std::string& generated() {
    // A function-local static, so the generation runs once per process and every test reads the
    // same folder. An empty result means the tool failed.
    static const std::string dir =
        test_support::generated_descriptions(test_support::binary_dir(), "schema-thread", descriptions, generator);
    EXPECT_FALSE(dir.empty()) << "the description tool failed";
    return dir;
}

class thread_test : public test_support::roots_test {
protected:
    // Resets first, so state left by another test cannot leak in. Then puts each generated file's
    // bytes into roots under its bare name, which is the name the tests pass to the loaders.
    void SetUp() override {
        reset();
        for (const char* name : {"base", "first", "second", "third"}) {
            const std::string file = std::string(name) + ".des";
            roots.put_read(file, test_support::read_file(generated() + file));
        }
    }
    // Pumps frames until pending background loads are registered before clearing the managers, so
    // no late registration lands in the next test's state.
    void TearDown() override {
        finish_loads();
        reset();
    }
    static void reset() {
        nmodule_manager::get_instance().release_modules();
        nmodule_manager::get_instance().set_process(nullptr);
        nstruct_manager::get_instance().clear();
    }
    // Returns pump_until's verdict on whether is_loading turned false, and callers assert on it.
    static bool finish_loads() {
        return test_support::pump_until([] { return !nmodule_manager::get_instance().is_loading(); });
    }
    // Gives an empty string when no module covers the id, so a comparison fails readably instead
    // of dereferencing null.
    static std::string module_name(std::uint32_t id) {
        const snet::nmodule* m = nmodule_manager::get_instance().find_module(id);
        return m ? std::string(m->get_name().c_str()) : "";
    }

};

TEST_F(thread_test, background_loads_register_on_the_main_thread_while_packages_are_routed) {
    nmodule_manager& manager = nmodule_manager::get_instance();
    // base.des is loaded at once, so id 100 is the only id with a module while the worker parses
    // first.des.
    ASSERT_EQ(manager.load_des("base.des", false), 1);
    ref_ptr<recording_receiver> receiver = ref_ptr<recording_receiver>::adopt(recording_receiver::create());
    manager.set_process(receiver.get());
    ref_ptr<recording_session> s = ref_ptr<recording_session>::adopt(new recording_session());

    EXPECT_EQ(manager.asyc_load_des("first.des", false), 0);
    EXPECT_TRUE(manager.is_loading());
    // Route traffic while the worker parses; nothing it reads may appear
    // before the main thread's task update registers it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    std::size_t routed = 0;
    while (std::chrono::steady_clock::now() < until) {
        for (std::uint32_t id : {100u, 200u, 300u}) {
            // Ids 200 and 300 come from first.des, which is still unregistered. So in this loop
            // only the id-100 package may reach the receiver.
            npackage* p = make_package(id, "\x51\x01");
            manager.on_package(s.get(), p);
            p->del_ref();
        }
        ++routed;
        EXPECT_EQ(manager.find_module(300), nullptr) << "registered off the main thread";
        EXPECT_EQ(nstruct_manager::get_instance().get_struct("first_only"), nullptr);
    }
    // Each pass of the loop adds exactly one receiver call, for its id-100 package.
    EXPECT_EQ(receiver->calls.size(), routed) << "only id 100 was described so far";

    // A second request while the first waits for its completion, then more
    // traffic during the frames that complete them.
    EXPECT_EQ(manager.asyc_load_des("third.des", false), 0);
    // Each pump both routes packages and checks for completion, so traffic flows during the frames
    // that register first.des and third.des.
    ASSERT_TRUE(test_support::pump_until([&] {
        for (std::uint32_t id : {100u, 200u, 300u}) {
            npackage* p = make_package(id);
            manager.on_package(s.get(), p);
            p->del_ref();
        }
        return !manager.is_loading();
    }));
    // first.des supplied 300 and 200, while third.des replaced base with base2 for ids 100 to 199.
    EXPECT_EQ(module_name(300), "first");
    EXPECT_EQ(module_name(200), "extra");
    EXPECT_EQ(module_name(100), "base2") << "the queued request ran too";
    EXPECT_NE(nstruct_manager::get_instance().get_struct("first_only"), nullptr);
    // Every recorded call, before registration and after it, must be a message delivery.
    for (const auto& c : receiver->calls) EXPECT_EQ(c.what, "message");
}

TEST_F(thread_test, queued_requests_run_one_after_another_in_order) {
    nmodule_manager& manager = nmodule_manager::get_instance();
    // The return values are ignored here. The failing, null and empty requests must not stop the
    // later ones or undo the earlier ones.
    manager.asyc_load_des("first.des", false);
    manager.asyc_load_des("second.des", false);
    manager.asyc_load_des("missing.des", false);  // fails on the worker, harms nothing
    manager.asyc_load_des(nullptr, false);
    manager.asyc_load_des("", true);
    ASSERT_TRUE(finish_loads());
    EXPECT_EQ(module_name(300), "second") << "the later request registered last";
    EXPECT_EQ(module_name(200), "extra");
    EXPECT_NE(nstruct_manager::get_instance().get_struct("first_only"), nullptr);
    EXPECT_NE(nstruct_manager::get_instance().get_struct("second_only"), nullptr);
}

// A launcher that refuses to start a thread, so the task manager has no worker.
bool no_threads(std::thread&, std::function<void()>) { return false; }

TEST_F(thread_test, without_a_worker_thread_the_load_happens_at_once) {
    taskmanager::get_instance().stop();
    taskmanager::set_thread_launcher(no_threads);
    nmodule_manager& manager = nmodule_manager::get_instance();
    // With no worker, each load runs before asyc_load_des returns, in call order, so second.des
    // ends up owning id 300.
    manager.asyc_load_des("first.des", false);
    manager.asyc_load_des("second.des", false);
    // Cleared right after the loads, before any check that could end the test early.
    taskmanager::set_thread_launcher(nullptr);
    EXPECT_FALSE(manager.is_loading());
    EXPECT_EQ(module_name(300), "second");
    EXPECT_EQ(module_name(200), "extra");
}

TEST_F(thread_test, a_stopped_task_manager_leaves_no_load_marked_running) {
    nmodule_manager& manager = nmodule_manager::get_instance();
    manager.asyc_load_des("first.des", false);
    // Whether the worker had parsed it or not, its task goes unfinished.
    taskmanager::get_instance().stop();
    // stop must clear the loading flag itself. Otherwise the next request would wait behind a task
    // that never finishes.
    EXPECT_FALSE(manager.is_loading());
    manager.asyc_load_des("second.des", false);
    ASSERT_TRUE(finish_loads());
    // The request made after the stop still runs to completion, and its module holds id 300.
    EXPECT_EQ(module_name(300), "second");
}

}  // namespace
