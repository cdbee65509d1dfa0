#pragma once
// The scene-graph node that draws one textured quad: a rectangle of a
// texture, tinted by a colour and an opacity, optionally flipped, blended
// with the texture's premultiplication mode, drawn with the node's program
// or, while the node is grey, its grey program. Anchored at the top-left
// corner like every node here. Main thread only.
#include <GLES2/gl2.h>

#include <cstdint>

#include "engine/math/affine_transform.h"
#include "engine/math/geometry.h"
#include "engine/scene/node.h"

namespace engine {

class SpriteFrame;
class Texture2D;
class TextureAtlas;

struct Color3B {
    std::uint8_t r, g, b;
    bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Color3B& o) const { return !(*this == o); }
};
constexpr Color3B kColor3BWhite = {255, 255, 255};

struct Color4B {
    std::uint8_t r, g, b, a;
};

struct BlendFunc {
    GLenum src;
    GLenum dst;
};

struct Vertex3F {
    float x, y, z;
};
struct Tex2F {
    float u, v;
};
// One vertex of a quad: 24 bytes.
struct V3F_C4B_T2F {
    Vertex3F vertices;
    Color4B colors;
    Tex2F texCoords;
};
static_assert(sizeof(V3F_C4B_T2F) == 24, "quad vertex layout");
// Top-left, bottom-left, top-right, bottom-right.
struct V3F_C4B_T2F_Quad {
    V3F_C4B_T2F tl, bl, tr, br;
};

class TextureProtocol {
public:
    virtual ~TextureProtocol() = default;
    virtual void setBlendFunc(BlendFunc blendFunc) = 0;
    virtual BlendFunc getBlendFunc() const = 0;
    virtual Texture2D* getTexture() const = 0;
    virtual void setTexture(Texture2D* texture) = 0;
};

class RGBAProtocol {
public:
    virtual ~RGBAProtocol() = default;
    virtual void setColor(const Color3B& color) = 0;
    virtual Color3B getColor() const = 0;
    virtual std::uint8_t getOpacity() const = 0;
    virtual void setOpacity(std::uint8_t opacity) = 0;
    virtual void setOpacityModifyRGB(bool value) = 0;
    virtual bool isOpacityModifyRGB() const = 0;
};

class Sprite : public Node, public TextureProtocol, public RGBAProtocol {
public:
    Sprite();
    ~Sprite() override;

    // Node operations that also mark the quad dirty.
    void setVertexZ(float z) override;
    void setRotation(float degrees) override;
    void setScaleX(float scale) override;
    void setScaleY(float scale) override;
    void setPosition(const Point& position) override;
    void setNodeOpacity(std::uint8_t opacity) override;
    void setSkewX(float degrees) override;
    void setSkewY(float degrees) override;
    void setVisible(bool visible) override;
    void setAnchorPoint(const Point& point) override;
    void addChild(Node* child) override;
    void addChild(Node* child, std::int32_t zOrder) override;
    void addChild(Node* child, std::int32_t zOrder, std::int32_t tag) override;
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, std::int32_t zOrder) override;
    void sortAllChildren() override;
    void draw() override;

    // Colour and opacity (the protocol slots forward here).
    std::uint8_t getOpacity() const override { return m_nOpacity; }
    void setOpacity(std::uint8_t opacity) override;
    // The colour as set (before opacity is folded in) while opacity modifies RGB.
    Color3B getColor() const override;
    void setColor(const Color3B& color) override;
    virtual bool isDirty() const { return m_bDirty; }
    virtual void setDirty(bool dirty) { m_bDirty = dirty; }
    BlendFunc getBlendFunc() const override { return m_sBlendFunc; }
    void setBlendFunc(BlendFunc blendFunc) override { m_sBlendFunc = blendFunc; }

    // initWithTexture(null, RectZero).
    virtual bool init();
    virtual void setDirtyRecursively(bool value);
    virtual void setScale(float scale);
    virtual void ignoreAnchorPointForPosition(bool value);
    void setOpacityModifyRGB(bool value) override { m_bOpacityModifyRGB = value; }
    bool isOpacityModifyRGB() const override { return m_bOpacityModifyRGB; }
    // Retains the new texture, releases the old, updates the blend function.
    void setTexture(Texture2D* texture) override;
    Texture2D* getTexture() const override { return m_pobTexture; }
    // The whole texture (asserts a texture).
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    // False when the shared sprite-frame cache has no frame of that name.
    virtual bool initWithSpriteFrameName(const char* name);
    // False when the texture cache cannot load the file.
    virtual bool initWithFile(const char* filename);
    virtual bool initWithFile(const char* filename, const Rect& rect);
    // For sprites drawn through a texture atlas (never set up here): rebuilds
    // the quad in the parent sprite's space and clears the dirty flags.
    virtual void updateTransform();
    virtual void setTextureRect(const Rect& rect);
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    virtual void setVertexRect(const Rect& rect) { m_obRect = rect; }
    virtual void setDisplayFrame(SpriteFrame* frame);
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;
    // A new autoreleased frame describing what the sprite shows.
    virtual SpriteFrame* displayFrame();
    // Not available in this engine (asserts).
    virtual void setDisplayFrameWithAnimationName(const char* animationName, int frameIndex);
    virtual void setTextureCoords(const Rect& rect);
    virtual void updateBlendFunc();
    virtual void setReorderChildDirtyRecursively();

    void setFlipX(bool flipX);
    void setFlipY(bool flipY);
    bool isFlipX() const { return m_bFlipX; }
    bool isFlipY() const { return m_bFlipY; }

    const Rect& getTextureRect() const { return m_obRect; }
    bool isTextureRectRotated() const { return m_bRectRotated; }
    const Point& getOffsetPosition() const { return m_obOffsetPosition; }
    const V3F_C4B_T2F_Quad& getQuad() const { return m_sQuad; }
    // The atlas updateTransform writes the quad into (not retained).
    TextureAtlas* getTextureAtlas() const { return m_pobTextureAtlas; }
    void setTextureAtlas(TextureAtlas* atlas) { m_pobTextureAtlas = atlas; }
    std::uint32_t getAtlasIndex() const { return m_uAtlasIndex; }
    void setAtlasIndex(std::uint32_t index) { m_uAtlasIndex = index; }

protected:
    // What the overridden transform setters do after the node's work.
    void markDirtyAfterTransformChange();
    void updateColor();

    std::uint8_t m_nOpacity;
    Color3B m_sColor;
    TextureAtlas* m_pobTextureAtlas;  // not retained; never set by the engine itself
    std::uint32_t m_uAtlasIndex;
    bool m_bDirty;
    bool m_bRecursiveDirty;
    bool m_bHasChildren;
    bool m_bShouldBeHidden;
    AffineTransform m_transformToBatch;
    BlendFunc m_sBlendFunc;
    Texture2D* m_pobTexture;
    Rect m_obRect;
    bool m_bRectRotated;
    Point m_obOffsetPosition;
    Point m_obUnflippedOffsetPositionFromCenter;
    V3F_C4B_T2F_Quad m_sQuad;
    Color3B m_sColorUnmodified;
    bool m_bOpacityModifyRGB;
    bool m_bFlipX;
    bool m_bFlipY;
};

}  // namespace engine
