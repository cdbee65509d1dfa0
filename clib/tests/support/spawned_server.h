#pragma once
// A python3 server from tools/peer/, started for one test and stopped by its
// pid. Such servers print "PORT <n>" (and possibly "PORT <name> <n>") lines
// on standard output once they listen on 127.0.0.1.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace test_support {

class spawned_server {
public:
    // Runs `python3 <tools_dir>/peer/<script> <args...>` (/usr/bin/python3 when
    // it exists, else python3 from the PATH) with its standard output on a
    // pipe, and reads up to port_lines lines within limit_ms. A line
    // "PORT <n>" gives port(); "PORT <name> <n>" gives port(name).
    spawned_server(const std::string& script, const std::vector<std::string>& args, int port_lines = 1,
                   int limit_ms = 30000);
    // Stops the server (SIGTERM, then waits for it) unless it has ended.
    ~spawned_server();
    spawned_server(const spawned_server&) = delete;
    spawned_server& operator=(const spawned_server&) = delete;

    // False when the interpreter could not be started.
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The port of a "PORT <n>" line (empty name) or of "PORT <name> <n>";
    // empty when no such line came.
    std::string port(const std::string& name = std::string()) const;
    // The read end of the server's standard output, for callers that read
    // further lines themselves.
    int output_fd() const { return out_; }
    // Reads one more line of output (without its '\n') within limit_ms; false
    // on time-out or end of output.
    bool read_line(std::string& line, int limit_ms);

    // Waits (bounded) for the server to end by itself; true once it has.
    bool wait_exit(int limit_ms);
    // The waitpid status once the server has ended (wait_exit or stop), -1
    // before.
    int exit_status() const { return status_; }
    // SIGTERM and wait, when still running.
    void stop();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::map<std::string, std::string> ports_;
};

}  // namespace test_support
