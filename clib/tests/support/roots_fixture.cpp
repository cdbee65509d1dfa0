/*
 * Points clib's global read, write and temp roots at folders inside a fresh temp_dir. The previous
 * roots, cache switch and resource locator are captured in the initializer list before anything
 * changes, so the destructor can restore them. put_write goes through clib's write-path mapping.
 */
#include "roots_fixture.h"

#include <sys/stat.h>

#include <stdexcept>

namespace test_support {

roots_scope::roots_scope(bool cache_enabled)
    : old_read_(clib::get_read_path()),
      old_write_(clib::get_write_path()),
      old_temp_(clib::get_temp_path()),
      old_enabled_(clib::file_cache_manager::get_instance().is_enabled()),
      old_locator_(clib::get_resource_locator()) {
    read_ = dir_.path() + "read/";
    write_ = dir_.path() + "write/";
    temp_ = write_ + "tmp/";
    // temp_ lies inside write_, so write_ must be made first, since mkdir makes no parents.
    for (const std::string* p : {&read_, &write_, &temp_}) {
        if (::mkdir(p->c_str(), 0755) != 0) throw std::runtime_error("cannot make " + *p);
    }
    clib::set_read_path(read_.c_str());
    clib::set_write_path(write_.c_str());
    clib::set_temp_path(temp_.c_str());
    clib::file_cache_manager& cache = clib::file_cache_manager::get_mutable_instance();
    // Cleared before the switch is set, so no location cached under the old roots survives into
    // the test.
    cache.clear();
    cache.set_enabled(cache_enabled);
}

roots_scope::~roots_scope() {
    clib::set_read_path(old_read_.c_str());
    clib::set_write_path(old_write_.c_str());
    clib::set_temp_path(old_temp_.c_str());
    clib::set_resource_locator(old_locator_);
    clib::file_cache_manager& cache = clib::file_cache_manager::get_mutable_instance();
    cache.clear();
    cache.set_enabled(old_enabled_);
}

std::string roots_scope::write_path(const std::string& name) const {
    std::string out;
    clib::get_write_file_path(name.c_str(), out);
    return out;
}

void roots_scope::put_read(const std::string& name, const std::string& bytes) const {
    dir_.write("read/" + name, bytes);
}

void roots_scope::put_write(const std::string& name, const std::string& bytes) const {
    std::string path = write_path(name);
    // The mapped path lies under write_, which is inside dir_, so removing dir_'s prefix gives the
    // relative name that temp_dir::write takes.
    dir_.write(path.substr(dir_.path().size()), bytes);
}

}  // namespace test_support
