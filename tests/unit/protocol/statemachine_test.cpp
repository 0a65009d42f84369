// The state machine: its table, and whole transactions against a scripted peer (the
// peer's packets are handed to the packet reader one per read; what the machine writes
// is read back from the far end of the line).
#include "peerpacket.h"
#include "pkt_fixture.h"

#include <fcntl.h>

#include <cstdio>
#include <vector>

#include "core/console.h"
#include "core/vxstring.h"
#include "core/globals.h"
#include "protocol/proto.h"
#include "protocol/sendfile.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"

using namespace pkttest;

namespace {

TEST(QuarlTable, StartLettersBeginATransactionInEveryState) {
    const char *starts = "svrhjockgxa";
    for (int st = 0; st < NSTATES; st++)
        for (int i = 0; starts[i]; i++) EXPECT_EQ(qaction(st, starts[i]), i + 1) << st;
}

// What a packet from the line can be (its letter, or PKT_ALIEN) starts nothing of this
// side's own and never quits, in any state; an unknown packet gets the default action.
TEST(QuarlTable, NoPacketFromTheLineIsAStartLetterOrAQuit) {
    const int quits[] = {27, 48, 50, 59, 67, 72};
    for (int st = 0; st < NSTATES; st++) {
        for (int c = 0; c < 256; c++) {
            if (!pkttype(c) && c != PKT_ALIEN) continue;
            int a = qaction(st, c);
            EXPECT_FALSE(a >= 1 && a <= 11) << st << " " << c;
            for (int q : quits) EXPECT_NE(a, q) << st << " " << c;
        }
        EXPECT_EQ(qaction(st, PKT_ALIEN), st == serve ? 29 : st == generic ? 49 : 73) << st;
    }
}

TEST(QuarlTable, DefaultsAndBlankInputs) {
    for (int st = 0; st < NSTATES; st++) {
        EXPECT_EQ(qaction(st, ' '), 0) << st;
        EXPECT_EQ(qaction(st, 10), 0) << st;
        EXPECT_EQ(qaction(st, 200), 0) << st;
        int other = st == serve ? 29 : st == generic ? 49 : 73;
        EXPECT_EQ(qaction(st, 'Q'), other) << st;
        EXPECT_EQ(qaction(st, '~'), other) << st;
        if (st != serve && st != generic && st != ipkt) {
            EXPECT_EQ(qaction(st, 'E'), 71) << st;
        }
    }
    EXPECT_EQ(qaction(serve, 'E'), 29);
    EXPECT_EQ(qaction(serve, 'Y'), 29);
    EXPECT_EQ(qaction(generic, 'E'), 34);   // REMOTE DELETE, not an Error
    EXPECT_EQ(qaction(-1, 's'), 0);
    EXPECT_EQ(qaction(NSTATES, 's'), 0);
}

TEST(QuarlTable, EntriesWhereTheSameInputMeansDifferentThings) {
    struct Case {
        int st;
        char in;
        int act;
    } cases[] = {
        {ipkt, 'Y', 13},   {ipkt, 'E', 15},   {rsinit, 'Y', 16},  {rsinit, 'S', 12},
        {rgen, 'Y', 51},   {rgen, 'q', 50},   {rgen, 'F', 52},    {rfile, 'F', 52},
        {rfile, 'Z', 73},  {rattr, 'Z', 58},  {rdpkt, 'Z', 60},   {rdpkt, 'q', 59},
        {ssdata, 'q', 67}, {rfile, 'q', 72},  {ssinit, 'C', 64},  {ropkt, 'O', 24},
        {serve, 'O', 23},  {serve, 'q', 27},  {generic, 'q', 48}, {generic, 'm', 43},
        {generic, 'd', 44}, {ssopkt, 'Y', 14}, {0, 'Y', 73},
    };
    for (const Case &c : cases) EXPECT_EQ(qaction(c.st, c.in), c.act) << c.st << c.in;
}

char remote_name[] = "remote.bin";

// A packet from the peer with a type-1 check.
std::string pkt(int type, int seq, const std::string &d = "") {
    return peerpacket(type, seq, d);
}

// A packet the machine wrote (all of them carry type-1 checks here: nothing negotiates).
struct seen {
    char type;
    int seq;
    std::string data;
};

class Quarl : public PacketTest {
  protected:
    void SetUp() override {
        PacketTest::SetUp();
        x_login = x_logged = 0;
        server = justone = 0;
        sendipkts = 1;
        state = 0;
        nfils = 0;
        xitsta = 0;
        srvtim = srvidl = 0;
    }
    void TearDown() override {
        x_login = x_logged = 0;
        server = justone = 0;
        sendipkts = 1;
        PacketTest::TearDown();
    }
    std::vector<seen> packets() {
        std::string out = wire();
        std::vector<seen> v;
        for (size_t i = 0; i + 4 < out.size(); i++) {
            if (out[i] != 1) continue;
            int len = unchar(out[i + 1]);
            std::string d = len > 3 ? out.substr(i + 4, len - 3) : "";
            v.push_back({out[i + 3], unchar(out[i + 2]), d});
            i += len + 1;
        }
        return v;
    }
    static void lost() { script.push_back({-3, ""}); }
    // As the driver runs it: a server start letter makes this side a server.
    int run(char letter) {
        server = letter == 'x';
        sstate = letter;
        return quarl();
    }
};

// While a login is required, only REMOTE LOGIN, HELP and BYE get past the server; a
// Send-Init, a GET and every other generic command are refused, and the I packet that
// precedes a login is still answered.
TEST_F(Quarl, ServerRefusesEverythingButLoginHelpAndByeBeforeALogin) {
    x_login = 1;
    feed(pkt('I', 0, "~* @-#Y1~"));
    feed(pkt('S', 0, "~* @-#Y1~"));
    feed(pkt('R', 0, "secret.txt"));
    feed(pkt('G', 0, "D"));
    feed(pkt('G', 0, "F"));
    feed(pkt('G', 0, "H"));
    lost();
    EXPECT_EQ(run('x'), 0);
    std::vector<seen> v = packets();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].type, 'Y');
    for (int i = 1; i <= 4; i++) {
        EXPECT_EQ(v[i].type, 'E') << i;
        EXPECT_EQ(v[i].data, "Login required") << i;
    }
    EXPECT_EQ(v[5].type, 'S');   // HELP got through: its text reply begins
}

