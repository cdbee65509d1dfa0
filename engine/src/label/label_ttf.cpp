/*
 * Shows a text string as a sprite by rendering it into a texture. create builds a label, runs
 * initWithString, and releases it on failure or autoreleases it on success. initWithString stores
 * the dimensions, alignments, font name and size, then calls setString to render. setString builds
 * a new texture only when the text changes, and draw skips the sprite entirely while there is no
 * texture.
 */
#include "engine/label/label_ttf.h"

#include "engine/base/assert.h"
#include "engine/shaders/shader_cache.h"
#include "engine/textures/texture2d.h"
#include "scene/node_director.h"

namespace engine {

// Horizontal alignment starts at 1, the same default create passes, while init passes 0.
LabelTTF::LabelTTF() : m_hAlignment(1), m_vAlignment(0), m_pFontName(nullptr), m_fFontSize(0.0f) {}

LabelTTF::~LabelTTF() {
    delete m_pFontName;
    m_pFontName = nullptr;
}

LabelTTF* LabelTTF::create(const char* text, const char* fontName, float fontSize) {
    return create(text, fontName, fontSize, SizeZero, 1, 0);
}

LabelTTF* LabelTTF::create(const char* text, const char* fontName, float fontSize, const Size& dimensions,
                           int hAlignment, int vAlignment) {
    LabelTTF* label = new LabelTTF();
    if (!label->initWithString(text, fontName, fontSize, dimensions, hAlignment, vAlignment)) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool LabelTTF::init() { return initWithString("", "Helvetica", 12, SizeZero, 0, 0); }

bool LabelTTF::initWithString(const char* text, const char* fontName, float fontSize, const Size& dimensions,
                              int hAlignment, int vAlignment) {
    if (!Sprite::init()) return false;
    setShaderProgram(ShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor));
    m_tDimensions = dimensions;
    m_hAlignment = hAlignment;
    m_vAlignment = vAlignment;
    delete m_pFontName;
    // A null font name is stored as an empty string, so after any init m_pFontName points to a
    // string.
    m_pFontName = new std::string(fontName ? fontName : "");
    m_fFontSize = fontSize;
    // Initialising again renders again (the empty text renders nothing:
    // the sprite's init left the label without a texture).
    m_string.clear();
    setString(text);
    return true;
}

void LabelTTF::setString(const char* text) {
    ENGINE_ASSERT(text != nullptr);
    if (m_string == text) return;
    m_string = text;

    // Dimensions and font size are multiplied by the content scale factor, e.g. 100 x 20 at size
    // 12 with factor 2 renders into 200 x 40 at size 24.
    const float scale = nodeContentScaleFactor();
    Texture2D* texture = new Texture2D();
    const bool ok = texture->initWithString(
        m_string.c_str(), Size(m_tDimensions.width * scale, m_tDimensions.height * scale), m_hAlignment,
        m_vAlignment, m_pFontName ? m_pFontName->c_str() : nullptr, m_fFontSize * scale);
    if (!ok) {
        // The texture released itself: show nothing rather than keep it.
        setTexture(nullptr);
        setTextureRect(RectZero);
        return;
    }
    setTexture(texture);
    texture->release();
    const Size size = texture->getContentSize();
    // The texture rect spans the whole rendered texture, from the origin to its content size.
    setTextureRect(Rect(0, 0, size.width, size.height));
}

void LabelTTF::draw() {
    // A failed render left no texture, so there is nothing to draw.
    if (!getTexture()) return;
    Sprite::draw();
}

}  // namespace engine
