#include "platform/NetInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::vector<IPv4Interface> SelectIPv4Interfaces(const std::vector<RawInterfaceAddress>& raw) {
    std::vector<IPv4Interface> out;
    for (const RawInterfaceAddress& r : raw) {
        if (!r.isIPv4 || r.loopback || r.address == 0 || r.mask == 0)
            continue;
        out.push_back(IPv4Interface{r.name, r.address, r.mask});
    }
    return out;
}

std::vector<IPv4Interface> EnumerateIPv4Interfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::vector<RawInterfaceAddress> raw;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        RawInterfaceAddress r;
        r.name = i->ifa_name ? i->ifa_name : "";
        r.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        r.isIPv4 = i->ifa_addr && i->ifa_addr->sa_family == AF_INET;
        if (r.isIPv4) {
            r.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
            if (i->ifa_netmask && i->ifa_netmask->sa_family == AF_INET)
                r.mask =
                    ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        }
        raw.push_back(std::move(r));
    }
    ::freeifaddrs(list);
    return SelectIPv4Interfaces(raw);
}
