#pragma once
// The engine's GL texture: one GL texture name (two for the format that keeps
// alpha in a second texture), its pixel format and size, the share of it that
// holds content, and whether its colours are premultiplied by alpha.
//
// Made from raw pixels, a decoded image, rendered text, a PVR file, or by
// taking over the GL texture of a compressed-texture holder. Main thread only
// (needs the GL context). Every bind goes through the GL state cache.
#include <GLES2/gl2.h>

#include <cstdint>

#include "engine/base/object.h"
#include "engine/math/geometry.h"
#include "engine/textures/texture_pixel_format.h"

namespace engine {

class GLProgram;
class Image;
class TexturePVR;
class TextureDDS;
class TextureATI;
class TextureETC;

// The four texture parameters set together by setTexParameters.
struct TexParams {
    GLuint minFilter;
    GLuint magFilter;
    GLuint wrapS;
    GLuint wrapT;
};

// Smallest power of two not below x (1 for 0).
std::uint32_t nextPOT(std::uint32_t x);

// GL format and type that initWithData uploads a pixel format with; false
// for the formats it does not accept (4, 8 to 15).
bool texturePixelFormatGL(Texture2DPixelFormat format, GLenum* glFormat, GLenum* glType);
// Bytes per pixel of an uncompressed format initWithData accepts (0 otherwise).
unsigned texturePixelFormatBytes(Texture2DPixelFormat format);

class Texture2D : public Object {
public:
    // No GL names, zero sizes, maxS = maxT = 0.
    Texture2D();
    // Releases the program, then deletes the GL name(s) through the state cache.
    ~Texture2D() override;

    virtual Texture2DPixelFormat getPixelFormat() const { return m_ePixelFormat; }
    virtual std::uint32_t getPixelsWide() const { return m_uPixelsWide; }
    virtual std::uint32_t getPixelsHigh() const { return m_uPixelsHigh; }
    virtual GLuint getName() const { return m_uName; }
    // The alpha texture of pixel format 15, else 0.
    virtual GLuint getAlphaName() const { return m_uAlphaName; }
    virtual float getMaxS() const { return m_fMaxS; }
    virtual void setMaxS(float maxS) { m_fMaxS = maxS; }
    virtual float getMaxT() const { return m_fMaxT; }
    virtual void setMaxT(float maxT) { m_fMaxT = maxT; }
    // In pixels of the source.
    virtual Size getContentSize() const { return m_tContentSize; }
    virtual GLProgram* getShaderProgram() const { return m_pShaderProgram; }
    // Retains the new program, releases the old.
    virtual void setShaderProgram(GLProgram* program);

    bool hasPremultipliedAlpha() const { return m_bHasPremultipliedAlpha; }
    bool hasMipmaps() const { return m_bHasMipmaps; }

    // Uploads width x height pixels of the format (tightly packed; the first
    // row is t = 0, which sprites show at the top) with linear filtering and
    // clamped wrapping.
    // Formats 4 and 8 to 15 cannot be uploaded from raw pixels: false, and
    // nothing is created. A 0 x 0 texture has maxS = maxT = 0.
    bool initWithData(const void* data, Texture2DPixelFormat pixelFormat, std::uint32_t pixelsWide,
                      std::uint32_t pixelsHigh, const Size& contentSize);
    // Uploads the image's RGBA bytes. A null image or one larger than the
    // maximum texture size makes the texture release itself and gives
    // false: the caller must not touch it again.
    bool initWithImage(Image* image);
    // Renders the text (horizontal 0 left, 1 centre, other right; vertical 0
    // top, 1 centre, 2 bottom) and uploads it. On failure the texture has
    // released itself, as with initWithImage.
    bool initWithString(const char* text, const Size& dimensions, int hAlignment, int vAlignment,
                        const char* fontName, float fontSize);
    // Loads a PVR file (also inside ".ccz" / ".gz") and takes its GL texture.
    bool initWithPVRFile(const char* path);
    // Take over the holder's GL texture (the holder keeps its data and stays
    // with the caller). Always true.
    bool initWithTexturePVR(TexturePVR* holder);
    bool initWithTextureDDS(TextureDDS* holder);
    bool initWithTextureATI(TextureATI* holder);
    bool initWithTextureETC(TextureETC* holder);

    // Non-power-of-two textures must clamp in both directions (asserted).
    void setTexParameters(const TexParams& params);

private:
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;
    // Takes over GL names, deleting the ones held before.
    void replaceNames(GLuint name, GLuint alphaName);

    Texture2DPixelFormat m_ePixelFormat;
    std::uint32_t m_uPixelsWide;
    std::uint32_t m_uPixelsHigh;
    GLuint m_uName;
    GLuint m_uAlphaName;
    float m_fMaxS;
    float m_fMaxT;
    Size m_tContentSize;
    bool m_bHasPremultipliedAlpha;
    bool m_bHasMipmaps;
    GLProgram* m_pShaderProgram;
};

}  // namespace engine
