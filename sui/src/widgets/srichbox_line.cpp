/*
 * A rich text line holds its elements as set and index pairs, each pair keeping one reference on
 * its set, and lays them out left to right. add places an element horizontally and grows the
 * line's width and height at once; layout later aligns every element's bottom with the line's
 * bottom, and runs again only after an add or a move.
 */
#include "sui/widgets/smultibase.h"
#include "sui/widgets/srichbox.h"

namespace sui {

srichbox_line::~srichbox_line() {
    std::vector<richbox_line_data> elements;
    // Swapped out before the sets are released.
    elements.swap(elements_);
    for (richbox_line_data& e : elements) e.set->del_ref();
}

sbase* srichbox_line::get_element(std::size_t i) const {
    return i < elements_.size() ? elements_[i].set->get_at(static_cast<std::size_t>(elements_[i].index)) : nullptr;
}

void srichbox_line::add(smultibase* set, int index) {
    // A null set or an index outside it is ignored.
    if (!set || index < 0 || static_cast<std::size_t>(index) >= set->get_count()) return;
    set->add_ref();
    elements_.push_back({set, index});
    sbase* w = set->get_at(static_cast<std::size_t>(index));
    // The gap comes before every element, the first one too: width 0, space 4 and an element 30
    // wide give x 4 and width 34.
    const int x = width_ + element_space_;
    w->set_position(x, 0);
    width_ = x + w->get_width();
    if (w->get_height() > height_) height_ = w->get_height();
    laid_out_ = false;
}

void srichbox_line::set_position(int x, int y) {
    if (x == x_ && y == y_) return;
    x_ = x;
    y_ = y;
    laid_out_ = false;
}

void srichbox_line::layout() {
    if (laid_out_) return;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        sbase* w = get_element(i);
        w->set_position(w->get_x(), y_ + height_ - w->get_height());
    }
    laid_out_ = true;
}

std::vector<clib::ref_ptr<sbase>> srichbox_line::held_elements() const {
    std::vector<clib::ref_ptr<sbase>> held;
    held.reserve(elements_.size());
    for (std::size_t i = 0; i < elements_.size(); ++i) held.push_back(clib::ref_ptr<sbase>::share(get_element(i)));
    return held;
}

void srichbox_line::stop_run() {
    for (std::size_t i = 0; i < elements_.size(); ++i) get_element(i)->stop_run();
}

}  // namespace sui
