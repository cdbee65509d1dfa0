#pragma once
// Autorelease pools and their stack. The director pushes the first pool at
// start-up and pops it once a frame after drawing: every object handed to
// the pool loses the pool's reference, and those nobody retained are deleted.
#include "engine/base/object.h"

namespace engine {

class Array;

class AutoreleasePool : public Object {
public:
    AutoreleasePool();
    ~AutoreleasePool() override;

    // Takes over the reference the caller gives up (the object's count must
    // be above 1 once the pool holds it).
    void addObject(Object* pObject);
    // Removes the first occurrence without releasing it.
    void removeObject(Object* pObject);
    // Removes every occurrence without releasing; true when one was found.
    bool removeAllOccurrences(Object* pObject);
    // Releases every member, last added first.
    void clear();
    unsigned count() const;
    bool containsObject(Object* pObject) const;

private:
    Array* m_pManagedObjectArray;
};

class PoolManager {
public:
    static PoolManager* sharedPoolManager();
    // Deletes the shared manager (clearing every pool) and forgets it.
    static void purgePoolManager();

    PoolManager();
    ~PoolManager();
    PoolManager(const PoolManager&) = delete;
    PoolManager& operator=(const PoolManager&) = delete;

    // Clears every pool on the stack, first to last.
    void finalize();
    // Creates a pool and makes it current.
    void push();
    // Clears the current pool; with two or more pools the top one goes and
    // the one below becomes current. Nothing without a current pool.
    void pop();
    // Removes the object from the pool that holds it, without releasing.
    void removeObject(Object* pObject);
    // Adds the object to the current pool (pushing one when there is none).
    void addObject(Object* pObject);
    AutoreleasePool* getCurReleasePool();
    // Number of pools on the stack.
    unsigned poolCount() const;

private:
    Array* m_pReleasePoolStack;
    AutoreleasePool* m_pCurReleasePool;
};

}  // namespace engine
