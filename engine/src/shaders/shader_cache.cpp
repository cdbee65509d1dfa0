/*
 * Keeps compiled-on-demand GL programs in a string-keyed dictionary and offers one process-wide
 * instance of it. sharedShaderCache builds that instance on first use and fills it from the
 * built-in table, where each row becomes a deferred program with its own set of vertex attributes.
 * Callers such as sprites then fetch programs by key through programForKey. purgeSharedShaderCache
 * drops the instance, so the next sharedShaderCache call builds and fills a new one.
 */
#include "engine/shaders/shader_cache.h"

#include "engine/containers/dictionary.h"
#include "engine/shaders/gl_program.h"
#include "engine/shaders/gl_state_cache.h"
#include "shader_sources.h"

namespace engine {

namespace {

// Null until the first sharedShaderCache call, and null again after purgeSharedShaderCache.
ShaderCache* s_sharedShaderCache = nullptr;

// Which vertex attributes a built-in program binds: position in every set, plus colour, texture
// coordinate, both or neither.
enum AttributeSet { kPosColorTex, kPosColor, kPosTex, kPos };

// One built-in program: the key it is stored under, its vertex and fragment sources, and the
// attributes to bind.
struct BuiltinProgram {
    const char* key;
    const char* vertex;
    const char* fragment;
    AttributeSet attributes;
};

// Several rows share a vertex source and differ only in their fragment source, so each row's
// attribute set must match the vertex source it names.
const BuiltinProgram kBuiltins[] = {
    {kShader_PositionTextureColor, shaders::kPositionTextureColorVert, shaders::kPositionTextureColorFrag, kPosColorTex},
    {kShader_PositionTextureColorAlphaTest, shaders::kPositionTextureColorVert,
     shaders::kPositionTextureColorAlphaTestFrag, kPosColorTex},
    {kShader_PositionTextureColorGray, shaders::kPositionTextureColorVert, shaders::kPositionTextureColorGrayFrag,
     kPosColorTex},
    {kShader_PositionColor, shaders::kPositionColorVert, shaders::kPositionColorFrag, kPosColor},
    {kShader_PositionTexture, shaders::kPositionTextureVert, shaders::kPositionTextureFrag, kPosTex},
    {kShader_PositionTexture_uColor, shaders::kPositionTextureVert, shaders::kPositionTextureUColorFrag, kPosTex},
    {kShader_PositionTextureA8Color, shaders::kPositionTextureColorVert, shaders::kPositionTextureA8ColorFrag,
     kPosColorTex},
    {kShader_PositionTextureA8ColorGray, shaders::kPositionTextureColorVert,
     shaders::kPositionTextureA8ColorGrayFrag, kPosColorTex},
    {kShader_Position_uColor, shaders::kPositionUColorVert, shaders::kPositionUColorFrag, kPos},
    {kShader_ETCAlpha, shaders::kPositionTextureColorVert, shaders::kETCAlphaFrag, kPosColorTex},
    {kShader_ETCAlphaGray, shaders::kPositionTextureColorVert, shaders::kETCAlphaGrayFrag, kPosColorTex},
    {kShader_Position_uColorGray, shaders::kPositionUColorVert, shaders::kPositionUColorGrayFrag, kPos},
};

}  // namespace

ShaderCache* ShaderCache::sharedShaderCache() {
    if (!s_sharedShaderCache) {
        // Filled straight after construction, so the first caller already finds every built-in
        // key.
        s_sharedShaderCache = new ShaderCache();
        s_sharedShaderCache->loadDefaultShaders();
    }
    return s_sharedShaderCache;
}

void ShaderCache::purgeSharedShaderCache() {
    if (s_sharedShaderCache) {
        ShaderCache* cache = s_sharedShaderCache;
        // Cleared before the release, so a sharedShaderCache call made after the purge builds a
        // new cache instead of returning the released one.
        s_sharedShaderCache = nullptr;
        cache->release();
    }
}

// The dictionary belongs to this cache and is released in the destructor.
ShaderCache::ShaderCache() : m_pPrograms(new Dictionary()) {}

ShaderCache::~ShaderCache() { m_pPrograms->release(); }

unsigned ShaderCache::count() const { return m_pPrograms->count(); }

void ShaderCache::loadDefaultShaders() {
    // Each is compiled when first drawn with: a screen uses a few of them,
    // and compiling all twelve took a fifth of the client's start-up.
    for (const BuiltinProgram& row : kBuiltins) {
        // At most three of these slots are filled below.
        GLProgram::Attribute attributes[GLProgram::kMaxDeferredAttributes];
        unsigned count = 0;
        // Worked example: kPosColorTex gives position, colour and texture coordinate (count 3);
        // kPosTex gives position and texture coordinate (count 2); kPos gives position alone
        // (count 1).
        attributes[count++] = {kAttributeNamePosition, kVertexAttrib_Position};
        if (row.attributes == kPosColorTex || row.attributes == kPosColor)
            attributes[count++] = {kAttributeNameColor, kVertexAttrib_Color};
        if (row.attributes == kPosColorTex || row.attributes == kPosTex)
            attributes[count++] = {kAttributeNameTexCoord, kVertexAttrib_TexCoords};
        GLProgram* program = new GLProgram();
        program->initDeferred(row.vertex, row.fragment, attributes, count);
        addProgram(program, row.key);
        // Drops the reference taken by new once the program has been handed to the dictionary.
        program->release();
    }
}

GLProgram* ShaderCache::programForKey(const char* key) const {
    // A null key returns null before it can reach the std::string constructor, which must not be
    // given a null pointer.
    if (!key) return nullptr;
    return static_cast<GLProgram*>(m_pPrograms->objectForKey(std::string(key)));
}

void ShaderCache::addProgram(GLProgram* program, const char* key) {
    // A null program or key stores nothing.
    if (!program || !key) return;
    m_pPrograms->setObject(program, std::string(key));
}

}  // namespace engine
