/*
 * Provides pool-allocated growable pointer arrays. ObjectArray retains what it stores and releases
 * it on removal; ValueArray holds raw pointers it does not own. An ObjectArray may keep free slots
 * in front of its elements, counted by front, so a removal near the start shifts the shorter side.
 * In that state arr points past those slots and max counts only the slots from arr onward.
 * Growing, emptying and freeing close that gap first, so the pool always sees the block's real
 * start.
 */
#include "engine/containers/carray.h"

#include <cstring>

#include "clib/memory/memory_manager.h"
#include "engine/base/assert.h"
#include "engine/base/object.h"

namespace engine {

namespace {

// Allocation size of n pointer slots (n is at most 2^31, so no overflow on 64 bits).
std::size_t slotBytes(std::uint32_t n) { return static_cast<std::size_t>(n) * sizeof(void*); }

template <class A>
A* newArray(std::uint32_t capacity) {
    // A capacity of 0 gets one slot, so doubling always has something to double.
    if (capacity == 0) capacity = 1;
    auto* a = static_cast<A*>(clib::pool().allocate(sizeof(A)));
    ENGINE_ASSERT(a != nullptr);
    a->num = 0;
    a->max = capacity;
    a->arr = static_cast<decltype(a->arr)>(clib::pool().allocate(slotBytes(capacity)));
    ENGINE_ASSERT(a->arr != nullptr);
    return a;
}

template <class A>
void doubleCapacity(A* arr) {
    ENGINE_ASSERT(arr->max <= 0x80000000u);
    std::uint32_t newMax = arr->max * 2;
    // arr is passed to reallocate, so it must be the block's start; objectArrayDoubleCapacity
    // closes any front gap before this runs.
    void* newArr = clib::pool().reallocate(arr->arr, slotBytes(newMax));
    ENGINE_ASSERT(newArr != 0);
    arr->max = newMax;
    arr->arr = static_cast<decltype(arr->arr)>(newArr);
}

// Returns the slots and the array to the pool; the caller has emptied it.
template <class A>
void freeArray(A*& arr) {
    clib::pool().free(arr->arr);
    clib::pool().free(arr);
    arr = nullptr;
}

}  // namespace

namespace {

// Moves the elements back to the start of the block, taking the free slots
// in front of them back as room at the end.
void closeFrontGap(ObjectArray* arr) {
    if (arr->front == 0) return;
    // Example: with front 2, num 3 and max 5, the three pointers move two slots down, arr returns
    // to the block start and max becomes 7.
    Object** start = arr->arr - arr->front;
    if (arr->num > 0) std::memmove(start, arr->arr, slotBytes(arr->num));
    arr->arr = start;
    arr->max += arr->front;
    arr->front = 0;
}

}  // namespace

ObjectArray* objectArrayNew(std::uint32_t capacity) {
    ObjectArray* a = newArray<ObjectArray>(capacity);
    a->front = 0;
    // Unused slots are zeroed, so they read as null.
    std::memset(a->arr, 0, slotBytes(a->max));
    return a;
}

void objectArrayFree(ObjectArray*& arr) {
    if (!arr) return;
    objectArrayRemoveAllObjects(arr);  // also closes the front gap
    freeArray(arr);
}

void objectArrayDoubleCapacity(ObjectArray* arr) {
    closeFrontGap(arr);
    doubleCapacity(arr);
}

void objectArrayEnsureExtraCapacity(ObjectArray* arr, std::uint32_t extra) {
    // Checks that num + extra cannot wrap, then doubles until the elements fit. Example: max 4,
    // num 4 and extra 1 double once, to 8.
    ENGINE_ASSERT(extra <= 0xFFFFFFFFu - arr->num);
    while (arr->max < arr->num + extra) objectArrayDoubleCapacity(arr);
}

void objectArrayAppendObject(ObjectArray* arr, Object* object) {
    ENGINE_ASSERT(object != nullptr);
    ENGINE_ASSERT(arr->num < arr->max);
    object->retain();
    arr->arr[arr->num] = object;
    arr->num++;
}

void objectArrayAppendObjectWithResize(ObjectArray* arr, Object* object) {
    objectArrayEnsureExtraCapacity(arr, 1);
    objectArrayAppendObject(arr, object);
}

void objectArrayInsertObjectAtIndex(ObjectArray* arr, Object* object, std::uint32_t index) {
    ENGINE_ASSERT(index <= arr->num);
    ENGINE_ASSERT(object != nullptr);
    objectArrayEnsureExtraCapacity(arr, 1);
    std::uint32_t remaining = arr->num - index;
    if (remaining > 0) std::memmove(&arr->arr[index + 1], &arr->arr[index], slotBytes(remaining));
    object->retain();
    arr->arr[index] = object;
    arr->num++;
}

void objectArrayRemoveObjectAtIndex(ObjectArray* arr, std::uint32_t index, bool bReleaseObj) {
    ENGINE_ASSERT(arr && arr->num > 0 && index < arr->num);
    Object* removed = arr->arr[index];
    arr->num--;
    std::uint32_t remaining = arr->num - index;
    // The array is now empty, so it returns to the block start and the whole block is usable
    // again.
    if (arr->num == 0) {
        closeFrontGap(arr);
    } else if (index < remaining) {
        // Fewer elements before the slot than after it: those move up one
        // and the array starts one slot later.
        if (index > 0) std::memmove(&arr->arr[1], &arr->arr[0], slotBytes(index));
        // Example: num 10 and index 2 give num 9 and remaining 7. Only slots 0 and 1 move up, two
        // pointers instead of seven, and arr, front and max each shift by one.
        arr->arr++;
        arr->front++;
        arr->max--;
    } else if (remaining > 0) {
        // The tail after the slot moves down one; removing the last element moves nothing.
        std::memmove(&arr->arr[index], &arr->arr[index + 1], slotBytes(remaining));
    }
    // Released after the slot is gone, so a destructor that looks at this
    // array no longer finds the object.
    if (bReleaseObj && removed) removed->release();
}

// Removes only the first occurrence; an absent object is ignored.
void objectArrayRemoveObject(ObjectArray* arr, Object* object, bool bReleaseObj) {
    std::uint32_t index = objectArrayGetIndexOfObject(arr, object);
    if (index != 0xFFFFFFFFu) objectArrayRemoveObjectAtIndex(arr, index, bReleaseObj);
}

void objectArrayRemoveAllObjects(ObjectArray* arr) {
    while (arr->num > 0) {
        // The count drops before each release, so a destructor that reads this array sees only the
        // elements still held.
        Object* last = arr->arr[--arr->num];
        if (last) last->release();
    }
    closeFrontGap(arr);
}

std::uint32_t objectArrayGetIndexOfObject(const ObjectArray* arr, const Object* object) {
    for (std::uint32_t i = 0; i < arr->num; ++i)
        if (arr->arr[i] == object) return i;
    return 0xFFFFFFFFu;
}

bool objectArrayContainsObject(const ObjectArray* arr, const Object* object) {
    return objectArrayGetIndexOfObject(arr, object) != 0xFFFFFFFFu;
}

ValueArray* valueArrayNew(std::uint32_t capacity) { return newArray<ValueArray>(capacity); }

void valueArrayFree(ValueArray*& arr) {
    if (!arr) return;
    valueArrayRemoveAllValues(arr);
    freeArray(arr);
}

// A ValueArray never has a front gap, so it doubles directly.
void valueArrayDoubleCapacity(ValueArray* arr) { doubleCapacity(arr); }

// Values are not owned, so emptying only resets the count.
void valueArrayRemoveAllValues(ValueArray* arr) { arr->num = 0; }

bool valueArrayContainsValue(const ValueArray* arr, const void* value) {
    for (std::uint32_t i = 0; i < arr->num; ++i)
        if (arr->arr[i] == value) return true;
    return false;
}

// Grows after storing, so one free slot is always left for the next append. Example: with max 4,
// the fourth append brings num to 4 and doubles max to 8.
void valueArrayAppendValue(ValueArray* arr, void* value) {
    arr->arr[arr->num] = value;
    arr->num++;
    if (arr->num >= arr->max) valueArrayDoubleCapacity(arr);
}

// Removes only the first match and shifts later values down, keeping their order.
void valueArrayRemoveValue(ValueArray* arr, const void* value) {
    for (std::uint32_t i = 0; i < arr->num; ++i) {
        if (arr->arr[i] == value) {
            arr->num--;
            std::uint32_t remaining = arr->num - i;
            if (remaining > 0) std::memmove(&arr->arr[i], &arr->arr[i + 1], slotBytes(remaining));
            return;
        }
    }
}

}  // namespace engine
