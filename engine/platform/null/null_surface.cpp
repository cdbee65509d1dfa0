// A surface without GL: it keeps a size and counts presents, for tests of
// the frame logic that need no pixels.
#include "engine/platform/gl_surface.h"

namespace engine {
namespace platform {

namespace {

class NullSurface : public GLSurface {
public:
    explicit NullSurface(const SurfaceConfig& config)
        : GLSurface(config), width_(config.width), height_(config.height) {}
    const char* backendName() const override { return "null"; }
    bool hasGL() const override { return false; }
    bool isHeadless() const override { return true; }
    bool makeCurrent() override { return true; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    bool resize(int w, int h) override {
        if (w <= 0 || h <= 0) return false;
        width_ = w;
        height_ = h;
        return true;
    }
    void bindFramebuffer() override {}
    void present() override { ++presents_; }

private:
    int width_, height_;
};

}  // namespace

std::unique_ptr<GLSurface> createNullSurface(const SurfaceConfig& config) {
    return std::unique_ptr<GLSurface>(new NullSurface(config));
}

}  // namespace platform
}  // namespace engine
