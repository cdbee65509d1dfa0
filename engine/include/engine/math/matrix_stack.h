#pragma once
// The GL-style matrix stacks: model-view, projection and texture, each a
// growable array of matrices whose last entry is the current matrix.
// Main thread only: the stacks are process-wide and unsynchronised.
#include <cstdint>

#include "engine/math/matrix.h"

namespace engine {

struct mat4_stack {
    std::int32_t capacity;    // matrices the array holds
    std::int32_t item_count;  // matrices in use
    Mat4* top;                // last used matrix; null when empty or released
    Mat4* stack;              // the array (system heap)
};

// Capacity 30, empty.
void mat4_stack_initialize(mat4_stack* stack);
// Copies the matrix onto the stack, growing it by 50 entries once it is full.
void mat4_stack_push(mat4_stack* stack, const Mat4* item);
// Popping an empty stack is a contract violation.
void mat4_stack_pop(mat4_stack* stack);
void mat4_stack_release(mat4_stack* stack);

// Matrix modes: the values of the GL matrix-mode enumerators.
enum : std::uint32_t {
    MATRIX_MODELVIEW = 0x1700,
    MATRIX_PROJECTION = 0x1701,
    MATRIX_TEXTURE = 0x1702,
};

// The first use builds the three stacks, each holding one identity, with
// model-view current; after matrixStackFreeAll the next use builds them again.
void matrixStackMatrixMode(std::uint32_t mode);  // another mode is a contract violation
void matrixStackPushMatrix();                    // pushes a copy of the current top
void matrixStackPopMatrix();
void matrixStackLoadIdentity();
void matrixStackMultMatrix(const Mat4* matrix);  // top = top x matrix
void matrixStackTranslatef(float x, float y, float z);
void matrixStackScalef(float x, float y, float z);
// Copies the top of the named stack (the current mode does not change); an
// unknown mode leaves out untouched.
void matrixStackGetMatrix(std::uint32_t mode, Mat4* out);
void matrixStackFreeAll();

// Read-only view of one of the three stacks (tests and diagnostics); null for
// an unknown mode or before the first use.
const mat4_stack* matrixStackPeek(std::uint32_t mode);

}  // namespace engine
