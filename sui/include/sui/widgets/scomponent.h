#pragma once
// The composite widget (type code 6): a list of frames, each a list of
// child widgets, showing the children of one frame at a time (the current
// frame). Frames serve as pages or states a script selects, or as an
// animation: a running component advances one frame per delay, with a
// repeat count and a play-end event. Touches and drags go to the topmost
// child of the current frame that takes them, else to the component's own
// scripts.
//
// Buttons, check boxes, progress bars, lists, rich text boxes and flops
// derive from it.
#include <cstdint>
#include <vector>

#include "clib/object/refobject.h"
#include "sui/core/sbase.h"

namespace sui {

class sframe;

class scomponent : public sbase {
public:
    // Frame indexes further than this past the frame count are refused by add.
    static constexpr std::uint32_t max_new_frames = 1024;

    explicit scomponent(std::uint32_t type = sui_type_component, bool loop = true);
    ~scomponent() override;

    using sbase::next_frame;
    using sbase::remove_child;

    void update(std::uint32_t ms) override;
    int init_from_data(sdata* data) override;
    int init_from_lib(spainter* painter) override;
    sbase* find_child(const char* name) override;
    bool on_touch_begin(const stouch_list& touches) override;
    bool on_touch_move(const stouch_list& touches) override;
    bool on_touch_cancel(const stouch_list& touches) override;
    bool on_touch_end(const stouch_list& touches) override;
    bool on_drag_enter(sbase* dragged, const stouch_list& touches, bool* accepted) override;
    void remove_child(sbase* child) override;
    void replace_child(sbase* new_child, sbase* old_child) override;
    void list_children(std::vector<sbase*>* out) const override;
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    int get_frame_count() override { return static_cast<int>(frames_.size()); }
    int get_cur_frame() override { return cur_frame_; }
    int get_rep_count() override { return repeat_count_; }
    bool is_run() override { return running_; }
    bool next_frame() override;
    bool next_frame(int steps) override;
    bool frame(int index) override;
    bool start_run() override;
    bool stop_run() override;

    virtual bool add(std::uint32_t frame, sbase* w);
    virtual bool add(std::uint32_t frame, std::uint32_t position, sbase* w);
    // The number of widgets in the frame (0 for a frame that does not exist).
    virtual int get_frame_element(std::uint32_t frame);
    virtual bool clear_frame(std::uint32_t frame);
    // A child built from a library:element path. When the library is not
    // loaded: with a display widget and wait false, the display widget is
    // added; otherwise a placeholder (showing the display widget) waits for
    // the download and is replaced when the library arrives.
    virtual bool add(std::uint32_t frame, const char* path, sbase* display, bool wait);
    // The same, with the widget built from the fallback path on display.
    virtual bool add(std::uint32_t frame, const char* path, const char* fallback);
    virtual bool add(std::uint32_t frame, std::uint32_t position, const char* path, sbase* display, bool wait);
    virtual bool add(std::uint32_t frame, std::uint32_t position, const char* path, const char* fallback);
    virtual bool remove_child(std::uint32_t frame, std::uint32_t position);
    virtual void set_loop(bool loop) { loop_ = loop; }
    // Offers the touch to the children (touch_candidates, in order) and
    // gives the first that takes it, held; taken (when given) tells whether
    // one took it. Their scripts run meanwhile and may change the
    // component: a child that has left it by its turn is not asked, and one
    // that took the touch but has left since is not given (taken is still
    // set). The caller holds the component.
    virtual clib::ref_ptr<sbase> touch_child(const stouch_list& touches, bool* taken);

    int get_delay() const { return delay_; }
    void set_delay(int ms) { delay_ = ms; }
    bool get_loop() const { return loop_; }
    void change_frame(int index);
    const std::vector<sbase*>& get_active_children() const { return active_; }
    sframe* get_frame(std::uint32_t index) const { return index < frames_.size() ? frames_[index] : nullptr; }
    sbase* get_touch_child() const { return touch_child_; }

protected:
    void clear_active();
    void activate_frame(int index);
    void draw_children(const draw_args& args, bool gray);
    // Frames appended until index exists; false when index is too far.
    bool ensure_frame(std::uint32_t index);
    // Takes the widget into the frame (at a position, or appended).
    bool add_widget(std::uint32_t frame, sbase* w, bool at_position, std::uint32_t position);
    bool add_from_path(std::uint32_t frame, bool at_position, std::uint32_t position, const char* path,
                       sbase* display, bool wait, const char* fallback);
    void set_touch_child(sbase* w);
    // Lets go of the held touch child, which gets the touch cancel.
    void cancel_touch_child(const stouch_list& touches);
    void release_drag_child();
    // The widgets a touch is offered to, in asking order: the current
    // frame's children from last to first.
    virtual std::vector<sbase*> touch_candidates() const;
    // Whether w is still one of the widgets a touch is offered to.
    virtual bool offers_touch_to(const sbase* w) const;
    // The widgets a drag over the component is offered to, in asking order:
    // those a touch is offered to.
    virtual std::vector<sbase*> drop_candidates() const;

    // Steps the touch handlers of the component kinds share.
    // Lets go of the touch child and holds the child that takes the touch
    // now (touch_child); true when one took it.
    bool renew_touch_child(const stouch_list& touches);
    // The touch child gets the move; false without one.
    virtual bool pass_move_to_child(const stouch_list& touches);
    // The touch child gets the end and is let go; its result, false
    // without one.
    bool end_touch_child(const stouch_list& touches);
    // A move that drags the component's own content (scrolls or pages it)
    // takes the touch over: the touch child gets a cancel and is let go,
    // the content moves, true. False when the move does not drag; the
    // plain component has no content of its own.
    virtual bool drag_content(const stouch_list& touches) { return false; }

    bool loop_;
    std::int32_t start_frame_ = 0;
    bool start_at_start_ = false;
    std::int32_t repeat_count_ = -1;
    std::int32_t cur_frame_ = -1;
    std::int32_t passes_ = 0;
    bool running_ = false;
    std::int32_t delay_ = 120;
    std::int32_t accumulated_ = 0;
    std::uint32_t last_tick_ = 0;
    bool first_start_ = true;
    std::vector<sframe*> frames_;
    std::vector<sbase*> active_;
    sbase* touch_child_ = nullptr;
    sbase* drag_child_ = nullptr;
    // Counts the times the active children were let go (an activation
    // that called scripts checks it before going on).
    std::uint32_t activation_ = 0;
    bool frame_chosen_ = false;
    bool started_ = false;
    bool play_ended_ = false;
};

}  // namespace sui
