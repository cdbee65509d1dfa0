/*
 * Keeps a fixed-capacity quad array from the memory manager's pool beside a retained texture;
 * updateQuad writes one quad, raises the used count to cover its index and marks the atlas dirty.
 */
#include "engine/textures/texture_atlas.h"

#include <cstring>

#include "clib/memory/memory_manager.h"
#include "engine/base/assert.h"
#include "engine/textures/texture2d.h"

namespace engine {

TextureAtlas::TextureAtlas()
    : m_pTexture(nullptr), m_pQuads(nullptr), m_uCapacity(0), m_uTotalQuads(0), m_bDirty(false) {}

TextureAtlas::~TextureAtlas() {
    if (m_pQuads) clib::memory_manager::get_mutable_instance().free(m_pQuads);
    if (m_pTexture) m_pTexture->release();
}

// The new array is allocated before the old one is freed, so a failed allocation leaves the atlas
// unchanged; capacity 0 gives a null array.
bool TextureAtlas::initWithTexture(Texture2D* texture, std::uint32_t capacity) {
    auto& pool = clib::memory_manager::get_mutable_instance();
    V3F_C4B_T2F_Quad* quads = nullptr;
    if (capacity) {
        quads = static_cast<V3F_C4B_T2F_Quad*>(pool.allocate(sizeof(V3F_C4B_T2F_Quad) * capacity));
        if (!quads) return false;
        std::memset(quads, 0, sizeof(V3F_C4B_T2F_Quad) * capacity);
    }
    if (m_pQuads) pool.free(m_pQuads);
    m_pQuads = quads;
    m_uCapacity = capacity;
    m_uTotalQuads = 0;
    if (texture) texture->retain();
    if (m_pTexture) m_pTexture->release();
    m_pTexture = texture;
    m_bDirty = true;
    return true;
}

void TextureAtlas::updateQuad(const V3F_C4B_T2F_Quad* quad, std::uint32_t index) {
    ENGINE_ASSERT(index < m_uCapacity);
    // Writing index 5 with 2 quads in use makes the count 6; quads 2 to 4 stay zeroed from init.
    if (index + 1 > m_uTotalQuads) m_uTotalQuads = index + 1;
    m_pQuads[index] = *quad;
    m_bDirty = true;
}

}  // namespace engine
