/*
 * Keeps three growable stacks of 4x4 matrices, for modelview, projection and texture, in one
 * file-level state, with a current stack chosen by matrixStackMatrixMode. Most entry points call
 * lazyInitialize first, which allocates the stacks and pushes an identity onto each, so every
 * stack starts with a top. After matrixStackFreeAll, the next such call sets the stacks up again.
 * Push duplicates the current top, and mult, translate and scale replace the top with the top
 * times the given matrix. matrixStackPopMatrix and matrixStackPeek do not initialize.
 */
#include "engine/math/matrix_stack.h"

#include <cstdlib>
#include <cstring>

#include "math/contract.h"

namespace engine {

namespace {

// Stacks start with room for 30 matrices and grow by 50 each time they fill.
constexpr std::int32_t initial_capacity = 30;
constexpr std::int32_t capacity_step = 50;

Mat4* allocateMatrices(std::int32_t count) {
    void* p = std::malloc(sizeof(Mat4) * static_cast<std::size_t>(count));
    // A failed malloc fails the contract instead of returning null to callers.
    ENGINE_CONTRACT(p != nullptr, "stack allocation", "mat4_stack");
    return static_cast<Mat4*>(p);
}

struct MatrixState {
    mat4_stack modelview{};
    mat4_stack projection{};
    mat4_stack texture{};
    mat4_stack* current = nullptr;
    bool initialized = false;
};

MatrixState state;

void lazyInitialize() {
    if (state.initialized) return;
    Mat4 identity;
    mat4Identity(&identity);
    mat4_stack_initialize(&state.modelview);
    mat4_stack_initialize(&state.projection);
    mat4_stack_initialize(&state.texture);
    state.current = &state.modelview;
    state.initialized = true;
    mat4_stack_push(&state.modelview, &identity);
    mat4_stack_push(&state.projection, &identity);
    mat4_stack_push(&state.texture, &identity);
}

mat4_stack* stackForMode(std::uint32_t mode) {
    switch (mode) {
        case MATRIX_MODELVIEW: return &state.modelview;
        case MATRIX_PROJECTION: return &state.projection;
        case MATRIX_TEXTURE: return &state.texture;
        default: return nullptr;
    }
}

}  // namespace

void mat4_stack_initialize(mat4_stack* stack) {
    stack->stack = allocateMatrices(initial_capacity);
    stack->top = nullptr;
    stack->item_count = 0;
    stack->capacity = initial_capacity;
}

void mat4_stack_push(mat4_stack* stack, const Mat4* item) {
    // The item is copied into the slot past the last entry. Pushing the current top is allowed
    // because that slot is never the top itself.
    stack->top = &stack->stack[stack->item_count];
    mat4Assign(stack->top, item);
    stack->item_count++;
    // Growth happens as soon as the count reaches capacity, e.g. the 30th push grows the array
    // from 30 to 80, so the next slot always exists.
    if (stack->item_count >= stack->capacity) {
        // Grow before the next push needs the room; the old entries move along.
        const std::int32_t capacity = stack->capacity + capacity_step;
        Mat4* grown = allocateMatrices(capacity);
        std::memcpy(grown, stack->stack, sizeof(Mat4) * static_cast<std::size_t>(stack->item_count));
        std::free(stack->stack);
        stack->stack = grown;
        stack->capacity = capacity;
        // top is re-pointed into the new array because the old one was freed.
        stack->top = &stack->stack[stack->item_count - 1];
    }
}

void mat4_stack_pop(mat4_stack* stack) {
    ENGINE_CONTRACT(stack->item_count, "stack->item_count && \"Cannot pop an empty stack\"", "mat4_stack_pop");
    stack->item_count--;
    // An emptied stack has no top rather than a pointer before its array.
    stack->top = stack->item_count > 0 ? &stack->stack[stack->item_count - 1] : nullptr;
}

void mat4_stack_release(mat4_stack* stack) {
    std::free(stack->stack);
    stack->stack = nullptr;
    stack->top = nullptr;
    stack->capacity = 0;
    stack->item_count = 0;
}

void matrixStackMatrixMode(std::uint32_t mode) {
    lazyInitialize();
    mat4_stack* s = stackForMode(mode);
    ENGINE_CONTRACT(s != nullptr, "0 && \"Invalid matrix mode specified\"", "matrixStackMatrixMode");
    state.current = s;
}

void matrixStackPushMatrix() {
    lazyInitialize();
    // The current top is duplicated, so later changes affect only the copy until the matching pop.
    mat4_stack_push(state.current, state.current->top);
}

void matrixStackPopMatrix() {
    ENGINE_CONTRACT(state.initialized, "initialized && \"Cannot Pop empty matrix stack\"", "matrixStackPopMatrix");
    mat4_stack_pop(state.current);
}

void matrixStackLoadIdentity() {
    lazyInitialize();
    mat4Identity(state.current->top);
}

void matrixStackMultMatrix(const Mat4* matrix) {
    lazyInitialize();
    // Multiplies in place, top = top * matrix, which mat4Multiply allows since out may alias m1.
    mat4Multiply(state.current->top, state.current->top, matrix);
}

// Translate and scale set the state up on first use as the other operations
// do, rather than following a null current stack.
void matrixStackTranslatef(float x, float y, float z) {
    lazyInitialize();
    Mat4 translation;
    mat4Translation(&translation, x, y, z);
    mat4Multiply(state.current->top, state.current->top, &translation);
}

void matrixStackScalef(float x, float y, float z) {
    lazyInitialize();
    Mat4 scaling;
    mat4Scaling(&scaling, x, y, z);
    mat4Multiply(state.current->top, state.current->top, &scaling);
}

void matrixStackGetMatrix(std::uint32_t mode, Mat4* out) {
    lazyInitialize();
    const mat4_stack* s = stackForMode(mode);
    // An unknown mode or an empty stack leaves out unchanged.
    if (s == nullptr || s->top == nullptr) return;
    mat4Assign(out, s->top);
}

// Afterwards current is null and popping fails the contract until a lazily initializing call runs.
void matrixStackFreeAll() {
    state.initialized = false;
    state.current = nullptr;
    mat4_stack_release(&state.modelview);
    mat4_stack_release(&state.projection);
    mat4_stack_release(&state.texture);
}

const mat4_stack* matrixStackPeek(std::uint32_t mode) {
    // Returns null before the first initialization rather than initializing.
    if (!state.initialized) return nullptr;
    return stackForMode(mode);
}

}  // namespace engine
