// Windowed GL ES 2.0 through SDL2: one window with its context, swapped with
// vsync where the driver offers it. Pointer, touch and text events go to the
// input layer (sdl_input.h).
#include <SDL.h>
#include <GLES2/gl2.h>

#include "clib/base/log.h"
#include "engine/platform/gl_surface.h"
#include "engine/platform/sdl_input.h"

namespace engine {
namespace platform {

namespace {

// Owns one SDL window and its GL ES 2.0 context. open must succeed before the other members are
// used, and the destructor releases whatever open managed to create.
class SdlSurface : public GLSurface {
public:
    explicit SdlSurface(const SurfaceConfig& config) : GLSurface(config) {}

    ~SdlSurface() override {
        // Torn down in reverse order of creation: the context, then the window, then the video
        // subsystem reference taken in open.
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open(std::string* error) {
        // Applies the input hints again so they are in place before the video subsystem starts.
        SdlInput::applyHints();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            if (error) *error = std::string("SDL video: ") + SDL_GetError();
            return false;
        }
        videoUp_ = true;
        // SDL uses these attributes only if they are set before the window and context are
        // created.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        // RGB565 asks for 5/6/5 colour bits and no alpha. Any other format asks for 8 bits per
        // channel.
        const bool rgb565 = config_.color == ColorFormat::RGB565;
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, rgb565 ? 5 : 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, rgb565 ? 6 : 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, rgb565 ? 5 : 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, rgb565 ? 0 : 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, config_.depthBits);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow(config_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   config_.width, config_.height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            if (error) *error = std::string("SDL window: ") + SDL_GetError();
            // An early return leaves partly created resources in place. They are released when
            // createWindowSurface drops the surface.
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            if (error) *error = std::string("SDL GL ES 2.0 context: ") + SDL_GetError();
            return false;
        }
        if (!makeCurrent()) {
            if (error) *error = std::string("SDL make current: ") + SDL_GetError();
            return false;
        }
        // With vsync wanted, swap interval 1 is tried, and 0 is the fallback if the driver refuses
        // it. Without vsync, 0 is set directly.
        if (config_.vsync && SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);
        if (!config_.vsync) SDL_GL_SetSwapInterval(0);
        readSize();
        SdlInput::shared().windowOpened();
        return true;
    }

    const char* backendName() const override { return "sdl"; }
    bool isHeadless() const override { return false; }
    bool makeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
    int width() const override { return width_; }
    int height() const override { return height_; }

    // The requested size is ignored: the window's real drawable size is read back, and the result
    // is false while either dimension is 0.
    bool resize(int, int) override {
        readSize();
        glViewport(0, 0, width_, height_);
        return width_ > 0 && height_ > 0;
    }

    void bindFramebuffer() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

    void present() override {
        SDL_GL_SwapWindow(window_);
        ++presents_;
    }

    bool pumpEvents() override {
        SDL_Event event;
        bool keepGoing = true;
        while (SDL_PollEvent(&event)) {
            // Events that the input layer consumes are not handled again here.
            if (SdlInput::shared().handleEvent(event)) continue;
            switch (event.type) {
            case SDL_QUIT:
                keepGoing = false;
                break;
            case SDL_WINDOWEVENT:
                // The drawable size is read again so that both the input scale and the resize
                // handler see the new pixel size.
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    readSize();
                    if (resized_) resized_(width_, height_);
                }
                break;
            default:
                break;
            }
        }
        // Runs after the queue is drained, so due keyboard notifications are posted once per pump.
        SdlInput::shared().update();
        return keepGoing;
    }

private:
    void readSize() {
        SDL_GL_GetDrawableSize(window_, &width_, &height_);
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        // The scale is drawable pixels over window points. For example, a drawable 1600 pixels
        // wide in an 800-point window gives 2.0, and a zero window size keeps 1.
        scaleX_ = w > 0 ? static_cast<float>(width_) / w : 1.0f;
        scaleY_ = h > 0 ? static_cast<float>(height_) / h : 1.0f;
        SdlInput::shared().setViewGeometry(width_, height_, scaleX_, scaleY_);
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool videoUp_ = false;
    int width_ = 0, height_ = 0;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
};

}  // namespace

std::unique_ptr<GLSurface> createWindowSurface(const SurfaceConfig& config, std::string* error) {
    std::unique_ptr<SdlSurface> surface(new SdlSurface(config));
    // If open fails, the surface is dropped and its destructor frees whatever open had created.
    if (!surface->open(error)) return nullptr;
    return surface;
}

}  // namespace platform
}  // namespace engine
