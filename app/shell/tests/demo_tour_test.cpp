// The playable demo as `make run` plays it headless: the real client on the
// bundled demo content against its peers (the demo game server and the
// update server), driven by the tour of scripts/demo-tour.args (synthetic
// taps and drags), quitting by itself with a summary. The summary says what
// the scripts saw; the screenshot shows the widgets where the summary puts
// them, in the screen's palette; SDL's disk audio driver keeps what was
// heard. A second run stops the download after its
// first chunk and takes the screenshot then: the bar is partly filled.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clib/math/md5.h"
#include "engine/platform/image_decoder.h"
#include "spawned_server.h"
#include "test_support.h"

namespace {

using test_support::shell_quote;

const std::string program = test_support::client_program();

// A file of the write root as the client stores it: under the MD5 of its
// name, split after 16 digits.
std::string write_root_name(const std::string& name) {
    std::string hex;
    clib::get_md5_string(name.data(), name.size(), hex);
    return hex.substr(0, 16) + "/" + hex.substr(16);
}

struct box {
    int x = 0, y = 0, width = 0, height = 0;
};

// "[demo] widget NAME at X,Y, W x H" lines of the summary.
std::map<std::string, box> regions(const std::string& out) {
    std::map<std::string, box> found;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        char name[64];
        box b;
        if (std::sscanf(line.c_str(), "[demo] widget %63s at %d,%d, %d x %d", name, &b.x, &b.y, &b.width, &b.height) ==
            5)
            found[name] = b;
    }
    return found;
}

