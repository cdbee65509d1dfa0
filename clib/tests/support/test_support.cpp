/*
 * Implements the shared test helpers: temporary folders removed with their contents on
 * destruction, a log sink and a stderr redirection that collect output while they live, a shell
 * runner fed standard input from a file, whole-file reads and writes, build and source tree
 * lookup, and hex conversion. temp_dir also backs stderr_capture and run_command. binary_dir and
 * source_dir compute their answers once per process, and source_dir reads the CMake cache in the
 * folder binary_dir found.
 */
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "clib/base/log.h"

namespace test_support {

namespace {

void remove_tree(const std::string& path) {
    struct stat st;
    // lstat, not stat, so a symbolic link to a folder is unlinked as a link and its target is left
    // alone; errors are ignored.
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
                remove_tree(path + "/" + e->d_name);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

void make_parents(const std::string& path) {
    // Starting at index 1 skips the leading '/' of an absolute path, and mkdir on an existing
    // folder just fails. For "/tmp/x/a/b.dat" this makes "/tmp", "/tmp/x" and "/tmp/x/a", never
    // the last part.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    }
}

}  // namespace

temp_dir::temp_dir() {
    const char* base = std::getenv("TMPDIR");
    // TMPDIR when set and non-empty, else /tmp; mkdtemp replaces the six X's in place, hence the
    // writable buffer.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/client-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = std::string(buf.data()) + "/";
}

temp_dir::~temp_dir() { remove_tree(path_.substr(0, path_.size() - 1)); }

void temp_dir::write(const std::string& relative, const std::string& bytes) const {
    std::string p = path_ + relative;
    make_parents(p);
    write_file(p, bytes);
}

log_capture::log_capture() {
    // The sink keeps this, and the destructor unsets it; the mutex guards lines_ between the sink
    // and the readers below.
    clib::set_log_sink([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    });
}

log_capture::~log_capture() { clib::set_log_sink(nullptr); }

std::vector<std::string> log_capture::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

bool log_capture::contains(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& l : lines_)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

void log_capture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

stderr_capture::stderr_capture() {
    std::fflush(stderr);
    // fd 2 itself is replaced, so every writer to stderr in the process lands in the file, not
    // only the C streams; the flush first sends text already buffered to the old stderr. If the
    // file cannot be opened, stderr stays where it was.
    saved_ = dup(2);
    const int fd = open(dir_.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        dup2(fd, 2);
        close(fd);
    }
}

stderr_capture::~stderr_capture() {
    // Flushing before the restore puts buffered text into the file rather than onto the restored
    // stderr; dir_ still exists here, since members are destroyed after this body.
    std::fflush(stderr);
    if (saved_ >= 0) {
        dup2(saved_, 2);
        close(saved_);
    }
}

std::string stderr_capture::text() const {
    std::fflush(stderr);
    return read_file(dir_.file("stderr"));
}

bool gl_required() {
    const char* v = std::getenv("CLIENT_REQUIRE_GL");
    // Only the exact value "1" counts; unset, empty or any other value lets tests skip.
    return v && std::strcmp(v, "1") == 0;
}

command_result run_command(const std::string& command, const std::string& input) {
    command_result r;
    temp_dir tmp;
    std::string in_path = tmp.file("stdin");
    write_file(in_path, input);
    // The parentheses make the redirection apply to the whole command line, a pipeline included,
    // not only its last part.
    std::string full = "(" + command + ") < " + shell_quote(in_path);
    FILE* p = popen(full.c_str(), "r");
    if (!p) return r;
    char buf[65536];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    // A command ended by a signal gives -1, as does a popen failure; the input file goes with tmp
    // when the function returns.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string shell_quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        // A quote inside the argument closes the quoting, adds an escaped quote and reopens it:
        // it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// The value of "NAME:TYPE=value" in a CMakeCache.txt, or "".
std::string cache_entry(const std::string& cache, const std::string& name) {
    std::istringstream lines(read_file(cache));
    for (std::string line; std::getline(lines, line);) {
        // The ':' right after the name keeps a longer name with the same start from matching; the
        // value is what follows the first '='.
        if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) return line.substr(eq + 1);
    }
    return std::string();
}

// No path is compiled into the test programs, so their objects stay the same
// in every checkout (and a compiler cache serves any clone). A program run by
// hand finds its build tree as the nearest folder above itself that holds
// CMakeCache.txt.
std::string build_tree_of_program() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return ".";
    std::string dir(exe, static_cast<std::size_t>(n));
    // Each step cuts off the last path part and checks the folder left: for /b/tests/run it tries
    // /b/tests, then /b; the root is never checked, and "." comes back when nothing matched.
    for (std::size_t slash = dir.rfind('/'); slash != std::string::npos && slash > 0; slash = dir.rfind('/')) {
        dir.erase(slash);
        if (::access((dir + "/CMakeCache.txt").c_str(), R_OK) == 0) return dir;
    }
    return ".";
}

}  // namespace

std::string binary_dir() {
    // Computed once per process; a later change to CLIENT_BINARY_DIR is not seen.
    static const std::string dir = [] {
        const char* s = std::getenv("CLIENT_BINARY_DIR");
        return s && *s ? std::string(s) : build_tree_of_program();
    }();
    return dir;
}

std::string source_dir() {
    static const std::string dir = [] {
        const char* s = std::getenv("CLIENT_SOURCE_DIR");
        if (s && *s) return std::string(s);
        const std::string home = cache_entry(binary_dir() + "/CMakeCache.txt", "CMAKE_HOME_DIRECTORY");
        return home.empty() ? std::string(".") : home;
    }();
    return dir;
}

std::string client_program() { return binary_dir() + "/app/gameclient"; }

std::string tools_dir() { return source_dir() + "/tools"; }

std::string to_hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string from_hex(const std::string& hex) {
    std::string out;
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    int hi = -1;
    for (char c : hex) {
        int v = val(c);
        // Characters that are not hex digits are skipped, so separators are allowed: "0a 1B" gives
        // two bytes, and a lone last digit is dropped.
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out += static_cast<char>(hi << 4 | v);
            hi = -1;
        }
    }
    return out;
}

}  // namespace test_support
