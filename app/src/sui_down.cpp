/*
 * One sui_down, created on first use, queues named files with the update manager at a fixed
 * priority.
 */
#include "app/sui_down.h"

#include "supdate/report.h"
#include "supdate/update_manager.h"

namespace sui {

namespace {

// Below the automatic update's 1000.
constexpr std::int32_t library_priority = 100;

struct holder {
    // The holder owns the creating reference and drops it when static objects are destroyed.
    sui_down* hook = new sui_down();
    ~holder() { hook->del_ref(); }
};

}  // namespace

sui_down* sui_down::get_instance() {
    static holder h;
    return h.hook;
}

std::uint32_t sui_down::download(const char* file) {
    // A null name queues nothing and returns 0; any other name returns 1.
    if (!file) return 0;
    supdate::update_manager::instance().add_down(file, library_priority, supdate::sui_script_marker,
                                                 supdate::sui_script_marker);
    return 1;
}

}  // namespace sui
