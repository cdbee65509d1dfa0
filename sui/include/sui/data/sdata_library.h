#pragma once
// UI library files (".sui") and the registry of loaded libraries.
//
// File layout (little-endian): the 44-byte file header (kind 2, body length
// equal to the bytes after it), "SUI", a flag byte 0, "LIBS", one sio list of
// dependency names, then chunks until the end:
//   "RESS" u32 length, u16 count N, N x (u8 format id, u32 length L, L bytes)
//   "ELEM" u32 length, sio count, count x (sio type code, sio pair map)
//   "PAIN" (nothing follows the tag)
//   "NAME" u32 length, u32 count, count x (string name, u16 element index)
// Chunks are parsed field by field; an unknown tag ends the chunk list.
//
// Loading decodes no image: each RESS image becomes a lazily loaded texture
// that reads its bytes from the file the library came from (kept open while
// its textures wait) or from its "res.dat" entry.
#include <boost/unordered_map.hpp>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "clib/object/refobject.h"

namespace clib {
class sistream;
class simem_stream;
class file_chunk_wrap;
namespace file_util {
class gfile_map;
class gmap_region;
}  // namespace file_util
}  // namespace clib

namespace sui {

class sdata;
class spainter;
class stexture;

// Dependency names are plain names: non-empty, without "/", "\\", ".." or
// NUL.
bool is_plain_library_name(const std::string& name);

class sdata_library : public clib::refobject {
public:
    sdata_library();
    ~sdata_library() override;

    // Opens the file (write path, read path, then "res.dat"), checks its
    // header and magic and reads the dependency list. A bad header removes
    // the write-path copy; a bad magic removes nothing.
    bool load(const char* path);
    // Reads the chunks, closes the stream and names the elements. False only
    // when no stream is open.
    bool read_chunks();
    void set_name(const char* text);  // null is ignored

    // The first element (list order) named text; null for null or no match.
    sdata* get_element(const char* text) const;
    sdata* get_element_at(unsigned index) const;
    // Lent, no reference; null out of range.
    stexture* get_texture_at(unsigned index) const;

    const std::string& get_name() const { return name_; }
    const std::string& get_path() const { return path_; }
    const std::vector<std::string>& get_dependencies() const { return dependencies_; }
    spainter* get_default_painter() const { return default_painter_; }
    std::size_t get_element_count() const { return elements_.size(); }
    std::size_t get_texture_count() const { return textures_.size(); }
    bool is_from_db() const { return from_db_; }
    std::uint8_t get_flag() const { return flag_; }

private:
    void close_source();
    bool read_ress();
    bool read_elem();
    bool read_name();
    void clear_elements();
    void clear_textures();

    std::vector<sdata*> elements_;  // owned; entries may be null
    spainter* default_painter_ = nullptr;
    std::string name_;
    std::vector<std::string> dependencies_;
    boost::unordered_map<unsigned short, std::string> names_;
    std::uint8_t flag_ = 0;
    std::vector<stexture*> textures_;  // one reference each; entries may be null
    clib::simem_stream* stream_ = nullptr;
    std::string path_;
    bool from_db_ = false;
    // Where the bytes came from: the open file (kept for the lazy textures)
    // or the "res.dat" entry, and the mapped region read through stream_.
    clib::file_util::gfile_map* file_ = nullptr;
    clib::file_chunk_wrap* entry_ = nullptr;
    clib::file_util::gmap_region* region_ = nullptr;
    std::vector<std::uint8_t> copy_;  // entry bytes that span pages
};

class sdata_manager {
public:
    static sdata_manager& get_instance();

    sdata_manager(const sdata_manager&) = delete;
    sdata_manager& operator=(const sdata_manager&) = delete;

    void set_default_ui_file_path(const char* text);  // null is ignored
    const std::string& get_default_ui_file_path() const { return default_path_; }

    // The library registered under name, or the one loaded from path and
    // registered under name (dependencies first, by plain name from the
    // default UI path); null on failure. No reference for the caller.
    // A library found nowhere, or found but unreadable, is a warning naming
    // the file and the roots searched, once per file; report false keeps it
    // quiet (a caller that fetches missing libraries itself).
    sdata_library* load_library(const char* path, const char* name, bool report = true);
    sdata_library* find_library(const char* name) const;
    // find_library of the part of a library:element path before the colon.
    sdata_library* get_library(const char* path) const;
    // The element of a library:element path in a registered library.
    sdata* get_element(const char* path) const;
    void unload_library(const char* name);
    // Releases the first library only the registry holds; at most one a call.
    void release_unused();
    // Releases every library and forgets which failures were reported
    // (process end, tests).
    void clear();

    std::size_t get_library_count() const { return libraries_.size(); }

private:
    sdata_manager();
    ~sdata_manager();

    boost::unordered_map<std::string, sdata_library*> libraries_;
    std::string default_path_;
    std::vector<std::string> loading_;  // names being loaded (cycle guard)
    std::unordered_set<std::string> reported_;  // files whose failure was reported
};

}  // namespace sui
