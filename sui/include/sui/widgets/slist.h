#pragma once
// The list (type code 7) and the list view (type code 8).
//
// A list holds child widgets, its items, in a row or a column with fixed
// gaps, shows them shifted by its scroll offset, hides those that fall
// outside, clips the rest to its rectangle and counts pages of a fixed
// number of items. The list view lays its items out in pages of
// rows x columns. Both are components: their frame widgets are drawn under
// the items.
//
// Scrolling: a touch dragged past the action length moves the scroll offset
// one to one; a quick release flings it on with a decelerating movement;
// the content may be pulled past either end by at most the action
// boundary, shown damped (at most max_overshoot pixels), and glides back to
// the end within the return time when let go. Pages are reached by timed
// movements. The timed movement itself is the smove_effect part.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "sui/widgets/scomponent.h"
#include "sui/core/smove_effect.h"

namespace sui {

class sui_indicate;

enum sui_direction_style { sui_direction_horz = 0, sui_direction_vert = 1 };

class slist : public scomponent, public smove_effect {
public:
    // The five indicators: two for horizontal scrolling, two for vertical
    // scrolling and one drawn with either.
    static constexpr int indicator_count = 5;

    explicit slist(std::uint32_t type = sui_type_list);
    ~slist() override;

    using scomponent::add;
    using scomponent::remove_child;

    // Items. add_at_end and add_at take a reference and make the list the
    // item's parent; 0 for null and for the list itself or one of its
    // ancestors. An index at or past the end appends.
    virtual int add_at(sbase* item, int index);
    virtual int add_at_end(sbase* item);
    virtual int remove_all();
    // Gaps between neighbouring items; equal values change nothing.
    virtual void set_offset(int x, int y);
    // One step of the running movement (from the draw pass).
    virtual void update_move();
    // Pages count from 1. get_cur_page works the page out from the shown
    // position; get_page_offset gives where a page starts (and chooses it
    // as the current page); set_cur_page jumps there.
    virtual int get_cur_page();
    virtual void set_cur_page(int page);
    // Places the items (only while the layout is marked dirty).
    virtual void child_layout();
    virtual int get_page_offset(int page, int* x, int* y);
    void clamp_target(int target, int* result) override;

    sbase* get_at(int index) const;
    sbase* get_component(int index) const { return get_at(index); }
    int get_count() const { return static_cast<int>(items_.size()); }
    // 0 when nothing matches; by object id, by widget, by index.
    int remove(std::uint32_t id);
    int remove(sbase* item);
    int remove_at(int index);
    int get_offsetx() const { return gap_x_; }
    int get_offsety() const { return gap_y_; }
    int get_all_element_w() const { return content_width; }
    int get_all_element_h() const { return content_height; }
    int get_direction_style() const { return direction_style_; }
    void set_direction_style(int style);
    int get_scroll_direction() const { return scroll_direction_; }
    int get_page_size() const { return page_size_; }
    void set_page_size(int size) { page_size_ = size; }
    int get_max_item_width() const { return max_item_width_; }
    int get_max_item_height() const { return max_item_height_; }
    bool is_clip() const { return is_clip_; }
    bool is_layout_dirty() const { return is_layout_dirty_; }
    sui_indicate* get_indicator(int index) const;

    // Page movements, from the shown position to the page's start.
    void move_page_effect(int page, unsigned int time);
    void move_page_svt(int page, float velocity, unsigned int time);
    void move_page_sva(int page, float velocity, float acceleration);
    void move_page_sat(int page, float acceleration, unsigned int time);

