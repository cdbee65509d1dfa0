/*
 * Shows a window of its listed items side by side. update_flop takes up to show_count_ items from
 * first_index_ on and gives each a sort key by mode_. It scales each item by its key's distance
 * from a reference key, places it to the right of the one before, and then sorts the window by key
 * for drawing. Setters and list changes set is_dirty_, and draw_items calls update_flop to rebuild
 * the window before drawing. items_ and shown_ each hold their own reference to an item, and a
 * horizontal drag of the tracked touch moves first_index_ by one item per flip length.
 */
#include "sui/widgets/sflop.h"

#include <algorithm>
#include <cmath>

#include "clib/base/saturate.h"
#include "core/held.h"
#include "sui/core/widget_tree.h"
#include "sui/data/sdata.h"

namespace sui {

sflop::sflop(std::uint32_t type) : scomponent(type, true) {}

// Both lists are emptied first, the window through clear_shown and the items by a swap, so a call
// back into the flop during the loop finds empty lists.
sflop::~sflop() {
    clear_shown();
    std::vector<sbase*> items;
    items.swap(items_);
    for (sbase* w : items) {
        // An item a script still holds must not point back to the flop.
        if (w->get_parent() == this) {
            w->remove_parent();
            // The second parent link is cleared only when it still names the flop.
            if (w->getParent() == this) w->setParent(nullptr);
        }
        // Gives back the reference taken by insert.
        w->del_ref();
    }
}

// Items ----------------------------------------------------------------------

void sflop::list_children(std::vector<sbase*>* out) const {
    // Component children come first, then every listed item, then the current window; a shown item
    // is in both lists, so it appears twice.
    scomponent::list_children(out);
    out->insert(out->end(), items_.begin(), items_.end());
    out->insert(out->end(), shown_.begin(), shown_.end());
}

int sflop::insert(sbase* item) { return insert(item, std::uint32_t(items_.size())); }

// Returns 1 when the item is listed and 0 when it is refused; an index at or past the end appends.
int sflop::insert(sbase* item, std::uint32_t index) {
    // Never around the flop (a cycle), nor deeper than a tree may go.
    if (!item || check_nesting(this, item) != nesting::fits) return 0;
    item->add_ref();
    note_nesting(this, item);
    if (index >= items_.size())
        items_.push_back(item);
    else
        items_.insert(items_.begin() + index, item);
    is_dirty_ = true;
    return 1;
}

void sflop::clear_shown() {
    std::vector<sbase*> shown;
    shown.swap(shown_);
    for (sbase* w : shown) {
        w->stop_run();
        w->del_ref();
    }
}

void sflop::leave_shown(sbase* item) {
    // Only an item in the window is stopped and released; for any other item nothing happens.
    auto it = std::find(shown_.begin(), shown_.end(), item);
    if (it == shown_.end()) return;
    shown_.erase(it);
    item->stop_run();
    item->del_ref();
}

void sflop::drop_item(std::size_t index) {
    sbase* item = items_[index];
    // Keeps the item alive to the end of this method, although both the window's reference and the
    // list's reference are given back below.
    clib::ref_ptr<sbase> hold = clib::ref_ptr<sbase>::share(item);
    leave_shown(item);
    items_.erase(items_.begin() + std::ptrdiff_t(index));
    if (item->get_parent() == this) {
        item->remove_parent();
        if (item->getParent() == this) item->setParent(nullptr);
    }
    // A touch being routed to the removed item is dropped.
    if (get_touch_child() == item) set_touch_child(nullptr);
    item->del_ref();
    is_dirty_ = true;
}

int sflop::remove(sbase* item) {
    // Returns 1 for a null item or a removal, and 0 when the item was not listed.
    if (!item) return 1;
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) {
        // Not listed, but perhaps still shown from before (the window is
        // rebuilt lazily).
        leave_shown(item);
        return 0;
    }
    drop_item(std::size_t(it - items_.begin()));
    return 1;
}

int sflop::remove(std::uint32_t index) {
    // An index past the end is ignored but still reports 1.
    if (index >= items_.size()) return 1;
    drop_item(index);
    return 1;
}

int sflop::remove_all() {
    // The window goes first; items are then dropped from the back, so no erase shifts the rest.
    clear_shown();
    while (!items_.empty()) drop_item(items_.size() - 1);
    is_dirty_ = true;
    return 1;
}

void sflop::remove_child(sbase* child) {
    // Beside the base removal, a listed item is also taken off the list, which frees its window
    // slot and its reference.
    scomponent::remove_child(child);
    if (child && std::find(items_.begin(), items_.end(), child) != items_.end()) remove(child);
}

