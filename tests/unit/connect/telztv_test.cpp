// Option 47: its subnegotiations both ways, the answers each mode gives, and
// the wait the transfer commands use.
#include "tnpeer.h"

#include "connect/telnet.h"
#include "protocol/autodl.h"

using namespace tntest;

namespace {

using clk = std::chrono::steady_clock;

// Builds an option 47 subnegotiation that carries a code and nothing else. Code 4 needs a
// start-of-packet byte after it, so the tests spell that one out with sbf.
std::string ztv(int code) { return sbf(TELOPT_TOLVEX, bytes({code})); }

// Fixture for a line on which both sides have already agreed to option 47 and the start-of-packet
// character is known. A test can then send or receive codes at once, and those that need an
// earlier state take pieces of this one back.
class TnZtv : public TnLine {
  protected:
    void SetUp() override {
        // The base class opens the line and runs tn_reset, so the option state has to be set after
        // it.
        TnLine::SetUp();
        telopt_state &z = telopt_states[TELOPT_TOLVEX];
        z.me = z.u = 1;
        // With sop at 0 ztv_wait would go on waiting for the peer's start-of-packet message even
        // after its answer.
        z.sop = 1;
        saved_local = local;
        saved_cmdadl = cmdadl;
    }
    // These globals outlive the fixture. Two get back the values saved in SetUp and the others
    // fixed ones, so a test that changes a further global of this kind has to restore it too.
    void TearDown() override {
        local = saved_local;
        cmdadl = saved_cmdadl;
        inserver = server = 0;
        what = 0;
        sstate = 0;
        autodl = 1;
        inautodl = 0;
        en_fin = 3;
        tn_tmo_secs = 120;
        TnLine::TearDown();
    }
    int saved_local = 0, saved_cmdadl = 1;
};

// tn_sztv gives 1 for a code it sent, 0 when the line is no Telnet connection and -1 for a code
// outside its range, here 10. Sending also records state: START sets me_start, RESP-STOP clears
// it, and REQ-STOP notes that an answer is due.
TEST_F(TnZtv, SentCodesAndTheStateTheyLeave) {
    debuglog();
    mystch = 1;
    EXPECT_EQ(tn_sztv(ZTV_SOP), 1);
    EXPECT_EQ(tn_sztv(ZTV_START), 1);
    EXPECT_EQ(telopt_states[TELOPT_TOLVEX].me_start, 1);
    EXPECT_EQ(tn_sztv(ZTV_RESP_STOP), 1);
    EXPECT_EQ(telopt_states[TELOPT_TOLVEX].me_start, 0);
    EXPECT_EQ(tn_sztv(ZTV_REQ_STOP), 1);
    EXPECT_EQ(telopt_states[TELOPT_TOLVEX].me_ztv_req_stop, 1);
    EXPECT_EQ(tn_sztv(10), -1);
    // The first message is IAC SB 47, code 4, the byte from mystch (1), IAC SE. START, RESP-STOP
    // and REQ-STOP follow as 0, 9 and 3, and the refused 10 has put nothing on the line.
    EXPECT_EQ(out(), bytes({255, 250, 47, 4, 1, 255, 240}) + ztv(0) + ztv(9) + ztv(3));
    std::string log = logtext();
    EXPECT_NE(log.find("TELNET SENT SB TOLVEX SOP 01 IAC SE=47"), std::string::npos) << log;
    EXPECT_NE(log.find("TELNET SENT SB tolvex RESP-STOP IAC SE=47"), std::string::npos);
    ttnproto = 8;
    EXPECT_EQ(tn_sztv(ZTV_START), 0) << "not a Telnet connection";
    ttnproto = 1;
}

TEST_F(TnZtv, EachModeAnswersRequestsAsItCan) {
    // A row gives the globals that describe the mode, then the peer's request (2 asks to start, 3
    // to stop) and the expected answer (8 for started, 9 for stopped). The last column is cmdadl
    // afterwards: the daemon rows show it switched on by a start and off by a stop.
    struct Case {
        const char *name;
        int daemon, loc, act, adl, inadl, srv, fin, cmd, started;
        char state;
        int request, answer, cmdadl_after;
    } const cases[] = {
        {"daemon, start", 1, 0, 32, 0, 0, 0, 3, 0, 0, 0, 2, 8, 1},
        {"already started", 0, 1, 32, 0, 0, 0, 3, 0, 1, 0, 2, 8, 0},
        {"CONNECT with autodownload", 0, 1, 16, 1, 0, 0, 3, 0, 0, 0, 2, 8, 0},
        {"CONNECT without", 0, 1, 16, 0, 1, 0, 3, 0, 0, 0, 2, 9, 0},
        {"a server action pending", 0, 1, 32, 0, 0, 0, 3, 0, 0, 'x', 2, 8, 0},
        {"INPUT autodownload", 0, 1, 0, 0, 1, 0, 3, 0, 0, 0, 2, 8, 0},
        {"local, idle", 0, 1, 32, 1, 0, 0, 3, 0, 0, 0, 2, 9, 0},
        {"remote", 0, 0, 32, 1, 1, 0, 3, 1, 0, 0, 2, 9, 1},
        {"daemon, stop", 1, 0, 32, 0, 0, 0, 3, 1, 0, 0, 3, 9, 0},
        {"remote with command autodownload", 0, 0, 32, 0, 0, 0, 3, 1, 0, 0, 3, 9, 0},
        {"a server FINISH may not end", 0, 1, 32, 0, 0, 1, 0, 0, 0, 0, 3, 8, 0},
        {"a server FINISH may end", 0, 1, 32, 0, 0, 1, 3, 0, 0, 0, 3, 9, 0},
    };
    // The inputs are all assigned again for each row, because handling a request may change cmdadl
    // and me_start.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        inserver = c.daemon;
        local = c.loc;
        what = c.act;
        autodl = c.adl;
        inautodl = c.inadl;
        server = c.srv;
        en_fin = c.fin;
        cmdadl = c.cmd;
        sstate = c.state;
        telopt_states[TELOPT_TOLVEX].me_start = c.started;
        EXPECT_EQ(doop(ztv(c.request)), 4);
        EXPECT_EQ(out(), ztv(c.answer));
        EXPECT_EQ(cmdadl, c.cmdadl_after);
        // me_start must agree with what the peer was told: 1 after an answer of 8, 0 after 9,
        // whatever it was before.
        EXPECT_EQ(telopt_states[TELOPT_TOLVEX].me_start, c.answer == 8 ? 1 : 0);
    }
}

