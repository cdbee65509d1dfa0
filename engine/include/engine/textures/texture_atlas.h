#pragma once
// A texture with an array of quads to draw from it in one go. Only what a
// sprite drawn through an atlas needs is kept: storing one quad.
#include <cstdint>

#include "engine/base/object.h"
#include "engine/sprites/sprite.h"

namespace engine {

class TextureAtlas : public Object {
public:
    TextureAtlas();
    ~TextureAtlas() override;

    // Room for `capacity` quads, all zero. The texture is retained (may be null).
    bool initWithTexture(Texture2D* texture, std::uint32_t capacity);

    // Copies the quad into entry `index` (asserted inside the capacity),
    // raises the quad count to index + 1 when that is larger and marks the
    // atlas dirty.
    void updateQuad(const V3F_C4B_T2F_Quad* quad, std::uint32_t index);

    Texture2D* getTexture() const { return m_pTexture; }
    std::uint32_t getCapacity() const { return m_uCapacity; }
    std::uint32_t getTotalQuads() const { return m_uTotalQuads; }
    const V3F_C4B_T2F_Quad* getQuads() const { return m_pQuads; }
    bool isDirty() const { return m_bDirty; }
    void setDirty(bool dirty) { m_bDirty = dirty; }

private:
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    Texture2D* m_pTexture;
    V3F_C4B_T2F_Quad* m_pQuads;
    std::uint32_t m_uCapacity;
    std::uint32_t m_uTotalQuads;
    bool m_bDirty;
};

}  // namespace engine
