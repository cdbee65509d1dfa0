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

#include "clib/base/system_library.h"
#include "clib/memory/memory_manager.h"
#include "decoders.h"

namespace engine {
namespace platform {
namespace detail {

namespace {

// libjpeg is opened when the first JPEG is read, not at start-up.
#define JPEG_FUNCTIONS(X)                                                                                    \
    X(jpeg_std_error) X(jpeg_CreateDecompress) X(jpeg_destroy_decompress) X(jpeg_mem_src) X(jpeg_read_header) \
    X(jpeg_start_decompress) X(jpeg_read_scanlines) X(jpeg_finish_decompress)

// One slot per libjpeg function used, filled from the library the first time it is needed.
struct JpegFunctions {
    JPEG_FUNCTIONS(CLIB_LIBRARY_SLOT)
};

// The table is a function-local static, so the library and its functions are looked up once; when
// that fails, get returns null and writes the reason into error.
const JpegFunctions* jpegLibrary(std::string* error) {
    static const clib::library_functions<JpegFunctions> table(
        CLIENT_SONAME_JPEG, [](clib::system_library& lib, JpegFunctions& f) { return true JPEG_FUNCTIONS(CLIB_LIBRARY_FIND); });
    return table.get(error);
}

// base has to stay the first member, because libjpeg holds a pointer to it and jpegErrorExit casts
// that pointer back to the whole struct.
struct JpegError {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Formats libjpeg's message into the buffer and jumps back to the setjmp in decodeInto, so a fatal
// libjpeg error never returns into the library.
void jpegErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    err->base.format_message(info, err->message);
    longjmp(err->jump, 1);
}

// Warnings and trace messages are dropped.
void jpegOutputMessage(j_common_ptr) {}

// Owned and zeroed by decodeJPEG, so pixels and the message are still there after a long jump and
// the caller can free and report them.
struct JpegState {
    jpeg_decompress_struct info;
    JpegError err;
    unsigned char* pixels;
};

// Everything that may long-jump lives here, with no C++ objects on its frame.
bool decodeInto(const JpegFunctions& jpeg, JpegState* s, const unsigned char* data, std::size_t length,
                DecodedImage* out) {
    // The error manager is installed before any call that can fail, so those failures go through
    // jpegErrorExit.
    s->info.err = jpeg.jpeg_std_error(&s->err.base);
    s->err.base.error_exit = jpegErrorExit;
    s->err.base.output_message = jpegOutputMessage;
    // Any later fatal error lands here; pixels are left for decodeJPEG to free.
    if (setjmp(s->err.jump)) {
        jpeg.jpeg_destroy_decompress(&s->info);
        return false;
    }
    jpeg.jpeg_CreateDecompress(&s->info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    jpeg.jpeg_mem_src(&s->info, data, static_cast<unsigned long>(length));
    // TRUE makes a file that holds only tables, with no image, an error.
    jpeg.jpeg_read_header(&s->info, TRUE);

    const J_COLOR_SPACE source = s->info.jpeg_color_space;
    const bool cmyk = source == JCS_CMYK || source == JCS_YCCK;
    // CMYK and YCCK are read as four raw channels and converted below; every other colour space is
    // read straight into RGBA.
    s->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    const JDIMENSION width = s->info.image_width;
    const JDIMENSION height = s->info.image_height;
    // Checked before decompression starts, so an oversized header never leads to an allocation.
    if (!imageSizeAllowed(width, height)) {
        std::strcpy(s->err.message, "image too large");
        jpeg.jpeg_destroy_decompress(&s->info);
        return false;
    }
    jpeg.jpeg_start_decompress(&s->info);
    // The row arithmetic below assumes exactly width times 4 bytes per row, so any other output
    // shape is rejected.
    if (s->info.output_width != width || s->info.output_height != height || s->info.output_components != 4) {
        std::strcpy(s->err.message, "unexpected output layout");
        jpeg.jpeg_destroy_decompress(&s->info);
        return false;
    }
    // Not zeroed, because the loop writes every row.
    s->pixels = allocatePixels(width, height);
    if (!s->pixels) {
        std::strcpy(s->err.message, "out of memory");
        jpeg.jpeg_destroy_decompress(&s->info);
        return false;
    }
    // Adobe's CMYK files store the inks inverted.
    const bool inverted = cmyk && s->info.saw_Adobe_marker;
    // Reads one scanline per call; output_scanline advances each time until all rows are done.
    while (s->info.output_scanline < height) {
        unsigned char* row = s->pixels + std::size_t(s->info.output_scanline) * width * 4;
        JSAMPROW rows[1] = {row};
        jpeg.jpeg_read_scanlines(&s->info, rows, 1);
        if (cmyk) {
            for (JDIMENSION x = 0; x < width; ++x) {
                unsigned char* p = row + std::size_t(x) * 4;
                unsigned c = p[0], m = p[1], y = p[2], k = p[3];
                // After this step each channel is 255 minus its ink, and the colour is that times
                // the key: c=200, k=128 gives 200*128/255 = 100.
                if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
                p[0] = static_cast<unsigned char>(c * k / 255);
                p[1] = static_cast<unsigned char>(m * k / 255);
                p[2] = static_cast<unsigned char>(y * k / 255);
                p[3] = 255;
            }
        }
    }
    // Finish comes before destroy on the success path; the failure paths only destroy.
    jpeg.jpeg_finish_decompress(&s->info);
    jpeg.jpeg_destroy_decompress(&s->info);
    out->width = width;
    out->height = height;
    return true;
}

}  // namespace

// error must not be null, since each failure path writes to it.
bool decodeJPEG(const unsigned char* data, std::size_t length, DecodedImage* out, std::string* error) {
    std::string missing;
    const JpegFunctions* jpeg = jpegLibrary(&missing);
    if (!jpeg) {
        *error = "JPEG: " + missing;
        return false;
    }
    JpegState state;
    // Zeroing leaves pixels null and the message empty until decodeInto sets them.
    std::memset(&state, 0, sizeof state);
    if (!decodeInto(*jpeg, &state, data, length, out)) {
        // On failure the buffer is freed and out is reset, so the caller never gets partial
        // pixels.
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
