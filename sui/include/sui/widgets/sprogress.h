#pragma once
// Progress bars and track bars. A progress bar is a component showing an
// integer value between a minimum and a maximum: the children of its
// current frame (the bar's picture) are drawn clipped to the filled part,
// from the left or, mirrored, from the right, and an optional track widget
// (a marker) sits at the end of the filled part. A track bar draws its
// picture whole and lets the user drag the track along the bar to change
// the value. Main thread only.
#include <cstdint>
#include <vector>

#include "sui/widgets/scomponent.h"

namespace sui {

class sprogress : public scomponent {
public:
    explicit sprogress(std::uint32_t type = sui_type_progress);
    ~sprogress() override;

    int init_from_data(sdata* data) override;
    int init_from_lib(spainter* painter) override;
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    // The component's, then the track's; true whether or not shown.
    bool start_run() override;
    bool stop_run() override;
    void remove_child(sbase* child) override;
    void list_children(std::vector<sbase*>* out) const override;
    using scomponent::remove_child;

    // The value clamped to [minimum, maximum].
    virtual void change_value(int value);
    // A sum past the int range counts as its nearer end (then clamped).
    void add_value(int delta);
    // Either order; the value becomes the minimum.
    void set_min_max(int a, int b);
    int get_min() const { return min_; }
    int get_max() const { return max_; }
    int get_cur_value() const { return cur_value_; }
    // Where the track sits from the end of the filled part and the bar's top.
    void set_offset(int x, int y) {
        track_x_ = x;
        track_y_ = y;
    }
    int get_offset_x() const { return track_x_; }
    int get_offset_y() const { return track_y_; }
    void set_show_mirror(bool on) { show_mirror_ = on; }
    bool get_show_mirror() const { return show_mirror_; }
    // Held with one reference, this bar its parent; null only clears. The
    // bar itself or one of its ancestors is refused (nothing changes).
    void set_track(sbase* track);
    sbase* get_track() const { return track_; }

    // The share of the range the value fills, 0 to 1 (0 for an empty range).
    double get_fill_ratio() const;
    // The filled width in the bar's pixels.
    int get_fill_width() const;

protected:
    void draw_track(const draw_args& a, bool gray);

    std::int32_t min_ = 0;
    std::int32_t max_ = 100;
    std::int32_t cur_value_ = 0;
    std::int32_t track_x_ = 0;
    std::int32_t track_y_ = 0;
    sbase* track_ = nullptr;
    bool show_mirror_ = false;
};

class strackbar : public sprogress {
public:
    explicit strackbar(std::uint32_t type = sui_type_trackbar);

    int init_from_data(sdata* data) override;
    int init_from_lib(spainter* painter) override;
    bool on_touch_begin(const stouch_list& touches) override;
    bool on_touch_move(const stouch_list& touches) override;
    bool on_touch_cancel(const stouch_list& touches) override;
    bool on_touch_end(const stouch_list& touches) override;
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    // Also moves the track to the value.
    void change_value(int value) override;

    // Puts the track where the value says (nothing without a track or for an
    // empty range).
    void place_track();
    // The length the track travels: the bar's width less the track's drawn
    // width; at most 0 when the track is as wide as the bar.
    double get_track_span() const;
    bool is_dragging() const { return dragging_; }

protected:
    // The track, then the picture's widgets.
    std::vector<sbase*> drop_candidates() const override;
    void end_drag();

    bool dragging_ = false;
    std::uint32_t drag_touch_id_ = 0;
    // The track's x and the value when the drag began.
    std::int32_t drag_start_x_ = 0;
    std::int32_t drag_start_value_ = 0;
    std::int32_t value30_ = 0;  // the element's id 30, kept
};

}  // namespace sui
