/*
 * Judges internet reachability from the kernel's routing state over rtnetlink. A link dump gives
 * each interface's flags, its name and whether it is a wwan device, and route dumps for IPv4 and
 * IPv6 give the output interfaces of unicast default routes in the main table. current_status
 * combines the two: 1 when such an interface is up, running, not loopback and not wwan, 2 when
 * only wwan ones qualify, 0 otherwise. The monitor subscribes to link and route change groups, and
 * its poll drains that socket and recomputes the status only when something arrived. launch has to
 * run first, since it opens the socket and sets the initial status.
 */
#include "netlink_reachability.h"

#include <net/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "clib/base/log.h"

namespace platform {

namespace {

// flags holds the IFF_* bits of the interface; wwan is set from the link kind or from sysfs.
struct link_state {
    unsigned flags = 0;
    std::string name;
    bool wwan = false;
};

// NLMSG_OK without its comparison of the unsigned message length with the
// signed count left: a whole message starts at h.
bool whole_message(const nlmsghdr* h, int left) {
    return left >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) &&
           h->nlmsg_len <= static_cast<unsigned>(left);
}

// A name containing '/' is rejected so the path cannot leave /sys/class/net. Only an exact
// "DEVTYPE=wwan" line counts.
bool sysfs_says_wwan(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return false;
    std::ifstream in("/sys/class/net/" + name + "/uevent");
    std::string line;
    while (std::getline(in, line))
        if (line == "DEVTYPE=wwan") return true;
    return false;
}

// One dump request on a fresh non-blocking socket; every message of the
// answer goes to handle. False when the answer did not come whole within
// the time limit of each wait.
template <class Handle>
bool dump(std::uint16_t type, unsigned char family, Handle handle) {
    // The socket joins no multicast groups, so only the answer to this request arrives on it.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    struct {
        nlmsghdr header;
        union {
            ifinfomsg link;
            rtmsg route;
        } body;
    } request;
    std::memset(&request, 0, sizeof request);
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    // Only link and route requests are built; any type other than RTM_GETLINK gets a route body.
    if (type == RTM_GETLINK) {
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
        request.body.link.ifi_family = family;
    } else {
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
        request.body.route.rtm_family = family;
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool done = false, ok = ::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                                     sizeof kernel) >= 0;
    // A dump answer arrives over several recv calls, each datagram holding whole messages.
    std::vector<char> buffer(32768);
    while (ok && !done) {
        pollfd p{fd, POLLIN, 0};
        // The kernel answers dumps from memory: a short wait at most.
        if (::poll(&p, 1, 200) <= 0) {
            ok = false;
            break;
        }
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        // EAGAIN can still occur on the non-blocking socket after poll, and it is simply waited
        // for again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        int left = static_cast<int>(n);
        // Messages within one datagram are walked until the bytes left no longer hold a whole
        // message.
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); whole_message(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            // An error message, such as the kernel refusing the request, fails the whole dump.
            if (h->nlmsg_type == NLMSG_ERROR) {
                ok = false;
                break;
            }
            handle(h);
        }
    }
    ::close(fd);
    // handle may already have seen part of the answer when this is false; the callers here ignore
    // the result and keep what they collected.
    return ok && done;
}

std::map<int, link_state> read_links() {
    std::map<int, link_state> links;
    dump(RTM_GETLINK, AF_UNSPEC, [&](nlmsghdr* h) {
        // Messages too short for an ifinfomsg are skipped.
        if (h->nlmsg_type != RTM_NEWLINK || h->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
        auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(h));
        link_state& l = links[info->ifi_index];
        l.flags = info->ifi_flags;
        int length = static_cast<int>(IFLA_PAYLOAD(h));
        for (rtattr* a = IFLA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
            if (a->rta_type == IFLA_IFNAME)
                l.name.assign(static_cast<const char*>(RTA_DATA(a)), strnlen(static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a)));
            // IFLA_LINKINFO holds nested attributes; an IFLA_INFO_KIND of "wwan" marks the link.
            if (a->rta_type == IFLA_LINKINFO) {
                int inner = static_cast<int>(RTA_PAYLOAD(a));
                for (rtattr* k = static_cast<rtattr*>(RTA_DATA(a)); RTA_OK(k, inner); k = RTA_NEXT(k, inner))
                    if (k->rta_type == IFLA_INFO_KIND &&
                        std::string(static_cast<const char*>(RTA_DATA(k)), strnlen(static_cast<const char*>(RTA_DATA(k)), RTA_PAYLOAD(k))) == "wwan")
                        l.wwan = true;
            }
        }
        // sysfs is consulted only when the link kind did not already mark it as wwan.
        if (!l.wwan) l.wwan = sysfs_says_wwan(l.name);
    });
    return links;
}

