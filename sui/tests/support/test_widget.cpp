/*
 * Provides a solid-colour widget that holds its children by reference count. add_child takes a
 * reference and makes this widget the child's parent; remove_child and the destructor detach the
 * child and drop that reference. draw fills the widget's rectangle with rgb times the draw alpha,
 * then draws each child inside the same transform. The draws, starts, stops and last_gray members
 * let tests see what the engine called. clip_widget runs the same draw inside a scissor set to its
 * screen box.
 */
#include "test_widget.h"

#include <algorithm>
#include <cstring>

#include "engine/draw/primitives.h"
#include "sui/core/scissor.h"
#include "sui/core/widget_tree.h"

namespace sui_test {

test_widget* test_widget::make(int width, int height, std::array<int, 3> rgb, std::uint32_t type) {
    // The size is set before the colour; the widget comes back holding the reference it was
    // created with.
    test_widget* w = new test_widget(type);
    w->set_width_height(width, height);
    w->rgb = rgb;
    return w;
}

test_widget::~test_widget() {
    for (sui::sbase* c : children_) {
        // Each child is detached both ways before its reference is dropped, so a child still held
        // elsewhere keeps no pointer to this widget.
        c->remove_parent();
        c->setParent(nullptr);
        c->del_ref();
    }
}

void test_widget::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    bool g = false;
    // When begin_draw refuses, nothing is drawn or counted. It writes the effective gray flag into
    // g, and the children get g rather than the caller's gray.
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    ++draws;
    last_gray = g;
    push_transform();
    const float u = draw_unit();
    // The size is in widget units times draw_unit; for example, width 10 at unit 2 is 20. The quad
    // runs from the top-left corner downward along negative y.
    const float w = static_cast<float>(width_) * u, h = static_cast<float>(height_) * u;
    const engine::Point quad[4] = {engine::Point(0, 0), engine::Point(w, 0), engine::Point(w, -h),
                                   engine::Point(0, -h)};
    const float a = get_draw_alpha();
    // The colour is premultiplied by alpha: rgb {255, 0, 0} at alpha 0.5 is drawn as (0.5, 0, 0,
    // 0.5).
    engine::drawSolidPoly(quad, 4, rgb[0] / 255.0f * a, rgb[1] / 255.0f * a, rgb[2] / 255.0f * a, a, nullptr);
    const sui::draw_args c = child_args(x, y, alpha, scale_x, scale_y);
    // Children are drawn before pop_transform, so they inherit this widget's transform.
    for (sui::sbase* child : children_) child->draw(c.x, c.y, c.alpha, c.scale_x, c.scale_y, g);
    pop_transform();
}

void clip_widget::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    sui::sbase::draw(x, y, alpha, scale_x, scale_y, gray);
    // The base draw runs first, then the scissor is built from screen_ in window coordinates. The
    // clip object lives only until this method returns. When the box is not visible, nothing else
    // is drawn and draws is not counted.
    sui::scissor_clip clip(sui::window_rect_of(screen_.x, screen_.y, screen_.width, screen_.height));
    if (clip.visible()) test_widget::draw(x, y, alpha, scale_x, scale_y, gray);
}

sui::sbase* test_widget::find_child(const char* name) {
    // A null or empty name finds nothing; otherwise the first child with exactly that name is
    // returned.
    if (!name || !*name) return nullptr;
    for (sui::sbase* c : children_)
        if (std::strcmp(c->get_name(), name) == 0) return c;
    return nullptr;
}

void test_widget::remove_child(sui::sbase* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    // A widget that is not a child is ignored, and only its first occurrence is removed.
    if (it == children_.end()) return;
    children_.erase(it);
    child->remove_parent();
    child->setParent(nullptr);
    child->del_ref();
}

bool test_widget::start_run() {
    // These always report success; they only count the calls.
    ++starts;
    return true;
}

bool test_widget::stop_run() {
    ++stops;
    return true;
}

void test_widget::add_child(sui::sbase* child) {
    // The reference is taken first, so the child stays alive through the parent calls. Adding the
    // same child twice appends it twice and takes two references.
    child->add_ref();
    sui::note_nesting(this, child);
    child->set_parent(this, true);
    children_.push_back(child);
}

}  // namespace sui_test
