// Test module of the binding conventions.
%module probe
%include "binding.swg"

%{
#include "probe.h"
%}

%newobject create_widget;
%newobject create_label;
%newobject create_list;

namespace probe {

class list;

%nodefaultctor widget;
%nodefaultdtor widget;
class widget {
public:
    int get_x();
    void set_x(int x);
    void set_touch_event(bool on);
    bool get_touch_event();
    unsigned int next_frame();
    unsigned int next_frame(unsigned int n);
    void frame(unsigned int index);
    unsigned int get_frame();
    void set_alpha(float a);
    float get_alpha();
    void set_big(long long v);
    long long get_big();
    void set_small(short v);
    short get_small();
    void set_name(const char* name);
    const char* get_name();
    const char* kind();
    widget* get_parent();
    void set_parent(widget* parent);
    void move_to(unsigned int index, list* target);
    int fail(int code);
    static int instances();
};

%nodefaultctor label;
%nodefaultdtor label;
class label : public widget {
public:
    int get_x();
    void set_text(const char* text);
    const char* get_text();
};

%nodefaultctor list;
%nodefaultdtor list;
class list : public widget {
public:
    void add(widget* child);
    widget* get_at(int index);
    int count();
};

struct size {
    size();
    size(int w, int h);
    int width;
    int height;
};

}  // namespace probe

%refcounted_handles(widget, probe::widget)

%apply SWIGTYPE *ADD_REF { probe::widget* first_child };
probe::widget* first_child(probe::list* l);

void raise_lua(lua_State* L, const char* message);
bool is_null(void* p);

probe::widget* create_widget();
probe::label* create_label();
probe::list* create_list();
int ref_count(probe::widget* w);
int widgets_alive();
int sizes_alive();
probe::size double_size(const probe::size& s);
