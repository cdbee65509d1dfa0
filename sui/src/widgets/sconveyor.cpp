/*
 * A conveyor moves a horizontal row of widgets across its clipped area. The row, an
 * sconveyor_view, places its widgets left to right with a gap before each but the first, and holds
 * a reference to each. The conveyor offsets the row by speed_ per 1000 time units since
 * start_time_. It either rolls the row in from the right and out to the left, or moves it back and
 * forth in loop mode. Each finished pass counts down every item's passes and drops those that
 * reach zero. An empty row then runs the conveyed script.
 */
#include "sui/widgets/sconveyor.h"

#include <algorithm>
#include <limits>

#include "clib/base/saturate.h"
#include "core/held.h"
#include "sui/data/sdata.h"
#include "sui/core/scissor.h"
#include "sui/core/script_bridge.h"
#include "sui/core/smanager.h"
#include "sui/core/widget_tree.h"

namespace sui {

// The row -----------------------------------------------------------------------

sconveyor_view::sconveyor_view(std::uint32_t type) : sbase(type) {}

sconveyor_view::~sconveyor_view() {
    std::vector<_convey_item> items;
    items.swap(items_);
    for (_convey_item& item : items) {
        // A widget a script still holds must not point back to the row.
        if (item.widget->get_parent() == this) item.widget->set_parent(nullptr, false);
        item.widget->del_ref();
    }
}

void sconveyor_view::add(sbase* widget, int gap, int passes) {
    // Never around the row (a cycle), nor deeper than a tree may go.
    if (!widget || passes == 0 || check_nesting(this, widget) != nesting::fits) return;
    widget->add_ref();
    note_nesting(this, widget);
    widget->set_parent(this, true);
    items_.push_back(_convey_item{widget, gap, passes});
    layout();
}

void sconveyor_view::list_children(std::vector<sbase*>* out) const {
    for (const _convey_item& item : items_) out->push_back(item.widget);
}

int sconveyor_view::remove(sbase* widget) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].widget != widget) continue;
        drop(i);
        layout();
        return 1;
    }
    return 0;
}

void sconveyor_view::drop(std::size_t index) {
    sbase* widget = items_[index].widget;
    items_.erase(items_.begin() + std::ptrdiff_t(index));
    if (widget->get_parent() == this) widget->set_parent(nullptr, false);
    widget->del_ref();
}

void sconveyor_view::layout() {
    int x = 0;
    bool first = true;
    for (_convey_item& item : items_) {
        // For example, widths 50 and 30 with gap 10 on the second give x 0 and 60, and a content
        // width of 90.
        if (!first) x += item.gap;
        first = false;
        item.widget->set_position(x, item.widget->get_y());
        x += item.widget->get_width();
    }
    content_width_ = x;
}

void sconveyor_view::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    auto self = clib::keep_alive(this);
    const draw_args a = child_args(x, y, alpha, scale_x, scale_y);
    push_transform();
    // A widget's draw may run a script that changes the row: the widgets are
    // held, and those that have left the row by their turn are not drawn.
    std::vector<sbase*> widgets;
    widgets.reserve(items_.size());
    for (const _convey_item& item : items_) widgets.push_back(item.widget);
    const std::vector<clib::ref_ptr<sbase>> held = hold_all(widgets);
    for (std::size_t i = 0; i < held.size(); ++i) {
        sbase* w = held[i].get();
        // Checks the same index first, then searches the whole row.
        const bool listed = (i < items_.size() && items_[i].widget == w) ||
                            std::any_of(items_.begin(), items_.end(), [w](const _convey_item& item) { return item.widget == w; });
        if (listed) w->draw(a.x, a.y, a.alpha, a.scale_x, a.scale_y, g);
    }
    pop_transform();
}

// The conveyor ------------------------------------------------------------------

sconveyor::sconveyor(std::uint32_t type) : sbase(type), view_(new sconveyor_view(sui_type_conveyor)) {
    note_nesting(this, view_);
    view_->set_parent(this, false);
}

sconveyor::~sconveyor() {
    view_->set_parent(nullptr, false);
    view_->del_ref();
}

void sconveyor::add(sbase* widget, int gap, int passes) { view_->add(widget, gap, passes); }

