/*
 * Implements the base widget of the sui layer. Each widget is an engine node that keeps its own
 * integer position, size, offset, scale and alpha, an optional parent widget, and the names of
 * script callbacks for touch and drag events. A widget with no parent is shown and hidden through
 * the smanager singleton; a child only starts or stops running. The draw pass records a screen
 * rectangle in screen_ from the origin, scale and alpha passed down by the parent, and hit testing
 * reads that rectangle, so hit tests only reflect the last draw. Touch and drag handlers forward
 * to named scripts through the bridge, and find resolves a separated path of child names.
 */
#include "sui/core/sbase.h"

#include <cmath>
#include <cstring>

#include "clib/base/saturate.h"
#include "engine/director/director.h"
#include "engine/math/matrix_stack.h"
#include "engine/platform/gl_view.h"
#include "core/held.h"
#include "sui/core/script_bridge.h"
#include "sui/core/smanager.h"

namespace sui {

// The screen and scene filter flags are copied from the manager once, so later changes to the
// manager's flags do not reach widgets that already exist.
sbase::sbase(std::uint32_t type) : type_(type) {
    smanager& root = smanager::get_instance();
    filter_by_screen_ = root.get_filter_by_screen();
    filter_by_scene_ = root.get_filter_by_scene();
}

// Drops the reference this widget has on its drag proxy, then clears the library slot through the
// same hold_library path used when initialising.
sbase::~sbase() {
    if (drag_proxy_) drag_proxy_->del_ref();
    hold_library(nullptr);
}

// Keeps the integer copy in x_ and y_, which get_rect and the manager-relative position code read,
// in step with the node's float top-left position.
void sbase::set_position(int x, int y) {
    x_ = x;
    y_ = y;
    setTopLeftPosition(engine::Point(static_cast<float>(x), static_cast<float>(y)));
}

// A parentless widget is handed to the manager to be shown; a child only starts running.
void sbase::show() {
    shown_ = true;
    if (!parent_)
        smanager::get_instance().show_sui(this, 0xffffffffu);
    else
        start_run();
}

// Same as show, except that a parentless widget goes to the manager's show_sui_top.
void sbase::show_top() {
    shown_ = true;
    if (!parent_)
        smanager::get_instance().show_sui_top(this, 0xffffffffu);
    else
        start_run();
}

// Returns early when already hidden, so stop_run and hide_sui run at most once per show; only a
// parentless widget is removed from the manager.
void sbase::hide() {
    if (!shown_) return;
    shown_ = false;
    stop_run();
    if (!parent_) smanager::get_instance().hide_sui(this);
}

// Naming a drag-enter script also turns drag events on, since on_drag_enter returns false while
// drag_events_ is false.
void sbase::set_script_drag_enter(const char* name) {
    set_name_field(script_drag_enter_, name);
    drag_events_ = true;
}

// The parent is marked unsorted only on a real change, so setting the same z causes no resort.
void sbase::set_z(int z) {
    if (z == z_) return;
    z_ = z;
    if (parent_) parent_->set_children_unsorted(true);
}

void sbase::set_drag_proxy(sbase* proxy) { hold_slot(drag_proxy_, proxy); }

void sbase::hold_library(clib::refobject* library) { hold_slot(library_, library); }

// Walks up from parent through get_parent and returns true if child is met, meaning child would
// become its own ancestor. Example: with A holding B holding C, makes_cycle(C, A) visits C, B, A
// and returns true.
bool makes_cycle(const sbase* parent, const sbase* child) {
    if (!parent || !child) return false;
    for (const sbase* p = parent; p; p = p->get_parent())
        if (p == child) return true;
    return false;
}

void sbase::set_parent(sbase* parent, bool detach) {
    // A cyclic request is a silent no-op that leaves the old parent in place.
    if (makes_cycle(parent, this)) return;
    // Removal from the old container happens only with detach set, a non-null new parent and a
    // different old one; moving to null or re-setting the same parent skips it.
    if (parent && detach && parent_ && parent_ != parent) {
        // The old container lets go of this widget; keep it alive meanwhile.
        auto self = clib::keep_alive(this);
        parent_->remove_child(this);
    }
    // parent_ and the engine node parent are set together, so widget walks and engine walks see
    // the same tree.
    parent_ = parent;
    setParent(parent ? static_cast<engine::Node*>(parent) : nullptr);
}

// Draw pass ------------------------------------------------------------------

void sbase::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    const engine::Point& tl = getTopLeftPosition();
    // screen_ origin is the caller's origin, plus the top-left scaled by the inherited scale, plus
    // the offset scaled by own and inherited scale. Example: x=10, tl.x=5, scale_x=2,
    // scale_x_=1.5, offset_x_=4 gives 10 + 10 + 12 = 32.
    screen_.x = x + tl.x * scale_x + scale_x_ * scale_x * static_cast<float>(offset_x_);
    screen_.y = y + tl.y * scale_y + scale_y_ * scale_y * static_cast<float>(offset_y_);
    // Size scales by own times inherited scale; for example width_ 100, scale_x_ 0.5 and scale_x 2
    // give 100.
    screen_.width = scale_x_ * scale_x * static_cast<float>(width_);
    screen_.height = scale_y_ * scale_y * static_cast<float>(height_);
    // Effective alpha is this widget's factor times the inherited alpha, so a factor of 0.5 under
    // 0.8 gives 0.4.
    set_draw_alpha(alpha_factor() * alpha);
}

