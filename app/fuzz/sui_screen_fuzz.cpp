// libFuzzer target for a UI library shown on screen: the input is a ".sui"
// file, loaded through the UI root of the whole client running headless
// (game_host.h). Every element is created (through the UI root by its name,
// an element without a name of its own by the widget factory), placed over
// the view and shown; touches begin, move, end and are cancelled on each
// widget and over the view while a few frames are drawn. Nothing may crash,
// read out of bounds or leak, whatever sizes, scales and counts the file
// gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "clib/file/paths.h"
#include "fuzz_support.h"
#include "game_host.h"
#include "sui/data/sdata.h"
#include "sui/data/sdata_library.h"
#include "sui/core/sbase.h"
#include "sui/core/smanager.h"
#include "sui/core/widget_factory.h"

namespace {

using fuzz::check;

constexpr int view_width = 240;
constexpr int view_height = 160;

// The client, started once for the whole run on roots in a new temporary
// folder; the input goes to "ui/f.sui" in its read root.
struct screen {
    std::string root;
    game_host host;

    screen() {
        char tmpl[] = "/tmp/sui-screen-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        check(made != nullptr);
        root = std::string(made) + "/";
        std::error_code ec;
        for (const char* folder : {"read/ui", "read/logic", "write/tmp"})
            check(std::filesystem::create_directories(root + folder, ec) && !ec);
        write(root + "read/logic/e.sdt", nullptr, 0);  // no main script of its own
        clib::set_read_path((root + "read/").c_str());
        clib::set_write_path((root + "write/").c_str());
        clib::set_temp_path((root + "write/tmp/").c_str());
        std::string error;
        if (!host.start(view_width, view_height, &error)) {
            std::fprintf(stderr, "sui_screen_fuzz: no headless GL view: %s\n", error.c_str());
            std::abort();
        }
    }

    static void write(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        check(f != nullptr);
        if (size) check(std::fwrite(bytes, 1, size, f) == size);
        std::fclose(f);
    }
};

screen& the_screen() {
    // Never destroyed: the process-wide objects of the client go at exit on
    // their own, after each input has cleared the screen.
    static screen* s = new screen();
    return *s;
}

// Every element of the library as a widget, each with one reference.
std::vector<sui::sbase*> create_elements(sui::sdata_library* lib) {
    std::vector<sui::sbase*> widgets;
    std::set<std::string> names;
    sui::smanager& ui = sui::smanager::get_instance();
    for (std::size_t i = 0; i < lib->get_element_count() && i < 256; ++i) {
        sui::sdata* e = lib->get_element_at(static_cast<unsigned>(i));
        if (!e) continue;
        sui::sbase* w = nullptr;
        // The UI root finds an element by its name: the first one of a name.
        if (!e->get_name().empty() && names.insert(e->get_name()).second)
            w = ui.load_lib("ui/f.sui", e->get_name().c_str());
        else
            w = sui::create_from_data(e);
        if (w) widgets.push_back(w);
    }
    return widgets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    screen& s = the_screen();
    screen::write(s.root + "read/ui/f.sui", bytes, size);
    clib::clear_file_cache("ui/f.sui", 0);

    sui::sdata_manager& registry = sui::sdata_manager::get_instance();
    sui::smanager& ui = sui::smanager::get_instance();
    std::vector<sui::sbase*> widgets;
    if (sui::sdata_library* lib = registry.load_library("ui/f.sui", "f")) widgets = create_elements(lib);

    int count = 0;
    for (sui::sbase* w : widgets) {
        ++count;
        w->set_position((count * 37) % view_width, (count * 23) % view_height);
        ui.show_sui(w);
    }
    s.host.frame();
    // A touch on each widget's place, moved, then ended or cancelled, with
    // a frame between.
    int id = 0;
    for (sui::sbase* w : widgets) {
        id = id % 4 + 1;
        const float x = static_cast<float>(w->get_x() + 2), y = static_cast<float>(w->get_y() + 2);
        s.host.touch(game_host::touch_kind::begin, id, x, y);
        s.host.touch(game_host::touch_kind::move, id, x + 5, y + 3);
        s.host.frame();
        s.host.touch(id % 2 ? game_host::touch_kind::end : game_host::touch_kind::cancel, id, x + 5, y + 3);
        if (id == 4) s.host.frame();
    }
    s.host.touch(game_host::touch_kind::begin, 9, view_width / 2.0f, view_height / 2.0f);
    s.host.touch(game_host::touch_kind::move, 9, 10, 10);
    s.host.frame();
    s.host.touch(game_host::touch_kind::end, 9, 10, 10);
    s.host.frame();

    for (sui::sbase* w : widgets) {
        ui.hide_sui(w);
        w->del_ref();
    }
    s.host.frame();
    s.host.clear_ui();
    return 0;
}
