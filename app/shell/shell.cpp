#include "shell.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>

#include "app/application.h"
#include "app/heap_policy.h"
#include "app/platform/store_kit.h"
#include "app/reachability_bridge.h"
#include "app/script_timer.h"
#include "app_delegate.h"
#include "settings_check.h"
#include "clib/base/settings.h"
#include "clib/base/log.h"
#include "clib/net/peer_warnings.h"
#include "clib/file/paths.h"
#include "clib/runtime/shutdown.h"
#include "clib/script/script_errors.h"
#include "clib/script/script_stop.h"
#include "engine/containers/array.h"
#include "engine/director/director.h"
#include "engine/platform/director_caller.h"
#include "engine/platform/frame_driver.h"
#include "engine/platform/gl_surface.h"
#include "engine/platform/render_view.h"
#include "engine/scene/scene.h"
#include "engine/sprites/sprite_batch.h"
#include "sui/core/smanager.h"

namespace {

bool parse_count(const std::string& text, std::uint64_t& out) {
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

bool parse_size(const std::string& text, int& w, int& h) {
    unsigned a = 0, b = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%ux%u%c", &a, &b, &tail) != 2) return false;
    if (a < 16 || b < 16 || a > 8192 || b > 8192) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

bool is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

const char* shell_usage() {
    return "usage: gameclient [options]\n"
           "  --read-root DIR     the game's data (default: GAMECLIENT_READ_ROOT, else the demo content)\n"
           "  --write-root DIR    per-user data (default: GAMECLIENT_WRITE_ROOT, else\n"
           "                      $XDG_DATA_HOME/gameclient/ or ~/.local/share/gameclient/)\n"
           "  --headless          draw without a window (Mesa's EGL)\n"
           "  --window            draw in a window\n"
           "  --frames N          run N frames, then quit\n"
           "  --screenshot FILE   write the last frame as a PNG file\n"
           "  --settings FILE     GAMECLIENT_NAME=value lines (the environment wins)\n"
           "  --args FILE         more options from a file, one a line (# starts a comment)\n"
           "  --size WxH          view size in points (default 960x640)\n"
           "  --tap X,Y[@F]       a tap at that view point before frame F (default 2)\n"
           "  --drag X1,Y1,X2,Y2[@F]\n"
           "                      a drag between two view points, from frame F (default 2)\n"
           "                      over 8 frames\n"
           "  --help              this text\n"
           "exit status: 0 when done, 1 when the start failed, 2 for bad options or settings,\n"
           "             3 when the main script was not found, did not compile or raised an error\n";
}

bool read_arguments_file(const std::string& path, std::vector<std::string>& out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read the arguments file " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        line.erase(std::min(line.find('#'), line.size()));
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos) continue;
        out.push_back(line.substr(start, line.find_last_not_of(" \t\r") + 1 - start));
    }
    return true;
}

namespace {

bool parse_options(const std::vector<std::string>& args, shell_options& out, std::string* error, int depth);

}  // namespace

bool parse_shell_options(const std::vector<std::string>& args, shell_options& out, std::string* error) {
    return parse_options(args, out, error, 0);
}

namespace {

bool parse_options(const std::vector<std::string>& args, shell_options& out, std::string* error, int depth) {
    auto fail = [error](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size() || args[i + 1].empty()) return false;
            into = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--headless") {
            out.video = "headless";
        } else if (a == "--window") {
            out.video = "window";
        } else if (a == "--read-root") {
            if (!value(out.read_root)) return fail("--read-root needs a folder");
        } else if (a == "--write-root") {
            if (!value(out.write_root)) return fail("--write-root needs a folder");
        } else if (a == "--screenshot") {
            if (!value(out.screenshot)) return fail("--screenshot needs a file name");
        } else if (a == "--settings") {
            if (!value(out.settings)) return fail("--settings needs a file name");
        } else if (a == "--args") {
            std::vector<std::string> more;
            if (!value(v)) return fail("--args needs a file name");
            if (depth > 0) return fail("--args inside an arguments file: " + v);
            if (!read_arguments_file(v, more, error) || !parse_options(more, out, error, depth + 1)) return false;
        } else if (a == "--frames") {
            if (!value(v) || !parse_count(v, out.frames) || out.frames == 0)
                return fail("--frames needs a count of at least 1");
        } else if (a == "--tap" || a == "--drag") {
            const bool drag = a == "--drag";
            synthetic_touch t;
            if (!value(v) || !parse_synthetic_touch(v, drag, t))
                return fail(drag ? "--drag needs X1,Y1,X2,Y2 or X1,Y1,X2,Y2@FRAME" : "--tap needs X,Y or X,Y@FRAME");
            out.touches.push_back(t);
        } else if (a == "--size") {
            if (!value(v) || !parse_size(v, out.width, out.height))
                return fail("--size needs WIDTHxHEIGHT (16 to 8192 each)");
        } else {
            return fail("unknown option: " + a);
        }
    }
    return true;
}

}  // namespace

