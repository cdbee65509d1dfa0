// libFuzzer target for the texture file parsers. The first byte picks the
// parser, the rest is the file: 0 a PVR file, 1 a CCZ block (and a PVR in
// it), 2 a TGA file, 3 an image file for the platform decoder. Each must
// refuse bad input cleanly; a PVR it accepts must have every level inside the
// bytes it was given, and a TGA it loads exactly the pixels its size needs.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "clib/memory/memory_manager.h"
#include "engine/platform/image_decoder.h"
#include "engine/support/zip_utils.h"
#include "engine/textures/image.h"
#include "engine/textures/texture_pvr.h"
#include "fuzz_support.h"

namespace {

using fuzz::check;

void checkPvr(const unsigned char* data, std::size_t size) {
    if (size > 0x7FFFFFFF) return;
    engine::TexturePVR* pvr = new engine::TexturePVR();
    if (pvr->initWithData(data, static_cast<int>(size), engine::TexturePVR::kDataPVR, 0, 0, false)) {
        check(pvr->getNumberOfMipmaps() < engine::kPVRMaxTableElements);
        for (unsigned i = 0; i < pvr->getNumberOfMipmaps(); ++i) {
            const engine::PVRMipmap& level = pvr->getMipmap(i);
            check(level.address >= data + engine::kPVRHeaderSize);
            check(level.address + level.len <= data + size);
            // Touch the first and last byte of the level.
            if (level.len) check((level.address[0] | level.address[level.len - 1]) < 256);
        }
    }
    pvr->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 1) return 0;
    const unsigned char* data = bytes + 1;
    const std::size_t length = size - 1;
    clib::memory_manager& pool = clib::memory_manager::get_mutable_instance();
    switch (bytes[0] & 3) {
    case 0:
        checkPvr(data, length);
        break;
    case 1: {
        unsigned char* out = nullptr;
        const int n = engine::inflateCCZData(data, static_cast<int>(length), &out);
        check((n < 0) == (out == nullptr));
        if (n >= 0) {
            check(pool.usable_size(out) >= static_cast<std::size_t>(n));
            checkPvr(out, static_cast<std::size_t>(n));
            pool.free(out);
        }
        break;
    }
    case 2: {
        engine::tImageTGA* tga = engine::tgaLoadBuffer(data, length);
        check(tga != nullptr);
        if (tga->status == engine::TGA_OK) {
            const std::size_t need = std::size_t(tga->width) * tga->height * (tga->pixelDepth / 8);
            check(tga->imageData != nullptr && pool.usable_size(tga->imageData) >= need);
        } else {
            check(tga->imageData == nullptr);
        }
        engine::tgaDestroy(tga);
        break;
    }
    case 3: {
        engine::platform::DecodedImage image;
        if (engine::platform::decodeImage(data, length, &image)) {
            check(pool.usable_size(image.pixels) >= std::size_t(image.width) * image.height * 4);
        }
        image.freePixels();
        break;
    }
    }
    return 0;
}