// Output interfaces of the default routes of the main table.
std::vector<int> default_route_interfaces() {
    std::vector<int> out;
    // IPv4 and IPv6 default routes are dumped separately and their interfaces pooled.
    for (unsigned char family : {static_cast<unsigned char>(AF_INET), static_cast<unsigned char>(AF_INET6)}) {
        dump(RTM_GETROUTE, family, [&](nlmsghdr* h) {
            if (h->nlmsg_type != RTM_NEWROUTE || h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
            auto* route = static_cast<rtmsg*>(NLMSG_DATA(h));
            // A default route has prefix length 0; only the unicast type counts, which leaves out
            // blackhole and unreachable defaults.
            if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) return;
            // rtm_table is only 8 bits wide; an RTA_TABLE attribute carries the full table id and
            // overrides it.
            unsigned table = route->rtm_table;
            std::vector<int> interfaces;
            int length = static_cast<int>(RTM_PAYLOAD(h));
            for (rtattr* a = RTM_RTA(route); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
                if (a->rta_type == RTA_TABLE && RTA_PAYLOAD(a) >= sizeof(std::uint32_t))
                    table = *static_cast<std::uint32_t*>(RTA_DATA(a));
                if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int))
                    interfaces.push_back(*static_cast<int*>(RTA_DATA(a)));
                // For a multipath route, the interface of each next hop is collected.
                if (a->rta_type == RTA_MULTIPATH) {
                    int left = static_cast<int>(RTA_PAYLOAD(a));
                    for (auto* hop = static_cast<rtnexthop*>(RTA_DATA(a)); RTNH_OK(hop, left);
                         left -= NLMSG_ALIGN(hop->rtnh_len), hop = RTNH_NEXT(hop))
                        interfaces.push_back(hop->rtnh_ifindex);
                }
            }
            // Routes of any other table are ignored, including those used by policy routing.
            if (table == RT_TABLE_MAIN) out.insert(out.end(), interfaces.begin(), interfaces.end());
        });
    }
    return out;
}

int current_status() {
    const std::map<int, link_state> links = read_links();
    bool cellular = false;
    for (int index : default_route_interfaces()) {
        auto it = links.find(index);
        if (it == links.end()) continue;
        const link_state& l = it->second;
        // Interfaces without a known link, loopback ones, and ones not both up and running are
        // passed over.
        if ((l.flags & IFF_LOOPBACK) || !(l.flags & IFF_UP) || !(l.flags & IFF_RUNNING)) continue;
        // The first usable non-wwan interface decides at once; a usable wwan one only notes
        // cellular and the search goes on. For example, wlan0 down with wwan0 up gives 2.
        if (!l.wwan) return 1;
        cellular = true;
    }
    return cellular ? 2 : 0;
}

class netlink_monitor : public reachability_monitor {
public:
    ~netlink_monitor() override {
        if (fd_ >= 0) ::close(fd_);
    }

    // The socket is opened only once; a later launch only recomputes the status. If the socket
    // cannot be opened the status is still computed, but poll then always returns false.
    void launch() override {
        if (fd_ < 0) {
            fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
            sockaddr_nl local{};
            local.nl_family = AF_NETLINK;
            local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
            if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                ::close(fd_);
                fd_ = -1;
            }
            if (fd_ < 0) clib::debug_log("[reach] no rtnetlink socket: %s", std::strerror(errno));
        }
        status_ = current_status();
    }

    int get_internet_status() const override { return status_; }

    bool poll() override {
        if (fd_ < 0) return false;
        // Any news (or news lost to a full buffer) means a fresh look.
        bool news = false;
        char buffer[8192];
        // The socket is non-blocking, so the loop drains whatever is pending and stops at EAGAIN,
        // at zero or at any other error.
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0 || (n < 0 && errno == ENOBUFS)) {
                news = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        if (!news) return false;
        const int status = current_status();
        // True only when the status actually changed, not merely because a message arrived.
        if (status == status_) return false;
        status_ = status;
        return true;
    }

private:
    // -1 means no subscription socket.
    int fd_ = -1;
    int status_ = 0;
};

}  // namespace

std::unique_ptr<reachability_monitor> make_netlink_reachability() { return std::make_unique<netlink_monitor>(); }

}  // namespace platform
