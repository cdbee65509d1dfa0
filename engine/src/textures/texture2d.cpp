/*
 * Wraps one GL 2D texture, built either by uploading pixels (raw data, a decoded Image, or text
 * rendered into an Image) or by taking over the GL names that a PVR, DDS, ATI or ETC holder
 * created. Every init path goes through replaceNames, which deletes a previously held name unless
 * the new one is the same. Each path then records pixel size, content size, format, mipmap flag
 * and m_fMaxS/m_fMaxT, the share of the texture that the content covers. The holder paths call
 * setRetainName(true) on the holder, so the holder leaves the taken names alone and this object's
 * destructor deletes them.
 */
#include "engine/textures/texture2d.h"

#include "clib/base/log.h"
#include "clib/base/saturate.h"
#include "engine/base/assert.h"
#include "engine/shaders/gl_program.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/support/configuration.h"
#include "engine/textures/image.h"
#include "engine/textures/texture_compressed.h"
#include "engine/textures/texture_pvr.h"

namespace engine {

namespace {

constexpr TexParams kLinearClamp = {GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};

// Share of `total` that `part` covers; 0 for an empty texture (instead of
// the NaN a division by zero would give).
float share(float part, std::uint32_t total) { return total ? part / static_cast<float>(total) : 0.0f; }

}  // namespace

// Rounds up to a power of two by copying the highest set bit of x - 1 into every lower bit and
// adding one: 100 gives 99 = 0b1100011, then 127, then 128; 128 stays 128; 0 and 1 give 1; inputs
// above 2^31 wrap to 0.
std::uint32_t nextPOT(std::uint32_t x) {
    if (x <= 1) return 1;
    x = x - 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x + 1;
}

// Only the uncompressed formats listed map to a GL format and type; any other format returns false
// and leaves both outputs untouched, and a null output pointer is skipped.
bool texturePixelFormatGL(Texture2DPixelFormat format, GLenum* glFormat, GLenum* glType) {
    GLenum f = 0, t = 0;
    switch (format) {
        case kTexture2DPixelFormat_RGBA8888: f = GL_RGBA, t = GL_UNSIGNED_BYTE; break;
        case kTexture2DPixelFormat_RGB888: f = GL_RGB, t = GL_UNSIGNED_BYTE; break;
        case kTexture2DPixelFormat_RGB565: f = GL_RGB, t = GL_UNSIGNED_SHORT_5_6_5; break;
        case kTexture2DPixelFormat_A8: f = GL_ALPHA, t = GL_UNSIGNED_BYTE; break;
        case kTexture2DPixelFormat_AI88: f = GL_LUMINANCE_ALPHA, t = GL_UNSIGNED_BYTE; break;
        case kTexture2DPixelFormat_RGBA4444: f = GL_RGBA, t = GL_UNSIGNED_SHORT_4_4_4_4; break;
        case kTexture2DPixelFormat_RGB5A1: f = GL_RGBA, t = GL_UNSIGNED_SHORT_5_5_5_1; break;
        default: return false;
    }
    if (glFormat) *glFormat = f;
    if (glType) *glType = t;
    return true;
}

// Returns 0 for any format not listed, such as the block-compressed ones, which have no whole byte
// count per pixel.
unsigned texturePixelFormatBytes(Texture2DPixelFormat format) {
    switch (format) {
        case kTexture2DPixelFormat_RGBA8888: return 4;
        case kTexture2DPixelFormat_RGB888: return 3;
        case kTexture2DPixelFormat_RGB565:
        case kTexture2DPixelFormat_AI88:
        case kTexture2DPixelFormat_RGBA4444:
        case kTexture2DPixelFormat_RGB5A1: return 2;
        case kTexture2DPixelFormat_A8: return 1;
        default: return 0;
    }
}

Texture2D::Texture2D()
    : m_ePixelFormat(kTexture2DPixelFormat_Default),
      m_uPixelsWide(0),
      m_uPixelsHigh(0),
      m_uName(0),
      m_uAlphaName(0),
      m_fMaxS(0.0f),
      m_fMaxT(0.0f),
      m_bHasPremultipliedAlpha(false),
      m_bHasMipmaps(false),
      m_pShaderProgram(nullptr) {}

Texture2D::~Texture2D() {
    if (m_pShaderProgram) m_pShaderProgram->release();
    m_pShaderProgram = nullptr;
    if (m_uName) glStateDeleteTexture(m_uName);
    if (m_uAlphaName) glStateDeleteTexture(m_uAlphaName);
}

// Retaining the new program before releasing the old one keeps a repeated call with the same
// program from dropping its last reference.
void Texture2D::setShaderProgram(GLProgram* program) {
    if (program) program->retain();
    if (m_pShaderProgram) m_pShaderProgram->release();
    m_pShaderProgram = program;
}

// Fails before touching anything when the format cannot be uploaded, so the old texture stays
// intact; on success the object holds a fresh GL name with linear clamp parameters and no mipmaps.
bool Texture2D::initWithData(const void* data, Texture2DPixelFormat pixelFormat, std::uint32_t pixelsWide,
                             std::uint32_t pixelsHigh, const Size& contentSize) {
    GLenum format = 0, type = 0;
    if (!texturePixelFormatGL(pixelFormat, &format, &type)) {
        clib::debug_log("[engine] texture: pixel format %d cannot be uploaded from raw pixels",
                        static_cast<int>(pixelFormat));
        return false;
    }
    // A texture initialised twice gives up its first GL texture.
    replaceNames(0, 0);

    // Rows are read tightly packed, so for example an RGB888 row of width 3 (9 bytes) needs no
    // padding to four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &m_uName);
    // The sizes are stored before setTexParameters because its assertion checks them against
    // nextPOT.
    m_uPixelsWide = pixelsWide;
    m_uPixelsHigh = pixelsHigh;
    glStateBindTexture2DN(0, m_uName);
    setTexParameters(kLinearClamp);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(pixelsWide),
                 static_cast<GLsizei>(pixelsHigh), 0, format, type, data);

