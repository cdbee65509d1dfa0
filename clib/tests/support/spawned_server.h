#pragma once
// Programs started for one test and stopped by their pid, their standard
// output on a pipe the test reads line by line.
//
// spawned_server: a python3 server from tools/peer/. Such servers print
// "PORT <n>" (and possibly "PORT <name> <n>") lines on standard output once
// they listen on 127.0.0.1.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace test_support {

class spawned_process {
public:
    // Runs argv (argv[0] looked up in the PATH) with its standard output on
    // a pipe; standard error stays the test's.
    explicit spawned_process(const std::vector<std::string>& argv);
    // Stops the program (SIGTERM, then waits for it) unless it has ended.
    virtual ~spawned_process();
    spawned_process(const spawned_process&) = delete;
    spawned_process& operator=(const spawned_process&) = delete;

    // False when the program could not be started.
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The read end of the program's standard output, for callers that read
    // further lines themselves.
    int output_fd() const { return out_; }
    // Reads one more line of output (without its '\n') within limit_ms; false
    // on time-out or end of output. What a time-out cuts short is kept for
    // the next call, so a line written slowly is never split or shortened.
    bool read_line(std::string& line, int limit_ms);

    // Waits (bounded) for the program to end by itself; true once it has.
    bool wait_exit(int limit_ms);
    // The waitpid status once the program has ended (wait_exit or stop), -1
    // before.
    int exit_status() const { return status_; }
    // SIGTERM and wait, when still running.
    void stop();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string partial_;  // the start of a line a time-out came into
    bool exited_ = false;
    int status_ = -1;
};

class spawned_server : public spawned_process {
public:
    // Runs `python3 <tools_dir>/peer/<script> <args...>` (/usr/bin/python3 when
    // it exists, else python3 from the PATH) and reads up to port_lines lines
    // within limit_ms. A line "PORT <n>" gives port(); "PORT <name> <n>"
    // gives port(name).
    spawned_server(const std::string& script, const std::vector<std::string>& args, int port_lines = 1,
                   int limit_ms = 30000);

    // The port of a "PORT <n>" line (empty name) or of "PORT <name> <n>";
    // empty when no such line came.
    std::string port(const std::string& name = std::string()) const;

private:
    std::map<std::string, std::string> ports_;
};

}  // namespace test_support
