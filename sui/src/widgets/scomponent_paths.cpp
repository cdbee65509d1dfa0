// Component children built from library:element paths, with placeholders
// while a library downloads.
#include "sui/data/sdata_library.h"
#include "sui/widgets/scomponent.h"
#include "sui/core/sdown.h"
#include "sui/core/smanager.h"
#include "sui/core/stemp.h"
#include "sui/core/widget_tree.h"

namespace sui {

bool scomponent::add_from_path(std::uint32_t frame, bool at_position, std::uint32_t position, const char* path,
                               sbase* display, bool wait, const char* fallback) {
    if (!path) return false;
    smanager& root = smanager::get_instance();
    std::string file, library, element;
    if (sbase* built = root.load_lib(path, &file, &library, &element)) {
        const bool r = add_widget(frame, built, at_position, position);
        built->del_ref();
        return r;
    }
    // A library that is here but lacks the element has nothing to wait for.
    if (library.empty() || sdata_manager::get_instance().find_library(library.c_str())) return false;
    // The display widget would stand inside this component (inside a
    // placeholder when it waits): never around it, nor too deep.
    if (!fallback && display && check_nesting(this, display, wait ? 1 : 0) != nesting::fits) return false;
    if (!fallback && !wait) return add_widget(frame, display, at_position, position);
    clib::ref_ptr<sbase> shown;
    if (fallback)
        shown = clib::ref_ptr<sbase>::adopt(root.load_lib(fallback));
    else
        shown = clib::ref_ptr<sbase>::share(display);
    clib::ref_ptr<stemp> t = clib::ref_ptr<stemp>::adopt(new stemp(sui_type_placeholder));
    if (!element.empty()) t->set_name(element.c_str());
    t->set_display_widget(shown.get());
    const bool r = add_widget(frame, t.get(), at_position, position);
    if (r) sdown_manager::get_instance().request(file.c_str(), library.c_str(), element.c_str(), t.get());
    return r;
}

bool scomponent::add(std::uint32_t frame, const char* path, sbase* display, bool wait) {
    return add_from_path(frame, false, 0, path, display, wait, nullptr);
}

bool scomponent::add(std::uint32_t frame, const char* path, const char* fallback) {
    return add_from_path(frame, false, 0, path, nullptr, true, fallback);
}

bool scomponent::add(std::uint32_t frame, std::uint32_t position, const char* path, sbase* display, bool wait) {
    return add_from_path(frame, true, position, path, display, wait, nullptr);
}

bool scomponent::add(std::uint32_t frame, std::uint32_t position, const char* path, const char* fallback) {
    return add_from_path(frame, true, position, path, nullptr, true, fallback);
}

}  // namespace sui
