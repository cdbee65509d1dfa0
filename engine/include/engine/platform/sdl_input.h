#pragma once
// Input from SDL's event queue: the left mouse button (one touch) and touch
// screen fingers become the GL view's touches, typed text goes to the text
// responder. Main thread only.
//
// Touch ids are small integers made here (the lowest free one, from 0),
// freed when the touch ends; positions go out in pixels, y down. Losing the
// focus, being minimised or hidden, or entering the background cancels every
// active touch, so no touch stays down in the dispatcher when its release
// never reaches the window. SDL's synthetic mouse events for fingers and
// touches for the mouse are switched off (applyHints).
#include <cstdint>
#include <vector>

union SDL_Event;

namespace engine {

class GLViewProtocol;

namespace platform {

class SdlInput {
public:
    static SdlInput& shared();
    SdlInput();

    // Sets SDL's touch/mouse hints; call before SDL's video starts.
    static void applyHints();
    // Connects the text responder to SDL's text input (start, stop, caret
    // rectangle) and closes text input until a text box asks for it.
    void windowOpened();

    // The view touches go to; null means the shared GLView.
    void setView(GLViewProtocol* view) { view_ = view; }
    // Drawable size in pixels and pixels per window point.
    void setViewGeometry(int widthPixels, int heightPixels, float scaleX, float scaleY);

    // Handles one event; true when it was consumed as input here. Window
    // events are looked at (focus loss cancels the touches) but not consumed.
    bool handleEvent(const SDL_Event& event);
    // Posts keyboard notifications whose time has come; call after a batch
    // of events.
    void update();

    // Cancels every active touch at its last position.
    void cancelAllTouches();
    int activeTouchCount() const { return static_cast<int>(active_.size()); }

private:
    struct Active {
        std::int64_t device;  // SDL touch device, or kMouseDevice
        std::int64_t finger;
        int id;
        float x, y;  // last position in pixels
    };
    static constexpr std::int64_t kMouseDevice = -1000;

    GLViewProtocol* view() const;
    Active* find(std::int64_t device, std::int64_t finger);
    int mintId() const;
    void begin(std::int64_t device, std::int64_t finger, float x, float y);
    void move(std::int64_t device, std::int64_t finger, float x, float y);
    void end(std::int64_t device, std::int64_t finger, float x, float y);
    bool handleText(const SDL_Event& event);

    GLViewProtocol* view_ = nullptr;
    std::vector<Active> active_;
    int width_ = 0, height_ = 0;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
};

}  // namespace platform
}  // namespace engine
