#pragma once
// A UI object with an integer position (top-left corner, y down, in the
// parent's space), its own scale and alpha, the display switches and a
// timed-effect runner. Every widget and the UI root are one.
#include <cstdint>

#include "sui/core/sui_object.h"

namespace sui {

class seffect_manager;

class sabstract : public sui_object {
public:
    sabstract();
    ~sabstract() override;
    sabstract(const sabstract&) = delete;
    sabstract& operator=(const sabstract&) = delete;

    virtual void set_position(int x, int y);
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual int get_x() const { return x_; }
    virtual int get_y() const { return y_; }
    // Degrees, the engine node's rotation.
    virtual void set_rotation(float degrees) = 0;
    virtual float get_rotation() const = 0;
    virtual void set_draw_alpha(float alpha) { draw_alpha_ = alpha; }
    virtual float get_draw_alpha() const { return draw_alpha_; }
    virtual bool get_filter_by_screen() const { return filter_by_screen_; }
    virtual void set_filter_by_screen(bool on) { filter_by_screen_ = on; }
    virtual bool get_filter_by_scene() const { return filter_by_scene_; }
    virtual void set_filter_by_scene(bool on) { filter_by_scene_ = on; }
    virtual void set_enable_gray(bool on) { enable_gray_ = on; }
    virtual bool get_enable_gray() const { return enable_gray_; }

    // Timed effects (forwarded to the runner). Each maker returns the new
    // effect's id, which a later call may pass as prev to start after it.
    virtual void start_effect();
    virtual void stop_effect();
    virtual void clear_effect();
    virtual long move_to(long prev, int x, int y, int time);
    virtual long show(long prev, int x, int y, int time);
    virtual long show(long prev, int time);
    virtual long hide(long prev, int time);
    virtual long alpha(long prev, int from, int to, int time);
    virtual long pause(long prev, int time);
    virtual long scale(long prev, float from_x, float from_y, float to_x, float to_y, int time);
    virtual long execute(long prev, const char* name, int time);

    void set_scale(float x, float y) {
        scale_x_ = x;
        scale_y_ = y;
    }
    float get_scale_x() const { return scale_x_; }
    float get_scale_y() const { return scale_y_; }
    // Stores min(value, 255); a negative value is kept as it is.
    void set_alpha(int value) { alpha_ = value < 255 ? value : 255; }
    int get_alpha() const { return alpha_; }
    // The alpha as a draw factor, limited to 0..1 (a negative alpha draws
    // nothing instead of wrapping to nearly opaque).
    float alpha_factor() const;
    seffect_manager* get_effect_manager() const { return effects_; }

    // Effects write these fields directly.
    void set_alpha_field(int value) { alpha_ = value; }
    void set_scale_fields(float x, float y) { set_scale(x, y); }

protected:
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    float scale_x_ = 1.0f;
    float scale_y_ = 1.0f;
    std::int32_t alpha_ = 255;
    float draw_alpha_ = 1.0f;
    bool filter_by_screen_ = false;
    bool filter_by_scene_ = false;
    bool enable_gray_ = false;
    seffect_manager* effects_ = nullptr;
};

}  // namespace sui
