#pragma once
// A counted group of widgets, each held with one reference (the rich text
// box and its lines share such groups).
#include <cstddef>
#include <vector>

#include "clib/object/refobject.h"

namespace sui {

class sbase;

class smultibase : public clib::refobject {
public:
    smultibase() = default;
    ~smultibase() override;
    smultibase(const smultibase&) = delete;
    smultibase& operator=(const smultibase&) = delete;

    // The widget's index: -1 for null, the existing index when it is already
    // held, else appended with a reference.
    int add(sbase* w);
    // Appends a widget the group does not hold yet (a new one) with a
    // reference, without looking for it; its index, -1 for null.
    int append_new(sbase* w);
    sbase* get_at(std::size_t index) const { return index < widgets_.size() ? widgets_[index] : nullptr; }
    std::size_t get_count() const { return widgets_.size(); }

private:
    std::vector<sbase*> widgets_;
};

}  // namespace sui
