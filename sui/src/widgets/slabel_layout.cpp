// Laying a label's text out in glyph quads, and aligning them.
#include <cstring>

#include "engine/director/director.h"
#include "sui/font/utf8_walk.h"
#include "sui/widgets/slabel.h"
#include "util/saturate.h"

namespace sui {

namespace {

float content_scale() {
    // A factor of zero or less would break the divisions by it, so 1 is used instead.
    const float cs = engine::Director::sharedDirector()->getContentScaleFactor();
    return cs > 0.0f ? cs : 1.0f;
}

}  // namespace

void slabel::release_render_list() {
    // Each glyph holds a reference to its atlas, taken when it was laid out.
    for (font_render_data& glyph : render_lst_)
        if (glyph.texture) glyph.texture->del_ref();
    render_lst_.clear();
}

void slabel::update_render_list() {
    release_draw_items();
    release_render_list();
    line_breaks_.clear();
    dirty_ = true;
    text_width_ = 0;
    line_height_ = saturated_int(static_cast<float>(font_size_) * getScaleY());
    // With no font, size 0 or no text there are no glyphs, but alignment still runs, so an
    // auto-sized label gets zero width.
    if (font_name_.empty() || font_size_ == 0 || text_.empty()) {
        update_align();
        return;
    }
    const float cs = content_scale();
    const float t = static_cast<float>(get_ttf_offset(font_name_.c_str(), font_size_, nullptr));
    // The glyph lookups are bracketed by the start and end of texture creation.
    font_manager_->start_create_texture();
    float pen = 0.0f;
    int line_start = 0;  // whole pixels; int, so long lines break where they should
    const char* end = text_.data() + text_.size();
    for (const char* p = text_.data(); p < end;) {
        const std::size_t len = utf8_char_length(p, end);
        const std::uint64_t key = utf8_glyph_key(p, len);
        p += len;
        if (key == 10) {
            if (!is_multiline_) break;  // a single line shows nothing after a newline
            // A newline records a break at the next glyph's index; the pen keeps running, and
            // update_align moves each line back to the left.
            line_breaks_.push_back(static_cast<int>(render_lst_.size()));
            line_start = saturated_int(pen);
            continue;
        }
        font_render_data glyph;
        int reported = 0;
        font_manager_->get_font_item(font_name_.c_str(), font_size_, key, glyph, &reported, nullptr, 0);
        // A glyph reported taller than the line raises the line height.
        if (reported > line_height_) line_height_ = reported;
        // Pen pixels are divided by the content scale: with cs 2, pen 10, left 1 and width 8, x0
        // is 5.5 and x1 is 9.5. The corners go top-left, bottom-left, top-right, bottom-right, the
        // order in which quad_of reads them.
        const float x0 = (pen + glyph.left) / cs;
        const float x1 = (pen + glyph.left + glyph.width) / cs;
        const float y_top = (t + glyph.top) / cs;
        const float y_bottom = (t + glyph.top - glyph.height) / cs;
        const float corners[8] = {x0, y_top, x0, y_bottom, x1, y_top, x1, y_bottom};
        std::memcpy(glyph.pos, corners, sizeof corners);
        if (glyph.texture) glyph.texture->add_ref();
        render_lst_.push_back(glyph);
        pen += glyph.advance;
        // Wrapping only at a fixed size; a glyph wider than the widget alone
        // stays where it is.
        if (!auto_size_ && is_multiline_) {
            const float run = pen - static_cast<float>(line_start);
            // Breaks before the glyph that overflows, unless it is alone on the line: width 100,
            // line start 0 and pen 105 after a glyph 10 wide give a break at that glyph and a new
            // line start of 95.
            if (run > static_cast<float>(width_) && run > glyph.advance) {
                line_breaks_.push_back(static_cast<int>(render_lst_.size()) - 1);
                line_start = saturated_int(pen - glyph.advance);
            }
        }
    }
    // The width of all lines laid end to end; update_align uses it for a single line.
    text_width_ = saturated_int(pen);
    font_manager_->end_create_texture();
    update_align();
}

void slabel::update_align() {
    const float sx = getScaleX(), sy = getScaleY();
    const float cs = content_scale();
    if (line_breaks_.empty()) {
        if (auto_size_) {
            width_ = text_width_;
            height_ = line_height_;
        }
        const float w = static_cast<float>(width_), h = static_cast<float>(height_);
        const float lh = static_cast<float>(line_height_);
        // The low four bits choose the horizontal alignment and the next four choose the vertical.
        const std::uint32_t horizontal = layout_ & 0x0F;
        const std::uint32_t vertical = layout_ & 0xF0;
        // Width 100, text 60 and scale 1 give offset 40 for right alignment and 20 for centre.
        if (horizontal == sui_text_layout_left)
            offset_x_ = 0.0f;
        else if (horizontal == sui_text_layout_right)
            offset_x_ = w * sx - static_cast<float>(text_width_) * sx;
        else
            offset_x_ = (w * sx - static_cast<float>(text_width_) * sx) * 0.5f;
        // Top puts the first line one line height down, bottom puts it the full height down, and
        // centre puts it halfway between the two.
        if (vertical == sui_text_layout_bottom)
            offset_y_ = -(h * sy);
        else if (vertical == sui_text_layout_top)
            offset_y_ = -(lh * sy);
        else
            offset_y_ = -(h * sy * 0.5f + lh * sy * 0.5f);
        const float dx = offset_x_ / cs, dy = offset_y_ / cs;
        for (font_render_data& glyph : render_lst_) {
            for (int i = 0; i < 8; i += 2) {
                glyph.pos[i] += dx;
                glyph.pos[i + 1] += dy;
            }
        }
        return;
    }
    // Lines: each starts at the left, one line height below the last.
    const int lh = saturated_int(static_cast<float>(line_height_) * sy);
    // The height of all the lines together, one line height each.
    offset_y_ = -static_cast<float>((static_cast<double>(line_breaks_.size()) + 1) * lh);
    int running_x = 0;
    int line_y = clib::saturate_cast<int>(-std::int64_t{lh});
    int line_shift = 0;
    std::size_t next_break = 0;
    for (std::size_t i = 0; i < render_lst_.size(); ++i) {
        // Several breaks at one index, as from consecutive newlines, each drop one more line.
        while (next_break < line_breaks_.size() && line_breaks_[next_break] == static_cast<int>(i)) {
            ++next_break;
            line_y = clib::saturate_cast<int>(std::int64_t{line_y} - lh);
            // Moves this line back to x 0: with advances of 10 and a break at glyph 3, glyphs from
            // 3 on shift by -30.
            line_shift = -running_x;
        }
        font_render_data& glyph = render_lst_[i];
        const float dx = static_cast<float>(line_shift) / cs, dy = static_cast<float>(line_y) / cs;
        for (int c = 0; c < 8; c += 2) {
            glyph.pos[c] += dx;
            glyph.pos[c + 1] += dy;
        }
        running_x = saturated_int(static_cast<float>(running_x) + glyph.advance);
    }
    // Width of the last line, or 0 when the text ended with a newline.
    offset_x_ = next_break == line_breaks_.size() ? static_cast<float>(running_x + line_shift) : 0.0f;
}

}  // namespace sui
