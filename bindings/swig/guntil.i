// guntil: 32-bit bit operations, configuration keys, UUIDs, the
// millisecond tick, MD5 digests and handles of the application object.
%module guntil
%include "binding.swg"
%include "io.swg"

%{
#include <cstdint>
#include <string>

#include "app/application.h"
#include "bindings/lua_binding.h"
#include "clib/base/tick.h"
#include "clib/file/config_file.h"
#include "clib/math/md5.h"
#include "clib/math/random.h"

namespace {

// Shift counts are the low 8 bits of the count; 32 to 255 shift every bit out.
unsigned shift_count(std::int32_t b) { return static_cast<std::uint32_t>(b) & 0xFFu; }

int operate_with(int a, int b) { return a & b; }
unsigned int ug_operate_with(int a, int b) { return static_cast<std::uint32_t>(a & b); }

int operate_right_shift(int a, int b) {
    const unsigned n = shift_count(b);
    if (n >= 32) return a < 0 ? -1 : 0;
    return a >> n;
}

int operate_left_shift(int a, int b) {
    const unsigned n = shift_count(b);
    if (n >= 32) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << n);
}

void set_windows_title(const char*) {}

// Configuration files are named like any other file: a name that leaves
// its root gives the default and saves nothing.
const char* get_config_string(const char* group, const char* key, const char* def, const char* file) {
    if (bindings::refuse_name("get_config_string", file)) return def;
    return clib::get_config_string(group, key, def, file);
}

void set_config_string(const char* group, const char* key, const char* value, const char* file) {
    if (bindings::refuse_name("set_config_string", file)) return;
    clib::set_config_string(group, key, value, file);
}

int get_config_int(const char* group, const char* key, int def, const char* file) {
    if (bindings::refuse_name("get_config_int", file)) return def;
    return clib::get_config_int(group, key, def, file);
}

void set_config_int(const char* group, const char* key, int value, const char* file) {
    if (bindings::refuse_name("set_config_int", file)) return;
    clib::set_config_int(group, key, value, file);
}

std::string gen_uuid() {
    std::string out;
    clib::gen_uuid_string(out);
    return out;
}

unsigned int get_tick() { return static_cast<std::uint32_t>(clib::get_tick()); }

}  // namespace
%}

/* gen_uuid's text as a Lua string. SWIG's std_string.i would also make
   std::string a class of the module, whose constructor and assign take nil
   as a null text. */
%typemap(out) std::string %{ lua_pushlstring(L, $1.data(), $1.size()); SWIG_arg++; %}

int operate_with(int a, int b);
int operate_right_shift(int a, int b);
int operate_left_shift(int a, int b);
unsigned int ug_operate_with(int a, int b);
void set_windows_title(const char* title);
const char* get_config_string(const char* group, const char* key, const char* def, const char* NAME);
void set_config_string(const char* group, const char* key, const char* value, const char* NAME);
int get_config_int(const char* group, const char* key, int def, const char* NAME);
void set_config_int(const char* group, const char* key, int value, const char* NAME);
std::string gen_uuid();
unsigned int get_tick();

// The running application (a handle that owns nothing), and separate
// objects made by the constructor, which their handle owns and releases.
%nodefaultctor application;
%nodefaultdtor application;
class application {
public:
    static application& get_mutable_instance();
};

%extend application {
    application() { return application::create_separate(); }
    ~application() { $self->release(); }
}

%wrapper %{
// The unsigned shifts: both numbers converted to unsigned 32 bits.
static int guntil_unsigned_shift(lua_State *L, const char *name, bool left) {
  bindings::check_arg_count(L, name, 2, 2);
  const std::uint32_t a = bindings::to_integer<std::uint32_t>(bindings::check_number(L, name, 1, "int"));
  const std::uint32_t n = bindings::to_integer<std::uint32_t>(bindings::check_number(L, name, 2, "int")) & 0xFFu;
  std::uint32_t result = 0;
  if (n < 32) result = left ? a << n : a >> n;
  lua_pushnumber(L, result);
  return 1;
}

static int guntil_ug_operate_right_shift(lua_State *L) { return guntil_unsigned_shift(L, "ug_operate_right_shift", false); }
static int guntil_ug_operate_left_shift(lua_State *L) { return guntil_unsigned_shift(L, "ug_operate_left_shift", true); }

// md5(text): the digest of the text's bytes up to its first zero byte; nil
// digests no bytes.
static int guntil_md5(lua_State *L) {
  bindings::check_arg_count(L, "guntil.md5", 1, 1);
  const char *text = bindings::check_text_or_nil(L, "guntil.md5", 1);
  static const char digits[] = "0123456789abcdef";
  char hex[32];
  {
    clib::md5_ctx ctx;
    unsigned char digest[16];
    clib::md5_init(&ctx);
    if (text) clib::md5_update(&ctx, text, static_cast<std::int64_t>(std::strlen(text)));
    clib::md5_final(&ctx, digest);
    for (int i = 0; i < 16; ++i) {
      hex[2 * i] = digits[digest[i] >> 4];
      hex[2 * i + 1] = digits[digest[i] & 15];
    }
  }
  lua_pushlstring(L, hex, sizeof hex);
  return 1;
}
%}

%init %{
  /* The module table is on top here. */
  bindings::set_native(L, "ug_operate_right_shift", guntil_ug_operate_right_shift);
  bindings::set_native(L, "ug_operate_left_shift", guntil_ug_operate_left_shift);
  bindings::set_native(L, "md5", guntil_md5);
%}
