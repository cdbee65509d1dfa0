// Received messages per second through the network message bridge: the
// demo game server sends a 10-field message with an array of five
// structures; each one is decoded into Lua values and passed to the
// script function demo.bulk, over loopback TCP.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/application.h"
#include "app/message_values.h"
#include "app/netprocess.h"
#include "app/script_host.h"
#include "clib/file/paths.h"
#include "clib/net/client.h"
#include "clib/net/net_manager.h"
#include "clib/runtime/shutdown.h"
#include "clib/script/script_engine.h"
#include "clib/snet/nmodule_manager.h"
#include "spawned_server.h"
#include "test_support.h"

namespace {

using test_support::source_dir;

void BM_NetprocessMessages(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    test_support::spawned_server server("demo_server.py", {"--conns", "1", "--timeout", "120"});
    const int port = server.port().empty() ? 0 : std::stoi(server.port());
    if (port <= 0) {
        state.SkipWithError("the demo server did not start");
        return;
    }
    clib::set_read_path((source_dir() + "/demo/").c_str());
    application& app = application::get_mutable_instance();
    app.init_script();
    app.create_network_objects();
    clib::snet::nmodule_manager::get_instance().load_des("net/demo.des", true);
    clib::script_engine* engine = get_app_script_engine();
    const char* script = "demo = {} received = 0 function demo.bulk(a, b, c, d, e, f, g, h, i, items) received = received + 1 end";
    engine->run_buffer("bench", script, static_cast<int>(std::strlen(script)));
    lua_State* L = engine->get_state();

    clib::client* c = app.get_net_manager()->create_client(&clib::snet::nmodule_manager::get_instance());
    c->connect("127.0.0.1", std::to_string(port).c_str());
    long long total = 0;
    for (auto _ : state) {
        lua_settop(L, 0);
        lua_pushnil(L);
        lua_pushnumber(L, 1010);
        lua_pushstring(L, ("bulk " + std::to_string(batch)).c_str());
        send_script_message(c, 1010, L);
        lua_settop(L, 0);
        total += batch;
        for (;;) {
            app.get_net_manager()->update(0);
            lua_getglobal(L, "received");
            const long long got = static_cast<long long>(lua_tonumber(L, -1));
            lua_pop(L, 1);
            if (got >= total) break;
        }
    }
    state.SetItemsProcessed(total);
    c->close();
    c->del_ref();
    clib::shutdown_runtime();
    app.shutdown();
    // The server ends by itself once the session has closed.
    server.wait_exit(130000);
}
BENCHMARK(BM_NetprocessMessages)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
