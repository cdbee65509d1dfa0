// A second test module with a class derived from one of the first module's.
%module probe_ext
%include "binding.swg"
%import "probe.i"

%{
#include "probe.h"
namespace probe {
class button : public label {
public:
    const char* kind() const override { return "button"; }
    int press() { return ++presses_; }

private:
    int presses_ = 0;
};
}  // namespace probe
probe::button* create_button() { return new probe::button(); }
%}

%newobject create_button;

namespace probe {
%nodefaultctor button;
%nodefaultdtor button;
class button : public label {
public:
    int press();
};
}  // namespace probe

probe::button* create_button();
