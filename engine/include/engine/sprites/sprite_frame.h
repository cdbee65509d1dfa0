#pragma once
// A rectangle of a texture with its trimming offset and untrimmed size, and
// the shared cache that looks frames up by name. Main thread only.
#include <string>
#include <unordered_set>

#include "engine/base/object.h"
#include "engine/math/geometry.h"

namespace engine {

class Dictionary;
class Texture2D;

class SpriteFrame : public Object {
public:
    SpriteFrame();
    ~SpriteFrame() override;

    // Autoreleased frame; the numbers are in pixels.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                          const Point& offsetInPixels, const Size& originalSizeInPixels);
    // Retains the texture; the point values are the pixel values divided by
    // the director's content scale factor. True.
    bool initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated, const Point& offsetInPixels,
                         const Size& originalSizeInPixels);
    // The same without a texture: getTexture loads the file through the
    // texture cache on demand.
    bool initWithTextureFilename(const char* filename, const Rect& rectInPixels, bool rotated,
                                 const Point& offsetInPixels, const Size& originalSizeInPixels);
    // A new frame (one reference, not autoreleased) with the same values and texture.
    Object* copyWithZone(Zone* zone) override;

    // Retained; null allowed.
    void setTexture(Texture2D* texture);
    // The texture; else the cache's texture for the file name; else null.
    Texture2D* getTexture() const;

    const Rect& getRect() const { return m_obRect; }
    const Rect& getRectInPixels() const { return m_obRectInPixels; }
    bool isRotated() const { return m_bRotated; }
    const Point& getOffset() const { return m_obOffset; }
    const Point& getOffsetInPixels() const { return m_obOffsetInPixels; }
    const Size& getOriginalSize() const { return m_obOriginalSize; }
    const Size& getOriginalSizeInPixels() const { return m_obOriginalSizeInPixels; }
    const std::string& getTextureFilename() const { return m_strTextureFilename; }

private:
    void setValues(const Rect& rectInPixels, bool rotated, const Point& offsetInPixels,
                   const Size& originalSizeInPixels);

    Point m_obOffset;
    Size m_obOriginalSize;
    Rect m_obRectInPixels;
    bool m_bRotated;
    Rect m_obRect;
    Point m_obOffsetInPixels;
    Size m_obOriginalSizeInPixels;
    Texture2D* m_pobTexture;
    std::string m_strTextureFilename;
};

class SpriteFrameCache : public Object {
public:
    // Created on first use; the director's purge releases it.
    static SpriteFrameCache* sharedSpriteFrameCache();
    static void purgeSharedSpriteFrameCache();

    SpriteFrameCache();
    ~SpriteFrameCache() override;

    // The frame under the name, else the frame its alias names, else null.
    SpriteFrame* spriteFrameByName(const char* name) const;

    // Stores a frame (retained) under a name, and an alias of a frame name.
    // This engine has no loader of frame lists; code that builds frames
    // itself registers them here.
    void addSpriteFrame(SpriteFrame* frame, const char* name);
    void addAlias(const char* alias, const char* frameName);

private:
    Dictionary* m_pSpriteFrames;
    Dictionary* m_pSpriteFramesAliases;
    std::unordered_set<std::string> m_loadedFileNames;
};

}  // namespace engine
