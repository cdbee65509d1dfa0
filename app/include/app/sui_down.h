#pragma once
// The application's UI download hook: a UI library file that a screen needs
// and the device lacks is fetched by the resource updater as a group of one
// file (priority 100) whose report functions are the marker "__sui__"; the
// update bridge hands those reports back to the UI system.
#include <cstdint>

#include "sui/core/sdown.h"

namespace sui {

class sui_down : public sdown {
public:
    // The one hook of the process, made on first use and released at exit.
    static sui_down* get_instance();

    // Asks the updater for the file: 1, or 0 for a null name.
    std::uint32_t download(const char* file) override;
};

}  // namespace sui
