#pragma once
// The scroll offset of a scrolling widget and one timed movement of it,
// uniform or uniformly accelerated. The scrolling widgets carry it as a
// second base: they limit targets through clamp_target, step the movement
// from their draw pass with offset_at / ended_at, and call call_move_end
// when a movement ends or is cut off.
//
// Units: offsets in pixels, times in milliseconds of the millisecond tick
// (clib::get_tick), velocities in pixels per ms, accelerations in pixels
// per ms². The motion law: with t = min(now - start, duration), the offset
// is start + v·t (uniform) or start + v·t + a·t²/2, truncated toward zero.
//
// Every set-up that starts a movement replaces the running one. Degenerate
// givens (zero time, zero acceleration, equal velocities, a target that is
// never reached) start nothing. Results that do not fit an int saturate.
//
// Main thread only.
#include <cstdint>
#include <string>

namespace sui {

class sbase;

class smove_effect {
public:
    smove_effect() = default;
    virtual ~smove_effect() = default;
    smove_effect(const smove_effect&) = delete;
    smove_effect& operator=(const smove_effect&) = delete;

    // The host replaces a target that lies beyond what it allows.
    virtual void clamp_target(int target, int* result) = 0;

    // Uniform: from `from` to `to` over `time` ms, or at `speed` when time
    // is 0.
    void move_effect(int from, int to, unsigned int time, float speed = 0.0f);
    // Accelerated from a given start to a given end.
    void move_svt(int from, int to, float velocity, unsigned int time);
    void move_sat(int from, int to, float acceleration, unsigned int time);
    void move_sva(int from, int to, float velocity, float acceleration);
    // Accelerated from the present offset (real_distance).
    void move_vat(float velocity, float acceleration, unsigned int time);
    void move_vvt(float start_velocity, float end_velocity, unsigned int time);
    void move_vva(float start_velocity, float end_velocity, float acceleration);
    // Ends the movement; no script is called.
    void stop_move() { is_move_ = false; }

    // The running movement's offset at tick `now`, and whether it has
    // reached its duration by then.
    int offset_at(std::int64_t now) const;
    bool ended_at(std::int64_t now) const;

    int get_real_distance() const { return real_distance; }
    void set_real_distance(int d) { real_distance = d; }
    int get_action_boundary() const { return action_boundary; }
    void set_move_action_length(int length) { move_action_length = length; }
    int get_move_return_time() const { return move_return_time; }
    bool is_move() const { return is_move_; }
    // Limit and damp the offset at the content's ends (the hosts read it).
    void set_need_boundary(bool on) { need_boundary = on; }
    bool need_boundary_detection() const { return need_boundary; }

    // Null empties the name.
    void set_move_end_script(const char* name) { move_end_script = name ? name : ""; }
    const std::string& get_move_end_script() const { return move_end_script; }
    // Calls the move-end script with the host, when a name is set and the
    // host is not null.
    void call_move_end(sbase* host);

    // The state, read and written by the hosts and the bindings.
    int display_offset_x = 0;
    int display_offset_y = 0;
    bool is_move_ = false;
    int start_offset = 0;
    int target = 0;  // informational; the motion law does not read it
    float velocity = 0.0f;
    bool uniform = false;
    float acceleration = 0.0f;
    std::uint64_t start_time = 0;
    int duration = 0;
    int content_width = 0;
    int content_height = 0;
    int move_interval = 0;
    std::uint32_t last_move_time = 0;
    bool need_boundary = true;
    int max_overshoot = 50;
    int action_boundary = 100;
    bool returning = false;
    int move_action_length = 5;
    int move_return_time = 300;
    int fling_time = 800;
    float fling_factor = 3.0f;
    int real_distance = 0;
    std::string move_end_script;

private:
    int clamp(int t) {
        int c = t;
        clamp_target(t, &c);
        return c;
    }
    // Starts an accelerated movement from `from` (the common fields).
    void start_accelerated(int from, float v, float a, int time);
    // The clamp handling shared by move_vvt and move_vva.
    void clamp_vv(float vs, float ve);
};

}  // namespace sui