bool apply_settings_file(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read the settings file " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const std::size_t eq = line.find('=', start);
        const std::string name = eq == std::string::npos ? std::string() : line.substr(start, eq - start);
        // Only the client's own settings: a settings file never changes what
        // the loader or a started program does.
        bool valid = name.size() > 11 && name.compare(0, 11, "GAMECLIENT_") == 0;
        for (char c : name)
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) valid = false;
        if (!valid) {
            if (error) *error = path + ":" + std::to_string(number) + ": expected GAMECLIENT_NAME=value";
            return false;
        }
        // The file is the user's own: a name the client does not read is a
        // mistake there (a misspelling), not a setting of something else.
        const std::vector<std::string> known = client_setting_names();
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            if (error) *error = path + ":" + std::to_string(number) + ": " + unknown_setting_text(name);
            return false;
        }
        ::setenv(name.c_str(), line.substr(eq + 1).c_str(), 0);
    }
    return true;
}

std::string default_read_root() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "demo/";
    std::string dir(exe, static_cast<std::size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    return dir + "demo/";
}

int setup_roots(const shell_options& options, std::string* error) {
    std::string read = options.read_root;
    if (read.empty()) {
        const char* env = clib::get_setting("GAMECLIENT_READ_ROOT");
        read = env && *env ? env : default_read_root();
    }
    if (!is_dir(read)) {
        if (error) *error = "the read root is not a folder: " + read;
        return exit_bad_options;
    }
    // Folders made for the write root are private to the user.
    const mode_t old = ::umask(077);
    errno = 0;
    const bool ok = clib::apply_default_roots(read.c_str(), options.write_root.empty() ? nullptr : options.write_root.c_str());
    const int reason = errno;
    ::umask(old);
    if (ok) return exit_ok;
    if (!error) return exit_failed;
    const std::string write = clib::get_write_path();
    if (write.empty())
        *error = "no write root: set GAMECLIENT_WRITE_ROOT or --write-root (HOME is not set either)";
    else
        *error = "cannot make the write root " + write + ": " +
                 (reason == EEXIST ? std::string("a file that is not a folder is in the way")
                                   : std::string(std::strerror(reason ? reason : EIO)));
    return exit_failed;
}