void sflop::set_first_index(int index) {
    // Setters mark the window dirty only on a real change, so setting the same value costs no
    // rebuild.
    if (index == first_index_) return;
    first_index_ = index;
    is_dirty_ = true;
}

void sflop::set_show_count(int count) {
    if (count == show_count_) return;
    show_count_ = count;
    is_dirty_ = true;
}

void sflop::set_mode(int mode) {
    if (mode == mode_) return;
    mode_ = mode;
    is_dirty_ = true;
}

// Layout ---------------------------------------------------------------------

void sflop::update_flop() {
    if (!is_dirty_) return;
    // Keeps the flop alive while items are stopped and started.
    auto self = clib::keep_alive(this);
    clear_shown();
    // Cleared before the rebuild, so a change made by a script during it marks the window dirty
    // again for the next draw.
    is_dirty_ = false;

    // The window, with a sort key per item by mode.
    std::vector<std::int64_t> keys;
    // Half of show_count_ rounded up: 5 gives 3 and 4 gives 2.
    const int half = (show_count_ + 1) / 2;
    // The start of the walk for modes 3 and 4; modes 1 and 2 count from the item's place in the
    // window, and any other mode gives every item key 1.
    std::int64_t key = mode_ == 4 ? 0 : 1;
    int place = 1;
    // A negative first index (from a file) starts at the first item.
    for (std::size_t i = std::size_t(std::max(first_index_, 0));
         i < items_.size() && int(shown_.size()) < show_count_; ++i) {
        sbase* item = items_[i];
        if (!item) continue;
        item->add_ref();
        shown_.push_back(item);
        const int c = int(shown_.size());
        switch (mode_) {
        // Mode 1 gives keys 2, 3, 4 and so on, so the last item has the largest key.
        case 1: keys.push_back(c + 1); break;
        // Mode 2 with show_count_ 3 gives keys 3, 2, 1.
        case 2: keys.push_back(std::int64_t(show_count_) + 1 - c); break;
        // With show_count_ 5 (half 3), mode 3 gives keys 1, 2, 1, 0, -1 and mode 4 gives 0, -1, 0,
        // 1, 2.
        case 3:
        case 4: {
            keys.push_back(key);
            // The turn: after the place counter reaches half the show count.
            ++place;
            const int rising = mode_ == 3 ? 1 : -1;
            key += place < half ? rising : -rising;
            break;
        }
        default: keys.push_back(1); break;
        }
    }
    std::int64_t reference = 1;
    // Mode 2 and modes outside 1 to 4 keep reference 1; the others take the largest key, so the
    // item holding it gets distance 0 and full scale.
    if (mode_ >= 1 && mode_ <= 4 && mode_ != 2 && !keys.empty())
        reference = *std::max_element(keys.begin(), keys.end());

    // Starting an item may run a script that changes the flop: the window
    // is held, and items that have left it by their turn are not placed.
    const std::vector<clib::ref_ptr<sbase>> window = hold_all(shown_);
    // Saturated: the spacing and the scales come from scripts and files.
    std::int64_t x = 0;
    for (std::size_t i = 0; i < window.size(); ++i) {
        sbase* item = window[i].get();
        if (!still_listed(shown_, i, item)) continue;
        item->setSortKey(keys[i]);
        item->set_parent(this, true);
        // Mode 1 with three items has keys 2, 3, 4, reference 4 and distances 2, 1, 0, so
        // interval_scale_x_ 0.1 gives scales 0.8, 0.9 and 1. In mode 2 the distances are zero or
        // negative, so items grow above 1.
        const float d = float(reference - keys[i]);
        const float sx = 1.0f - interval_scale_x_ * d;
        const float sy = 1.0f - interval_scale_y_ * d;
        item->set_scale(sx, sy);
        // Moves the item down by half the height its scale removes: height 100 at sy 0.8 gives y
        // 10.
        item->set_position(clib::saturate_cast<int>(x),
                           clib::saturate_int(float(item->get_height()) * (1.0f - sy) * 0.5f));
        item->start_run();
        // The next item starts after this one's unscaled width plus the spacing.
        x += std::int64_t{item->get_width()} + interval_x_;
    }
    // Drawing follows the keys, lowest first, so the largest key is drawn on top; the sort is
    // stable, so equal keys keep window order.
    std::stable_sort(shown_.begin(), shown_.end(),
                     [](const sbase* a, const sbase* b) { return a->getSortKey() < b->getSortKey(); });
}

// Drawing --------------------------------------------------------------------

void sflop::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    auto self = clib::keep_alive(this);
    const draw_args args = child_args(x, y, alpha, scale_x, scale_y);
    push_transform();
    // The component's own children are drawn first, so the items lie over them.
    draw_children(args, g);
    draw_items(args, g);
    pop_transform();
}

