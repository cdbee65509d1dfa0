// The list's draw pass, its building from an element record, and where
// touches and drags go among its items.
#include <algorithm>
#include <limits>
#include <optional>

#include "clib/base/saturate.h"
#include "core/held.h"
#include "sui/data/sdata.h"
#include "sui/core/scissor.h"
#include "sui/core/widget_tree.h"
#include "sui/widgets/slist.h"
#include "sui/widgets/sui_indicate.h"

namespace sui {

void slist::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    if (!shown_) return;
    auto self = clib::keep_alive(this);
    // While moving, update_move advances the offset and lays out; otherwise only the layout runs.
    if (is_move_)
        update_move();
    else
        child_layout();
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    const draw_args a = child_args(x, y, alpha, scale_x, scale_y);
    push_transform();
    // The base's children draw before the items.
    draw_children(a, g);
    {
        std::optional<scissor_clip> clip;
        if (is_clip_) {
            // The scissor is set to the list's screen rectangle only when is_clip_ is set. An
            // empty clip pops the transform and ends the draw, so the indicators are skipped too.
            clip.emplace(window_rect_of(screen_.x, screen_.y, screen_.width, screen_.height));
            if (!clip->visible()) {
                pop_transform();
                return;
            }
        }
        // Only shown items are drawn (and held while they draw).
        for_each_listed(items_, [&](sbase* w) {
            if (!w->is_show()) return;
            const clib::ref_ptr<sbase> hold = clib::ref_ptr<sbase>::share(w);
            w->draw(a.x, a.y, a.alpha, a.scale_x, a.scale_y, g);
        });
    }
    if (get_draw_alpha() != 0.0f) {
        // Draws two indicators chosen by the scroll axis, plus slot 4. Each is drawn only when its
        // state is shown, with its alpha scaled by the state's alpha over 255.
        const int first = scrolls_vertically() ? 2 : 0;
        for (int i : {first, first + 1, 4}) {
            // Held: an indicator's draw may run a script too.
            const clib::ref_ptr<sbase> w =
                clib::ref_ptr<sbase>::share(indicators_[i] ? indicators_[i]->get_widget() : nullptr);
            if (!w || !indicator_state_[i].shown) continue;
            w->draw(a.x, a.y, a.alpha * (indicator_state_[i].alpha / 255.0f), a.scale_x, a.scale_y, g);
        }
    }
    pop_transform();
}

std::vector<sbase*> slist::drop_candidates() const {
    // Items from last to first, then the frame widgets.
    std::vector<sbase*> out(items_.rbegin(), items_.rend());
    // The frame widgets from last to first.
    const std::vector<sbase*> frames = scomponent::touch_candidates();
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

std::vector<sbase*> slist::touch_candidates() const {
    // While moving, the list offers no touch candidates.
    if (is_move_) return {};
    return items_;
}

bool slist::offers_touch_to(const sbase* w) const { return std::find(items_.begin(), items_.end(), w) != items_.end(); }

int slist::init_from_data(sdata* data) {
    if (!scomponent::init_from_data(data)) return 0;
    sdata_list* record = dynamic_cast<sdata_list*>(data);
    if (!record) return 1;
    set_offset(record->gap_x, record->gap_y);
    // Example: direction 0x12 gives style 2 and scroll direction 1.
    direction_style_ = record->direction & 0x0f;
    scroll_direction_ = record->direction >> 4;
    page_size_ = clib::saturate_cast<int>(record->page_size);
    need_boundary = record->bounded;
    max_overshoot = record->max_overshoot;
    action_boundary = record->action_boundary;
    move_action_length = clib::saturate_cast<int>(record->action_length);
    move_return_time = clib::saturate_cast<int>(record->return_time);
    fling_time = clib::saturate_cast<int>(record->fling_time);
    fling_factor = record->fling_factor;
    for (int i = 0; i < indicator_count; ++i) {
        const spainter_indicate* source = record->indicators[i];
        if (!source || !source->painter) continue;
        // Each source with a painter gets a new indicator, and any previous one in that slot is
        // released.
        sui_indicate* ind = new sui_indicate();
        ind->init_from(*source);
        if (sbase* w = ind->get_widget()) {
            note_nesting(this, w);
            w->set_parent(this, false);
        }
        if (indicators_[i]) indicators_[i]->del_ref();
        indicators_[i] = ind;
    }
    is_layout_dirty_ = true;
    return 1;
}

int slistview::init_from_data(sdata* data) {
    if (!slist::init_from_data(data)) return 0;
    if (sdata_listview* record = dynamic_cast<sdata_listview*>(data)) {
        // A zero in the record keeps the current rows or columns.
        if (record->rows != 0) rows_ = record->rows;
        if (record->columns != 0) columns_ = record->columns;
    }
    return 1;
}

}  // namespace sui