bool write_framebuffer_png(const std::string& path, int width, int height, std::string* error) {
    auto fail = [error](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (width <= 0 || height <= 0) return fail("no frame to read");
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    engine::flushSpriteBatch();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (glGetError() != GL_NO_ERROR) return fail("the frame cannot be read back");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(path.c_str());
        return fail("cannot encode " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // GL rows run bottom to top.
    for (int y = height - 1; y >= 0; --y)
        png_write_row(png, pixels.data() + static_cast<std::size_t>(y) * width * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(file) == 0;
    return closed || fail("cannot write " + path);
}

namespace {

// ---- life cycle -------------------------------------------------------------------

enum class life_event { resign, active, background, foreground, memory_warning, quit };

// Set by the signal handler (lock-free atomics: safe there).
std::atomic<bool> s_quit_signal{false};
std::atomic<bool> s_memory_signal{false};
static_assert(ATOMIC_BOOL_LOCK_FREE == 2, "the signal flags must be lock-free");

// Only async-signal-safe calls here.
void on_signal(int number) {
    if (number == SIGUSR1) {
        s_memory_signal.store(true);
        return;
    }
    if (s_quit_signal.exchange(true)) {
        // The second stop signal: the program ends at once, as the signal
        // ends a program that does not handle it. The signal is blocked
        // while this handler runs, so it comes as the handler returns.
        struct sigaction plain;
        std::memset(&plain, 0, sizeof plain);
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        sigaction(number, &plain, nullptr);
        raise(number);
        return;
    }
    // A script that never returns would keep the frame loop from seeing the
    // flag: the scripts are made to stop too.
    clib::request_script_stop();
}

std::deque<life_event>& window_events() {
    static std::deque<life_event> events;
    return events;
}

// Runs inside SDL's event pump (main thread): notes the window's life-cycle
// changes for the frame loop.
int SDLCALL watch_window(void*, SDL_Event* event) {
    if (event->type == SDL_APP_LOWMEMORY) {
        window_events().push_back(life_event::memory_warning);
    } else if (event->type == SDL_WINDOWEVENT) {
        switch (event->window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST: window_events().push_back(life_event::resign); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: window_events().push_back(life_event::active); break;
            case SDL_WINDOWEVENT_MINIMIZED: window_events().push_back(life_event::background); break;
            case SDL_WINDOWEVENT_RESTORED: window_events().push_back(life_event::foreground); break;
            default: break;
        }
    }
    return 0;
}

// The frame loop: the real-time driver, with the window's events and the
// signals turned into the life cycle, a frame limit and the screenshot.
class shell_driver : public engine::platform::RealTimeFrameDriver {
public:
    shell_driver(AppDelegate& app, const shell_options& options)
        : app_(app), options_(options), input_(options.touches) {
        setPump([this] { return pump(); });
        setQuitHandler([this] { quit_requested_ = true; });
    }

    void start(int interval, Tick tick) override {
        RealTimeFrameDriver::start(interval, [this, tick] { frame(tick); });
    }

    bool screenshot_failed() const { return screenshot_failed_; }

private:
    bool pump() {
        engine::RenderView* view = engine::RenderView::sharedView();
        const bool open = view ? view->pumpEvents() : true;
        while (!window_events().empty()) {
            const life_event e = window_events().front();
            window_events().pop_front();
            handle(e);
        }
        if (s_memory_signal.exchange(false)) handle(life_event::memory_warning);
        // Network changes reach the scripts between frames, as the
        // platform's notifications would.
        reachability_bridge::get_instance().poll();
        platform::store_kit::shared().poll();
        if (s_quit_signal.load()) return false;
        return open;
    }

    void handle(life_event e) {
        engine::Director* director = engine::Director::currentDirector();
        switch (e) {
            case life_event::resign:
                if (director) director->pause();
                break;
            case life_event::active:
                if (director) director->resume();
                break;
            case life_event::background:
                if (!background_) app_.applicationDidEnterBackground();
                background_ = true;
                break;
            case life_event::foreground:
                if (background_) app_.applicationWillEnterForeground();
                background_ = false;
                break;
            case life_event::memory_warning: app_.applicationDidReceiveMemoryWarning(); break;
            case life_event::quit: quit_requested_ = true; break;
        }
    }

    void frame(const Tick& tick) {
        engine::Director* director = engine::Director::currentDirector();
        if (!director || director->isPurgePending() || ended_) {
            // The game quit by itself during the last frame: the screen it
            // left is drawn once more for the screenshot before the purge.
            if (director && director->isPurgePending() && !ended_ && can_capture())
                capture([director] { director->drawScene(); });
            ended_ = true;
            tick();  // the purge
            return;
        }
        ++frames_;
        // Synthetic touches, from the second frame on by default.
        input_.step(frames_);
        // The first frame shows what the main script left; a headless run
        // with nothing to show ends with it.
        const bool last = quit_requested_ || (options_.frames != 0 && frames_ >= options_.frames) ||
                          (frames_ == 2 && nothing_to_show());
        const auto start = std::chrono::steady_clock::now();
        if (last && can_capture())
            capture(tick);
        else
            tick();
        if (options_.frame_observer)
            options_.frame_observer(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (last) {
            ended_ = true;
            application::get_mutable_instance().quit();
        }
    }

    // A headless run whose main script failed and left nothing on the screen,
    // and no timer that could still put something there: nobody is going to
    // see anything happen, so the run need not go on for its frames. (The
    // UI root's lists are filled at the start of a draw: the first frame
    // has been drawn when this is asked.)
    bool nothing_to_show() const {
        engine::RenderView* view = engine::RenderView::sharedView();
        if (!view || !view->isHeadless() || !application::get_instance().main_script_failed()) return false;
        const sui::smanager& ui = sui::smanager::get_instance();
        if (!ui.get_root_list().empty() || !ui.get_top_list().empty()) return false;
        // The UI root is the root scene's one child unless the client drew
        // something else there (the sign-in notice).
        if (engine::Scene* scene = application::get_instance().get_root_scene())
            if (scene->getChildren() && scene->getChildren()->count() > 1) return false;
        if (script_timer_manager::get_instance().size() != 0) return false;
        clib::debug_log("[shell] the main script failed and left nothing to show: the run ends");
        return true;
    }

    bool can_capture() const {
        engine::RenderView* view = engine::RenderView::sharedView();
        return !options_.screenshot.empty() && view && view->surface()->hasGL();
    }

    // The frame is drawn without being shown, read back, then shown.
    void capture(const std::function<void()>& draw) {
        engine::RenderView* view = engine::RenderView::sharedView();
        view->removeFromSuperview();
        draw();
        view->surface()->bindFramebuffer();
        std::string error;
        if (write_framebuffer_png(options_.screenshot, view->getWidth(), view->getHeight(), &error)) {
            clib::debug_log("[shell] screenshot written: %s", options_.screenshot.c_str());
        } else {
            std::fprintf(stderr, "gameclient: %s\n", error.c_str());
            screenshot_failed_ = true;
        }
        view->surface()->present();
    }

    AppDelegate& app_;
    const shell_options& options_;
    synthetic_input input_;
    std::uint64_t frames_ = 0;
    bool quit_requested_ = false;
    bool ended_ = false;
    bool background_ = false;
    bool screenshot_failed_ = false;
};

}  // namespace

void install_signal_handlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    // One handler at a time: of two stop signals, the one handled second is
    // the one the process ends by.
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&action.sa_mask, number);
    // A read that a signal comes into goes on: the flag is enough.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaction(number, &action, nullptr);
}

int run_client(const shell_options& options) {
    // The handlers come first (main installs them earlier still): a signal
    // during the start-up only sets the flag and makes running scripts stop,
    // and the first frame then ends the client in order.
    install_signal_handlers();
    // Asked to stop before anything started: nothing to end.
    if (s_quit_signal.load()) return exit_ok;
    // Before anything large is allocated, and before the GL driver stages
    // its first draws.
    apply_heap_policy();

    clib::configure_log_output(clib::get_setting("GAMECLIENT_LOG"));
    std::string error;
    if (const int status = setup_roots(options, &error)) {
        std::fprintf(stderr, "gameclient: %s\n", error.c_str());
        return status;
    }
    clib::debug_log("[shell] read root %s, write root %s", clib::get_read_path().c_str(),
                    clib::get_write_path().c_str());

    engine::platform::SurfaceConfig config;
    config.width = options.width;
    config.height = options.height;
    config.title = "gameclient";
    engine::RenderView* view =
        options.video.empty()
            ? engine::RenderView::create(config, &error)
            : engine::RenderView::create(config, engine::platform::videoModeFromSetting(options.video.c_str()), &error);
    if (!view) {
        std::fprintf(stderr, "gameclient: cannot create the GL view: %s\n", error.c_str());
        return exit_failed;
    }
    if (!view->isHeadless()) SDL_AddEventWatch(watch_window, nullptr);

    int status = 0;
    {
        AppDelegate app;
        auto driver = std::make_shared<shell_driver>(app, options);
        engine::DirectorCaller::setFrameDriver(driver);
        // The store is asked for a newer version of the program at launch.
        platform::store_kit::shared().launch();
        platform::store_kit::shared().check_update();
        status = app.run();
        // The main script's failure first: what followed it (a black
        // screenshot, say) comes from it.
        if (status == exit_ok && application::get_instance().main_script_failed()) status = exit_main_script_failed;
        if (status == exit_ok && driver->screenshot_failed()) status = exit_failed;
        application::get_mutable_instance().shutdown_updater();
        // Ordered shutdown: sessions closed and the network threads joined,
        // the task worker stopped, timers and scripts released, Lua closed.
        clib::shutdown_runtime();
        application::get_mutable_instance().shutdown();
        engine::DirectorCaller::setFrameDriver(nullptr);
        engine::DirectorCaller::destroy();
    }
    if (!view->isHeadless()) SDL_DelEventWatch(watch_window, nullptr);
    engine::RenderView::destroySharedView();
    // Script errors and peer faults still held back as repeats are counted
    // before the end.
    clib::script_error_reporter().flush();
    clib::peer_warnings::shared().flush();
    clib::debug_log("[shell] clean exit");
    return status;
}
