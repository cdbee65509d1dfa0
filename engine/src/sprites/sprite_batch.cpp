#include "engine/sprites/sprite_batch.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "clib/base/settings.h"
#include "engine/draw/window_pixels.h"
#include "engine/math/matrix.h"
#include "engine/math/matrix_stack.h"
#include "engine/platform/system.h"
#include "engine/shaders/gl_calls.h"
#include "engine/shaders/gl_program.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/sprites/sprite.h"
#include "overlap_grid.h"

namespace engine {

namespace {

// 16-bit indices reach 65,536 vertices: a longer run goes out in draws of
// this many quads.
constexpr std::size_t kQuadsPerDraw = 65536 / 4;

// A run: quads of one state, drawn as one draw call at the flush.
struct RunKey {
    GLProgram* program;
    GLuint texture;
    GLuint alphaTexture;
    GLenum blendSrc;
    GLenum blendDst;
    unsigned serverState;
    QuadSplit split;
    bool exact;  // corners in clip space: drawn with an identity matrix

    bool operator==(const RunKey& o) const {
        return program == o.program && texture == o.texture && alphaTexture == o.alphaTexture &&
               blendSrc == o.blendSrc && blendDst == o.blendDst && serverState == o.serverState && split == o.split &&
               exact == o.exact;
    }
};

struct RunKeyHash {
    std::size_t operator()(const RunKey& k) const {
        std::size_t h = reinterpret_cast<std::uintptr_t>(k.program);
        for (std::size_t v : {std::size_t(k.texture), std::size_t(k.alphaTexture), std::size_t(k.blendSrc),
                              std::size_t(k.blendDst), std::size_t(k.serverState), std::size_t(k.split),
                              std::size_t(k.exact)})
            h = h * 1000003u ^ v;
        h ^= h >> 29;  // the table keeps the low bits
        h *= 0x9E3779B97F4A7C15u;
        return h ^ (h >> 32);
    }
};

// The last run of each state: open addressing, emptied by a new generation,
// so a steady flow of frames allocates nothing.
class LatestRuns {
public:
    // The run, or SIZE_MAX.
    std::size_t find(const RunKey& key) const {
        if (slots_.empty()) return SIZE_MAX;
        for (std::size_t i = RunKeyHash()(key) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (s.generation != generation_) return SIZE_MAX;
            if (s.key == key) return s.run;
        }
    }
    void set(const RunKey& key, std::size_t run) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        for (std::size_t i = RunKeyHash()(key) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& s = slots_[i];
            if (s.generation != generation_) {
                s = Slot{key, run, generation_};
                ++count_;
                return;
            }
            if (s.key == key) {
                s.run = run;
                return;
            }
        }
    }
    void clear() {
        count_ = 0;
        if (++generation_ == 0) {  // wrapped: old stamps could look current
            for (Slot& s : slots_) s.generation = 0;
            generation_ = 1;
        }
    }

private:
    struct Slot {
        RunKey key;
        std::size_t run;
        std::uint32_t generation;
    };
    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{RunKey{}, 0, 0});
        const std::uint32_t current = generation_;
        generation_ = 1;
        count_ = 0;
        for (Slot& s : slots_) s.generation = 0;
        for (const Slot& s : old)
            if (s.generation == current) set(s.key, s.run);
    }

    std::vector<Slot> slots_;  // a power of two long
    std::size_t count_ = 0;
    std::uint32_t generation_ = 1;
};

struct Run {
    RunKey key;
    std::vector<V3F_C4B_T2F> vertices;  // four per quad: tl, bl, tr, br
};

