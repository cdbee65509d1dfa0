// sprogress: the progress bar, a component with an integer value between a
// minimum and a maximum. Its current frame is drawn clipped to the filled
// part (mirrored: from the right edge), and an optional track widget marks
// the end of the fill. Track bars offer these methods too.
%module sprogress
%include "binding.swg"
%include "sui_widget.swg"
%import "sabstract.i"
%import "sbase.i"
%import "scomponent.i"

%{
#include "bindings/lua_binding.h"
#include "sui/widgets/sprogress.h"
#include "sui_nesting.h"
#include "sui_push.h"
%}

%sui_push(sprogress)
%sui_create(sprogress, (sui::sui_type_progress))

namespace sui {

%nodefaultctor sprogress;
%nodefaultdtor sprogress;
class sprogress : public scomponent {
public:
    // Kept between the minimum and the maximum; a track bar moves its track.
    void change_value(int value);
    void add_value(int delta);
    // nil takes the track away; the bar itself or one of its ancestors is
    // refused.
    void set_track(sui::sbase* nested);
    void set_offset(int x, int y);
    void set_min_max(int a, int b);
    int get_cur_value();
    int get_min();
    int get_max();
    void set_show_mirror(bool on);
};

}  // namespace sui
