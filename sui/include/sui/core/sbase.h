#pragma once
// The base of every widget: a sabstract that is also an engine node. It
// adds size, name, type code, parent, z order, the screen rectangle of the
// last draw, hit testing, touch and drag-and-drop handling with script
// callbacks, and initialisation from element and painter records.
//
// Geometry. Widget positions, sizes and screen rectangles are whole UI
// pixels, y down. The widget's node has no content size, so its local
// origin is the widget's top-left corner (x right, y up: the content spans
// y from 0 down to -height); the node's translation is the position, which
// the engine divides by the content scale factor, and drawn content must do
// the same with its sizes (see draw_unit()). Rotation turns about the
// top-left corner, where hit testing turns the touch back.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/node.h"
#include "sui/data/type_codes.h"
#include "sui/core/sabstract.h"
#include "sui/core/stouch.h"

namespace sui {

class sdata;
class spainter;
class sdata_library;

// Where a parent's space sits on the screen while drawing.
struct draw_args {
    float x = 0.0f;
    float y = 0.0f;
    float alpha = 1.0f;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
};

struct srect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

class sbase : public sabstract, public engine::Node {
public:
    explicit sbase(std::uint32_t type);
    ~sbase() override;

    using sabstract::hide;
    using sabstract::show;

    void update(std::uint32_t ms) override {}
    void set_position(int x, int y) override;
    void show() override;
    void hide() override;
    void set_rotation(float degrees) override { setRotation(degrees); }
    float get_rotation() const override { return getRotation(); }

    // 1 when the record is of this widget's kind and was applied, else 0.
    virtual int init_from_data(sdata* data);
    virtual int init_from_lib(spainter* painter);
    virtual sbase* find_child(const char* name) { return nullptr; }
    // Like show(), but a root widget goes to the top root list.
    virtual void show_top();

    virtual bool on_touch_begin(const stouch_list& touches);
    virtual bool on_touch_move(const stouch_list& touches);
    virtual bool on_touch_cancel(const stouch_list& touches);
    virtual bool on_touch_end(const stouch_list& touches);
    virtual bool on_drag_start(sbase* dragged);
    virtual bool on_drag_cancel(sbase* dragged);
    virtual bool on_drag_enter(sbase* dragged, const stouch_list& touches, bool* accepted);
    virtual bool on_drag_out(sbase* dragged);
    virtual bool on_drag_end(sbase* dragged);

    // Script callbacks: nothing (and the default result) for an empty name.
    virtual int call_script_begin(const stouch_list& touches, bool* out);
    virtual int call_script_move(const stouch_list& touches, bool* out);
    virtual int call_script_canel(const stouch_list& touches, bool* out);
    virtual int call_script_end(const stouch_list& touches, bool* out);
    virtual int call_script_drag_start(sbase* dragged);
    virtual int call_script_drag_cancel(sbase* dragged);
    virtual int call_script_drag_enter(sbase* dragged, const stouch_list& touches, bool* out);
    virtual int call_script_drag_out(sbase* dragged);
    virtual int call_script_drag_end(sbase* dragged);
    virtual int call_script_play_end();
    virtual int call_script_frame(int frame);

