// gbuff: byte buffers of typed little-endian values and length-prefixed
// strings, and whole Lua values in the sio encoding.
%module gbuff
%include "binding.swg"
%include "io.swg"

%{
#include <cstdint>

#include "bindings/lua_binding.h"
#include "bindings/sio_values.h"
#include "clib/stream/mem_stream.h"
#include "clib/stream/sbuff.h"
%}

namespace clib {
%nodefaultctor sbuff;
%nodefaultdtor sbuff;
class sbuff {
public:
    // Reads past the end give false, 0 or the empty text.
    bool sread_bool();
    char sread_char();
    unsigned char sread_uchar();
    short sread_short();
    unsigned short sread_ushort();
    int sread_int();
    unsigned int sread_uint();
    float sread_float();
    double sread_double();
    long long sread_long();
    const char* sread_string();

    bool swrite_bool(bool v);
    bool swrite_char(char v);
    bool swrite_uchar(unsigned char LOW_BITS);
    bool swrite_short(short LOW_BITS);
    bool swrite_ushort(unsigned short LOW_BITS);
    bool swrite_int(int v);
    bool swrite_uint(unsigned int v);
    bool swrite_float(float v);
    bool swrite_double(double v);
    bool swrite_long(long long v);
};
}  // namespace clib

// A text longer than 65535 bytes writes nothing and answers false; nil
// writes nothing.
%extend clib::sbuff {
    bool swrite_string(const char* text) { return !text || $self->swrite_string(text) != 0; }
}

%refcounted_handles(sbuff, clib::sbuff)

%wrapper %{
// The buffer at argument 1, or null for anything else.
static clib::sbuff *gbuff_arg(lua_State *L) {
  clib::sbuff *b = 0;
  if (lua_gettop(L) < 1 || !SWIG_IsOK(SWIG_ConvertPtr(L, 1, (void **)&b, SWIGTYPE_p_clib__sbuff, 0))) return 0;
  return b;
}

// gbuff.create(): a new empty buffer; the handle holds its first reference.
static int gbuff_create(lua_State *L) {
  SWIG_NewPointerObj(L, (void *)clib::sbuff::create(), SWIGTYPE_p_clib__sbuff, 0);
  return 1;
}

// gbuff.write_sio(buffer, values...): true once every value is appended.
// The values are encoded apart first, so a refused table (one that
// contains itself or nests too deep) raises an error and leaves the buffer
// as it was.
static int gbuff_write_sio(lua_State *L) {
  clib::sbuff *b = gbuff_arg(L);
  if (!b) return 0;
  bindings::sio_write_status status;
  bool appended = false;
  {
    clib::somem_stream scratch;
    status = bindings::write_sio_values(L, 2, lua_gettop(L), scratch);
    if (status == bindings::sio_write_status::ok)
      appended = scratch.get_size() == 0 || b->write(scratch.get_data(), scratch.get_size());
  }
  if (status != bindings::sio_write_status::ok) bindings::raise_error(L, "%s", bindings::sio_write_message(status));
  lua_pushboolean(L, appended);
  return 1;
}

// gbuff.read_sio(buffer [, count]): the values read from the read position;
// count only when it is the second of exactly two arguments, else as many
// values as there are arguments.
static int gbuff_read_sio(lua_State *L) {
  clib::sbuff *b = gbuff_arg(L);
  if (!b) return 0;
  const int args = lua_gettop(L);
  std::int64_t count = args;
  if (args == 2 && lua_type(L, 2) == LUA_TNUMBER) count = bindings::to_integer<std::int64_t>(lua_tonumber(L, 2));
  return bindings::push_sio_values(L, *b, count);
}
%}

%init %{
  /* The module table is on top here. */
  bindings::set_native(L, "create", gbuff_create);
  bindings::set_native(L, "write_sio", gbuff_write_sio);
  bindings::set_native(L, "read_sio", gbuff_read_sio);
%}
