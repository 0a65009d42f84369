// The service daemon's side of Telnet: a client that agrees to NAWS and
// NEW-ENVIRONMENT gives the daemon its window size and its user name, so that
// the login asks at once for the password.
#include "connect/telnet.h"
#include "scriptedpeer.h"
#include "ztvd_env.h"

namespace {

using ztvd::Ztvd;
using namespace tntest;

TEST(ZtvdTelnet, WindowSizeAndUserNameComeFromTheClient) {
    std::string why = Ztvd::skip_reason();
    if (!why.empty()) E2E_MISSING_PEER(why);
    Ztvd env;
    ASSERT_TRUE(env.start(why)) << why;
    const ztvd::Account &u = env.users["user"];
    ztvd::Conn conn(env.port);
    ASSERT_TRUE(conn.ok());
    // The connection is the scripted peer's from here on.
    ScriptedPeer peer(conn.fd());
    peer.accept_do = {TELOPT_NAWS, TELOPT_NEWENVIRON};
    peer.on_seen = {
        {cmd(253, TELOPT_NAWS), sbf(TELOPT_NAWS, bytes({0, 100, 0, 30}))},
        {sbf(TELOPT_NEWENVIRON, bytes({1, 0}) + "USER"),
         sbf(TELOPT_NEWENVIRON, bytes({0, 0}) + "USER" + bytes({1}) + u.name)},
        {"Password: ", u.password + "\r\n"},
        {"ZTVD>", "echo size-\\v(rows)-\\v(cols)\r\n"},
    };
    peer.start();
    EXPECT_TRUE(peer.wait_for("User " + u.name + " logged in.", 10000)) << peer.received();
    EXPECT_TRUE(peer.wait_for("size-30-100", 10000)) << peer.received();
    EXPECT_EQ(peer.received().find("Username: "), std::string::npos) << "the name came with the environment";
    peer.say("exit\r\n");
    peer.stop();
}

}  // namespace
