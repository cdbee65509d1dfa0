#pragma once
// Decoding of UI images into CPU-side records (any thread) and making GL
// textures from them (main thread).
#include <cstdint>

#include "engine/textures/image.h"

namespace clib {
class file_chunk_wrap;
namespace file_util {
class gmap_region;
}
}  // namespace clib

namespace engine {
class Texture2D;
class TexturePVR;
class TextureDDS;
class TextureATI;
class TextureETC;
}  // namespace engine

namespace sui {

// Decode formats.
enum : std::uint32_t {
    decode_png = 0,
    decode_tga = 1,
    decode_jpeg = 2,
    decode_pvr = 3,
    decode_pvr_ccz = 4,
    decode_ati = 5,
    decode_ati_ccz = 6,
    decode_dds = 7,
    decode_dds_ccz = 8,
    decode_etc = 9,
    decode_etc_ccz = 10,
    decode_none = 16,     // the range is not decoded
    decode_unknown = 17,  // no known extension
};

// One decoded image; zero-initialise it. At most one of image .. etc is set.
struct bitmap_info {
    engine::Texture2D* texture = nullptr;  // made by create_texture, one reference for the caller
    engine::Image* image = nullptr;        // PNG, JPEG
    engine::tImageTGA* tga = nullptr;
    engine::TexturePVR* pvr = nullptr;
    engine::TextureDDS* dds = nullptr;
    engine::TextureATI* ati = nullptr;
    engine::TextureETC* etc = nullptr;
    // What keeps in-place data readable until the texture is made: the
    // "res.dat" entry and the mapped region (one reference each).
    clib::file_chunk_wrap* entry = nullptr;
    clib::file_util::gmap_region* region = nullptr;
};

namespace bitmap_util {

// Decode format of a file name: the last ten characters, lower-cased, are
// searched for ".png" 0, ".jpg" 2, ".jpeg" 2, ".tga" 1, ".pvr" 3, ".dds" 7,
// ".ati" 5, ".pkm" 9 in that order; a name ending in ".ccz" gives the
// container variant of what it holds. Nothing found: 17.
std::uint32_t get_format_by_name(const char* name);

// Decodes the file found by name (write path, read path, "res.dat"); 1 or 0.
// Files on disk: PNG, JPEG and PVR skip the 44-byte file header.
std::uint32_t load_by_file(const char* name, bitmap_info& out);
// Decodes size bytes in a decode format; 1 or 0. Compressed formats read
// the bytes in place: they must outlive the record's texture making.
std::uint32_t load_by_filestream(const void* data, std::uint32_t size, std::uint32_t format, bitmap_info& out);
// Makes the GL texture from the first content set (main thread) and frees
// the content; 1 or 0. With a null texture a new one is made; on success
// out.texture holds it with one reference for the caller.
std::uint32_t create_texture(bitmap_info* record, engine::Texture2D* texture = nullptr);
// Frees whatever content is still held (after a failed or skipped
// create_texture) and the entry and region.
void release_info(bitmap_info& record);

// Width and height of a PNG or JPEG from its header; false when they cannot
// be read.
bool read_image_size(const void* data, std::uint32_t size, std::uint32_t& width, std::uint32_t& height);
// The largest texture side accepted before decoding pixels. Set from the GL
// context on the main thread (refresh_max_texture_side); decoding threads
// read it.
void set_max_texture_side(std::uint32_t side);
std::uint32_t get_max_texture_side();
// Reads GL_MAX_TEXTURE_SIZE of the current context once it is known.
void refresh_max_texture_side();

}  // namespace bitmap_util
}  // namespace sui