// tn_doop returns 4 for an option 47 message it acted on and 0 for one it ignored. An ignored
// message must leave the stored values alone, which is why stchr is checked again after the two
// bad ones.
TEST_F(TnZtv, ReceivedCodes) {
    telopt_state &z = telopt_states[TELOPT_TOLVEX];
    stchr = 1;
    z.sop = 0;
    EXPECT_EQ(doop(sbf(47, bytes({4, 0x1e}))), 4);
    EXPECT_EQ(stchr, 0x1e);
    EXPECT_EQ(z.sop, 1);
    EXPECT_EQ(doop(sbf(47, bytes({4, 200}))), 0) << "not a start-of-packet character";
    EXPECT_EQ(doop(sbf(47, bytes({4}))), 0) << "without its byte";
    EXPECT_EQ(stchr, 0x1e);
    for (int c : {5, 6, 7, 10}) EXPECT_EQ(doop(ztv(c)), 0) << c;
    EXPECT_EQ(doop(ztv(ZTV_START)), 4);
    EXPECT_EQ(z.u_start, 1);
    EXPECT_EQ(doop(ztv(ZTV_STOP)), 4);
    EXPECT_EQ(z.u_start, 0);
    z.me_ztv_req_start = z.me_ztv_req_stop = 1;
    EXPECT_EQ(doop(ztv(ZTV_RESP_START)), 4);
    EXPECT_EQ(z.u_start, 1);
    EXPECT_EQ(z.me_ztv_req_start, 0) << "an answer clears the REQ-START first";
    EXPECT_EQ(z.me_ztv_req_stop, 1);
    // None of the messages above calls for a reply, not even the peer's RESP-START.
    EXPECT_EQ(out(), "");
}

