#pragma once
// The desktop GL view: owns the drawable surface (headless or windowed) and
// its GL ES 2.0 context. There is one shared view; GLView and the director
// reach it through RenderView::sharedView().
#include <memory>
#include <string>

#include "engine/platform/gl_surface.h"

namespace engine {

class RenderView {
public:
    // Creates the shared view: a surface of (width, height) points times the
    // content scale (GAMECLIENT_CONTENT_SCALE), of the kind the mode names.
    // Without a GL ES 2.0 context the result is null, the reason is logged
    // ("cannot create the GL view: ...") and stored in *error.
    static RenderView* create(const platform::SurfaceConfig& config, platform::VideoMode mode,
                              std::string* error = nullptr);
    // Same, over the GAMECLIENT_VIDEO setting.
    static RenderView* create(const platform::SurfaceConfig& config, std::string* error = nullptr);
    // Makes a view over a surface that is already made (tests, tools).
    static RenderView* createWithSurface(std::unique_ptr<platform::GLSurface> surface, float contentScale = 1.0f);
    static RenderView* sharedView();
    // Counts the shared views made so far (a new view gets a new number).
    static unsigned generation();
    // Deletes the shared view and its surface.
    static void destroySharedView();

    ~RenderView();
    RenderView(const RenderView&) = delete;
    RenderView& operator=(const RenderView&) = delete;

    platform::GLSurface* surface() const { return surface_.get(); }
    // Drawable size in pixels.
    int getWidth() const;
    int getHeight() const;
    float getContentScaleFactor() const { return contentScale_; }
    void setContentScaleFactor(float scale);
    bool isHeadless() const { return surface_->isHeadless(); }

    void swapBuffers();
    // Re-creates the drawable storage (a window reads its own size), then has
    // the director draw one frame at once. False when the drawable is incomplete.
    bool layoutSubviews(int widthInPixels, int heightInPixels);
    bool layoutSubviews() { return layoutSubviews(getWidth(), getHeight()); }
    // Window events; false once the user asked to quit.
    bool pumpEvents();
    // Detaches the view from the screen: a window is hidden from the frame
    // loop's point of view (nothing is swapped any more); the surface and its
    // context stay until destroySharedView.
    void removeFromSuperview() { attached_ = false; }
    bool isAttached() const { return attached_; }

private:
    RenderView(std::unique_ptr<platform::GLSurface> surface, float contentScale);
    std::unique_ptr<platform::GLSurface> surface_;
    float contentScale_;
    bool attached_ = true;
};

}  // namespace engine
