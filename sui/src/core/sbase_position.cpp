// Screen-space helpers of the widget base: positions through the chain of
// widget, UI root and running scene nodes.
#include <cmath>
#include <vector>

#include "engine/director/director.h"
#include "engine/platform/gl_view.h"
#include "engine/scene/scene.h"
#include "sui/core/sbase.h"
#include "sui/core/smanager.h"

namespace sui {

namespace {

// Null when there is no current director, and then callers find no scene.
engine::Scene* running_scene() {
    engine::Director* d = engine::Director::currentDirector();
    return d ? d->getRunningScene() : nullptr;
}

// Null for engine nodes that are not sabstract widgets; those nodes use the engine's position and
// scale.
const sabstract* as_abstract(const engine::Node* node) { return dynamic_cast<const sabstract*>(node); }

bool is_root(const engine::Node* node) { return node == static_cast<const engine::Node*>(&smanager::get_instance()); }

// The node after this one on the way up: the UI root is always followed by
// the running scene.
const engine::Node* next_up(const engine::Node* node, const engine::Node* scene) {
    if (is_root(node)) return scene;
    return node->getParent();
}

engine::Point node_pos(const engine::Node* node, const engine::Node* scene) {
    // The scene uses its engine top-left, widgets report their integer x and y, and other nodes
    // use their engine top-left.
    if (node == scene) return node->getTopLeftPosition();
    if (const sabstract* a = as_abstract(node))
        return engine::Point(static_cast<float>(a->get_x()), static_cast<float>(a->get_y()));
    return node->getTopLeftPosition();
}

void node_scale(const engine::Node* node, const engine::Node* scene, float* sx, float* sy) {
    if (node != scene) {
        if (const sabstract* a = as_abstract(node)) {
            *sx = a->get_scale_x();
            *sy = a->get_scale_y();
            return;
        }
    }
    *sx = node->getScaleX();
    *sy = node->getScaleY();
}

}  // namespace

// Product of the x scales of every node above this one, up to and including the scene. Example: a
// parent of scale 2 under the root at 1 under a scene at 0.5 gives 1.
float sbase::get_parent_sx() const {
    const engine::Node* scene = running_scene();
    float s = 1.0f;
    for (const engine::Node* n = next_up(this, scene); n; n = n == scene ? nullptr : next_up(n, scene)) {
        float sx, sy;
        node_scale(n, scene, &sx, &sy);
        s *= sx;
    }
    return s;
}

// Same walk as get_parent_sx, multiplying the y scales.
float sbase::get_parent_sy() const {
    const engine::Node* scene = running_scene();
    float s = 1.0f;
    for (const engine::Node* n = next_up(this, scene); n; n = n == scene ? nullptr : next_up(n, scene)) {
        float sx, sy;
        node_scale(n, scene, &sx, &sy);
        s *= sy;
    }
    return s;
}

// Each node's position is added, then the running sum is scaled by the next node up, so an inner
// position is multiplied by every scale above it. Example: a widget at 10 in a parent at 5 whose
// own parent has scale 2 gives (10 + 5) × 2 = 30 before the higher levels.
engine::Point sbase::get_screen_pos() const {
    const engine::Node* scene = running_scene();
    if (!scene) return engine::Point(0, 0);
    float x = 0, y = 0;
    for (const engine::Node* n = this; n;) {
        const engine::Point p = node_pos(n, scene);
        x += p.x;
        y += p.y;
        if (n == scene) break;
        const engine::Node* next = next_up(n, scene);
        if (!next) break;
        float sx, sy;
        node_scale(next, scene, &sx, &sy);
        x *= sx;
        y *= sy;
        n = next;
    }
    // Only the direct parent's rotation is applied, about its offset origin, in the opposite sense
    // from hit_test's undoing turn.
    if (parent_ && parent_->getRotation() != 0.0f) {
        int ox = 0, oy = 0;
        parent_->get_offset(&ox, &oy);
        const double r = static_cast<double>(parent_->getRotation()) * 3.14159265358979323846 / 180.0;
        const double dx = x - ox, dy = y - oy;
        x = static_cast<float>(ox + dx * std::cos(r) - dy * std::sin(r));
        y = static_cast<float>(oy + dx * std::sin(r) + dy * std::cos(r));
    }
    return engine::Point(x, y);
}

// Same sum as get_screen_pos, but it stops before the manager root or the scene, so the result is
// relative to the root and no rotation is applied.
engine::Point sbase::get_pos_by_manager() const {
    const engine::Node* scene = running_scene();
    if (!scene) return engine::Point(0, 0);
    float x = 0, y = 0;
    for (const engine::Node* n = this; n && n != scene && !is_root(n);) {
        const engine::Point p = node_pos(n, scene);
        x += p.x;
        y += p.y;
        const engine::Node* next = next_up(n, scene);
        if (!next || next == scene || is_root(next)) break;
        float sx, sy;
        node_scale(next, scene, &sx, &sy);
        x *= sx;
        y *= sy;
        n = next;
    }
    return engine::Point(x, y);
}

// Scale is own scale times every ancestor widget's, leaving out root and scene scales, and width
// and height are multiplied by it.
sbase::box sbase::get_box_by_manager() const {
    const engine::Point p = get_pos_by_manager();
    float sx = scale_x_, sy = scale_y_;
    for (const sbase* w = parent_; w; w = w->parent_) {
        sx *= w->scale_x_;
        sy *= w->scale_y_;
    }
    return box{p.x, p.y, static_cast<float>(width_) * sx, static_cast<float>(height_) * sy, sx, sy};
}

// Collects the chain from this widget up to the scene, then from the outermost node down adds each
// position scaled so far and multiplies in each scale, this widget's own included. The screen
// point is then mapped into local units; a zero scale gives 0 on that axis.
engine::Point sbase::get_loc_pos_by_screen(float x, float y) const {
    const engine::Node* scene = running_scene();
    std::vector<const engine::Node*> chain;
    for (const engine::Node* n = this; n; n = n == scene ? nullptr : next_up(n, scene)) chain.push_back(n);
    float px = 0, py = 0, sx = 1.0f, sy = 1.0f;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const engine::Point p = node_pos(*it, scene);
        px += p.x * sx;
        py += p.y * sy;
        float nx, ny;
        node_scale(*it, scene, &nx, &ny);
        sx *= nx;
        sy *= ny;
    }
    return engine::Point(sx != 0 ? (x - px) / sx : 0.0f, sy != 0 ? (y - py) / sy : 0.0f);
}

// Tests against the unscaled width and height, starting from get_screen_pos's origin.
bool sbase::is_screen_pos_in(float x, float y) const {
    const engine::Point p = get_screen_pos();
    return p.x <= x && x <= p.x + static_cast<float>(width_) && p.y <= y && y <= p.y + static_cast<float>(height_);
}

bool sbase::is_on_screen() const {
    // Read from the view on every call, so a resized view is followed.
    engine::GLView* view = engine::GLView::sharedOpenGLView();
    const engine::Size frame = view->getFrameSize();
    const float kx = view->getScaleX(), ky = view->getScaleY();
    const engine::Point origin = view->getViewPortRect().origin;
    const float unit = draw_unit();
    // screen_ is in points; it becomes pixels through the draw unit and the view scale, then is
    // shifted by the viewport origin. The widget counts as on screen when any part overlaps the
    // frame, edges included.
    const float left = screen_.x * unit * kx + origin.x;
    const float top = screen_.y * unit * ky + origin.y;
    const float right = left + screen_.width * unit * kx;
    const float bottom = top + screen_.height * unit * ky;
    return !(right < 0 || left > frame.width || bottom < 0 || top > frame.height);
}

}  // namespace sui
