// Headless GL ES 2.0 through Mesa's EGL on the surfaceless platform: a context
// made current without a window, drawing into a framebuffer object with a
// colour renderbuffer (RGBA8 or RGB565) and an optional 16-bit depth buffer.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "clib/base/log.h"
#include "engine/platform/gl_surface.h"

namespace engine {
namespace platform {

namespace {

// One EGL display for the process, initialised by the first surface.
struct EglDisplayRef {
    std::mutex mutex;
    EGLDisplay display = EGL_NO_DISPLAY;
    int users = 0;
};

EglDisplayRef& displayRef() {
    static EglDisplayRef ref;
    return ref;
}

bool hasToken(const char* list, const char* token) {
    if (!list || !token) return false;
    const std::size_t n = std::strlen(token);
    for (const char* p = list; (p = std::strstr(p, token)) != nullptr; p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

EGLDisplay acquireDisplay(std::string* error) {
    EglDisplayRef& ref = displayRef();
    std::lock_guard<std::mutex> lock(ref.mutex);
    if (ref.display != EGL_NO_DISPLAY) {
        ++ref.users;
        return ref.display;
    }
    EGLDisplay display = EGL_NO_DISPLAY;
    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasToken(clientExt, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) {
        if (error) *error = "no EGL display";
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        if (error) {
            char text[64];
            std::snprintf(text, sizeof text, "eglInitialize failed (0x%04X)", static_cast<unsigned>(eglGetError()));
            *error = text;
        }
        return EGL_NO_DISPLAY;
    }
    ref.display = display;
    ref.users = 1;
    return display;
}

// The display stays initialised once it is up: terminating it unloads Mesa's
// driver, and a later surface would load it again (slow, and the leak checker
// could no longer name the driver's own allocations).
void releaseDisplay() {
    EglDisplayRef& ref = displayRef();
    std::lock_guard<std::mutex> lock(ref.mutex);
    if (ref.users > 0) --ref.users;
}

class EglSurface : public GLSurface {
public:
    explicit EglSurface(const SurfaceConfig& config) : GLSurface(config) {}

    ~EglSurface() override {
        if (display_ == EGL_NO_DISPLAY) return;
        // Another surface's context may be current: it is current again afterwards.
        const EGLContext previous = eglGetCurrentContext();
        const EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
        const EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
        waitForFrame();
        if (context_ != EGL_NO_CONTEXT && makeCurrent()) deleteBuffers();
        if (previous != EGL_NO_CONTEXT && previous != context_)
            eglMakeCurrent(display_, previousDraw, previousRead, previous);
        else
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        if (pbuffer_ != EGL_NO_SURFACE) eglDestroySurface(display_, pbuffer_);
        releaseDisplay();
    }

    bool open(std::string* error) {
        display_ = acquireDisplay(error);
        if (display_ == EGL_NO_DISPLAY) return false;
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            if (error) *error = "EGL has no GL ES API";
            return false;
        }
        const EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display_, attrs, &config, 1, &count) || count < 1) config = nullptr;
        const char* ext = eglQueryString(display_, EGL_EXTENSIONS);
        if (!config && !hasToken(ext, "EGL_KHR_no_config_context") && !hasToken(ext, "EGL_MESA_configless_context")) {
            if (error) *error = "no EGL config for GL ES 2.0";
            return false;
        }
        const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttrs);
        if (context_ == EGL_NO_CONTEXT) {
            if (error) *error = "eglCreateContext failed for GL ES 2.0";
            return false;
        }
        if (!hasToken(ext, "EGL_KHR_surfaceless_context")) {
            if (!config) {
                if (error) *error = "EGL offers neither surfaceless contexts nor a pbuffer config";
                return false;
            }
            const EGLint pbAttrs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            pbuffer_ = eglCreatePbufferSurface(display_, config, pbAttrs);
        }
        if (!makeCurrent()) {
            if (error) *error = "eglMakeCurrent failed";
            return false;
        }
        loadFences();
        if (!resize(config_.width, config_.height)) {
            if (error) *error = "the framebuffer object is incomplete";
            return false;
        }
        return true;
    }

