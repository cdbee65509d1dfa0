#pragma once
// Path roots, the paths derived from a file name, and the file location search.
//
// Files live in three places: the read path (the game's shipped data, read
// only), the write path (per-user data: downloads and configuration files,
// each stored under the MD5 of its name) and the packed resource database
// "res.dat". A name is located in that order, so downloaded files replace
// shipped ones. A cache remembers per name where the file was found and its
// size; operations that create or delete files drop the affected entries.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace clib {

// ---------------------------------------------------------------------------
// Roots. Each is empty until set; a root is used as a plain prefix, so it
// should end with "/". Set at start-up, before other threads look files up.

void set_read_path(const char* root);   // null is ignored
void set_write_path(const char* root);  // null is ignored
void set_temp_path(const char* root);   // null is ignored
std::string get_read_path();
std::string get_write_path();
std::string get_temp_path();

// Applies the platform defaults of the three roots:
//   read root:  read_root when given, else GAMECLIENT_READ_ROOT, else unchanged;
//   write root: write_root when given, else GAMECLIENT_WRITE_ROOT, else
//               $XDG_DATA_HOME/gameclient/, else $HOME/.local/share/gameclient/;
//   temp root:  write root + "tmp/".
// A missing trailing "/" is added. The write and temp folders are created.
// Returns false when no write root could be determined or created.
bool apply_default_roots(const char* read_root = nullptr, const char* write_root = nullptr);

// ---------------------------------------------------------------------------
// Derived paths (out is replaced).

// Write root + the 32 lowercase hex digits of the MD5 of the name with a "/"
// after the 16th. An empty or null name gives the root alone.
void get_write_file_path(const char* name, std::string& out);
// The same under a given write root (for a file bound to the root it was
// opened under, when the current root may have changed since).
void get_write_file_path_under(const std::string& root, const char* name, std::string& out);
// Read root + name, temp root + name. A name that starts with "/" or holds a
// ".." segment is refused: out is emptied and 0 returned. Otherwise 1.
int get_read_file_path(const char* name, std::string& out);
int get_temp_file_path(const char* name, std::string& out);

// True for names that would leave their root: a leading "/" or a ".." segment.
bool is_unsafe_name(const char* name);

// True (with a warning) when a symbolic link stands at the name's place in
// the write path: at its file or at its prefix folder (the first 16 hex
// digits). Such a link may lead out of the write root, so every operation
// on the name refuses it, reads as well as writes. False for an empty or
// null name (the write root itself).
bool is_linked_write_name(const char* name);
bool is_linked_write_name_under(const std::string& root, const char* name);

// ---------------------------------------------------------------------------
// The packed resource database step of the location search.
//
// The search asks the installed locator, after the write and read paths, for
// the size of the name's entry in the database registered as "res.dat". The
// locator returns true and sets size when the entry exists. Without a locator
// the database step finds nothing. Install it once at start-up (it is read
// from several threads); null removes it.
using resource_locator = bool (*)(const char* name, std::uint32_t& size);
void set_resource_locator(resource_locator locator);
resource_locator get_resource_locator();

// ---------------------------------------------------------------------------
// Location.

// 1 when the name exists somewhere. In the write path: its size and write
// path; else in the read path: its size and read path; else in "res.dat": the
// entry's size and an empty path (the caller then reads the database). Not
// found: size = 0xFFFFFFFF, path emptied, 0. size and path may be null.
int find_file(const char* name, std::uint32_t* size, std::string* path);
// find_file without the size.
int get_file_path(const char* name, std::string& path);

// Size of a file, or -1 when it is not found. absolute != 1: the name is
// located as find_file does. absolute == 1: the name is a full path; a path
// under the write or read root is first looked up by its remainder, then
// checked as the plain file it names.
std::int32_t fsize(const char* name, int absolute);
bool fexist(const char* name, int absolute);

// Forgets cached locations. absolute != 1: the entries of the name, of its
// write path and of its read path. absolute == 1: the entry of the path and
// of its remainder under the write or the read root.
void clear_file_cache(const char* name, int absolute);

// ---------------------------------------------------------------------------
// The location cache.

// Sizes of one name in each place: the size, -1 when the file is not there,
// or unknown (not examined yet). Entries of absolute paths use write_size.
struct _file_cache_info {
    static constexpr std::int64_t unknown = -87;
    std::int64_t read_size = unknown;
    std::int64_t write_size = unknown;
    std::int64_t db_size = unknown;
};

class file_cache_manager {
public:
    static file_cache_manager& get_mutable_instance();
    static const file_cache_manager& get_instance() { return get_mutable_instance(); }

    // Off at construction: every search computes afresh and stores nothing.
    void set_enabled(bool on);
    bool is_enabled() const;

    // The cached entry of a key; false when there is none (or disabled).
    bool lookup(const std::string& key, _file_cache_info& info) const;
    void store(const std::string& key, const _file_cache_info& info);
    void drop(const std::string& key);
    // Forgets every entry.
    void clear();
    std::size_t size() const;

    file_cache_manager(const file_cache_manager&) = delete;
    file_cache_manager& operator=(const file_cache_manager&) = delete;

private:
    file_cache_manager() = default;

    mutable std::mutex mutex_;
    bool enabled_ = false;
    std::map<std::string, _file_cache_info> entries_;
};

// Turns the location cache on or off (the application turns it on at start-up).
inline void enable_file_cache(bool on) { file_cache_manager::get_mutable_instance().set_enabled(on); }

}  // namespace clib