    // Point in screen pixels; edges included; rotations turn the point back.
    virtual bool hit_test(float x, float y);
    // Shown, taking touch events, and every touch hits.
    virtual bool hit_test_touches(const stouch_list& touches);
    virtual void remove_child(sbase* child) {}
    virtual void replace_child(sbase* new_child, sbase* old_child) {}
    // Appends every widget this one holds and passes draws, starts or
    // touches down to (the containment that widget_tree.h bounds).
    virtual void list_children(std::vector<sbase*>* out) const {}
    // The deepest level the widget has stood at (1: a root); widget_tree.h.
    int get_tree_depth() const { return tree_depth_; }
    void set_tree_depth(int depth) { tree_depth_ = depth; }
    // With detach, the old parent is first asked to remove this widget.
    // A parent that is this widget or one of its descendants is refused
    // (see makes_cycle): nothing changes.
    virtual void set_parent(sbase* parent, bool detach);
    // The draw entry when the engine visits the node itself.
    virtual void draw_from_node();
    // Where a node's parent sits, for a draw entered from the engine: the
    // parent's top-left position and scale (origin and 1 without a parent),
    // opacity 1.
    static draw_args node_parent_args(const engine::Node* node);
    // The base part computes the screen rectangle and the draw alpha; every
    // kind overrides it and calls it first (see begin_draw).
    virtual void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray);
    virtual void set_position_ex(float x, float y);
    virtual engine::Point get_position_ex() const { return getTopLeftPosition(); }
    // The widget's origin on the screen at the last draw.
    virtual void get_offset(int* x, int* y) const;
    virtual void set_width_height(int width, int height);
    virtual void set_width(int width) { set_width_height(width, height_); }
    virtual void set_height(int height) { set_width_height(width_, height); }
    virtual int get_frame_count() { return 1; }
    virtual int get_cur_frame() { return 1; }
    virtual int get_rep_count() { return -1; }
    virtual bool is_run() { return true; }
    virtual bool next_frame() { return true; }
    virtual bool next_frame(int steps) { return true; }
    virtual bool frame(int index) { return true; }
    virtual bool start_run() { return true; }
    virtual bool stop_run() { return true; }
    virtual int get_height() const { return height_; }
    virtual int get_width() const { return width_; }
    virtual srect get_rect() const;

    // The text box that holds the keyboard focus gives it up (the UI root
    // calls this on a touch end); false for every other widget.
    virtual bool lose_focus() { return false; }

    void visit() override { draw_from_node(); }

    // Script names; null is ignored.
    void set_script_begin(const char* name) { set_name_field(script_begin_, name); }
    void set_script_move(const char* name) { set_name_field(script_move_, name); }
    void set_script_end(const char* name) { set_name_field(script_end_, name); }
    void set_script_canel(const char* name) { set_name_field(script_canel_, name); }
    void set_script_drag_start(const char* name) { set_name_field(script_drag_start_, name); }
    void set_script_drag_cancel(const char* name) { set_name_field(script_drag_cancel_, name); }
    // Also makes the widget a drop target.
    void set_script_drag_enter(const char* name);
    void set_script_drag_out(const char* name) { set_name_field(script_drag_out_, name); }
    void set_script_drag_end(const char* name) { set_name_field(script_drag_end_, name); }
    void set_script_play_end(const char* name) { set_name_field(script_play_end_, name); }
    const std::string& get_script_begin() const { return script_begin_; }
    const std::string& get_script_move() const { return script_move_; }
    const std::string& get_script_end() const { return script_end_; }
    const std::string& get_script_canel() const { return script_canel_; }
    const std::string& get_script_drag_start() const { return script_drag_start_; }
    const std::string& get_script_drag_cancel() const { return script_drag_cancel_; }
    const std::string& get_script_drag_enter() const { return script_drag_enter_; }
    const std::string& get_script_drag_out() const { return script_drag_out_; }
    const std::string& get_script_drag_end() const { return script_drag_end_; }
    const std::string& get_script_play_end() const { return script_play_end_; }
    const std::string& get_script_frame() const { return script_frame_; }

    void set_touch_event(bool on) { touch_events_ = on; }
    bool receive_touch_event() const { return touch_events_; }
    void set_drag_event(bool on) { drag_events_ = on; }
    bool receive_drag_event() const { return drag_events_; }
    void set_move(bool on) { move_ = on; }
    bool get_move() const { return move_; }
    int get_extend() const { return extend_; }
    void set_extend(int value) { extend_ = value; }
    std::uint32_t get_type() const { return type_; }
    const char* get_name() const { return name_.c_str(); }
    void set_name(const char* name) { set_name_field(name_, name); }
    bool is_show() const { return shown_; }
    // The shown flag alone, nothing started or stopped (containers that
    // show only some of their children set it).
    void set_shown_flag(bool on) { shown_ = on; }
    bool is_drag_over() const { return drag_over_; }
    void set_z(int z);
    int get_z() const { return z_; }
    void set_zsort(bool on) { zsort_ = on; }
    bool is_zsort() const { return zsort_; }
    bool children_unsorted() const { return children_unsorted_; }
    void set_children_unsorted(bool on) { children_unsorted_ = on; }
    sbase* get_parent() const { return parent_; }
    // Clears the parent field only (the node keeps its parent).
    void remove_parent() { parent_ = nullptr; }
    std::uint32_t get_pid() const { return get_id(); }
    // Kept; null clears. The proxy takes the drag-out and drag-end calls.
    void set_drag_proxy(sbase* proxy);
    sbase* get_drag_proxy() const { return drag_proxy_; }
    // The library that holds the record the widget was built from (kept loaded while the widget lives).
    sdata_library* get_library() const;
    int get_offset_x() const { return offset_x_; }
    int get_offset_y() const { return offset_y_; }
    const srect& get_screen_rect() const { return screen_; }

