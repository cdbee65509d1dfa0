/*
 * Reads a PVR container, whose header carries the tag "PVR!" at byte 44, and uploads its mip
 * levels as one GL texture. The bytes come from a plain, .ccz or .gz file, or from a caller's raw
 * or CCZ buffer. unpackPVRData checks the header, finds the pixel type in kFormats, and records
 * each level as an address into m_pData with a byte length. The data must therefore stay alive
 * until createGLTexture has uploaded the levels. The destructor deletes the GL name unless
 * m_bRetainName was set by whoever took it over.
 */
#include "engine/textures/texture_pvr.h"

#include <GLES2/gl2ext.h>

#include <cctype>
#include <cstring>
#include <string>

#include "clib/memory/memory_manager.h"
#include "engine/platform/file_utils.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/sprites/sprite_batch.h"
#include "engine/support/configuration.h"
#include "engine/support/zip_utils.h"
#include "file_suffix.h"

namespace engine {

namespace {

constexpr std::uint32_t kPVRTC2 = 0x18;
constexpr std::uint32_t kPVRTC4 = 0x19;
constexpr std::uint32_t kBGRA8888 = 0x1A;

// Each row gives a pixel type, GL internal format, GL format, GL type, bits per pixel, whether it
// is block-compressed, and the engine format; unpackPVRData searches the rows linearly by pixel
// type and keeps the match's index in m_uTableFormatIndex.
const PVRTexturePixelFormatInfo kFormats[] = {
    {0x10, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, kTexture2DPixelFormat_RGBA4444},
    {0x11, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, kTexture2DPixelFormat_RGB5A1},
    {0x12, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, kTexture2DPixelFormat_RGBA8888},
    {0x13, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, kTexture2DPixelFormat_RGB565},
    {0x15, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, kTexture2DPixelFormat_RGB888},
    {0x1B, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, kTexture2DPixelFormat_A8},
    {0x16, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, kTexture2DPixelFormat_I8},
    {0x17, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, kTexture2DPixelFormat_AI88},
    {kPVRTC2, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, 2, true, kTexture2DPixelFormat_PVRTC2},
    {kPVRTC4, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, 4, true, kTexture2DPixelFormat_PVRTC4},
    {kBGRA8888, GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 32, false, kTexture2DPixelFormat_RGBA8888},
};
constexpr std::size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

// Little-endian: the bytes 01 02 00 00 read as 513.
std::uint32_t readU32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Header fields the loader reads.
enum { kHeaderHeight = 4, kHeaderWidth = 8, kHeaderFlags = 16, kHeaderDataLength = 20, kHeaderTag = 44 };

}  // namespace

// Exposes the table and its row count; count may be null.
const PVRTexturePixelFormatInfo* pvrFormatTable(std::size_t* count) {
    if (count) *count = kFormatCount;
    return kFormats;
}

TexturePVR::TexturePVR()
    : m_pData(nullptr),
      m_bOwnsFileData(false),
      m_bOwnsInflatedData(false),
      m_asMipmaps(),
      m_uNumberOfMipmaps(0),
      m_uTableFormatIndex(0),
      m_uWidth(0),
      m_uHeight(0),
      m_uName(0),
      m_bRetainName(false),
      m_eFormat(kTexture2DPixelFormat_RGBA8888) {}

TexturePVR::~TexturePVR() {
    releaseData();
    if (m_uName != 0 && !m_bRetainName) glStateDeleteTexture(m_uName);
}

const PVRTexturePixelFormatInfo& TexturePVR::getFormatInfo() const { return kFormats[m_uTableFormatIndex]; }

void TexturePVR::releaseData() {
    if (m_pData && (m_bOwnsFileData || m_bOwnsInflatedData)) clib::pool().free(m_pData);
    m_pData = nullptr;
    m_bOwnsFileData = m_bOwnsInflatedData = false;
}

// Levels are cleared first, so every failure leaves none recorded; width, height and format are
// set once the format check passes, before the later length checks.
bool TexturePVR::unpackPVRData(const unsigned char* header, std::size_t available) {
    m_uNumberOfMipmaps = 0;
    if (!header || available < kPVRHeaderSize) return false;
    if (std::memcmp(header + kHeaderTag, "PVR!", 4) != 0) return false;

    const std::uint32_t pixelType = readU32(header + kHeaderFlags) & 0xFF;
    std::size_t row = 0;
    while (row < kFormatCount && kFormats[row].pixelType != pixelType) ++row;
    if (row == kFormatCount) return false;
    if (pixelType == kBGRA8888 && !Configuration::sharedConfiguration()->isSupportsBGRA8888()) return false;
    const PVRTexturePixelFormatInfo& info = kFormats[row];

    m_uWidth = readU32(header + kHeaderWidth);
    m_uHeight = readU32(header + kHeaderHeight);
    m_eFormat = info.pixelFormat;
    m_uTableFormatIndex = static_cast<unsigned>(row);

    const std::uint32_t dataLength = readU32(header + kHeaderDataLength);
    // A header without data succeeds with no levels, and createGLTexture then creates no texture.
    if (dataLength == 0) return true;
    // The data must be there in full, and the sizes must be real.
    if (dataLength > available - kPVRHeaderSize) return false;
    if (m_uWidth == 0 || m_uHeight == 0) return false;

    std::uint64_t width = m_uWidth, height = m_uHeight;
    std::uint32_t offset = 0;
    while (offset < dataLength) {
        // A file that still has data after kPVRMaxLevels levels fails.
        if (m_uNumberOfMipmaps == kPVRMaxLevels) {
            m_uNumberOfMipmaps = 0;
            return false;
        }
        // Uncompressed levels count single pixels; PVRTC4 packs 4 x 4 pixels and PVRTC2 packs 8 x
        // 4 pixels into blocks of 8 bytes each (16 x 4 / 8 and 32 x 2 / 8). Example: a 64 x 64
        // PVRTC4 level is 16 x 16 blocks, or 2048 bytes; at 4 x 4 the 1 x 1 block count rises to 2
        // x 2, or 32 bytes.
        std::uint64_t blockSize = 1, across = width, down = height;
        if (pixelType == kPVRTC4) {
            blockSize = 16, across = width / 4, down = height / 4;
        } else if (pixelType == kPVRTC2) {
            blockSize = 32, across = width / 8, down = height / 4;
        }
        if (info.compressed) {
            // PVRTC needs at least 2 x 2 blocks per level.
            if (across < 2) across = 2;
            if (down < 2) down = 2;
        }
        const std::uint64_t blockBytes = blockSize * info.bpp / 8;
        const std::uint64_t left = dataLength - offset;
        // A level larger than what is left is a cut-off file (checked so the
        // product cannot overflow).
        if (across > left || down > left / across || blockBytes > left / (across * down)) {
            m_uNumberOfMipmaps = 0;
            return false;
        }
        const std::uint64_t size = across * down * blockBytes;
        m_asMipmaps[m_uNumberOfMipmaps].address = header + kPVRHeaderSize + offset;
        m_asMipmaps[m_uNumberOfMipmaps].len = static_cast<unsigned int>(size);
        ++m_uNumberOfMipmaps;
        offset += static_cast<std::uint32_t>(size);
        // Halving rounds down and stops at 1: 5, 2, 1, 1.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return true;
}

// No levels means success without a GL name; a nonzero name from an earlier upload is deleted
// first unless retained, and PVRTC formats fail when the configuration lacks PVRTC support.
bool TexturePVR::createGLTexture() {
    if (m_uNumberOfMipmaps == 0) return true;
    if (!m_pData) return false;  // the levels' bytes are gone
    if (m_uName != 0 && !m_bRetainName) glStateDeleteTexture(m_uName);
    m_uName = 0;
    m_bRetainName = false;
    const PVRTexturePixelFormatInfo& info = kFormats[m_uTableFormatIndex];
    if (info.compressed && !Configuration::sharedConfiguration()->isSupportsPVRTC()) return false;

    // Pending sprites are drawn before the texture is bound behind the
    // state cache, and errors left by earlier GL calls must not count
    // against these uploads.
    flushSpriteBatch();
    // The drain is capped at 32 calls, so it ends even if errors keep coming.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &m_uName);
    // Bound directly, then reported to the state cache so that its record of the bound texture
    // matches GL.
    glBindTexture(GL_TEXTURE_2D, m_uName);
    glStateTextureBound(m_uName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    m_uNumberOfMipmaps > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    GLsizei width = static_cast<GLsizei>(m_uWidth), height = static_cast<GLsizei>(m_uHeight);
    for (unsigned i = 0; i < m_uNumberOfMipmaps; ++i) {
        const PVRMipmap& level = m_asMipmaps[i];
        if (info.compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), info.internalFormat, width, height, 0,
                                   static_cast<GLsizei>(level.len), level.address);
        } else {
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(info.internalFormat), width,
                         height, 0, info.format, info.type, level.address);
        }
        // The first level GL rejects ends the upload with false; the name generated above stays in
        // m_uName.
        if (glGetError() != GL_NO_ERROR) return false;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return true;
}

// headerOffset skips bytes before the header. On a read, parse or upload failure the data is freed
// and the object calls release() on itself, so after false the caller must not use it;
// Texture2D::initWithPVRFile relies on this.
bool TexturePVR::initWithContentsOfFile(const char* path, bool createGL, int headerOffset) {
    long length = -1;
    if (path && headerOffset >= 0) {
        unsigned char* data = nullptr;
        if (hasFileSuffix(path, ".ccz")) {
            length = inflateCCZFile(path, &data, 0);
        } else if (hasFileSuffix(path, ".gz")) {
            length = inflateGZipFile(path, &data);
        } else {
            unsigned long size = 0;
            data = FileUtils::sharedFileUtils()->getFileData(path, "rb", &size);
            length = data ? static_cast<long>(size) : -1;
        }
        m_pData = data;
        m_bOwnsFileData = data != nullptr;
    }
    if (length < 0) {
        releaseData();
        release();
        return false;
    }
    m_uNumberOfMipmaps = 0;
    m_uWidth = m_uHeight = 0;
    if (m_uName != 0 && !m_bRetainName) glStateDeleteTexture(m_uName);
    m_uName = 0;
    m_bRetainName = false;

    const std::size_t offset = static_cast<std::size_t>(headerOffset);
    bool ok = offset <= static_cast<std::size_t>(length) &&
              unpackPVRData(m_pData + offset, static_cast<std::size_t>(length) - offset);
    // With createGL the bytes are freed after the upload, whether it succeeded or not; without it
    // they are kept on success because the recorded levels point into them.
    if (createGL) {
        if (ok) ok = createGLTexture();
        releaseData();
    } else if (!ok) {
        releaseData();
    }
    if (!ok) {
        release();
        return false;
    }
    return true;
}

// Unlike the file path, a failure here returns false without releasing the object. A kDataPVR
// buffer stays the caller's, since no ownership flag is set, and without createGL the recorded
// levels point into it.
bool TexturePVR::initWithData(const void* buffer, int length, int mode, int width, int height, bool createGL) {
    releaseData();
    if (!buffer || length <= 0) return false;
    std::size_t available = 0;
    if (mode == kDataCCZ) {
        unsigned char* inflated = nullptr;
        const int produced = inflateCCZData(static_cast<const unsigned char*>(buffer), length, &inflated);
        if (produced < 0) return false;
        m_pData = inflated;
        m_bOwnsInflatedData = true;
        available = static_cast<std::size_t>(produced);
    } else if (mode == kDataPVR) {
        m_pData = static_cast<unsigned char*>(const_cast<void*>(buffer));
        available = static_cast<std::size_t>(length);
    } else {
        return false;
    }
    m_uNumberOfMipmaps = 0;
    if (m_uName != 0 && !m_bRetainName) glStateDeleteTexture(m_uName);
    m_uName = 0;
    m_bRetainName = false;
    // These sizes are overwritten from the header once unpackPVRData gets past its format check.
    m_uWidth = width > 0 ? static_cast<unsigned>(width) : 0;
    m_uHeight = height > 0 ? static_cast<unsigned>(height) : 0;

    bool ok = unpackPVRData(m_pData, available);
    if (createGL) {
        if (ok) ok = createGLTexture();
        releaseData();
    } else if (!ok) {
        releaseData();
    }
    return ok;
}

}  // namespace engine
