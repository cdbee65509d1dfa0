#pragma once
// Small wrapped classes that exercise the binding conventions from Lua test
// scripts: a counted widget hierarchy, a value class, overloads, numbers of
// every width, exceptions.
#include <cstdint>
#include <lua.hpp>
#include <stdexcept>
#include <string>

#include "clib/object/refobject.h"

namespace probe {

class list;

class widget : public clib::refobject {
public:
    widget();
    ~widget() override;

    int get_x() const { return x_; }
    void set_x(int x) { x_ = x; }
    void set_touch_event(bool on) { touch_ = on; }
    bool get_touch_event() const { return touch_; }
    unsigned int next_frame() { return ++frame_; }
    unsigned int next_frame(unsigned int n) { return frame_ += n; }
    void frame(unsigned int index) { frame_ = index; }
    unsigned int get_frame() const { return frame_; }
    void set_alpha(float a) { alpha_ = a; }
    float get_alpha() const { return alpha_; }
    void set_big(long long v) { big_ = v; }
    long long get_big() const { return big_; }
    void set_small(short v) { small_ = v; }
    short get_small() const { return small_; }
    void set_name(const char* name) { has_name_ = name != nullptr; name_ = name ? name : ""; }
    const char* get_name() const { return has_name_ ? name_.c_str() : nullptr; }
    virtual const char* kind() const { return "widget"; }
    // The parent, with a reference taken for the caller's handle.
    widget* get_parent() const;
    void set_parent(widget* parent);
    // Range and class checks in one call.
    void move_to(unsigned int index, list* target) { frame_ = index; (void)target; }
    int fail(int code);
    static int instances() { return alive; }

    static int alive;

private:
    int x_ = 0;
    bool touch_ = false;
    unsigned int frame_ = 0;
    float alpha_ = 1.0f;
    long long big_ = 0;
    short small_ = 0;
    bool has_name_ = false;
    std::string name_;
    widget* parent_ = nullptr;  // one reference
};

class label : public widget {
public:
    const char* kind() const override { return "label"; }
    // Replaces the base's get_x for scripts.
    int get_x() const { return widget::get_x() + 1000; }
    void set_text(const char* text) { text_ = text ? text : ""; }
    const char* get_text() const { return text_.c_str(); }

private:
    std::string text_;
};

class list : public widget {
public:
    ~list() override;
    const char* kind() const override { return "list"; }
    void add(widget* child);
    // The child at index with a reference taken for the caller; null outside.
    widget* get_at(int index) const;
    int count() const { return count_; }

private:
    widget* children_[8] = {};
    int count_ = 0;
};

// A value class: each handle owns its copy.
struct size {
    size() { ++alive; }
    size(int w, int h) : width(w), height(h) { ++alive; }
    size(const size& o) : width(o.width), height(o.height) { ++alive; }
    size& operator=(const size&) = default;
    ~size() { --alive; }
    int width = 0;
    int height = 0;
    static int alive;
};

}  // namespace probe

probe::widget* create_widget();
probe::label* create_label();
probe::list* create_list();
// The first child, lent without a reference (the binding takes one).
probe::widget* first_child(probe::list* l);
// Raises a Lua error from inside a wrapped call.
void raise_lua(lua_State* L, const char* message);
inline bool is_null(void* p) { return p == nullptr; }
int ref_count(probe::widget* w);
int widgets_alive();
int sizes_alive();
probe::size double_size(const probe::size& s);
