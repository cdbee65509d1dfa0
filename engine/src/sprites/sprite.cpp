/*
 * Keeps one textured quad, four corners with position, colour and texture coordinates, built from
 * a texture rect, the flip flags, the frame offset, colour and opacity. Initialisation resets this
 * state, then sets the texture, which chooses the blend mode, and then the rect, which lays out
 * corners and coordinates. When a texture atlas is set, transform setters mark the sprite dirty,
 * and updateTransform rewrites its corners in atlas space and pushes them to the atlas at
 * m_uAtlasIndex. draw offers the quad to the sprite batch first, and otherwise flushes the batch
 * and draws the quad itself as a triangle strip.
 */
#include "engine/sprites/sprite.h"

#include <cstddef>
#include <cstring>

#include "engine/base/assert.h"
#include "engine/containers/array.h"
#include "engine/shaders/gl_calls.h"
#include "engine/shaders/gl_program.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/shaders/shader_cache.h"
#include "engine/sprites/sprite_batch.h"
#include "engine/sprites/sprite_frame.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_atlas.h"
#include "engine/textures/texture_cache.h"
#include "scene/node_director.h"

namespace engine {

namespace {

// Formats numbered 10 to 15 count as compressed; updateBlendFunc treats those as not
// premultiplied.
bool isCompressedKind(Texture2DPixelFormat format) { return format >= 10 && format <= 15; }

// Example: rect (2, 3, 10, 20) with f = 2 gives (4, 6, 20, 40).
Rect rectPointsToPixels(const Rect& r, float f) {
    return Rect(r.origin.x * f, r.origin.y * f, r.size.width * f, r.size.height * f);
}

}  // namespace

Sprite::Sprite()
    : m_nOpacity(255),
      m_sColor(kColor3BWhite),
      m_pobTextureAtlas(nullptr),
      m_uAtlasIndex(0),
      m_bDirty(false),
      m_bRecursiveDirty(false),
      m_bHasChildren(false),
      m_bShouldBeHidden(false),
      m_transformToBatch{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
      m_sBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
      m_pobTexture(nullptr),
      m_bRectRotated(false),
      m_sColorUnmodified(kColor3BWhite),
      m_bOpacityModifyRGB(true),
      m_bFlipX(false),
      m_bFlipY(false) {
    // Zeroed colours leave an uninitialised sprite fully transparent.
    std::memset(&m_sQuad, 0, sizeof(m_sQuad));
}

Sprite::~Sprite() {
    // Balances the retain taken in setTexture.
    if (m_pobTexture) m_pobTexture->release();
    m_pobTexture = nullptr;
}

// Initialisation -------------------------------------------------------------

bool Sprite::init() { return initWithTexture(nullptr, RectZero); }

bool Sprite::initWithTexture(Texture2D* texture) {
    ENGINE_ASSERT(texture != nullptr);
    const Size size = texture->getContentSize();
    return initWithTexture(texture, Rect(0, 0, size.width, size.height));
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) { return initWithTexture(texture, rect, false); }

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    ShaderCache* shaders = ShaderCache::sharedShaderCache();
    // An ETCAlpha texture needs the programs with a second sampler for alpha; every other format,
    // and a null texture, gets the single-texture programs.
    if (texture && texture->getPixelFormat() == kTexture2DPixelFormat_ETCAlpha) {
        setShaderProgram(shaders->programForKey(kShader_ETCAlpha));
        setGrayShaderProgram(shaders->programForKey(kShader_ETCAlphaGray));
    } else {
        setShaderProgram(shaders->programForKey(kShader_PositionTextureColor));
        setGrayShaderProgram(shaders->programForKey(kShader_PositionTextureColorGray));
    }

    m_bRecursiveDirty = false;
    setDirty(false);
    m_bOpacityModifyRGB = true;
    m_nOpacity = 255;
    m_sColor = m_sColorUnmodified = kColor3BWhite;
    m_sBlendFunc = BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};

    // Left edge and top, in anchor units.
    setAnchorPoint(Point(0.0f, 1.0f));

    m_obOffsetPosition = PointZero;
    m_bHasChildren = false;
    std::memset(&m_sQuad, 0, sizeof(m_sQuad));
    const Color4B white = {255, 255, 255, 255};
    // Corners are zeroed and then made opaque white, matching the colour and opacity just reset;
    // their positions come from setTextureRect.
    m_sQuad.bl.colors = m_sQuad.br.colors = m_sQuad.tl.colors = m_sQuad.tr.colors = white;

