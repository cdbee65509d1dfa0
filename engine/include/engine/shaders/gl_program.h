#pragma once
// One GL ES 2.0 program: compile, link, the three built-in uniforms and a
// cache of the values last sent to each uniform location, so an upload of
// an unchanged value issues no GL call. A program can also be built when
// first needed (initDeferred): compiling is most of what a program costs,
// and a program that never draws then costs nothing.
#include <GLES2/gl2.h>

#include <cstddef>

#include "engine/base/object.h"

namespace engine {

// Attribute names and the built-in uniform names of every engine program.
#define kAttributeNamePosition "a_position"
#define kAttributeNameColor "a_color"
#define kAttributeNameTexCoord "a_texCoord"
#define kUniformMVPMatrix "u_MVPMatrix"
#define kUniformSampler "u_texture"
#define kUniformSamplerAlpha "u_texture_alpha"

struct UniformValueEntry;  // one cached value (uthash record)

class GLProgram : public Object {
public:
    enum { kUniformMVPMatrixIndex = 0, kUniformSamplerIndex = 1, kUniformSamplerAlphaIndex = 2, kUniformCount = 3 };

    // An attribute bound to a fixed index before linking.
    struct Attribute {
        const char* name;
        GLuint index;
    };
    static constexpr unsigned kMaxDeferredAttributes = 3;

    GLProgram();
    ~GLProgram() override;

    // Keeps the sources and the attribute bindings (up to
    // kMaxDeferredAttributes; the strings must outlive the program, as
    // string literals do); the first use(), getProgram() or location query
    // then compiles, binds, links and calls updateUniforms, on the GL
    // context current then. Failures are logged at that build.
    void initDeferred(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray, const Attribute* attributes,
                      unsigned attributeCount);

    // Creates the program, compiles the sources that are given (null skips
    // one) and attaches the shaders. False when a given source did not
    // compile (the driver's log is written to the log); the program is made
    // either way.
    bool initWithVertexShaderByteArray(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray);
    // False for a null source or a failed compile (logged with the driver's log).
    bool compileShader(GLuint* shader, GLenum type, const GLchar* source);
    void addAttribute(const char* attributeName, GLuint index);
    // Links, then deletes both shaders. False (with the driver's log in the
    // log) when linking failed.
    bool link();
    // Reads the built-in uniform locations, makes the program current and
    // points "u_texture" at unit 0 and "u_texture_alpha" at unit 1.
    void updateUniforms();
    void use();

    void setUniformLocationWith1i(GLint location, GLint i1);
    void setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned numberOfArrays);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray, unsigned numberOfMatrices);
    // Uploads projection x model-view (the matrix stack tops) to "u_MVPMatrix".
    void setUniformsForBuiltins();
    // Stores the bytes as the location's value; true when they differ from
    // what was stored before (or nothing was).
    bool updateUniformLocation(GLint location, const void* data, std::size_t bytes);

    GLuint getProgram() const {
        buildIfDeferred();
        return m_uProgram;
    }
    GLint getUniformLocation(int index) const {
        buildIfDeferred();
        return index >= 0 && index < kUniformCount ? m_uUniforms[index] : -1;
    }
    // Location of any uniform by name (-1 when the program lacks it).
    GLint getUniformLocationForName(const char* name) const;

private:
    void clearUniformCache();
    // Looks up the built-in uniforms' locations in the linked program.
    void locateBuiltinUniforms();
    // Stores a uniform's value without flushing pending sprites; true when it differs.
    bool storeUniformValue(GLint location, const void* data, std::size_t bytes);
    void buildIfDeferred() const {
        if (m_bDeferred) const_cast<GLProgram*>(this)->buildDeferred();
    }
    void buildDeferred();

    GLuint m_uProgram;
    GLuint m_uVertShader;
    GLuint m_uFragShader;
    GLint m_uUniforms[kUniformCount];
    UniformValueEntry* m_pHashForUniforms;
    // What initDeferred keeps until the build.
    bool m_bDeferred = false;
    const GLchar* m_pDeferredVertex = nullptr;
    const GLchar* m_pDeferredFragment = nullptr;
    Attribute m_deferredAttributes[kMaxDeferredAttributes] = {};
    unsigned m_uDeferredAttributeCount = 0;
};

}  // namespace engine