void sflop::draw_items(const draw_args& a, bool gray) {
    // Rebuilds the window if anything marked it dirty since the last draw.
    update_flop();
    // An item's draw may run a script that changes the flop.
    for_each_held(shown_, [&](sbase* w) { w->draw(a.x, a.y, a.alpha, a.scale_x, a.scale_y, gray); });
}

// Touches --------------------------------------------------------------------

void sflop::reset_drag() {
    drag_sum_ = 0.0f;
    touch_id_ = 0;
    touch_x_ = touch_y_ = touch_pre_x_ = touch_pre_y_ = 0.0f;
    touch_flag_ = true;
}

bool sflop::page_by_drag(const stouch_list& touches) {
    if (is_locked_) return false;
    for (const stouch& t : touches) {
        if (t.id != touch_id_) continue;
        // Only the tracked touch counts; its horizontal movement since its last event adds to
        // drag_sum_.
        drag_sum_ += t.cur_x - touch_x_;
        touch_pre_x_ = touch_x_;
        touch_pre_y_ = touch_y_;
        touch_x_ = t.cur_x;
        touch_y_ = t.cur_y;
        touch_flag_ = t.flag != 0;
        break;
    }
    // No length (or a negative one) would page to the end at once.
    const float flip = flip_length_ > 0.0f ? flip_length_ : default_flip_length;
    bool flipped = false;
    // Each flip length of drag moves first_index_ by one and takes that length off the sum. With
    // flip 100, a sum of -250 from index 5 ends at index 3 with -50, and a sum of 250 from index 0
    // ends at index 2 with 50. The index stops at 0 and at the last item, and whatever is left of
    // the sum stays.
    if (drag_sum_ <= 0.0f) {
        while (std::fabs(drag_sum_) > flip && first_index_ > 0) {
            --first_index_;
            drag_sum_ += flip;
            is_dirty_ = true;
            flipped = true;
        }
    } else if (drag_sum_ > flip) {
        while (drag_sum_ > flip && first_index_ < int(items_.size()) - 1) {
            ++first_index_;
            drag_sum_ -= flip;
            is_dirty_ = true;
            flipped = true;
        }
    }
    // True only when the index moved.
    return flipped;
}

bool sflop::on_touch_begin(const stouch_list& touches) {
    if (!hit_test_touches(touches)) return false;
    auto self = clib::keep_alive(this);
    reset_drag();
    // When begin_script_takes reports true, the touch is not tracked for dragging and no child is
    // chosen.
    if (begin_script_takes(touches)) return true;
    if (!touches.empty()) {
        // Only the first touch of the list is tracked for dragging.
        touch_id_ = touches.front().id;
        touch_x_ = touch_pre_x_ = touches.front().cur_x;
        touch_y_ = touch_pre_y_ = touches.front().cur_y;
    }
    renew_touch_child(touches);
    return true;
}

bool sflop::on_touch_move(const stouch_list& touches) {
    return hit_test_touches(touches) && scomponent::on_touch_move(touches);
}

bool sflop::drag_content(const stouch_list& touches) {
    if (!page_by_drag(touches)) return false;
    // Once the drag has paged, the child that had the touch loses it.
    cancel_touch_child(touches);
    return true;
}

bool sflop::on_touch_cancel(const stouch_list& touches) {
    auto self = clib::keep_alive(this);
    cancel_script_result(touches);
    cancel_touch_child(touches);
    reset_drag();
    return true;
}

bool sflop::on_touch_end(const stouch_list& touches) {
    // A touch ending outside the flop is handled as a cancel.
    if (!hit_test_touches(touches)) return on_touch_cancel(touches);
    auto self = clib::keep_alive(this);
    return end_touch_child(touches);
}

// Building -------------------------------------------------------------------

int sflop::init_from_data(sdata* data) {
    // Returns 0 when the base fails, and 1 when the record is not a flop record, with only the
    // base properties applied.
    if (!scomponent::init_from_data(data)) return 0;
    auto* record = dynamic_cast<sdata_flop*>(data);
    if (!record) return 1;
    if (record->is_set(18)) first_index_ = record->flop_a;
    if (record->is_set(19)) show_count_ = record->flop_b;
    if (record->is_set(20)) interval_x_ = record->flop_c;
    if (record->is_set(21)) interval_y_ = record->flop_d;
    if (record->is_set(22)) interval_scale_x_ = record->flop_e;
    if (record->is_set(23)) interval_scale_y_ = record->flop_f;
    if (record->is_set(24)) mode_ = int(record->value24);
    if (record->is_set(25)) is_locked_ = record->value25 != 0;
    if (record->is_set(26)) flip_length_ = record->value26;
    // The window is rebuilt at the next draw whichever fields were set.
    is_dirty_ = true;
    return 1;
}

}  // namespace sui
