// Reader of the tables of an animation file.
//
// Tables, in order, each count before its records:
//   textures  i16 count; modes 0 and 2: u8 decode format, u32 start, u32 end
//             (inclusive, relative to offset 58); mode 1: u8 length + name
//   images    i16 count; u16 texture, u16 x, u16 y, u16 width, u16 height
//   states    u16 count; u16 id, u16 interval, u8 frame count, per frame
//             u8 layer count and per layer u16 image, i16 x, i16 y, u32 z,
//             u8 opacity. States without frames are skipped; a repeated id
//             keeps its first record.
//   factors   u16 count; u16 state id, u8 pair count, pairs of (u8 factor,
//             u8 frame); the first pair of a frame wins.
#include <algorithm>

#include "clib/stream/mem_stream.h"
#include "sui/animated/animated_resource.h"

namespace sui {

namespace {

constexpr std::uint32_t origin_offset = 47;

bool read_textures(clib::simem_stream& in, std::uint8_t mode, animated_resource& out) {
    std::int16_t count = 0;
    if (!in.read_short(&count)) return false;
    for (int i = 0; i < count; ++i) {
        if (mode == sad_mode_names) {
            // Names are listed but no texture is made from them.
            std::uint8_t length = 0;
            if (!in.read_uchar(&length) || (length && !in.skip(length))) return false;
            continue;
        }
        animated_resource_item item;
        if (!in.read_uchar(&item.format) || !in.read_uint(&item.start) || !in.read_uint(&item.end)) return false;
        out.textures.push_back(item);
    }
    return true;
}

bool read_images(clib::simem_stream& in, animated_resource& out) {
    std::int16_t count = 0;
    if (!in.read_short(&count)) return false;
    if (count > 0) out.images.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        animated_element_data im;
        if (!in.read_ushort(&im.texture) || !in.read_ushort(&im.x) || !in.read_ushort(&im.y) ||
            !in.read_ushort(&im.width) || !in.read_ushort(&im.height))
            return false;
        out.images.push_back(im);
    }
    return true;
}

bool read_state(clib::simem_stream& in, animated_state_data& st) {
    std::uint8_t frame_count = 0;
    if (!in.read_ushort(&st.interval) || !in.read_uchar(&frame_count)) return false;
    st.frame_count = frame_count;
    st.frames.resize(frame_count);
    for (auto& frame : st.frames) {
        std::uint8_t layers = 0;
        if (!in.read_uchar(&layers)) return false;
        frame.layers.resize(layers);
        for (auto& l : frame.layers) {
            if (!in.read_ushort(&l.image) || !in.read_short(&l.x) || !in.read_short(&l.y) || !in.read_uint(&l.z) ||
                !in.read_uchar(&l.opacity))
                return false;
        }
    }
    return true;
}

bool read_states(clib::simem_stream& in, animated_resource& out) {
    std::uint16_t count = 0;
    if (!in.read_ushort(&count)) return false;
    for (unsigned i = 0; i < count; ++i) {
        std::uint16_t id = 0;
        if (!in.read_ushort(&id)) return false;
        animated_state_data st;
        if (!read_state(in, st)) return false;
        if (st.frame_count == 0) continue;
        out.states.emplace(id, std::move(st));  // a repeated id keeps the first
    }
    return true;
}

bool read_factors(clib::simem_stream& in, animated_resource& out) {
    std::uint16_t count = 0;
    if (!in.read_ushort(&count)) return false;
    for (unsigned i = 0; i < count; ++i) {
        std::uint16_t state = 0;
        std::uint8_t pairs = 0;
        if (!in.read_ushort(&state) || !in.read_uchar(&pairs)) return false;
        auto it = out.frame_factors.find(state);
        if (it == out.frame_factors.end()) it = out.frame_factors.emplace(state, frame_factor_map(11)).first;
        for (unsigned k = 0; k < pairs; ++k) {
            std::uint8_t factor = 0, frame = 0;
            if (!in.read_uchar(&factor) || !in.read_uchar(&frame)) return false;
            it->second.emplace(frame, factor);  // the first pair of a frame wins
        }
    }
    return true;
}

}  // namespace

const char* sad_error_text(sad_error e) {
    switch (e) {
        case sad_error::none: return "ok";
        case sad_error::too_short: return "file too short";
        case sad_error::bad_mode: return "unknown texture mode";
        case sad_error::bad_table_offset: return "table offset with texture names";
        case sad_error::truncated: return "tables run past the end of the file";
    }
    return "?";
}

sad_error read_sad_tables(const std::uint8_t* data, std::uint32_t size, animated_resource& out,
                          std::uint32_t* click_search_start) {
    if (!data || size < sad_table_base) return sad_error::too_short;
    clib::simem_stream in(data, size);
    in.skip(origin_offset);
    std::uint16_t unused = 0;
    std::uint32_t table_offset = 0;
    in.read_ushort(&out.origin_x);
    in.read_ushort(&out.origin_y);
    in.read_ushort(&unused);
    in.read_uchar(&out.texture_mode);
    in.read_uint(&table_offset);
    if (out.texture_mode > sad_mode_embedded_alt) return sad_error::bad_mode;
    if (table_offset != 0 && out.texture_mode != sad_mode_embedded) return sad_error::bad_table_offset;
    if (table_offset != 0 && !in.skip(table_offset)) return sad_error::truncated;
    if (!read_textures(in, out.texture_mode, out) || !read_images(in, out) || !read_states(in, out) ||
        !read_factors(in, out))
        return sad_error::truncated;

    std::uint32_t start = in.tell();
    for (const auto& t : out.textures) {
        // Texture bytes end at file offset 58 + end + 1; ranges reaching past
        // the file are clamped to it.
        std::uint64_t end = static_cast<std::uint64_t>(sad_table_base) + t.end + 1;
        start = static_cast<std::uint32_t>(std::max<std::uint64_t>(start, std::min<std::uint64_t>(end, size)));
    }
    if (click_search_start) *click_search_start = start;
    return sad_error::none;
}

animated_resource::animated_resource() : states(11), frame_factors(11) {}

const animated_state_data* animated_resource::find_state(std::uint16_t id) const {
    auto it = states.find(id);
    return it == states.end() ? nullptr : &it->second;
}

std::uint8_t animated_resource::get_frame_factor(std::uint16_t state, int frame) const {
    if (frame < 0 || frame > 255) return 0;
    auto it = frame_factors.find(state);
    if (it == frame_factors.end()) return 0;
    auto f = it->second.find(static_cast<std::uint8_t>(frame));
    return f == it->second.end() ? 0 : f->second;
}

}  // namespace sui
