/*
 * Holds counted references to two objects: a shown widget, which it parents and draws in its own
 * place, and an sdown_lib entry whose waiting list it joins. Each setter takes the new reference
 * before it lets go of the old one, and the destructor releases both. When the read and progress
 * script names are set, they are passed through the bridge.
 */
#include "sui/core/stemp.h"

#include "sui/core/script_bridge.h"
#include "sui/core/sdown.h"
#include "sui/core/widget_tree.h"

namespace sui {

stemp::~stemp() {
    // Passing nullptr goes through the same release path as any change of widget: the old widget
    // is unparented and its reference dropped.
    leave_down_entry();
    set_display_widget(nullptr);
}

void stemp::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    // The shown widget's draw may run a script that lets go of either.
    auto self = clib::keep_alive(this);
    // The ref_ptr holds the shown widget for the call, so a script that clears display_ during
    // draw cannot free it while it is drawing.
    if (const clib::ref_ptr<sbase> shown = clib::ref_ptr<sbase>::share(display_))
        shown->draw(x, y, alpha, scale_x, scale_y, gray);
}

void stemp::set_display_widget(sbase* w) {
    // Nothing changes when w is already shown, or when check_nesting finds a cycle or too deep a
    // tree; a null w always fits, which is how the destructor clears.
    if (w == display_ || check_nesting(this, w) != nesting::fits) return;
    if (w) w->add_ref();
    sbase* old = display_;
    // display_ is cleared before the old widget is released, so code reached from del_ref never
    // finds a pointer to it here.
    display_ = nullptr;
    if (old) {
        if (old->get_parent() == this) {
            old->remove_parent();
            // Both parent links are checked: if remove_parent leaves getParent still pointing
            // here, that link is cleared directly.
            if (old->getParent() == this) old->setParent(nullptr);
        }
        old->del_ref();
    }
    if (w) {
        display_ = w;
        note_nesting(this, w);
        w->set_parent(this, true);
    }
}

void stemp::set_down_entry(sdown_lib* entry) {
    if (entry) entry->add_ref();
    // The new entry is referenced before the old one is left, so setting the same entry again
    // never drops its count to zero in between.
    leave_down_entry();
    entry_ = entry;
    if (entry_) entry_->add_waiting(this);
}

void stemp::leave_down_entry() {
    sdown_lib* entry = entry_;
    if (!entry) return;
    // entry_ is cleared before remove_waiting and del_ref, so a call that comes back into this
    // object finds no entry to leave.
    entry_ = nullptr;
    entry->remove_waiting(this);
    entry->del_ref();
}

void stemp::call_read(sbase* w) {
    if (!read_script_.empty()) bridge::call_script_stemp_read(w, read_script_.c_str());
}

void stemp::call_progress(std::uint32_t a, std::uint32_t b) {
    if (!process_script_.empty()) bridge::call_script_stemp_progress(get_name(), a, b, process_script_.c_str());
}

}  // namespace sui
