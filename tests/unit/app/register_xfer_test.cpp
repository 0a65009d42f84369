// The engine and the transfer display see the session's state through the entries the
// program registers: a missed entry would leave its "no Telnet, no FTP" answer in place
// and change what a transfer does without any error.
#include <gtest/gtest.h>

#include <cstring>

#include "connect/telnet.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "protocol/packet.h"
#include "protocol/proto.h"
#include "protocol/xferdisp.h"

TEST(XferWiring, EngineFollowsTheTelnetState) {
    telopt_state &b = telopt_states[TELOPT_BINARY];
    telopt_state &z = telopt_states[TELOPT_TOLVEX];
    const telopt_state b0 = b, z0 = z;
    const int net0 = network, proto0 = ttnproto, par0 = parity, nlm0 = tn_nlm, bnlm0 = tn_b_nlm;
    network = 1;
    ttnproto = 1;
    parity = 'e';
    b.me = 0;
    EXPECT_EQ(dopar('C'), 'C' | 0x80);
    b.me = 1;
    EXPECT_EQ(dopar('C'), 'C');   // Telnet binary mode carries 8 bits: no parity added
    EXPECT_EQ(protoops.tnbinary(), 1);
    tn_nlm = 1;
    tn_b_nlm = 2;
    EXPECT_EQ(protoops.tnnewline(0), 1);
    EXPECT_EQ(protoops.tnnewline(1), 2);
    z.me_start = 1;
    z.u_start = 0;
    EXPECT_EQ(protoops.serving(), 1);
    EXPECT_EQ(protoops.peerserving(), 0);
    z.me_start = 0;
    z.u_start = 1;
    EXPECT_EQ(protoops.serving(), 0);
    EXPECT_EQ(protoops.peerserving(), 1);
    b = b0;
    z = z0;
    network = net0;
    ttnproto = proto0;
    parity = par0;
    tn_nlm = nlm0;
    tn_b_nlm = bnlm0;
}

TEST(XferWiring, DisplayFollowsTheFtpState) {
    char *host0 = ftp_host;
    char typ0[sizeof ftp_srvtyp];
    std::memcpy(typ0, ftp_srvtyp, sizeof typ0);
    const int deb0 = ftp_deb, csl0 = ftp_csl, csx0 = ftp_csx;
    char host[] = "ftp.example.test";
    ftp_host = host;
    std::snprintf(ftp_srvtyp, sizeof ftp_srvtyp, "UNIX");
    ftp_deb = 1;
    ftp_csl = 3;
    ftp_csx = 5;
    EXPECT_STREQ(xdispops.ftphost(), host);
    EXPECT_STREQ(xdispops.ftpsystem(), "UNIX");
    EXPECT_EQ(xdispops.ftpdebug(), 1);
    int local = -1, remote = -1;
    xdispops.ftpcharsets(&local, &remote);
    EXPECT_EQ(local, 3);
    EXPECT_EQ(remote, 5);
    ftp_host = host0;
    std::memcpy(ftp_srvtyp, typ0, sizeof typ0);
    ftp_deb = deb0;
    ftp_csl = csl0;
    ftp_csx = csx0;
}