    const char* backendName() const override { return "egl"; }
    bool isHeadless() const override { return true; }

    bool makeCurrent() override {
        return eglMakeCurrent(display_, pbuffer_, pbuffer_, context_) == EGL_TRUE;
    }

    int width() const override { return width_; }
    int height() const override { return height_; }

    bool resize(int w, int h) override {
        if (w <= 0 || h <= 0) return false;
        if (fbo_ == 0) glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        if (color_ == 0) glGenRenderbuffers(1, &color_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        GLenum format = GL_RGB565;
        if (config_.color == ColorFormat::RGBA8) {
            const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
            format = hasToken(ext, "GL_OES_rgb8_rgba8") ? GL_RGBA8_OES : GL_RGBA4;
        }
        glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        if (config_.depthBits > 0) {
            if (depth_ == 0) glGenRenderbuffers(1, &depth_);
            glBindRenderbuffer(GL_RENDERBUFFER, depth_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
            glBindRenderbuffer(GL_RENDERBUFFER, color_);
        }
        logGLError("EglSurface::resize", __LINE__);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            clib::debug_log("Failed to make complete framebuffer object 0x%X", status);
            return false;
        }
        width_ = w;
        height_ = h;
        clib::debug_log("surface size: %dx%d", w, h);
        return true;
    }

    void bindFramebuffer() override { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }
    std::uint32_t framebufferName() const override { return fbo_; }

    // Hands the frame to the driver and waits until the frame before it is
    // drawn. Nothing else holds a headless surface back: Mesa's software
    // rasteriser queues flushed frames on its threads and takes memory for
    // each queued one (blocks of about 1 MiB), which it keeps once the queue
    // has drained; a rasteriser that falls behind for a moment (a busy
    // machine) would leave the process larger for good. Like a window's swap
    // chain, at most one frame waits while the next is built.
    void present() override {
        glFlush();
        const EGLSyncKHR drawn = createFence_ ? createFence_(display_, EGL_SYNC_FENCE_KHR, nullptr) : EGL_NO_SYNC_KHR;
        if (drawn == EGL_NO_SYNC_KHR) {
            glFinish();
        } else {
            waitForFrame();
            previousFrame_ = drawn;
        }
        ++presents_;
    }

private:
    // The fence functions when the display has them (else present finishes
    // every frame).
    void loadFences() {
        if (!hasToken(eglQueryString(display_, EGL_EXTENSIONS), "EGL_KHR_fence_sync")) return;
        createFence_ = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
        waitFence_ = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
        destroyFence_ = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
        if (!createFence_ || !waitFence_ || !destroyFence_) createFence_ = nullptr;
    }

    // Waits for the previous frame's fence (already flushed) and drops it.
    void waitForFrame() {
        if (previousFrame_ == EGL_NO_SYNC_KHR) return;
        waitFence_(display_, previousFrame_, 0, EGL_FOREVER_KHR);
        destroyFence_(display_, previousFrame_);
        previousFrame_ = EGL_NO_SYNC_KHR;
    }

    void deleteBuffers() {
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (color_) glDeleteRenderbuffers(1, &color_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        fbo_ = color_ = depth_ = 0;
    }

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface pbuffer_ = EGL_NO_SURFACE;
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
    PFNEGLCREATESYNCKHRPROC createFence_ = nullptr;
    PFNEGLCLIENTWAITSYNCKHRPROC waitFence_ = nullptr;
    PFNEGLDESTROYSYNCKHRPROC destroyFence_ = nullptr;
    // Signalled once the last presented frame is drawn.
    EGLSyncKHR previousFrame_ = EGL_NO_SYNC_KHR;
};

}  // namespace

std::unique_ptr<GLSurface> createHeadlessSurface(const SurfaceConfig& config, std::string* error) {
    std::unique_ptr<EglSurface> surface(new EglSurface(config));
    if (!surface->open(error)) return nullptr;
    return surface;
}

}  // namespace platform
}  // namespace engine
