#pragma once
// Helpers shared by the tests of every subsystem.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

// A fresh folder under the system temp folder, removed (with its contents,
// links not followed) when the object goes.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::string& path() const { return path_; }  // ends with "/"
    std::string file(const std::string& relative) const { return path_ + relative; }
    // Writes bytes to path()/relative, creating folders on the way.
    void write(const std::string& relative, const std::string& bytes) const;

private:
    std::string path_;
};

// Collects every debug_log line while it lives.
class log_capture {
public:
    log_capture();
    ~log_capture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& fragment) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Sends what the process writes to stderr into a file while it lives (also
// what other threads and libraries write there), and hands it back.
class stderr_capture {
public:
    stderr_capture();
    ~stderr_capture();
    stderr_capture(const stderr_capture&) = delete;
    stderr_capture& operator=(const stderr_capture&) = delete;
    std::string text() const;  // everything written so far

private:
    temp_dir dir_;
    int saved_ = -1;
};

// Whether tests that need GL or a display must fail rather than skip when
// the machine gives none: the CLIENT_REQUIRE_GL setting ("1"), which the CI
// script sets so that a broken CI machine cannot pass by skipping.
bool gl_required();

// Skips the test with the message, or fails it when GL is required.
#define CLIENT_SKIP_WITHOUT_GL(message)                       \
    do {                                                      \
        if (test_support::gl_required()) FAIL() << (message); \
        GTEST_SKIP() << (message);                            \
    } while (0)

struct command_result {
    int status = -1;  // exit status, or -1 when the command could not run
    std::string out;  // standard output
};

// Runs a shell command line (tests only; arguments are the test's own), with
// optional bytes on standard input.
command_result run_command(const std::string& command, const std::string& input = std::string());

// Quotes one argument for run_command.
std::string shell_quote(const std::string& arg);

// Whole-file helpers.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// The build tree and the source tree: CLIENT_BINARY_DIR and CLIENT_SOURCE_DIR
// (CTest sets the latter) when set; else the build tree is the nearest folder
// above the running program that holds CMakeCache.txt, and the source tree
// the one that cache names, so a test program started by hand works too.
std::string binary_dir();
std::string source_dir();
// The tools folder of the source tree.
std::string tools_dir();
// The client program `gameclient` of the build tree.
std::string client_program();

// Hex text of bytes ("0a1b...") and back.
std::string to_hex(const std::string& bytes);
std::string from_hex(const std::string& hex);

}  // namespace test_support
