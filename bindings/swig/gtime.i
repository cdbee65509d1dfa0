// gtime: script timers (tick and finish functions called by name).
%module gtime
%include "binding.swg"

%{
#include <cstdint>

#include "app/script_timer.h"

namespace {

unsigned int create(const char* tick, int interval, int count, const char* finish = nullptr) {
    return script_timer_manager::get_instance().create(tick, static_cast<std::uint32_t>(interval), count, finish);
}

// Ids come from scripts as any number; negative ones name no timer.
bool pause(long long id) { return script_timer_manager::get_instance().pause(static_cast<std::uint64_t>(id)); }
bool stop(long long id) { return script_timer_manager::get_instance().stop(static_cast<std::uint64_t>(id)); }
bool start(long long id) { return script_timer_manager::get_instance().start(static_cast<std::uint64_t>(id)); }

}  // namespace
%}

unsigned int create(const char* tick, int interval, int count, const char* finish = 0);
bool pause(long long id);
bool stop(long long id);
bool start(long long id);
