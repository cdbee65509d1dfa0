// The real client program and the stop signals: a script that never returns
// (in a timer function, the main script, the configuration script, a
// per-frame function, behind pcalls and coroutines) is stopped, and the
// client ends in order with its usual status and its last frame's screenshot
// whole; a signal that comes while main is still reading its settings ends
// it the same way; a second signal ends it at once, killed by that signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "clib/base/asan_build.h"
#include "spawned_server.h"
#include "test_support.h"

namespace {

using test_support::shell_quote;
using Clock = std::chrono::steady_clock;

const std::string program = test_support::client_program();

// From the stop signal to the end of the process. The ordered end runs one
// more frame and shuts the runtime down; the sanitized build does that
// several times slower.
#if defined(CLIENT_ASAN)
constexpr int stop_limit_ms = 8000;
#else
constexpr int stop_limit_ms = 2000;
#endif

// The client with a fresh write root, its log and standard error in files
// of the folder, standard output on the pipe of the process.
test_support::spawned_process start_client(const test_support::temp_dir& dir, const std::string& args) {
    return test_support::spawned_process(
        {"/bin/sh", "-c",
         "exec env GAMECLIENT_LOG=" + shell_quote(dir.file("client.log")) +
             " GAMECLIENT_WRITE_ROOT=" + shell_quote(dir.file("write")) + " " + shell_quote(program) + " " + args +
             " 2>" + shell_quote(dir.file("stderr.txt"))});
}

// Reads lines of output until one holds the fragment; everything read is
// added to *out.
bool wait_for_line(test_support::spawned_process& client, const std::string& fragment, std::string* out) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    std::string line;
    while (Clock::now() < deadline) {
        if (!client.read_line(line, 200)) {
            if (client.wait_exit(0)) return false;
            continue;
        }
        *out += line + "\n";
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

long ms_since(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A whole PNG file: the signature first, the end chunk last.
bool whole_png(const std::string& bytes) {
    static const std::string end_chunk("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    return bytes.size() > 8 + end_chunk.size() && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
           bytes.compare(bytes.size() - end_chunk.size(), end_chunk.size(), end_chunk) == 0;
}

// Scripts that loop for ever after printing "in the loop". The configuration
// script saves a setting first (written whole through a temporary file).
const char* const config_saves = "guntil.set_config_string('run', 'state', 'saved before the loop', 'stop.ini')\n";

TEST(StopSignals, AScriptThatNeverReturnsIsStoppedAndTheClientEndsInOrder) {
    const struct {
        const char* label;
        const char* init;  // after config_saves
        const char* main;
    } cases[] = {
        {"a timer function", "",
         "function spin() print('in the loop'); while true do end end\n"
         "gtime.create('spin', 10, -1)\n"},
        {"the main script", "", "print('in the loop')\nwhile true do end\n"},
        {"the configuration script", "print('in the loop')\nwhile true do end\n", "print('main script ran')\n"},
        {"a timer function that catches every error",
         "",
         "function spin() print('in the loop'); while true do pcall(function() while true do end end) end end\n"
         "gtime.create('spin', 10, -1)\n"},
        {"a per-frame function in a coroutine", "",
         "function spin()\n"
         "  print('in the loop')\n"
         "  coroutine.wrap(function() while true do pcall(function() while true do end end) end end)()\n"
         "end\n"
         "gscript.set_engine_name_script('tessavine_script')\n"
         "gscript.add_script(0, 'spin')\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test_support::temp_dir dir;
        dir.write("read/config/init.config", std::string(config_saves) + c.init);
        dir.write("read/logic/e.sdt", c.main);
        const std::string shot = dir.file("shot.png");
        test_support::spawned_process client = start_client(
            dir, "--headless --size 32x32 --screenshot " + shell_quote(shot) + " --read-root " +
                     shell_quote(dir.file("read")));
        ASSERT_TRUE(client.started());
        std::string out;
        ASSERT_TRUE(wait_for_line(client, "in the loop", &out))
            << out << test_support::read_file(dir.file("stderr.txt"));
        const auto sent = Clock::now();
        ASSERT_EQ(kill(client.pid(), SIGTERM), 0);
        if (!client.wait_exit(stop_limit_ms)) {
            kill(client.pid(), SIGKILL);
            client.wait_exit(30000);
            FAIL() << "still running " << stop_limit_ms << " ms after SIGTERM";
        }
        const long took = ms_since(sent);
        std::string line;
        while (client.read_line(line, 100)) out += line + "\n";
        const std::string err = test_support::read_file(dir.file("stderr.txt"));
        const std::string log = test_support::read_file(dir.file("client.log"));

        // The usual status of a stop signal.
        EXPECT_TRUE(WIFEXITED(client.exit_status()) && WEXITSTATUS(client.exit_status()) == 0)
            << "status " << client.exit_status() << " after " << took << " ms\n"
            << out << err;
        // The user is told which script was stopped, and where.
        EXPECT_NE(err.find("the client is stopping"), std::string::npos) << err;
        // The ordered end ran: the last frame's screenshot is whole, the
        // setting is saved, no temporary file is left behind.
        EXPECT_NE(log.find("[shell] clean exit"), std::string::npos) << log;
        EXPECT_TRUE(whole_png(test_support::read_file(shot)));
        const test_support::command_result saved = test_support::run_command(
            "grep -rl 'state=saved before the loop' " + shell_quote(dir.file("write")) + " | wc -l; find " +
            shell_quote(dir.path()) + " -name '.tmp-*'");
        EXPECT_EQ(saved.out, "1\n") << saved.out;
    }
}

// A named pipe as the settings file: the client waits in main, before
// anything has started, until the test writes the settings.
class PipedSettings : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("read/logic/e.sdt", "print('main script ran')\n");
        fifo = dir.file("settings.fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    void TearDown() override {
        if (writer >= 0) close(writer);
    }

    // Starts the client and opens the pipe's writing end once the client
    // has opened it for reading: then it waits for the settings in main.
    void start() {
        client.reset(new test_support::spawned_process(
            {"/bin/sh", "-c",
             "exec env GAMECLIENT_LOG=" + shell_quote(dir.file("client.log")) +
                 " GAMECLIENT_WRITE_ROOT=" + shell_quote(dir.file("write")) + " " + shell_quote(program) +
                 " --headless --size 32x32 --read-root " + shell_quote(dir.file("read")) + " --settings " +
                 shell_quote(fifo) + " 2>&1"}));
        ASSERT_TRUE(client->started());
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
            ASSERT_EQ(errno, ENXIO) << "opening the pipe";  // no reader yet
            ASSERT_LT(Clock::now(), deadline) << "the client never read its settings";
            ASSERT_FALSE(client->wait_exit(0)) << "the client ended before reading its settings";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Whether the signal is still pending in the client (not yet handled).
    bool pending(int number) const {
        std::ifstream status("/proc/" + std::to_string(client->pid()) + "/status");
        std::string line;
        const unsigned long long bit = 1ull << (number - 1);
        while (std::getline(status, line))
            if (line.compare(0, 7, "ShdPnd:") == 0 || line.compare(0, 7, "SigPnd:") == 0)
                if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
        return false;
    }

    test_support::temp_dir dir;
    std::string fifo;
    std::unique_ptr<test_support::spawned_process> client;
    int writer = -1;
};

// Before the fix a stop signal that came before the client's own start-up
// killed it with the signal's default action.
TEST_F(PipedSettings, AStopSignalBeforeTheStartEndsTheClientWithTheUsualStatus) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_EQ(kill(client->pid(), number), 0);
        const std::string settings = "GAMECLIENT_VIDEO=headless\n";
        ASSERT_EQ(write(writer, settings.data(), settings.size()), static_cast<ssize_t>(settings.size()));
        close(writer);
        writer = -1;
        ASSERT_TRUE(client->wait_exit(stop_limit_ms));
        std::string out, line;
        while (client->read_line(line, 100)) out += line + "\n";
        EXPECT_TRUE(WIFEXITED(client->exit_status()) && WEXITSTATUS(client->exit_status()) == 0)
            << "status " << client->exit_status() << "\n"
            << out;
        // Nothing had started, so nothing ran: no script, no log.
        EXPECT_EQ(out, "");
        EXPECT_EQ(test_support::read_file(dir.file("client.log")), "");
    }
}

TEST_F(PipedSettings, ASecondStopSignalEndsTheClientAtOnce) {
    const struct {
        int first, second;
    } cases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.first)) + ", then " + strsignal(c.second));
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_EQ(kill(client->pid(), c.first), 0);
        // The first is handled before the second is sent: two of the same
        // signal pending at once would be one.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (pending(c.first) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(pending(c.first));
        ASSERT_FALSE(client->wait_exit(0)) << "the first signal ended the client";
        ASSERT_EQ(kill(client->pid(), c.second), 0);
        // Still waiting for its settings: only the signal can end it.
        ASSERT_TRUE(client->wait_exit(stop_limit_ms));
        EXPECT_TRUE(WIFSIGNALED(client->exit_status()) && WTERMSIG(client->exit_status()) == c.second)
            << "status " << client->exit_status();
        close(writer);
        writer = -1;
    }
}

}  // namespace
