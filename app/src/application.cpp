#include "app/application.h"

#include <cstdio>

#include "app/netprocess.h"
#include "app/script_call.h"
#include "app/script_host.h"
#include "app/script_runner.h"
#include "app/sui_down.h"
#include "app/ui_event_bridge.h"
#include "app/update_bridge.h"
#include "clib/base/log.h"
#include "clib/base/saturate.h"
#include "clib/base/tick.h"
#include "clib/file/paths.h"
#include "clib/filedb/file_db.h"
#include "clib/memory/memory_manager.h"
#include "clib/net/net_manager.h"
#include "clib/object/refobject.h"
#include "clib/process/process.h"
#include "clib/script/script_engine.h"
#include "clib/script/script_manager.h"
#include "clib/script/script_stop.h"
#include "clib/snet/nmodule_manager.h"
#include "clib/task/task.h"
#include "engine/director/director.h"
#include "engine/scene/scene.h"
#include "sui/animated/animated_resource_manager.h"
#include "sui/data/sdata_library.h"
#include "sui/font/font_resources_manager.h"
#include "sui/core/script_bridge.h"
#include "sui/core/sdown.h"
#include "sui/core/smanager.h"
#include "sui/texture/release_manager.h"
#include "sui/texture/stexture.h"
#include "sui/texture/texture_factory.h"
#include "supdate/receive_buffer.h"
#include "supdate/update_manager.h"

application& application::get_mutable_instance() {
    // Never destroyed: bindings and timers may reach it until the process ends.
    static application* instance = new application();
    return *instance;
}

application::application()
    : task_manager_(&clib::taskmanager::get_instance()),
      script_engines_(&clib::script_engine_manager::get_instance()) {}

application::~application() = default;

void application::load_res_package() {
    clib::enable_file_cache(true);
    clib::file_read_db* db = new clib::file_read_db();
    if (db->open(clib::resource_db_name)) {
        clib::file_db_manager::get_mutable_instance().add_db(db);
        clib::debug_log("[app] opened %s", clib::resource_db_name);
    } else {
        clib::debug_log("[app] no %s: reading loose files only", clib::resource_db_name);
    }
    db->del_ref();
}

int application::init_script() {
    clib::script_engine* engine = script_engines_->find_engine(app_script_engine_name);
    for (lua_CFunction opener : openers_)
        if (opener) engine->add_open_func(opener);
    engine->start();
    clib::debug_log("[app] script engine started with %d module openers", static_cast<int>(openers_.size()));
    return 1;
}

int application::start() {
    // The UI's library downloads go through the updater; the updater's
    // reports reach the scripts (and the UI) through the bridge.
    sui::sdown_manager::get_instance().set_handler(sui::sui_down::get_instance());
    install_update_bridge();
    supdate::update_manager::instance().init();
    create_scene();
    run_main_script();
    return 1;
}

int application::create_scene() {
    engine::Scene* scene = new engine::Scene();
    root_scene_ = scene;
    scene->setContentSize(engine::Size(scene_width_, scene_height_));
    scene->setScaleX(scene_scale_x_);
    scene->setScaleY(scene_scale_y_);
    scene->setAnchorPoint(engine::Point(0, 1));
    scene->retain();
    engine::Director::sharedDirector()->runWithScene(scene);
    scene->autorelease();
    clib::debug_log("[app] root scene made");
    return 1;
}

int application::run_main_script() {
    create_network_objects();
    init_sui();
    // A main script cut short because the program is being stopped did not
    // fail by itself.
    main_script_failed_ = !run_script_file(main_script_.c_str()) && !clib::script_stop_requested();
    return main_script_failed_ ? 0 : 1;
}

void application::create_network_objects() {
    if (!net_manager_) {
        net_manager_ = new clib::net_manager();
        net_manager_->init(1, 1);
        net_manager_->start();
    }
    netprocess* receiver = new netprocess();
    clib::snet::nmodule_manager::get_instance().set_process(receiver);
    receiver->del_ref();
    clib::debug_log("[app] network objects made");
}

void application::init_sui() {
    // The UI root joins the root scene, takes touches at priority 9 and
    // carries the version text before the main script runs.
    sui::smanager& ui = sui::smanager::get_instance();
    // Widget events reach the scripts through the application's bridge.
    sui::set_script_bridge(&get_ui_event_bridge());
    if (root_scene_ && ui.getParent() == nullptr) root_scene_->addChild(&ui);
    ui.register_touch_delegate();
    char version[32];
    std::snprintf(version, sizeof version, "version:%d", client_version);
    ui.set_version_text(version);
    clib::debug_log("[app] %s", version);
}

bool application::run_script_file(const char* name) {
    clib::debug_log("[app] run script %s", name ? name : "(null)");
    return ::run_script_file(name);
}