struct Batch {
    int enabled = -1;  // -1: the setting is not read yet
    bool flushing = false;
    Mat4 projection;
    // runs[0, used) are pending, in drawing order; the rest keep their
    // storage for later flushes.
    std::vector<Run> runs;
    std::size_t used = 0;
    LatestRuns latest;
    // Runs below this may not be joined: they were queued before the grid
    // started, or a quad with no place on the screen was queued after them.
    std::size_t floor = 0;
    // Where the quads are, from the first reorderable quad of the batch on.
    bool tracking = false;
    OverlapGrid grid;
    std::vector<V3F_C4B_T2F> upload;
    std::vector<GLushort> stripIndices;  // per quad: 0 1 2, 1 3 2
    std::vector<GLushort> listIndices;   // per quad: 0 1 2, 1 2 3
    GLuint buffer = 0;
    std::uint64_t drawCalls = 0;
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

// Indices of `quads` quads in the split's corner order.
const GLushort* indicesFor(QuadSplit split, std::size_t quads) {
    Batch& b = batch();
    std::vector<GLushort>& indices = split == QuadSplit::List ? b.listIndices : b.stripIndices;
    std::size_t have = indices.size() / 6;
    if (have < quads) {
        indices.reserve(quads * 6);
        for (; have < quads; ++have) {
            const GLushort v = static_cast<GLushort>(have * 4);
            const GLushort last[2][3] = {{GLushort(v + 1), GLushort(v + 3), GLushort(v + 2)},
                                         {GLushort(v + 1), GLushort(v + 2), GLushort(v + 3)}};
            const GLushort tri[6] = {v, GLushort(v + 1), GLushort(v + 2), last[split == QuadSplit::List][0],
                                     last[split == QuadSplit::List][1], last[split == QuadSplit::List][2]};
            indices.insert(indices.end(), tri, tri + 6);
        }
    }
    return indices.data();
}

const Mat4& identity() {
    static const Mat4 m = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    return m;
}

const Mat4& stackTop(std::uint32_t mode) {
    const mat4_stack* s = matrixStackPeek(mode);
    return s && s->top ? *s->top : identity();
}

// Corners times m. For a model-view-projection with no rotation or skew
// (m[1] = m[4] = 0) and z = 0 every product that is not exactly zero meets
// one other term, the translation, last: the shader's matrix product rounds
// the same way, fused or not.
void transformed(const Mat4& m, const V3F_C4B_T2F& in, V3F_C4B_T2F* out) {
    const float* a = m.mat;
    const float x = in.vertices.x, y = in.vertices.y, z = in.vertices.z;
    out->vertices.x = a[0] * x + a[4] * y + a[8] * z + a[12];
    out->vertices.y = a[1] * x + a[5] * y + a[9] * z + a[13];
    out->vertices.z = a[2] * x + a[6] * y + a[10] * z + a[14];
    out->colors = in.colors;
    out->texCoords = in.texCoords;
}

RunKey keyOf(const QuadState& s) {
    return RunKey{s.program, s.texture, s.alphaTexture, s.blendSrc, s.blendDst, s.serverState, s.split, s.exact};
}

std::size_t newRun(const RunKey& key) {
    Batch& b = batch();
    if (b.used == b.runs.size()) b.runs.emplace_back();
    Run& run = b.runs[b.used];
    run.key = key;
    run.vertices.clear();
    b.latest.set(key, b.used);
    return b.used++;
}

// The attribute arrays at a byte offset into the bound array buffer.
void pointBufferArrays(std::size_t byteOffset) {
    constexpr GLsizei stride = sizeof(V3F_C4B_T2F);
    auto at = [byteOffset](std::size_t field) {
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(byteOffset + field));
    };
    glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(V3F_C4B_T2F, vertices)));
    glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(V3F_C4B_T2F, texCoords)));
    glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(V3F_C4B_T2F, colors)));
}

// Uploads the vertices into the batch's array buffer, which stays bound.
void uploadVertices(const std::vector<V3F_C4B_T2F>& vertices) {
    Batch& b = batch();
    if (!b.buffer) glGenBuffers(1, &b.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(V3F_C4B_T2F)), vertices.data(),
                 GL_STREAM_DRAW);
}

// Draws `quads` quads of the uploaded buffer from quad `first` on.
void drawRun(const RunKey& key, const Mat4& mvp, std::size_t first, std::size_t quads) {
    glStateEnable(key.serverState);
    key.program->use();
    key.program->setUniformLocationWithMatrix4fv(key.program->getUniformLocation(GLProgram::kUniformMVPMatrixIndex),
                                                 mvp.mat, 1);
    glStateBlendFunc(key.blendSrc, key.blendDst);
    if (key.alphaTexture)
        glStateBindTexturePair(key.texture, key.alphaTexture);
    else
        glStateBindTexture2DN(0, key.texture);
    glStateEnableVertexAttribs(kVertexAttribFlag_PosColorTex);
    const GLushort* indices = indicesFor(key.split, quads < kQuadsPerDraw ? quads : kQuadsPerDraw);
    for (std::size_t done = 0; done < quads; done += kQuadsPerDraw) {
        const std::size_t n = quads - done < kQuadsPerDraw ? quads - done : kQuadsPerDraw;
        pointBufferArrays((first + done) * 4 * sizeof(V3F_C4B_T2F));
        glCalls().drawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT, indices);
        ++batch().drawCalls;
    }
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