TEST_F(TnZtv, NegotiationAnnouncesTheServerAndTheStartOfPacket) {
    mystch = 1;
    // Clears the agreement made in SetUp, so that the peer's DO counts as a new offer and gets the
    // full reply.
    tn_reset();
    local = 0;
    cmdadl = 1;
    EXPECT_EQ(doop(cmd(TN_DO, 47)), 0);
    EXPECT_EQ(out(), cmd(TN_WILL, 47) + ztv(ZTV_START) + bytes({255, 250, 47, 4, 1, 255, 240}) +
                         cmd(TN_DO, 47))
        << "remote mode with command autodownload announces START";
    EXPECT_EQ(doop(cmd(TN_WILL, 47)), 0);
    EXPECT_EQ(out(), "") << "the answer to our DO";
    telopt_state &z = telopt_states[TELOPT_TOLVEX];
    z.u_start = z.me_ztv_req_start = 1;
    EXPECT_EQ(doop(cmd(TN_WONT, 47)), 0);
    EXPECT_EQ(z.u_start + z.me_ztv_req_start, 0);
    EXPECT_EQ(doop(cmd(TN_DONT, 47)), 0);
    EXPECT_EQ(z.me_start, 0);
    EXPECT_EQ(out(), cmd(TN_DONT, 47) + cmd(TN_WONT, 47));

    // This time the peer opens with WILL, so DO goes out first and our own WILL comes last.
    tn_reset();
    local = 1;
    what = 32;
    EXPECT_EQ(doop(cmd(TN_WILL, 47)), 0);
    EXPECT_EQ(out(), cmd(TN_DO, 47) + bytes({255, 250, 47, 4, 1, 255, 240}) + cmd(TN_WILL, 47))
        << "local and idle: no START";
}

TEST_F(TnZtv, WaitAsksAndReturnsThePeersAnswer) {
    telopt_states[TELOPT_TOLVEX].u = 0;
    EXPECT_EQ(ztv_wait(ZTV_REQ_START, 0), 1);
    EXPECT_EQ(out(), "") << "no option 47 at the peer: nothing asked";
    telopt_states[TELOPT_TOLVEX].u = 1;

    struct Case {
        int request, answer, result;
    } const cases[] = {{2, 8, 1}, {2, 9, 0}, {3, 9, 1}, {3, 8, 0}};
    for (const Case &c : cases) {
        ScriptedPeer p(peer);
        // The answer arrives in the middle of ordinary data. ztv_wait returns 1 when the answer
        // grants the request (2 with 8, 3 with 9) and 0 when it refuses.
        p.on_seen = {{ztv(c.request), "data" + ztv(c.answer) + "more"}};
        p.start();
        EXPECT_EQ(ztv_wait(c.request, 0), c.result);
        p.stop();
        std::string got;
        for (int i = 0; i < 8; i++) got += static_cast<char>(ttinc(2));
        EXPECT_EQ(got, "datamore") << "what came meanwhile is kept";
    }
    ScriptedPeer p(peer);
    p.on_seen = {{ztv(2), "junk" + ztv(8) + "x"}};
    p.start();
    EXPECT_EQ(ztv_wait(ZTV_REQ_START, 1), 1);
    p.stop();
    // The x stands behind the answer, so it was not yet read when the wait ended and is the next
    // byte from the line.
    EXPECT_EQ(ttinc(2), 'x') << "with discard what came during the wait is dropped";
}

TEST_F(TnZtv, WaitLastsUntilTheStartOfPacketArrives) {
    telopt_states[TELOPT_TOLVEX].sop = 0;
    // The answer is on the line before the wait begins, so only the missing start-of-packet
    // message can hold it up.
    send(ztv(ZTV_RESP_START));
    std::thread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        send(sbf(47, bytes({4, 1})));
    });
    auto t = clk::now();
    EXPECT_EQ(ztv_wait(ZTV_REQ_START, 0), 1);
    later.join();
    // The sender's 300 ms start running before t is taken, so the limit is a little lower.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(clk::now() - t).count(), 250);
    EXPECT_EQ(telopt_states[TELOPT_TOLVEX].sop, 1);
}

TEST_F(TnZtv, DiscardingWaitsShareOneDeadline) {
    // Data arrives every 20 ms, so a limit that began anew with each read would never run out. The
    // two seconds must cover the whole wait.
    tn_tmo_secs = 2;
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        std::string chunk(4096, 'f');
        while (!stop) {
            if (write(peer, chunk.data(), chunk.size()) < 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    testing::internal::CaptureStdout();
    auto t = clk::now();
    EXPECT_EQ(ztv_wait(ZTV_REQ_START, 1), 0);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clk::now() - t).count();
    testing::internal::GetCapturedStdout();
    stop = true;
    // The flooding thread may be blocked in write with the socket buffer full. The shutdown makes
    // that write fail, without which join could hang; SIGPIPE is ignored in TnLine::SetUp.
    shutdown(peer, SHUT_RDWR);
    flood.join();
    EXPECT_LT(took, 5000) << "a peer that floods data cannot keep the wait going";
    EXPECT_LT(ttyfd, 0);
}

}  // namespace
