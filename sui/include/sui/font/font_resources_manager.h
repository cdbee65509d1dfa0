#pragma once
// The glyph atlases of the UI: finds the cached glyph of a (size, character)
// or renders it into an atlas with room, and releases atlases that nothing
// but the manager has used for a while. Main thread only.
//
// Every glyph is rendered in the one default font, whatever font name a
// caller passes, so atlases are told apart by font size and glyph key.
// Glyph requests are made inside a batch (start_create_texture ...
// end_create_texture); a batch fills one current atlas per font size, and
// the next batch starts new ones.
#include <boost/unordered_map.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sui/font/font_texture.h"

namespace sui {

struct font_texture_data {
    std::uint32_t idle_since = 0;  // tick at which the atlas was first seen unused
    bool idle = false;
    int font_size = 0;
    boost::unordered_map<std::uint64_t, font_item_data> glyphs{11};
};

// What a caller of get_font_item receives.
struct font_render_data {
    font_texture* texture = nullptr;
    // Left for the caller: the glyph quad's corners (x, y) top-left,
    // bottom-left, top-right, bottom-right.
    float pos[8] = {};
    float uv[8] = {};
    // In points (pixels over the view's horizontal scale).
    float width = 0.0f;
    float height = 0.0f;
    float top = 0.0f;
    float left = 0.0f;  // left bearing, always 0
    float advance = 0.0f;
};

class font_resources_manager {
public:
    static font_resources_manager& get_instance();
    static font_resources_manager& get_mutable_instance() { return get_instance(); }

    font_resources_manager();
    ~font_resources_manager();
    font_resources_manager(const font_resources_manager&) = delete;
    font_resources_manager& operator=(const font_resources_manager&) = delete;

    // Begins a glyph batch (asserts that none is running); 1.
    int start_create_texture();
    // Ends it: the current atlases are let go; 0.
    int end_create_texture();
    bool in_batch() const { return in_batch_; }

    // The glyph of `key` at font_size, as an item for drawing. With a cache
    // whose size is above index, the cached item is copied instead. The font
    // name is not used (see above). out_height, when given, receives the
    // line height the glyph asks for in points (0 for a font file).
    void get_font_item(const char* font_name, int font_size, std::uint64_t key, font_render_data& out,
                       int* out_height, const std::vector<font_render_data>* cache, std::uint32_t index);
    // The glyph request behind get_font_item; 1.
    int create_font(const char* font_name, int font_size, std::uint64_t key, int* out_height,
                    font_item_data& record);

    // The idle sweep (now: the millisecond tick). At most every 500 ms.
    void update(std::uint32_t now);
    // Releases every atlas.
    void release_all();

    std::uint32_t lazy_destroy_time = 15000;         // ms an atlas may stay unused
    std::string default_font_name = "Thonburi-Bold";  // every glyph is rendered in it

    // Largest atlas side in pixels; 0 (the default) means GL's
    // GL_MAX_TEXTURE_SIZE.
    void set_texture_size_limit(int pixels) { size_limit_ = pixels; }
    int texture_size_limit();
    // No atlas side goes past this, however large GL's textures may be: one
    // atlas is at most 4 MB.
    static constexpr int max_atlas_side = 2048;
    // The side limit in force: texture_size_limit, at most max_atlas_side.
    int atlas_side_limit();
    // The largest font size whose atlas (font size x (view scale + 1) on
    // each side) stays within atlas_side_limit; at least 1. Larger sizes,
    // which scripts and library files may ask for, are served at this one.
    int max_font_size();

    // Inspection.
    std::size_t atlas_count() const { return textures_.size(); }
    std::size_t glyph_count() const { return index_.size(); }
    std::vector<font_texture*> atlases() const;
    const font_texture_data* data_of(const font_texture* atlas) const;

    static bool is_font_file(const char* name);

private:
    struct glyph_ref {
        int size;
        std::uint64_t key;
        bool operator==(const glyph_ref& o) const { return size == o.size && key == o.key; }
    };
    struct glyph_ref_hash {
        std::size_t operator()(const glyph_ref& r) const;
    };
    using slot = std::pair<font_texture*, font_texture_data*>;

    slot new_atlas(int font_size, int fixed_width, int fixed_height);
    bool render_into(slot atlas, const char* font_name, int font_size, std::uint64_t key, bool system_font,
                     font_item_data& record);
    void erase_atlas(font_texture* atlas);

    boost::unordered_map<font_texture*, font_texture_data*> textures_{11};
    // Where each glyph lives: (size, key) -> the atlas data that holds it.
    boost::unordered_map<glyph_ref, font_texture_data*, glyph_ref_hash> index_;
    // The atlas being filled for each font size during the running batch.
    boost::unordered_map<int, slot> current_;
    bool in_batch_ = false;
    bool swept_ = false;
    std::uint32_t last_sweep_ = 0;
    int size_limit_ = 0;
};

// The scripts' texture reload operations; both do nothing.
class reload_texture_manager {
public:
    static reload_texture_manager& get_instance();
    void reload_all_textures() {}
    void smooth_reload_all_textures(int, const char*, const char*) {}
};

}  // namespace sui
