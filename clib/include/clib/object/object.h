#pragma once
// Root of every library, engine and UI object: a process-wide id, and the
// object's own memory taken from the pooled allocator. Always a virtual base.
#include <cstddef>
#include <cstdint>

namespace clib {

class object {
public:
    object();
    object(const object&);  // a copy is a new object with its own id
    object& operator=(const object&) { return *this; }
    virtual ~object() = default;

    std::uint32_t get_id() const { return id_; }

    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    // Ids start at 1 and never take the value 0 ("no object"), also after a wrap.
    static std::uint32_t next_id();
    // Sets the id the next one follows (tests reach the wrap with it).
    static void set_last_id(std::uint32_t last);

private:
    std::uint32_t id_;
};

}  // namespace clib
