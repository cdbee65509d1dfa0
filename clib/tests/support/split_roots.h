#pragma once
// A test fixture whose read root and write root are two separate temporary
// folders, with no resource locator and an empty location cache. Afterwards
// the locator is cleared again, the cache switched off and emptied.
//
//   class Files : public test_support::split_roots_test {};
//   put_shipped("cfg/a.dat", bytes);   // a file in the read root
//   put_written("cfg/a.dat", bytes);   // the name's MD5-form file in the write root
#include <gtest/gtest.h>

#include <string>

#include "clib/file/paths.h"
#include "test_support.h"

namespace test_support {

class split_roots_test : public ::testing::Test {
protected:
    void SetUp() override {
        clib::set_read_path(read_root.path().c_str());
        clib::set_write_path(write_root.path().c_str());
        clib::set_resource_locator(nullptr);
        clib::file_cache_manager::get_mutable_instance().clear();
    }
    void TearDown() override {
        clib::set_resource_locator(nullptr);
        clib::enable_file_cache(false);
        clib::file_cache_manager::get_mutable_instance().clear();
    }

    // Where the write path keeps the name (its MD5 form).
    std::string write_path(const std::string& name) {
        std::string path;
        clib::get_write_file_path(name.c_str(), path);
        return path;
    }
    void put_written(const std::string& name, const std::string& bytes) {
        write_root.write(write_path(name).substr(write_root.path().size()), bytes);
    }
    void put_shipped(const std::string& name, const std::string& bytes) { read_root.write(name, bytes); }

    temp_dir read_root;
    temp_dir write_root;
};

}  // namespace test_support
