#pragma once
// Ordered array of retained engine objects.
#include <cstdint>

#include "engine/base/object.h"
#include "engine/containers/carray.h"

namespace engine {

class Array : public Object {
public:
    static constexpr unsigned npos = 0xFFFFFFFFu;

    // Not autoreleased: the caller owns the one reference.
    Array();
    explicit Array(unsigned capacity);
    ~Array() override;

    // Autoreleased factories; a capacity of 0 becomes 1.
    static Array* create();
    static Array* createWithCapacity(unsigned capacity);

    // Releases what is held and starts again empty with capacity 1.
    bool init();
    bool initWithCapacity(unsigned capacity);

    unsigned count() const { return data->num; }
    unsigned capacity() const { return data->max + data->front; }
    Object* objectAtIndex(unsigned index) const;
    // Null when empty.
    Object* lastObject() const;
    // Index of the first occurrence (pointer comparison), or npos.
    unsigned indexOfObject(const Object* object) const;
    bool containsObject(const Object* object) const;

    void addObject(Object* object);
    // Inserts before the index; an index equal to the count appends.
    void insertObject(Object* object, unsigned index);
    // Removes the first occurrence; nothing when absent.
    void removeObject(Object* object, bool bReleaseObj = true);
    void removeObjectAtIndex(unsigned index, bool bReleaseObj = true);
    void removeLastObject(bool bReleaseObj = true);
    // Releases every element, last first.
    void removeAllObjects();

    // A new array (one reference, not autoreleased) holding a copy of each element.
    Object* copyWithZone(Zone* pZone) override;

    // Iteration over the slots, first to last.
    Object** begin() const { return data->arr; }
    Object** end() const { return data->arr + data->num; }

    ObjectArray* data;
};

}  // namespace engine
