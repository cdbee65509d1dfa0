// Library specs and loading widgets from UI libraries.
#include "clib/base/log.h"
#include "sui/data/sdata_library.h"
#include "sui/core/sbase.h"
#include "sui/core/sdown.h"
#include "sui/core/smanager.h"
#include "sui/core/stemp.h"
#include "sui/core/widget_factory.h"

namespace sui {

// Splits "folder/name.sui:element". The element is whatever follows the last colon, and ".sui" is
// dropped. The library is the name after the last slash, and the file is the path with ".sui"
// added back. Example: "ui/bag.sui:slot" gives element "slot", library "bag", has_folder true and
// file "ui/bag.sui". "bag" gives library "bag" and file "bag.sui". Null gives an empty spec.
smanager::lib_spec smanager::parse_spec(const char* spec) {
    lib_spec out;
    if (!spec) return out;
    std::string lib(spec);
    const std::size_t colon = lib.rfind(':');
    if (colon != std::string::npos) {
        out.element = lib.substr(colon + 1);
        lib.erase(colon);
    }
    // A bare ".sui" is cut to an empty library, which load rejects.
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

void smanager::release_unused_libraries() { sdata_manager::get_instance().release_unused(); }

void smanager::set_library_default_path(const char* path) { sdata_manager::get_instance().set_default_ui_file_path(path); }

sbase* smanager::load(const std::string& library, bool has_folder, const std::string& file,
                      const std::string& element, bool report_missing) {
    // An empty library name loads nothing.
    if (library.empty()) return nullptr;
    sdata_manager& registry = sdata_manager::get_instance();
    // A library already in the registry is used as it is. Otherwise it is loaded from file, under
    // the default UI path when the spec named no folder.
    sdata_library* lib = registry.find_library(library.c_str());
    if (!lib) {
        const std::string path = has_folder ? file : default_ui_path_ + file;
        lib = registry.load_library(path.c_str(), library.c_str(), report_missing);
        if (!lib) {
            clib::debug_log("[UI ERROR] load lib: %s error\n", library.c_str());
            return nullptr;
        }
    }
    // With an element, the widget is built from that element's data; without one, from the
    // library's default painter. Each failure logs a line and returns null.
    if (!element.empty()) {
        sdata* data = lib->get_element(element.c_str());
        if (!data) {
            clib::debug_log("[UI ERROR ]load lib %s , element : %s error \n", library.c_str(), element.c_str());
            return nullptr;
        }
        return create_from_data(data);
    }
    spainter* painter = lib->get_default_painter();
    if (!painter) {
        clib::debug_log("[UI ERROR] load default lib :%s error \n", library.c_str());
        return nullptr;
    }
    return create_from_lib(painter);
}

sbase* smanager::load_lib(const char* spec) {
    if (!spec) return nullptr;
    const lib_spec p = parse_spec(spec);
    // Uses the folder only if the spec has one.
    return load(p.library, p.has_folder, p.file, p.element);
}

sbase* smanager::load_lib(const char* path, const char* element) {
    if (!path) return nullptr;
    lib_spec p = parse_spec(path);
    if (element) p.element = element;
    // The path always counts as having a folder, so the file is used as given, never prefixed. A
    // non-null element overrides the one in the spec.
    return load(p.library, true, p.file, p.element);
}

sbase* smanager::load_lib(const char* spec, std::string* file, std::string* library, std::string* element) {
    if (!spec) return nullptr;
    const lib_spec p = parse_spec(spec);
    // Tells the caller the full file path, library and element that were used.
    if (file) *file = p.has_folder ? p.file : default_ui_path_ + p.file;
    if (library) *library = p.library;
    if (element) *element = p.element;
    return load(p.library, p.has_folder, p.file, p.element);
}

// With a read script, the script always hears the result. An immediate load calls it with the
// widget, and a present library lacking the element calls it with null. Otherwise a download is
// requested and the script hears when it ends.
sbase* smanager::load_lib(const char* spec, const char* read_script, const char* process_script) {
    if (!spec) return nullptr;
    const lib_spec p = parse_spec(spec);
    const std::string full = p.has_folder ? p.file : default_ui_path_ + p.file;
    auto make_placeholder = [&]() {
        stemp* t = new stemp(sui_type_placeholder);
        if (!p.element.empty()) t->set_name(p.element.c_str());
        t->set_read_script(read_script);
        return t;
    };
    // A library missing here is fetched below: no warning for it.
    if (sbase* w = load(p.library, p.has_folder, p.file, p.element, false)) {
        if (read_script) {
            stemp* t = make_placeholder();
            // A temporary placeholder carries the read script; it is released as soon as the
            // script has been called.
            t->call_read(w);
            t->del_ref();
        }
        return w;
    }
    // An empty library cannot be fetched.
    if (p.library.empty()) return nullptr;
    if (sdata_manager::get_instance().find_library(p.library.c_str())) {
        // The library is here but lacks the element: nothing to download;
        // the read script hears at once.
        if (read_script) {
            stemp* t = make_placeholder();
            t->call_read(nullptr);
            t->del_ref();
        }
        return nullptr;
    }
    stemp* t = nullptr;
    if (read_script) {
        t = make_placeholder();
        // The placeholder also takes the progress script, which hears download progress.
        t->set_process(process_script);
    }
    sdown_manager::get_instance().request(full.c_str(), p.library.c_str(), p.element.c_str(), t);
    // The download entry holds its own reference to the placeholder, so the local one is dropped;
    // the call itself returns null.
    if (t) t->del_ref();
    return nullptr;
}

int smanager::unload_lib(const char* name) {
    // Returns 1 for any non-null name.
    if (!name) return 0;
    sdata_manager::get_instance().unload_library(name);
    return 1;
}

}  // namespace sui
