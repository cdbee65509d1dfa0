// TIFF through libtiff's RGBA reader, from memory. libtiff hands back
// associated (premultiplied) alpha for files with either kind of alpha.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "clib/base/system_library.h"
#include "clib/memory/memory_manager.h"
#include "decoders.h"

namespace engine {
namespace platform {
namespace detail {

namespace {

// libtiff, with the codecs it needs (JBIG, LERC, WebP, ...), is opened when
// the first TIFF is read, not at start-up.
#define TIFF_FUNCTIONS(X)                                                                           \
    X(TIFFOpenOptionsAlloc) X(TIFFOpenOptionsFree) X(TIFFOpenOptionsSetErrorHandlerExtR)            \
    X(TIFFOpenOptionsSetWarningHandlerExtR) X(TIFFOpenOptionsSetMaxSingleMemAlloc) X(TIFFClientOpenExt) \
    X(TIFFClose) X(TIFFRGBAImageOK) X(TIFFRGBAImageBegin) X(TIFFRGBAImageGet) X(TIFFRGBAImageEnd)

// One slot per libtiff function used, filled from the library the first time it is needed.
struct TiffFunctions {
    TIFF_FUNCTIONS(CLIB_LIBRARY_SLOT)
};

// The table is a function-local static, so the lookup happens once; when that fails, get returns
// null and writes the reason into error.
const TiffFunctions* tiffLibrary(std::string* error) {
    static const clib::library_functions<TiffFunctions> table(
        CLIENT_SONAME_TIFF, [](clib::system_library& lib, TiffFunctions& f) { return true TIFF_FUNCTIONS(CLIB_LIBRARY_FIND); });
    return table.get(error);
}

// Read cursor over the caller's bytes, plus the first error message libtiff reports.
struct TiffSource {
    const unsigned char* data;
    std::size_t length;
    std::size_t offset;
    char message[160];
};

// Gives short reads at the end and 0 past it, without ever failing, and never copies beyond
// length.
tmsize_t tiffRead(thandle_t handle, void* out, tmsize_t count) {
    auto* s = static_cast<TiffSource*>(handle);
    if (count <= 0) return 0;
    std::size_t n = static_cast<std::size_t>(count);
    if (s->offset >= s->length) return 0;
    if (n > s->length - s->offset) n = s->length - s->offset;
    std::memcpy(out, s->data + s->offset, n);
    s->offset += n;
    return static_cast<tmsize_t>(n);
}

// Writes always fail, since the source is read-only.
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return -1; }

// Rejects unknown whence values, offsets that wrap, and any target past the end: with length 100,
// SEEK_END plus 20 gives 120 and returns -1. The end itself is allowed.
toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* s = static_cast<TiffSource*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = s->offset;
    else if (whence == SEEK_END) base = s->length;
    else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
    const std::uint64_t target = base + offset;
    if (target < base || target > s->length) return static_cast<toff_t>(-1);
    s->offset = static_cast<std::size_t>(target);
    return target;
}

// The bytes belong to the caller, so closing frees nothing.
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->length; }
// Reports no mapping, so libtiff reads through tiffRead.
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

// Keeps only the first error message, which is usually the root cause.
int tiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* s = static_cast<TiffSource*>(user);
    if (!s->message[0]) std::vsnprintf(s->message, sizeof s->message, format, args);
    return 1;
}

// Warnings are dropped.
int tiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

// error must not be null on any failure.
bool decodeTIFF(const unsigned char* data, std::size_t length, DecodedImage* out, std::string* error) {
    std::string missing;
    const TiffFunctions* tiff = tiffLibrary(&missing);
    if (!tiff) {
        *error = "TIFF: " + missing;
        return false;
    }
    TiffSource source{data, length, 0, {0}};
    // The options are needed only while opening, and they are freed right after.
    TIFFOpenOptions* options = tiff->TIFFOpenOptionsAlloc();
    if (!options) {
        *error = "TIFF: out of memory";
        return false;
    }
    tiff->TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, &source);
    tiff->TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, &source);
    // Caps each single libtiff allocation at the image byte limit.
    tiff->TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxImageBytes));
    // The mode "rm" opens the data read-only without memory mapping.
    TIFF* tif = tiff->TIFFClientOpenExt("memory", "rm", &source, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                  tiffMap, tiffUnmap, options);
    tiff->TIFFOpenOptionsFree(options);
    if (!tif) {
        *error = std::string("TIFF: ") + (source.message[0] ? source.message : "cannot open");
        return false;
    }

    bool ok = false;
    unsigned char* pixels = nullptr;
    // libtiff's RGBA functions write their messages into a caller buffer of 1024 characters.
    char message[1024] = {0};
    TIFFRGBAImage img;
    if (!tiff->TIFFRGBAImageOK(tif, message) || !tiff->TIFFRGBAImageBegin(&img, tif, 0, message)) {
        tiff->TIFFClose(tif);
        *error = std::string("TIFF: ") + (message[0] ? message : source.message);
        return false;
    }
    const std::uint32_t width = img.width;
    const std::uint32_t height = img.height;
    if (!imageSizeAllowed(width, height)) {
        std::strcpy(message, "image too large");
    } else if (!(pixels = allocatePixels(width, height, true))) {  // damaged strips stay clear
        std::strcpy(message, "out of memory");
    } else {
        // Asks for row 0 at the top, matching the other decoders' layout.
        img.req_orientation = ORIENTATION_TOPLEFT;
        // Fills width times height 32-bit pixels into the block.
        ok = tiff->TIFFRGBAImageGet(&img, reinterpret_cast<std::uint32_t*>(pixels), width, height) != 0;
        if (!ok) std::snprintf(message, sizeof message, "%s", source.message[0] ? source.message : "bad data");
    }
    // Read before TIFFRGBAImageEnd releases the reader state.
    const bool hasAlpha = img.alpha != 0;
    // Called after every successful Begin, whether or not the read succeeded.
    tiff->TIFFRGBAImageEnd(&img);
    tiff->TIFFClose(tif);
    if (!ok) {
        if (pixels) clib::memory_manager::get_mutable_instance().free(pixels);
        *error = std::string("TIFF: ") + message;
        return false;
    }
    // The reader packs each pixel as a 32-bit value with red in the low
    // byte: already R, G, B, A in memory on little-endian machines.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (std::size_t i = 0, n = std::size_t(width) * height; i < n; ++i) {
        // Reading each pixel as a 32-bit value puts red in the low byte, and the bytes are then
        // written back in R, G, B, A order.
        std::uint32_t v;
        std::memcpy(&v, pixels + i * 4, 4);
        unsigned char* p = pixels + i * 4;
        p[0] = TIFFGetR(v), p[1] = TIFFGetG(v), p[2] = TIFFGetB(v), p[3] = TIFFGetA(v);
    }
#endif
    // On success the caller takes ownership of pixels; premultiplied follows hasAlpha because the
    // reader returns associated alpha.
    out->pixels = pixels;
    out->width = width;
    out->height = height;
    out->hasAlpha = hasAlpha;
    out->premultiplied = hasAlpha;
    return true;
}

}  // namespace detail
}  // namespace platform
}  // namespace engine
