/*
 * Decodes PNG, JPEG and TIFF byte buffers into RGBA pixel storage held by DecodedImage.
 * decodeImage empties the output, recognises the format from its leading signature bytes and hands
 * the buffer to the matching detail decoder. allocatePixels and imageSizeAllowed bound the pixel
 * memory a decoder may take, and premultiplyRGBA converts straight alpha in place. Pixel memory
 * comes from the clib memory manager and is returned to it.
 */
#include "engine/platform/image_decoder.h"

#include <cstring>

#include "clib/memory/memory_manager.h"
#include "image/decoders.h"

namespace engine {
namespace platform {

// Resets every field, so a freed image reads as an empty 0x0 image and a second call only writes
// the same empty values again.
void DecodedImage::freePixels() {
    if (pixels) clib::memory_manager::get_mutable_instance().free(pixels);
    pixels = nullptr;
    width = height = 0;
    hasAlpha = premultiplied = false;
}

ImageFormat detectImageFormat(const void* data, std::size_t length) {
    const auto* b = static_cast<const unsigned char*>(data);
    if (!b) return ImageFormat::Unknown;
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each test checks the length first, so a buffer shorter than a signature is never read past
    // its end.
    if (length >= 8 && std::memcmp(b, png, 8) == 0) return ImageFormat::PNG;
    if (length >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::JPEG;
    // A TIFF starts with a byte-order mark, II for little-endian or MM for big-endian, followed by
    // 42 in that byte order.
    if (length >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                        (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42)))
        return ImageFormat::TIFF;
    return ImageFormat::Unknown;
}

bool imageSizeAllowed(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return false;
    if (width > kMaxImageSide || height > kMaxImageSide) return false;
    // Counts four bytes per RGBA pixel, so the byte cap also caps the pixel count.
    return width * height * 4 <= kMaxImageBytes;
}

void premultiplyRGBA(unsigned char* pixels, std::size_t pixelCount) {
    for (std::size_t i = 0; i < pixelCount; ++i, pixels += 4) {
        const unsigned a = pixels[3];
        // Premultiplying an opaque pixel leaves it unchanged, so opaque pixels are skipped.
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) {
            // Exact rounding of c * a / 255.
            const unsigned t = pixels[c] * a + 128;
            // For c = 255 and a = 128: t = 32768, t >> 8 = 128, and (32768 + 128) >> 8 = 128,
            // which is 255 * 128 / 255 rounded. For a = 0, t = 128 and the result is 0.
            pixels[c] = static_cast<unsigned char>((t + (t >> 8)) >> 8);
        }
    }
}

namespace detail {

unsigned char* allocatePixels(std::uint32_t width, std::uint32_t height, bool zeroed) {
    // Refuses before allocating: zero or oversized dimensions return null, the same as a failed
    // allocation.
    if (!imageSizeAllowed(width, height)) return nullptr;
    // The width is widened before multiplying, so the byte count is computed in size_t rather than
    // in 32-bit arithmetic.
    const std::size_t bytes = std::size_t(width) * height * 4;
    auto* p = static_cast<unsigned char*>(clib::memory_manager::get_mutable_instance().allocate(bytes));
    if (p && zeroed) std::memset(p, 0, bytes);
    return p;
}

}  // namespace detail

bool decodeImage(const void* data, std::size_t length, DecodedImage* out, std::string* error) {
    std::string ignored;
    // The decoders always get a writable message target. When the caller passes no error string,
    // messages go to a local string that is discarded.
    std::string& why = error ? *error : ignored;
    if (!out) return false;
    // Runs before format detection, so even an unrecognised buffer leaves out emptied of earlier
    // pixels.
    out->freePixels();
    const auto* bytes = static_cast<const unsigned char*>(data);
    switch (detectImageFormat(data, length)) {
    case ImageFormat::PNG:
        return detail::decodePNG(bytes, length, out, &why);
    case ImageFormat::JPEG:
        return detail::decodeJPEG(bytes, length, out, &why);
    case ImageFormat::TIFF:
        return detail::decodeTIFF(bytes, length, out, &why);
    case ImageFormat::Unknown:
        break;
    }
    why = "unknown image format";
    return false;
}

}  // namespace platform
}  // namespace engine
