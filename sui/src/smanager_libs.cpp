// Library specs and loading widgets from UI libraries.
#include "sui/sbase.h"
#include "sui/smanager.h"

namespace sui {

// Splits "folder/name.sui:element". The text after the last colon becomes the element, and a
// trailing ".sui" is dropped. The text after the last slash becomes library, and file is the
// remaining path plus ".sui". For example, "ui/main.sui:btn" gives element "btn", library "main",
// has_folder true and file "ui/main.sui". A null spec gives a default lib_spec.
smanager::lib_spec smanager::parse_spec(const char* spec) {
    lib_spec out;
    if (!spec) return out;
    std::string lib(spec);
    const std::size_t colon = lib.rfind(':');
    if (colon != std::string::npos) {
        out.element = lib.substr(colon + 1);
        lib.erase(colon);
    }
    // The size check keeps the four-character compare in range; "a.sui" becomes "a".
    if (lib.size() > 3 && lib.compare(lib.size() - 4, 4, ".sui") == 0) lib.erase(lib.size() - 4);
    const std::size_t slash = lib.rfind('/');
    if (slash != std::string::npos) {
        out.has_folder = true;
        out.library = lib.substr(slash + 1);
    } else {
        out.library = lib;
    }
    out.file = lib + ".sui";
    return out;
}

void smanager::release_unused_libraries() {}

void smanager::set_library_default_path(const char* path) { (void)path; }

sbase* smanager::load(const std::string& library, bool has_folder, const std::string& file,
                      const std::string& element) {
    return nullptr;
}

sbase* smanager::load_lib(const char* spec) {
    if (!spec) return nullptr;
    const lib_spec p = parse_spec(spec);
    return load(p.library, p.has_folder, p.file, p.element);
}

sbase* smanager::load_lib(const char* path, const char* element) {
    if (!path) return nullptr;
    lib_spec p = parse_spec(path);
    if (element) p.element = element;
    // This overload always reports a folder, and a non-null element overrides the one parsed from
    // path.
    return load(p.library, true, p.file, p.element);
}

sbase* smanager::load_lib(const char* spec, std::string* file, std::string* library, std::string* element) {
    if (!spec) return nullptr;
    const lib_spec p = parse_spec(spec);
    // The reported file is the spec's own path when it has a folder; otherwise it is prefixed with
    // default_ui_path_.
    if (file) *file = p.has_folder ? p.file : default_ui_path_ + p.file;
    if (library) *library = p.library;
    if (element) *element = p.element;
    return load(p.library, p.has_folder, p.file, p.element);
}

sbase* smanager::load_lib(const char* spec, const char* read_script, const char* process_script) {
    return nullptr;
}

int smanager::unload_lib(const char* name) { return name ? 1 : 0; }

}  // namespace sui
