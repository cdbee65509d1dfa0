#pragma once
// The named cache of GL programs, with the twelve built-in programs made
// when the cache is created and each compiled when first used
// (GLProgram::initDeferred). The cache is the programs' only owner.
#include "engine/base/object.h"

namespace engine {

class Dictionary;
class GLProgram;

// Keys of the built-in programs.
#define kShader_PositionTextureColor "ShaderPositionTextureColor"
#define kShader_PositionTextureColorAlphaTest "ShaderPositionTextureColorAlphaTest"
#define kShader_PositionTextureColorGray "ShaderPositionTextureColorGray"
#define kShader_PositionColor "ShaderPositionColor"
#define kShader_PositionTexture "ShaderPositionTexture"
#define kShader_PositionTexture_uColor "ShaderPositionTexture_uColor"
#define kShader_PositionTextureA8Color "ShaderPositionTextureA8Color"
#define kShader_PositionTextureA8ColorGray "ShaderPositionTextureA8ColorGray"
#define kShader_Position_uColor "ShaderPosition_uColor"
#define kShader_ETCAlpha "ShaderETCAlpha"
#define kShader_ETCAlphaGray "ShaderETCAlphaGray"
#define kShader_Position_uColorGray "ShaderPosition_uColorGray"

class ShaderCache : public Object {
public:
    // Created (with the built-in programs, on the current GL context) on first use.
    static ShaderCache* sharedShaderCache();
    // Releases the shared cache and every program only it holds.
    static void purgeSharedShaderCache();

    ShaderCache();
    ~ShaderCache() override;

    void loadDefaultShaders();
    // The program stored under the key, or null; no reference for the caller.
    GLProgram* programForKey(const char* key) const;
    // Stores a program under a key (retained; a program stored before under
    // the key is released).
    void addProgram(GLProgram* program, const char* key);
    unsigned count() const;

private:
    Dictionary* m_pPrograms;  // string keys
};

}  // namespace engine
