#pragma once
// One parsed animation file (".sad"): origin, texture ranges, images, states
// with their frames and layers, per-frame duration factors and the optional
// click bitmaps, with the readers of the file's tables and of its "CBB"
// click-bitmap trailer.
//
// File layout (little-endian; offsets from the start of the file):
//   0   44  file header, kind 1
//   47   2  u16 origin x    49  2  u16 origin y    53  1  u8 texture mode
//   54   4  u32 table offset (0 unless the mode is 0)
//   58 + table offset: textures, images, states, frame factors (see
//   sad_reader.cpp), then texture bytes and the optional click trailer.
#include <boost/unordered_map.hpp>

#include <cstdint>
#include <string>

#include "clib/memory/memory_allocator.h"

namespace sui {

// Texture modes of the file.
enum : std::uint8_t { sad_mode_embedded = 0, sad_mode_names = 1, sad_mode_embedded_alt = 2 };

constexpr std::uint32_t sad_table_base = 58;     // file offset the ranges and the table offset count from
constexpr std::uint16_t sad_no_image = 0xFFFF;   // layer image index of an empty layer

// One embedded texture: decode format and the inclusive byte range, both
// ends relative to file offset 58.
struct animated_resource_item {
    std::uint8_t format = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// One image: a rectangle of a texture.
struct animated_element_data {
    std::uint16_t texture = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

struct animated_layer_data {
    std::uint16_t image = sad_no_image;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint32_t z = 0;
    std::uint8_t opacity = 255;
};

struct animated_frame_data {
    clib::vector<animated_layer_data> layers;
};

// One state (a named animation). Frame counts up to 255 are held as int.
struct animated_state_data {
    std::uint16_t interval = 0;  // ms
    int frame_count = 0;
    clib::vector<animated_frame_data> frames;
};

// One bitmap of the click data: its pixels start at bits.
struct click_bitmap_item {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    const std::uint8_t* bits = nullptr;
};

// One region: a bitmap placed at (x, y).
struct click_bitmap_item_info {
    std::uint16_t bitmap = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

// Per state: per frame, the indexes of the regions to test.
using click_frame_list = clib::vector<clib::vector<std::uint16_t>>;

// Click bitmaps of a file. Move-only: the bitmaps point into bit_data.
struct click_bitmap_data {
    click_bitmap_data();
    click_bitmap_data(click_bitmap_data&&) noexcept = default;
    click_bitmap_data& operator=(click_bitmap_data&&) noexcept = default;
    click_bitmap_data(const click_bitmap_data&) = delete;
    click_bitmap_data& operator=(const click_bitmap_data&) = delete;

    bool has_click = false;
    bool pixel_test = false;
    std::uint8_t scale = 0;
    clib::vector<std::uint8_t> bit_data;
    clib::vector<click_bitmap_item> bitmaps;
    clib::vector<click_bitmap_item_info> regions;
    boost::unordered_map<std::uint16_t, click_frame_list> lists;

    // Back to "no click data".
    void clear();
};

using frame_factor_map = boost::unordered_map<std::uint8_t, std::uint8_t>;

class animated_resource {
public:
    animated_resource();

    std::uint16_t origin_x = 0;
    std::uint16_t origin_y = 0;
    std::uint8_t texture_mode = 0;
    clib::vector<animated_resource_item> textures;
    clib::vector<animated_element_data> images;
    boost::unordered_map<std::uint16_t, animated_state_data> states;
    boost::unordered_map<std::uint16_t, frame_factor_map> frame_factors;
    click_bitmap_data click;

    const animated_state_data* find_state(std::uint16_t id) const;
    // The factor of a frame of a state; 0 when the file gives none.
    std::uint8_t get_frame_factor(std::uint16_t state, int frame) const;
};

// Why a file's tables were refused.
enum class sad_error {
    none,
    too_short,        // shorter than the fixed fields
    bad_mode,         // texture mode other than 0, 1 and 2
    bad_table_offset, // non-zero table offset with mode 1 or 2
    truncated,        // a table runs past the end of the file
};
const char* sad_error_text(sad_error e);

// Reads the fixed fields and the four tables of the file held in data[0,
// size) (the 44-byte header included) into out. On success sets
// *click_search_start to the file offset from which the click trailer is
// searched: the later of the factors table's end and the end of the furthest
// texture range inside the file, so texture bytes are never taken for a
// trailer.
sad_error read_sad_tables(const std::uint8_t* data, std::uint32_t size, animated_resource& out,
                          std::uint32_t* click_search_start);

// Finds the first "CBB" in data[0, size) and reads the click trailer into
// out. A trailer that is absent, truncated, flagged off, has a scale divisor
// of 0, tables or bitmaps outside its block or bit data, or bit data that
// does not unpack to exactly its stated length leaves out without click data
// and returns false.
bool parse_click_bitmap(const std::uint8_t* data, std::uint32_t size, click_bitmap_data& out);

}  // namespace sui
