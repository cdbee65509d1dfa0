// The rich text box: filling lines with widgets and text runs, laying the
// lines out and drawing them.
#include "sui/widgets/srichbox.h"

#include <cstring>
#include <string>

#include "clib/base/tick.h"
#include "core/held.h"
#include "sui/data/spainter.h"
#include "sui/font/text_measure.h"
#include "sui/font/utf8_walk.h"
#include "sui/widgets/list_scroll.h"
#include "sui/core/scissor.h"
#include "sui/core/widget_tree.h"
#include "sui/widgets/slabel.h"
#include "sui/widgets/smultibase.h"
#include "sui/util/color_util.h"

namespace sui {

srichbox::srichbox(std::uint32_t type) : scomponent(type, true) {}

// Deleting the lines also detaches every element that still points back to this box.
srichbox::~srichbox() { delete_lines(); }

int srichbox::init_from_lib(spainter* painter) {
    if (!scomponent::init_from_lib(painter)) return 0;
    if (auto* p = dynamic_cast<spainter_richbox*>(painter)) {
        // line_space_ goes between lines in child_layout; element_space_ is given to each line
        // made afterwards.
        line_space_ = p->value30;
        element_space_ = p->value31;
    }
    return 1;
}

// Lines ----------------------------------------------------------------------

srichbox_line* srichbox::new_line() {
    // Each line gets the element space current at its creation. The box owns the line through this
    // raw pointer until delete_lines frees it.
    lines_.push_back(new srichbox_line(element_space_));
    cur_line_ = lines_.back();
    return cur_line_;
}

void srichbox::delete_lines() {
    ++lines_generation_;
    cur_line_ = nullptr;
    std::vector<srichbox_line*> lines;
    // Swapped out first, so lines_ is already empty while the old elements are stopped and
    // detached.
    lines.swap(lines_);
    for (srichbox_line* line : lines) {
        // Elements a script still holds must not point back to the box.
        for (const clib::ref_ptr<sbase>& w : line->held_elements()) {
            if (w->get_parent() != this) continue;
            w->stop_run();
            w->remove_parent();
            if (w->getParent() == this) w->setParent(nullptr);
        }
        delete line;
    }
}

int srichbox::remove_all() {
    delete_lines();
    // Touch, drag and proxy state may name elements that were just removed, so all of it is
    // cleared.
    set_touch_child(nullptr);
    release_drag_child();
    set_drag_proxy(nullptr);
    is_layout_dirty_ = true;
    return 1;
}

int srichbox::insert(sbase* w, bool new_line_first) {
    // Never around the box (a cycle), nor deeper than a tree may go.
    if (!w || check_nesting(this, w) != nesting::fits) return 0;
    // Keeps w alive through start_run, which may run scripts; the set takes its own reference
    // below.
    clib::ref_ptr<sbase> hold = clib::ref_ptr<sbase>::share(w);
    note_nesting(this, w);
    if (new_line_first || !cur_line_) new_line();
    cur_line_->layout();
    if (cur_line_->get_width() + w->get_width() > width_) new_line();
    w->set_parent(this, true);
    w->start_run();
    // Each inserted widget gets a set of its own at index 0; the line references the set, so after
    // del_ref the line is its only holder.
    smultibase* set = new smultibase();
    cur_line_->add(set, set->add(w));
    set->del_ref();
    is_layout_dirty_ = true;
    return 1;
}

int srichbox::insert_utf8(const char* text, const char* font, int size, double color, int char_space,
                          bool new_line_first) {
    // Without border arguments the border colour is 0.0 and its weight 0.
    return insert_utf8(text, font, size, color, char_space, 0.0, 0.0f, new_line_first);
}

int srichbox::insert_utf8(const char* text, const char* font, int size, double color, int char_space,
                          double border_color, float border_weight, bool new_line_first) {
    // UTF-8 runs keep room for the element space when fitting text; GBK runs do not.
    return insert_text(text, font, size, double_to_color(color), char_space, double_to_color(border_color),
                       border_weight, new_line_first, true);
}

int srichbox::insert_gbk(const char* text, const char* font, int size, double color, int char_space,
                         bool new_line_first) {
    return insert_gbk(text, font, size, color, char_space, 0.0, 0.0f, new_line_first);
}

int srichbox::insert_gbk(const char* text, const char* font, int size, double color, int char_space,
                         double border_color, float border_weight, bool new_line_first) {
    if (!text || !*text) return 0;
    std::string utf8;
    // A failed conversion or an empty result inserts nothing and returns 0.
    if (convert_charset(text, utf8, "GBK", "UTF-8") != 0 || utf8.empty()) return 0;
    return insert_text(utf8.c_str(), font, size, double_to_color(color), char_space, double_to_color(border_color),
                       border_weight, new_line_first, false);
}

int srichbox::insert_text(const char* utf8, const char* font, int size, std::uint32_t color, int char_space,
                          std::uint32_t border_color, float border_weight, bool new_line_first,
                          bool keep_element_space) {
    // Returns the summed height of every line the run touched, or 0 for null or empty text.
    if (!utf8 || !*utf8) return 0;
    if (new_line_first || !cur_line_) new_line();
    smultibase* set = new smultibase();
    int total = 0;
    // The run is cut where it stands, line by line. Past the start of its
    // last character only continuation bytes are left, which make no
    // characters: they go one a line like text that fits nowhere.
    const std::size_t length = std::strlen(utf8);
    const char* const end = utf8 + length;
    std::size_t characters_end = 0;
    // Scans back to the last byte that is not a continuation byte: for "a" followed by two
    // continuation bytes, length 3 gives characters_end 1.
    for (std::size_t i = length; i > 0; --i)
        if ((static_cast<unsigned char>(utf8[i - 1]) & 0xC0) != 0x80) {
            characters_end = i;
            break;
        }
    for (std::size_t at = 0; at < length;) {
        const char* rest = utf8 + at;
        // Room left on the current line; with the element space kept, the gap that add puts before
        // the label is reserved too. Width 200, space 4, line width 150 gives room 46.
        const int room = width_ - (keep_element_space ? element_space_ : 0) - cur_line_->get_width();
        std::size_t take =
            at < characters_end ? get_bytes_by_width(rest, length - at, font, size, char_space, room) : 0;
        // Nothing fits even an empty line: one character a line, so the
        // run always ends.
        if (take == 0 && cur_line_->get_count() == 0) take = utf8_char_length(rest, end);
        at += take;
        if (take > 0) {
            slabel* label = new slabel(sui_type_label);
            if (font) label->set_font_name(font);
            note_nesting(this, label);
            label->set_parent(this, true);
            label->set_font_size(size);
            label->set_font_color(color);
            label->set_border_color(border_color);
            label->update_border_color();
            label->set_border_weight(border_weight);
            label->set_dirty();
            label->set_text_utf8(std::string(rest, take).c_str());
            label->set_position(cur_line_->get_width(), 0);
            // All labels of one run share a single set; the set references each label and the line
            // references the set, so dropping the construction reference leaves the label owned by
            // the set.
            const int index = set->append_new(label);
            label->del_ref();
            cur_line_->add(set, index);
        }
        // A new line starts only while bytes remain, so the run's last line stays current and
        // later inserts continue on it.
        if (at < length) {
            cur_line_->layout();
            total += cur_line_->get_height();
            new_line();
        }
    }
    cur_line_->layout();
    total += cur_line_->get_height();
    // The lines now hold the set; this drops the reference from new.
    set->del_ref();
    is_layout_dirty_ = true;
    return total;
}

// Layout ---------------------------------------------------------------------

void srichbox::child_layout() {
    // Layout runs only after something marked it dirty.
    if (!is_layout_dirty_) return;
    display_offset_x = 0;
    // The scroll offset is worked out from the previous total height, before it is counted again
    // below.
    display_offset_y = scroll_display_offset(*this, height_, all_height_);
    int y = display_offset_y;
    all_height_ = 0;
    for (srichbox_line* line : lines_) {
        line->set_position(0, y);
        line->layout();
        const int step = line->get_height() + line_space_;
        all_height_ += step;
        y += step;
    }
    content_height = all_height_;
    is_layout_dirty_ = false;
}

int srichbox::get_all_height() {
    // Forces a layout first, so the height is current.
    child_layout();
    return all_height_;
}

void srichbox::clamp_target(int t, int* result) {
    // A null result pointer is ignored.
    if (result) *result = scroll_clamp_target(*this, t, height_, all_height_);
}

void srichbox::update_move() {
    const std::int64_t now = clib::get_tick();
    const int n = offset_at(now);
    // Only offsets the scroll rules accept move the content; a refused offset leaves real_distance
    // as it was.
    if (scroll_accepts(*this, n, height_, all_height_)) {
        real_distance = n;
        is_layout_dirty_ = true;
    }
    child_layout();
    // Motion goes on until its time ends, or until it is not gliding back and the scroll says it
    // should stop.
    if (!ended_at(now) && (returning || !scroll_should_stop(*this, display_offset_y, height_, all_height_))) return;
    is_move_ = false;
    returning = false;
    // The move-end callback fires only when no glide back to an end starts.
    if (!scroll_return_to_end(*this, height_, all_height_)) call_move_end(this);
}

// Running and drawing ----------------------------------------------------------

void srichbox::list_children(std::vector<sbase*>* out) const {
    scomponent::list_children(out);
    // Line elements are listed after the frame's own children.
    for (const srichbox_line* line : lines_)
        for (std::size_t i = 0; i < line->get_count(); ++i)
            if (sbase* w = line->get_element(i)) out->push_back(w);
}

bool srichbox::start_run() {
    // Starting elements may run scripts that let go of the box.
    auto self = clib::keep_alive(this);
    scomponent::start_run();
    for_each_element(false, [](sbase* w) { w->start_run(); });
    return true;
}

bool srichbox::stop_run() {
    scomponent::stop_run();
    // Stopping runs no script.
    const std::vector<srichbox_line*> lines = lines_;
    for (srichbox_line* line : lines) line->stop_run();
    return true;
}

void srichbox::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    if (!shown_) return;
    auto self = clib::keep_alive(this);
    // A moving box advances its scroll, which lays out; otherwise layout runs as usual.
    if (is_move())
        update_move();
    else
        child_layout();
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    push_transform();
    const draw_args a = child_args(x, y, alpha, scale_x, scale_y);
    draw_children(a, g);
    {
        // Frame children are drawn unclipped before; line elements are clipped to the box's screen
        // rectangle.
        scissor_clip clip(window_rect_of(screen_.x, screen_.y, screen_.width, screen_.height));
        if (clip.visible())
            for_each_element(true, [&](sbase* w) { w->draw(a.x, a.y, a.alpha, a.scale_x, a.scale_y, g); });
    }
    pop_transform();
}

}  // namespace sui
