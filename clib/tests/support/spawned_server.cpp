/*
 * Starts a child program with posix_spawnp, its standard output on a pipe, and lets a test read
 * that output line by line, wait for the child to end, or end it with SIGTERM. spawned_server
 * builds a python3 command for a script under the tools peer folder, reads the first lines it
 * prints and keeps the ports named on "PORT" lines. wait_exit and stop both record the waitpid
 * status and mark the child ended, so the destructor never signals a child already reaped.
 */
#include "spawned_server.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

#include "test_support.h"

// Passed to posix_spawnp so the child gets the test's environment, PATH included.
extern char** environ;

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The system interpreter when there is one (no wrapper scripts).
std::vector<std::string> python_command(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> all = {access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3",
                                    tools_dir() + "/peer/" + script};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

}  // namespace

spawned_process::spawned_process(const std::vector<std::string>& argv_in) {
    if (argv_in.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The write end becomes the child's fd 1; both original pipe ends are then closed in the
    // child, so only fd 1 keeps the pipe open there.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::vector<std::string> all = argv_in;
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, all[0].c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent closes its copy of the write end, so once the child exits read sees end of output
    // instead of blocking.
    close(fds[1]);
    out_ = fds[0];
    // A failed spawn leaves pid_ at -1, which started() reports; out_ is still kept and closed by
    // the destructor.
    if (rc != 0) pid_ = -1;
}

spawned_process::~spawned_process() {
    stop();
    if (out_ >= 0) close(out_);
}

spawned_server::spawned_server(const std::string& script, const std::vector<std::string>& args, int port_lines,
                               int limit_ms)
    : spawned_process(python_command(script, args)) {
    if (!started()) return;
    const auto start = Clock::now();
    std::string line;
    for (int i = 0; i < port_lines; ++i) {
        // One time budget, counted from start, covers all port_lines reads rather than limit_ms
        // per line.
        const long left = limit_ms - ms_since(start);
        if (left <= 0 || !read_line(line, static_cast<int>(left))) break;
        std::istringstream in(line);
        std::string word, a, b;
        // A line that is not a PORT line still uses up one of the port_lines reads.
        if (!(in >> word) || word != "PORT" || !(in >> a)) continue;
        // A digit after PORT means the unnamed form: "PORT 5000" sets ports_[""], while "PORT web
        // 5001" sets ports_["web"] to "5001".
        if (std::isdigit(static_cast<unsigned char>(a[0])))
            ports_[std::string()] = a;
        else if (in >> b)
            ports_[a] = b;
    }
}

std::string spawned_server::port(const std::string& name) const {
    auto it = ports_.find(name);
    return it == ports_.end() ? std::string() : it->second;
}

bool spawned_process::read_line(std::string& line, int limit_ms) {
    line.clear();
    if (out_ < 0) return false;
    // One byte at a time: nothing past the line is taken from the pipe, so a
    // caller may go on reading output_fd() itself.
    const auto start = Clock::now();
    while (ms_since(start) < limit_ms) {
        pollfd p{out_, POLLIN, 0};
        // poll waits at most 100 ms, so the time limit is checked at least that often while the
        // child is silent.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        const ssize_t n = read(out_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1 || c == '\n') {
            // A last line may come without its '\n'.
            line.swap(partial_);
            partial_.clear();
            // At end of output a partial line still comes back with true; false only when nothing
            // at all was left.
            return n == 1 || !line.empty();
        }
        partial_ += c;
    }
    return false;
}

bool spawned_process::wait_exit(int limit_ms) {
    if (pid_ <= 0) return false;
    const auto start = Clock::now();
    while (!exited_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
        } else if (ms_since(start) >= limit_ms) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return exited_;
}

void spawned_process::stop() {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // A blocking waitpid, retried when a signal interrupts it, reaps the child so it does not stay
    // a zombie.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
    status_ = status;
}

}  // namespace test_support
