// A packet as a peer sends it, built from the wire format alone: short header, type-1
// check, carriage return.  Shared by the protocol unit tests and the server fuzz target.
#pragma once

#include <string>
#include <string_view>

#include "protocol/packet.h"

inline std::string peerpacket(int type, int seq, std::string_view d) {
    std::string p = "\x01";
    p += static_cast<char>(tochar(static_cast<int>(d.size()) + 3));
    p += static_cast<char>(tochar(seq));
    p += static_cast<char>(type);
    p += d;
    p += static_cast<char>(tochar(chk1(p.data() + 1, static_cast<int>(p.size()) - 1)));
    return p + "\r";
}
