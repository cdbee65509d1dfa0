#pragma once
// Timed effects on a UI object: a delayed show or hide, a pause, a script
// call, a move, an alpha fade and a scale. Each holds a reference to its
// target and is timed by the UI clock (smanager::get_cur_time), from its
// first step on. A negative duration counts as 0 (the effect ends at its
// first step).
#include <cstdint>
#include <string>
#include <vector>

#include "clib/object/object.h"

namespace sui {

class sabstract;

class seffect_base : public virtual clib::object {
public:
    seffect_base(sabstract* target, int duration);
    ~seffect_base() override;
    seffect_base(const seffect_base&) = delete;
    seffect_base& operator=(const seffect_base&) = delete;

    std::uint32_t get_effect_id() const { return get_id(); }
    // True once the effect has finished.
    virtual bool step() { return true; }

    sabstract* get_target() const { return target_; }
    int get_duration() const { return duration_; }
    seffect_base* get_predecessor() const { return predecessor_; }
    void set_predecessor(seffect_base* e) { predecessor_ = e; }
    const std::vector<seffect_base*>& get_successors() const { return successors_; }
    void add_successor(seffect_base* e);
    void remove_successor(seffect_base* e);
    // Set when a step reported the end; the runner deletes it at its next step.
    bool is_finished() const { return finished_; }
    void set_finished() { finished_ = true; }

protected:
    // Reads the UI clock; the first call starts the effect (elapsed 0).
    std::int32_t elapsed();
    // elapsed / duration, at most 1 (1 for a duration of 0).
    float progress(std::int32_t elapsed) const;
    bool first_step() const { return !started_; }

    std::int32_t duration_;
    bool started_ = false;
    sabstract* target_;
    std::uint32_t start_time_ = 0;
    seffect_base* predecessor_ = nullptr;
    std::vector<seffect_base*> successors_;
    bool finished_ = false;
};

class seffect_show : public seffect_base {
public:
    seffect_show(sabstract* target, int duration, int x, int y, bool has_position)
        : seffect_base(target, duration), x_(x), y_(y), has_position_(has_position) {}
    bool step() override;

private:
    std::int32_t x_, y_;
    bool has_position_;
};

class seffect_hide : public seffect_base {
public:
    using seffect_base::seffect_base;
    bool step() override;
};

class seffect_pause : public seffect_base {
public:
    using seffect_base::seffect_base;
    bool step() override;
};

class seffect_execute : public seffect_base {
public:
    seffect_execute(sabstract* target, int duration, const char* name)
        : seffect_base(target, duration), name_(name ? name : "") {}
    bool step() override;

private:
    std::string name_;
};

class seffect_move : public seffect_base {
public:
    seffect_move(sabstract* target, int duration, int x, int y)
        : seffect_base(target, duration), target_x_(x), target_y_(y) {}
    bool step() override;

private:
    std::int32_t start_x_ = 0, start_y_ = 0;
    std::int32_t cur_x_ = 0, cur_y_ = 0;
    std::int32_t target_x_, target_y_;
};

class seffect_alpha : public seffect_base {
public:
    seffect_alpha(sabstract* target, int duration, int from, int to)
        : seffect_base(target, duration), from_(from), to_(to) {}
    bool step() override;

private:
    std::int32_t saved_ = 0;
    std::int32_t from_, to_;
    std::int32_t cur_ = 0;
};

class seffect_scale : public seffect_base {
public:
    seffect_scale(sabstract* target, int duration, float from_x, float from_y, float to_x, float to_y)
        : seffect_base(target, duration), from_x_(from_x), from_y_(from_y), to_x_(to_x), to_y_(to_y) {}
    bool step() override;

private:
    float saved_x_ = 1.0f, saved_y_ = 1.0f;
    float from_x_, from_y_, to_x_, to_y_;
    float cur_x_ = 0.0f, cur_y_ = 0.0f;
};

}  // namespace sui
