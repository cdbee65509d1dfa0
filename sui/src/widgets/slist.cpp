// The list's items, layout and pages.
#include "sui/widgets/slist.h"

#include <algorithm>
#include <cstdlib>

#include "clib/base/saturate.h"
#include "core/held.h"
#include "sui/core/widget_tree.h"
#include "sui/widgets/sui_indicate.h"

namespace sui {

slist::slist(std::uint32_t type) : scomponent(type, true) {}

// items_ is emptied by the swap first, so anything called while the items are released sees an
// empty list.
slist::~slist() {
    std::vector<sbase*> items;
    items.swap(items_);
    for (sbase* w : items) {
        // Items that outlive the list (a script holds them) must not point
        // back to it.
        if (w->get_parent() == this) {
            w->remove_parent();
            // There are two parent links; each is cleared only while it still points to this list.
            if (w->getParent() == this) w->setParent(nullptr);
        }
        // Drops the reference that add_at_end or add_at took.
        w->del_ref();
    }
    for (sui_indicate*& ind : indicators_) {
        if (ind && ind->get_widget() && ind->get_widget()->get_parent() == this) {
            sbase* w = ind->get_widget();
            w->remove_parent();
            if (w->getParent() == this) w->setParent(nullptr);
        }
        release_slot(ind);
    }
}

// Items ----------------------------------------------------------------------

void slist::raise_maxima(const sbase* item) {
    // The maxima only grow here; remove_at recomputes them from the remaining items.
    max_item_width_ = std::max(max_item_width_, item->get_width());
    max_item_height_ = std::max(max_item_height_, item->get_height());
}

void slist::recompute_maxima() {
    max_item_width_ = 0;
    max_item_height_ = 0;
    for (const sbase* w : items_) raise_maxima(w);
}

void slist::provisional_position(sbase* item, int index) {
    // The position is index times the largest item size, widened and then saturated; for example,
    // index 3 with a largest height of 40 gives y 120. The next child_layout replaces it.
    if (direction_style_ == sui_direction_vert)
        item->set_position(0, clib::saturate_cast<int>(static_cast<long long>(index) * max_item_height_));
    else
        item->set_position(clib::saturate_cast<int>(static_cast<long long>(index) * max_item_width_), 0);
}

int slist::add_at_end(sbase* item) {
    // Never around the list (a cycle), nor deeper than a tree may go.
    if (!item || check_nesting(this, item) != nesting::fits) return 0;
    // The list holds one reference per entry; remove_at, remove_all and the destructor release it.
    item->add_ref();
    note_nesting(this, item);
    item->set_parent(this, true);
    items_.push_back(item);
    raise_maxima(item);
    is_layout_dirty_ = true;
    provisional_position(item, static_cast<int>(items_.size()) - 1);
    return 1;
}

int slist::add_at(sbase* item, int index) {
    if (!item || check_nesting(this, item) != nesting::fits) return 0;
    // This runs before the index check; add_at_end raises the maxima again, which changes nothing
    // because they are maxima.
    raise_maxima(item);
    // An out-of-range index, including a negative one, appends instead.
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return add_at_end(item);
    item->add_ref();
    note_nesting(this, item);
    item->set_parent(this, true);
    // Taking the item from another parent may not change this list, but
    // keep the index within it anyway.
    const std::size_t at = std::min(static_cast<std::size_t>(index), items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), item);
    is_layout_dirty_ = true;
    provisional_position(item, static_cast<int>(at));
    return 1;
}

