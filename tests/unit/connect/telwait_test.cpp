// The start of negotiation in both roles and the waits: what is sent in which
// order, the peer's data kept and given back, the hint and the timeout.
#include "tnpeer.h"

using namespace tntest;

namespace {

using clk = std::chrono::steady_clock;
// A steady clock does not jump with the wall clock, which would upset the time limits checked
// below.
long ms_since(clk::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(clk::now() - t).count());
}

class TnWait : public TnLine {
  protected:
    // The wait settings are globals that the tests change, so they are put back here for whichever
    // test runs next.
    void TearDown() override {
        tn_wait_flg = 1;
        tn_hint_secs = 30;
        tn_tmo_secs = 120;
        hints = 0;
        quiet = 1;
        makestr(&tn_loc, nullptr);
        TnLine::TearDown();
    }
    // Gives fewer than n bytes if ttinc() returns a negative value, so lost data ends as a failed
    // comparison. The bytes are raw: a command among them is not acted on.
    std::string read_line(size_t n) {
        std::string s;
        for (size_t i = 0; i < n; i++) {
            int c = ttinc(2);
            if (c < 0) break;
            s += static_cast<char>(c);
        }
        return s;
    }
};

TEST_F(TnWait, NothingOutstandingReturnsAtOnceOrAfterASecond) {
    tn_wait_flg = 0;
    auto t = clk::now();
    EXPECT_EQ(tn_wait("test"), 1);
    EXPECT_LT(ms_since(t), 500);
    tn_wait_flg = 1;
    t = clk::now();
    EXPECT_EQ(tn_wait("test"), 0);
    EXPECT_GE(ms_since(t), 900) << "WAIT-FOR-NEGOTIATIONS ON reads for a second";
}

TEST_F(TnWait, DataDuringAWaitComesBackInOrder) {
    telopt_states[TELOPT_SGA].unanswered_do = 1;
    send("ab" + bytes({255, 255}) + "c" + cmd(TN_WILL, TELOPT_SGA) + "def");
    // WILL SGA answers the open DO and the wait stops right there, so def is still unread and not
    // in the hold buffer.
    EXPECT_EQ(tn_wait("test"), 0);
    EXPECT_EQ(telopt_states[TELOPT_SGA].u, 1);
    // A data 255 is held as the peer sent it, doubled: whoever reads the line next takes
    // Telnet commands out of it again.
    EXPECT_EQ(std::string(tn_wait_buf, static_cast<size_t>(tn_wait_idx)), "ab\xff\xff" "c");
    tn_push();
    EXPECT_EQ(tn_wait_idx, 0);
    // Eight bytes, five held and three fresh. The literal is split because c to f are hex digits
    // and would be taken into the escape before them.
    EXPECT_EQ(read_line(8), "ab\xff\xff" "cdef");

    // Bytes still in the hold-back ring come after the held ones.
    le_puts("XY", 2);
    send("Z");
    // With no answer open, one byte is read, the X from the ring. tn_push() must put it ahead of
    // the Y still there; put behind, the line would read YXZ.
    EXPECT_EQ(tn_wait("test"), 0) << "reads one byte, from the ring";
    tn_push();
    EXPECT_EQ(read_line(3), "XYZ");
}

TEST_F(TnWait, AFullHoldBufferEndsTheWaitAndNothingIsLost) {
    telopt_states[TELOPT_SGA].unanswered_do = 1;
    std::string data;
    for (int i = 0; i < 5000; i++) data += static_cast<char>('a' + i % 26);
    send(data + cmd(TN_WILL, TELOPT_SGA));
    tn_deb = 1;
    what = 0;
    testing::internal::CaptureStdout();
    // The 5000 bytes are more than TN_WAITBUF holds, so the wait gives up before it gets to the
    // WILL. It returns 0, not an error, and the connection stays usable.
    EXPECT_EQ(tn_wait("test"), 0);
    std::string screen = testing::internal::GetCapturedStdout();
    EXPECT_NE(screen.find("<Telnet Wait Buffer filled>"), std::string::npos) << screen;
    EXPECT_EQ(tn_wait_idx, TN_WAITBUF);
    EXPECT_EQ(telopt_states[TELOPT_SGA].unanswered_do, 1) << "still unanswered";
    tn_push();
    // 5003 is the data plus the three bytes of the command, which the wait did not reach and which
    // therefore come through as sent.
    EXPECT_EQ(read_line(5003), data + cmd(TN_WILL, TELOPT_SGA));
}

