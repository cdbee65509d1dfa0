#pragma once
// The picture of the UI bench programs: "img/blocks.png", a 256x256 PNG of
// four colour blocks behind a file header, written by tools/mksui.py; the UI
// texture of it, loaded lazily; and image widgets showing pieces of it.
#include <cstdio>
#include <string>

#include "sui/widgets/simage.h"
#include "sui/texture/stexture.h"
#include "test_support.h"

namespace bench {

// Writes dir/img/blocks.png; answers whether the tool wrote it.
inline bool write_blocks_png(const std::string& dir) {
    const std::string tool = test_support::tools_dir() + "/mksui.py";
    const std::string json =
        R"({"files": {"img/blocks.png": {"png": {"width": 256, "height": 256, "quadrants": )"
        R"([[200, 40, 40, 255], [40, 200, 40, 255], [40, 40, 200, 255], [200, 200, 200, 255]]}, "header": true}}})";
    const int status = test_support::run_command("python3 " + test_support::shell_quote(tool) + " - " +
                                                     test_support::shell_quote(dir),
                                                 json)
                           .status;
    // The cases skip with a short note; the cause goes here.
    if (status != 0) std::fprintf(stderr, "bench: %s did not write img/blocks.png (status %d)\n", tool.c_str(), status);
    return status == 0;
}

// The texture, queued for the lazy loader (load_queued loads it).
inline sui::stexture* lazy_blocks_texture() {
    sui::stexture_manager& manager = sui::stexture_manager::get_instance();
    manager.set_enable_lazy(true);
    manager.set_lazy_work_time(2);
    return manager.create_stexture("img/blocks.png");
}

inline void load_queued() {
    sui::stexture_manager& manager = sui::stexture_manager::get_instance();
    for (int i = 0; i < 100 && manager.get_queue_size() > 0; ++i) manager.update();
}

// The top-left of piece n: one of 16 places 64 apart.
inline float piece_x(int piece) { return static_cast<float>((piece % 4) * 64); }
inline float piece_y(int piece) { return static_cast<float>((piece / 4 % 4) * 64); }

// A new image widget (count 1) of w x h showing that piece.
inline sui::simage* image_of(sui::stexture* texture, int piece, int w, int h) {
    auto* image = new sui::simage();
    sui::srect rect;
    rect.x = piece_x(piece);
    rect.y = piece_y(piece);
    rect.width = static_cast<float>(w);
    rect.height = static_cast<float>(h);
    image->set_stexture(texture, rect);
    image->set_width_height(w, h);
    return image;
}

}  // namespace bench
