#pragma once
// Root of every engine object: an engine object id, a reference count without
// a lock (engine objects belong to the main thread) and autorelease.
//
// The object's memory comes from the pooled allocator through clib::object,
// its virtual base; `delete` of a counted object happens only in release().
#include <cstdint>

#include "clib/object/object.h"

namespace engine {

class Object;
class AutoreleasePool;
class PoolManager;

// Passed through the copy operations; always null in this system.
struct Zone {};

// Something that can be copied. An object that does not override
// copyWithZone cannot be copied: the default fails its assertion.
class Copying {
public:
    virtual Object* copyWithZone(Zone* pZone);
    virtual ~Copying() = default;
};

class Object : public Copying, public virtual clib::object {
public:
    Object();
    // A copy is a new object: own ids, count 1, not in any pool.
    Object(const Object& other);
    Object& operator=(const Object&) { return *this; }
    ~Object() override;

    // True when the other object is this very object.
    virtual bool isEqual(const Object* pObject) const;
    // Per-frame entry point called by the scheduler (delta time in seconds).
    virtual void update(float dt);

    void retain();
    // Drops one reference; the last one deletes the object.
    void release();
    // Hands the caller's reference to the current autorelease pool, which
    // drops it when it is drained (once a frame, after drawing).
    Object* autorelease();
    bool isSingleReference() const { return m_uReference == 1; }
    std::uint32_t retainCount() const { return m_uReference; }
    // copyWithZone with a null zone: a new object with one reference.
    Object* copy() { return copyWithZone(nullptr); }

    // Engine object id: 1 for the first engine object, counted on the main thread.
    std::uint32_t getEngineId() const { return m_uID; }
    // True while the object sits in an autorelease pool.
    bool isManaged() const { return m_bManaged; }

protected:
    std::uint32_t m_uID;
    std::uint32_t m_uReference;
    bool m_bManaged;

    friend class AutoreleasePool;
};

}  // namespace engine
