#pragma once
// A Lua state for module suites over temporary roots (read/, write/ and
// write/tmp/ of one temporary folder), with a sentinel folder beside them
// that no module call may change. The suites get these globals:
//   read_root, write_root, temp_root, sentinel    the folders, ending in "/"
//   tools_dir                 the project's tools folder (tools/sio.py)
//   sentinel_unchanged()      true while the sentinel holds what it held
//   add_sentinel_file(name, bytes) one more file in the sentinel folder, part
//                             of what it must keep holding from now on
//   put_read(name, bytes), put_write(name, bytes) files in the read path and
//                             the write path (MD5 form)
//   write_form(name)          where the start-up write root keeps the name (its
//                             MD5 form)
//   file_bytes(path)          a file's bytes, or nil when it cannot be read
//   exists(path)              whether anything (a link too) is at the path
//   make_link(target, path)   a symbolic link
//   make_dir(path)            a folder and its parents
//   run_tool(command, input)  a shell command's output and exit status
//   logged(fragment)          whether a log line so far holds the fragment
#include <gtest/gtest.h>
#include <lua.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "clib/math/md5.h"
#include "clib/script/script_engine.h"
#include "lua_suite.h"
#include "roots_fixture.h"
#include "test_support.h"

class module_host_test : public test_support::roots_test {
protected:
    void SetUp() override {
        sentinel_ = roots.base() + "sentinel/";
        std::filesystem::create_directories(sentinel_ + "sub");
        test_support::write_file(sentinel_ + "keep.txt", "keep");
        test_support::write_file(sentinel_ + "sub/inner.txt", "inner");
        snapshot_ = snapshot(sentinel_);
        current_ = this;
    }
    void TearDown() override { current_ = nullptr; }

    // Starts the engine with the openers added by the test, then sets the globals.
    void start_engine() {
        ASSERT_EQ(engine.start(), 1);
        lua_State* L = engine.get_state();
        set_text(L, "read_root", roots.read_root());
        set_text(L, "write_root", roots.write_root());
        set_text(L, "temp_root", roots.temp_root());
        set_text(L, "sentinel", sentinel_);
        set_text(L, "tools_dir", test_support::tools_dir());
        lua_register(L, "sentinel_unchanged", lua_sentinel_unchanged);
        lua_register(L, "add_sentinel_file", lua_add_sentinel_file);
        lua_register(L, "put_read", lua_put_read);
        lua_register(L, "put_write", lua_put_write);
        lua_register(L, "write_form", lua_write_form);
        lua_register(L, "file_bytes", lua_file_bytes);
        lua_register(L, "exists", lua_exists);
        lua_register(L, "make_link", lua_make_link);
        lua_register(L, "make_dir", lua_make_dir);
        lua_register(L, "run_tool", lua_run_tool);
        lua_register(L, "logged", lua_logged);
    }

    clib::script_engine engine;

private:
    // Every path under the folder (links not followed) with a file's bytes.
    static std::string snapshot(const std::string& folder) {
        std::vector<std::string> lines;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
            std::string line = e.path().string();
            if (e.is_symlink()) line += " -> link";
            else if (e.is_regular_file()) line += " = " + test_support::read_file(e.path().string());
            lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const auto& l : lines) out += l + "\n";
        return out;
    }

    static void set_text(lua_State* L, const char* name, const std::string& value) {
        lua_pushlstring(L, value.data(), value.size());
        lua_setglobal(L, name);
    }
    static std::string arg(lua_State* L, int idx) {
        std::size_t n = 0;
        const char* s = luaL_checklstring(L, idx, &n);
        return std::string(s, n);
    }

    static int lua_sentinel_unchanged(lua_State* L) {
        lua_pushboolean(L, snapshot(current_->sentinel_) == current_->snapshot_);
        return 1;
    }
    static int lua_add_sentinel_file(lua_State* L) {
        test_support::write_file(current_->sentinel_ + arg(L, 1), arg(L, 2));
        current_->snapshot_ = snapshot(current_->sentinel_);
        return 0;
    }
    static int lua_put_read(lua_State* L) {
        current_->roots.put_read(arg(L, 1), arg(L, 2));
        return 0;
    }
    static int lua_put_write(lua_State* L) {
        current_->roots.put_write(arg(L, 1), arg(L, 2));
        return 0;
    }
    static int lua_write_form(lua_State* L) {
        // From the fixture's own write root, whatever root the modules use now.
        std::string digest;
        const std::string name = arg(L, 1);
        clib::get_md5_string(name.data(), name.size(), digest);
        const std::string path = current_->roots.write_root() + digest.substr(0, 16) + "/" + digest.substr(16);
        lua_pushlstring(L, path.data(), path.size());
        return 1;
    }
    static int lua_file_bytes(lua_State* L) {
        const std::string path = arg(L, 1);
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
        const std::string bytes = test_support::read_file(path);
        lua_pushlstring(L, bytes.data(), bytes.size());
        return 1;
    }
    static int lua_exists(lua_State* L) {
        struct stat st;
        lua_pushboolean(L, ::lstat(arg(L, 1).c_str(), &st) == 0);
        return 1;
    }
    static int lua_make_link(lua_State* L) {
        lua_pushboolean(L, ::symlink(arg(L, 1).c_str(), arg(L, 2).c_str()) == 0);
        return 1;
    }
    static int lua_make_dir(lua_State* L) {
        std::error_code ec;
        std::filesystem::create_directories(arg(L, 1), ec);
        lua_pushboolean(L, !ec);
        return 1;
    }
    static int lua_logged(lua_State* L) {
        lua_pushboolean(L, running_suite_logs && running_suite_logs->contains(arg(L, 1)));
        return 1;
    }
    static int lua_run_tool(lua_State* L) {
        const test_support::command_result r =
            test_support::run_command(arg(L, 1), lua_isstring(L, 2) ? arg(L, 2) : std::string());
        lua_pushlstring(L, r.out.data(), r.out.size());
        lua_pushnumber(L, r.status);
        return 2;
    }

    std::string sentinel_;
    std::string snapshot_;
    static inline module_host_test* current_ = nullptr;
};