TEST_F(TnWait, ASilentPeerGetsTheHintThenTheConnectionCloses) {
    // The hint is due after the first second of reading; the time-out two seconds later,
    // so that a test process kept off the processor for a while still sees both in order.
    tn_hint_secs = 0;
    tn_tmo_secs = 3;
    hints = 1;
    quiet = 0;
    telopt_states[TELOPT_SGA].unanswered_do = 1;
    testing::internal::CaptureStdout();
    // tn_wait() closes the line itself when time runs out, hence the -1 here and the negative
    // ttyfd below.
    EXPECT_EQ(tn_wait("test"), -1);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find(" Negotiations.."), std::string::npos) << said;
    EXPECT_NE(said.find("The Telnet server is not sending required responses.\r\n\r\n"
                        "?Telnet waiting for response to DO SUPPRESS-GO-AHEAD\r\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("you can try connecting to this host with TELNET /NOWAIT."), std::string::npos);
    EXPECT_NE(said.find("\r\n?Telnet Protocol Timeout - connection closed\r\n"), std::string::npos);
    EXPECT_LT(ttyfd, 0);
    EXPECT_EQ(whyclosed, 2);
}

TEST_F(TnWait, APeerThatHangsUpEndsTheWait) {
    telopt_states[TELOPT_SGA].unanswered_do = 1;
    close(peer);
    // Forgets the closed descriptor, whose number the system may hand out again.
    peer = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(tn_wait("test"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\n?Connection closed by peer.\r\n");
}

TEST_F(TnWait, OutstandingItemsAreListed) {
    telopt_states[TELOPT_NAWS].unanswered_will = 1;
    telopt_states[TELOPT_TTYPE].unanswered_sb = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(tn_outst(1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "?Telnet waiting for response to SB TERMINAL-TYPE\r\n"
              "?Telnet waiting for response to WILL NAWS\r\n");
    tn_wait_flg = 0;
    // Both answers above are still open at this point; only the wait flag has changed.
    EXPECT_EQ(tn_outst(0), 0) << "ordinary answers are not awaited with WAIT OFF";
    telopt_states[TELOPT_TOLVEX].u = 1;
    EXPECT_EQ(tn_outst(0), 1) << "the peer's start-of-packet character is";
}

// The opening requests of each role, in order, against a peer that refuses all.
TEST_F(TnWait, EachRoleOpensInItsOrder) {
    struct Role {
        bool server;
        // Option numbers as on the wire. 47 shows up twice because it is asked for in both
        // directions, DO for the peer's side and WILL for ours.
        std::vector<std::string> sent;
    } const roles[] = {
        {false, {"WILL 37", "WILL 31", "WILL 24", "WILL 23", "WILL 39", "WILL 44", "DO 47", "WILL 47"}},
        {true, {"DO 46", "DO 31", "WILL 3", "DO 3", "WILL 1", "DO 24", "DO 39", "DO 47", "WILL 47"}},
    };
    for (const Role &r : roles) {
        SCOPED_TRACE(r.server ? "server" : "client");
        role(r.server);
        // A location makes the client offer option 23; the tests further down set none, and their
        // lists lack WILL 23.
        makestr(&tn_loc, "Lab");
        tt_rows = 24;
        tt_cols = 80;
        tn_init = tn_begun = 0;
        ScriptedPeer p(peer);
        p.start();
        auto t = clk::now();
        EXPECT_EQ(tn_ini(), 0);
        EXPECT_LT(ms_since(t), 3000) << "every option settled without a timeout";
        EXPECT_EQ(tn_init, 1);
        p.stop();
        EXPECT_EQ(p.commands(), r.sent);
        EXPECT_EQ(out(), "");
    }
}

TEST_F(TnWait, AgreedOptionsAreOnAfterTheStart) {
    tt_rows = 30;
    tt_cols = 100;
    tn_init = tn_begun = 0;
    ScriptedPeer p(peer);
    p.accept_will = {TELOPT_NAWS, TELOPT_TTYPE};
    p.accept_do = {TELOPT_SGA};
    // The key is IAC WILL 24. On seeing the offer of a terminal type the peer asks for the name
    // and offers SGA, so both arrive while the start is still going on.
    p.on_seen = {{"\xff\xfb\x18", sbf(TELOPT_TTYPE, bytes({1})) + cmd(TN_WILL, TELOPT_SGA)}};
    setenv("TERM", "vt100", 1);
    p.start();
    EXPECT_EQ(tn_ini(), 0);
    p.stop();
    // An answer may be read by the scripted peer or still lie unread when it stops, so both parts
    // are searched together.
    std::string seen = p.received() + out();
    EXPECT_EQ(telopt_states[TELOPT_NAWS].me, 1);
    EXPECT_EQ(telopt_states[TELOPT_TTYPE].me, 1);
    EXPECT_EQ(telopt_states[TELOPT_SGA].u, 1);
    EXPECT_NE(seen.find(sbf(TELOPT_NAWS, bytes({0, 100, 0, 30}))), std::string::npos);
    EXPECT_NE(seen.find(sbf(TELOPT_TTYPE, std::string(1, '\0') + "VT100")), std::string::npos);
}

TEST_F(TnWait, PlainTcpStartsTelnetAtThePeersFirstCommand) {
    ttnproto = 0;
    tt_rows = 24;
    tt_cols = 80;
    tn_init = tn_begun = 0;
    ScriptedPeer p(peer);
    p.accept_will = {TELOPT_TTYPE};
    // The peer speaks first, with DO 24. WILL 24 therefore leads the list below as the answer to
    // it, and is not offered a second time with the other requests.
    p.start(cmd(TN_DO, TELOPT_TTYPE));
    EXPECT_EQ(tn_ini(), 0);
    p.stop();
    EXPECT_EQ(ttnproto, 1);
    EXPECT_EQ(tn_begun, 1);
    EXPECT_EQ(p.commands(), (std::vector<std::string>{"WILL 24", "WILL 37", "WILL 31", "WILL 39", "WILL 44", "DO 47", "WILL 47"}));
}

TEST_F(TnWait, PlainTcpWithASilentPeerKeepsItsData) {
    ttnproto = 0;
    tn_init = tn_begun = 0;
    send("hello");
    // Plain data does not switch Telnet on: tn_ini() succeeds without starting negotiation, and
    // the bytes it met while looking for a command must be readable afterwards.
    EXPECT_EQ(tn_ini(), 0);
    EXPECT_EQ(tn_begun, 0);
    EXPECT_EQ(ttnproto, 0) << "still plain TCP";
    EXPECT_EQ(out(), "") << "nothing asked of a peer that does not speak Telnet";
    EXPECT_EQ(read_line(5), "hello");
}

TEST_F(TnWait, NoWaitStartsWithoutWaitingForAnswers) {
    tn_wait_flg = 0;
    tn_init = tn_begun = 0;
    tt_rows = tt_cols = 0;   // no window size: NAWS is not offered
    ScriptedPeer p(peer);
    // The peer reads but stays silent, so a start that waited for any answer would break the time
    // limit below.
    p.answer = false;
    p.start();
    auto t = clk::now();
    EXPECT_EQ(tn_ini(), 0);
    EXPECT_LT(ms_since(t), 500);
    p.stop();
    std::vector<std::string> got = p.commands();
    // 31 is missing for want of a window size. 38 is asked for in both directions here, unlike in
    // the runs where the peer refused 37.
    EXPECT_EQ(got, (std::vector<std::string>{"WILL 37", "WILL 24", "WILL 39", "WILL 44", "WILL 38", "DO 38", "DO 47", "WILL 47"}));
}

}  // namespace
