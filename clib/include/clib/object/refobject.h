#pragma once
// Thread-safe reference counting on top of clib::object. Born with one
// reference (the creator's); destroyed on whichever thread drops the last.
#include <atomic>
#include <cstdint>

#include "clib/object/object.h"

namespace clib {

class refobject : public virtual object {
public:
    refobject() : count_(1) {}
    refobject(const refobject&) : object(), count_(1) {}
    refobject& operator=(const refobject&) { return *this; }
    ~refobject() override = default;

    virtual refobject* get_this() { return this; }
    virtual void add_ref();
    virtual void del_ref();

    std::int32_t get_ref_count() const { return count_.load(std::memory_order_acquire); }

private:
    std::atomic<std::int32_t> count_;
};

// Holds one reference and drops it when it goes; copying takes another.
template <class T>
class ref_ptr {
public:
    ref_ptr() = default;
    // Adopts the reference the caller already holds.
    static ref_ptr adopt(T* p) { ref_ptr r; r.p_ = p; return r; }
    // Takes a new reference.
    static ref_ptr share(T* p) { if (p) p->add_ref(); return adopt(p); }

    ref_ptr(const ref_ptr& o) : p_(o.p_) { if (p_) p_->add_ref(); }
    ref_ptr(ref_ptr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ref_ptr& operator=(ref_ptr o) noexcept { std::swap(p_, o.p_); return *this; }
    ~ref_ptr() { if (p_) p_->del_ref(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* release() { T* p = p_; p_ = nullptr; return p; }
    void reset() { if (p_) p_->del_ref(); p_ = nullptr; }

private:
    T* p_ = nullptr;
};

// The self-hold: a method that calls out (a script callback, a listener, a
// completion handler) may have the object's last other reference dropped
// while it runs. It starts with `auto self = clib::keep_alive(this);`, so
// the object lives until the method returns and may still touch its members
// after the call.
template <class T>
ref_ptr<T> keep_alive(T* self) {
    return ref_ptr<T>::share(self);
}

}  // namespace clib
