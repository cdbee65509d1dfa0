// gfile: the path roots, file operations on the write path, folders,
// listings and the file class of typed binary reads and writes.
//
// Every name is kept inside its root: a name with a leading "/", a ".."
// segment or a NUL byte is refused (logged) with the function's failure
// answer, and so is a name whose place in the write path holds a symbolic
// link. The roots can only be moved inside the roots set at start-up (the
// write root inside the write root).
%module gfile
%include "binding.swg"
%include "io.swg"
%import "gbuff.i"

%{
#include <cstdint>
#include <string>

#include "bindings/confined_paths.h"
#include "bindings/lua_binding.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/file/script_file.h"
#include "clib/memory/memory_allocator.h"
#include "clib/stream/sbuff.h"

namespace {

namespace fu = clib::file_util;

const std::uint32_t missing_size = 0xFFFFFFFFu;

bool fexist(const char* name) { return !bindings::refuse_name("fexist", name) && clib::fexist(name, 0); }

unsigned int fsize(const char* name) {
    if (bindings::refuse_name("fsize", name)) return missing_size;
    return static_cast<std::uint32_t>(clib::fsize(name, 0));
}

// Each getter keeps its own text, overwritten by its next call.
const char* get_temp_path(const char* name) {
    static std::string text;
    text.clear();
    if (!bindings::refuse_name("get_temp_path", name)) clib::get_temp_file_path(name, text);
    return text.c_str();
}

const char* get_res_path(const char* name) {
    static std::string text;
    text.clear();
    if (!bindings::refuse_name("get_res_path", name)) clib::get_read_file_path(name, text);
    return text.c_str();
}

const char* get_write_path(const char* name) {
    static std::string text;
    text.clear();
    if (!bindings::refuse_name("get_write_path", name)) clib::get_write_file_path(name, text);
    return text.c_str();
}

void set_temp_path(const char* path) { bindings::set_confined_root(bindings::root_kind::temp, path); }
void set_write_path(const char* path) { bindings::set_confined_root(bindings::root_kind::write, path); }
void set_read_path(const char* path) { bindings::set_confined_root(bindings::root_kind::read, path); }

bool fcopy(const char* from, const char* to) {
    return !bindings::refuse_name("fcopy", from) && !bindings::refuse_name("fcopy", to) && fu::fcopy(from, to);
}

bool fmove(const char* from, const char* to) {
    return !bindings::refuse_name("fmove", from) && !bindings::refuse_name("fmove", to) && fu::fmove(from, to);
}

bool frename(const char* from, const char* to) {
    return !bindings::refuse_name("frename", from) && !bindings::refuse_name("frename", to) &&
           fu::frename(from, to);
}

bool fremove(const char* name) { return !bindings::refuse_name("fremove", name) && fu::fremove(name, 0); }

bool mkdir(const char* path) { return !bindings::refuse_name("mkdir", path) && fu::mkdir(path, 0); }

bool mkfiledir(const char* path) { return !bindings::refuse_name("mkfiledir", path) && fu::mkfiledir(path, 0, '/'); }

// A folder named relative to the write root, else the temp root; links in
// it are removed as links, and none below the root is followed on the way.
bool remove_folder(const char* path, bool recursive) {
    const bindings::confined_folder folder = bindings::find_confined_folder("remove_folder", path);
    return folder.found() && fu::remove_folder_below(folder.root, folder.relative, recursive);
}

bool remove_folder(const char* path) { return remove_folder(path, true); }

}  // namespace
%}

bool fexist(const char* NAME);
unsigned int fsize(const char* NAME);
const char* get_temp_path(const char* NAME);
const char* get_res_path(const char* NAME);
const char* get_write_path(const char* NAME);
void set_temp_path(const char* path);
void set_write_path(const char* path);
void set_read_path(const char* path);
bool fcopy(const char* NAME, const char* NAME);
bool fremove(const char* NAME);
bool fmove(const char* NAME, const char* NAME);
bool frename(const char* NAME, const char* NAME);
bool mkdir(const char* NAME);
bool mkfiledir(const char* NAME);
bool remove_folder(const char* NAME, bool recursive);
bool remove_folder(const char* NAME);

