#pragma once
// Holders of ETC (".pkm"), DDS (".dds") and ATI (".ati") texture files: the
// bytes are read (gzip files inflated) and held; no GL texture is made from
// them here. A caller that uploads them itself fills in the sizes, the GL
// name(s), the level count and the pixel format before handing the holder to
// a texture, which then calls setRetainName(true).
#include <GLES2/gl2.h>

#include <cstddef>

#include "engine/base/object.h"
#include "engine/textures/texture_pixel_format.h"

namespace engine {

class CompressedTextureHolder : public Object {
public:
    // Modes of initWithData.
    enum { kDataMinz = 0, kDataRaw = 2 };

    CompressedTextureHolder();
    ~CompressedTextureHolder() override;

    // False when path is null or the file cannot be read. With releaseAtOnce
    // the bytes are dropped straight away.
    bool initWithContentsOfFile(const char* path, bool releaseAtOnce);
    // kDataMinz: the buffer is ".minz" data, which is not unpacked (the holder
    // ends up without data); kDataRaw: the holder uses the caller's buffer.
    // Other modes give false.
    bool initWithData(const void* buffer, int length, int mode, int width, int height, bool releaseAtOnce);
    // Creates no texture; true.
    virtual bool createGLTexture() { return true; }
    void releaseData();

    const unsigned char* getData() const { return m_pData; }
    std::size_t getDataLength() const { return m_uDataLength; }
    unsigned int getNumberOfMipmaps() const { return m_uNumberOfMipmaps; }
    void setNumberOfMipmaps(unsigned int n) { m_uNumberOfMipmaps = n; }
    unsigned int getWidth() const { return m_uWidth; }
    unsigned int getHeight() const { return m_uHeight; }
    void setSize(unsigned int width, unsigned int height) { m_uWidth = width, m_uHeight = height; }
    GLuint getName() const { return m_uName; }
    void setName(GLuint name) { m_uName = name; }
    bool isRetainName() const { return m_bRetainName; }
    void setRetainName(bool retain) { m_bRetainName = retain; }
    Texture2DPixelFormat getFormat() const { return m_eFormat; }
    void setFormat(Texture2DPixelFormat format) { m_eFormat = format; }

protected:
    // ".minz" files pass through inflateMinzData (ETC only).
    virtual bool unpacksMinz() const { return false; }
    // Frees the GL name(s) the holder still owns.
    virtual void deleteNames();

    unsigned char* m_pData;
    bool m_bOwnsFileData;
    bool m_bOwnsInflatedData;
    std::size_t m_uDataLength;
    unsigned int m_uNumberOfMipmaps;
    unsigned int m_uWidth;
    unsigned int m_uHeight;
    GLuint m_uName;
    bool m_bRetainName;
    Texture2DPixelFormat m_eFormat;

private:
    CompressedTextureHolder(const CompressedTextureHolder&) = delete;
    CompressedTextureHolder& operator=(const CompressedTextureHolder&) = delete;
};

// ".pkm" files; a texture of pixel format 15 takes both GL names.
class TextureETC : public CompressedTextureHolder {
public:
    TextureETC() : m_uAlphaName(0) {}
    ~TextureETC() override;
    GLuint getAlphaName() const { return m_uAlphaName; }
    void setAlphaName(GLuint name) { m_uAlphaName = name; }

protected:
    bool unpacksMinz() const override { return true; }
    void deleteNames() override;

private:
    GLuint m_uAlphaName;
};

class TextureDDS : public CompressedTextureHolder {};
class TextureATI : public CompressedTextureHolder {};

}  // namespace engine