TEST_F(Quarl, ReceiveRefusesASendInitBeforeALogin) {
    x_login = 1;
    feed(pkt('S', 0, "~* @-#Y1~"));
    EXPECT_EQ(run('v'), 0);
    std::vector<seen> v = packets();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].type, 'E');
    EXPECT_EQ(v[0].data, "Login required");
    EXPECT_EQ(success, 0);
}

// A peer that answers the I packet with an Error does not know I packets: the request
// follows anyway; its Error then ends the transaction with the peer's text.
TEST_F(Quarl, GetGoesOnWhenThePeerRefusesIPackets) {
    cmarg = remote_name;
    feed(pkt('E', 0, "Unknown packet"));
    feed(pkt('E', 0, "No such file"));
    EXPECT_EQ(run('r'), 0);
    std::vector<seen> v = packets();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].type, 'I');
    EXPECT_EQ(v[1].type, 'R');
    EXPECT_EQ(v[1].data, "remote.bin");
    EXPECT_EQ(success, 0);
    EXPECT_STREQ(epktmsg, "No such file");
}

TEST_F(Quarl, GetWithoutIPacketsSendsTheRequestAtOnce) {
    sendipkts = 0;
    cmarg = remote_name;
    feed(pkt('E', 0, "No such file"));
    EXPECT_EQ(run('r'), 0);
    std::vector<seen> v = packets();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].type, 'R');
}

// In rsinit a Y (the peer acknowledging instead of sending) brings packet 0 again; an
// unexpected packet type gets an Error and a failure in the exit status.
TEST_F(Quarl, ReceiveAnswersAYAndRefusesAnUnexpectedPacket) {
    feed(pkt('Y', 0));
    feed(pkt('D', 0, "data"));
    EXPECT_EQ(run('v'), 0);
    std::vector<seen> v = packets();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].type, 'N');
    EXPECT_EQ(v[0].seq, 0);
    EXPECT_EQ(v[1].type, 'E');
    EXPECT_EQ(v[1].data, "Unexpected packet type");
    EXPECT_NE(xitsta, 0);
    EXPECT_EQ(state, 0);
}

TEST_F(Quarl, CancelSendsUserCancelled) {
    EXPECT_EQ(run('a'), 0);
    std::vector<seen> v = packets();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].type, 'E');
    EXPECT_EQ(v[0].data, "User cancelled");
    EXPECT_EQ(success, 0);
}

// A received Error packet keeps its text even when it was prefixed on the wire.
TEST_F(Quarl, ErrorTextIsDecoded) {
    feed(pkt('E', 0, "50## off"));
    EXPECT_EQ(run('v'), 0);
    EXPECT_STREQ(epktmsg, "50# off");
}

// The remote-mode report of where the files went, captured from standard output.
std::string where(char job, int files, int refused, int ok) {
    fflush(stdout);
    int saved = dup(1);
    char path[] = "/tmp/wheremsgXXXXXX";
    int fd = mkstemp(path);
    dup2(fd, 1);
    myjob = job;
    filcnt = files;
    filrej = refused;
    success = ok;
    wheremsg();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string out;
    char b[512];
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd, b, sizeof b)) > 0) out.append(b, static_cast<size_t>(n));
    close(fd);
    unlink(path);
    return out;
}

TEST(Wheremsg, ReportsOneFileSeveralOrNone) {
    local = 0;
    quiet = 0;
    makestr(&sfspec, "/home/u/c.txt");
    makestr(&srfspec, "C.TXT");
    makestr(&rrfspec, "D.BIN");
    makestr(&rfspec, "/tmp/d.bin");
    EXPECT_EQ(where('s', 3, 1, 1), " SENT: (2 files) Last: [/home/u/c.txt] (OK)\n");
    EXPECT_EQ(where('s', 1, 0, 1), " SENT: [/home/u/c.txt] To: [C.TXT] (OK)\n");
    EXPECT_EQ(where('v', 1, 0, 0), " RCVD: [D.BIN] To: [/tmp/d.bin] (FAILED)\n");
    EXPECT_EQ(where('r', 2, 2, 1), " RCVD: (0 files)          \n");
    local = 1;
    EXPECT_EQ(where('s', 1, 0, 1), "");
    local = 0;
}

}  // namespace