// The sounds in the output of SDL's disk audio driver (16-bit stereo frames
// at 44100 Hz, written in real time, silence included): runs of frames
// louder than a whisper, apart by at least a tenth of a second.
int sounds_heard(const std::string& raw) {
    constexpr int kLoud = 300;
    constexpr std::size_t kGap = 4410;
    int sounds = 0;
    std::size_t quiet = kGap;
    for (std::size_t i = 0; i + 3 < raw.size(); i += 4) {
        std::int16_t left, right;
        std::memcpy(&left, raw.data() + i, 2);
        std::memcpy(&right, raw.data() + i + 2, 2);
        if (std::abs(int(left)) > kLoud || std::abs(int(right)) > kLoud) {
            if (quiet >= kGap) ++sounds;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return sounds;
}

class screenshot {
public:
    explicit screenshot(const std::string& path) {
        const std::string bytes = test_support::read_file(path);
        std::string error;
        ok_ = engine::platform::decodeImage(bytes.data(), bytes.size(), &image_, &error);
    }
    ~screenshot() { image_.freePixels(); }
    bool ok() const { return ok_; }
    int width() const { return static_cast<int>(image_.width); }
    int height() const { return static_cast<int>(image_.height); }

    // Pixels of the box whose colour is within 40 of (r, g, b) in each channel.
    int count(const box& b, int r, int g, int bl) const {
        int n = 0;
        for (int y = b.y; y < b.y + b.height; ++y)
            for (int x = b.x; x < b.x + b.width; ++x) {
                if (x < 0 || y < 0 || x >= width() || y >= height()) continue;
                const unsigned char* p = image_.pixels + (static_cast<std::size_t>(y) * image_.width + x) * 4;
                if (std::abs(p[0] - r) <= 40 && std::abs(p[1] - g) <= 40 && std::abs(p[2] - bl) <= 40) ++n;
            }
        return n;
    }
    // Pixels of the box in a strong colour (not a grey or the panels' blues).
    int strong(const box& b) const {
        int n = 0;
        for (int y = std::max(b.y, 0); y < std::min(b.y + b.height, height()); ++y)
            for (int x = std::max(b.x, 0); x < std::min(b.x + b.width, width()); ++x) {
                const unsigned char* p = image_.pixels + (static_cast<std::size_t>(y) * image_.width + x) * 4;
                if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 80) ++n;
            }
        return n;
    }

private:
    engine::platform::DecodedImage image_;
    bool ok_ = false;
};

// The bar of demo/ui/demo.json ("health"): the summary reports it there.
const box kBar{504, 104, 424, 16};
// Its teal fill below the lighter strip at its top.
constexpr int kBarFillRow = 104 + 10;

// The demo's peers on ports of their own, named in the demo's settings file
// in a fresh write root.
class ClientDemo : public ::testing::Test {
protected:
    void start_peers(const std::vector<std::string>& update_options) {
        game.reset(new test_support::spawned_server("demo_server.py", {"--conns", "2", "--timeout", "60"}));
        ASSERT_FALSE(game->port().empty());
        dir.write("release/named/pack/demo_pack.bin", std::string(300000, 'p'));
        std::vector<std::string> args = {"--root", dir.file("release"), "--timeout", "60", "--method", "stored"};
        args.insert(args.end(), update_options.begin(), update_options.end());
        updates.reset(new test_support::spawned_server("update_server.py", args));
        ASSERT_FALSE(updates->port().empty());
        dir.write("write/" + write_root_name("demo.ini"),
                  "[server]\nport=" + game->port() + "\n[update]\nport=" + updates->port() + "\n");
    }
    // The settings of a headless run, as environment assignments; sound goes
    // to SDL's disk driver when a file is named, else to no device.
    std::string environment(const std::string& audio_file = "") const {
        return (audio_file.empty() ? std::string("SDL_AUDIODRIVER=dummy")
                                   : "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + shell_quote(audio_file)) +
               " GAMECLIENT_REACHABILITY=fixed:1 "
               "GAMECLIENT_STORE_KIT='show>sign-out:P7@100;sign-out>sign-in:K2@100' GAMECLIENT_LOG=" +
               shell_quote(dir.file("client.log")) + " GAMECLIENT_WRITE_ROOT=" + shell_quote(dir.file("write"));
    }

    test_support::temp_dir dir;
    std::unique_ptr<test_support::spawned_server> game, updates;
};

// Run from the source tree with the relative read root "demo", as
// `bash scripts/run-client.sh --read-root demo` does: the sounds are found
// once and heard, the first tap's click too (the volume knob starts where
// the click is heard; the tour drags it later).
TEST_F(ClientDemo, HeadlessTourAgainstItsPeersQuitsWithASummary) {
    ASSERT_NO_FATAL_FAILURE(start_peers({"--chunk", "16384"}));
    const std::string shot = dir.file("shot.png");
    const std::string log = dir.file("client.log");
    const std::string audio = dir.file("audio.raw");
    const std::string command = "cd " + shell_quote(test_support::source_dir()) + " && " + environment(audio) + " " +
                                shell_quote(program) +
                                " --read-root demo --args scripts/demo-tour.args --headless --screenshot " +
                                shell_quote(shot) + " 2>&1";
    const test_support::command_result r = test_support::run_command(command);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string logged = test_support::read_file(log);

    // The demo quit by itself, long before the frame bound of the tour.
    EXPECT_NE(r.out.find("[demo] quitting"), std::string::npos) << r.out;
    for (const char* line : {
             // Send, Sign in and Quit reached their end functions, each with a
             // click played at a volume above 0.
             "[demo] summary: buttons tapped 3, clicks 3 (3 heard)\n",
             // The text box's text went out and came back; 1 welcome, 10
             // items and the echo made rows.
             "[demo] summary: sent 1, said 1, rows 12\n",
             "[demo] visitor 1 said: hello from the demo\n",
             // The update server's file arrived; the bar ended full.
             "[demo] download of pack/demo_pack.bin done (1 of 1)\n",
             "[demo] download of pack/demo_pack.bin at 100 %\n",
             "[demo] summary: sign-in signed in, animation playing, volume ",
             "[demo] the store signed the player in\n",
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    EXPECT_NE(r.out.find(", reachability 1\n"), std::string::npos) << r.out;
    // The three clicks reached the sound device, one after the other.
    EXPECT_EQ(sounds_heard(test_support::read_file(audio)), 3);
    // The bar's value, read back after each change_value, rose with the
    // download in steps from 0 to 100.
    const std::string bar_key = "[demo] summary: download done, bar ";
    const std::size_t bar_at = r.out.find(bar_key);
    ASSERT_NE(bar_at, std::string::npos) << r.out;
    std::istringstream bar_values(r.out.substr(bar_at + bar_key.size(), r.out.find('\n', bar_at) - bar_at - bar_key.size()));
    std::vector<int> bar;
    for (int v = 0; bar_values >> v;) bar.push_back(v);
    ASSERT_GE(bar.size(), 5u) << r.out;
    EXPECT_EQ(bar.front(), 0);
    EXPECT_EQ(bar.back(), 100);
    for (std::size_t i = 1; i < bar.size(); ++i) EXPECT_GT(bar[i], bar[i - 1]) << i;
    EXPECT_NE(logged.find("[shell] tapped at 890,602"), std::string::npos) << logged;
    // The list of rows, dragged up by 160 points from a row, scrolled
    // toward its end; the row under the finger let go of the touch and was
    // not tapped.
    int rows = 0, distance = 0, moves = 0, let_go = 0;
    const std::size_t list_at = r.out.find("[demo] summary: list of ");
    ASSERT_NE(list_at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + list_at,
                          "[demo] summary: list of %d rows scrolled to %d; scrolls ended %d, row touches turned "
                          "into scrolls %d",
                          &rows, &distance, &moves, &let_go),
              4)
        << r.out;
    EXPECT_EQ(rows, 12);
    EXPECT_LE(distance, -100);
    EXPECT_GE(let_go, 1);
    EXPECT_EQ(r.out.find("[demo] a row was tapped"), std::string::npos) << r.out;
    // The track bar's knob, dragged from 80 back by 120 of the 404 points
    // it travels, took the bar's value along.
    int volume = -1;
    const std::size_t volume_at = r.out.find(", volume ");
    ASSERT_NE(volume_at, std::string::npos) << r.out;
    std::sscanf(r.out.c_str() + volume_at, ", volume %d", &volume);
    EXPECT_GE(volume, 40);
    EXPECT_LE(volume, 60);
    EXPECT_EQ(r.out.find("gameclient: error"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("gameclient: warning"), std::string::npos) << r.out;

    // The screenshot: the widgets where the scripts report them.
    const screenshot s(shot);
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(s.width(), 960);
    ASSERT_EQ(s.height(), 640);
    const std::map<std::string, box> at = regions(r.out);
    for (const char* name : {"send", "sign_in", "quit", "clock", "bar", "volume", "list", "grid"}) ASSERT_EQ(at.count(name), 1u) << name << r.out;
    // Button faces: most of each in the middle colour of its gradient (the
    // caption and the frame are the rest).
    const struct {
        const char* name;
        int r, g, b;
    } faces[] = {{"send", 85, 140, 236}, {"sign_in", 53, 184, 157}, {"quit", 236, 106, 92}};
    for (const auto& f : faces) {
        const box& b = at.at(f.name);
        EXPECT_GT(s.count(b, f.r, f.g, f.b), b.width * b.height / 2) << f.name;
    }
    // The full bar: teal below its lighter strip, all along.
    const box& bar_box = at.at("bar");
    EXPECT_TRUE(bar_box.x == kBar.x && bar_box.y == kBar.y && bar_box.width == kBar.width &&
                bar_box.height == kBar.height)
        << "the bar moved: kBar follows demo/ui/demo.json";
    const box fill{kBar.x, kBarFillRow, kBar.width, kBar.y + kBar.height - kBarFillRow};
    EXPECT_GT(s.count(fill, 0x2E, 0xC4, 0xA6), fill.width * fill.height * 9 / 10);
    // The knob (white) now sits mid-track, no longer at its start.
    const box& track_bar = at.at("volume");
    EXPECT_GT(s.count(box{track_bar.x + 180, track_bar.y - 6, 60, 20}, 255, 255, 255), 60);
    EXPECT_LT(s.count(box{track_bar.x, track_bar.y - 6, 30, 20}, 255, 255, 255), 10);
    // Rows (their slate face) fill the list's box; six coloured pictures
    // fill the grid.
    const box& list_box = at.at("list");
    EXPECT_GT(s.count(list_box, 0x24, 0x31, 0x49), list_box.width * list_box.height / 2);
    EXPECT_GT(s.strong(at.at("grid")), 6 * 40 * 40);
    // The clock's text is drawn; the footer's band runs on under the buttons.
    EXPECT_GT(s.count(at.at("clock"), 0xE6, 0xEC, 0xF3), 50);
    const box under{300, 632, 500, 8};
    EXPECT_EQ(s.count(under, 0x1A, 0x23, 0x32), under.width * under.height);
}

// The download held after its first chunk (the update server waits a minute
// before the next, answering heartbeats): once the demo reports the bar
// partly filled, the client is ended by SIGTERM, which it answers in order
// with the screenshot of its last frame. The bar's teal reaches as far as
// the reported value, the well behind it shows after that.
TEST_F(ClientDemo, MidDownloadScreenshotShowsThePartlyFilledBar) {
    ASSERT_NO_FATAL_FAILURE(start_peers({"--chunk", "131072", "--fault", "slow", "--slow-ms", "60000"}));
    const std::string shot = dir.file("mid.png");
    test_support::spawned_process client({"/bin/sh", "-c",
                                          "exec env " + environment() + " " + shell_quote(program) +
                                              " --headless --frames 3600 --screenshot " + shell_quote(shot) + " 2>&1"});
    ASSERT_TRUE(client.started());
    std::string out, line;
    int value = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (value < 0 && std::chrono::steady_clock::now() < deadline) {
        if (!client.read_line(line, 500)) {
            if (client.wait_exit(0)) break;
            continue;
        }
        out += line + "\n";
        int v = -1;
        if (std::sscanf(line.c_str(), "[demo] download of pack/demo_pack.bin at %d %%", &v) == 1 && v > 0 && v < 100)
            value = v;
    }
    ASSERT_GT(value, 0) << "no partly filled bar reported:\n" << out;
    ASSERT_EQ(kill(client.pid(), SIGTERM), 0);
    ASSERT_TRUE(client.wait_exit(30000)) << out;
    while (client.read_line(line, 100)) out += line + "\n";
    EXPECT_TRUE(WIFEXITED(client.exit_status()) && WEXITSTATUS(client.exit_status()) == 0) << out;
    EXPECT_EQ(out.find("gameclient: error"), std::string::npos) << out;

    const screenshot s(shot);
    ASSERT_TRUE(s.ok()) << out;
    const int filled = value * kBar.width / 100;
    EXPECT_NEAR(s.count(box{kBar.x, kBarFillRow, kBar.width, 1}, 0x2E, 0xC4, 0xA6), filled, 2)
        << "the bar at " << value << " %";
    const box rest{kBar.x + filled + 2, kBarFillRow, kBar.width - filled - 2, 1};
    EXPECT_EQ(s.count(rest, 0x0E, 0x14, 0x1D), rest.width) << "the well after the fill";
}

// A port in use: each peer says so in one line of its own, no traceback, and
// `make run` passes that on as its one line. The port is one the system gave
// the test, held (bound and listening) throughout.
TEST(RunClient, APortInUseIsOneClearLine) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n), 0);
    const std::string port = std::to_string(ntohs(a.sin_port));
    const std::string peers = test_support::tools_dir() + "/peer/";
    const std::string in_use = "cannot listen on 127.0.0.1:" + port + ": Address already in use\n";
    const std::string run_client = "CLIENT_BINARY_DIR=" + shell_quote(test_support::binary_dir()) + " bash " +
                                   shell_quote(test_support::source_dir() + "/scripts/run-client.sh");
    const struct {
        std::string command;
        int status;
        std::string err;
    } cases[] = {
        {"python3 " + shell_quote(peers + "demo_server.py") + " --port " + port, 2, "demo_server.py: " + in_use},
        {"python3 " + shell_quote(peers + "update_server.py") + " --port " + port, 2, "update_server.py: " + in_use},
        {"python3 " + shell_quote(peers + "netpeer.py") + " --port " + port, 2, "netpeer.py: " + in_use},
        {"python3 " + shell_quote(peers + "login_server.py") + " --port " + port, 2, "login_server.py: " + in_use},
        {"DEMO_SERVER_PORT=" + port + " " + run_client, 1, "run-client: the demo game server did not start: " + in_use},
        {"DEMO_SERVER_PORT=0 DEMO_UPDATE_PORT=" + port + " " + run_client, 1,
         "run-client: the update server did not start: " + in_use},
        {"DEMO_SERVER_PORT=65536 " + run_client, 2,
         "run-client: DEMO_SERVER_PORT and DEMO_UPDATE_PORT take a port from 0 to 65535\n"},
    };
    test_support::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const test_support::command_result r =
            test_support::run_command(c.command + " 2>" + shell_quote(dir.file("err")));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(test_support::read_file(dir.file("err")), c.err);
    }
    close(fd);
}

// `make run` headless with peers on ports the system picked: the demo finds
// them through the settings the script wrote, chats and downloads its pack.
TEST(RunClient, PlaysTheTourWithPeersOnPortsTheSystemPicked) {
    const test_support::command_result r = test_support::run_command(
        "env -u DISPLAY -u WAYLAND_DISPLAY DEMO_SERVER_PORT=0 DEMO_UPDATE_PORT=0 CLIENT_BINARY_DIR=" +
        shell_quote(test_support::binary_dir()) + " bash " +
        shell_quote(test_support::source_dir() + "/scripts/run-client.sh") + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* line : {"[demo] visitor 1 said: hello from the demo\n",
                             "[demo] download of pack/demo_pack.bin done (1 of 1)\n", "[demo] quitting"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

}  // namespace