    m_tContentSize = contentSize;
    m_ePixelFormat = pixelFormat;
    // Example: content 100 wide in a 128-wide texture gives 0.78125; a pixel width of 0 gives 0.
    m_fMaxS = share(contentSize.width, pixelsWide);
    m_fMaxT = share(contentSize.height, pixelsHigh);
    m_bHasPremultipliedAlpha = false;
    m_bHasMipmaps = false;
    return true;
}

// On a null or oversized image this calls release() on itself, so after false the caller must not
// use the object; pixels go up as RGBA8888 with content size equal to pixel size, so maxS and maxT
// come out 1.
bool Texture2D::initWithImage(Image* image) {
    if (!image) {
        clib::debug_log("[engine] texture: no image");
        release();
        return false;
    }
    const int maxSize = Configuration::sharedConfiguration()->getMaxTextureSize();
    const unsigned width = image->getWidth(), height = image->getHeight();
    if (static_cast<int>(width) > maxSize || static_cast<int>(height) > maxSize) {
        clib::debug_log("[engine] texture: image %u x %u is larger than the maximum texture size %d", width,
                        height, maxSize);
        release();
        return false;
    }
    initWithData(image->getData(), kTexture2DPixelFormat_RGBA8888, width, height,
                 Size(static_cast<float>(width), static_cast<float>(height)));
    m_bHasPremultipliedAlpha = image->isPremultipliedAlpha();
    return true;
}

// Alignment codes combine by OR: vAlignment 0, 1, 2 give 0x10, 0x30, 0x20, and hAlignment 0, 1
// give 0x1, 0x3, with any other value giving 0x2; so hAlignment 1 with vAlignment 0 passes 0x13,
// and sizes are saturated to int.
bool Texture2D::initWithString(const char* text, const Size& dimensions, int hAlignment, int vAlignment,
                               const char* fontName, float fontSize) {
    int vertical = 0;
    switch (vAlignment) {
        case 0: vertical = 0x10; break;
        case 1: vertical = 0x30; break;
        case 2: vertical = 0x20; break;
        // If execution continues past this assertion, the vertical part stays 0.
        default: ENGINE_ASSERT(false && "vertical alignment");
    }
    const int horizontal = hAlignment == 0 ? 0x1 : hAlignment == 1 ? 0x3 : 0x2;
    Image* image = new Image();
    const bool rendered =
        image->initWithString(text, clib::saturate_int(dimensions.width), clib::saturate_int(dimensions.height),
                              static_cast<Image::ETextAlign>(vertical | horizontal), fontName,
                              clib::saturate_int(fontSize));
    bool ok;
    if (rendered) {
        ok = initWithImage(image);
    } else {
        // Same contract as a failed initWithImage: the texture is gone.
        release();
        ok = false;
    }
    image->release();
    return ok;
}

