/*
 * The UI root, a process-wide singleton. It keeps the shown root widgets in two ordered lists,
 * root and top, with top drawn after root. It also keeps the objects updated each frame, the
 * draw-only widget, and the touch, focus and drag slots. Show, hide and per-frame registration are
 * queued as operations that each hold a reference. They are applied at set points: show ops at the
 * start of draw, and update ops before and after each update pass. update also advances the UI
 * clock that effects read. draw walks the lists with every widget held, since drawing may run
 * scripts.
 */
#include "sui/core/smanager.h"

#include <algorithm>

#include "clib/base/tick.h"
#include "engine/director/director.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/math/matrix_stack.h"
#include "core/held.h"
#include "sui/animated/sanimation.h"
#include "sui/core/sbase.h"
#include "sui/texture/release_manager.h"
#include "sui/texture/stexture.h"

namespace sui {

namespace {

// Millisecond tick of the current frame, set in update, so every get_cur_time call within one
// frame sees the same value.
std::uint32_t g_ui_clock = 0;

}  // namespace

smanager& smanager::get_instance() {
    static smanager instance;
    return instance;
}

std::uint32_t smanager::get_cur_time() { return g_ui_clock; }

smanager::smanager() {
    filter_by_screen_ = false;
    filter_by_scene_ = true;
    // A program that ends without the client's ordered shutdown destroys
    // the root with the other statics, and the widgets it lets go of then
    // reach the texture registries: made first, they are destroyed after it.
    stexture_manager::get_instance();
    sui_release_manager::get_instance();
}

smanager::~smanager() { release_all(); }

void smanager::release_all() {
    release_status_labels();
    release_slot(click_ani_);
    // A dragged widget without a source was shown by drag_start, so it is hidden here.
    if (dragged_) {
        if (drag_source_)
            release_slot(drag_source_);
        else
            dragged_->hide();
        release_slot(dragged_);
    }
    release_slot(drop_target_);
    if (draw_only_) set_draw_only(nullptr);
    clear_all_script_touch_only();
    release_slot(touch_widget_);
    release_slot(focused_);
    // Releasing widgets may queue more operations: repeat until all is empty.
    while (!root_list_.empty() || !top_list_.empty() || !update_list_.empty() || !show_ops_.empty() ||
           !update_ops_.empty()) {
        // Each pass takes the lists whole, so operations queued by the releases land in fresh
        // lists and are handled by the next pass.
        std::vector<sbase*> lists;
        lists.swap(root_list_);
        lists.insert(lists.end(), top_list_.begin(), top_list_.end());
        top_list_.clear();
        std::vector<sui_object*> updates;
        updates.swap(update_list_);
        std::vector<show_op> shows;
        shows.swap(show_ops_);
        std::vector<update_op> ups;
        ups.swap(update_ops_);
        for (sbase* w : lists) {
            // Widgets with no UI parent are detached from this node before their list reference is
            // dropped.
            if (!w->get_parent()) w->setParent(nullptr);
            w->del_ref();
        }
        for (sui_object* o : updates) o->del_ref();
        // Queued operations are not applied here; only the reference each one holds is dropped.
        for (const show_op& op : shows) op.w->del_ref();
        for (const update_op& op : ups) op.obj->del_ref();
    }
    script_begin_.clear();
    script_move_.clear();
    script_cancel_.clear();
    script_end_.clear();
    capture_next_touch_ = false;
    drag_touch_ = stouch();
}

void smanager::release_status_labels() {
    for (sbase*& label : status_labels_) release_slot(label);
}

void smanager::set_version_text(const char* text) {
    // No version label exists in this client; the text has nowhere to go.
    (void)text;
}

void smanager::set_position(int x, int y) {
    x_ = x;
    y_ = y;
    // The position is kept both as integers and as the node's top-left position.
    setTopLeftPosition(engine::Point(static_cast<float>(x), static_cast<float>(y)));
}

void smanager::register_touch_delegate() {
    // Registers with the engine touch dispatcher at priority 9.
    engine::Director::sharedDirector()->getTouchDispatcher()->addStandardDelegate(this, 9);
}

void smanager::set_default_ui_path(const char* path) {
    // A null path keeps default_ui_path_ but is still passed on to the library registry.
    if (path) default_ui_path_ = path;
    set_library_default_path(path);
}

// Root lists -----------------------------------------------------------------

int smanager::show_sui(sbase* w, std::uint32_t index) {
    // Only queues the show; the widget appears when the next draw applies show ops. The op holds a
    // reference until then. index is the place in the list and is clamped at apply time.
    if (!w) return 0;
    w->add_ref();
    show_ops_.push_back({w, 0, index, false});
    return 1;
}

int smanager::show_sui_top(sbase* w, std::uint32_t index) {
    if (!w) return 0;
    w->add_ref();
    show_ops_.push_back({w, 0, index, true});
    return 0;
}

int smanager::hide_sui(sbase* w) {
    if (!w) return 0;
    w->add_ref();
    show_ops_.push_back({w, 1, 0, false});
    return 1;
}

void smanager::hide_all() {
    // Hiding runs no script (it stops the widget and queues its removal).
    const std::vector<sbase*> root = root_list_;
    const std::vector<sbase*> top = top_list_;
    for (sbase* w : root) w->hide();
    for (sbase* w : top) w->hide();
}

void smanager::set_draw_only(sbase* w) {
    // The new widget is referenced first, so passing the current draw-only widget again does not
    // drop it to zero before it is held again. A null argument ends draw-only mode.
    if (w) w->add_ref();
    if (draw_only_) {
        if (draw_only_->getParent() == this) draw_only_->setParent(nullptr);
        release_slot(draw_only_);
    }
    if (w) {
        draw_only_ = w;
        w->setParent(this);
    }
}

void smanager::apply_show_ops() {
    std::vector<show_op> ops;
    ops.swap(show_ops_);
    for (const show_op& op : ops) {
        sbase* w = op.w;
        if (op.kind == 0) {
            // Holds the widget while it is taken out of whichever list had it, so a widget that is
            // already shown moves instead of being freed.
            w->add_ref();
            if (!remove_held(root_list_, w)) remove_held(top_list_, w);
            std::vector<sbase*>& list = op.top ? top_list_ : root_list_;
            // Example: index 7 in a list of 3 inserts at the end.
            const std::size_t at = std::min<std::size_t>(list.size(), op.index);
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), w);
            w->setParent(this);
            w->start_run();
        } else if (op.kind == 1) {
            std::vector<sbase*>* list = nullptr;
            if (std::find(root_list_.begin(), root_list_.end(), w) != root_list_.end())
                list = &root_list_;
            else if (std::find(top_list_.begin(), top_list_.end(), w) != top_list_.end())
                list = &top_list_;
            if (list) {
                // stop_run is called only for a widget without a UI parent.
                if (!w->get_parent()) w->stop_run();
                remove_held(*list, w);
            }
        }
        // Drops the op's own reference; the list keeps the one taken above.
        w->del_ref();
    }
}

