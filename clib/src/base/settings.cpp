#include "clib/base/settings.h"

#include <cstdlib>
#include <utility>

namespace clib {

namespace {
setting_reader& reader() {
    static setting_reader r;
    return r;
}
}  // namespace

void set_setting_reader(setting_reader r) { reader() = std::move(r); }

const char* get_setting(const char* name) {
    const setting_reader& r = reader();
    return r ? r(name) : std::getenv(name);
}

}  // namespace clib
