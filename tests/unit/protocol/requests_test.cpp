// Client requests: the GET packet types, option packets (short and long items), and a
// short answer after a repeated acknowledgement of the I packet.
#include <string>

#include "core/vxstring.h"
#include "commands/transfer/transfer.h"
#include "protocol/pktbuf.h"
#include "protocol/requests.h"
#include "protocol/statemachine.h"
#include "protocol/xferfile.h"
#include "server_fixture.h"

using namespace srvtest;
using xfertest::spit;

namespace {

class Client : public ServerTest {
  protected:
    char spec[128] = "a.txt";
    void SetUp() override {
        ServerTest::SetUp();
        cmarg = spec;
        oopts = omode = -1;
        pktnum = winlo = 0;
        recursive = 0;
    }
    void TearDown() override {
        oopts = omode = -1;
        recursive = 0;
        ServerTest::TearDown();
    }
};

TEST_F(Client, GetPacketTypes) {
    struct Case {
        int reget, retrieve, rec;
        char type;
    } cases[] = {
        {0, 0, 0, 'R'}, {1, 0, 0, 'J'}, {0, 1, 0, 'H'}, {0, 0, 1, 'V'}, {0, 1, 1, 'W'},
    };
    for (const Case &c : cases) {
        recursive = c.rec;
        pktnum = winlo = 0;
        ASSERT_EQ(srinit(c.reget, c.retrieve, 0), 0);
        std::vector<seen> v = packets();
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].type, c.type);
        EXPECT_EQ(v[0].data, "a.txt");
    }
    spec[0] = '\0';
    EXPECT_EQ(srinit(0, 0, 0), -1);
    EXPECT_STREQ(srimsg, "GET with no filename");
}

TEST_F(Client, OptionPacketsCarryTheirItemsAndEnd) {
    oopts = 2;
    omode = 1;
    ASSERT_EQ(srinit(0, 0, 1), 0);   // everything fits one packet
    std::vector<seen> v = packets();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].type, 'O');
    EXPECT_EQ(v[0].data, "O!2M!1F%a.txt@ ");

    // A file name of 95 characters or more has the long length form (character 22
    // sent as the control prefix and "V").
    std::string longname(100, 'n');
    vxstrncpy(spec, longname.c_str(), sizeof spec);
    oopts = omode = -1;
    spsiz = 200;
    pktnum = winlo = 0;
    lpcapu = 1;
    ASSERT_EQ(srinit(0, 0, 1), 0) << srimsg;
    lpcapu = 0;
    std::string w = wire();
    EXPECT_NE(w.find("F#V!%" + longname + "@ "), std::string::npos);
}

// The server reads the same items back, whatever packets they came in.
TEST_F(Client, TheServerReadsOptionItemsAcrossPackets) {
    spit("b.txt", "bravo\n");
    feed(pkt('O', 0, "M!1"));
    feed(pkt('O', 1, "F%b.txt@ "));
    serve();
    std::vector<seen> v = packets();
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[0].type, 'Y');   // more options follow
    EXPECT_EQ(v[1].type, 'S');   // the send begins
}

// A repeated acknowledgement of the I packet means the request was lost: it goes again,
// and the answer after it is the reply.
TEST_F(Client, ARepeatedIAckResendsTheCommand) {
    static char cmd[] = "A";
    cmarg = cmd;
    const std::string params = "~* @-#Y1~";
    feed(pkt('Y', 0, params));
    feed(pkt('Y', 0, params));
    feed(pkt('Y', 0, "/here/"));
    sstate = 'g';
    fflush(stdout);
    EXPECT_EQ(quarl(), 0);
    std::vector<seen> v = packets();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].type, 'I');
    EXPECT_EQ(v[1].type, 'G');
    EXPECT_EQ(v[2].type, 'G');
    EXPECT_EQ(v[2].data, "A");
    EXPECT_EQ(success, 1);
}

}  // namespace

namespace {

// A short answer goes to the screen, or to a file or command the REMOTE command named.
TEST_F(Client, AShortAnswerIsStoredWhereItWasSent) {
    static char cmd[] = "A";
    static char out[] = "out.txt";
    static char pipe[] = "cat > piped.txt";
    const std::string params = "~* @-#Y1~";
    struct Case {
        char *dest;
        int pipe;
        const char *file;
    } cases[] = {{out, 0, "out.txt"}, {pipe, 1, "piped.txt"}};
    for (const Case &c : cases) {
        cmarg = cmd;
        remfile = 1;
        rempipe = c.pipe;
        remdest = c.dest;
        feed(pkt('Y', 0, params));
        feed(pkt('Y', 0, "/here/"));
        sstate = 'g';
        EXPECT_EQ(quarl(), 0);
        EXPECT_EQ(success, 1);
        EXPECT_EQ(xfertest::slurp(c.file), "/here/\n") << c.file;
        wire();
    }
    remfile = rempipe = 0;
    remdest = nullptr;
}

}  // namespace
