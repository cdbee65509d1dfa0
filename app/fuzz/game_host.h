#pragma once
// The client in one process without its shell, for the fuzz targets that
// drive the whole game and for the junk-argument test: a headless GL view,
// the director stepped one frame at a time, the application's start-up
// (root scene, network objects, UI root, the main script of the read root),
// its per-frame update, and the script engine with every module the client
// opens. Touches reach the GL view as the platform's would.
//
// The path roots are the caller's: set them before start(). Music and
// effects go to SDL's dummy audio driver unless SDL_AUDIODRIVER names one.
// One host at a time.
#include <lua.hpp>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/script_host.h"
#include "app_delegate.h"
#include "clib/runtime/shutdown.h"
#include "engine/audio/audio_backend.h"
#include "engine/base/scheduler.h"
#include "engine/director/director.h"
#include "engine/platform/director_caller.h"
#include "engine/platform/frame_driver.h"
#include "engine/platform/gl_surface.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/render_view.h"
#include "sui/data/sdata_library.h"
#include "sui/core/smanager.h"
#include "sui/texture/release_manager.h"
#include "sui/texture/stexture.h"

class game_host {
public:
    enum class touch_kind { begin, move, end, cancel };

    // Starts the client on a view of width x height points; false (and the
    // reason in *error) when no headless GL view can be made.
    bool start(int width, int height, std::string* error) {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        engine::platform::SurfaceConfig config;
        config.width = width;
        config.height = height;
        if (!engine::RenderView::create(config, engine::platform::videoModeFromSetting("headless"), error))
            return false;
        driver_ = std::make_shared<engine::platform::ManualFrameDriver>();
        engine::DirectorCaller::setFrameDriver(driver_);
        engine::Director* director = engine::Director::sharedDirector();
        director->setOpenGLView(engine::GLView::sharedOpenGLView());
        application& app = application::get_mutable_instance();
        app.set_module_openers(script_module_openers());
        app.init_script();
        director->setAnimationInterval(1.0 / 60);
        app.start();
        director->getScheduler()->scheduleUpdateForTarget(&app, 1, false);
        director->setProjection(engine::kDirectorProjection2D);
        started_ = true;
        width_ = width;
        height_ = height;
        current_ = this;
        return true;
    }

    // Gives the scripts frame() (one frame; false once the director has
    // ended), touch(kind, id, x, y) (kind "begin", "move", "end" or
    // "cancel", at a view point), view_width, view_height, and swig_classes
    // (the class registry of the modules, by class name).
    void add_script_helpers() {
        lua_State* L = state();
        lua_register(L, "frame", lua_frame);
        lua_register(L, "touch", lua_touch);
        lua_pushnumber(L, width_);
        lua_setglobal(L, "view_width");
        lua_pushnumber(L, height_);
        lua_setglobal(L, "view_height");
        lua_getfield(L, LUA_REGISTRYINDEX, "SWIG");
        lua_setglobal(L, "swig_classes");
    }

    // The client's ordered shutdown, as the shell does it at exit.
    void stop() {
        if (!started_) return;
        started_ = false;
        current_ = nullptr;
        application& app = application::get_mutable_instance();
        if (engine::Director* director = engine::Director::currentDirector())
            director->getScheduler()->unscheduleUpdateForTarget(&app);
        app.shutdown_updater();
        clib::shutdown_runtime();
        app.shutdown();
        if (engine::Director* director = engine::Director::currentDirector()) {
            director->end();
            director->mainLoop();
        }
        audio::AudioBackend::shutdown();
        engine::DirectorCaller::setFrameDriver(nullptr);
        engine::DirectorCaller::destroy();
        driver_.reset();
        engine::RenderView::destroySharedView();
    }

    ~game_host() { stop(); }

    // The UI root lets go of every widget it holds, and the loaded UI
    // libraries and queued textures are forgotten, as at the client's
    // shutdown, while the client keeps running: a fuzz input starts on an
    // empty screen, and a fuzz target that libFuzzer ends with exit leaves
    // nothing for the UI root to release after the objects it would reach.
    void clear_ui() {
        sui::smanager::get_instance().release_all();
        sui::sdata_manager::get_instance().clear();
        sui::stexture_manager::get_instance().clear_queue();
        sui::sui_release_manager::get_instance().release_all();
    }

    // One frame: the application's update, then the draw. False once the
    // director has ended (a script quit the game).
    bool frame() {
        engine::Director* director = engine::Director::currentDirector();
        if (!director || director->isPurgePending()) return false;
        driver_->step(1);
        return true;
    }

    // One touch at view point (x, y).
    void touch(touch_kind kind, int id, float x, float y) {
        int ids[1] = {id};
        float xs[1] = {x}, ys[1] = {y};
        engine::GLView* view = engine::GLView::sharedOpenGLView();
        switch (kind) {
            case touch_kind::begin: view->handleTouchesBegin(1, ids, xs, ys); break;
            case touch_kind::move: view->handleTouchesMove(1, ids, xs, ys); break;
            case touch_kind::end: view->handleTouchesEnd(1, ids, xs, ys); break;
            case touch_kind::cancel: view->handleTouchesCancel(1, ids, xs, ys); break;
        }
    }

    lua_State* state() const { return get_app_script_state(); }

private:
    static int lua_frame(lua_State* L) {
        lua_pushboolean(L, current_ && current_->frame());
        return 1;
    }
    static int lua_touch(lua_State* L) {
        const std::string kind = luaL_checkstring(L, 1);
        const touch_kind k = kind == "begin" ? touch_kind::begin
                             : kind == "move" ? touch_kind::move
                             : kind == "end"  ? touch_kind::end
                                              : touch_kind::cancel;
        if (current_)
            current_->touch(k, static_cast<int>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)),
                            static_cast<float>(luaL_checknumber(L, 4)));
        return 0;
    }

    std::shared_ptr<engine::platform::ManualFrameDriver> driver_;
    bool started_ = false;
    int width_ = 0, height_ = 0;
    static inline game_host* current_ = nullptr;
};