// With createGL true the holder uploads the levels itself and then frees its file bytes; a failing
// holder has already released itself, but this object is not released on failure, so the caller
// must release it.
bool Texture2D::initWithPVRFile(const char* path) {
    TexturePVR* pvr = new TexturePVR();
    if (!pvr->initWithContentsOfFile(path, true, 0)) return false;  // the holder released itself
    // Without this, pvr->release() below would delete the GL texture that this object now owns.
    pvr->setRetainName(true);
    replaceNames(pvr->getName(), 0);
    m_fMaxS = m_fMaxT = 1.0f;
    m_uPixelsWide = pvr->getWidth();
    m_uPixelsHigh = pvr->getHeight();
    m_tContentSize = Size(static_cast<float>(m_uPixelsWide), static_cast<float>(m_uPixelsHigh));
    m_bHasPremultipliedAlpha = false;
    m_ePixelFormat = pvr->getFormat();
    m_bHasMipmaps = pvr->getNumberOfMipmaps() > 1;
    pvr->release();
    return true;
}

// A name equal to the incoming one is kept, so adopting the same name again does not delete it;
// replaceNames(0, 0) drops both names.
void Texture2D::replaceNames(GLuint name, GLuint alphaName) {
    // Names this texture held before are its own: deleted unless kept on.
    if (m_uName && m_uName != name) glStateDeleteTexture(m_uName);
    if (m_uAlphaName && m_uAlphaName != alphaName) glStateDeleteTexture(m_uAlphaName);
    m_uName = name;
    m_uAlphaName = alphaName;
}

// Takes only the holder's name and sizes; the holder stays the caller's to release, and its
// texture parameters are replaced by linear clamp.
bool Texture2D::initWithTexturePVR(TexturePVR* holder) {
    holder->setRetainName(true);
    replaceNames(holder->getName(), 0);
    m_fMaxS = m_fMaxT = 1.0f;
    m_uPixelsWide = holder->getWidth();
    m_uPixelsHigh = holder->getHeight();
    m_tContentSize = Size(static_cast<float>(m_uPixelsWide), static_cast<float>(m_uPixelsHigh));
    m_ePixelFormat = holder->getFormat();
    m_bHasPremultipliedAlpha = false;
    setTexParameters(kLinearClamp);
    return true;
}

namespace {

// What the DDS, ATI and ETC variants share (the names are taken apart).
template <class Holder>
void takeHolder(Holder* holder, std::uint32_t* wide, std::uint32_t* high, Size* content,
                Texture2DPixelFormat* format, bool* mipmaps, float* maxS, float* maxT) {
    holder->setRetainName(true);
    *maxS = *maxT = 1.0f;
    *wide = holder->getWidth();
    *high = holder->getHeight();
    *content = Size(static_cast<float>(*wide), static_cast<float>(*high));
    *format = holder->getFormat();
    *mipmaps = holder->getNumberOfMipmaps() > 1;
}

}  // namespace

// replaceNames runs first, so an earlier name is deleted before the holder's values overwrite the
// rest; the holder's parameters then give way to linear clamp.
bool Texture2D::initWithTextureDDS(TextureDDS* holder) {
    replaceNames(holder->getName(), 0);
    takeHolder(holder, &m_uPixelsWide, &m_uPixelsHigh, &m_tContentSize, &m_ePixelFormat, &m_bHasMipmaps,
               &m_fMaxS, &m_fMaxT);
    setTexParameters(kLinearClamp);
    return true;
}

bool Texture2D::initWithTextureATI(TextureATI* holder) {
    replaceNames(holder->getName(), 0);
    takeHolder(holder, &m_uPixelsWide, &m_uPixelsHigh, &m_tContentSize, &m_ePixelFormat, &m_bHasMipmaps,
               &m_fMaxS, &m_fMaxT);
    setTexParameters(kLinearClamp);
    return true;
}

// Takes both the colour and alpha names and, unlike the DDS and ATI paths, leaves the holder's
// texture parameters as they are.
bool Texture2D::initWithTextureETC(TextureETC* holder) {
    replaceNames(holder->getName(), holder->getAlphaName());
    takeHolder(holder, &m_uPixelsWide, &m_uPixelsHigh, &m_tContentSize, &m_ePixelFormat, &m_bHasMipmaps,
               &m_fMaxS, &m_fMaxT);
    return true;
}

void Texture2D::setTexParameters(const TexParams& params) {
    // Non-power-of-two textures must clamp on both axes, as OpenGL ES 2.0 requires; for example, a
    // 100 x 64 texture with GL_REPEAT trips this assertion.
    ENGINE_ASSERT((m_uPixelsWide == nextPOT(m_uPixelsWide) && m_uPixelsHigh == nextPOT(m_uPixelsHigh)) ||
                  (params.wrapS == GL_CLAMP_TO_EDGE && params.wrapT == GL_CLAMP_TO_EDGE));
    glStateBindTexture2DN(0, m_uName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(params.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(params.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(params.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(params.wrapT));
}

}  // namespace engine
