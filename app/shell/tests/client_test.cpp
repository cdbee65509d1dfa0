// The real client program, run headless: start-up order from its log file,
// the frame limit and the screenshot, the private write root, the command
// line and settings file, the life cycle through signals, and the scripts'
// whole road over loopback TCP to the demo game server, from loose files and
// from res.dat.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "clib/math/md5.h"
#include "spawned_server.h"
#include "test_support.h"

namespace {

using test_support::run_command;
using test_support::shell_quote;

const std::string program = test_support::client_program();

struct run_result {
    int status;
    std::string out;
    std::string log;
};

// Runs the client with a fresh write root and a log file.
run_result run_client(const test_support::temp_dir& dir, const std::string& args, const std::string& prefix = "") {
    const std::string log = dir.file("client.log");
    std::remove(log.c_str());
    const std::string command = prefix + "GAMECLIENT_LOG=" + shell_quote(log) + " GAMECLIENT_WRITE_ROOT=" +
                                shell_quote(dir.file("write")) + " " + shell_quote(program) + " " + args + " 2>&1";
    test_support::command_result r = run_command(command);
    return {r.status, r.out, test_support::read_file(log)};
}

std::size_t position(const std::string& text, const std::string& line) {
    const std::size_t at = text.find(line);
    return at == std::string::npos ? std::string::npos - 1 : at;
}

// The demo game server on a port of its own; it ends by itself once its
// connections have closed (or after its --timeout, generous because a
// sanitized client on a loaded machine can take tens of seconds to start),
// and the object waits for that end, so the record is complete once the
// object has gone.
class demo_server : public test_support::spawned_server {
public:
    demo_server(int conns, const std::string& record)
        : spawned_server("demo_server.py", {"--conns", std::to_string(conns), "--timeout", "120", "--record", record}) {}
    ~demo_server() { wait_exit(125000); }
    int port() const {
        const std::string p = spawned_server::port();
        return p.empty() ? 0 : std::stoi(p);
    }
};

// A loopback port with nothing listening on it.
// A loopback port that refuses connections for as long as the holder lives:
// the socket stays bound without listening, so no other test's server can
// take the port in the meantime.
class closed_port {
public:
    closed_port() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~closed_port() { close(fd_); }
    closed_port(const closed_port&) = delete;
    closed_port& operator=(const closed_port&) = delete;
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// The configuration script names the script modules it finds open.
const char* startup_init =
    "init_saw_gnet = type(gnet)\n"
    "local open = {}\n"
    "for _, m in ipairs({'sapp', 'guntil', 'gnet', 'gtime', 'gscript', 'sound', 'gupdate', 's_system', 'gbuff', "
    "'gfile'}) do\n"
    "  if type(_G[m]) == 'table' then open[#open + 1] = m end\n"
    "end\n"
    "print('init.config ran with ' .. table.concat(open, ' '))\n"
    "print('UI modules at init: ' .. type(sabstract) .. ' ' .. type(sbase) .. ' ' .. type(smanager))\n";
// The game modules that have landed, in opener order.
const char* startup_modules = "sapp guntil gnet gtime gscript sound gupdate s_system gbuff gfile";
const char* startup_main =
    "print('main script ran, modules: ' .. init_saw_gnet)\n"
    "local frames = 0\n"
    "function per_frame(dt) frames = frames + 1; if frames == 1 then print('first per-frame call') end end\n"
    "gscript.set_engine_name_script('tessavine_script')\n"
    "gscript.add_script(0, 'per_frame')\n";

TEST(ClientProgram, StartsInOrderRunsItsFramesAndExitsCleanly) {
    test_support::temp_dir dir;
    dir.write("read/config/init.config", startup_init);
    dir.write("read/logic/e.sdt", startup_main);
    const std::string shot = dir.file("shot.png");
    const run_result r = run_client(dir, "--headless --frames 3 --size 64x48 --read-root " +
                                             shell_quote(dir.file("read")) + " --screenshot " + shell_quote(shot));
    ASSERT_EQ(r.status, 0) << r.out << r.log;
    EXPECT_NE(r.out.find(std::string("init.config ran with ") + startup_modules + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("main script ran, modules: table"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("UI modules at init: table table table"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("first per-frame call"), std::string::npos) << r.out;

    // The log sink's order: reachability, device and locale, the resource
    // database, modules, the configuration script, the download hook, the
    // updater, the root scene, network objects, the version, the main script,
    // and only then the first update.
    const std::vector<std::string> order = {
        "on_update_internet internet status", "[app] device: ", "[app] locale: ", "[app] no res.dat",
        "UI modules open", "[app] script engine started with", "[app] run script config/init.config",
        "[app] download hook installed", "[update] updater ready", "[app] root scene made",
        "[app] network objects made", "[app] version:326", "[app] run script logic/e.sdt", "[app] start-up done",
        "[app] first update", "[shell] screenshot written", "[shell] clean exit"};
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        EXPECT_LT(position(r.log, order[i]), position(r.log, order[i + 1])) << order[i] << "\n" << r.log;

    // The last frame as a PNG of the view's size.
    const std::string png = test_support::read_file(shot);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    EXPECT_EQ(test_support::to_hex(png.substr(16, 8)), "0000004000000030");

    // The write root and its tmp/ were made private.
    for (const char* folder : {"write", "write/tmp"}) {
        struct stat st;
        ASSERT_EQ(stat(dir.file(folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

// The demo content: its main script names the UI root's touch functions and
// shows its screen; a synthetic tap reaches the root's begin function. The
// screen is laid out for 960 x 640, so a tap at 100,60 of a 480 x 320 view
// lands at 200,120 on it.
TEST(ClientProgram, DemoScreenTakesASyntheticTap) {
    test_support::temp_dir dir;
    // The demo's peers are not needed here: its settings point it at ports
    // that refuse, never at the demo's own, where another run's peers may be.
    const closed_port game, updates;
    std::string md5;
    clib::get_md5_string("demo.ini", 8, md5);
    dir.write("write/" + md5.substr(0, 16) + "/" + md5.substr(16),
              "[server]\nport=" + std::to_string(game.port()) + "\n[update]\nport=" + std::to_string(updates.port()) +
                  "\n");
    const std::string shot = dir.file("shot.png");
    const run_result r = run_client(dir, "--headless --frames 4 --size 480x320 --tap 100,60 --screenshot " +
                                             shell_quote(shot));
    ASSERT_EQ(r.status, 0) << r.out << r.log;
    EXPECT_LT(position(r.log, "[shell] tapped at 100,60"), position(r.log, "[shell] screenshot written")) << r.log;
    EXPECT_NE(r.out.find("[demo] demo screen shown"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[demo] touch down at 200,120\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[demo] the demo screen was touched"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[demo] touch up\n"), std::string::npos) << r.out;
    const std::string png = test_support::read_file(shot);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(test_support::to_hex(png.substr(16, 8)), "000001e000000140");
}

TEST(ClientProgram, CommandLineAndSettingsFile) {
    test_support::temp_dir dir;
    dir.write("bad.args", "# a tap\n--tap\n  1,2@0  # never\n");
    dir.write("nested.args", "--args\nbad.args\n");
    struct {
        std::string args;
        int status;
        const char* output;
    } cases[] = {
        {"--help", 0, "usage: gameclient"},
        {"--frames 0", 2, "--frames needs a count"},
        {"--frames x", 2, "--frames needs a count"},
        {"--size 10x10", 2, "--size needs"},
        {"--bogus", 2, "unknown option: --bogus"},
        {"--screenshot", 2, "--screenshot needs"},
        {"--tap 1,2@0", 2, "--tap needs X,Y or X,Y@FRAME"},
        {"--tap 1,2,3", 2, "--tap needs"},
        {"--tap nan,2", 2, "--tap needs"},
        {"--drag 1,2,3", 2, "--drag needs X1,Y1,X2,Y2 or X1,Y1,X2,Y2@FRAME"},
        {"--drag 1,2,3,4@x", 2, "--drag needs"},
        {"--args " + shell_quote(dir.file("none.args")), 2, "cannot read the arguments file"},
        {"--args " + shell_quote(dir.file("bad.args")), 2, "--tap needs"},
        {"--args " + shell_quote(dir.file("nested.args")), 2, "--args inside an arguments file"},
        {"--headless --frames 1 --read-root " + shell_quote(dir.file("nowhere")), 2, "the read root is not a folder"},
    };
    for (const auto& c : cases) {
        const run_result r = run_client(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.output), std::string::npos) << c.args << "\n" << r.out;
    }

    // Only GAMECLIENT_ settings are taken from a settings file.
    dir.write("bad.settings", "# comment\nLD_PRELOAD=/tmp/x.so\n");
    run_result r = run_client(dir, "--settings " + shell_quote(dir.file("bad.settings")));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("bad.settings:2: expected GAMECLIENT_NAME=value"), std::string::npos) << r.out;

    // A setting from the file applies; one in the environment wins over it.
    dir.write("read/logic/e.sdt", "print('ran')\n");
    dir.write("good.settings", "\nGAMECLIENT_READ_ROOT=" + dir.file("read") + "\nGAMECLIENT_VIDEO=headless\n");
    r = run_client(dir, "--frames 1 --settings " + shell_quote(dir.file("good.settings")));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("ran"), std::string::npos) << r.out;
    r = run_client(dir, "--frames 1 --settings " + shell_quote(dir.file("good.settings")),
                   "GAMECLIENT_READ_ROOT=" + shell_quote(dir.file("nowhere")) + " ");
    EXPECT_EQ(r.status, 2) << r.out;

    // A setting the client does not take, from the environment or a settings
    // file, is named on its own line and nothing starts (no log line at all).
    // In a settings file, the user's own, a name the client does not read
    // is refused too, with its line (and the name it is a misspelling of).
    dir.write("odd.settings", "GAMECLIENT_VIDEO=bogus\n");
    dir.write("typo.settings", "GAMECLIENT_VIDEO=headless\nGAMECLIENT_VIDOE=headless\n");
    dir.write("unknown.settings", "# mine\nGAMECLIENT_FRAME_RATE=30\n");
    const struct {
        std::string env, args;
        std::vector<std::string> lines;
    } refused[] = {
        {"GAMECLIENT_CONTENT_SCALE=100 GAMECLIENT_NET_RECV_CAP=10 ", "--headless --frames 1",
         {"gameclient: GAMECLIENT_NET_RECV_CAP=10: expected a whole number from 65536 up",
          "gameclient: GAMECLIENT_CONTENT_SCALE=100: expected a number from 0.25 to 8"}},
        {"", "--frames 1 --settings " + shell_quote(dir.file("odd.settings")),
         {"gameclient: GAMECLIENT_VIDEO=bogus: expected window, headless or null"}},
        {"GAMECLIENT_REACHABILITY=bogus ", "--headless --frames 1",
         {"gameclient: GAMECLIENT_REACHABILITY=bogus: expected real, fixed:0, fixed:1, fixed:2 or file:PATH"}},
        {"", "--frames 1 --settings " + shell_quote(dir.file("typo.settings")),
         {"gameclient: " + dir.file("typo.settings") +
          ":2: GAMECLIENT_VIDOE is not a setting of the client (did you mean GAMECLIENT_VIDEO?)"}},
        {"", "--frames 1 --settings " + shell_quote(dir.file("unknown.settings")),
         {"gameclient: " + dir.file("unknown.settings") + ":2: GAMECLIENT_FRAME_RATE is not a setting of the client"}},
    };
    for (const auto& c : refused) {
        r = run_client(dir, c.args, c.env);
        EXPECT_EQ(r.status, 2) << c.env << c.args << "\n" << r.out;
        std::string want;
        for (const std::string& line : c.lines) want += line + "\n";
        EXPECT_EQ(r.out, want) << c.env << c.args;
        EXPECT_EQ(r.log, "") << c.env << c.args;
    }

    // A write root that cannot be made: a failed start, with the path and the reason.
    dir.write("blocked", "a file where the write root's parent should be");
    r = run_client(dir, "--frames 1 --headless --read-root " + shell_quote(dir.file("read")) + " --write-root " +
                            shell_quote(dir.file("blocked/write")));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("cannot make the write root " + dir.file("blocked/write/") +
                            ": a file that is not a folder is in the way"),
              std::string::npos)
        << r.out;
}

// What a new user meets first: broken or missing scripts. Each fault prints
// one clear line on stderr (then the traceback of an error raised while
// running), with no log setting at all, and a main script that failed gives
// the run an exit status of its own. A failed main script that left nothing
// on the screen and nothing to come (no timer) ends the headless run after
// its first frame, however many frames were asked for; one that showed
// something, or left a timer that may, runs its frames.
TEST(ClientProgram, ScriptFaultsAndMissingScriptsAreReportedOnStderr) {
    const std::string per_frame_raises =
        "function per_frame(dt) error('per-frame failure') end\n"
        "gscript.set_engine_name_script('tessavine_script')\n"
        "gscript.add_script(0, 'per_frame')\n";
    const char* shows_then_raises =
        "smanager.smanager_get_instance():show_sui(slabel.create_slabel())\nerror('after showing')\n";
    const char* times_then_raises = "function later() end\ngtime.create('later', 1000, -1)\nerror('after the timer')\n";
    const char* ends_at_once = "[shell] the main script failed and left nothing to show: the run ends";
    const struct {
        const char* name;
        const char* main;  // null: no scripts at all
        int status;
        std::vector<std::string> lines;  // in this order
        std::size_t messages;            // lines that start with "gameclient:"
        bool ends_at_once;               // else it runs its 5 frames
    } cases[] = {
        {"main script with a syntax error", "local x = = 1\n", 3,
         {"gameclient: error: script logic/e.sdt: ", "e.sdt:1: unexpected symbol near '='\n"}, 1, true},
        {"main script raising at its end", "print('ran')\nerror('the end')\n", 3,
         {"gameclient: error: script logic/e.sdt: ", "e.sdt:2: the end\nstack traceback:\n\t[C]: in function 'error'\n",
          "e.sdt:2: in main chunk\n"},
         1, true},
        {"main script raising after showing a widget", shows_then_raises, 3,
         {"gameclient: error: script logic/e.sdt: ", "e.sdt:2: after showing\n"}, 1, false},
        {"main script raising after starting a timer", times_then_raises, 3,
         {"gameclient: error: script logic/e.sdt: ", "e.sdt:3: after the timer\n"}, 1, false},
        // Written once, then counted: the count comes at the end of the run.
        {"per-frame function raising", per_frame_raises.c_str(), 0,
         {"gameclient: error: script function per_frame: ", "e.sdt:1: per-frame failure\nstack traceback:\n",
          "gameclient: error: script function per_frame: ", "e.sdt:1: per-frame failure (repeated "},
         2, false},
        {"empty read root", nullptr, 3,
         {"gameclient: warning: script config/init.config not found",
          "gameclient: warning: script logic/e.sdt not found"},
         2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::temp_dir dir;
        run_command("mkdir -p " + shell_quote(dir.file("read")));
        if (c.main) {
            dir.write("read/config/init.config", "print('init ran')\n");
            dir.write("read/logic/e.sdt", c.main);
        }
        const std::string err = dir.file("stderr.txt");
        // A run that should end at once is given ten seconds' worth of
        // frames: the log says whether it ended early.
        const std::string command = "GAMECLIENT_WRITE_ROOT=" + shell_quote(dir.file("write")) + " GAMECLIENT_LOG=" +
                                    shell_quote(dir.file("client.log")) + " " + shell_quote(program) +
                                    " --headless --frames " + (c.ends_at_once ? "600" : "5") +
                                    " --size 32x32 --read-root " + shell_quote(dir.file("read")) + " 2>" +
                                    shell_quote(err);
        const test_support::command_result r = run_command(command);
        EXPECT_EQ(r.status, c.status) << r.out;
        const std::string log = test_support::read_file(dir.file("client.log"));
        EXPECT_EQ(log.find(ends_at_once) != std::string::npos, c.ends_at_once) << log;
        const std::string text = test_support::read_file(err);
        std::size_t at = 0;
        for (const std::string& fragment : c.lines) {
            at = text.find(fragment, at);
            ASSERT_NE(at, std::string::npos) << fragment << "\n" << text;
        }
        std::size_t messages = 0;
        for (std::size_t line = 0; line < text.size(); line = text.find('\n', line) + 1) {
            messages += text.compare(line, 11, "gameclient:") == 0;
            if (text.find('\n', line) == std::string::npos) break;
        }
        EXPECT_EQ(messages, c.messages) << text;
    }
}

// Every kind of function the program calls, failing three calls deep, with
// no log setting: one line naming the function and the error, then the
// traceback from the error down to the function
// (app/shell/tests/lua/script_errors.lua).
TEST(ClientProgram, ScriptErrorsOfEveryKindShowTheirTraceback) {
    test_support::temp_dir dir;
    std::unique_ptr<demo_server> server(new demo_server(1, dir.file("server.record")));
    ASSERT_GT(server->port(), 0);
    const closed_port refused;
    const std::string source = test_support::source_dir();
    dir.write("read/config/init.config", "server_host = '127.0.0.1'\nserver_port = '" +
                                             std::to_string(server->port()) + "'\nclosed_port = '" +
                                             std::to_string(refused.port()) + "'\n");
    dir.write("read/logic/e.sdt", test_support::read_file(source + "/app/shell/tests/lua/script_errors.lua"));
    dir.write("read/net/demo.des", test_support::read_file(source + "/demo/net/demo.des"));
    // The script quits once every kind has been called; the frames bound the run.
    const std::string err = dir.file("stderr.txt");
    const test_support::command_result r =
        run_command("GAMECLIENT_WRITE_ROOT=" + shell_quote(dir.file("write")) + " " + shell_quote(program) +
                    " --headless --frames 3000 --size 64x64 --tap 10,10@3 --read-root " +
                    shell_quote(dir.file("read")) + " 2>" + shell_quote(err));
    server.reset();
    const std::string text = test_support::read_file(err);
    EXPECT_EQ(r.status, 0) << r.out << text;

    // The lines of stderr.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    const struct {
        const char* kind;
        const char* function;  // as the program names it
    } kinds[] = {
        {"timer", "kinds.on_timer"},
        {"button", "kinds.on_button_end"},
        {"message", "demo.welcome"},
        {"update", "kinds.on_update_state"},
        {"frame", "kinds_per_frame"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        EXPECT_NE(r.out.find(std::string("CALLED ") + k.kind + "\n"), std::string::npos) << r.out;
        const std::string head = std::string("gameclient: error: script function ") + k.function + ": ";
        std::size_t i = 0;
        while (i < lines.size() && lines[i].compare(0, head.size(), head) != 0) ++i;
        ASSERT_LT(i, lines.size()) << text;
        EXPECT_NE(lines[i].find(std::string("e.sdt:5: ") + k.kind + " failed"), std::string::npos) << lines[i];
        // The traceback: the error, the three calls, the one that led to
        // them, and the function the program called.
        const std::vector<std::string> frames = {
            "stack traceback:",
            "\t[C]: in function 'error'",
            "e.sdt:5: in function 'fail3'",
            "e.sdt:6: in function 'fail2'",
            "e.sdt:7: in function 'fail1'",
            "e.sdt:17: in function 'arrive'",
            "in function <",
        };
        ASSERT_LT(i + frames.size(), lines.size()) << text;
        for (std::size_t f = 0; f < frames.size(); ++f)
            EXPECT_NE(lines[i + 1 + f].find(frames[f]), std::string::npos) << frames[f] << "\n" << text;
    }
    // The per-frame function failed every frame: not every frame's error is
    // written, and what was held back is counted.
    std::size_t frame_lines = 0;
    for (const std::string& l : lines) frame_lines += l.find("script function kinds_per_frame: ") != std::string::npos;
    EXPECT_LT(frame_lines, 10u) << text;
    EXPECT_NE(text.find("frame failed (repeated "), std::string::npos) << text;
}

TEST(ClientProgram, SignalsGiveMemoryWarningAndOrderedShutdown) {
    for (const char* quit : {"TERM", "INT", "HUP"}) {
        SCOPED_TRACE(quit);
        test_support::temp_dir dir;
        dir.write("read/logic/e.sdt", "print('ran')\n");
        const std::string log = dir.file("client.log");
        const std::string command =
            "GAMECLIENT_LOG=" + shell_quote(log) + " GAMECLIENT_WRITE_ROOT=" + shell_quote(dir.file("write")) + " " +
            shell_quote(program) + " --headless --size 32x32 --read-root " + shell_quote(dir.file("read")) +
            " >/dev/null 2>&1 & p=$!; "
            "for i in $(seq 800); do grep -q 'first update' " + shell_quote(log) +
            " 2>/dev/null && break; sleep 0.025; done; "
            "kill -USR1 $p; "
            "for i in $(seq 800); do grep -q 'memory warning' " + shell_quote(log) + " && break; sleep 0.025; done; "
            "kill -" + quit + " $p; wait $p; echo status $?";
        const test_support::command_result r = run_command(command);
        EXPECT_NE(r.out.find("status 0"), std::string::npos) << r.out;
        const std::string text = test_support::read_file(log);
        EXPECT_LT(position(text, "[app] memory warning handled"), position(text, "[shell] clean exit")) << text;
    }
}

// The scripts' road over loopback: connect, events, every field type both
// ways, conversions, refused and timed-out sessions (app/shell/tests/lua/e2e.lua).
class ClientEndToEnd : public ::testing::TestWithParam<bool> {};

TEST_P(ClientEndToEnd, ScriptsTalkToTheDemoServer) {
    const bool packed = GetParam();
    test_support::temp_dir dir;
    std::unique_ptr<demo_server> server_holder(new demo_server(3, dir.file("server.record")));
    demo_server& server = *server_holder;
    ASSERT_GT(server.port(), 0);
    const std::string source = test_support::source_dir();
    const std::string files = dir.file("files/");
    const closed_port refused;
    dir.write("files/config/init.config",
              "server_host = '127.0.0.1'\nserver_port = '" + std::to_string(server.port()) + "'\n" +
                  "refused_port = '" + std::to_string(refused.port()) + "'\n" +
                  "init_saw_gnet = type(gnet)\ninit_saw_gtime = type(gtime)\n");
    dir.write("files/logic/e.sdt", test_support::read_file(source + "/app/shell/tests/lua/e2e.lua"));
    dir.write("files/net/demo.des", test_support::read_file(source + "/demo/net/demo.des"));
    std::string root = files;
    if (packed) {
        // Only res.dat in the read root: every script and the descriptions
        // are read from its entries.
        root = dir.file("packed/");
        const auto r = run_command("mkdir -p " + shell_quote(root) + " && python3 " +
                                   shell_quote(test_support::tools_dir() + "/mkresdb.py") + " pack " +
                                   shell_quote(root + "res.dat") + " --dir " + shell_quote(files));
        ASSERT_EQ(r.status, 0) << r.out;
    }
    // The client runs until the script has seen every awaited event, then is
    // ended with SIGTERM (the ordered shutdown); 3000 frames bound the run.
    const std::string out = dir.file("client.out");
    const std::string log = dir.file("client.log");
    const std::string command =
        "GAMECLIENT_LOG=" + shell_quote(log) + " GAMECLIENT_WRITE_ROOT=" + shell_quote(dir.file("write")) + " " +
        shell_quote(program) + " --headless --frames 3000 --size 32x32 --read-root " + shell_quote(root) + " >" +
        shell_quote(out) + " 2>&1 & p=$!; "
        "end=$(( $(date +%s) + 100 )); while [ \"$(date +%s)\" -lt \"$end\" ]; do grep -q 'E2E DONE' " +
        shell_quote(out) + " && break; kill -0 $p 2>/dev/null || break; sleep 0.025; done; "
        "kill -TERM $p 2>/dev/null; wait $p; echo status $?";
    const test_support::command_result ran = run_command(command);
    const run_result r{ran.out.find("status 0") != std::string::npos ? 0 : 1, test_support::read_file(out),
                       test_support::read_file(log)};
    EXPECT_EQ(r.status, 0) << ran.out << r.out;
    EXPECT_NE(r.out.find("E2E DONE"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
    std::size_t oks = 0;
    for (std::size_t at = r.out.find("ok "); at != std::string::npos; at = r.out.find("ok ", at + 1)) ++oks;
    EXPECT_GE(oks, 70u) << r.out;
    // The failing message function was logged and did not stop the frame.
    EXPECT_NE(r.log.find("[DAT ERROR]:CALL DAT M FUNCTION demo.pong error"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find(packed ? "[app] opened res.dat" : "[app] no res.dat"), std::string::npos) << r.log;

    // What the server decoded from the wire (the server has ended).
    server_holder.reset();
    const std::string record = test_support::read_file(dir.file("server.record"));
    EXPECT_NE(record.find("1000 str:746573746572 int:41"), std::string::npos) << record;
    EXPECT_NE(record.find("1002 bool:0 char:44 uchar:253 short:4464 ushort:12 int:2147483647 uint:0 float:7f800000 "),
              std::string::npos)
        << record;
}

INSTANTIATE_TEST_SUITE_P(Roads, ClientEndToEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ResDat" : "LooseFiles"; });

}  // namespace
