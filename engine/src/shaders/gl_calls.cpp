/*
 * Keeps one process-wide table of GL entry points that engine code calls through. The table is
 * filled with the real GL functions on first use. Entries can be overwritten, and resetGLCalls
 * puts the real functions back.
 */
#include "engine/shaders/gl_calls.h"

namespace engine {

namespace {
GLCalls realCalls() {
    GLCalls c;
    c.useProgram = glUseProgram;
    c.deleteProgram = glDeleteProgram;
    c.blendFunc = glBlendFunc;
    c.activeTexture = glActiveTexture;
    c.bindTexture = glBindTexture;
    c.deleteTextures = glDeleteTextures;
    c.enable = glEnable;
    c.disable = glDisable;
    c.enableVertexAttribArray = glEnableVertexAttribArray;
    c.disableVertexAttribArray = glDisableVertexAttribArray;
    c.uniform1i = glUniform1i;
    c.uniform4fv = glUniform4fv;
    c.uniformMatrix4fv = glUniformMatrix4fv;
    c.clear = glClear;
    c.clearColor = glClearColor;
    c.viewport = glViewport;
    c.drawArrays = glDrawArrays;
    c.drawElements = glDrawElements;
    return c;
}
}  // namespace

GLCalls& glCalls() {
    // This function-local static is initialised once, on the first call.
    static GLCalls calls = realCalls();
    return calls;
}

void resetGLCalls() { glCalls() = realCalls(); }

}  // namespace engine
