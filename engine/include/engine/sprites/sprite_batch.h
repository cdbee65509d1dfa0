#pragma once
// Sprite batching: consecutive sprite quads that share program, texture(s),
// blend function and projection are collected with their corners already in
// world space (the current model-view applied on the CPU) and go out as one
// indexed draw with a projection-only matrix. Quads queued as reorderable
// (UI text) may also join an earlier draw of their state when they share no
// pixel with anything queued since: drawing order only matters where quads
// overlap. A flush uploads every pending vertex to GL in one buffer.
//
// The rule the batch stands on: it is drawn before anything else reaches GL
// that could change what its pending quads draw. The GL state cache, the
// programs' uniform uploads, the primitives, the viewport and scissor
// setters (the UI's clips included), texture deletion, the end of the
// outermost Node::visit and the director's present all flush it. Code that
// calls GL itself to draw, to change state the cache does not track, or to
// read pixels back calls flushSpriteBatch() first. Reordering UI text relies
// on it too: the overlap test sees only the quads in the batch, so a draw
// that reached GL between two labels without a flush would not keep the
// second label from joining the first one's draw.
//
// Two known GL calls reach GL with quads pending, and are right as they are:
// - Glyph uploads (glTexSubImage2D into a UI font atlas). An upload only
//   writes cells that no glyph used before: the atlas only ever appends,
//   with a pixel between cells, nearest filtering keeps every quad in its
//   own cell, and the atlas is emptied only by deleting its texture, which
//   flushes.
// - glLineWidth (UI lines and the text box caret). The batch draws
//   triangles only, which the width does not touch; the lines themselves go
//   through the primitives, which flush first.
// Any other call added with quads pending must be shown to be as harmless,
// or flush first. Main thread only.
#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>

namespace engine {

class GLProgram;
struct V3F_C4B_T2F;
struct V3F_C4B_T2F_Quad;

// How a quad's corners (top-left, bottom-left, top-right, bottom-right) make
// its two triangles.
enum class QuadSplit : unsigned char {
    Strip,  // (tl, bl, tr), (bl, br, tr): the halves of a sprite's strip
    List,   // (tl, bl, tr), (bl, tr, br): UI text
};

// What a run of quads is drawn with.
struct QuadState {
    GLProgram* program = nullptr;
    GLuint texture = 0;
    GLuint alphaTexture = 0;  // 0: one texture
    GLenum blendSrc = GL_ONE;
    GLenum blendDst = GL_ONE_MINUS_SRC_ALPHA;
    unsigned serverState = 0;
    QuadSplit split = QuadSplit::Strip;
    // The quads may be drawn before quads queued earlier that they do not
    // overlap on the screen, in an earlier draw of the same state.
    bool reorder = false;
    // Corners (with z 0) go to clip space on the CPU with the very
    // operations the vertex shader would apply to them, and are drawn with an
    // identity matrix: the same pixels as drawing them alone under the
    // current matrices. Only without rotation, skew or perspective in the
    // model-view-projection; the batch refuses the quads otherwise.
    bool exact = false;
};

// On by default; GAMECLIENT_SPRITE_BATCH=off (read on first use) turns it
// off. Turning it off draws what is pending first.
bool spriteBatchingEnabled();
void setSpriteBatching(bool enabled);

// Queues the quad (in the node's own space) under the current model-view.
// False when the quad cannot be batched (batching off, or a model-view that
// is not affine): the caller draws it itself, after flushSpriteBatch().
bool spriteBatchAdd(GLProgram* program, GLuint texture, GLuint alphaTexture, GLenum blendSrc, GLenum blendDst,
                    unsigned serverState, const V3F_C4B_T2F_Quad& quad);

// Queues quads (in the node's own space, in drawing order) under the current
// model-view; false, with nothing queued, as spriteBatchAdd (and for exact
// quads under a turning model-view).
bool spriteBatchAddQuads(const QuadState& state, const V3F_C4B_T2F_Quad* quads, std::size_t count);

// Consecutive quads of one texture.
struct QuadGroup {
    GLuint texture = 0;
    std::size_t first = 0;
    std::size_t count = 0;
};

// Draws groups of quads at once under the current model-view and
// projection, after what is pending, with one upload of their vertices (for
// quads the batch refuses). The state's texture is each group's.
void drawQuadGroups(const QuadState& state, const V3F_C4B_T2F_Quad* quads, const QuadGroup* groups,
                    std::size_t groupCount);

// Draws what is pending; nothing happens when the batch is empty.
void flushSpriteBatch();

// Draw calls the batch and drawQuadGroups have sent to GL so far
// (measurements).
std::uint64_t spriteBatchDrawCalls();

// Forgets the batch's GL buffer (deleting it when it still exists): called
// when the GL context goes or the state cache is invalidated.
void spriteBatchReleaseGL();

// Points the position, texture-coordinate and colour arrays at consecutive
// quad vertices (client memory).
void pointQuadVertexArrays(const V3F_C4B_T2F* vertices);

}  // namespace engine