    setTexture(texture);
    // setTexture skips an unchanged texture; the blend mode reset above must
    // still follow the texture when a sprite is initialised again with it.
    updateBlendFunc();
    setTextureRect(rect, rotated, rect.size);
    return true;
}

bool Sprite::initWithFile(const char* filename) {
    ENGINE_ASSERT(filename != nullptr);
    Texture2D* texture = TextureCache::sharedTextureCache()->addImage(filename);
    // A file that does not load fails init without touching the sprite.
    if (!texture) return false;
    const Size size = texture->getContentSize();
    return initWithTexture(texture, Rect(0, 0, size.width, size.height));
}

bool Sprite::initWithFile(const char* filename, const Rect& rect) {
    ENGINE_ASSERT(filename != nullptr);
    Texture2D* texture = TextureCache::sharedTextureCache()->addImage(filename);
    if (!texture) return false;
    return initWithTexture(texture, rect);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    ENGINE_ASSERT(frame != nullptr);
    const bool ok = initWithTexture(frame->getTexture(), frame->getRect());
    // Offset, rotation and original size come from the frame after the plain init, and the result
    // of that init is what gets returned.
    setDisplayFrame(frame);
    return ok;
}

bool Sprite::initWithSpriteFrameName(const char* name) {
    ENGINE_ASSERT(name != nullptr);
    SpriteFrame* frame = SpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
    // An unknown name is an ordinary failure the caller can handle.
    if (!frame) return false;
    return initWithSpriteFrame(frame);
}

// Texture and blending -------------------------------------------------------

void Sprite::setTexture(Texture2D* texture) {
    // An unchanged texture returns before retain, release and the blend update.
    if (texture == m_pobTexture) return;
    // The new texture is retained before the old one is released.
    if (texture) texture->retain();
    if (m_pobTexture) m_pobTexture->release();
    m_pobTexture = texture;
    updateBlendFunc();
}

void Sprite::updateBlendFunc() {
    // Premultiplied, uncompressed textures blend with ONE and let opacity scale the RGB; all
    // others use SRC_ALPHA and keep the RGB.
    if (m_pobTexture && m_pobTexture->hasPremultipliedAlpha() && !isCompressedKind(m_pobTexture->getPixelFormat())) {
        m_sBlendFunc = BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(true);
    } else {
        m_sBlendFunc = BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(false);
    }
}

// Geometry of the quad -------------------------------------------------------

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    // Set first, because setTextureCoords reads it.
    m_bRectRotated = rotated;
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);

    Point relativeOffset = m_obUnflippedOffsetPositionFromCenter;
    if (m_bFlipX) relativeOffset.x = -relativeOffset.x;
    if (m_bFlipY) relativeOffset.y = -relativeOffset.y;
    const Size& content = getContentSize();
    // Centres the rect in the untrimmed content, then adds the flipped frame offset: content
    // 100x80, rect 60x40 and offset (5, -3) give (25, 17).
    m_obOffsetPosition.x = relativeOffset.x + (content.width - m_obRect.size.width) / 2;
    m_obOffsetPosition.y = relativeOffset.y + (content.height - m_obRect.size.height) / 2;

    const float scale = nodeContentScaleFactor();
    // Divided by the content scale factor: with factor 1 and the example above, the corners span x
    // 25 to 85 and y 17 to 57.
    const float x1 = m_obOffsetPosition.x / scale;
    const float y1 = m_obOffsetPosition.y / scale;
    const float x2 = (m_obOffsetPosition.x + m_obRect.size.width) / scale;
    const float y2 = (m_obOffsetPosition.y + m_obRect.size.height) / scale;
    m_sQuad.bl.vertices = Vertex3F{x1, y1, 0.0f};
    m_sQuad.br.vertices = Vertex3F{x2, y1, 0.0f};
    m_sQuad.tl.vertices = Vertex3F{x1, y2, 0.0f};
    m_sQuad.tr.vertices = Vertex3F{x2, y2, 0.0f};
}

