#include "bindings/confined_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "bindings/lua_binding.h"
#include "clib/base/log.h"
#include "clib/file/paths.h"

namespace bindings {

namespace fs = std::filesystem;

namespace {

struct startup_roots {
    std::string read, write, temp;
};

startup_roots& remembered() {
    static startup_roots roots;
    return roots;
}

// The absolute form of a path with links resolved where its folders exist;
// empty when it cannot be formed.
fs::path resolved(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return {};
    return out;
}

// Whether inner is root itself or lies below it (both resolved).
bool inside(const fs::path& inner, const fs::path& root) {
    if (inner.empty() || root.empty()) return false;
    auto r = root.begin(), i = inner.begin();
    for (; r != root.end(); ++r, ++i) {
        if (r->empty()) continue;  // the empty last step of a path ending in "/"
        if (i == inner.end() || *i != *r) return false;
    }
    return true;
}

}  // namespace

void remember_startup_roots() {
    startup_roots& roots = remembered();
    roots.read = clib::get_read_path();
    roots.write = clib::get_write_path();
    roots.temp = clib::get_temp_path();
}

bool set_confined_root(root_kind kind, const char* path) {
    const char* what = kind == root_kind::read ? "set_read_path" : kind == root_kind::write ? "set_write_path"
                                                                                             : "set_temp_path";
    const fs::path wanted = resolved(path ? path : "");
    const startup_roots& roots = remembered();
    // Writes stay in the user's own folders: the write root may only move
    // inside the start-up write root, the temp root inside that or the
    // start-up temp root. The read root may move to any of them.
    const std::string* allowed_roots[3] = {&roots.write, nullptr, nullptr};
    if (kind != root_kind::write) allowed_roots[1] = &roots.temp;
    if (kind == root_kind::read) allowed_roots[2] = &roots.read;
    bool allowed = false;
    for (const std::string* root : allowed_roots)
        if (root && !root->empty() && inside(wanted, resolved(*root))) allowed = true;
    if (!allowed) {
        clib::debug_log("[bind] %s: refused \"%s\", which is outside the roots it may use", what,
                        path ? path : "(nil)");
        return false;
    }
    std::string text = wanted.string();
    if (text.empty() || text.back() != '/') text += '/';
    if (kind == root_kind::read)
        clib::set_read_path(text.c_str());
    else if (kind == root_kind::write)
        clib::set_write_path(text.c_str());
    else
        clib::set_temp_path(text.c_str());
    return true;
}

confined_folder find_confined_folder(const char* what, const char* name) {
    if (!name || refuse_name(what, name)) return {};
    const fs::path relative = fs::path(name).lexically_normal();
    if (relative.empty() || relative == "." || relative.filename() == ".") {
        clib::debug_log("[bind] %s: refused \"%s\", which names a root itself", what, name);
        return {};
    }
    for (const std::string& root : {clib::get_write_path(), clib::get_temp_path()}) {
        if (root.empty()) continue;
        std::string full = (fs::path(root) / relative).string();
        while (full.size() > 1 && full.back() == '/') full.pop_back();
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (!inside(resolved(fs::path(full).parent_path().string()), resolved(root))) {
            clib::debug_log("[bind] %s: refused \"%s\", which leads out of its root through a link", what, name);
            return {};
        }
        // The temp root usually lies inside the write root: it is no folder
        // to remove either.
        const fs::path target = resolved(full);
        for (const std::string& other : {clib::get_read_path(), clib::get_write_path(), clib::get_temp_path()})
            if (!other.empty() && inside(target, resolved(other)) && inside(resolved(other), target)) {
                clib::debug_log("[bind] %s: refused \"%s\", which names a root itself", what, name);
                return {};
            }
        return confined_folder{root, relative.string()};
    }
    return {};
}

}  // namespace bindings
