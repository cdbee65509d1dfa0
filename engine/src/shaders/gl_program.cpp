/*
 * Compiles vertex and fragment sources into a GL program, binds attribute locations, links, and
 * finds the MVP matrix and two sampler uniforms. A deferred program only records its sources and
 * attributes in initDeferred; use and getUniformLocationForName then run the whole build through
 * buildDeferred on first use. Uniform values are cached per location in a uthash table held in
 * pooled memory. The setters reach GL only when the bytes differ from the cached copy, and they
 * flush the sprite batch before such a change. Binding and deleting the program go through the GL
 * state cache.
 */
#include "engine/shaders/gl_program.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "clib/base/log.h"
#include "clib/memory/memory_manager.h"
#include "engine/base/assert.h"
#include "engine/math/matrix_stack.h"
#include "engine/shaders/gl_calls.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/sprites/sprite_batch.h"

// uthash keeps its records in the pooled allocator.
#include "base/pooled_uthash.h"

namespace engine {

// Holds one cached uniform. The location is the hash key, and value points to a pooled copy of the
// last bytes sent for it; hh links the entry into m_pHashForUniforms.
struct UniformValueEntry {
    int location;
    void* value;
    std::size_t bytes;
    UT_hash_handle hh;
};

namespace {

void* poolAllocate(std::size_t n) { return clib::memory_manager::get_mutable_instance().allocate(n); }
void poolFree(void* p) { clib::memory_manager::get_mutable_instance().free(p); }

// The info log of a shader or program object (getiv / getLog: the matching
// GL calls), without trailing zeros and newlines.
template <class GetIv, class GetLog>
std::string infoLog(GLuint object, GetIv getiv, GetLog getLog) {
    GLint length = 0;
    getiv(object, GL_INFO_LOG_LENGTH, &length);
    // A reported length of zero or less gives an empty string, and getLog is never called.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) getLog(object, length, nullptr, &text[0]);
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
    return text;
}

std::string shaderLog(GLuint shader) { return infoLog(shader, glGetShaderiv, glGetShaderInfoLog); }
std::string programLog(GLuint program) { return infoLog(program, glGetProgramiv, glGetProgramInfoLog); }

}  // namespace

GLProgram::GLProgram()
    : m_uProgram(0), m_uVertShader(0), m_uFragShader(0), m_uUniforms{-1, -1, -1}, m_pHashForUniforms(nullptr) {}

// The asserts expect link to have run, since link deletes both shaders and zeroes their handles.
// Deleting through glStateDeleteProgram also unbinds the program in the state cache if it is
// current.
GLProgram::~GLProgram() {
    ENGINE_ASSERT(m_uVertShader == 0);
    ENGINE_ASSERT(m_uFragShader == 0);
    if (m_uProgram) glStateDeleteProgram(m_uProgram);
    clearUniformCache();
}

void GLProgram::clearUniformCache() {
    UniformValueEntry* entry = nullptr;
    UniformValueEntry* tmp = nullptr;
    // HASH_ITER keeps the next entry in tmp, which lets the current one be deleted and freed
    // inside the loop.
    HASH_ITER(hh, m_pHashForUniforms, entry, tmp) {
        HASH_DEL(m_pHashForUniforms, entry);
        poolFree(entry->value);
        poolFree(entry);
    }
    m_pHashForUniforms = nullptr;
}

void GLProgram::initDeferred(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray,
                             const Attribute* attributes, unsigned attributeCount) {
    ENGINE_ASSERT(attributeCount <= kMaxDeferredAttributes);
    m_bDeferred = true;
    // Only the source pointers are stored, so both strings must stay valid until the deferred
    // build runs.
    m_pDeferredVertex = vShaderByteArray;
    m_pDeferredFragment = fShaderByteArray;
    // When the assert is compiled out, a larger count is clamped to kMaxDeferredAttributes and the
    // extra attributes are dropped.
    m_uDeferredAttributeCount = attributeCount < kMaxDeferredAttributes ? attributeCount : kMaxDeferredAttributes;
    for (unsigned i = 0; i < m_uDeferredAttributeCount; ++i) m_deferredAttributes[i] = attributes[i];
}

// May run inside a sprite-batch flush (a batched run's first use of the
// program): nothing here flushes. Pending sprites of this program wait for
// exactly this build, and the sampler values set here are the ones they
// are drawn with.
void GLProgram::buildDeferred() {
    m_bDeferred = false;
    initWithVertexShaderByteArray(m_pDeferredVertex, m_pDeferredFragment);
    for (unsigned i = 0; i < m_uDeferredAttributeCount; ++i)
        addAttribute(m_deferredAttributes[i].name, m_deferredAttributes[i].index);
    link();
    locateBuiltinUniforms();
    glStateUseProgram(m_uProgram);
    // The samplers are set to units 0 and 1 through storeUniformValue, not
    // setUniformLocationWith1i. This fills the cache without the flush in updateUniformLocation.
    const GLint units[] = {0, 1};
    const int samplers[] = {kUniformSamplerIndex, kUniformSamplerAlphaIndex};
    for (int i = 0; i < 2; ++i) {
        const GLint location = m_uUniforms[samplers[i]];
        // The table was just emptied by initWithVertexShaderByteArray, so each store returns true
        // and sends its unit once. A missing sampler has location -1, which GL ignores.
        if (storeUniformValue(location, &units[i], sizeof units[i])) glCalls().uniform1i(location, units[i]);
    }
}

bool GLProgram::initWithVertexShaderByteArray(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray) {
    m_bDeferred = false;
    m_uProgram = glCreateProgram();
    bool ok = true;
    // Both handles are zeroed so that a null source leaves its handle at 0, and attach and link
    // then skip that shader.
    m_uVertShader = m_uFragShader = 0;
    if (vShaderByteArray && !compileShader(&m_uVertShader, GL_VERTEX_SHADER, vShaderByteArray)) ok = false;
    if (fShaderByteArray && !compileShader(&m_uFragShader, GL_FRAGMENT_SHADER, fShaderByteArray)) ok = false;
    if (m_uVertShader) glAttachShader(m_uProgram, m_uVertShader);
    if (m_uFragShader) glAttachShader(m_uProgram, m_uFragShader);
    // Any cached values belong to an earlier program, so they are dropped.
    clearUniformCache();
    return ok;
}

// With a null source this returns false and leaves *shader untouched. A compile error is logged
// with the shader's info log, and false is returned.
bool GLProgram::compileShader(GLuint* shader, GLenum type, const GLchar* source) {
    if (!source) return false;
    *shader = glCreateShader(type);
    const GLchar* sources[] = {source};
    glShaderSource(*shader, 1, sources, nullptr);
    glCompileShader(*shader);
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        clib::debug_log("[engine] %s shader failed to compile: %s",
                        type == GL_VERTEX_SHADER ? "vertex" : "fragment", shaderLog(*shader).c_str());
        return false;
    }
    return true;
}

