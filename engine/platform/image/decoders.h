#pragma once
// The format backends behind engine::platform::decodeImage. Each fills out
// (pixels from clib::memory_manager) or returns false with a reason.
#include <cstddef>
#include <string>

#include "engine/platform/image_decoder.h"

namespace engine {
namespace platform {
namespace detail {

bool decodePNG(const unsigned char* data, std::size_t length, DecodedImage* out, std::string* error);
bool decodeJPEG(const unsigned char* data, std::size_t length, DecodedImage* out, std::string* error);
bool decodeTIFF(const unsigned char* data, std::size_t length, DecodedImage* out, std::string* error);

// Takes a pixel block for a checked size, or null. Backends that may leave
// parts of the image unwritten ask for it zeroed.
unsigned char* allocatePixels(std::uint32_t width, std::uint32_t height, bool zeroed = false);

}  // namespace detail
}  // namespace platform
}  // namespace engine
