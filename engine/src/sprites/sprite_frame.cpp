/*
 * Describes a rectangular region of a texture, with its offset and untrimmed size kept both in
 * pixels and in points, and keeps such frames in a named cache. A frame holds its texture either
 * as a retained pointer or as a file name that is passed to the texture cache each time the
 * texture is asked for. The cache is a lazily created global that registers its own purge with the
 * director. It keeps frames in one dictionary and aliases, stored as strings naming a frame key,
 * in a second, and resolves a name by direct key first, then by alias.
 */
#include "engine/sprites/sprite_frame.h"

#include "engine/containers/dictionary.h"
#include "engine/containers/string.h"
#include "engine/director/director.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"
#include "scene/node_director.h"

namespace engine {

// Starts unrotated and with no texture, so the destructor and setTexture have nothing to release
// until a texture is set.
SpriteFrame::SpriteFrame() : m_bRotated(false), m_pobTexture(nullptr) {}

SpriteFrame::~SpriteFrame() {
    // Drops the reference taken in setTexture; a frame built only from a file name holds none.
    if (m_pobTexture) m_pobTexture->release();
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                            const Point& offsetInPixels, const Size& originalSizeInPixels) {
    SpriteFrame* frame = new SpriteFrame();
    frame->initWithTexture(texture, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    // The caller receives an autoreleased frame and must retain it to keep it; the init result is
    // not checked because both init paths return true.
    frame->autorelease();
    return frame;
}

void SpriteFrame::setValues(const Rect& rectInPixels, bool rotated, const Point& offsetInPixels,
                            const Size& originalSizeInPixels) {
    // Point values are the pixel values divided by the content scale factor: with factor 2, a
    // pixel rect (10, 20, 64, 32) becomes (5, 10, 32, 16) in points.
    const float f = nodeContentScaleFactor();
    m_obRectInPixels = rectInPixels;
    m_obRect = Rect(rectInPixels.origin.x / f, rectInPixels.origin.y / f, rectInPixels.size.width / f,
                    rectInPixels.size.height / f);
    m_obOffsetInPixels = offsetInPixels;
    m_obOffset = Point(offsetInPixels.x / f, offsetInPixels.y / f);
    m_obOriginalSizeInPixels = originalSizeInPixels;
    m_obOriginalSize = Size(originalSizeInPixels.width / f, originalSizeInPixels.height / f);
    m_bRotated = rotated;
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                  const Point& offsetInPixels, const Size& originalSizeInPixels) {
    setTexture(texture);
    setValues(rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    return true;
}

bool SpriteFrame::initWithTextureFilename(const char* filename, const Rect& rectInPixels, bool rotated,
                                          const Point& offsetInPixels, const Size& originalSizeInPixels) {
    // Clearing the texture releases any earlier one, so getTexture falls back to the stored file
    // name; a null name is stored as empty, which makes getTexture return null.
    setTexture(nullptr);
    m_strTextureFilename = filename ? filename : "";
    setValues(rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    return true;
}

// The copy is rebuilt from the file name and pixel values, so its point values use the current
// scale factor, and then shares this frame's texture with one more retain. It is returned with the
// reference from new, not autoreleased.
Object* SpriteFrame::copyWithZone(Zone*) {
    SpriteFrame* copy = new SpriteFrame();
    copy->initWithTextureFilename(m_strTextureFilename.c_str(), m_obRectInPixels, m_bRotated, m_obOffsetInPixels,
                                  m_obOriginalSizeInPixels);
    copy->setTexture(m_pobTexture);
    return copy;
}

void SpriteFrame::setTexture(Texture2D* texture) {
    // Retaining the new texture before releasing the old keeps it alive even when the old
    // reference was its last one; the equality check skips both when nothing changes.
    if (texture == m_pobTexture) return;
    if (texture) texture->retain();
    if (m_pobTexture) m_pobTexture->release();
    m_pobTexture = texture;
}

Texture2D* SpriteFrame::getTexture() const {
    if (m_pobTexture) return m_pobTexture;
    // The texture cache's result is not stored in the frame, so the frame never holds a reference
    // to a texture loaded by name.
    if (!m_strTextureFilename.empty()) return TextureCache::sharedTextureCache()->addImage(m_strTextureFilename.c_str());
    return nullptr;
}

// Cache ------------------------------------------------------------------------

namespace {
SpriteFrameCache* g_sharedSpriteFrameCache = nullptr;
}

SpriteFrameCache* SpriteFrameCache::sharedSpriteFrameCache() {
    if (!g_sharedSpriteFrameCache) {
        g_sharedSpriteFrameCache = new SpriteFrameCache();
        // The purger is registered only when a cache is created; after a purge the next call
        // builds a new cache and registers it again.
        Director::addSharedCachePurger(&SpriteFrameCache::purgeSharedSpriteFrameCache);
    }
    return g_sharedSpriteFrameCache;
}

void SpriteFrameCache::purgeSharedSpriteFrameCache() {
    SpriteFrameCache* cache = g_sharedSpriteFrameCache;
    // Clearing the global before the release means the next sharedSpriteFrameCache call builds a
    // new cache instead of returning the released one.
    g_sharedSpriteFrameCache = nullptr;
    if (cache) cache->release();
}

SpriteFrameCache::SpriteFrameCache()
    : m_pSpriteFrames(new Dictionary()), m_pSpriteFramesAliases(new Dictionary()), m_loadedFileNames(11) {}

SpriteFrameCache::~SpriteFrameCache() {
    m_pSpriteFrames->release();
    m_pSpriteFramesAliases->release();
}

SpriteFrame* SpriteFrameCache::spriteFrameByName(const char* name) const {
    if (!name) return nullptr;
    // A frame stored under the name wins over an alias with the same text. An alias holds a frame
    // name that is looked up once more, so an alias to a missing frame yields null and aliases are
    // not chained.
    if (Object* frame = m_pSpriteFrames->objectForKey(std::string(name))) return static_cast<SpriteFrame*>(frame);
    if (auto* alias = static_cast<String*>(m_pSpriteFramesAliases->objectForKey(std::string(name))))
        return static_cast<SpriteFrame*>(m_pSpriteFrames->objectForKey(alias->getString()));
    return nullptr;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const char* name) {
    // A null frame or name is ignored without any report.
    if (frame && name) m_pSpriteFrames->setObject(frame, std::string(name));
}

void SpriteFrameCache::addAlias(const char* alias, const char* frameName) {
    if (!alias || !frameName) return;
    String* value = new String(frameName);
    m_pSpriteFramesAliases->setObject(value, std::string(alias));
    // The reference from new is dropped once the string is stored, leaving the alias dictionary as
    // its holder.
    value->release();
}

}  // namespace engine
