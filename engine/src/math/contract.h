#pragma once
// ENGINE_CONTRACT(cond, "condition text", "operation"): like ENGINE_ASSERT,
// with the condition and operation named explicitly in the message.
#include "engine/base/assert.h"

#define ENGINE_CONTRACT(cond, text, function)                                        \
    do {                                                                             \
        if (!(cond)) ::engine::assertion_failed(text, function, __FILE__, __LINE__); \
    } while (0)