// The binding only takes effect at the next link, so this must be called between
// initWithVertexShaderByteArray and link, as buildDeferred does.
void GLProgram::addAttribute(const char* attributeName, GLuint index) {
    glBindAttribLocation(m_uProgram, index, attributeName);
}

// The shaders are deleted and zeroed after every link, whether it succeeds or not, which satisfies
// the destructor's asserts. GL frees them once the program releases them.
bool GLProgram::link() {
    glLinkProgram(m_uProgram);
    if (m_uVertShader) glDeleteShader(m_uVertShader);
    if (m_uFragShader) glDeleteShader(m_uFragShader);
    m_uVertShader = m_uFragShader = 0;
    GLint status = 0;
    glGetProgramiv(m_uProgram, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        clib::debug_log("[engine] program %u failed to link: %s", m_uProgram, programLog(m_uProgram).c_str());
        return false;
    }
    return true;
}

// A uniform the shaders do not use gets location -1, which the GL uniform calls ignore.
void GLProgram::locateBuiltinUniforms() {
    m_uUniforms[kUniformMVPMatrixIndex] = glGetUniformLocation(m_uProgram, kUniformMVPMatrix);
    m_uUniforms[kUniformSamplerIndex] = glGetUniformLocation(m_uProgram, kUniformSampler);
    m_uUniforms[kUniformSamplerAlphaIndex] = glGetUniformLocation(m_uProgram, kUniformSamplerAlpha);
}

