/*
 * Holds one image's pixels in a clib pool buffer together with its size and alpha flags. Each init
 * path gets a buffer by its own route: a file read from the resource root, encoded bytes given to
 * the platform decoder, raw 4-byte pixels copied as given, or text rendered by the platform. It
 * then hands that buffer to adopt, which frees any earlier buffer first. The image owns its pixels
 * and frees them in reset or the destructor.
 */
#include "engine/textures/image.h"

#include <cstring>
#include <string>

#include "clib/memory/memory_manager.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/image_decoder.h"
#include "engine/platform/text_renderer.h"

namespace engine {

Image::Image()
    : m_nWidth(0), m_nHeight(0), m_nBitsPerComponent(0), m_pData(nullptr), m_bHasAlpha(false), m_bPreMulti(false) {}

Image::~Image() { reset(); }

void Image::reset() {
    if (m_pData) clib::pool().free(m_pData);
    m_pData = nullptr;
    m_nWidth = m_nHeight = 0;
    m_nBitsPerComponent = 0;
    m_bHasAlpha = m_bPreMulti = false;
}

void Image::adopt(unsigned char* pixels, std::uint32_t width, std::uint32_t height, bool hasAlpha,
                  bool premultiplied) {
    reset();
    m_pData = pixels;
    m_nWidth = static_cast<unsigned short>(width);
    m_nHeight = static_cast<unsigned short>(height);
    // Every adopted buffer is marked 8 bits per component; the raw path then overwrites this with
    // the caller's value.
    m_nBitsPerComponent = 8;
    m_bHasAlpha = hasAlpha;
    m_bPreMulti = premultiplied;
}

bool Image::initWithImageFile(const char* path, EImageFormat imageType, int prefixLength) {
    if (!path || prefixLength < 0) return false;
    FileUtils* files = FileUtils::sharedFileUtils();
    // The path is joined here rather than through fullPathFromRelativePath,
    // whose table of handed-out texts is not safe on the decoding thread.
    const std::string full = joinResourcePath(files->getResourceRoot(), path);
    unsigned long size = 0;
    unsigned char* bytes = files->getFileData(full.c_str(), "rb", &size);
    bool ok = false;
    // The prefix must leave at least one byte, and the rest must fit in a positive int for
    // initWithImageData's length. The prefix bytes are skipped, not decoded.
    if (bytes && size > static_cast<unsigned long>(prefixLength) &&
        size - static_cast<unsigned long>(prefixLength) <= 0x7FFFFFFFul) {
        ok = initWithImageData(bytes + prefixLength, static_cast<int>(size - prefixLength), imageType);
    }
    // The file bytes are freed whether or not decoding worked; decoded pixels live in a separate
    // buffer.
    if (bytes) clib::pool().free(bytes);
    return ok;
}

bool Image::initWithImageData(const void* data, int length, EImageFormat imageType, int width, int height,
                              int bitsPerComponent) {
    if (!data || length < 1) return false;
    if (imageType == kFmtRawData) {
        if (width <= 0 || height <= 0 || !platform::imageSizeAllowed(width, height)) return false;
        // Raw data is 4 bytes per pixel, counted in 64 bits: 100 by 50 needs 20000 bytes, and a
        // shorter buffer is rejected.
        const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 4;
        if (bytes > std::uint64_t(length)) return false;  // the caller's buffer is too short
        auto* pixels = static_cast<unsigned char*>(clib::pool().allocate(static_cast<std::size_t>(bytes)));
        if (!pixels) return false;
        std::memcpy(pixels, data, static_cast<std::size_t>(bytes));
        // Raw pixels are marked as having alpha and as not premultiplied.
        adopt(pixels, width, height, true, false);
        m_nBitsPerComponent = bitsPerComponent;
        return true;
    }
    platform::DecodedImage decoded;
    if (!platform::decodeImage(data, static_cast<std::size_t>(length), &decoded)) return false;
    // Every image carries an alpha byte; premultiplied only when the source
    // had transparency.
    adopt(decoded.pixels, decoded.width, decoded.height, true, decoded.premultiplied);
    return true;
}

bool Image::initWithString(const char* text, int width, int height, ETextAlign alignMask, const char* fontName,
                           int fontSize) {
    if (!text) return false;
    platform::TextBitmap bitmap;
    if (!platform::renderText(text, width, height, alignMask, fontName, fontSize, &bitmap)) return false;
    // Rendered text is always marked as having alpha and as premultiplied.
    adopt(bitmap.pixels, bitmap.width, bitmap.height, true, true);
    return true;
}

}  // namespace engine