// A hidden widget returns false and leaves screen_ as it was; otherwise the gray flag is the
// inherited one or this widget's own, written to gray_out when a pointer is given.
bool sbase::begin_draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray, bool* gray_out) {
    if (!shown_) return false;
    const bool g = gray || enable_gray_;
    if (gray_out) *gray_out = g;
    // The qualified call runs this class's draw even when a subclass overrides draw, so only
    // screen_ and alpha are set here.
    sbase::draw(x, y, alpha, scale_x, scale_y, g);
    return true;
}

// Every push_transform must be matched by pop_transform, which pops the matrix pushed here.
void sbase::push_transform(bool own_scale) {
    engine::matrixStackPushMatrix();
    const engine::Point& tl = getTopLeftPosition();
    // A node with an engine parent updates its layout from its top-left; a parentless node takes
    // its top-left with y negated as its position.
    if (getParent())
        updateTopLeftLayout();
    else
        setPosition(engine::Point(tl.x, -tl.y));
    transform();
    // Own scale is applied after the node transform only on request, and apply_scale skips it when
    // both factors are 1.
    if (own_scale) apply_scale();
}

void sbase::pop_transform() { engine::matrixStackPopMatrix(); }

// Draw arguments for children: origin shifted by the top-left scaled by the inherited scale,
// without the offset, with scale and alpha multiplied by this widget's own.
draw_args sbase::child_args(float x, float y, float alpha, float scale_x, float scale_y) const {
    const engine::Point& tl = getTopLeftPosition();
    draw_args a;
    a.x = tl.x * scale_x + x;
    a.y = tl.y * scale_y + y;
    a.alpha = alpha_factor() * alpha;
    a.scale_x = scale_x_ * scale_x;
    a.scale_y = scale_y_ * scale_y;
    return a;
}

void sbase::apply_scale() const {
    if (scale_x_ != 1.0f || scale_y_ != 1.0f) engine::matrixStackScalef(scale_x_, scale_y_, 1.0f);
}

// Points per pixel, the reciprocal of the content scale factor, with 1 when the factor is zero or
// negative; a factor of 2 gives 0.5.
float sbase::draw_unit() {
    const float f = engine::Director::sharedDirector()->getContentScaleFactor();
    return f > 0 ? 1.0f / f : 1.0f;
}

// With no engine parent the default draw_args are returned; otherwise the parent's top-left and
// scale, with alpha left at its default.
draw_args sbase::node_parent_args(const engine::Node* node) {
    draw_args a;
    if (const engine::Node* parent = node->getParent()) {
        a.x = parent->getTopLeftPosition().x;
        a.y = parent->getTopLeftPosition().y;
        a.scale_x = parent->getScaleX();
        a.scale_y = parent->getScaleY();
    }
    return a;
}

// Redraws using only the engine tree, taking origin and scale from the engine parent and this
// widget's own gray flag.
void sbase::draw_from_node() {
    const draw_args a = node_parent_args(this);
    draw(a.x, a.y, a.alpha, a.scale_x, a.scale_y, enable_gray_);
}

// Float positions are saturated into x_ and y_, so an out-of-range value clamps instead of
// overflowing, while the node keeps the exact float.
void sbase::set_position_ex(float x, float y) {
    x_ = clib::saturate_int(x);
    y_ = clib::saturate_int(y);
    setTopLeftPosition(engine::Point(x, y));
}

// Gives the drawn top-left minus the offset; the subtraction is done in 64 bits and saturated back
// to int. Either pointer may be null.
void sbase::get_offset(int* x, int* y) const {
    if (x) *x = clib::saturate_cast<int>(std::int64_t{clib::saturate_int(screen_.x)} - offset_x_);
    if (y) *y = clib::saturate_cast<int>(std::int64_t{clib::saturate_int(screen_.y)} - offset_y_);
}

void sbase::set_width_height(int width, int height) {
    width_ = width;
    height_ = height;
}

