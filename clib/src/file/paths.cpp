/*
 * Keeps the read, write and temp roots behind one mutex and turns names into paths under them. A
 * name's stored file in the write path is its MD5 string split into a prefix folder and a leaf.
 * The search order for a name is the write path, then the read path, then the resource locator.
 * search records each place's size or -1 in file_cache_manager under the name, so later lookups
 * skip the file system until clear_file_cache drops the entry. find_file, fsize and fexist read
 * that record, and the write and remove operations in file_util.cpp clear it.
 */
#include "clib/base/settings.h"
#include "clib/file/paths.h"

#include "clib/base/log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "clib/file/anchored_paths.h"
#include "clib/file/file_util.h"
#include "clib/file/refused_names.h"
#include "clib/math/md5.h"

namespace clib {

namespace {

struct roots {
    std::mutex mutex;
    std::string read, write, temp;
};

roots& root_state() {
    static roots* r = new roots();  // outlives every static that touches files at exit
    return *r;
}

// Returns a copy taken under the lock, so callers never hold a reference into the shared state.
std::string get_root(std::string roots::*which) {
    roots& r = root_state();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.*which;
}

void set_root(std::string roots::*which, const char* value) {
    if (!value) return;
    roots& r = root_state();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.*which = value;
}

std::atomic<resource_locator> g_locator{nullptr};

// Keeps only the low 32 bits: a 5 GiB file (0x140000000 bytes) reports 1 GiB (0x40000000).
std::int64_t low_size(const struct stat& st) {
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(st.st_size));
}

// Size of what the path names (low 32 bits of the status size), or -1.
// Below the write root no link is followed: a link there is no file.
std::int64_t stat_size(const std::string& path) {
    // Outside the write root, stat follows links as usual. When no leaf is returned, the opened
    // folder itself is examined.
    if (path.empty()) return -1;
    struct stat st;
    if (!file_util::below_write_root(path)) return ::stat(path.c_str(), &st) == 0 ? low_size(st) : -1;
    std::string leaf;
    const file_util::unique_fd folder = file_util::open_parent_folder(path, false, leaf);
    if (!folder) return -1;
    const bool found = leaf.empty() ? ::fstat(folder.get(), &st) == 0
                                    : ::fstatat(folder.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return found && !S_ISLNK(st.st_mode) ? low_size(st) : -1;
}

enum class stored_state { found, missing, linked };

// The status of a name's stored file under the write root, following no
// link: a link at its prefix folder or at the file is reported as such.
stored_state stored_status(const std::string& root, const char* name, struct stat& st) {
    // ELOOP from the folder lookup means a link stands at the prefix folder.
    std::string leaf;
    const file_util::unique_fd folder = file_util::open_stored_folder(root, name, false, leaf);
    if (!folder) return errno == ELOOP ? stored_state::linked : stored_state::missing;
    if (::fstatat(folder.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return stored_state::missing;
    return S_ISLNK(st.st_mode) ? stored_state::linked : stored_state::found;
}

bool starts_with(const std::string& s, const std::string& prefix) {
    // An empty prefix never matches, so an unset root does not claim every path.
    return !prefix.empty() && s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

constexpr std::int64_t unknown = _file_cache_info::unknown;

// The cache search: fills in the places not known yet, stopping at the first
// place that has the file. want_read also examines the read path when the
// file was found in the write path.
_file_cache_info search(const char* name, int absolute, bool want_read = false) {
    // A null name is reported missing everywhere and is never cached.
    _file_cache_info info;
    if (!name) {
        info.read_size = info.write_size = info.db_size = -1;
        return info;
    }
    file_cache_manager& cache = file_cache_manager::get_mutable_instance();
    const std::string key(name);
    cache.lookup(key, info);

    // Absolute paths use only the write_size slot, cached under the full path.
    if (absolute == 1) {
        if (info.write_size != unknown) return info;
        info.write_size = stat_size(key);
        cache.store(key, info);
        return info;
    }

    bool computed = false;
    if (info.write_size == unknown) {
        struct stat st;
        const stored_state state = key.empty() ? stored_state::missing : stored_status(get_write_path(), name, st);
        if (state == stored_state::linked) {
            // Found nowhere, and not remembered: the name is usable again
            // once the link is gone.
            warn_linked_name(name);
            info.read_size = info.write_size = info.db_size = -1;
            return info;
        }
        info.write_size = state == stored_state::found ? low_size(st) : -1;
        computed = true;
    }
    // The read path is examined only when the write path lacks the file, unless want_read asks for
    // it. Example: a 1200-byte file only in the read path caches write -1 and read 1200, and the
    // locator is never consulted.
    if ((info.write_size == -1 || want_read) && info.read_size == unknown) {
        std::string path;
        info.read_size = (key.empty() || !get_read_file_path(name, path)) ? -1 : stat_size(path);
        computed = true;
    }
    // The locator is asked only when both paths lack the file. Its size is used only when it
    // reports success; otherwise db_size stays -1.
    if (info.read_size == -1 && info.write_size == -1 && info.db_size == unknown) {
        info.db_size = -1;
        std::uint32_t size = 0;
        resource_locator locator = g_locator.load(std::memory_order_acquire);
        if (locator && !key.empty() && locator(name, size)) info.db_size = size;
        computed = true;
    }
    if (computed) cache.store(key, info);
    return info;
}

// The priority is the same as the search order: write path, then read path, then the locator.
std::int64_t first_found(const _file_cache_info& info) {
    if (info.write_size >= 0) return info.write_size;
    if (info.read_size >= 0) return info.read_size;
    if (info.db_size >= 0) return info.db_size;
    return -1;
}

std::string with_slash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Roots

void set_read_path(const char* root) { set_root(&roots::read, root); }
// Each root is stored as given. apply_default_roots is what adds the trailing slash that the path
// builders below rely on.
void set_write_path(const char* root) { set_root(&roots::write, root); }
void set_temp_path(const char* root) { set_root(&roots::temp, root); }
std::string get_read_path() { return get_root(&roots::read); }
std::string get_write_path() { return get_root(&roots::write); }
std::string get_temp_path() { return get_root(&roots::temp); }

bool apply_default_roots(const char* read_root, const char* write_root) {
    auto setting = [](const char* given, const char* env) -> std::string {
        if (given && *given) return given;
        const char* v = get_setting(env);
        return v && *v ? v : std::string();
    };
    // An argument wins over the setting. An empty argument or setting leaves the read root
    // unchanged.
    std::string read = setting(read_root, "GAMECLIENT_READ_ROOT");
    if (!read.empty()) set_read_path(with_slash(read).c_str());

    std::string write = setting(write_root, "GAMECLIENT_WRITE_ROOT");
    if (write.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        // Relative XDG_DATA_HOME values are invalid and ignored.
        if (xdg && xdg[0] == '/')
            write = with_slash(xdg) + "gameclient/";
        else if (home && *home)
            write = with_slash(home) + ".local/share/gameclient/";
    }
    if (write.empty()) return false;
    write = with_slash(write);
    // The temp root always lies inside the write root.
    const std::string temp = write + "tmp/";
    set_write_path(write.c_str());
    set_temp_path(temp.c_str());
    // True only when both folders exist or could be made; the roots are set even if this fails.
    return file_util::mkdir(write.c_str(), 1) && file_util::mkdir(temp.c_str(), 1);
}

// ---------------------------------------------------------------------------
// Derived paths

bool is_unsafe_name(const char* name) {
    // Refuses a leading '/' and any step that is exactly "..". Example: "a/../b" is refused, while
    // "a/..b" and "..." pass. A null name is not refused.
    if (!name) return false;
    if (name[0] == '/') return true;
    for (const char* p = name; *p;) {
        const char* end = std::strchr(p, '/');
        std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (len == 2 && p[0] == '.' && p[1] == '.') return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

void get_write_file_path(const char* name, std::string& out) { get_write_file_path_under(get_write_path(), name, out); }

void get_write_file_path_under(const std::string& root, const char* name, std::string& out) {
    out = root;
    std::string hex;
    // The digest string is split after its 16th character, so stored files share prefix folders
    // named by the first half. With a null name or a failed digest, out is the bare root.
    if (name && get_md5_string(name, std::strlen(name), hex)) {
        hex.insert(16, 1, '/');
        out += hex;
    }
}

bool is_linked_write_name(const char* name) { return is_linked_write_name_under(get_write_path(), name); }

bool is_linked_write_name_under(const std::string& root, const char* name) {
    if (!name || !*name) return false;
    struct stat st;
    // Only a link reported by stored_status counts; a missing file or folder does not.
    if (stored_status(root, name, st) != stored_state::linked) return false;
    warn_linked_name(name);
    return true;
}

namespace {

// root + name, refusing names that would leave the root.
int file_path_under(const std::string& root, const char* name, std::string& out) {
    // A refused name leaves out empty and returns 0. A null name yields the bare root.
    if (is_unsafe_name(name)) {
        warn_leaving_name(name);
        out.clear();
        return 0;
    }
    out = root;
    if (name) out += name;
    return 1;
}

}  // namespace

int get_read_file_path(const char* name, std::string& out) { return file_path_under(get_read_path(), name, out); }

int get_temp_file_path(const char* name, std::string& out) { return file_path_under(get_temp_path(), name, out); }

void set_resource_locator(resource_locator locator) { g_locator.store(locator, std::memory_order_release); }
resource_locator get_resource_locator() { return g_locator.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------
// Location

int find_file(const char* name, std::uint32_t* size, std::string* path) {
    // A file found in a path returns that path. A file known only through the locator returns an
    // empty path with its size, and a missing file sets *size to 0xFFFFFFFF and returns 0.
    _file_cache_info info = search(name, 0);
    if (info.write_size >= 0) {
        if (size) *size = static_cast<std::uint32_t>(info.write_size);
        if (path) get_write_file_path(name, *path);
        return 1;
    }
    if (info.read_size >= 0) {
        if (size) *size = static_cast<std::uint32_t>(info.read_size);
        if (path) get_read_file_path(name, *path);
        return 1;
    }
    if (path) path->clear();
    if (info.db_size >= 0) {
        if (size) *size = static_cast<std::uint32_t>(info.db_size);
        return 1;
    }
    if (size) *size = 0xFFFFFFFFu;
    return 0;
}

int get_file_path(const char* name, std::string& path) { return find_file(name, nullptr, &path); }

std::int32_t fsize(const char* name, int absolute) {
    if (!name) return -1;
    // Returns -1 when nothing is found; a size above INT32_MAX wraps when narrowed.
    if (absolute != 1) return static_cast<std::int32_t>(first_found(search(name, 0)));

    const std::string path(name);
    const std::string write_root = get_write_path();
    const std::string read_root = get_read_path();
    if (starts_with(path, write_root)) {
        // The remainder is a name stored in the write path.
        _file_cache_info info = search(path.c_str() + write_root.size(), 0);
        if (info.write_size >= 0) return static_cast<std::int32_t>(info.write_size);
    } else if (starts_with(path, read_root)) {
        // want_read fills the read slot even when the same name also exists in the write path.
        _file_cache_info info = search(path.c_str() + read_root.size(), 0, true);
        if (info.read_size >= 0) return static_cast<std::int32_t>(info.read_size);
    }
    // A plain file at that path.
    return static_cast<std::int32_t>(first_found(search(name, 1)));
}

bool fexist(const char* name, int absolute) { return fsize(name, absolute) != -1; }

// For a stored name, the entries under the name, its write path and its read path are dropped. For
// a full path, the entry under the path and the one under its remainder after the matching root
// are dropped.
void clear_file_cache(const char* name, int absolute) {
    if (!name) return;
    file_cache_manager& cache = file_cache_manager::get_mutable_instance();
    const std::string key(name);
    cache.drop(key);
    if (absolute != 1) {
        std::string path;
        get_write_file_path(name, path);
        cache.drop(path);
        if (get_read_file_path(name, path)) cache.drop(path);
        return;
    }
    const std::string write_root = get_write_path();
    const std::string read_root = get_read_path();
    if (starts_with(key, write_root))
        cache.drop(key.substr(write_root.size()));
    else if (starts_with(key, read_root))
        cache.drop(key.substr(read_root.size()));
}

// ---------------------------------------------------------------------------
// Cache

file_cache_manager& file_cache_manager::get_mutable_instance() {
    static file_cache_manager* m = new file_cache_manager();  // never destroyed: used at exit
    return *m;
}

// Turning the cache off also empties it, so switching it back on starts from nothing.
void file_cache_manager::set_enabled(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_ = on;
    if (!on) entries_.clear();
}

bool file_cache_manager::is_enabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enabled_;
}

bool file_cache_manager::lookup(const std::string& key, _file_cache_info& info) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_) return false;
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    info = it->second;
    return true;
}

// While the cache is disabled, stores are ignored and lookups miss, but drop and clear still act.
void file_cache_manager::store(const std::string& key, const _file_cache_info& info) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (enabled_) entries_[key] = info;
}

void file_cache_manager::drop(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(key);
}

void file_cache_manager::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

std::size_t file_cache_manager::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

}  // namespace clib
