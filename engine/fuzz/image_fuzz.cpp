// libFuzzer target for the image holder's decoders. The first five bytes
// are a width and a height (16 bits each) and the bits per component; the
// rest is handed over as raw RGBA pixels of that size and as a file for the
// platform decoder. A raw image is made only when the bytes cover every
// pixel and then holds exactly those bytes; a decoded one holds its whole
// bitmap.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "clib/memory/memory_manager.h"
#include "engine/textures/image.h"
#include "fuzz_support.h"

namespace {

using fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 5 || size > (1u << 20)) return 0;
    const int width = bytes[0] | bytes[1] << 8;
    const int height = bytes[2] | bytes[3] << 8;
    const int bits = bytes[4];
    const std::uint8_t* data = bytes + 5;
    const int length = static_cast<int>(size - 5);
    clib::memory_manager& pool = clib::memory_manager::get_mutable_instance();

    engine::Image* raw = new engine::Image();
    const bool made = raw->initWithImageData(data, length, engine::Image::kFmtRawData, width, height, bits);
    const std::size_t need = std::size_t(width) * std::size_t(height) * 4;
    check(made == (width > 0 && height > 0 && need <= std::size_t(length)));
    if (made) {
        check(raw->getWidth() == width && raw->getHeight() == height && raw->getBitsPerComponent() == bits);
        check(raw->getDataLength() == need && pool.usable_size(raw->getData()) >= need);
        check(std::memcmp(raw->getData(), data, need) == 0);
    }
    raw->release();

    engine::Image* decoded = new engine::Image();
    if (decoded->initWithImageData(data, length, engine::Image::kFmtPng)) {
        check(decoded->getData() != nullptr && decoded->getWidth() > 0 && decoded->getHeight() > 0);
        check(pool.usable_size(decoded->getData()) >= decoded->getDataLength());
    }
    decoded->release();
    return 0;
}
