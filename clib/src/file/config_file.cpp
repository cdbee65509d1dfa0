/*
 * Keeps one configuration file in memory as named groups of key=value texts. load switches files
 * only when the name changes, saving any pending edits of the old file first. set marks the data
 * unsaved, and save, or the destructor through save_pending, writes it by way of a replacement
 * file opened relative to a folder descriptor, so links are not followed. parse turns text into
 * groups and to_text renders them back. set refuses keys, groups and values that would not read
 * back as themselves, and the script functions all share the get_instance object.
 */
#include "clib/file/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "clib/base/log.h"
#include "clib/file/anchored_paths.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/file/refused_names.h"
#include "file/replace_file.h"

namespace clib {

namespace {

// The whole text of a file opened relative to its folder, without following
// a link at it; false when it cannot be read.
bool read_at(int folder, const std::string& leaf, std::string& out) {
    // With O_NOFOLLOW the open fails when leaf is a link; read_regular_file then refuses the
    // failed descriptor.
    file_util::unique_fd fd(::openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return file_util::read_regular_file(fd.get(), out);
}

bool has_line_break(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

// A key that reads back as itself from a "key=value" line.
bool key_round_trips(const char* key) {
    // A key starting with '#' or ';' would read back as a comment, and one starting with '[' as a
    // group header; a space or '=' would end the key early.
    if (key[0] == '#' || key[0] == ';' || key[0] == '[') return false;
    return std::strpbrk(key, " =\r\n") == nullptr;
}

// A group name that reads back as itself from a "[name]" line.
bool group_round_trips(const char* group) { return std::strpbrk(group, "]\r\n") == nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// config_group

config_group::config_group(const std::string& name) : name_(name), values_(11) {}

const char* config_group::get(const char* key, const char* def) const {
    // A null key gives null, not def.
    if (!key) return nullptr;
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second.c_str();
}

int config_group::set(const char* key, const char* value) {
    if (!key || !value) return 0;
    // An existing key is overwritten.
    values_[key] = value;
    return 1;
}

int config_group::write(std::ostream& out) const {
    // Lines come out in hash-map order, not the order they were read in.
    for (const auto& kv : values_) out << kv.first << '=' << kv.second << '\n';
    return 1;
}

// ---------------------------------------------------------------------------
// config_file

config_file::config_file() : groups_(11) {}

// Pending edits are written here; if that fails, save_pending logs that they are lost.
config_file::~config_file() { save_pending(); }

config_file& config_file::get_instance() {
    static config_file instance;
    return instance;
}

config_group* config_file::group_for(const std::string& name) {
    auto it = groups_.find(name);
    // The group also becomes current, so the key lines parse reads next land in it; a repeated
    // header merges into the group already there.
    if (it == groups_.end()) it = groups_.emplace(name, std::make_shared<config_group>(name)).first;
    current_ = it->second;
    return current_.get();
}

void config_file::parse(const std::string& text) {
    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Keys, values and group names are C texts: a NUL byte ends the line
        // (a value cut to nothing would be stored empty and lost on save).
        const std::size_t nul = line.find('\0');
        if (nul != std::string::npos) line.erase(nul);
        std::size_t i = 0;
        // A three-byte marker is skipped only at the very start of the text.
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
        first = false;
        while (i < line.size() && line[i] == ' ') ++i;
        // Only spaces are skipped, so a tab-indented line is taken as a key line.
        if (i >= line.size() || line[i] == '#' || line[i] == ';') continue;
        if (line[i] == '[') {
            std::size_t close = line.find(']', i + 1);
            // A header without ']' is ignored and leaves the current group as it was.
            if (close != std::string::npos) group_for(line.substr(i + 1, close - i - 1));
            continue;
        }
        // The key ends at the first space or '='. For "name = Bob" the key is "name", and the
        // value starts after the spaces that follow '='.
        std::size_t key_end = line.find_first_of(" =", i);
        if (key_end == std::string::npos) continue;
        std::size_t eq = line.find('=', key_end);
        if (eq == std::string::npos) continue;
        std::size_t v = line.find_first_not_of(' ', eq + 1);
        if (v == std::string::npos) continue;
        std::string value = line.substr(v);
        std::size_t last = value.find_last_not_of(' ');
        value.erase(last == std::string::npos ? 0 : last + 1);
        std::size_t cut = value.find_first_of("\r\n");
        // Drops the carriage return that a CRLF line end leaves.
        if (cut != std::string::npos) value.erase(cut);
        // An empty value is not stored, so a "key=" line drops out.
        if (value.empty()) continue;
        // Key lines before any header go to default_group.
        if (!current_) group_for(default_group);
        current_->set(line.substr(i, key_end - i).c_str(), value.c_str());
    }
}

std::string config_file::to_text() const {
    std::ostringstream out;
    for (const auto& g : groups_) {
        // Every group is written as a header, its lines and a blank line.
        out << '[' << g.first << "]\n";
        g.second->write(out);
        out << '\n';
    }
    return out.str();
}

int config_file::load(const char* name) {
    if (!name || !*name) return 0;
    // Loading the name already loaded keeps the edits in memory and rereads nothing.
    if (file_name_ == name) return 1;
    save_pending();
    clear();
    std::string path;
    if (get_file_path(name, path) && !path.empty()) {
        // The cached place may hold a link planted since: it is not followed.
        std::string text;
        // The old state is already cleared, so after a failed read no file counts as loaded.
        if (!file_util::read_found_file(path, text)) return 0;
        parse(text);
    }
    // A file that does not exist yet is an empty configuration of that name.
    file_name_ = name;
    // Kept so that save_pending writes back under the root the file was loaded from, even if the
    // write root changes later.
    write_root_ = get_write_path();
    return 1;
}

int config_file::save(const char* name, int append) { return save_under(get_write_path(), name, append) ? 1 : 0; }

bool config_file::save_under(const std::string& root, const char* name, int append) {
    if (!name || !*name) return false;
    // Relative to the prefix folder's descriptor: a link swapped in for the
    // folder or the file is never followed.
    std::string leaf;
    // Opens, creating it if needed, the prefix folder under root, and hands back the file's name
    // within it as leaf.
    const file_util::unique_fd folder = file_util::open_stored_folder(root, name, true, leaf);
    if (!folder || file_util::is_link_at(folder.get(), leaf)) {
        // Reported when the folder opened but leaf is a link, or when opening the folder met a
        // link.
        if (folder || errno == ELOOP) warn_linked_name(name);
        return false;
    }
    std::string text;
    // With append, the file's current text is kept and the whole configuration follows it; a
    // failed read appends to nothing.
    if (append != 0) read_at(folder.get(), leaf, text);
    text += to_text();

    file_util::replacement_file out(folder.get(), leaf);
    if (!out.ok()) return false;
    FILE* f = out.stream();
    if (!f || file_util::fwrite_chunked(text.data(), static_cast<std::uint32_t>(text.size()), f) != text.size())
        return false;
    // Only a committed replacement counts as saved and drops the name's cached location.
    if (!out.commit()) return false;
    unsaved_ = false;
    clear_file_cache(name, 0);
    return true;
}

void config_file::save_pending() {
    if (!unsaved_ || file_name_.empty()) return;
    // The root must still be there: a root taken away since (a temporary
    // one, say) is not made again, and without a root the path would be
    // relative to the working folder.
    struct stat st;
    std::string why;
    if (write_root_.empty())
        why = "no write root was set when it was loaded";
    else if (::stat(write_root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        why = "its write root " + write_root_ + " is gone";
    else if (!save_under(write_root_, file_name_.c_str(), 0))
        why = "it could not be written under " + write_root_;
    if (!why.empty()) {
        warning_log("unsaved settings of the configuration file %s are lost: %s", file_name_.c_str(), why.c_str());
        // Cleared so the same lost edits are not tried and logged again.
        unsaved_ = false;
    }
}

const char* config_file::get(const char* group, const char* key, const char* def) const {
    if (!group || !key) return def;
    auto it = groups_.find(group);
    if (it == groups_.end()) return def;
    return it->second->get(key, def);
}

int config_file::get_int(const char* group, const char* key, int def) const {
    const char* v = get(group, key, nullptr);
    // A missing key gives def; a value with no leading digits gives 0.
    return v ? parse_config_int(v) : def;
}

int config_file::set(const char* group, const char* key, const char* value) {
    if (!group || !key || !value) return 0;
    // Refused before anything changes, so the groups and unsaved_ stay as they were.
    if (has_line_break(value) || !key_round_trips(key) || !group_round_trips(group)) {
        debug_log("[config] refused to set \"%s\" in group \"%s\": a line break, or a key or group the file cannot hold\n",
                  key, group);
        return 0;
    }
    config_group* g;
    auto it = groups_.find(group);
    // A new group also becomes current; finding an existing one leaves current_ unchanged.
    if (it == groups_.end())
        g = group_for(group);
    else
        g = it->second.get();
    g->set(key, value);
    // Nothing is written here; save, or save_pending later, writes the change.
    unsaved_ = true;
    return 1;
}

void config_file::clear() {
    groups_.clear();
    current_.reset();
    file_name_.clear();
    write_root_.clear();
    unsaved_ = false;
}

const config_group* config_file::find_group(const char* name) const {
    if (!name) return nullptr;
    auto it = groups_.find(name);
    return it == groups_.end() ? nullptr : it->second.get();
}

int parse_config_int(const char* text) {
    if (!text) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::int64_t v = 0;
    // The magnitude is capped at INT_MAX, or at 2147483648 when negative, with the cap worked out
    // in 64 bits. So "99999999999" gives INT_MAX and "-3000000000" gives INT_MIN. Parsing stops at
    // the first non-digit: "12abc" gives 12.
    const std::int64_t limit = negative ? -std::int64_t(INT_MIN) : INT_MAX;
    for (; std::isdigit(*p); ++p) {
        v = v * 10 + (*p - '0');
        if (v >= limit) {
            v = limit;
            break;
        }
    }
    return static_cast<int>(negative ? -v : v);
}

// ---------------------------------------------------------------------------
// Script functions

const char* get_config_string(const char* group, const char* key, const char* def, const char* file) {
    config_file& c = config_file::get_instance();
    // A null or empty file name makes load fail, so def is returned.
    if (!c.load(file)) return def;
    return c.get(group, key, def);
}

int set_config_string(const char* group, const char* key, const char* value, const char* file) {
    config_file& c = config_file::get_instance();
    int r = c.load(file);
    // Gives back load's own result when it fails.
    if (!r) return r;
    if (!c.set(group, key, value)) return 0;
    // Writes at once with append 0, replacing the whole file.
    return c.save(file, 0);
}

int get_config_int(const char* group, const char* key, int def, const char* file) {
    config_file& c = config_file::get_instance();
    if (!c.load(file)) return def;
    return c.get_int(group, key, def);
}

int set_config_int(const char* group, const char* key, int value, const char* file) {
    config_file& c = config_file::get_instance();
    if (!c.load(file)) return 0;
    // Holds the text of any 32-bit int, such as "-2147483648" with its NUL, which is 12 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    if (!c.set(group, key, text)) return 0;
    return c.save(file, 0);
}

}  // namespace clib
