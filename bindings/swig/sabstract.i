// sabstract: the root class of every UI object (widgets and the UI root):
// UI scale, alpha, rotation, the display switches, showing and hiding, and
// the timed effects. Every widget handle inherits these methods and the
// collection hook that gives the handle's reference back.
%module sabstract
%include "binding.swg"

%{
#include "sui/core/sabstract.h"
%}

namespace sui {

%nodefaultctor sabstract;
%nodefaultdtor sabstract;
class sabstract {
public:
    void set_scale(float x, float y);
    float get_scale_x();
    float get_scale_y();
    void set_alpha(int alpha);
    int get_alpha();
    void set_filter_by_screen(bool on);
    bool get_filter_by_screen();
    void set_filter_by_scene(bool on);
    bool get_filter_by_scene();
    void set_enable_gray(bool on);
    bool get_enable_gray();
    void set_rotation(float degrees);
    float get_rotation();
    void show();
    long show(long after, int x, int y, int delay);
    long show(long after, int delay);
    void hide();
    long hide(long after, int delay);
    long move_to(long after, int x, int y, int duration);
    long alpha(long after, int from, int to, int duration);
    long pause(long after, int duration);
    long scale(long after, float from_x, float from_y, float to_x, float to_y, int duration);
    long execute(long after, const char* name, int delay);
    void start_effect();
    void stop_effect();
    void clear_effect();
};

}  // namespace sui

%refcounted_handles(sabstract, sui::sabstract)
