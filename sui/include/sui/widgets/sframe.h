#pragma once
// One frame of a component: its child widgets in order, one reference each.
#include <cstddef>
#include <vector>

#include "clib/object/refobject.h"

namespace sui {

class sbase;

class sframe : public clib::refobject {
public:
    sframe() = default;
    ~sframe() override;
    sframe(const sframe&) = delete;
    sframe& operator=(const sframe&) = delete;

    void clear();
    // Null is ignored; takes a reference.
    void add(sbase* w);
    // Past the end it appends.
    void insert(sbase* w, std::size_t position);
    // Erases and releases it; nothing when absent.
    void remove(sbase* w);
    // Releases the old widget and holds the new one in its place. False.
    bool replace(sbase* new_widget, sbase* old_widget);
    // The first widget of that name; null for a null or empty name.
    sbase* find(const char* name) const;
    sbase* get_at(std::size_t position) const { return position < widgets_.size() ? widgets_[position] : nullptr; }
    std::size_t get_count() const { return widgets_.size(); }
    bool contains(const sbase* w) const;
    const std::vector<sbase*>& widgets() const { return widgets_; }

private:
    std::vector<sbase*> widgets_;
};

}  // namespace sui