    // Widget operations.
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    int init_from_data(sdata* data) override;
    bool on_touch_begin(const stouch_list& touches) override;
    bool on_touch_move(const stouch_list& touches) override;
    bool on_touch_cancel(const stouch_list& touches) override;
    bool on_touch_end(const stouch_list& touches) override;
    void set_width_height(int width, int height) override;
    bool start_run() override;
    bool stop_run() override;
    // An item taken by another parent leaves the list.
    void remove_child(sbase* child) override;
    void list_children(std::vector<sbase*>* out) const override;

protected:
    // A touch goes to the items, in order (to none while the list moves).
    std::vector<sbase*> touch_candidates() const override;
    bool offers_touch_to(const sbase* w) const override;
    std::vector<sbase*> drop_candidates() const override;
    // A touch child the move has left is cancelled and the touch offered
    // again.
    bool pass_move_to_child(const stouch_list& touches) override;
    bool drag_content(const stouch_list& touches) override;

    // Places the item where it goes before the next layout.
    virtual void provisional_position(sbase* item, int index);
    // Items per page and the pages' step multiplier along the scroll
    // direction (0: no pages).
    virtual int items_per_page() const { return page_size_; }
    virtual int page_multiplier() const { return page_size_; }
    bool scrolls_vertically() const { return scroll_direction_ != 0; }
    // Size and content extent along the scroll direction.
    int scroll_size() const { return scrolls_vertically() ? height_ : width_; }
    int scroll_content() const { return scrolls_vertically() ? content_height : content_width; }
    int& display_along() { return scrolls_vertically() ? display_offset_y : display_offset_x; }
    int& display_across() { return scrolls_vertically() ? display_offset_x : display_offset_y; }
    // The display offset along the scroll direction for the scroll offset.
    void update_display_offset();
    static bool is_visible(int x, int y, int w, int h, int width, int height);
    void clip_test(int x, int y);
    // Sets the item's shown flag (and starts it when shown).
    static void show_item(sbase* item, bool shown);
    void recompute_maxima();
    void raise_maxima(const sbase* item);
    // Page offset along the scroll direction for the chosen page.
    int page_offset_along(int page);
    // Gap plus largest item along the scroll direction.
    long long page_step() const;
    // The page that the display offset shows.
    int page_of_display();

    std::vector<sbase*> items_;
    int gap_x_ = 2;
    int gap_y_ = 2;
    int direction_style_ = sui_direction_horz;
    int scroll_direction_ = 0;
    bool is_clip_ = false;
    bool is_layout_dirty_ = false;
    sui_indicate* indicators_[indicator_count] = {};
    struct indicator_state {
        bool shown = true;
        std::uint8_t alpha = 255;
    };
    indicator_state indicator_state_[indicator_count];
    int page_size_ = 0;
    int max_item_width_ = 0;
    int max_item_height_ = 0;
    int cur_page_ = 1;

    // Drag state.
    bool dragging_ = false;
    float drag_delta_ = 0.0f;
    bool drag_accepted_ = false;
    std::int32_t tracked_id_ = 0;
    float last_x_ = 0.0f, last_y_ = 0.0f;
    float prev_x_ = 0.0f, prev_y_ = 0.0f;
    bool touch_flag_ = true;

private:
    // Scrolling (slist_scroll.cpp).
    bool accepts(int n) const;
    bool return_to_end();
    bool stop_test();
    bool drag_step(const stouch_list& touches);
    void apply_drag(bool release);
    void reset_drag();
    void begin_tracking(const stouch_list& touches);
    void stop_and_report();
    bool page_target(int page, int* to);
};

class slistview : public slist {
public:
    slistview();

    virtual slistview* get_listview() { return this; }

    void child_layout() override;
    int get_cur_page() override;
    void set_cur_page(int page) override;
    int get_page_offset(int page, int* x, int* y) override;
    int init_from_data(sdata* data) override;

    int get_rows() const { return rows_; }
    int get_columns() const { return columns_; }
    void set_rows_columns(int rows, int columns) {
        rows_ = rows;
        columns_ = columns;
        is_layout_dirty_ = true;
    }

protected:
    void provisional_position(sbase* item, int index) override;
    int items_per_page() const override;
    int page_multiplier() const override;
    bool has_grid() const { return rows_ > 0 && columns_ > 0; }

    int rows_ = 3;
    int columns_ = 3;
};

}  // namespace sui