sbase* slist::get_at(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < items_.size() ? items_[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

int slist::remove_at(int index) {
    sbase* w = get_at(index);
    if (!w) return 0;
    // The entry leaves items_ before the parent is cleared, and del_ref comes last because it may
    // be the release that ends w.
    items_.erase(items_.begin() + index);
    w->set_parent(nullptr, false);
    w->del_ref();
    is_layout_dirty_ = true;
    // Recomputed because the removed item may have been the widest or the tallest.
    recompute_maxima();
    return 1;
}

int slist::remove(sbase* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    // Removes only the first matching entry.
    return it == items_.end() ? 0 : remove_at(static_cast<int>(it - items_.begin()));
}

int slist::remove(std::uint32_t id) {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->get_id() == id) return remove_at(static_cast<int>(i));
    return 0;
}

int slist::remove_all() {
    std::vector<sbase*> items;
    items.swap(items_);
    // Same swap-first pattern as the destructor; the result is always 1.
    for (sbase* w : items) {
        w->set_parent(nullptr, false);
        w->del_ref();
    }
    max_item_width_ = 0;
    max_item_height_ = 0;
    is_layout_dirty_ = true;
    return 1;
}

void slist::list_children(std::vector<sbase*>* out) const {
    // Order: base children, then items in list order, then indicator widgets.
    scomponent::list_children(out);
    out->insert(out->end(), items_.begin(), items_.end());
    for (const sui_indicate* ind : indicators_)
        if (sbase* w = ind ? ind->get_widget() : nullptr) out->push_back(w);
}

void slist::remove_child(sbase* child) {
    if (child && std::find(items_.begin(), items_.end(), child) != items_.end()) {
        // The hold keeps the child alive while each remove drops one list reference; the loop ends
        // once no duplicate entry is left.
        clib::ref_ptr<sbase> hold = clib::ref_ptr<sbase>::share(child);
        while (remove(child)) {
        }
        // The touch and drag links are cleared only after the child is out of items_.
        if (touch_child_ == child) set_touch_child(nullptr);
        if (drag_child_ == child) release_drag_child();
        return;
    }
    // A widget that is not an item goes to the base.
    scomponent::remove_child(child);
}

void slist::set_offset(int x, int y) {
    // The offsets are the gaps between items, used by child_layout and page_step.
    if (x == gap_x_ && y == gap_y_) return;
    gap_x_ = x;
    gap_y_ = y;
    is_layout_dirty_ = true;
}

void slist::set_direction_style(int style) {
    if (style == direction_style_) return;
    direction_style_ = style;
    is_layout_dirty_ = true;
    // Unlike set_offset, a direction change lays the items out at once.
    child_layout();
}

void slist::set_width_height(int width, int height) {
    scomponent::set_width_height(width, height);
    is_layout_dirty_ = true;
}

sui_indicate* slist::get_indicator(int index) const {
    // Out-of-range indices give null.
    return index >= 0 && index < indicator_count ? indicators_[index] : nullptr;
}

bool slist::start_run() {
    // The list is kept alive while item scripts run during start_run.
    auto self = clib::keep_alive(this);
    scomponent::start_run();
    for_each_held(items_, [](sbase* w) { w->start_run(); });
    return true;
}

bool slist::stop_run() {
    scomponent::stop_run();
    // Stopping runs no script.
    const std::vector<sbase*> items = items_;
    for (sbase* w : items) w->stop_run();
    return true;
}

// Layout ---------------------------------------------------------------------

bool slist::is_visible(int x, int y, int w, int h, int width, int height) {
    // Summed in long long so that coordinates near INT_MAX cannot overflow.
    const long long right = static_cast<long long>(x) + w;
    const long long bottom = static_cast<long long>(y) + h;
    // Example: x -10 with w 30 gives right 20, so the item is visible. With both coordinates
    // negative, either edge past 0 suffices. For non-negative coordinates, only the top-left
    // corner is checked against the size.
    if (x < 0 && y < 0) return right > 0 || bottom > 0;
    if (x < 0) return right > 0;
    if (y < 0) return bottom > 0;
    return x < width && y < height;
}

// Whether an item placed at (x, y) may stick out of the list. Item
// positions are in the list's own space, so the list's rectangle there is
// (0, 0, width, height).
void slist::clip_test(int x, int y) {
    // Only sets is_clip_; nothing here clears it, and apply_drag does.
    if (x < 0 || y < 0 || static_cast<long long>(x) + max_item_width_ > width_ ||
        static_cast<long long>(y) + max_item_height_ > height_)
        is_clip_ = true;
}

void slist::show_item(sbase* item, bool shown) {
    item->set_shown_flag(shown);
    // Showing starts the item; hiding does not stop it.
    if (shown) item->start_run();
}

void slist::child_layout() {
    // The plain list never clears the flag, so it returns early only until something marks the
    // layout dirty again.
    if (!is_layout_dirty_) return;
    auto self = clib::keep_alive(this);
    update_display_offset();
    content_width = 0;
    content_height = 0;
    // Items start at the display offset; a list scrolled by -100 places its first item at -100.
    const int dx = display_offset_x, dy = display_offset_y;
    long long x = dx, y = dy;
    const bool vertical = direction_style_ == sui_direction_vert;
    // Showing an item starts it, which may run a script that changes the
    // items: those that leave meanwhile are not placed, and a shown item is
    // held while it starts.
    for_each_listed(items_, [&](sbase* w) {
        const int ix = clib::saturate_cast<int>(x), iy = clib::saturate_cast<int>(y);
        w->set_position(ix, iy);
        const bool visible = is_visible(ix, iy, w->get_width(), w->get_height(), width_, height_);
        clib::ref_ptr<sbase> hold;
        if (visible) {
            hold = clib::ref_ptr<sbase>::share(w);
            clip_test(ix, iy);
        }
        show_item(w, visible);
        if (vertical) {
            content_width = std::max(content_width, w->get_width());
            // Advances by the item's real size plus the gap. Example: heights 40 and 60 with gap 5
            // place the items at 0 and 45 and end at y 110.
            y += static_cast<long long>(w->get_height()) + gap_y_;
        } else {
            content_height = std::max(content_height, w->get_height());
            x += static_cast<long long>(w->get_width()) + gap_x_;
        }
    });
    // The extent includes the trailing gap, which gives 110 in the example above.
    if (vertical)
        content_height = clib::saturate_cast<int>(y - dy);
    else
        content_width = clib::saturate_cast<int>(x - dx);
    // The layout stays dirty: items are placed again on every draw, so that
    // items that change size are picked up.
}

// Pages ----------------------------------------------------------------------

long long slist::page_step() const {
    // One page step is one cell: the largest item along the scroll axis plus its gap.
    return scrolls_vertically() ? static_cast<long long>(gap_y_) + max_item_height_
                                : static_cast<long long>(gap_x_) + max_item_width_;
}

int slist::page_of_display() {
    child_layout();
    const long long o = display_along();
    // A positive offset, which is a pull before the start, counts as page 1.
    if (o > 0) return 1;
    const long long span = static_cast<long long>(page_multiplier()) * page_step();
    // No items or sizes of 0: everything is on the first page.
    if (span == 0) return 1;
    // Any partial step counts as the next page. Example: span 300 with o -450 gives 1 + 1 = 2, and
    // the remainder -150 makes it 3; o -300 gives 2.
    long long page = std::llabs(o / span) + 1;
    if (o % span != 0) ++page;
    return clib::saturate_cast<int>(page);
}

// Without a page size, the plain list is always on page 1.
int slist::get_cur_page() { return page_size_ == 0 ? 1 : page_of_display(); }

int slist::page_offset_along(int page) {
    const long long per = items_per_page();
    const long long count = static_cast<long long>(items_.size());
    // An empty list still has its first page.
    const long long pages = std::max<long long>(1, (count + per - 1) / per);
    if (page > pages)
        cur_page_ = clib::saturate_cast<int>(pages);
    else if (page < 1)
        cur_page_ = 1;
    else
        cur_page_ = page;
    // Lays out once if nothing has been measured yet.
    if (content_width == 0 && content_height == 0) child_layout();
    is_layout_dirty_ = true;
    // Example: multiplier 2, step 50 and page 3 give 2 × (1 - 3) × 50 = -200; page 1 gives 0.
    return clib::saturate_cast<int>(static_cast<long long>(page_multiplier()) * (1 - static_cast<long long>(cur_page_)) * page_step());
}

int slist::get_page_offset(int page, int* x, int* y) {
    int along = 0;
    if (page_size_ == 0)
        cur_page_ = 1;  // no pages: everything is on the first
    else
        along = page_offset_along(page);
    // Only the scroll axis gets the offset; the other axis is 0.
    if (x) *x = scrolls_vertically() ? 0 : along;
    if (y) *y = scrolls_vertically() ? along : 0;
    return 1;
}

void slist::set_cur_page(int page) {
    if (page_size_ == 0) return;
    int x = 0, y = 0;
    get_page_offset(page, &x, &y);
    // The offset jumps with no animation, and the cross axis is reset.
    real_distance = scrolls_vertically() ? y : x;
    display_across() = 0;
    is_layout_dirty_ = true;
}

bool slist::page_target(int page, int* to) {
    int x = 0, y = 0;
    if (!get_page_offset(page, &x, &y)) return false;
    *to = scrolls_vertically() ? y : x;
    return true;
}

void slist::move_page_effect(int page, unsigned int time) {
    // Laid out first so that display_along() is current; the svt, sva and sat variants do not do
    // this.
    child_layout();
    int to = 0;
    if (!page_target(page, &to)) return;
    move_effect(display_along(), to, time);
    display_across() = 0;
}

void slist::move_page_svt(int page, float velocity, unsigned int time) {
    int to = 0;
    if (!page_target(page, &to)) return;
    move_svt(display_along(), to, velocity, time);
    display_across() = 0;
}

void slist::move_page_sva(int page, float velocity, float acceleration) {
    int to = 0;
    if (!page_target(page, &to)) return;
    move_sva(display_along(), to, velocity, acceleration);
    display_across() = 0;
}

void slist::move_page_sat(int page, float acceleration, unsigned int time) {
    int to = 0;
    if (!page_target(page, &to)) return;
    move_sat(display_along(), to, acceleration, time);
    display_across() = 0;
}

// List view ------------------------------------------------------------------

slistview::slistview() : slist(sui_type_listview) {}

// 0 when there is no grid.
int slistview::items_per_page() const { return has_grid() ? rows_ * columns_ : 0; }

int slistview::page_multiplier() const {
    if (!has_grid()) return 0;
    // Rows when scrolling vertically, columns otherwise.
    return scrolls_vertically() ? rows_ : columns_;
}

void slistview::provisional_position(sbase* item, int index) {
    // Without rows and columns there is no grid to place the item in.
    if (!has_grid()) {
        item->set_position(0, 0);
        return;
    }
    // Row-major: with 3 columns, index 4 goes to column 1, row 1.
    const long long column = index % columns_, row = index / columns_;
    item->set_position(clib::saturate_cast<int>(column * max_item_width_), clib::saturate_cast<int>(row * max_item_height_));
}

void slistview::child_layout() {
    if (!is_layout_dirty_) return;
    auto self = clib::keep_alive(this);
    // Cleared first: a script run while the items start may change them and
    // mark the layout dirty again.
    is_layout_dirty_ = false;
    update_display_offset();
    content_width = 0;
    content_height = 0;
    if (!has_grid()) {
        // No grid: nothing is placed and nothing is shown.
        for (sbase* w : items_) w->set_shown_flag(false);
        return;
    }
    const long long dx = display_offset_x, dy = display_offset_y;
    // The grid as it is now: a script may change it during the walk.
    const long long rows = rows_, columns = columns_;
    const long long per_page = rows * columns;
    const long long cell_w = static_cast<long long>(max_item_width_) + gap_x_;
    const long long cell_h = static_cast<long long>(max_item_height_) + gap_y_;
    // A vertical direction fills down each column before moving across.
    const bool columns_first = direction_style_ == sui_direction_vert;
    long long x = dx, y = dy;
    long long line_x = dx, line_y = dy;  // where the current row or column starts
    long long right = 0, bottom = 0;
    long long placed = 0;
    // As in the plain list: a shown item is held while it starts.
    for_each_listed(items_, [&](sbase* w) {
        const int ix = clib::saturate_cast<int>(x), iy = clib::saturate_cast<int>(y);
        if (!columns_first && (ix < 0 || iy < 0)) is_clip_ = true;
        w->set_position(ix, iy);
        right = std::max(right, x + max_item_width_);
        bottom = std::max(bottom, y + max_item_height_);
        const long long next_x = columns_first ? x : x + cell_w;
        const long long next_y = columns_first ? y + cell_h : y;
        if (is_visible(ix, iy, w->get_width(), w->get_height(), width_, height_)) {
            // The clip test uses the next cell's position, not this item's own.
            clip_test(clib::saturate_cast<int>(next_x), clib::saturate_cast<int>(next_y));
            const clib::ref_ptr<sbase> hold = clib::ref_ptr<sbase>::share(w);
            show_item(w, true);
        } else {
            if (columns_first) is_clip_ = true;
            show_item(w, false);
        }
        x = next_x;
        y = next_y;
        ++placed;
        // At a page boundary the walk jumps to the next page's origin. Example: 2 rows, 3 columns,
        // cell_h 50 and vertical scrolling: after 6 items, y = dy + 1 × 2 × 50 = dy + 100.
        if (placed % per_page == 0) {
            is_clip_ = true;
            const long long pages = placed / per_page;
            if (scrolls_vertically()) {
                x = dx;
                y = dy + pages * rows * cell_h;
            } else {
                x = dx + pages * columns * cell_w;
                y = dy;
            }
            line_x = x;
            line_y = y;
        } else if (!columns_first && placed % columns == 0) {
            x = line_x;
            y += cell_h;
        } else if (columns_first && placed % rows == 0) {
            y = line_y;
            x += cell_w;
        }
    });
    // The extent runs to the farthest edge using the largest item sizes, without a trailing gap.
    content_width = clib::saturate_cast<int>(right - dx);
    content_height = clib::saturate_cast<int>(bottom - dy);
}

// Unlike the plain list, there is no page-size check.
int slistview::get_cur_page() { return page_of_display(); }

int slistview::get_page_offset(int page, int* x, int* y) {
    if (!has_grid()) {
        cur_page_ = 1;
        if (x) *x = 0;
        if (y) *y = 0;
        // Returns 0 without a grid, which makes set_cur_page and page_target stop.
        return 0;
    }
    const int along = page_offset_along(page);
    if (x) *x = scrolls_vertically() ? 0 : along;
    if (y) *y = scrolls_vertically() ? along : 0;
    return 1;
}

void slistview::set_cur_page(int page) {
    int x = 0, y = 0;
    if (!get_page_offset(page, &x, &y)) return;
    real_distance = scrolls_vertically() ? y : x;
    display_across() = 0;
    is_layout_dirty_ = true;
}

}  // namespace sui