int sconveyor::remove(sbase* widget) { return view_->remove(widget); }

void sconveyor::set_convey_model(int model) {
    if (model == convey_model_) return;
    convey_model_ = model;
    // A new mode restarts timing from the next draw.
    start_time_ = 0;
}

void sconveyor::convey_pass() {
    std::vector<_convey_item>& items = view_->get_items();
    for (std::size_t i = 0; i < items.size();) {
        // A count of −1 never expires. After a drop the next item moves to index i, so i is not
        // advanced.
        if (items[i].passes != -1 && --items[i].passes == 0) {
            view_->drop(i);
            continue;
        }
        ++i;
    }
    if (items.empty() && !conveyed_script_.empty()) {
        auto self = clib::keep_alive(this);
        bridge::call_script_conveyed(this, conveyed_script_.c_str());
    }
}

bool sconveyor::elapsed(std::uint32_t now, std::int64_t* dist) {
    // A start_time_ of 0 means not started. The first call records the time and draws nothing.
    if (start_time_ == 0) {
        start_time_ = now;
        return false;
    }
    // In 64 bits: speed times hours of milliseconds passes 32 bits.
    *dist = std::int64_t(speed_) * std::int64_t(std::uint32_t(now - start_time_)) / 1000;
    return true;
}

void sconveyor::draw_view_at(std::int64_t x, const draw_args& a, bool gray) {
    view_->set_position(clib::saturate_cast<int>(x), 0);
    view_->draw(a.x, a.y, a.alpha, a.scale_x, a.scale_y, gray);
}

void sconveyor::draw_roll(const draw_args& a, bool gray) {
    const std::uint32_t now = smanager::get_cur_time();
    std::int64_t dist = 0;
    if (!elapsed(now, &dist)) return;
    const std::int64_t width = width_, row = view_->get_content_width();
    // For example, with width 200 and a row 150 wide, dist 0 puts the row just past the right
    // edge. At dist 350 its right end reaches 0, and beyond that the pass ends and the roll
    // restarts.
    if (dist > row + width) {
        start_time_ = now;
        convey_pass();
        view_->layout();
        dist = 0;
    }
    draw_view_at(width - dist, a, gray);
}

void sconveyor::draw_loop(const draw_args& a, bool gray) {
    std::int64_t dist = 0;
    if (!elapsed(smanager::get_cur_time(), &dist)) return;
    const std::int64_t g = std::int64_t(width_) - view_->get_content_width();
    std::int64_t x = 0;
    bool pass = false;
    if (g >= 0) {
        // Narrower than the conveyor: from the right end to the left and back.
        x = dist <= g ? g - dist : dist - g;
        pass = dist > g && dist - g > g;
    } else {
        // Wider: left until its right end shows, then back.
        x = -dist >= g ? -dist : dist + 2 * g;
        pass = -dist < g && x >= 1;
    }
    if (pass) {
        // Resetting to 0 makes the next draw start a new pass from its own time.
        start_time_ = 0;
        convey_pass();
        view_->layout();
    }
    draw_view_at(x, a, gray);
}

void sconveyor::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    // An empty row draws nothing and does not start timing.
    if (view_->get_content_width() < 1) return;
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    auto self = clib::keep_alive(this);
    const draw_args a = child_args(x, y, alpha, scale_x, scale_y);
    push_transform(false);
    {
        scissor_clip clip(window_rect_of(screen_.x, screen_.y, screen_.width, screen_.height));
        // Timing starts only on a draw whose clip is visible.
        if (clip.visible()) {
            if (convey_model_ == sui_convey_model_loop)
                draw_loop(a, g);
            else if (convey_model_ == sui_convey_model_roll)
                draw_roll(a, g);
        }
    }
    pop_transform();
}

int sconveyor::init_from_data(sdata* data) {
    if (!sbase::init_from_data(data)) return 0;
    auto* record = dynamic_cast<sdata_conveyor*>(data);
    if (!record) return 1;
    if (record->is_set(18)) speed_ = record->speed;
    if (record->is_set(19)) set_convey_model(record->value19);
    return 1;
}

}  // namespace sui
