// The connection commands put the network type and protocol back after a failed attempt
// and keep them after a good one.
#include "cmdrun.h"
#include "connect/tcpconn.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/ttline.h"
#include "interp/cmdloop.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using cmdrun::dispatch;

// A loopback port nothing listens on.
int closedport() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &n);
    int port = ntohs(a.sin_port);
    close(s);
    return port;
}

TEST(ConnectionCommands, AFailedOpenPutsTheNetworkSettingsBack) {
    cmdini();
    const std::string port = std::to_string(closedport());
    const struct {
        const char *cmd;
    } cases[] = {{"telnet 127.0.0.1 "}, {"ztvd 127.0.0.1 "}, {"rlogin 127.0.0.1 "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        nettype = 15;
        ttnproto = NP_RAW_SOCKET;
        int before = didsetlin;
        dispatch(std::string(c.cmd) + port);
        EXPECT_EQ(success, 0);
        EXPECT_EQ(nettype, 15);
        EXPECT_EQ(ttnproto, NP_RAW_SOCKET);
        EXPECT_EQ(didsetlin, before + 1);
    }
    nettype = 1;
    ttnproto = NP_TELNET;
}

}  // namespace
