#pragma once
// Growable C-level arrays under engine::Array, in pooled memory.
// An ObjectArray retains what it holds; a ValueArray holds plain pointers
// and never touches reference counts. Capacity doubles and never shrinks.
//
// Removing from an ObjectArray moves whichever side of the removed slot is
// shorter: removing the first elements one after another (a parent
// dropping its children front first) moves nothing and leaves free slots
// in front of arr, which the next growth or emptying takes back.
#include <cstdint>

namespace engine {

class Object;

struct ObjectArray {
    std::uint32_t num;  // elements in use
    std::uint32_t max;  // slots from arr on, never 0
    Object** arr;       // first element; `front` free slots lie before it
    std::uint32_t front;
};

struct ValueArray {
    std::uint32_t num;
    std::uint32_t max;
    void** arr;
};

// Capacity 0 becomes 1; the slots are zero-filled.
ObjectArray* objectArrayNew(std::uint32_t capacity);
// Releases every element, frees the array and sets the pointer to null.
void objectArrayFree(ObjectArray*& arr);
void objectArrayDoubleCapacity(ObjectArray* arr);
void objectArrayEnsureExtraCapacity(ObjectArray* arr, std::uint32_t extra);
// Appends and retains; the caller has made room.
void objectArrayAppendObject(ObjectArray* arr, Object* object);
void objectArrayAppendObjectWithResize(ObjectArray* arr, Object* object);
// Inserts before index (index == num appends) and retains.
void objectArrayInsertObjectAtIndex(ObjectArray* arr, Object* object, std::uint32_t index);
void objectArrayRemoveObjectAtIndex(ObjectArray* arr, std::uint32_t index, bool bReleaseObj = true);
// Removes the first element equal to the pointer; nothing when absent.
void objectArrayRemoveObject(ObjectArray* arr, Object* object, bool bReleaseObj = true);
// Releases every element, last first.
void objectArrayRemoveAllObjects(ObjectArray* arr);
// Index of the first element equal to the pointer, or UINT32_MAX.
std::uint32_t objectArrayGetIndexOfObject(const ObjectArray* arr, const Object* object);
bool objectArrayContainsObject(const ObjectArray* arr, const Object* object);

// Capacity 0 becomes 1; the slots are not zero-filled.
ValueArray* valueArrayNew(std::uint32_t capacity);
void valueArrayFree(ValueArray*& arr);
void valueArrayDoubleCapacity(ValueArray* arr);
void valueArrayRemoveAllValues(ValueArray* arr);
bool valueArrayContainsValue(const ValueArray* arr, const void* value);
// Appends, then doubles when full, so a free slot is always there.
void valueArrayAppendValue(ValueArray* arr, void* value);
// Removes the first equal pointer; nothing when absent.
void valueArrayRemoveValue(ValueArray* arr, const void* value);

}  // namespace engine
