// TGA files: true colour (2), grey (3) and run-length true colour (10).
#include <cstring>

#include "clib/memory/memory_manager.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/image_decoder.h"
#include "engine/textures/image.h"

namespace engine {

namespace {

constexpr std::size_t kHeaderSize = 18;

unsigned readU16(const unsigned char* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }

// Run-length packets: a header byte whose bit 7 marks a run of one pixel
// repeated, the low seven bits giving how many pixels follow the first.
// Packets are cut to the pixels still wanted and to the bytes still there;
// pixels the file does not reach stay zero.
void unpackRLE(const unsigned char* data, std::size_t length, std::size_t pos, unsigned char* out,
               std::uint64_t pixels, std::size_t bpp) {
    std::uint64_t done = 0;
    while (done < pixels && pos < length) {
        const unsigned header = data[pos++];
        std::uint64_t count = (header & 0x7F) + 1;
        if (count > pixels - done) count = pixels - done;
        if (header & 0x80) {
            if (length - pos < bpp) break;
            for (std::uint64_t i = 0; i < count; ++i) std::memcpy(out + (done + i) * bpp, data + pos, bpp);
            pos += bpp;
            done += count;
        } else {
            const std::uint64_t available = (length - pos) / bpp;
            const std::uint64_t n = count < available ? count : available;
            std::memcpy(out + done * bpp, data + pos, static_cast<std::size_t>(n * bpp));
            pos += static_cast<std::size_t>(n * bpp);
            done += n;
            if (n < count) break;
        }
    }
}

}  // namespace

tImageTGA* tgaLoadBuffer(const unsigned char* data, std::size_t length) {
    auto* tga = static_cast<tImageTGA*>(clib::pool().allocate(sizeof(tImageTGA)));
    if (!tga) return nullptr;
    std::memset(tga, 0, sizeof *tga);
    tga->status = TGA_ERROR_MEMORY;
    if (!data) return tga;
    if (length >= 3) tga->type = data[2];
    if (length < kHeaderSize) return tga;

    tga->width = static_cast<unsigned short>(readU16(data + 12));
    tga->height = static_cast<unsigned short>(readU16(data + 14));
    tga->pixelDepth = data[16];
    tga->flipped = (data[17] & 0x20) != 0;

    if (tga->type != 2 && tga->type != 3 && tga->type != 10) {
        tga->status = tga->type == 1 ? TGA_ERROR_INDEXED_COLOR : TGA_ERROR_COMPRESSED_FILE;
        return tga;
    }
    if (tga->pixelDepth != 8 && tga->pixelDepth != 24 && tga->pixelDepth != 32) {
        tga->status = TGA_ERROR_COMPRESSED_FILE;
        return tga;
    }
    if (tga->width == 0 || tga->height == 0) return tga;  // status 4

    // The pixels follow the image ID and the colour map (if any).
    const std::size_t idLength = data[0];
    std::uint64_t mapBytes = 0;
    if (data[1] != 0) mapBytes = std::uint64_t(readU16(data + 5)) * ((unsigned(data[7]) + 7) / 8);
    const std::uint64_t offset = kHeaderSize + idLength + mapBytes;

    const std::size_t bpp = tga->pixelDepth / 8;
    const std::uint64_t pixels = std::uint64_t(tga->width) * tga->height;
    const std::uint64_t bytes = pixels * bpp;
    if (bytes > platform::kMaxImageBytes) return tga;  // status 4
    if (tga->type != 10 && (offset > length || length - offset < bytes)) {
        tga->status = TGA_ERROR_READING_FILE;
        return tga;
    }
    if (offset > length) {
        tga->status = TGA_ERROR_READING_FILE;
        return tga;
    }
    // A run packet of 1 + bpp bytes gives at most 128 pixels: a run-length
    // file too short to reach even a fraction of its pixels is cut off (and
    // no pixel memory is taken for it).
    if (tga->type == 10 && pixels / 128 > (length - offset) / (1 + bpp) + 1) {
        tga->status = TGA_ERROR_READING_FILE;
        return tga;
    }
    auto* out = static_cast<unsigned char*>(clib::pool().allocate(static_cast<std::size_t>(bytes)));
    if (!out) return tga;
    if (tga->type == 10) {
        std::memset(out, 0, static_cast<std::size_t>(bytes));
        unpackRLE(data, length, static_cast<std::size_t>(offset), out, pixels, bpp);
    } else {
        std::memcpy(out, data + offset, static_cast<std::size_t>(bytes));
    }
    if (bpp >= 3) {
        for (std::uint64_t i = 0; i < pixels; ++i) {
            unsigned char* p = out + i * bpp;
            const unsigned char b = p[0];
            p[0] = p[2];
            p[2] = b;
        }
    }
    // Loaded rows always run bottom row first.
    if (tga->flipped) {
        const std::size_t rowBytes = std::size_t(tga->width) * bpp;
        auto* row = static_cast<unsigned char*>(clib::pool().allocate(rowBytes));
        if (!row) {
            clib::pool().free(out);
            return tga;
        }
        for (std::size_t top = 0, bottom = tga->height - 1u; top < bottom; ++top, --bottom) {
            std::memcpy(row, out + top * rowBytes, rowBytes);
            std::memcpy(out + top * rowBytes, out + bottom * rowBytes, rowBytes);
            std::memcpy(out + bottom * rowBytes, row, rowBytes);
        }
        clib::pool().free(row);
        tga->flipped = false;
    }
    tga->imageData = out;
    tga->status = TGA_OK;
    return tga;
}

tImageTGA* tgaLoad(const char* path) {
    if (!path) return nullptr;
    unsigned long size = 0;
    unsigned char* bytes = FileUtils::sharedFileUtils()->getFileData(path, "rb", &size);
    if (!bytes) return nullptr;
    tImageTGA* tga = tgaLoadBuffer(bytes, size);
    clib::pool().free(bytes);
    return tga;
}

void tgaDestroy(tImageTGA* record) {
    if (!record) return;
    if (record->imageData) clib::pool().free(record->imageData);
    clib::pool().free(record);
}

}  // namespace engine
