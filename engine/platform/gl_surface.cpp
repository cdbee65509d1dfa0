/*
 * Chooses and builds the GL drawing surface and reports GL errors. A video mode comes from a
 * setting string, which parseVideoMode matches against three fixed names, and createSurface turns
 * that mode into a window, headless or null surface. Auto mode tries a window only when an X11 or
 * Wayland display is named in the environment, and otherwise draws headless.
 */
#include "engine/platform/gl_surface.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>

#include "clib/base/log.h"

namespace engine {
namespace platform {

// Matching is exact and case-sensitive, and a null text matches no name, so it fails with the
// reason. Both out and why may be null; out is written only on a match.
bool parseVideoMode(const char* text, VideoMode* out, std::string* why) {
    static const struct {
        const char* name;
        VideoMode mode;
    } modes[] = {{"headless", VideoMode::Headless}, {"window", VideoMode::Window}, {"null", VideoMode::Null}};
    for (const auto& m : modes) {
        if (!text || std::strcmp(text, m.name) != 0) continue;
        if (out) *out = m.mode;
        return true;
    }
    if (why) *why = "expected window, headless or null";
    return false;
}

// A null or unrecognised setting leaves the mode at Auto, so createSurface then probes the
// environment.
VideoMode videoModeFromSetting(const char* setting) {
    VideoMode mode = VideoMode::Auto;
    parseVideoMode(setting, &mode, nullptr);
    return mode;
}

// Headless, Window and Null go straight to their factory; only Auto falls through to the probe
// below.
std::unique_ptr<GLSurface> createSurface(const SurfaceConfig& config, VideoMode mode, std::string* error) {
    switch (mode) {
    case VideoMode::Headless:
        return createHeadlessSurface(config, error);
    case VideoMode::Window:
        return createWindowSurface(config, error);
    case VideoMode::Null:
        return createNullSurface(config);
    case VideoMode::Auto:
        break;
    }
    // A display variable that is set but empty counts as absent. When the window fails, its reason
    // is logged and dropped, and error reports only the headless attempt.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 && *x11) || (wayland && *wayland)) {
        std::string windowError;
        if (auto surface = createWindowSurface(config, &windowError)) return surface;
        clib::debug_log("no window (%s); drawing headless", windowError.c_str());
    }
    return createHeadlessSurface(config, error);
}

// glGetError hands back one pending error flag per call and clears it, so each call reports at
// most one error; the result is true when one was pending.
bool logGLError(const char* where, int line) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return false;
    clib::debug_log("OpenGL error 0x%04X in %s %d\n", error, where, line);
    return true;
}

}  // namespace platform
}  // namespace engine
