// gscript: running script files, and the script manager's per-frame and
// creation functions.
%module gscript
%include "binding.swg"

%{
#include "app/script_runner.h"
#include "clib/script/script_manager.h"

namespace {

bool run(const char* name) { return run_script_file(name); }

bool set_engine_name_script(const char* name) {
    return clib::script_manager::get_instance().set_engine_name(name) != 0;
}

// Any number is a kind: 1 creation, 2 and 3 kept, every other per frame.
bool add_script(int kind, const char* name) {
    if (!name) return false;
    clib::script_manager::get_instance().add_script(static_cast<clib::SCRIPT_FUNCTION_TYPE>(kind), name);
    return true;
}

bool remove_script(int kind, const char* name) {
    if (!name) return false;
    clib::script_manager::get_instance().remove_script(static_cast<clib::SCRIPT_FUNCTION_TYPE>(kind), name);
    return true;
}

bool create_script() {
    clib::script_manager::get_instance().create_script();
    return true;
}

}  // namespace
%}

bool run(const char* name);
bool set_engine_name_script(const char* name);
bool add_script(int kind, const char* name);
bool remove_script(int kind, const char* name);
bool create_script();