// Per-frame objects ----------------------------------------------------------

void smanager::register_update(sui_object* obj) {
    // Queued with a reference of its own; apply_update_ops adds the object to the update list.
    if (!obj) return;
    obj->add_ref();
    update_ops_.push_back({0, obj});
}

void smanager::unregister_update(sui_object* obj) {
    if (!obj) return;
    obj->add_ref();
    update_ops_.push_back({1, obj});
}

bool smanager::is_updating(const sui_object* obj) const {
    // Reflects only the applied list, not operations still queued.
    return std::find(update_list_.begin(), update_list_.end(), obj) != update_list_.end();
}

void smanager::apply_update_ops() {
    std::vector<update_op> ops;
    ops.swap(update_ops_);
    // Kind 0 adds an object once and ignores duplicates, taking a list reference; kind 1 removes
    // it and drops that reference. Each op's own reference is dropped at the end.
    for (const update_op& op : ops) {
        auto it = std::find(update_list_.begin(), update_list_.end(), op.obj);
        if (op.kind == 1) {
            if (it != update_list_.end()) {
                update_list_.erase(it);
                op.obj->del_ref();
            }
        } else if (op.kind == 0) {
            if (it == update_list_.end()) {
                op.obj->add_ref();
                update_list_.push_back(op.obj);
            }
        }
        op.obj->del_ref();
    }
}

