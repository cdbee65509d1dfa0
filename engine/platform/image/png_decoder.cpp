// PNG through libpng: palette, grey, 16-bit and interlaced files all end up
// as 8-bit RGBA; transparency (alpha channel or tRNS) is premultiplied.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "clib/memory/memory_manager.h"
#include "decoders.h"

namespace engine {
namespace platform {
namespace detail {

namespace {

// Read cursor over the caller's bytes; offset never passes length.
struct PngSource {
    const unsigned char* data;
    std::size_t length;
    std::size_t offset;
};

// Given to libpng as both the I/O and error pointer, and kept on the caller's frame so pixels and
// rows survive a long jump.
struct PngState {
    PngSource source;
    char message[128];
    unsigned char* pixels;
    png_bytep* rows;
};

// Because offset never exceeds length, the remainder cannot underflow. A request past the end
// raises a libpng error that long-jumps, so a short file fails instead of reading out of bounds.
void pngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    PngSource& s = state->source;
    if (count > s.length - s.offset) png_error(png, "file ends inside the image");
    std::memcpy(out, s.data + s.offset, count);
    s.offset += count;
}

// Keeps the message, at most 127 characters, and jumps back to the setjmp in decodeInto.
void pngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::strncpy(state->message, message ? message : "error", sizeof state->message - 1);
    png_longjmp(png, 1);
}

// Warnings are ignored.
void pngWarning(png_structp, png_const_charp) {}

// Everything that may long-jump lives here, with no C++ objects on its frame.
bool decodeInto(PngState* state, DecodedImage* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, pngError, pngWarning);
    // These failures come before setjmp, so they return directly.
    if (!png) {
        std::strcpy(state->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::strcpy(state->message, "out of memory");
        return false;
    }
    // Set once both structs exist, so the jump path can free both.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, state, pngRead);
    // libpng rejects larger sides while it reads the header.
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool hasTRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Alpha counts when the colour type carries it or a tRNS chunk exists.
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTRNS;
    if (!imageSizeAllowed(width, height)) png_error(png, "image too large");

    // These transforms bring every input to 8-bit RGBA. For example, 1-bit grey is expanded to 8
    // bits, copied to RGB, then given a 0xFF filler; a palette with tRNS becomes RGB plus alpha.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (hasTRNS) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Lets png_read_image run every interlace pass into the same rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Catches any input the transforms above do not bring to 4 bytes a pixel before the rows are
    // filled.
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4) png_error(png, "unexpected row layout");

    // Not zeroed, since png_read_image writes every row.
    state->pixels = allocatePixels(width, height);
    state->rows = static_cast<png_bytep*>(
        clib::memory_manager::get_mutable_instance().allocate(sizeof(png_bytep) * height));
    // Raising an error here sends cleanup through the setjmp path; both blocks are freed in
    // decodePNG.
    if (!state->pixels || !state->rows) png_error(png, "out of memory");
    // Each row pointer points into the single pixel block, 4 bytes per pixel.
    for (png_uint_32 y = 0; y < height; ++y) state->rows[y] = state->pixels + std::size_t(y) * width * 4;
    png_read_image(png, state->rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    out->width = width;
    out->height = height;
    out->hasAlpha = hasAlpha;
    return true;
}

}  // namespace

// error must not be null on failure. The row table is freed on both paths, while pixels go to out
// only on success.
bool decodePNG(const unsigned char* data, std::size_t length, DecodedImage* out, std::string* error) {
    PngState state{{data, length, 0}, {0}, nullptr, nullptr};
    clib::memory_manager& pool = clib::memory_manager::get_mutable_instance();
    const bool ok = decodeInto(&state, out);
    if (state.rows) pool.free(state.rows);
    if (!ok) {
        if (state.pixels) pool.free(state.pixels);
        *out = DecodedImage();
        *error = std::string("PNG: ") + state.message;
        return false;
    }
    out->pixels = state.pixels;
    // Only images with alpha are premultiplied, and premultiplied records that.
    if (out->hasAlpha) premultiplyRGBA(out->pixels, std::size_t(out->width) * out->height);
    out->premultiplied = out->hasAlpha;
    return true;
}

}  // namespace detail
}  // namespace platform
}  // namespace engine
