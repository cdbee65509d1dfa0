#pragma once
// One GL ES 2.0 program: compile, link, the three built-in uniforms and a
// cache of the values last sent to each uniform location, so an upload of
// an unchanged value issues no GL call.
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

    GLProgram();
    ~GLProgram() override;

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

    GLuint getProgram() const { return m_uProgram; }
    GLint getUniformLocation(int index) const { return index >= 0 && index < kUniformCount ? m_uUniforms[index] : -1; }
    // Location of any uniform by name (-1 when the program lacks it).
    GLint getUniformLocationForName(const char* name) const;

private:
    void clearUniformCache();

    GLuint m_uProgram;
    GLuint m_uVertShader;
    GLuint m_uFragShader;
    GLint m_uUniforms[kUniformCount];
    UniformValueEntry* m_pHashForUniforms;
};

}  // namespace engine
