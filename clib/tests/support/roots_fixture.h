#pragma once
// Path roots pointed at a fresh temporary folder for a test's life.
//
//   test_support::roots_scope roots;          // or derive a fixture from roots_test
//   roots.put_read("logic/e.sdt", bytes);     // a shipped file
//   roots.put_write("a.cfg", bytes);          // a file in the write path (MD5 form)
//
// The folder holds read/, write/ and write/tmp/; the read, write and temp
// roots are set to them (each ending with "/"). The location cache is emptied
// on entry and on exit, and the roots, the cache switch and the resource
// locator are restored afterwards.
#include <gtest/gtest.h>

#include <string>

#include "clib/file/paths.h"
#include "test_support.h"

namespace test_support {

class roots_scope {
public:
    explicit roots_scope(bool cache_enabled = true);
    ~roots_scope();
    roots_scope(const roots_scope&) = delete;
    roots_scope& operator=(const roots_scope&) = delete;

    const std::string& base() const { return dir_.path(); }
    const std::string& read_root() const { return read_; }
    const std::string& write_root() const { return write_; }
    const std::string& temp_root() const { return temp_; }

    // read root + name, and the name's MD5-form path in the write root.
    std::string read_path(const std::string& name) const { return read_ + name; }
    std::string write_path(const std::string& name) const;

    // Write bytes to those places, creating folders. The location cache is
    // not told (drop entries with clib::clear_file_cache when it matters).
    void put_read(const std::string& name, const std::string& bytes) const;
    void put_write(const std::string& name, const std::string& bytes) const;

private:
    temp_dir dir_;
    std::string read_, write_, temp_;
    std::string old_read_, old_write_, old_temp_;
    bool old_enabled_;
    clib::resource_locator old_locator_;
};

class roots_test : public ::testing::Test {
protected:
    roots_scope roots;
};

}  // namespace test_support