    // Walks the path (parts split at any of " .:\t\r\n") down through
    // find_child; null for a null or empty path or a missing step. The
    // argument is not changed.
    sbase* find(const char* path);

    // Screen-space helpers (positions in UI pixels).
    float get_parent_sx() const;
    float get_parent_sy() const;
    engine::Point get_screen_pos() const;
    engine::Point get_pos_by_manager() const;
    struct box {
        float x, y, width, height, scale_x, scale_y;
    };
    box get_box_by_manager() const;
    engine::Point get_loc_pos_by_screen(float x, float y) const;
    bool is_screen_pos_in(float x, float y) const;
    // Whether the screen rectangle of the last draw overlaps the view.
    bool is_on_screen() const;

    static bool compare_z(const sbase* a, const sbase* b) { return a->z_ < b->z_; }
    // Multiplies the GL matrix by the widget's own scale when it is not 1.
    void apply_scale() const;

    // Pixels to GL units of the widget's local space (1 / content scale).
    static float draw_unit();

protected:
    // The common start of every draw override: false (draw nothing) when the
    // widget is hidden; else runs the base part with gray' = gray or enable
    // gray, returning gray'.
    bool begin_draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray, bool* gray_out);
    // Pushes the GL matrix, applies the node transform and (unless told
    // not to) the own scale.
    void push_transform(bool own_scale = true);
    static void pop_transform();
    // Where this widget's children draw: its space on the screen.
    draw_args child_args(float x, float y, float alpha, float scale_x, float scale_y) const;

    // Whether the begin (move) script ran and returned true: the widget
    // keeps the touch (takes it over) itself.
    bool begin_script_takes(const stouch_list& touches);
    bool move_script_takes(const stouch_list& touches);
    // The cancel (end) script's result; false when there is none.
    bool cancel_script_result(const stouch_list& touches);
    bool end_script_result(const stouch_list& touches);

    static void set_name_field(std::string& field, const char* value) {
        if (value) field = value;
    }

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t offset_x_ = 0;
    std::int32_t offset_y_ = 0;
    std::string script_begin_;
    std::string script_canel_;
    std::string script_end_;
    std::string script_move_;
    std::string script_frame_;
    std::string script_play_end_;
    std::string script_drag_start_;
    std::string script_drag_cancel_;
    std::string script_drag_enter_;
    std::string script_drag_out_;
    std::string script_drag_end_;
    std::uint32_t type_;
    std::string name_;
    sbase* parent_ = nullptr;
    std::int32_t extend_ = 0;
    bool shown_ = true;
    bool drag_over_ = false;
    bool touch_events_ = false;
    bool drag_events_ = false;
    sbase* drag_proxy_ = nullptr;
    srect screen_;
    bool move_ = true;
    clib::refobject* library_ = nullptr;  // a sdata_library
    std::int32_t z_ = 0;
    bool zsort_ = false;
    bool children_unsorted_ = false;
    std::int32_t tree_depth_ = 1;

    // Replaces the held library reference (null releases it).
    void hold_library(clib::refobject* library);
};

// Whether child is parent or one of parent's ancestors along the parent
// fields: set_parent refuses such a parent, so that walks up the parent
// fields end. The containers ask check_nesting (widget_tree.h), which
// follows what they really hold, before they take a widget.
bool makes_cycle(const sbase* parent, const sbase* child);

}  // namespace sui
