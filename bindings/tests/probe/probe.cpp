/*
 * Implements the probe classes' reference handling and the free functions that the Lua bindings
 * wrap. The alive counters rise in each constructor and fall in each destructor, so scripts can
 * check that handles free what they own. A widget holds one reference on its parent, and a list
 * holds one on each of up to eight children. get_parent and get_at take an extra reference for the
 * caller, which first_child gives back so that its result is only lent.
 */
#include "probe.h"

namespace probe {

int widget::alive = 0;
int size::alive = 0;

widget::widget() { ++alive; }

widget::~widget() {
    if (parent_) parent_->del_ref();
    --alive;
}

widget* widget::get_parent() const {
    if (parent_) parent_->add_ref();
    return parent_;
}

// The new parent gains its reference before the old one loses its own, so setting the same parent
// again never drops its count to zero along the way: a count of 1 goes to 2 and back to 1.
void widget::set_parent(widget* parent) {
    if (parent) parent->add_ref();
    if (parent_) parent_->del_ref();
    parent_ = parent;
}

// Code 1 throws a std::exception, code 2 throws a non-exception int, and any other code comes back
// unchanged.
int widget::fail(int code) {
    if (code == 1) throw std::runtime_error("probe failure");
    if (code == 2) throw 42;
    return code;
}

list::~list() {
    for (int i = 0; i < count_; ++i) children_[i]->del_ref();
}

void list::add(widget* child) {
    // A null child, or any add to a full list, is ignored without taking a reference.
    if (!child || count_ == 8) return;
    child->add_ref();
    children_[count_++] = child;
}

widget* list::get_at(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    children_[index]->add_ref();
    return children_[index];
}

}  // namespace probe

probe::widget* create_widget() { return new probe::widget(); }
probe::label* create_label() { return new probe::label(); }
probe::list* create_list() { return new probe::list(); }
probe::widget* first_child(probe::list* l) {
    if (!l || l->count() == 0) return nullptr;
    probe::widget* w = l->get_at(0);
    w->del_ref();  // lent: the list keeps it alive
    return w;
}
void raise_lua(lua_State* L, const char* message) {
    lua_pushstring(L, message ? message : "");
    lua_error(L);
}
// -1 stands for a null widget.
int ref_count(probe::widget* w) { return w ? w->get_ref_count() : -1; }
int widgets_alive() { return probe::widget::alive; }
int sizes_alive() { return probe::size::alive; }
probe::size double_size(const probe::size& s) { return probe::size(s.width * 2, s.height * 2); }