void smanager::update(std::uint32_t ms) {
    // Unused libraries are released and the clock is set before anything updates. Ops queued
    // during the pass are applied right after it.
    release_unused_libraries();
    g_ui_clock = static_cast<std::uint32_t>(clib::get_tick());
    apply_update_ops();
    // Removals during the loop are only queued; each object is held while
    // it updates all the same, as its update may run scripts.
    for (const clib::ref_ptr<sui_object>& o : hold_all(update_list_)) o->update(ms);
    apply_update_ops();
}

// Draw pass ------------------------------------------------------------------

void smanager::draw_from_node() {
    const draw_args a = sbase::node_parent_args(this);
    // When drawn from the engine node, the parent's position, alpha and scale are passed on.
    draw(a.x, a.y, a.alpha, a.scale_x, a.scale_y, enable_gray_);
}

void smanager::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    // Queued shows are applied first, so a widget shown since the last frame appears in this draw.
    apply_show_ops();
    engine::matrixStackPushMatrix();
    const engine::Point& tl = getTopLeftPosition();
    if (getParent())
        updateTopLeftLayout();
    else
        setPosition(engine::Point(tl.x, -tl.y));
    transform();
    if (scale_x_ != 1.0f || scale_y_ != 1.0f) engine::matrixStackScalef(scale_x_, scale_y_, 1.0f);
    // Child origin: a top-left x of 10 at parent scale 2 with x 5 gives 25.
    const float cx = tl.x * scale_x + x;
    const float cy = tl.y * scale_y + y;
    // The root's own alpha factor is multiplied by the parent's alpha.
    const float ca = alpha_factor() * alpha;
    const float csx = scale_x_ * scale_x;
    const float csy = scale_y_ * scale_y;
    // A draw may run scripts: the widget drawn is held, as a script may
    // replace the draw-only widget and let go of the old one. Shows and
    // hides are queued, so the lists stay as they are during the walk.
    if (draw_only_) {
        const clib::ref_ptr<sbase> only = clib::ref_ptr<sbase>::share(draw_only_);
        only->draw(cx, cy, ca, csx, csy, gray);
    } else {
        // Root widgets are drawn before top widgets, so top widgets paint over them.
        for (const std::vector<sbase*>* list : {&root_list_, &top_list_})
            for (const clib::ref_ptr<sbase>& w : hold_all(*list)) w->draw(cx, cy, ca, csx, csy, gray);
    }
    engine::matrixStackPopMatrix();
}

// Scripts and policy ---------------------------------------------------------

void smanager::set_event_script(const char* begin, const char* move, const char* cancel, const char* end) {
    // A null argument leaves that script unchanged.
    if (begin) script_begin_ = begin;
    if (move) script_move_ = move;
    if (cancel) script_cancel_ = cancel;
    if (end) script_end_ = end;
}

void smanager::set_script_touch_only(sabstract* w) {
    if (!w) return;
    // Adding a widget again moves it to the end without taking a second reference.
    remove_held(touch_only_, w);
    w->add_ref();
    touch_only_.push_back(w);
}

void smanager::clear_script_touch_only(sabstract* w) {
    if (w) remove_held(touch_only_, w);
}

void smanager::clear_all_script_touch_only() {
    std::vector<sabstract*> all;
    all.swap(touch_only_);
    for (sabstract* w : all) w->del_ref();
}

// hold_slot swaps the held reference.
void smanager::set_focus_textbox(sbase* w) { hold_slot(focused_, w); }

}  // namespace sui
