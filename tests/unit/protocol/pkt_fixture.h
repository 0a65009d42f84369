// Shared set-up of the packet-layer tests: a socketpair as the line (what spack writes
// is read back from the far end), a scripted packet reader in place of the line read, and
// the protocol settings put back to their defaults before each test.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <poll.h>
#include <string>

#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "core/zfile.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"

namespace pkttest {

// One answer of the scripted reader: rc >= 0 hands over the bytes, else rc itself.
struct readstep {
    int rc;
    std::string bytes;
};
inline std::deque<readstep> script;

inline int scripted_reader(unsigned char *dest, int max, int, int, int, int) {
    if (script.empty()) return -1;
    readstep s = script.front();
    script.pop_front();
    if (s.rc < 0) return s.rc;
    int n = static_cast<int>(s.bytes.size());
    if (n > max) n = max;
    memcpy(dest, s.bytes.data(), n);
    return n;
}

inline void feed(const std::string &bytes) { script.push_back({0, bytes}); }

inline void protodefaults() {
    bctu = bctl = 1;
    parity = 0;
    mystch = stchr = 1;
    seol = eol = 13;
    npad = 0;
    network = 0;
    ttnproto = 0;
    sstelnet = 0;
    local = 0;
    dontsend = 0;
    pktpaus = 0;
    timint = 8;
    rcvtimo = 8;
    streaming = 0;
    nakstate = 0;
    sndtyp = 0;
    flow = 0;
    turn = 0;
    ksbuf[0] = '\0';
    myctlq = ctlq = '#';
    ebq = '&';
    rptq = '~';
    ebqflg = rptflg = lscapu = 0;
    lsstate = lsquote = 0;
    binary = 1;
    feol = 10;
    calibrate = 0;
    memstr = funcstr = 0;
    memptr = nullptr;
    funcptr = nullptr;
    cxseen = czseen = discard = 0;
    fmask = 255;
    spsiz = 90;
    what = 0;
    retrans = 0;
}

// The line is one end of a socketpair; the test reads the other.
class PacketTest : public ::testing::Test {
  protected:
    int far = -1;

    void SetUp() override {
        protodefaults();
        ASSERT_EQ(inibufs(290000, 290000), 0);
        ASSERT_EQ(window(4), 0);
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        ttyfd = sv[0];
        far = sv[1];
        script.clear();
        rpack_reader = scripted_reader;
    }
    void TearDown() override {
        rpack_reader = nullptr;
        close(ttyfd);
        ttyfd = -1;
        close(far);
        script.clear();
        protodefaults();
    }

    // Everything written to the line so far.
    std::string wire() {
        std::string out;
        char b[4096];
        pollfd p{far, POLLIN, 0};
        while (poll(&p, 1, 0) > 0) {
            ssize_t n = read(far, b, sizeof b);
            if (n <= 0) break;
            out.append(b, static_cast<size_t>(n));
        }
        return out;
    }

    // Sends one packet from its own send slot and returns the bytes on the wire.
    std::string sent(int type, int seq, const std::string &d) {
        mksbuf(wslots);
        EXPECT_EQ(getsbuf(seq), seq);
        int n = spack(type, seq, static_cast<int>(d.size()), d.data());
        EXPECT_GT(n, 0);
        return wire();
    }
};

}  // namespace pkttest
