/*
 * Caches rendered glyphs in GL texture atlases, indexed by font size and glyph key. create_font
 * looks a glyph up in index_. Failing that, it renders the glyph into the current atlas for its
 * size in current_, which start_create_texture and end_create_texture empty. When that atlas is
 * full it opens a new one, and when the glyph is larger than an empty atlas it opens a fixed-size
 * atlas of its own. textures_ holds one reference on each atlas along with its font_texture_data.
 * update erases atlases that nothing else has referenced for lazy_destroy_time.
 */
#include "sui/font/font_resources_manager.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "clib/base/saturate.h"
#include "engine/base/assert.h"
#include "view_scale.h"

namespace sui {

// Hashes the key, then mixes in the size, so one key at two sizes files under two entries.
std::size_t font_resources_manager::glyph_ref_hash::operator()(const glyph_ref& r) const {
    std::size_t seed = boost::hash<std::uint64_t>()(r.key);
    boost::hash_combine(seed, r.size);
    return seed;
}

font_resources_manager& font_resources_manager::get_instance() {
    // Lives for the process: its atlases are GL textures, and no GL context
    // is left to delete them in at exit.
    static font_resources_manager* instance = new font_resources_manager();
    return *instance;
}

font_resources_manager::font_resources_manager() = default;

font_resources_manager::~font_resources_manager() { release_all(); }

// A substring test, not a suffix test, in all-lower or all-upper case only: a name with ".Ttf"
// does not count.
bool font_resources_manager::is_font_file(const char* name) {
    if (!name) return false;
    return std::strstr(name, ".ttf") || std::strstr(name, ".ttc") || std::strstr(name, ".TTF") ||
           std::strstr(name, ".TTC");
}

// A positive size_limit_ overrides the GL query, and a query that yields nothing positive falls
// back to 2048.
int font_resources_manager::texture_size_limit() {
    if (size_limit_ > 0) return size_limit_;
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    return max > 0 ? max : 2048;
}

int font_resources_manager::atlas_side_limit() { return std::min(texture_size_limit(), max_atlas_side); }

// An atlas for size s is about s*(scale+1) on a side, so the largest size that fits is
// limit/(scale+1), floored and at least 1. For example, limit 2048 at scale 2 gives floor(2048/3)
// = 682.
int font_resources_manager::max_font_size() {
    const float scale = std::max(font_detail::view_scale_x(), font_detail::view_scale_y());
    return std::max(1, clib::saturate_int(std::floor(atlas_side_limit() / (static_cast<double>(scale) + 1.0))));
}

// Emptying current_ makes the first glyph of each size in the batch open a fresh atlas rather than
// fill one from an earlier batch.
int font_resources_manager::start_create_texture() {
    ENGINE_ASSERT(!in_batch_);
    in_batch_ = true;
    current_.clear();
    return 1;
}

// No assert here. After the clear, later create_font calls open new atlases instead of filling
// these.
int font_resources_manager::end_create_texture() {
    in_batch_ = false;
    current_.clear();
    return 0;
}

// A width of 0 leaves the texture to be sized on first use from the font size and view scale,
// while a positive width fixes the size. The returned pair holds the same pointers as the
// textures_ entry.
font_resources_manager::slot font_resources_manager::new_atlas(int font_size, int fixed_width, int fixed_height) {
    font_texture* atlas = fixed_width > 0 ? new font_texture(fixed_width, fixed_height) : new font_texture();
    auto* data = new font_texture_data();
    data->font_size = font_size;
    textures_.emplace(atlas, data);  // the map keeps the creator's reference
    return slot(atlas, data);
}

// Only on success is the record pointed at this atlas, stored in its glyph table and indexed under
// (size, key).
bool font_resources_manager::render_into(slot atlas, const char* font_name, int font_size, std::uint64_t key,
                                         bool system_font, font_item_data& record) {
    if (!atlas.first->create_font(font_name, font_size, key, record.uv, record.metrics, system_font ? 1u : 0u))
        return false;
    record.texture = atlas.first;
    atlas.second->glyphs[key] = record;
    index_[glyph_ref{font_size, key}] = atlas.second;
    return true;
}

// Always returns 1. A failure shows only as an empty record and a height of 0.
int font_resources_manager::create_font(const char* font_name, int font_size, std::uint64_t key, int* out_height,
                                        font_item_data& record) {
    const bool font_file = is_font_file(font_name);
    if (out_height) *out_height = 0;
    record = font_item_data();
    if (font_size < 1) return 1;  // nothing to render at no size
    // Sizes above the limit are clamped and cached under the clamped size, so every larger request
    // shares one entry.
    font_size = std::min(font_size, max_font_size());

    auto hit = index_.find(glyph_ref{font_size, key});
    if (hit != index_.end()) {
        record = hit->second->glyphs[key];
    } else {
        // One current atlas per size: a batch may mix sizes, and every
        // glyph is filed under its own.
        slot& current = current_[font_size];
        if (!current.first) current = new_atlas(font_size, 0, 0);
        bool done = render_into(current, font_name, font_size, key, !font_file, record);
        // The last glyph's size is the unclipped image size of the glyph just tried. If it would
        // fit an empty atlas, the failure only means the current atlas is full.
        const bool fits_empty = current.first->get_last_glyph_width() <= current.first->get_width() &&
                                current.first->get_last_glyph_height() <= current.first->get_height();
        // Requiring glyph_count > 0 keeps a fresh atlas that failed from being swapped for another
        // fresh one that would fail the same way.
        if (!done && fits_empty && current.first->get_glyph_count() > 0) {
            current = new_atlas(font_size, 0, 0);
            done = render_into(current, font_name, font_size, key, !font_file, record);
        }
        if (!done) {
            // Larger than an empty atlas: an atlas of its own, as large as
            // the side limit allows, the glyph clipped beyond that.
            const int limit = atlas_side_limit();
            // For example, a 300x120 glyph with a limit of 256 gets a 256x120 atlas.
            const int w = std::max(1, std::min(current.first->get_last_glyph_width(), limit));
            const int h = std::max(1, std::min(current.first->get_last_glyph_height(), limit));
            // The dedicated atlas is not made current, so later glyphs of this size keep filling
            // the regular one.
            done = render_into(new_atlas(font_size, w, h), font_name, font_size, key, !font_file, record);
        }
        if (!done) {
            // Out of GL memory or the like: an empty glyph, cached nowhere.
            record = font_item_data();
            return 1;
        }
    }
    // metrics[1] is the height in 64ths of a pixel, divided by the y scale and rounded up. For
    // example, 1536 (24 px) at scale 2 gives 12. Names of font files report no height.
    if (out_height && !font_file) {
        *out_height = clib::saturate_int(std::ceil((record.metrics[1] / 64.0f) / font_detail::view_scale_y()));
    }
    return 1;
}

void font_resources_manager::get_font_item(const char* font_name, int font_size, std::uint64_t key,
                                           font_render_data& out, int* out_height,
                                           const std::vector<font_render_data>* cache, std::uint32_t index) {
    (void)font_name;  // every glyph is rendered in the default font
    // A cached entry at index wins without touching any atlas, and an index past the end falls
    // through to rendering.
    if (cache && index < cache->size()) {
        out = (*cache)[index];
        return;
    }
    font_item_data record;
    create_font(default_font_name.c_str(), font_size, key, out_height, record);
    out.texture = record.texture;
    std::memcpy(out.uv, record.uv, sizeof out.uv);
    // Metrics are in 64ths of a pixel, and all of them are divided by the x scale. For example, an
    // advance of 1536 at scale 2 becomes 12.
    const float scale = 64.0f * font_detail::view_scale_x();
    out.width = record.metrics[0] / scale;
    out.height = record.metrics[1] / scale;
    out.top = record.metrics[3] / scale;
    out.left = 0.0f;
    out.advance = record.metrics[4] / scale;
}

// index_ entries are removed only where they still point at this data, since the same (size, key)
// may since have been filed under another atlas. Then the map's reference on the atlas is
// released.
void font_resources_manager::erase_atlas(font_texture* atlas) {
    auto it = textures_.find(atlas);
    if (it == textures_.end()) return;
    font_texture_data* data = it->second;
    for (const auto& glyph : data->glyphs) {
        auto ref = index_.find(glyph_ref{data->font_size, glyph.first});
        if (ref != index_.end() && ref->second == data) index_.erase(ref);
    }
    for (auto c = current_.begin(); c != current_.end();) {
        if (c->second.first == atlas)
            c = current_.erase(c);
        else
            ++c;
    }
    textures_.erase(it);
    delete data;
    atlas->del_ref();
}

// After the first call, sweeps run at most once per 500 units of now.
void font_resources_manager::update(std::uint32_t now) {
    if (swept_ && now - last_sweep_ < 500) return;
    swept_ = true;
    last_sweep_ = now;
    std::vector<font_texture*> expired;
    for (auto& entry : textures_) {
        font_texture_data* data = entry.second;
        // A count of 1 is only the map's own reference; anything more means the atlas is in use,
        // and its idle clock restarts.
        if (entry.first->get_ref_count() > 1) {
            data->idle = false;
            continue;
        }
        if (!data->idle) {
            data->idle = true;
            data->idle_since = now;
        }
        // Erased once it has stayed unreferenced for lazy_destroy_time. Atlases are collected
        // first because erase_atlas changes textures_.
        if (now - data->idle_since >= lazy_destroy_time) expired.push_back(entry.first);
    }
    for (font_texture* atlas : expired) erase_atlas(atlas);
}

void font_resources_manager::release_all() {
    // A copy, since erase_atlas removes entries from textures_.
    std::vector<font_texture*> all = atlases();
    for (font_texture* atlas : all) erase_atlas(atlas);
    index_.clear();
    current_.clear();
}

std::vector<font_texture*> font_resources_manager::atlases() const {
    std::vector<font_texture*> out;
    out.reserve(textures_.size());
    for (const auto& entry : textures_) out.push_back(entry.first);
    return out;
}

const font_texture_data* font_resources_manager::data_of(const font_texture* atlas) const {
    auto it = textures_.find(const_cast<font_texture*>(atlas));
    return it == textures_.end() ? nullptr : it->second;
}

// A function-local static, so unlike the never-freed font manager it is destroyed at exit.
reload_texture_manager& reload_texture_manager::get_instance() {
    static reload_texture_manager instance;
    return instance;
}

}  // namespace sui
