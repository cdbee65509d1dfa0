/*
 * Loads file data or caller data for compressed texture holders without uploading anything to GL.
 * m_pData belongs to the holder when it was read from a file or inflated, and to the caller when
 * it was passed raw; releaseData frees it only in the first case. deleteNames and the destructor
 * delete the GL name unless m_bRetainName is set, which Texture2D does when it takes the name.
 * TextureETC adds an alpha name under the same rule.
 */
#include "engine/textures/texture_compressed.h"

#include <cctype>
#include <string>

#include "clib/memory/memory_manager.h"
#include "engine/platform/file_utils.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/support/zip_utils.h"
#include "file_suffix.h"

namespace engine {

CompressedTextureHolder::CompressedTextureHolder()
    : m_pData(nullptr),
      m_bOwnsFileData(false),
      m_bOwnsInflatedData(false),
      m_uDataLength(0),
      m_uNumberOfMipmaps(0),
      m_uWidth(0),
      m_uHeight(0),
      m_uName(0),
      m_bRetainName(false),
      m_eFormat(kTexture2DPixelFormat_RGBA8888) {}

CompressedTextureHolder::~CompressedTextureHolder() {
    releaseData();
    // The ETC holder frees its names in its own destructor.
    if (m_uName != 0 && !m_bRetainName) glStateDeleteTexture(m_uName);
    m_uName = 0;
}

void CompressedTextureHolder::deleteNames() {
    if (m_uName != 0 && !m_bRetainName) glStateDeleteTexture(m_uName);
    m_uName = 0;
}

TextureETC::~TextureETC() {
    deleteNames();
}

void TextureETC::deleteNames() {
    if (!m_bRetainName && m_uAlphaName != 0) glStateDeleteTexture(m_uAlphaName);
    m_uAlphaName = 0;
    CompressedTextureHolder::deleteNames();
}

void CompressedTextureHolder::releaseData() {
    if (m_pData && (m_bOwnsFileData || m_bOwnsInflatedData)) clib::pool().free(m_pData);
    m_pData = nullptr;
    m_uDataLength = 0;
    m_bOwnsFileData = m_bOwnsInflatedData = false;
}

bool CompressedTextureHolder::initWithContentsOfFile(const char* path, bool releaseAtOnce) {
    if (!path) return false;
    releaseData();
    // Both init paths drop any earlier data and names first, so a reused holder starts empty.
    deleteNames();
    m_uNumberOfMipmaps = 0;
    m_uWidth = m_uHeight = 0;
    m_bRetainName = false;

    unsigned char* data = nullptr;
    long length = -1;
    // A .gz file is inflated whole; a .minz file is inflated only when unpacksMinz() is true, and
    // otherwise its bytes are kept as read.
    if (hasFileSuffix(path, ".gz")) {
        length = inflateGZipFile(path, &data);
    } else {
        unsigned long size = 0;
        data = FileUtils::sharedFileUtils()->getFileData(path, "rb", &size);
        if (data) length = static_cast<long>(size);
        if (data && unpacksMinz() && hasFileSuffix(path, ".minz")) {
            unsigned char* unpacked = nullptr;
            // The size handed to the inflater is capped at the largest int.
            length = inflateMinzData(data, static_cast<int>(size > 0x7FFFFFFFul ? 0x7FFFFFFF : size), &unpacked);
            clib::pool().free(data);
            data = unpacked;
        }
    }
    if (length < 0) return false;
    m_pData = data;
    m_uDataLength = data ? static_cast<std::size_t>(length) : 0;
    // Also set for inflated data, since either ownership flag makes releaseData free the buffer.
    m_bOwnsFileData = true;
    if (releaseAtOnce) releaseData();
    return true;
}

bool CompressedTextureHolder::initWithData(const void* buffer, int length, int mode, int width, int height,
                                           bool releaseAtOnce) {
    releaseData();
    deleteNames();
    if (mode == kDataMinz) {
        unsigned char* unpacked = nullptr;
        inflateMinzData(static_cast<const unsigned char*>(buffer), length, &unpacked);
        m_pData = unpacked;
        m_uDataLength = 0;
        m_bOwnsInflatedData = true;
    } else if (mode == kDataRaw) {
        m_pData = static_cast<unsigned char*>(const_cast<void*>(buffer));
        // A raw buffer stays the caller's: no ownership flag is set, so releaseData never frees
        // it.
        m_uDataLength = buffer && length > 0 ? static_cast<std::size_t>(length) : 0;
    } else {
        return false;
    }
    // Negative sizes become 0.
    m_uWidth = width > 0 ? static_cast<unsigned>(width) : 0;
    m_uHeight = height > 0 ? static_cast<unsigned>(height) : 0;
    m_uNumberOfMipmaps = 0;
    m_bRetainName = false;
    if (releaseAtOnce) releaseData();
    return true;
}

}  // namespace engine
