#pragma once
// Contract checks of the engine: a broken invariant writes the failed
// condition with the operation and source file to stderr and ends the process.
// They stay on in every build type, as the callers rely on them stopping.

namespace engine {

[[noreturn]] void contractFailed(const char* condition, const char* function, const char* file, int line);

}  // namespace engine

// ENGINE_CONTRACT(cond, "text of the condition", "operation")
#define ENGINE_CONTRACT(cond, text, function)                                \
    do {                                                                     \
        if (!(cond)) ::engine::contractFailed(text, function, __FILE__, __LINE__); \
    } while (0)