namespace clib {
%nodefaultctor file;
%nodefaultdtor file;
class file {
public:
    bool is_open();
    bool close();
    bool flush();

    // Reads past the end give false, 0 or the empty text.
    bool read_bool();
    char read_char();
    unsigned char read_uchar();
    short read_short();
    unsigned short read_ushort();
    int read_int();
    unsigned int read_uint();
    float read_float();
    double read_double();
    long long read_long();
    unsigned long long read_ulong();
    const char* read_string();

    bool write_bool(bool v);
    bool write_char(char v);
    bool write_uchar(unsigned char LOW_BITS);
    bool write_ushort(unsigned short LOW_BITS);
    bool write_uint(unsigned int v);
    bool write_short(short LOW_BITS);
    bool write_int(int v);
    bool write_long(long long v);
    bool write_ulong(unsigned long long v);
    bool write_float(float v);
    bool write_double(double v);
    bool write_buff(clib::sbuff* buffer);
    bool write_string(const char* text);
};
}  // namespace clib

%extend clib::file {
    bool open(const char* NAME, const char* mode) {
        return !bindings::refuse_name("open", NAME) && $self->open(NAME, mode);
    }
}

%refcounted_handles(file, clib::file)

%wrapper %{
// gfile.create(): a new closed file object (mode "rb"); the handle holds
// its first reference.
static int gfile_create(lua_State *L) {
  SWIG_NewPointerObj(L, (void *)clib::file::create(), SWIGTYPE_p_clib__file, 0);
  return 1;
}

// gfile.read_buff(file [, count]): count bytes (the rest of the file when
// the count is below 1 or missing) as a gbuff buffer; nothing without a
// file or when nothing could be read.
static int gfile_read_buff(lua_State *L) {
  clib::file *f = 0;
  if (lua_gettop(L) < 1 || !SWIG_IsOK(SWIG_ConvertPtr(L, 1, (void **)&f, SWIGTYPE_p_clib__file, 0)) || !f) return 0;
  const std::int64_t count = lua_type(L, 2) == LUA_TNUMBER ? bindings::to_integer<std::int64_t>(lua_tonumber(L, 2)) : 0;
  clib::sbuff *b = f->read_buff(count);
  if (!b) return 0;
  SWIG_NewPointerObj(L, (void *)b, SWIGTYPE_p_clib__sbuff, 0);
  return 1;
}

// gfile.list_file(folder [, files [, recursive [, in_write_path]]]): the
// names of the folder's files (files true) or sub-folders (descending when
// recursive is true), relative to the folder, in the write path (default)
// or the read path. Nothing when the folder is not a text or is refused.
static int gfile_list_file(lua_State *L) {
  if (!lua_isstring(L, 1)) return 0;
  const char *folder = bindings::to_file_name(L, 1);
  const bool files = lua_type(L, 2) == LUA_TBOOLEAN && lua_toboolean(L, 2);
  const bool recursive = lua_type(L, 3) == LUA_TBOOLEAN && lua_toboolean(L, 3);
  const bool in_write_path = lua_type(L, 4) != LUA_TBOOLEAN || lua_toboolean(L, 4);
  if (bindings::refuse_name("list_file", folder)) return 0;
  if (in_write_path && clib::is_linked_write_name(folder)) return 0;
  clib::list<std::string> found;
  std::string full;
  if (in_write_path)
    clib::get_write_file_path(folder, full);
  else
    clib::get_read_file_path(folder, full);
  if (files)
    clib::file_util::list_files(full.c_str(), found);
  else
    clib::file_util::list_folders(full.c_str(), found, recursive);
  const std::size_t cut = full.size() + (full.empty() || full.back() != '/' ? 1 : 0);
  lua_createtable(L, static_cast<int>(found.size()), 0);
  int i = 0;
  for (const std::string &entry : found) {
    const std::string name = entry.size() >= cut ? entry.substr(cut) : entry;
    lua_pushlstring(L, name.data(), name.size());
    lua_rawseti(L, -2, ++i);
  }
  return 1;
}
%}

%init %{
  /* The module table is on top here. */
  bindings::remember_startup_roots();
  bindings::set_native(L, "create", gfile_create);
  bindings::set_native(L, "read_buff", gfile_read_buff);
  bindings::set_native(L, "list_file", gfile_list_file);
%}