void Sprite::setTextureCoords(const Rect& rect) {
    // With no texture, or a texture of zero size, the coordinates are left as they were.
    if (!m_pobTexture) return;
    const float W = static_cast<float>(m_pobTexture->getPixelsWide());
    const float H = static_cast<float>(m_pobTexture->getPixelsHigh());
    if (W <= 0.0f || H <= 0.0f) return;  // an empty texture has no coordinates to give
    float left, right, top, bottom;
    // A rotated rect lies sideways in the texture, so its height spans x and its width spans y;
    // the corners take the coordinates turned a quarter, and flipping X swaps top and bottom.
    if (m_bRectRotated) {
        left = rect.origin.x / W;
        right = (rect.origin.x + rect.size.height) / W;
        top = rect.origin.y / H;
        bottom = (rect.origin.y + rect.size.width) / H;
        if (m_bFlipX) std::swap(top, bottom);
        if (m_bFlipY) std::swap(left, right);
        m_sQuad.bl.texCoords = Tex2F{left, top};
        m_sQuad.br.texCoords = Tex2F{left, bottom};
        m_sQuad.tl.texCoords = Tex2F{right, top};
        m_sQuad.tr.texCoords = Tex2F{right, bottom};
    } else {
        // Example: a 256x128 texture and rect (64, 32, 32, 16) give left 0.25, right 0.375, top
        // 0.25, bottom 0.375.
        left = rect.origin.x / W;
        right = (rect.origin.x + rect.size.width) / W;
        top = rect.origin.y / H;
        bottom = (rect.origin.y + rect.size.height) / H;
        if (m_bFlipX) std::swap(left, right);
        if (m_bFlipY) std::swap(top, bottom);
        m_sQuad.bl.texCoords = Tex2F{left, bottom};
        m_sQuad.br.texCoords = Tex2F{right, bottom};
        m_sQuad.tl.texCoords = Tex2F{left, top};
        m_sQuad.tr.texCoords = Tex2F{right, top};
    }
}

void Sprite::setFlipX(bool flipX) {
    if (m_bFlipX == flipX) return;
    m_bFlipX = flipX;
    // Rebuilding from the stored rect both mirrors the texture coordinates and negates the offset.
    setTextureRect(m_obRect, m_bRectRotated, getContentSize());
}

void Sprite::setFlipY(bool flipY) {
    if (m_bFlipY == flipY) return;
    m_bFlipY = flipY;
    setTextureRect(m_obRect, m_bRectRotated, getContentSize());
}

// Colour and opacity ---------------------------------------------------------

void Sprite::updateColor() {
    // Alpha is the opacity; RGB is already scaled when opacity modifies it.
    const Color4B c = {m_sColor.r, m_sColor.g, m_sColor.b, m_nOpacity};
    m_sQuad.bl.colors = m_sQuad.br.colors = m_sQuad.tl.colors = m_sQuad.tr.colors = c;
}

void Sprite::setColor(const Color3B& color) {
    m_sColor = m_sColorUnmodified = color;
    if (m_bOpacityModifyRGB) {
        const float k = m_nOpacity / 255.0f;
        // Truncates: colour (200, 100, 50) at opacity 128 gives k of about 0.502 and stores (100,
        // 50, 25).
        m_sColor.r = static_cast<std::uint8_t>(color.r * k);
        m_sColor.g = static_cast<std::uint8_t>(color.g * k);
        m_sColor.b = static_cast<std::uint8_t>(color.b * k);
    }
    updateColor();
}

void Sprite::setOpacity(std::uint8_t opacity) {
    m_nOpacity = opacity;
    // Reapplies the colour as it was set, so the scaled RGB follows the new opacity.
    if (m_bOpacityModifyRGB) setColor(m_sColorUnmodified);
    updateColor();
}

// Hands back the colour as it was set, not the one scaled by opacity.
Color3B Sprite::getColor() const { return m_bOpacityModifyRGB ? m_sColorUnmodified : m_sColor; }

void Sprite::setNodeOpacity(std::uint8_t opacity) {
    Node::setNodeOpacity(opacity);
    setOpacity(opacity);
}

// Frames ---------------------------------------------------------------------

void Sprite::setDisplayFrame(SpriteFrame* frame) {
    // Stored before setTextureRect, which reads it.
    m_obUnflippedOffsetPositionFromCenter = frame->getOffset();
    Texture2D* texture = frame->getTexture();
    if (texture != m_pobTexture) setTexture(texture);
    m_bRectRotated = frame->isRotated();
    setTextureRect(frame->getRect(), m_bRectRotated, frame->getOriginalSize());
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    Texture2D* texture = frame->getTexture();
    // Sprites are compared by GL texture name; a missing texture counts as 0 on either side.
    const GLuint frameName = texture ? texture->getName() : 0;
    const GLuint ownName = m_pobTexture ? m_pobTexture->getName() : 0;
    return frame->getRect().equals(m_obRect) && frameName == ownName &&
           frame->getOffset().equals(m_obUnflippedOffsetPositionFromCenter);
}

// A new frame in pixels, rebuilt from the current rect, offset and content size.
SpriteFrame* Sprite::displayFrame() {
    const float f = nodeContentScaleFactor();
    const Size& content = getContentSize();
    return SpriteFrame::createWithTexture(
        m_pobTexture, rectPointsToPixels(m_obRect, f), m_bRectRotated,
        Point(m_obUnflippedOffsetPositionFromCenter.x * f, m_obUnflippedOffsetPositionFromCenter.y * f),
        Size(content.width * f, content.height * f));
}