void application::update(float dt) {
    if (frames_++ == 0) clib::debug_log("[app] first update");
    // 1. One tick for the steps that take the time.
    const std::int64_t now = clib::get_tick();
    const auto tick = static_cast<std::uint32_t>(now);
    // dt as an unsigned integer, truncated (a negative or huge dt gives 0 / the cap).
    const std::uint32_t whole = clib::saturate_cast<std::uint32_t>(dt);
    // 2. Per-frame processes: the timer manager fires due timers.
    clib::process_manager::get_instance().update(whole);
    // 3. Session events and received messages, through netprocess.
    if (net_manager_) net_manager_->update(whole);
    // 4. The scripts' per-frame functions.
    clib::script_manager::get_instance().update(dt);
    // 5. Completions of background tasks.
    task_manager_->update(tick);
    // 6. Decoded texture groups become GL textures (8 ms budget).
    sui::texture_factory::get_instance().update();
    // 7. Lazily loaded UI textures (2 ms budget).
    sui::stexture_manager::get_instance().update();
    // 8. The UI's deferred-release queue.
    sui::sui_release_manager::get_instance().update();
    // 9. Animation resources: idle ones are swept.
    sui::animated_resource_manager::get_instance().update(tick);
    // 10. The UI root, with the frame time in milliseconds.
    sui::smanager::get_instance().update(clib::saturate_cast<std::uint32_t>(dt * 1000.0f));
    // 11. The glyph atlases that have stayed unused for a while are released.
    sui::font_resources_manager::get_instance().update(tick);
    // 12. One incremental step of the script collector.
    if (clib::script_engine* engine = script_engines_->get_engine(app_script_engine_name))
        if (engine->get_state()) engine->collect_garbage(LUA_GCSTEP, 70);
}

namespace {

void call_plain(const std::string& name) {
    if (name.empty()) return;
    clib::script_engine* engine = get_app_script_engine();
    if (!engine || !engine->get_state()) return;
    engine->call_func(name.c_str(), 1);
    engine->clear_call(true);
}

}  // namespace

void application::on_enter_background() { call_plain(background_function_); }

void application::on_enter_foreground() { call_plain(foreground_function_); }

void application::on_memory_warning() {
    clib::memory_manager::get_mutable_instance().release_memory();
    if (clib::script_engine* engine = script_engines_->get_engine(app_script_engine_name))
        if (engine->get_state()) engine->collect_garbage(LUA_GCCOLLECT, 0);
    sui::sui_release_manager::get_instance().release_all();
    sui::animated_resource_manager::get_instance().del_unused_res();
    supdate::release_kept_receive_buffer();
    clib::debug_log("[app] memory warning handled");
}

void application::quit() {
    if (engine::Director* director = engine::Director::currentDirector()) director->end();
}

void application::set_scene_size(float width, float height) {
    scene_width_ = width;
    scene_height_ = height;
    if (root_scene_) root_scene_->setContentSize(engine::Size(width, height));
}

void application::set_scene_scale(float x, float y) {
    scene_scale_x_ = x;
    scene_scale_y_ = y;
    if (root_scene_) {
        root_scene_->setScaleX(x);
        root_scene_->setScaleY(y);
    }
}

void application::set_app_script_function(const char* background, const char* foreground) {
    background_function_ = background ? background : "";
    foreground_function_ = foreground ? foreground : "";
}

void application::set_app_script_function_ex(const char* a, const char* b, const char* c) {
    further_names_[0] = a ? a : "";
    further_names_[1] = b ? b : "";
    further_names_[2] = c ? c : "";
}

bool application::call_platform_script(int code, int value, const char* s1, const char* s2, const char* s3) {
    if (platform_call_.empty()) return false;
    return call_script_by_path(platform_call_.c_str(), 1, code, value, s1 ? s1 : "", s2 ? s2 : "", s3 ? s3 : "");
}

void application::shutdown_updater() {
    // Groups forgotten and the update session closed while the network
    // manager still runs, so no session event reaches the updater later.
    supdate::shutdown_updater(net_manager_);
}

void application::shutdown() {
    clib::snet::nmodule_manager::get_instance().set_process(nullptr);
    if (net_manager_) {
        net_manager_->shutdown();
        net_manager_->del_ref();
        net_manager_ = nullptr;
    }
    // The UI root leaves the scene; scripts get no more widget events.
    sui::smanager& ui_root = sui::smanager::get_instance();
    sui::set_script_bridge(nullptr);
    if (root_scene_) {
        if (ui_root.getParent() == root_scene_) root_scene_->removeChild(&ui_root, false);
        root_scene_->release();
        root_scene_ = nullptr;
    }
    // The UI root's widgets and waiting downloads go first, then the UI
    // textures, while the GL context is still current (the task worker has
    // stopped by now).
    sui::smanager::get_instance().release_all();
    sui::sdown_manager::get_instance().release_all();
    sui::texture_factory::get_instance().shutdown();
    sui::stexture_manager::get_instance().clear_queue();
    sui::sdata_manager::get_instance().clear();
    sui::sui_release_manager::get_instance().release_all();
    sui::ani_cache_manager::get_instance().clear();
    sui::animated_resource_manager::get_instance().clear();
}
