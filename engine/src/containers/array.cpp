/*
 * Wraps an ObjectArray as a reference-counted engine Object. Each method forwards to the
 * objectArray functions, which retain objects when they go in and, unless told not to, release
 * them when they come out.
 */
#include "engine/containers/array.h"

#include "engine/base/assert.h"

namespace engine {

Array::Array() : data(objectArrayNew(1)) {}

Array::Array(unsigned capacity) : data(objectArrayNew(capacity)) {}

Array::~Array() { objectArrayFree(data); }

// The new array is already in the current autorelease pool, so the caller owns no reference unless
// it retains one.
Array* Array::create() {
    Array* a = new Array(1);
    a->autorelease();
    return a;
}

Array* Array::createWithCapacity(unsigned capacity) {
    Array* a = new Array(capacity);
    a->autorelease();
    return a;
}

bool Array::init() { return initWithCapacity(1); }

// The old storage is freed first, which releases every element it held. The array then starts
// empty with the new capacity.
bool Array::initWithCapacity(unsigned capacity) {
    objectArrayFree(data);
    data = objectArrayNew(capacity);
    return true;
}

Object* Array::objectAtIndex(unsigned index) const {
    ENGINE_ASSERT(index < data->num);
    return data->arr[index];
}

Object* Array::lastObject() const { return data->num > 0 ? data->arr[data->num - 1] : nullptr; }

// Matches by pointer, not by isEqual, and returns 0xFFFFFFFF when the object is absent.
unsigned Array::indexOfObject(const Object* object) const { return objectArrayGetIndexOfObject(data, object); }

bool Array::containsObject(const Object* object) const { return objectArrayContainsObject(data, object); }

void Array::addObject(Object* object) { objectArrayAppendObjectWithResize(data, object); }

void Array::insertObject(Object* object, unsigned index) { objectArrayInsertObjectAtIndex(data, object, index); }

void Array::removeObject(Object* object, bool bReleaseObj) { objectArrayRemoveObject(data, object, bReleaseObj); }

void Array::removeObjectAtIndex(unsigned index, bool bReleaseObj) {
    objectArrayRemoveObjectAtIndex(data, index, bReleaseObj);
}

void Array::removeLastObject(bool bReleaseObj) {
    ENGINE_ASSERT(data->num > 0);
    objectArrayRemoveObjectAtIndex(data, data->num - 1, bReleaseObj);
}

void Array::removeAllObjects() { objectArrayRemoveAllObjects(data); }

Object* Array::copyWithZone(Zone* pZone) {
    ENGINE_ASSERT(pZone == nullptr);
    // Each element is copied. The array is sized to the element count up front, so the appends
    // below never double its capacity.
    Array* copy = new Array(data->num > 0 ? data->num : 1);
    for (std::uint32_t i = 0; i < data->num; ++i) {
        Object* element = data->arr[i]->copy();
        copy->addObject(element);
        element->release();  // the new array holds the only reference
    }
    return copy;
}

}  // namespace engine
