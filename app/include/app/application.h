#pragma once
// The application object: owns the root scene and the network manager,
// keeps the names of the script functions the platform calls, runs the
// second half of start-up and drives every subsystem once a frame.
//
// One process-wide object (get_mutable_instance), built on first use and
// never destroyed before the process ends. Main thread only.
#include <lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/object.h"

namespace clib {
class net_manager;
class taskmanager;
class script_engine_manager;
}  // namespace clib

namespace engine {
class Scene;
}

// The version the client reports ("version:%d").
constexpr int client_version = 326;

class application : public engine::Object {
public:
    static application& get_mutable_instance();
    static const application& get_instance() { return get_mutable_instance(); }
    // A new object apart from the running one (one reference, given back
    // with release()); it starts nothing and changes nothing of the process.
    static application* create_separate() { return new application(); }

    // The module openers that init_script registers, in order. The program
    // sets them before start-up (the script modules live in a library
    // above this one).
    void set_module_openers(std::vector<lua_CFunction> openers) { openers_ = std::move(openers); }

    // Turns the file location cache on and registers "res.dat" when it
    // opens; a missing database is no error.
    void load_res_package();
    // Starts "tessavine_script" with the module openers. 1.
    int init_script();
    // Root scene, network objects, UI root, then the main script. 1.
    int start();
    int create_scene();
    int run_main_script();
    void create_network_objects();
    void init_sui();

    // Runs a script by name (write path, read path, then "res.dat").
    bool run_script_file(const char* name);

    // The per-frame driver (dt in seconds).
    void update(float dt) override;

    void on_enter_background();
    void on_enter_foreground();
    void on_memory_warning();
    // Ends the director; it is purged at its next frame.
    void quit();

    void set_scene_size(float width, float height);
    void set_scene_scale(float x, float y);
    void set_app_script_function(const char* background, const char* foreground);
    void set_app_script_function_ex(const char* a, const char* b, const char* c);
    void set_script_platform_call(const char* name) { platform_call_ = name ? name : ""; }
    void set_script_function_wx_share_result(const char* name) { share_result_ = name ? name : ""; }
    // Calls the platform-call function by dotted name with (code, value,
    // s1, s2, s3); true only when it returned the boolean true.
    bool call_platform_script(int code, int value, const char* s1, const char* s2, const char* s3);

    engine::Scene* get_root_scene() const { return root_scene_; }
    clib::net_manager* get_net_manager() const { return net_manager_; }
    const std::string& get_main_script() const { return main_script_; }
    // Whether the main script was not found, did not compile or raised an
    // error when start-up ran it (the program then runs on without it); not
    // when a stop was asked by then (clib/script/script_stop.h).
    bool main_script_failed() const { return main_script_failed_; }
    std::uint64_t get_frame_count() const { return frames_; }

    // Ordered end of the resource updater; before the runtime shuts down.
    void shutdown_updater();
    // Releases what start-up made (network manager, root scene reference);
    // the ordered shutdown of the program calls it after the director ended.
    void shutdown();

private:
    application();
    ~application() override;

    engine::Scene* root_scene_ = nullptr;
    float scene_width_ = 0, scene_height_ = 0;
    float scene_scale_x_ = 1.0f, scene_scale_y_ = 1.0f;
    clib::net_manager* net_manager_ = nullptr;
    clib::taskmanager* task_manager_;
    clib::script_engine_manager* script_engines_;
    std::string background_function_;
    std::string foreground_function_;
    std::string further_names_[3];
    std::string main_script_ = "logic/e.sdt";
    std::string platform_call_;
    std::string share_result_;
    std::vector<lua_CFunction> openers_;
    std::uint64_t frames_ = 0;
    bool main_script_failed_ = false;
};