void Sprite::setDisplayFrameWithAnimationName(const char*, int) { ENGINE_ASSERT(0); }

// Dirty marking and children ---------------------------------------------------

void Sprite::markDirtyAfterTransformChange() {
    // Already marked: the children were walked then, and updateTransform clears the flag again.
    if (m_bRecursiveDirty) return;
    m_bRecursiveDirty = true;
    setDirty(true);
    if (m_bHasChildren) setDirtyRecursively(true);
}

void Sprite::setVertexZ(float z) {
    Node::setVertexZ(z);
    markDirtyAfterTransformChange();
}
void Sprite::setRotation(float degrees) {
    Node::setRotation(degrees);
    markDirtyAfterTransformChange();
}
void Sprite::setScaleX(float scale) {
    Node::setScaleX(scale);
    markDirtyAfterTransformChange();
}
void Sprite::setScaleY(float scale) {
    Node::setScaleY(scale);
    markDirtyAfterTransformChange();
}
void Sprite::setScale(float scale) {
    Node::setScale(scale);
    markDirtyAfterTransformChange();
}
void Sprite::setPosition(const Point& position) {
    Node::setPosition(position);
    markDirtyAfterTransformChange();
}
void Sprite::setSkewX(float degrees) {
    Node::setSkewX(degrees);
    markDirtyAfterTransformChange();
}
void Sprite::setSkewY(float degrees) {
    Node::setSkewY(degrees);
    markDirtyAfterTransformChange();
}
void Sprite::setVisible(bool visible) {
    Node::setVisible(visible);
    markDirtyAfterTransformChange();
}
void Sprite::setAnchorPoint(const Point& point) {
    Node::setAnchorPoint(point);
    markDirtyAfterTransformChange();
}

void Sprite::ignoreAnchorPointForPosition(bool value) {
    if (value == isIgnoreAnchorPointForPosition()) return;
    setIgnoreAnchorPointForPosition(value);
    markTransformDirty();
}

void Sprite::setDirtyRecursively(bool value) {
    m_bRecursiveDirty = value;
    setDirty(value);
    // m_bHasChildren gates this walk and the one in updateTransform; only
    // removeAllChildrenWithCleanup clears it again.
    if (!m_bHasChildren || !m_pChildren) return;
    const unsigned n = m_pChildren->count();
    for (unsigned i = 0; i < n; ++i) {
        Object* child = m_pChildren->objectAtIndex(i);
        // Stops at the first null child.
        if (!child) break;
        if (Sprite* sprite = dynamic_cast<Sprite*>(child)) sprite->setDirtyRecursively(true);
    }
}

// A null child gets defaults here so it can reach the assert.
void Sprite::addChild(Node* child) { Sprite::addChild(child, child ? child->getZOrder() : 0); }

void Sprite::addChild(Node* child, std::int32_t zOrder) {
    Sprite::addChild(child, zOrder, child ? child->getTag() : -1);
}

void Sprite::addChild(Node* child, std::int32_t zOrder, std::int32_t tag) {
    ENGINE_ASSERT(child != nullptr);
    Node::addChild(child, zOrder, tag);
    m_bHasChildren = true;
}

void Sprite::removeChild(Node* child, bool cleanup) { Node::removeChild(child, cleanup); }

void Sprite::removeAllChildrenWithCleanup(bool cleanup) {
    Node::removeAllChildrenWithCleanup(cleanup);
    m_bHasChildren = false;
}

void Sprite::reorderChild(Node* child, std::int32_t zOrder) {
    ENGINE_ASSERT(child != nullptr);
    ENGINE_ASSERT(m_pChildren != nullptr && m_pChildren->containsObject(child));
    // An unchanged z order returns without reordering.
    if (zOrder == child->getZOrder()) return;
    Node::reorderChild(child, zOrder);
}

void Sprite::sortAllChildren() { Node::sortAllChildren(); }

void Sprite::setReorderChildDirtyRecursively() {
    m_bReorderChildDirty = true;
    // Stops at the first ancestor that is not a sprite.
    for (Node* node = getParent(); node; node = node->getParent()) {
        if (Sprite* sprite = dynamic_cast<Sprite*>(node)) {
            sprite->m_bReorderChildDirty = true;
        } else {
            break;
        }
    }
}