// Built from the stored integer position and size, not from screen_, so scale, offset and parents
// play no part.
srect sbase::get_rect() const {
    return srect{static_cast<float>(x_), static_cast<float>(y_), static_cast<float>(width_),
                 static_cast<float>(height_)};
}

// Hit testing ----------------------------------------------------------------

namespace {

// The point turned by r degrees (the engine's clockwise rotation) back about
// the pivot.
void rotate_about(float px, float py, float r, float* x, float* y) {
    // The angle is negated to turn the point back by r degrees. Example: r=90 and a point one unit
    // right of the pivot gives cos 0 and sin -1, so the point moves to (0, -1) from the pivot.
    const double a = static_cast<double>(r) * 3.14159265358979323846 / -180.0;
    const double dx = static_cast<double>(*x) - px;
    const double dy = static_cast<double>(*y) - py;
    *x = static_cast<float>(px + (dx * std::cos(a) - dy * std::sin(a)));
    *y = static_cast<float>(py + (dx * std::sin(a) + dy * std::cos(a)));
}

}  // namespace

bool sbase::hit_test(float x, float y) {
    const float r = getRotation();
    // The widget's own rotation wins, and the touch is turned back about the drawn origin with the
    // offset removed.
    if (r != 0.0f) {
        rotate_about(screen_.x - static_cast<float>(offset_x_), screen_.y - static_cast<float>(offset_y_), r, &x, &y);
    } else {
        // Without its own rotation, only the nearest rotated ancestor is undone, about that
        // ancestor's offset-corrected origin; rotations further out are not applied.
        for (sbase* p = parent_; p; p = p->parent_) {
            const float pr = p->getRotation();
            if (pr == 0.0f) continue;
            int ox = 0, oy = 0;
            p->get_offset(&ox, &oy);
            rotate_about(static_cast<float>(ox), static_cast<float>(oy), pr, &x, &y);
            break;
        }
    }
    // Edges are inclusive, so a touch exactly on the right or bottom edge hits.
    return screen_.x <= x && x <= screen_.x + screen_.width && screen_.y <= y && y <= screen_.y + screen_.height;
}

// Every touch must lie inside; an empty list passes as long as the widget is shown and touch
// events are on.
bool sbase::hit_test_touches(const stouch_list& touches) {
    if (!shown_ || !touch_events_) return false;
    for (const stouch& t : touches)
        if (!hit_test(t.cur_x, t.cur_y)) return false;
    return true;
}

// Touches and drags ----------------------------------------------------------

bool sbase::on_touch_begin(const stouch_list& touches) {
    // When a begin script is named, its result decides; with none, the widget claims the touch if
    // an end or move script is set.
    if (!hit_test_touches(touches)) return false;
    bool out = false;
    if (call_script_begin(touches, &out)) return out;
    return !script_end_.empty() || !script_move_.empty();
}

// Move, cancel and end report true only when a script is named and returns true.
bool sbase::on_touch_move(const stouch_list& touches) { return move_script_takes(touches); }

bool sbase::on_touch_cancel(const stouch_list& touches) { return cancel_script_result(touches); }

bool sbase::on_touch_end(const stouch_list& touches) { return end_script_result(touches); }

bool sbase::begin_script_takes(const stouch_list& touches) {
    bool out = false;
    return call_script_begin(touches, &out) && out;
}

bool sbase::move_script_takes(const stouch_list& touches) {
    bool out = false;
    return call_script_move(touches, &out) && out;
}

bool sbase::cancel_script_result(const stouch_list& touches) {
    bool out = false;
    return call_script_canel(touches, &out) && out;
}

bool sbase::end_script_result(const stouch_list& touches) {
    bool out = false;
    return call_script_end(touches, &out) && out;
}

// Drag start always reports handled, whether or not a script is named.
bool sbase::on_drag_start(sbase* dragged) {
    call_script_drag_start(dragged);
    return true;
}

bool sbase::on_drag_cancel(sbase* dragged) {
    // A reference is held across the script call, so the drag_over_ write after it lands on a live
    // widget.
    auto self = clib::keep_alive(this);
    call_script_drag_cancel(dragged);
    drag_over_ = false;
    return true;
}

// Needs drag events on and every touch inside. Once entered, later calls accept without running
// the script again until drag out, end or cancel clears drag_over_.
bool sbase::on_drag_enter(sbase* dragged, const stouch_list& touches, bool* accepted) {
    if (!drag_events_ || !hit_test_touches(touches)) return false;
    if (drag_over_) {
        if (accepted) *accepted = true;
        return true;
    }
    auto self = clib::keep_alive(this);
    bool out = false;
    if (call_script_drag_enter(dragged, touches, &out) && out) {
        if (accepted) *accepted = true;
        drag_over_ = true;
        return true;
    }
    return false;
}

