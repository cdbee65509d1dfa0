#pragma once
// Configuration files: text files of "[group]" lines and "key=value" lines.
//
// One file is held in memory at a time; asking for another file saves
// unsaved changes and loads the other. Files are found through the location
// search (write path first, then read path) and always saved to the name's
// place in the write path. Unsaved changes (left by a failed save) are saved
// when another file is loaded and when the object goes, under the write root
// that was current when the file was loaded: never under a root set since,
// nor into the working folder when no root was set. Such a save that fails
// is reported in one warning line and its changes are lost. Keys before the first group belong to
// "DEFAULT_GROUP". Comments ("#" or ";" lines) and the order of lines are not
// kept when the file is saved.
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>

namespace clib {

class config_group {
public:
    using values_map = std::unordered_map<std::string, std::string>;

    explicit config_group(const std::string& name);

    const std::string& get_name() const { return name_; }
    // The stored value, or def when the key is missing; null for a null key.
    // The pointer stays valid until the value changes.
    const char* get(const char* key, const char* def) const;
    // 0 when key or value is null; otherwise stores the value and returns 1.
    int set(const char* key, const char* value);
    // Writes one "key=value" line per value; returns 1.
    int write(std::ostream& out) const;
    const values_map& values() const { return values_; }

private:
    std::string name_;
    values_map values_;
};

class config_file {
public:
    static constexpr const char* default_group = "DEFAULT_GROUP";

    config_file();
    ~config_file();  // saves unsaved changes (see above)
    config_file(const config_file&) = delete;
    config_file& operator=(const config_file&) = delete;

    // The process-wide instance the script functions use.
    static config_file& get_instance();

    // Makes name the loaded file: 1 at once when it already is; otherwise
    // saves unsaved changes of the current file (under the root it was
    // loaded under), then reads the name's file
    // (write path, then read path). A file that does not exist yet loads as
    // an empty configuration bound to the name (the first save creates it).
    // 0 for a null or empty name or a file that exists but cannot be read.
    int load(const char* name);
    // Writes every group to the name's place in the write path, creating its
    // folder. The text goes to a temporary file renamed over the old one, so
    // a failed save never loses the previous settings. append != 0 keeps the
    // file's current text before the new. 1 on success (the unsaved-changes
    // flag is cleared and the name's location-cache entries dropped), else 0.
    int save(const char* name, int append);

    // def when group or key is null or missing. The pointer stays valid until
    // the value changes or another file is loaded.
    const char* get(const char* group, const char* key, const char* def) const;
    // The value's leading decimal integer (like atoi, clamped to the int
    // range), or def when missing.
    int get_int(const char* group, const char* key, int def) const;
    // 0 when any argument is null, or when the value holds a line break, or
    // the key or group could not be read back from the file (a key with a
    // space, "=" or line break or starting with "#", ";" or "["; a group
    // with "]" or a line break): such calls are logged and change nothing.
    // Otherwise stores the value (creating the group) and returns 1.
    int set(const char* group, const char* key, const char* value);
    // Empties groups, current group, file name and its write root, and
    // forgets unsaved changes.
    void clear();

    const std::string& get_file_name() const { return file_name_; }
    bool has_unsaved_changes() const { return unsaved_; }
    // The group of that name, or null (lent).
    const config_group* find_group(const char* name) const;
    std::size_t group_count() const { return groups_.size(); }

    // Adds the groups and values of a text in the file format.
    void parse(const std::string& text);
    // The file text of every group.
    std::string to_text() const;

private:
    config_group* group_for(const std::string& name);
    // save under a given write root; true on success.
    bool save_under(const std::string& root, const char* name, int append);
    // Saves unsaved changes of the loaded file under its write root;
    // reports a failure in one warning line.
    void save_pending();

    std::string file_name_;
    // The write root when file_name_ was loaded: where its pending changes go.
    std::string write_root_;
    std::unordered_map<std::string, std::shared_ptr<config_group>> groups_;
    std::shared_ptr<config_group> current_;
    bool unsaved_ = false;
};

// Integer value of a text as atoi reads it (leading spaces, a sign, digits),
// clamped to the int range instead of overflowing.
int parse_config_int(const char* text);

// The script functions, on the process-wide instance; each names its file last.
// Loads the file (a failed load gives def), then the value.
const char* get_config_string(const char* group, const char* key, const char* def, const char* file);
// Loads the file, sets the value and saves; the save result (0 on any failure).
int set_config_string(const char* group, const char* key, const char* value, const char* file);
int get_config_int(const char* group, const char* key, int def, const char* file);
// The value written as decimal text; the save result.
int set_config_int(const char* group, const char* key, int value, const char* file);

}  // namespace clib
