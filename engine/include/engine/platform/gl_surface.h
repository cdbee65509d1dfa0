#pragma once
// A drawable with a GL ES 2.0 context: the desktop stand-in for the platform's
// GL layer and its renderer. Three kinds:
//   headless  Mesa's EGL on the surfaceless platform, drawing into a
//             framebuffer object (no display server needed);
//   window    an SDL2 window with a GL ES 2.0 context;
//   null      no GL at all (sizes and presents only; logic tests).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {
namespace platform {

enum class ColorFormat { RGBA8, RGB565 };

struct SurfaceConfig {
    int width = 960;   // pixels
    int height = 640;  // pixels
    ColorFormat color = ColorFormat::RGBA8;
    int depthBits = 16;  // 0 for no depth buffer
    bool vsync = true;   // windowed only
    std::string title = "Game";
};

// Where a surface comes from (the GAMECLIENT_VIDEO setting).
enum class VideoMode { Auto, Headless, Window, Null };
// "headless", "window", "null"; anything else (and null) is Auto.
VideoMode videoModeFromSetting(const char* setting);
// The same three names; false for anything else, with what was expected.
bool parseVideoMode(const char* text, VideoMode* out, std::string* why);

class GLSurface {
public:
    virtual ~GLSurface() = default;
    GLSurface(const GLSurface&) = delete;
    GLSurface& operator=(const GLSurface&) = delete;

    virtual const char* backendName() const = 0;  // "egl", "sdl", "null"
    virtual bool hasGL() const { return true; }
    // True when nothing is shown to a person (no window).
    virtual bool isHeadless() const = 0;

    virtual bool makeCurrent() = 0;
    // Drawable size in pixels.
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Re-creates the drawable storage at a new size (windowed surfaces follow
    // their window and ignore the arguments). False when the drawable is not
    // complete afterwards.
    virtual bool resize(int width, int height) = 0;
    // Binds the framebuffer that frames are drawn into.
    virtual void bindFramebuffer() = 0;
    // The GL name of that framebuffer (0 for a window's own).
    virtual std::uint32_t framebufferName() const { return 0; }
    // Shows the frame (swap for a window; a flush for a headless surface).
    virtual void present() = 0;
    // Handles pending window-system events; false once the user asked to quit.
    virtual bool pumpEvents() { return true; }

    // Called after pumpEvents noticed a new window size.
    void setResizeHandler(std::function<void(int, int)> handler) { resized_ = std::move(handler); }

    const SurfaceConfig& config() const { return config_; }
    std::uint64_t presentCount() const { return presents_; }

protected:
    explicit GLSurface(const SurfaceConfig& config) : config_(config) {}
    SurfaceConfig config_;
    std::function<void(int, int)> resized_;
    std::uint64_t presents_ = 0;
};

// Each returns null and fills *error (when given) on failure.
std::unique_ptr<GLSurface> createHeadlessSurface(const SurfaceConfig& config, std::string* error);
std::unique_ptr<GLSurface> createWindowSurface(const SurfaceConfig& config, std::string* error);
std::unique_ptr<GLSurface> createNullSurface(const SurfaceConfig& config);
// Auto picks a window when a display server is named (DISPLAY or
// WAYLAND_DISPLAY) and falls back to headless when the window fails.
std::unique_ptr<GLSurface> createSurface(const SurfaceConfig& config, VideoMode mode, std::string* error);

// Logs pending GL errors as "OpenGL error 0x%04X in %s %d"; true when there was one.
bool logGLError(const char* where, int line);

}  // namespace platform
}  // namespace engine
