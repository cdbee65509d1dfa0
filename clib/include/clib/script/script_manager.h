#pragma once
// Lists of script function names, registered by the scripts, that the
// program calls by plain global name: the per-frame functions once a frame
// with the frame time, the creation functions on request.
#include <cstdint>
#include <string>
#include <vector>

#include "clib/object/object.h"

namespace clib {

class script_engine_manager;

// Fixed underlying type: scripts pass any number, and every value is valid.
enum SCRIPT_FUNCTION_TYPE : std::int32_t {
    FUNCTION_UPDATE = 0,    // per-frame list (also every value outside 0..3)
    FUNCTION_ONCREATE = 1,  // creation list, called by create_script
    FUNCTION_ONEXIT = 2,    // kept only
    FUNCTION_EVENT = 3,     // kept only
};

// The singleton boost::serialization::singleton<clib::script_manager>. Main
// thread only. Additions and removals are queued and applied at the start of
// the next update or create_script.
class script_manager {
public:
    // One queued request.
    class temp_struct : public object {
    public:
        temp_struct(SCRIPT_FUNCTION_TYPE t, const char* n) : type(t), name(n) {}
        SCRIPT_FUNCTION_TYPE type;
        std::string name;
    };

    script_manager();
    virtual ~script_manager();
    script_manager(const script_manager&) = delete;
    script_manager& operator=(const script_manager&) = delete;

    static script_manager& get_instance();

    // Queue an addition / a removal; a null name is ignored. Both return 1.
    int add_script(SCRIPT_FUNCTION_TYPE type, const char* name);
    int remove_script(SCRIPT_FUNCTION_TYPE type, const char* name);
    // Applies the queues, then calls every per-frame function with dt
    // (seconds). The list is walked over a copy taken before the first call,
    // so a function may change the lists (even apply them) while it runs.
    int update(float dt);
    // Applies the queues, then calls every creation function without
    // arguments (again on every call). Returns 1.
    int create_script();
    // 0 (and no change) for null, else 1.
    int set_engine_name(const char* name);
    const std::string& get_engine_name() const { return engine_name_; }

    // The list a type selects (any value outside 0..3 selects the per-frame list).
    const std::vector<std::string>& get_list(SCRIPT_FUNCTION_TYPE type) const;
    // Drops every queued request and every list (shutdown, and tests).
    void clear();

private:
    std::vector<std::string>& list_for(SCRIPT_FUNCTION_TYPE type);
    void apply_queues();
    void call_all(const std::vector<std::string>& names, bool with_dt, float dt);

    std::vector<temp_struct*> pending_add_;
    std::vector<temp_struct*> pending_remove_;
    std::string engine_name_;
    std::vector<std::string> update_list_;
    std::vector<std::string> exit_list_;
    std::vector<std::string> create_list_;
    std::vector<std::string> event_list_;
    script_engine_manager* engines_;
};

}  // namespace clib
