// Feeds arbitrary text to the host-text and URL splitters that the network layer and the
// connection commands use: URLs and host names come from other programs.
#include "connect/tcpconn.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size && text.size() < 2048; i++)
        if (data[i]) text += static_cast<char>(data[i]);
    host_parts p;
    netsplit(text.c_str(), p);
    std::string host, rest;
    bool br = false;
    netsplit_host(text.c_str(), host, rest, br);
    netnopass(text.c_str());
    nethostshown(p.host);
    return 0;
}
