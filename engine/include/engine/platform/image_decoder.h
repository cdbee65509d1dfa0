#pragma once
// Decoding of image file bytes (PNG, JPEG, TIFF) into 8-bit RGBA pixels.
//
// The format is recognised from the bytes, not from a file name. Every call
// works on its own state, so decoding may run on any thread at once.
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {
namespace platform {

enum class ImageFormat { Unknown, PNG, JPEG, TIFF };

// The largest side the engine's images can hold (16-bit sizes).
constexpr std::uint32_t kMaxImageSide = 65535;
// The most pixel bytes one decode may produce (256 MiB: 8192 x 8192 RGBA);
// larger images are refused before any pixel memory is taken.
constexpr std::uint64_t kMaxImageBytes = std::uint64_t(256) << 20;

// A decoded bitmap. pixels holds width x height x 4 bytes, R, G, B, A, rows
// top first, in a block of clib::memory_manager that belongs to whoever holds
// the struct (release it with clib::memory_manager's free, or freePixels).
struct DecodedImage {
    unsigned char* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The source carries transparency (an alpha channel, a transparent
    // palette entry or colour key).
    bool hasAlpha = false;
    // Colours are multiplied by alpha; true exactly when hasAlpha is.
    bool premultiplied = false;

    void freePixels();
};

ImageFormat detectImageFormat(const void* data, std::size_t length);

// Decodes a whole PNG, JPEG or TIFF file held in memory. On failure out is
// left empty and *error (when given) says why.
bool decodeImage(const void* data, std::size_t length, DecodedImage* out, std::string* error = nullptr);

// True when a width x height RGBA image is within the limits above.
bool imageSizeAllowed(std::uint64_t width, std::uint64_t height);

// c' = round(c * a / 255) over RGBA pixels, in place.
void premultiplyRGBA(unsigned char* pixels, std::size_t pixelCount);

}  // namespace platform
}  // namespace engine
