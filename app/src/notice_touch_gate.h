#pragma once
// Stands between the GL view and the director's touch dispatcher once a
// notice has been shown: while the notice is up, touches that begin go to
// the notice and stay its own until they end (even when it closes first);
// every other touch reaches the dispatcher as before.
#include <vector>

#include "engine/platform/gl_view_protocol.h"

namespace engine {
class Set;
class Touch;
}  // namespace engine

class notice_touch_gate : public engine::EGLTouchDelegate {
public:
    static notice_touch_gate& get_instance();

    // Becomes the shared GL view's touch delegate when it is not already.
    void install();

    void touchesBegan(engine::Set* touches, void* event) override;
    void touchesMoved(engine::Set* touches, void* event) override;
    void touchesEnded(engine::Set* touches, void* event) override;
    void touchesCancelled(engine::Set* touches, void* event) override;

    // Touches the notice holds now.
    std::size_t held_count() const { return held_.size(); }

private:
    notice_touch_gate() = default;
    enum class phase { moved, ended, cancelled };
    void pass_on(engine::Set* touches, void* event, phase p);
    bool holds(engine::Touch* touch) const;

    std::vector<engine::Touch*> held_;  // retained while held
};
