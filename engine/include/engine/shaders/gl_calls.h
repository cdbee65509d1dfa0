#pragma once
// The GL entry points that the state caches, the programs and the director
// call, gathered in one table. They point at the real GL functions; a test
// may wrap entries (keeping the originals) to count or record calls.
#include <GLES2/gl2.h>

namespace engine {

struct GLCalls {
    void (*useProgram)(GLuint program);
    void (*deleteProgram)(GLuint program);
    void (*blendFunc)(GLenum sfactor, GLenum dfactor);
    void (*activeTexture)(GLenum unit);
    void (*bindTexture)(GLenum target, GLuint texture);
    void (*deleteTextures)(GLsizei n, const GLuint* textures);
    void (*enable)(GLenum cap);
    void (*disable)(GLenum cap);
    void (*enableVertexAttribArray)(GLuint index);
    void (*disableVertexAttribArray)(GLuint index);
    void (*uniform1i)(GLint location, GLint v0);
    void (*uniform4fv)(GLint location, GLsizei count, const GLfloat* value);
    void (*uniformMatrix4fv)(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
    void (*clear)(GLbitfield mask);
    void (*clearColor)(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void (*viewport)(GLint x, GLint y, GLsizei width, GLsizei height);
    void (*drawArrays)(GLenum mode, GLint first, GLsizei count);
    void (*drawElements)(GLenum mode, GLsizei count, GLenum type, const void* indices);
};

// The process-wide table.
GLCalls& glCalls();
// Points every entry at the real GL function again.
void resetGLCalls();

}  // namespace engine
