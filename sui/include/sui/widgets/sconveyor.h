#pragma once
// The conveyor: carries a row of widgets horizontally through its rectangle
// at a constant speed (pixels per second on the UI clock), clipped to the
// rectangle. Roll: the row enters at the right edge and moves left until it
// has wholly left, then starts again. Loop: the row moves from one end to
// the other and back. Each item may be limited to a number of passes;
// when a pass leaves the row empty the conveyed script runs. The row is an
// inner widget the conveyor creates and owns. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "sui/core/sbase.h"

namespace sui {

enum sui_convey_model : int {
    sui_convey_model_roll = 0,
    sui_convey_model_loop = 1,
};

// One widget of the row: the space before it (not used for the first) and
// the passes it has left (-1: without end).
struct _convey_item {
    sbase* widget = nullptr;  // counted
    int gap = 0;
    int passes = -1;
};

// The row: items laid out left to right from x 0.
class sconveyor_view : public sbase {
public:
    explicit sconveyor_view(std::uint32_t type = sui_type_conveyor);
    ~sconveyor_view() override;

    using sbase::draw;

    // Passes 0, a null widget, or the row itself or one of its ancestors
    // adds nothing.
    virtual void add(sbase* widget, int gap, int passes);
    // 0 when the widget is not in the row.
    virtual int remove(sbase* widget);
    virtual int get_content_width() const { return content_width_; }
    virtual std::vector<_convey_item>& get_items() { return items_; }

    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    // A container taking a widget away: the row lets go of it.
    void remove_child(sbase* child) override { remove(child); }
    void list_children(std::vector<sbase*>* out) const override;
    // Places the widgets and measures the row.
    void layout();
    // Drops the item at the index (its widget unparented and released).
    void drop(std::size_t index);

private:
    std::vector<_convey_item> items_;
    int content_width_ = 0;
};

class sconveyor : public sbase {
public:
    explicit sconveyor(std::uint32_t type = sui_type_conveyor);
    ~sconveyor() override;

    using sbase::draw;

    virtual void set_speed(int speed) { speed_ = speed; }
    virtual void add(sbase* widget, int gap, int passes);
    virtual int remove(sbase* widget);
    // One pass of the row is complete: passes are counted down, used-up
    // items leave, and an empty row runs the conveyed script.
    virtual void convey_pass();
    virtual void draw_roll(const draw_args& args, bool gray);
    virtual void draw_loop(const draw_args& args, bool gray);
    void list_children(std::vector<sbase*>* out) const override { out->push_back(view_); }

    int init_from_data(sdata* data) override;
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;

    // An equal model does nothing; another one restarts the movement.
    void set_convey_model(int model);
    int get_convey_model() const { return convey_model_; }
    // Null stores the empty name.
    void set_script_conveyed(const char* name) { conveyed_script_ = name ? name : ""; }
    const std::string& get_script_conveyed() const { return conveyed_script_; }
    int get_speed() const { return speed_; }
    std::uint32_t get_start_time() const { return start_time_; }
    sconveyor_view* get_view() const { return view_; }

private:
    // The distance covered since the start, or false when this draw only
    // starts the clock.
    bool elapsed(std::uint32_t now, std::int64_t* dist);
    void draw_view_at(std::int64_t x, const draw_args& args, bool gray);

    int speed_ = 150;
    int convey_model_ = sui_convey_model_roll;
    sconveyor_view* view_ = nullptr;
    std::uint32_t start_time_ = 0;
    std::string conveyed_script_;
};

}  // namespace sui
