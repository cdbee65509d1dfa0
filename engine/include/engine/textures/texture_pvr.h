#pragma once
// PVR texture files (the legacy 52-byte header), also inside CCZ and gzip
// files: the header is checked, the pixel data cut into mipmap levels, and
// the levels uploaded to one GL texture.
//
// Loading (initWithContentsOfFile with createGL false, or initWithData) does
// no GL work and may run on a worker thread; createGLTexture needs the GL
// context. A texture that takes the GL name over calls setRetainName(true).
#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>

#include "engine/base/object.h"
#include "engine/textures/texture_pixel_format.h"

namespace engine {

constexpr unsigned kPVRMaxTableElements = 16;
// Levels a file may have: one table entry is kept free, so sixteen or more
// levels are refused.
constexpr unsigned kPVRMaxLevels = kPVRMaxTableElements - 1;
constexpr std::size_t kPVRHeaderSize = 52;

struct PVRMipmap {
    const unsigned char* address;  // inside the holder's data
    unsigned int len;              // bytes
};

// One row of the table of pixel types the loader accepts.
struct PVRTexturePixelFormatInfo {
    std::uint32_t pixelType;  // low 8 bits of the header's flags
    GLenum internalFormat;
    GLenum format;  // 0 for compressed rows
    GLenum type;    // 0 for compressed rows
    std::uint32_t bpp;
    bool compressed;
    Texture2DPixelFormat pixelFormat;
};

// The 11 accepted pixel types, in search order; *count receives 11.
const PVRTexturePixelFormatInfo* pvrFormatTable(std::size_t* count);

class TexturePVR : public Object {
public:
    // Modes of initWithData.
    enum { kDataCCZ = 0, kDataPVR = 2 };

    TexturePVR();
    // releaseData, then deletes the GL name unless a texture retained it.
    ~TexturePVR() override;

    // Reads path (".ccz" and ".gz" in the lower-cased name are inflated
    // first) and unpacks the header found headerOffset bytes in. On failure
    // the holder releases itself: the caller must not touch it again. With
    // createGL the levels are uploaded at once and the data released;
    // without it the data is kept for a later createGLTexture.
    bool initWithContentsOfFile(const char* path, bool createGL = true, int headerOffset = 0);
    // mode kDataCCZ: buffer holds a CCZ block (inflated into the holder's own
    // buffer); kDataPVR: buffer holds the PVR file and stays the caller's (it
    // must live until the levels are uploaded). Does not release the holder.
    bool initWithData(const void* buffer, int length, int mode, int width, int height, bool createGL);

    // Checks the header at `header` and records the levels; `available` is
    // how many bytes follow `header` in memory (header included). Levels
    // must lie wholly inside the data length, and the data length inside
    // the available bytes.
    bool unpackPVRData(const unsigned char* header, std::size_t available);
    // Uploads every level to a new GL texture (true and no GL work without
    // levels). PVRTC levels need the PVRTC extension.
    bool createGLTexture();
    // Frees the data when the holder owns it; the level table keeps its
    // lengths but its addresses must no longer be read.
    void releaseData();

    GLuint getName() const { return m_uName; }
    unsigned int getWidth() const { return m_uWidth; }
    unsigned int getHeight() const { return m_uHeight; }
    unsigned int getNumberOfMipmaps() const { return m_uNumberOfMipmaps; }
    const PVRMipmap& getMipmap(unsigned int level) const { return m_asMipmaps[level]; }
    Texture2DPixelFormat getFormat() const { return m_eFormat; }
    const PVRTexturePixelFormatInfo& getFormatInfo() const;
    bool isRetainName() const { return m_bRetainName; }
    void setRetainName(bool retain) { m_bRetainName = retain; }
    bool hasData() const { return m_pData != nullptr; }

private:
    TexturePVR(const TexturePVR&) = delete;
    TexturePVR& operator=(const TexturePVR&) = delete;

    unsigned char* m_pData;
    bool m_bOwnsFileData;
    bool m_bOwnsInflatedData;
    PVRMipmap m_asMipmaps[kPVRMaxTableElements];
    unsigned int m_uNumberOfMipmaps;
    unsigned int m_uTableFormatIndex;
    unsigned int m_uWidth;
    unsigned int m_uHeight;
    GLuint m_uName;
    bool m_bRetainName;
    Texture2DPixelFormat m_eFormat;
};

}  // namespace engine
