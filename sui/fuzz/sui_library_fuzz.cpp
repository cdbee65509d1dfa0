// libFuzzer target for the UI library reader: the input is a ".sui" file.
// Loading must refuse bad input cleanly and never read outside the file;
// a library that loads must answer for every element and texture index it
// reports.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clib/file/paths.h"
#include "sui/data/sdata.h"
#include "sui/data/sdata_library.h"
#include "sui/texture/release_manager.h"
#include "sui/texture/stexture.h"
#include "fuzz_support.h"

namespace {

using fuzz::check;

const std::string& root() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/sui-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        check(made != nullptr);
        std::string d = std::string(made) + "/";
        clib::set_read_path(d.c_str());
        clib::set_write_path((d + "w/").c_str());
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string path = root() + "f.sui";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    if (size) check(std::fwrite(bytes, 1, size, f) == size);
    std::fclose(f);
    clib::clear_file_cache("f.sui", 0);

    sui::sdata_manager& registry = sui::sdata_manager::get_instance();
    registry.set_default_ui_file_path("");
    if (sui::sdata_library* lib = registry.load_library("f.sui", "f")) {
        for (std::size_t i = 0; i < lib->get_element_count(); ++i)
            if (sui::sdata* e = lib->get_element_at(static_cast<unsigned>(i))) check(e->get_library() == lib);
        for (std::size_t i = 0; i < lib->get_texture_count(); ++i) lib->get_texture_at(static_cast<unsigned>(i));
        check(lib->get_texture_at(static_cast<unsigned>(lib->get_texture_count())) == nullptr);
    }
    registry.clear();
    sui::stexture_manager::get_instance().clear_queue();
    sui::sui_release_manager::get_instance().release_all();
    return 0;
}
