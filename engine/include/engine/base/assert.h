#pragma once
// Broken invariants of the engine end the process with a message that names
// the condition and the operation (always checked, also in release builds).

namespace engine {

[[noreturn]] void assertion_failed(const char* condition, const char* function, const char* file, int line);

}  // namespace engine

#define ENGINE_ASSERT(cond) \
    ((cond) ? static_cast<void>(0) : ::engine::assertion_failed(#cond, __func__, __FILE__, __LINE__))