// The proxy slot is cleared before forwarding, so a reentrant call reaches this widget's script
// instead of the proxy, and the proxy's reference is dropped after the call; this widget's own
// script does not run in that case.
bool sbase::on_drag_out(sbase* dragged) {
    drag_over_ = false;
    if (drag_proxy_) {
        sbase* proxy = drag_proxy_;
        drag_proxy_ = nullptr;
        const bool r = proxy->on_drag_out(dragged);
        proxy->del_ref();
        return r;
    }
    return call_script_drag_out(dragged) != 0;
}

// Same forwarding to the proxy as on_drag_out, for the end of the drag.
bool sbase::on_drag_end(sbase* dragged) {
    drag_over_ = false;
    if (drag_proxy_) {
        sbase* proxy = drag_proxy_;
        drag_proxy_ = nullptr;
        const bool r = proxy->on_drag_end(dragged);
        proxy->del_ref();
        return r;
    }
    return call_script_drag_end(dragged) != 0;
}

// Script callbacks -----------------------------------------------------------

namespace {

template <class F>
int touch_script(const std::string& name, bool* out, F call) {
    if (name.empty()) return 0;
    const bool r = call(name.c_str());
    if (out) *out = r;
    return 1;
}

}  // namespace

int sbase::call_script_begin(const stouch_list& touches, bool* out) {
    return touch_script(script_begin_, out,
                        [&](const char* n) { return bridge::call_script_touch_begin(touches, this, n); });
}

int sbase::call_script_move(const stouch_list& touches, bool* out) {
    return touch_script(script_move_, out,
                        [&](const char* n) { return bridge::call_script_touch_move(touches, this, n); });
}

int sbase::call_script_canel(const stouch_list& touches, bool* out) {
    return touch_script(script_canel_, out,
                        [&](const char* n) { return bridge::call_script_touch_cancel(touches, this, n); });
}

int sbase::call_script_end(const stouch_list& touches, bool* out) {
    return touch_script(script_end_, out,
                        [&](const char* n) { return bridge::call_script_touch_end(touches, this, n); });
}

// Drag start and cancel return 1 even when no script is named, unlike drag out and drag end.
int sbase::call_script_drag_start(sbase* dragged) {
    if (!script_drag_start_.empty()) bridge::call_script_drag_start(this, dragged, script_drag_start_.c_str());
    return 1;
}

int sbase::call_script_drag_cancel(sbase* dragged) {
    if (!script_drag_cancel_.empty()) bridge::call_script_drag_cancel(this, dragged, script_drag_cancel_.c_str());
    return 1;
}

int sbase::call_script_drag_enter(sbase* dragged, const stouch_list& touches, bool* out) {
    return touch_script(script_drag_enter_, out, [&](const char* n) {
        return bridge::call_script_drag_enter(dragged, touches, this, n);
    });
}

// Returns 1 only when a script is named and it returns true.
int sbase::call_script_drag_out(sbase* dragged) {
    if (script_drag_out_.empty()) return 0;
    return bridge::call_script_drag_out(this, dragged, script_drag_out_.c_str()) ? 1 : 0;
}

int sbase::call_script_drag_end(sbase* dragged) {
    if (script_drag_end_.empty()) return 0;
    return bridge::call_script_drag_end(this, dragged, script_drag_end_.c_str()) ? 1 : 0;
}

int sbase::call_script_play_end() {
    if (script_play_end_.empty()) return 0;
    return bridge::call_script_play_end(this, script_play_end_.c_str()) ? 1 : 0;
}

// Returns 1 whenever a script is named, whatever the script itself returns.
int sbase::call_script_frame(int frame) {
    if (script_frame_.empty()) return 0;
    bridge::call_script_frame(frame, this, script_frame_.c_str());
    return 1;
}

// Paths ----------------------------------------------------------------------

sbase* sbase::find(const char* path) {
    // Splits on spaces, dots, colons and line whitespace, and looks up each part as a child of the
    // previous one; runs of separators act as one. Example: "a.b c" finds a, then b in a, then c
    // in b. A path of separators only gives null, as does any part that is not found.
    if (!path || !*path) return nullptr;
    static const char kSeparators[] = " .:\t\r\n";
    const std::string copy(path);
    sbase* current = this;
    bool any = false;
    std::size_t pos = 0;
    while (pos < copy.size()) {
        const std::size_t start = copy.find_first_not_of(kSeparators, pos);
        if (start == std::string::npos) break;
        std::size_t end = copy.find_first_of(kSeparators, start);
        if (end == std::string::npos) end = copy.size();
        const std::string part = copy.substr(start, end - start);
        current = current->find_child(part.c_str());
        any = true;
        if (!current) return nullptr;
        pos = end;
    }
    return any ? current : nullptr;
}

}  // namespace sui