void Sprite::updateTransform() {
    // The quad in atlas space is only for an atlas: a sprite that draws
    // itself keeps its quad in its own space.
    if (isDirty() && m_pobTextureAtlas) {
        Sprite* parentSprite = dynamic_cast<Sprite*>(getParent());
        // Hidden sprites collapse to one point, so the atlas draws nothing for them; children see
        // m_bShouldBeHidden because the loop below runs after this update.
        if (!m_bVisible || (parentSprite && parentSprite->m_bShouldBeHidden)) {
            m_sQuad.br.vertices = m_sQuad.tl.vertices = m_sQuad.tr.vertices = m_sQuad.bl.vertices =
                Vertex3F{0.0f, 0.0f, 0.0f};
            m_bShouldBeHidden = true;
        } else {
            m_bShouldBeHidden = false;
            m_transformToBatch = nodeToParentTransform();
            // The parent updates itself before walking its children, so its m_transformToBatch is
            // already current here.
            if (parentSprite) m_transformToBatch = AffineTransformConcat(m_transformToBatch, parentSprite->m_transformToBatch);
            const Size& size = m_obRect.size;
            const float x1 = m_obOffsetPosition.x, y1 = m_obOffsetPosition.y;
            const float x2 = x1 + size.width, y2 = y1 + size.height;
            const AffineTransform& t = m_transformToBatch;
            const float z = m_fVertexZ;
            // Affine map of each corner: x' = a x + c y + tx and y' = b x + d y + ty; with the
            // identity and tx 10, corner (25, 17) becomes (35, 17).
            m_sQuad.bl.vertices = Vertex3F{t.a * x1 + t.c * y1 + t.tx, t.b * x1 + t.d * y1 + t.ty, z};
            m_sQuad.br.vertices = Vertex3F{t.a * x2 + t.c * y1 + t.tx, t.b * x2 + t.d * y1 + t.ty, z};
            m_sQuad.tl.vertices = Vertex3F{t.a * x1 + t.c * y2 + t.tx, t.b * x1 + t.d * y2 + t.ty, z};
            m_sQuad.tr.vertices = Vertex3F{t.a * x2 + t.c * y2 + t.tx, t.b * x2 + t.d * y2 + t.ty, z};
        }
        m_pobTextureAtlas->updateQuad(&m_sQuad, m_uAtlasIndex);
    }
    // Cleared whether or not there is an atlas.
    if (isDirty()) {
        m_bRecursiveDirty = false;
        setDirty(false);
    }
    if (m_bHasChildren && m_pChildren) {
        const unsigned n = m_pChildren->count();
        for (unsigned i = 0; i < n; ++i)
            if (Sprite* sprite = dynamic_cast<Sprite*>(m_pChildren->objectAtIndex(i))) sprite->updateTransform();
    }
}

// Drawing --------------------------------------------------------------------

void Sprite::draw() {
    // Falls back to the normal program when no grey program is set.
    GLProgram* program = (isGray() && getGrayShaderProgram()) ? getGrayShaderProgram() : getShaderProgram();
    ENGINE_ASSERT(program != nullptr);
    const bool twoTextures = m_pobTexture && m_pobTexture->getPixelFormat() == kTexture2DPixelFormat_ETCAlpha;
    // When the batch takes the quad, it is drawn at the next flush.
    if (spriteBatchAdd(program, m_pobTexture ? m_pobTexture->getName() : 0,
                       twoTextures ? m_pobTexture->getAlphaName() : 0, m_sBlendFunc.src, m_sBlendFunc.dst,
                       getGLServerState(), m_sQuad))
        return;
    // Pending batched quads must reach the screen before this one, to keep the drawing order.
    flushSpriteBatch();
    glStateEnable(getGLServerState());
    program->use();
    program->setUniformsForBuiltins();
    glStateBlendFunc(m_sBlendFunc.src, m_sBlendFunc.dst);

    if (m_pobTexture) {
        if (twoTextures) {
            // Colour on unit 0, alpha on unit 1; unit 0 is left active so the
            // next single-texture bind lands where it is expected.
            glStateBindTexturePair(m_pobTexture->getName(), m_pobTexture->getAlphaName());
        } else {
            glStateBindTexture2DN(0, m_pobTexture->getName());
        }
    } else {
        // With no texture, unit 0 is left unbound.
        glStateBindTexture2DN(0, 0);
    }

    glStateEnableVertexAttribs(kVertexAttribFlag_PosColorTex);
    // Client-side arrays point into the sprite's own quad from its tl corner and are drawn as a
    // four-vertex strip.
    pointQuadVertexArrays(&m_sQuad.tl);
    glCalls().drawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace engine