bool spriteBatchAddQuads(const QuadState& state, const V3F_C4B_T2F_Quad* quads, std::size_t count) {
    if (!state.program || !spriteBatchingEnabled()) return false;
    Batch& b = batch();
    const Mat4& modelView = stackTop(MATRIX_MODELVIEW);
    const float* m = modelView.mat;
    // A projective model-view would need the w of every corner.
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) return false;
    const Mat4& projection = stackTop(MATRIX_PROJECTION);
    // Exact quads: model-view-projection as setUniformsForBuiltins makes it.
    Mat4 mvp;
    if (state.exact) {
        mat4Multiply(&mvp, &projection, &modelView);
        const float* c = mvp.mat;
        if (c[1] != 0.0f || c[4] != 0.0f || c[3] != 0.0f || c[7] != 0.0f || c[11] != 0.0f || c[15] != 1.0f)
            return false;
    }
    if (b.used && std::memcmp(projection.mat, b.projection.mat, sizeof projection.mat) != 0) flushSpriteBatch();
    if (!b.used) b.projection = projection;
    if (state.reorder && !b.tracking) {
        // The viewport the pending quads will be drawn in (changing it
        // flushes the batch).
        GLint viewport[4];
        currentViewport(viewport);
        b.grid.begin(viewport);
        b.tracking = true;
        b.floor = b.used;
    }
    const Mat4& toBatch = state.exact ? mvp : modelView;
    const Mat4& toClip = state.exact ? identity() : b.projection;
    const RunKey key = keyOf(state);
    std::size_t candidate = b.latest.find(key);
    bool lastIsOurs = candidate != SIZE_MAX && candidate + 1 == b.used;
    for (std::size_t q = 0; q < count; ++q) {
        V3F_C4B_T2F corners[4];
        transformed(toBatch, quads[q].tl, corners);
        transformed(toBatch, quads[q].bl, corners + 1);
        transformed(toBatch, quads[q].tr, corners + 2);
        transformed(toBatch, quads[q].br, corners + 3);
        OverlapGrid::Pixels pixels;
        const bool placed = b.tracking && b.grid.locate(corners, toClip, &pixels);
        std::size_t run;
        if (lastIsOurs) {
            run = candidate;  // the last draw: in order whatever it overlaps
        } else if (state.reorder && placed && candidate != SIZE_MAX && candidate >= b.floor &&
                   !b.grid.touchedAfter(pixels, static_cast<long>(candidate))) {
            run = candidate;  // no pixel of it is drawn by a later run
        } else {
            run = candidate = newRun(key);
            lastIsOurs = true;
        }
        std::vector<V3F_C4B_T2F>& out = b.runs[run].vertices;
        out.insert(out.end(), corners, corners + 4);
        if (placed)
            b.grid.add(pixels, static_cast<long>(run));
        else if (b.tracking)
            b.floor = run;
    }
    return true;
}

bool spriteBatchAdd(GLProgram* program, GLuint texture, GLuint alphaTexture, GLenum blendSrc, GLenum blendDst,
                    unsigned serverState, const V3F_C4B_T2F_Quad& quad) {
    QuadState state;
    state.program = program;
    state.texture = texture;
    state.alphaTexture = alphaTexture;
    state.blendSrc = blendSrc;
    state.blendDst = blendDst;
    state.serverState = serverState;
    return spriteBatchAddQuads(state, &quad, 1);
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
    if (b.flushing || !b.used) return;
    b.flushing = true;
    b.upload.clear();
    for (std::size_t r = 0; r < b.used; ++r)
        b.upload.insert(b.upload.end(), b.runs[r].vertices.begin(), b.runs[r].vertices.end());
    uploadVertices(b.upload);
    std::size_t first = 0;
    for (std::size_t r = 0; r < b.used; ++r) {
        const std::size_t quads = b.runs[r].vertices.size() / 4;
        drawRun(b.runs[r].key, b.runs[r].key.exact ? identity() : b.projection, first, quads);
        first += quads;
        b.runs[r].vertices.clear();
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    b.used = 0;
    b.latest.clear();
    b.floor = 0;
    b.tracking = false;
    b.grid.clear();
    b.flushing = false;
}

void drawQuadGroups(const QuadState& state, const V3F_C4B_T2F_Quad* quads, const QuadGroup* groups,
                    std::size_t groupCount) {
    if (!state.program || !groupCount) return;
    flushSpriteBatch();
    Batch& b = batch();
    b.upload.clear();
    for (std::size_t g = 0; g < groupCount; ++g) {
        for (std::size_t q = groups[g].first; q < groups[g].first + groups[g].count; ++q) {
            const V3F_C4B_T2F corners[4] = {quads[q].tl, quads[q].bl, quads[q].tr, quads[q].br};
            b.upload.insert(b.upload.end(), corners, corners + 4);
        }
    }
    if (b.upload.empty()) return;
    uploadVertices(b.upload);
    Mat4 projection, modelView, mvp;
    matrixStackGetMatrix(MATRIX_PROJECTION, &projection);
    matrixStackGetMatrix(MATRIX_MODELVIEW, &modelView);
    mat4Multiply(&mvp, &projection, &modelView);
    RunKey key = keyOf(state);
    key.exact = false;
    std::size_t first = 0;
    for (std::size_t g = 0; g < groupCount; ++g) {
        key.texture = groups[g].texture;
        drawRun(key, mvp, first, groups[g].count);
        first += groups[g].count;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

std::uint64_t spriteBatchDrawCalls() { return batch().drawCalls; }

void spriteBatchReleaseGL() {
    Batch& b = batch();
    if (b.buffer) glDeleteBuffers(1, &b.buffer);
    b.buffer = 0;
}

}  // namespace engine
