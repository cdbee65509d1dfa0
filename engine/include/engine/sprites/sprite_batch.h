#pragma once
// Sprite batching: consecutive sprite quads that share program, texture(s),
// blend function and projection are collected with their corners already in
// world space (the current model-view applied on the CPU) and go out as one
// indexed draw with a projection-only matrix.
//
// The batch is drawn before anything else reaches GL: the GL state cache, the
// programs' uniform uploads, the primitives, the viewport and scissor
// setters, the end of the outermost Node::visit and the director's present
// all flush it. Code that calls GL itself to draw, to change state the cache
// does not track, or to read pixels back calls flushSpriteBatch() first.
// Main thread only.
#include <GLES2/gl2.h>

namespace engine {

class GLProgram;
struct V3F_C4B_T2F;
struct V3F_C4B_T2F_Quad;

// On by default; GAMECLIENT_SPRITE_BATCH=off (read on first use) turns it
// off. Turning it off draws what is pending first.
bool spriteBatchingEnabled();
void setSpriteBatching(bool enabled);

// Queues the quad (in the node's own space) under the current model-view.
// False when the quad cannot be batched (batching off, or a model-view that
// is not affine): the caller draws it itself, after flushSpriteBatch().
bool spriteBatchAdd(GLProgram* program, GLuint texture, GLuint alphaTexture, GLenum blendSrc, GLenum blendDst,
                    unsigned serverState, const V3F_C4B_T2F_Quad& quad);

// Draws what is pending; nothing happens when the batch is empty.
void flushSpriteBatch();

// Points the position, texture-coordinate and colour arrays at consecutive
// quad vertices (client memory).
void pointQuadVertexArrays(const V3F_C4B_T2F* vertices);

}  // namespace engine
