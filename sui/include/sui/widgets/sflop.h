#pragma once
// The flop: a component that shows a window of consecutive items from its
// item list side by side, left to right, sized and stacked by their
// distance from a focus item according to a mode, and pages through the
// list by horizontal dragging. Its frame widgets draw beneath the items and
// take the touches. Main thread only.
//
// Modes (keys: stacking order, higher on top; an item's size falls by the
// interval scale per step its key is below the reference key R):
//   1: keys climb from the left, R the largest: the rightmost is in front.
//   2: keys fall from the left; R is 1.
//   3: keys climb to a peak, then fall; 4: fall to a dip, then climb; the
//      turn comes after place ceil(show count / 2) - 1. R the largest key.
//   other: every key 1, R 1.
#include <cstdint>
#include <vector>

#include "sui/widgets/scomponent.h"

namespace sui {

class sflop : public scomponent {
public:
    // The drag distance of one page step when none (or a non-positive one)
    // is set.
    static constexpr float default_flip_length = 15.0f;

    explicit sflop(std::uint32_t type = sui_type_flop);
    ~sflop() override;

    using scomponent::draw;
    using scomponent::remove_child;

    // Null, the flop itself or one of its ancestors gives 0; otherwise the
    // item is held, appended (or inserted before the index, appended at or
    // past the end), 1.
    virtual int insert(sbase* item);
    virtual int insert(sbase* item, std::uint32_t index);
    // Null gives 1; an item not in the list gives 0.
    virtual int remove(sbase* item);
    // An index at or past the end gives 1 and changes nothing.
    virtual int remove(std::uint32_t index);
    virtual int remove_all();
    // Rebuilds the shown window when something changed.
    virtual void update_flop();
    virtual void draw_items(const draw_args& args, bool gray);

    int init_from_data(sdata* data) override;
    bool on_touch_begin(const stouch_list& touches) override;
    bool on_touch_move(const stouch_list& touches) override;
    bool on_touch_cancel(const stouch_list& touches) override;
    bool on_touch_end(const stouch_list& touches) override;
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    // A container taking an item away: the flop lets go of it.
    void remove_child(sbase* child) override;
    void list_children(std::vector<sbase*>* out) const override;

    void set_interval_x(int value) { interval_x_ = value; }
    int get_interval_x() const { return interval_x_; }
    void set_interval_y(int value) { interval_y_ = value; }
    int get_interval_y() const { return interval_y_; }
    void set_interval_scale(float x, float y) {
        interval_scale_x_ = x;
        interval_scale_y_ = y;
    }
    void set_interval_scale_x(float value) { interval_scale_x_ = value; }
    void set_interval_scale_y(float value) { interval_scale_y_ = value; }
    float get_interval_scale_x() const { return interval_scale_x_; }
    float get_interval_scale_y() const { return interval_scale_y_; }

    void set_first_index(int index);
    int get_first_index() const { return first_index_; }
    void set_show_count(int count);
    int get_show_count() const { return show_count_; }
    void set_mode(int mode);
    int get_mode() const { return mode_; }
    void set_locked(bool on) { is_locked_ = on; }
    bool is_locked() const { return is_locked_; }
    void set_flip_length(float length) { flip_length_ = length; }
    float get_flip_length() const { return flip_length_; }
    float get_drag_sum() const { return drag_sum_; }
    bool is_dirty() const { return is_dirty_; }
    const std::vector<sbase*>& get_items() const { return items_; }
    // The shown items in drawing order (after the last rebuild).
    const std::vector<sbase*>& get_shown() const { return shown_; }

protected:
    bool drag_content(const stouch_list& touches) override;

private:
    void clear_shown();
    // Takes the item out of the shown list (stopped, released), if there.
    void leave_shown(sbase* item);
    void reset_drag();
    // Turns the tracked touch's horizontal movement into page steps; true
    // when at least one step happened.
    bool page_by_drag(const stouch_list& touches);
    // Lets go of one listed item (its shown entry too).
    void drop_item(std::size_t index);

    std::vector<sbase*> items_;
    int first_index_ = 0;
    int show_count_ = 5;
    std::vector<sbase*> shown_;
    int interval_x_ = 0;
    int interval_y_ = 0;
    float interval_scale_x_ = 0.0f;
    float interval_scale_y_ = 0.0f;
    bool is_dirty_ = false;
    int mode_ = 3;
    bool is_locked_ = false;
    int touch_id_ = 0;
    float touch_x_ = 0.0f;
    float touch_y_ = 0.0f;
    float touch_pre_x_ = 0.0f;
    float touch_pre_y_ = 0.0f;
    bool touch_flag_ = true;
    float drag_sum_ = 0.0f;
    float flip_length_ = default_flip_length;
};

}  // namespace sui
