#pragma once
// For tests of the message bridge: a network manager with one session that
// is never started, the bridge, and one module and message description,
// released in order.
#include "app/netprocess.h"
#include "clib/net/client.h"
#include "clib/net/net_manager.h"
#include "clib/snet/nfunction.h"

namespace app_test {

struct net_bridge_parts {
    clib::net_manager* manager = new clib::net_manager();
    clib::client* s = manager->init(1, 1) == 1 ? manager->create_client(nullptr) : nullptr;
    netprocess* p = new netprocess();
    clib::snet::nmodule* module = clib::snet::nmodule::create();
    clib::snet::nfunction* message = clib::snet::nfunction::create();

    net_bridge_parts() = default;
    net_bridge_parts(const net_bridge_parts&) = delete;
    net_bridge_parts& operator=(const net_bridge_parts&) = delete;
    ~net_bridge_parts() {
        message->del_ref();
        module->del_ref();
        p->del_ref();
        if (s) s->del_ref();
        manager->shutdown();
        manager->del_ref();
    }
};

}  // namespace app_test
