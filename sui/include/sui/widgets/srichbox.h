#pragma once
// The rich text box (type code 15): a vertically scrolling column of lines
// filled by calls. Text runs (font, size, colour, optional outline) are cut
// into labels that fill the current line up to the box width and wrap onto
// new lines; any widget can be appended the same way. Every line's contents
// sit on the line's bottom. It scrolls like a vertical list, with a fixed
// 10 px drag threshold; its frame widgets draw under the lines.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "clib/object/refobject.h"
#include "sui/widgets/scomponent.h"
#include "sui/core/smove_effect.h"

namespace sui {

class smultibase;

// One line of a rich text box: widgets held through the shared sets that
// own them, placed left to right with a gap before each.
class srichbox_line {
public:
    struct richbox_line_data {
        smultibase* set = nullptr;  // counted
        int index = 0;
    };

    explicit srichbox_line(int element_space) : element_space_(element_space) {}
    virtual ~srichbox_line();
    srichbox_line(const srichbox_line&) = delete;
    srichbox_line& operator=(const srichbox_line&) = delete;

    // Appends the set's widget at `index` after the last one (ignored for a
    // null set or an index out of its range).
    void add(smultibase* set, int index);
    void set_position(int x, int y);
    // Puts every element on the line's bottom (when something moved).
    void layout();
    void stop_run();

    int get_width() const { return width_; }
    int get_height() const { return height_; }
    int get_x() const { return x_; }
    int get_y() const { return y_; }
    std::size_t get_count() const { return elements_.size(); }
    sbase* get_element(std::size_t i) const;
    // Every element with a reference.
    std::vector<clib::ref_ptr<sbase>> held_elements() const;

private:
    std::vector<richbox_line_data> elements_;
    int element_space_;
    int width_ = 0;
    int height_ = 0;
    int x_ = 0;
    int y_ = 0;
    bool laid_out_ = false;
};

class srichbox : public scomponent, public smove_effect {
public:
    // Past this many pixels a touch movement starts a drag.
    static constexpr int drag_threshold = 10;

    explicit srichbox(std::uint32_t type = sui_type_richbox);
    ~srichbox() override;

    using scomponent::add;

    int init_from_lib(spainter* painter) override;
    bool on_touch_begin(const stouch_list& touches) override;
    bool on_touch_move(const stouch_list& touches) override;
    bool on_touch_cancel(const stouch_list& touches) override;
    bool on_touch_end(const stouch_list& touches) override;
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    bool start_run() override;
    bool stop_run() override;
    void list_children(std::vector<sbase*>* out) const override;

    // Deletes every line (and so every element); 1.
    virtual int remove_all();
    // Appends a widget to the current line, or to a new one when asked or
    // when it does not fit; 0 for null, else 1.
    virtual int insert(sbase* w, bool new_line);
    // Appends a text run, cut into labels that wrap at the box width; the
    // summed height of the lines it filled. 0 for a null or empty text.
    // Colours are script numbers (see double_to_color).
    virtual int insert_utf8(const char* text, const char* font, int size, double color, int char_space,
                            bool new_line);
    virtual int insert_utf8(const char* text, const char* font, int size, double color, int char_space,
                            double border_color, float border_weight, bool new_line);
    // The same for a GBK text; its lines use the box's whole width (the
    // element space is not kept free).
    virtual int insert_gbk(const char* text, const char* font, int size, double color, int char_space,
                           bool new_line);
    virtual int insert_gbk(const char* text, const char* font, int size, double color, int char_space,
                           double border_color, float border_weight, bool new_line);
    void clamp_target(int target, int* result) override;

    // Places the lines under the scroll offset (while something changed).
    void child_layout();
    int get_all_height();
    int get_line_size() const { return static_cast<int>(lines_.size()); }
    void set_line_space(int space) { line_space_ = space; }
    int get_line_space() const { return line_space_; }
    void set_element_space(int space) { element_space_ = space; }
    int get_element_space() const { return element_space_; }
    const std::vector<srichbox_line*>& get_lines() const { return lines_; }
    bool is_dragging() const { return dragging_; }

protected:
    // Touches and drags are offered to the elements line by line, then to
    // the frame widgets from last to first.
    std::vector<sbase*> touch_candidates() const override;
    bool offers_touch_to(const sbase* w) const override;
    bool drag_content(const stouch_list& touches) override;

private:
    int insert_text(const char* utf8, const char* font, int size, std::uint32_t color, int char_space,
                    std::uint32_t border_color, float border_weight, bool new_line, bool keep_element_space);
    srichbox_line* new_line();
    void delete_lines();
    // One step of the running movement.
    void update_move();
    // A drag step from the tracked touch; false when there is none.
    bool drag_step(const stouch_list& touches);
    void apply_drag(bool release);
    void reset_drag();
    void track_first(const stouch_list& touches);
    // Calls f on every element, line by line (each line laid out first when
    // asked), holding each line's elements while it calls; stops as soon as
    // a script has deleted the lines.
    template <class F>
    void for_each_element(bool lay_out, F&& f);

    int line_space_ = 0;
    int element_space_ = 0;
    bool dragging_ = false;
    int delta_ = 0;
    bool last_accepted_ = false;
    bool is_layout_dirty_ = false;
    int all_height_ = 0;
    std::vector<srichbox_line*> lines_;
    srichbox_line* cur_line_ = nullptr;
    std::int32_t touch_id_ = 0;
    float last_x_ = 0.0f, last_y_ = 0.0f;
    float prev_x_ = 0.0f, prev_y_ = 0.0f;
    bool touch_flag_ = true;
    // Counts the times every line was deleted (walks that call scripts check
    // it before using a line again).
    std::uint32_t lines_generation_ = 0;
};

template <class F>
void srichbox::for_each_element(bool lay_out, F&& f) {
    const std::uint32_t generation = lines_generation_;
    for (std::size_t i = 0; i < lines_.size() && generation == lines_generation_; ++i) {
        srichbox_line* line = lines_[i];
        if (lay_out) line->layout();
        for (const clib::ref_ptr<sbase>& w : line->held_elements()) {
            if (generation != lines_generation_) return;
            f(w.get());
        }
    }
}

}  // namespace sui