// Unlike buildDeferred, this goes through setUniformLocationWith1i, so a changed sampler value
// flushes the sprite batch first.
void GLProgram::updateUniforms() {
    locateBuiltinUniforms();
    use();
    setUniformLocationWith1i(m_uUniforms[kUniformSamplerIndex], 0);
    setUniformLocationWith1i(m_uUniforms[kUniformSamplerAlphaIndex], 1);
}

// A deferred program is built first, because a location only exists after linking. A null name
// returns -1.
GLint GLProgram::getUniformLocationForName(const char* name) const {
    buildIfDeferred();
    return name ? glGetUniformLocation(m_uProgram, name) : -1;
}

void GLProgram::use() {
    buildIfDeferred();
    glStateUseProgram(m_uProgram);
}

// The cache comparison here only decides whether to flush. storeUniformValue repeats it to decide
// the return value; for example, setting a sampler to 0 when 0 is cached returns false and sends
// nothing.
bool GLProgram::updateUniformLocation(GLint location, const void* data, std::size_t bytes) {
    int key = location;
    UniformValueEntry* entry = nullptr;
    HASH_FIND_INT(m_pHashForUniforms, &key, entry);
    // A changed value is sent to GL right after: pending sprites go first.
    if (!entry || entry->bytes != bytes || std::memcmp(entry->value, data, bytes) != 0) flushSpriteBatch();
    return storeUniformValue(location, data, bytes);
}

// Returns true when the location is new or its bytes differ, after copying the value into the
// cache.
bool GLProgram::storeUniformValue(GLint location, const void* data, std::size_t bytes) {
    int key = location;
    UniformValueEntry* entry = nullptr;
    HASH_FIND_INT(m_pHashForUniforms, &key, entry);
    if (!entry) {
        entry = static_cast<UniformValueEntry*>(poolAllocate(sizeof(UniformValueEntry)));
        // The entry is zeroed so the uthash handle starts clean before HASH_ADD_INT.
        std::memset(entry, 0, sizeof *entry);
        entry->location = key;
        entry->value = poolAllocate(bytes);
        entry->bytes = bytes;
        std::memcpy(entry->value, data, bytes);
        HASH_ADD_INT(m_pHashForUniforms, location, entry);
        return true;
    }
    if (entry->bytes == bytes && std::memcmp(entry->value, data, bytes) == 0) return false;
    // A change of size reallocates the pooled copy; a same-size change reuses it. For example, a
    // 4fv uniform going from one vec4 (16 bytes) to two (32 bytes) is reallocated.
    if (entry->bytes != bytes) {
        poolFree(entry->value);
        entry->value = poolAllocate(bytes);
        entry->bytes = bytes;
    }
    std::memcpy(entry->value, data, bytes);
    return true;
}

void GLProgram::setUniformLocationWith1i(GLint location, GLint i1) {
    if (updateUniformLocation(location, &i1, sizeof i1)) glCalls().uniform1i(location, i1);
}

void GLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned numberOfArrays) {
    // The cache compares 16 bytes per vec4, so two arrays compare and store 32 bytes.
    if (updateUniformLocation(location, floats, sizeof(GLfloat) * 4 * numberOfArrays))
        glCalls().uniform4fv(location, static_cast<GLsizei>(numberOfArrays), floats);
}

void GLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray, unsigned numberOfMatrices) {
    // The cache compares 64 bytes per 4x4 float matrix.
    if (updateUniformLocation(location, matrixArray, sizeof(GLfloat) * 16 * numberOfMatrices))
        glCalls().uniformMatrix4fv(location, static_cast<GLsizei>(numberOfMatrices), GL_FALSE, matrixArray);
}

// Uploads the product of the current projection and modelview matrices, in that order, as the MVP.
// An unchanged product costs no flush and no GL call, because the uniform cache filters it out.
void GLProgram::setUniformsForBuiltins() {
    Mat4 projection;
    Mat4 modelView;
    Mat4 mvp;
    matrixStackGetMatrix(MATRIX_PROJECTION, &projection);
    matrixStackGetMatrix(MATRIX_MODELVIEW, &modelView);
    mat4Multiply(&mvp, &projection, &modelView);
    setUniformLocationWithMatrix4fv(m_uUniforms[kUniformMVPMatrixIndex], mvp.mat, 1);
}

}  // namespace engine
