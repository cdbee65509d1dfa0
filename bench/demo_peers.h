#pragma once
// The demo's two peers for benchmarks that run the client in their process:
// the demo game server and an update server holding the demo's 384 KiB pack,
// with a "demo.ini" in the write root that points the demo at them, and the
// headless run's settings (dummy audio, a fixed network).
#include <stdlib.h>

#include <memory>
#include <string>

#include "clib/math/md5.h"
#include "spawned_server.h"
#include "test_support.h"

namespace bench {

struct demo_peers {
    test_support::temp_dir dir;
    std::unique_ptr<test_support::spawned_server> game, updates;

    // timeout: how long the peers wait, in seconds.
    explicit demo_peers(const std::string& timeout) {
        dir.write("release/named/pack/demo_pack.bin", std::string(393216, 'p'));
        game.reset(new test_support::spawned_server("demo_server.py", {"--conns", "2", "--timeout", timeout}));
        updates.reset(new test_support::spawned_server(
            "update_server.py", {"--root", dir.file("release"), "--timeout", timeout, "--method", "stored"}));
        if (!ready()) return;
        std::string hex;
        clib::get_md5_string("demo.ini", 8, hex);
        dir.write("write/" + hex.substr(0, 16) + "/" + hex.substr(16),
                  "[server]\nport=" + game->port() + "\n[update]\nport=" + updates->port() + "\n");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("GAMECLIENT_REACHABILITY", "fixed:1", 1);
    }

    bool ready() const { return !game->port().empty() && !updates->port().empty(); }
    std::string write_root() const { return dir.file("write"); }
};

}  // namespace bench
