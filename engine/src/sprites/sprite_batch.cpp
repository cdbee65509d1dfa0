#include "engine/sprites/sprite_batch.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "clib/base/settings.h"
#include "engine/math/matrix.h"
#include "engine/math/matrix_stack.h"
#include "engine/platform/system.h"
#include "engine/shaders/gl_calls.h"
#include "engine/shaders/gl_program.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/sprites/sprite.h"

namespace engine {

namespace {

// 16-bit indices reach 65,536 vertices: a longer batch goes out in draws of
// this many quads.
constexpr std::size_t kQuadsPerDraw = 65536 / 4;

struct Batch {
    int enabled = -1;  // -1: the setting is not read yet
    bool flushing = false;
    GLProgram* program = nullptr;
    GLuint texture = 0;
    GLuint alphaTexture = 0;
    GLenum blendSrc = 0;
    GLenum blendDst = 0;
    unsigned serverState = 0;
    Mat4 projection;
    std::vector<V3F_C4B_T2F> vertices;  // four per quad: tl, bl, tr, br
    std::vector<GLushort> indices;      // two triangles per quad, grown on demand
};

Batch& batch() {
    static Batch b;
    return b;
}

bool readSetting() {
    bool on = true;
    const char* value = platform::getSetting("GAMECLIENT_SPRITE_BATCH");
    if (value && *value) clib::parse_setting_switch(value, &on, nullptr);
    return on;
}

// The triangles (tl, bl, tr) and (bl, br, tr): the same two halves, split on
// the same diagonal, as the quad's own triangle strip.
void growIndices(std::vector<GLushort>& indices, std::size_t quads) {
    std::size_t have = indices.size() / 6;
    if (have >= quads) return;
    indices.reserve(quads * 6);
    for (; have < quads; ++have) {
        const GLushort v = static_cast<GLushort>(have * 4);
        const GLushort tri[6] = {v, GLushort(v + 1), GLushort(v + 2), GLushort(v + 1), GLushort(v + 3), GLushort(v + 2)};
        indices.insert(indices.end(), tri, tri + 6);
    }
}

const Mat4& identity() {
    static const Mat4 m = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    return m;
}

const Mat4& stackTop(std::uint32_t mode) {
    const mat4_stack* s = matrixStackPeek(mode);
    return s && s->top ? *s->top : identity();
}

void transformed(const Mat4& m, const V3F_C4B_T2F& in, V3F_C4B_T2F* out) {
    const float* a = m.mat;
    const float x = in.vertices.x, y = in.vertices.y, z = in.vertices.z;
    out->vertices.x = a[0] * x + a[4] * y + a[8] * z + a[12];
    out->vertices.y = a[1] * x + a[5] * y + a[9] * z + a[13];
    out->vertices.z = a[2] * x + a[6] * y + a[10] * z + a[14];
    out->colors = in.colors;
    out->texCoords = in.texCoords;
}

}  // namespace

bool spriteBatchingEnabled() {
    Batch& b = batch();
    if (b.enabled < 0) b.enabled = readSetting() ? 1 : 0;
    return b.enabled == 1;
}

void setSpriteBatching(bool enabled) {
    flushSpriteBatch();
    batch().enabled = enabled ? 1 : 0;
}

bool spriteBatchAdd(GLProgram* program, GLuint texture, GLuint alphaTexture, GLenum blendSrc, GLenum blendDst,
                    unsigned serverState, const V3F_C4B_T2F_Quad& quad) {
    if (!program || !spriteBatchingEnabled()) return false;
    Batch& b = batch();
    const Mat4& modelView = stackTop(MATRIX_MODELVIEW);
    const float* m = modelView.mat;
    // A projective model-view would need the w of every corner.
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) return false;
    const Mat4& projection = stackTop(MATRIX_PROJECTION);
    if (!b.vertices.empty() &&
        (program != b.program || texture != b.texture || alphaTexture != b.alphaTexture || blendSrc != b.blendSrc ||
         blendDst != b.blendDst || serverState != b.serverState ||
         std::memcmp(projection.mat, b.projection.mat, sizeof projection.mat) != 0))
        flushSpriteBatch();
    if (b.vertices.empty()) {
        b.program = program;
        b.texture = texture;
        b.alphaTexture = alphaTexture;
        b.blendSrc = blendSrc;
        b.blendDst = blendDst;
        b.serverState = serverState;
        b.projection = projection;
    }
    const std::size_t at = b.vertices.size();
    b.vertices.resize(at + 4);
    V3F_C4B_T2F* out = &b.vertices[at];
    transformed(modelView, quad.tl, out);
    transformed(modelView, quad.bl, out + 1);
    transformed(modelView, quad.tr, out + 2);
    transformed(modelView, quad.br, out + 3);
    return true;
}

void pointQuadVertexArrays(const V3F_C4B_T2F* vertices) {
    const auto base = reinterpret_cast<const unsigned char*>(vertices);
    constexpr GLsizei stride = sizeof(V3F_C4B_T2F);
    glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(V3F_C4B_T2F, vertices));
    glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(V3F_C4B_T2F, texCoords));
    glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + offsetof(V3F_C4B_T2F, colors));
}

void flushSpriteBatch() {
    Batch& b = batch();
    if (b.flushing || b.vertices.empty()) return;
    b.flushing = true;
    glStateEnable(b.serverState);
    b.program->use();
    b.program->setUniformLocationWithMatrix4fv(b.program->getUniformLocation(GLProgram::kUniformMVPMatrixIndex),
                                               b.projection.mat, 1);
    glStateBlendFunc(b.blendSrc, b.blendDst);
    if (b.alphaTexture)
        glStateBindTexturePair(b.texture, b.alphaTexture);
    else
        glStateBindTexture2DN(0, b.texture);
    glStateEnableVertexAttribs(kVertexAttribFlag_PosColorTex);

    const std::size_t quads = b.vertices.size() / 4;
    growIndices(b.indices, quads < kQuadsPerDraw ? quads : kQuadsPerDraw);
    for (std::size_t first = 0; first < quads; first += kQuadsPerDraw) {
        const std::size_t n = quads - first < kQuadsPerDraw ? quads - first : kQuadsPerDraw;
        pointQuadVertexArrays(&b.vertices[first * 4]);
        glCalls().drawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT, b.indices.data());
    }
    b.vertices.clear();
    b.program = nullptr;
    b.flushing = false;
}

}  // namespace engine
