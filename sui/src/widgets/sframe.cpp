/*
 * Keeps an ordered list of widgets and holds one reference to each, from add or insert until
 * remove, replace or clear gives it back; the destructor runs clear.
 */
#include "sui/widgets/sframe.h"

#include <algorithm>
#include <cstring>

#include "sui/core/sbase.h"

namespace sui {

sframe::~sframe() { clear(); }

void sframe::clear() {
    std::vector<sbase*> widgets;
    // The list is swapped out first, so it is already empty while the references are given back.
    widgets.swap(widgets_);
    for (sbase* w : widgets) w->del_ref();
}

void sframe::add(sbase* w) {
    if (!w) return;
    w->add_ref();
    widgets_.push_back(w);
}

void sframe::insert(sbase* w, std::size_t position) {
    if (!w) return;
    w->add_ref();
    // A position at or past the end appends.
    if (position >= widgets_.size())
        widgets_.push_back(w);
    else
        widgets_.insert(widgets_.begin() + static_cast<std::ptrdiff_t>(position), w);
}

void sframe::remove(sbase* w) {
    auto it = std::find(widgets_.begin(), widgets_.end(), w);
    if (it == widgets_.end()) return;
    widgets_.erase(it);
    w->del_ref();
}

bool sframe::replace(sbase* new_widget, sbase* old_widget) {
    if (!new_widget || !old_widget) return false;
    auto it = std::find(widgets_.begin(), widgets_.end(), old_widget);
    if (it == widgets_.end()) return false;
    new_widget->add_ref();
    *it = new_widget;
    old_widget->del_ref();
    return false;
}

sbase* sframe::find(const char* name) const {
    // A null or empty name finds nothing; otherwise the first widget in list order with that name
    // is returned.
    if (!name || !*name) return nullptr;
    for (sbase* w : widgets_)
        if (std::strcmp(w->get_name(), name) == 0) return w;
    return nullptr;
}

bool sframe::contains(const sbase* w) const { return std::find(widgets_.begin(), widgets_.end(), w) != widgets_.end(); }

}  // namespace sui
