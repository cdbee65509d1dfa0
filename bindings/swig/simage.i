// simage: the image widget. Its texture rectangle and size come back as new
// srect and ssize values the script owns; ssize and srect are also reachable
// as simage.ssize and simage.srect.
%module simage
%include "binding.swg"
%include "io.swg"
%import "sabstract.i"
%import "sbase.i"

%include "sui_widget.swg"

%{
#include "bindings/lua_binding.h"
#include "sui/widgets/simage.h"
#include "sui/core/svalues.h"
#include "sui_push.h"

namespace {

// The module table on top gets sbase's constructor of the value class.
void share_constructor(lua_State* L, const char* name) {
    lua_getfield(L, LUA_GLOBALSINDEX, "sbase");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, name);
        lua_setfield(L, -3, name);
    }
    lua_pop(L, 1);
}
}  // namespace
%}

%sui_push(simage)
%sui_create(simage, ())

namespace sui {

%nodefaultctor simage;
%nodefaultdtor simage;
class simage : public sbase {
public:
    void set_flip_x(bool on);
    void set_flip_y(bool on);
    bool get_flip_x();
    bool get_flip_y();
    int get_res_width();
    int get_res_height();
    void set_stexture_srect(float x, float y, float width, float height);
    sui::srect get_stexture_srect();
};

}  // namespace sui

%extend sui::simage {
    // A name that would leave its root (a leading "/", a ".." segment, a
    // NUL byte) is refused and logged; the picture stays, as for a name
    // that is not found.
    void set_path(const char* NAME) {
        if (bindings::refuse_name("simage:set_path", NAME)) return;
        $self->set_path(NAME);
    }
    sui::ssize get_stexture_size() {
        sui::ssize size;
        $self->get_stexture_size(&size.width, &size.height);
        return size;
    }
}

%init %{
  share_constructor(L, "ssize");
  share_constructor(L, "srect");
%}
