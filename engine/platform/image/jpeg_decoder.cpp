// JPEG through libjpeg-turbo: colour and grey (baseline or progressive)
// straight to RGBA; CMYK and YCCK files are converted by hand. JPEG has no
// transparency, so the result is opaque and not premultiplied.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "clib/memory/memory_manager.h"
#include "decoders.h"

namespace engine {
namespace platform {
namespace detail {

namespace {

struct JpegError {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    err->base.format_message(info, err->message);
    longjmp(err->jump, 1);
}

void jpegOutputMessage(j_common_ptr) {}

struct JpegState {
    jpeg_decompress_struct info;
    JpegError err;
    unsigned char* pixels;
};

// Everything that may long-jump lives here, with no C++ objects on its frame.
bool decodeInto(JpegState* s, const unsigned char* data, std::size_t length, DecodedImage* out) {
    s->info.err = jpeg_std_error(&s->err.base);
    s->err.base.error_exit = jpegErrorExit;
    s->err.base.output_message = jpegOutputMessage;
    if (setjmp(s->err.jump)) {
        jpeg_destroy_decompress(&s->info);
        return false;
    }
    jpeg_create_decompress(&s->info);
    jpeg_mem_src(&s->info, data, static_cast<unsigned long>(length));
    jpeg_read_header(&s->info, TRUE);

    const J_COLOR_SPACE source = s->info.jpeg_color_space;
    const bool cmyk = source == JCS_CMYK || source == JCS_YCCK;
    s->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    const JDIMENSION width = s->info.image_width;
    const JDIMENSION height = s->info.image_height;
    if (!imageSizeAllowed(width, height)) {
        std::strcpy(s->err.message, "image too large");
        jpeg_destroy_decompress(&s->info);
        return false;
    }
    jpeg_start_decompress(&s->info);
    if (s->info.output_width != width || s->info.output_height != height || s->info.output_components != 4) {
        std::strcpy(s->err.message, "unexpected output layout");
        jpeg_destroy_decompress(&s->info);
        return false;
    }
    s->pixels = allocatePixels(width, height);
    if (!s->pixels) {
        std::strcpy(s->err.message, "out of memory");
        jpeg_destroy_decompress(&s->info);
        return false;
    }
    // Adobe's CMYK files store the inks inverted.
    const bool inverted = cmyk && s->info.saw_Adobe_marker;
    while (s->info.output_scanline < height) {
        unsigned char* row = s->pixels + std::size_t(s->info.output_scanline) * width * 4;
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&s->info, rows, 1);
        if (cmyk) {
            for (JDIMENSION x = 0; x < width; ++x) {
                unsigned char* p = row + std::size_t(x) * 4;
                unsigned c = p[0], m = p[1], y = p[2], k = p[3];
                if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
                p[0] = static_cast<unsigned char>(c * k / 255);
                p[1] = static_cast<unsigned char>(m * k / 255);
                p[2] = static_cast<unsigned char>(y * k / 255);
                p[3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&s->info);
    jpeg_destroy_decompress(&s->info);
    out->width = width;
    out->height = height;
    return true;
}

}  // namespace

bool decodeJPEG(const unsigned char* data, std::size_t length, DecodedImage* out, std::string* error) {
    JpegState state;
    std::memset(&state, 0, sizeof state);
    if (!decodeInto(&state, data, length, out)) {
        if (state.pixels) clib::memory_manager::get_mutable_instance().free(state.pixels);
        *out = DecodedImage();
        *error = std::string("JPEG: ") + state.err.message;
        return false;
    }
    out->pixels = state.pixels;
    out->hasAlpha = false;
    out->premultiplied = false;
    return true;
}

}  // namespace detail
}  // namespace platform
}  // namespace engine
