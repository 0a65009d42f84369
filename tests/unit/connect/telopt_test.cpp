// The option table, the RFC 1143 state machine, both roles' policy and the
// commands the engine answers, against the far end of a socket pair.
#include "tnpeer.h"

#include "security/tls.h"

using namespace tntest;

namespace {

// One side's RFC 1143 state as its flags: on, asked on, asked off, opposite queue.
struct Q {
    int on, ask, neg, opp;
    bool operator==(const Q &o) const = default;
};
const Q NO{0, 0, 0, 0}, YES{1, 0, 0, 0}, WANTNO{1, 0, 1, 0}, WANTNO_OPP{1, 0, 1, 1};
const Q WANTYES{0, 1, 0, 0}, WANTYES_OPP{0, 1, 0, 1};

void setq(telopt_state &t, bool peer, Q q) {
    if (peer) t.u = q.on, t.unanswered_do = q.ask, t.unanswered_dont = q.neg, t.u_opp = q.opp;
    else t.me = q.on, t.unanswered_will = q.ask, t.unanswered_wont = q.neg, t.me_opp = q.opp;
}
Q getq(const telopt_state &t, bool peer) {
    return peer ? Q{t.u, t.unanswered_do, t.unanswered_dont, t.u_opp}
                : Q{t.me, t.unanswered_will, t.unanswered_wont, t.me_opp};
}

struct Cell {
    const char *name;
    Q state;
    bool yes;      // WILL or DO received (else WONT or DONT)
    bool accept;   // the side's mode allows the option
    int reply;     // 1 DO or WILL, 0 DONT or WONT, -1 nothing
    Q next;
};
const Cell cells[] = {
    {"NO, request, agreed", NO, true, true, 1, YES},
    {"NO, request, refused", NO, true, false, 0, NO},
    {"YES, request repeated", YES, true, true, -1, YES},
    {"YES, request, refused now", YES, true, false, 0, WANTNO},
    {"WANTNO, wrong answer", WANTNO, true, true, -1, NO},
    {"WANTNO-OPPOSITE, wrong answer", WANTNO_OPP, true, true, -1, YES},
    {"WANTYES, answer", WANTYES, true, true, -1, YES},
    {"WANTYES-OPPOSITE, answer", WANTYES_OPP, true, true, 0, WANTNO},
    {"NO, refusal", NO, false, true, -1, NO},
    {"YES, switched off", YES, false, true, 0, NO},
    {"WANTNO, answer", WANTNO, false, true, -1, NO},
    {"WANTNO-OPPOSITE, answer", WANTNO_OPP, false, true, 1, WANTYES},
    {"WANTYES, refused", WANTYES, false, true, -1, NO},
    {"WANTYES-OPPOSITE, refused", WANTYES_OPP, false, true, -1, NO},
};

class TnState : public TnLine {};

TEST_F(TnState, EachCellRepliesAndMovesAsRfc1143) {
    for (bool peer : {true, false}) {
        for (const Cell &c : cells) {
            SCOPED_TRACE(std::string(peer ? "peer side: " : "our side: ") + c.name);
            tn_reset();
            telopt_state &t = telopt_states[TELOPT_SGA];
            t.me_mode = t.u_mode = c.accept ? TN_NG_AC : TN_NG_RF;
            setq(t, peer, c.state);
            int got = peer ? (c.yes ? TN_WILL : TN_WONT) : (c.yes ? TN_DO : TN_DONT);
            EXPECT_EQ(doop(cmd(got, TELOPT_SGA)), 0);
            std::string want;
            if (c.reply >= 0)
                want = cmd(peer ? (c.reply ? TN_DO : TN_DONT) : (c.reply ? TN_WILL : TN_WONT), TELOPT_SGA);
            EXPECT_EQ(out(), want);
            EXPECT_EQ(getq(telopt_states[TELOPT_SGA], peer), c.next);
        }
    }
}

TEST_F(TnState, RequestsSendOnlyWhatChangesTheState) {
    struct Ask {
        Q state;
        bool on;
        int sent;   // 1 DO, 0 DONT, -1 nothing
        Q next;
    } const asks[] = {
        {NO, true, 1, WANTYES},         {YES, true, -1, YES},
        {WANTNO, true, -1, WANTNO_OPP}, {WANTYES_OPP, true, -1, WANTYES},
        {YES, false, 0, WANTNO},        {NO, false, -1, NO},
        {WANTYES, false, -1, WANTYES_OPP}, {WANTNO_OPP, false, -1, WANTNO},
    };
    for (const Ask &a : asks) {
        tn_reset();
        telopt_state &t = telopt_states[TELOPT_SGA];
        setq(t, true, a.state);
        EXPECT_EQ(tn_req(TELOPT_SGA, 1, a.on), a.sent >= 0 ? 1 : 0);
        EXPECT_EQ(out(), a.sent < 0 ? "" : cmd(a.sent ? TN_DO : TN_DONT, TELOPT_SGA));
        EXPECT_EQ(getq(telopt_states[TELOPT_SGA], true), a.next);
    }
}

TEST_F(TnState, TwoRequestsCrossingSettleWithoutALoop) {
    // Both sides ask at once; each takes the other's request as the answer.
    ASSERT_EQ(tn_req(TELOPT_SGA, 1, 1), 1);
    ASSERT_EQ(tn_req(TELOPT_SGA, 0, 1), 1);
    EXPECT_EQ(out(), cmd(TN_DO, TELOPT_SGA) + cmd(TN_WILL, TELOPT_SGA));
    EXPECT_EQ(doop(cmd(TN_DO, TELOPT_SGA)), 0);
    EXPECT_EQ(doop(cmd(TN_WILL, TELOPT_SGA)), 0);
    EXPECT_EQ(out(), "") << "an answer is never answered";
    EXPECT_EQ(getq(telopt_states[TELOPT_SGA], true), YES);
    EXPECT_EQ(getq(telopt_states[TELOPT_SGA], false), YES);
}

// The policy of both roles as the peer sees it: what a WILL and a DO get.
// The client agrees to authenticate (a server with no keytab has nothing to offer);
// encryption is agreed and at once taken back, as nothing is authenticated to key it;
// the client agrees to COM-PORT-CONTROL; FORWARD-X has no X server and no protection, so
// it is refused both ways; START-TLS is the client's to do, the server's to ask.
TEST_F(TnState, EachRoleAgreesToItsPolicyAndRefusesTheRest) {
    struct Role {
        bool server, daemon;
        std::set<int> will, dos;   // options whose WILL, DO this side agrees to
    } const roles[] = {
        {false, false, {0, 1, 3, 18, 38, 47}, {0, 3, 18, 24, 31, 37, 38, 39, 44, 46, 47}},
        {true, false, {0, 3, 18, 24, 31, 38, 39, 46, 47}, {0, 1, 3, 18, 38, 47}},
        {true, true, {0, 3, 18, 31, 38, 39, 46, 47}, {0, 1, 3, 18, 38, 47}},
    };
    const int opts[] = {0, 1, 3, 18, 23, 24, 31, 35, 37, 38, 39, 44, 46, 47, 49, 99, 200};
    // The client's COM-PORT queries after DO 44 get no answers here: they end soon.
    tn_tmo_secs = 1;
    for (const Role &r : roles) {
        inserver = r.daemon;
        role(r.server);
        for (int o : opts) {
            SCOPED_TRACE(std::string(r.daemon ? "daemon" : r.server ? "server" : "client") +
                         " option " + std::to_string(o));
            tn_reset();
            doop(cmd(TN_WILL, o));
            std::string got = out();
            EXPECT_EQ(got.substr(0, 3), cmd(r.will.count(o) ? TN_DO : TN_DONT, o));
            if (o == TELOPT_ENCRYPTION) {
                EXPECT_EQ(got, cmd(TN_DO, o) + cmd(TN_DONT, o));
            }
            if (ttyfd < 0) open_line();
            tn_reset();
            doop(cmd(TN_DO, o));
            got = out();
            EXPECT_EQ(got.substr(0, 3), cmd(r.dos.count(o) ? TN_WILL : TN_WONT, o));
            if (o == TELOPT_ENCRYPTION) {
                EXPECT_EQ(got, cmd(TN_WILL, o) + cmd(TN_WONT, o));
            }
            if (ttyfd < 0) open_line();
        }
    }
    inserver = 0;
    tn_tmo_secs = 120;
}

TEST_F(TnState, ALocationMakesSendLocationAgreeable) {
    tn_reset();
    doop(cmd(TN_DO, TELOPT_SNDLOC));
    EXPECT_EQ(out(), cmd(TN_WONT, TELOPT_SNDLOC)) << "nothing to tell";
    makestr(&tn_loc, "Room 12");
    tn_reset();
    doop(cmd(TN_DO, TELOPT_SNDLOC));
    EXPECT_EQ(out(), cmd(TN_WILL, TELOPT_SNDLOC) + sbf(TELOPT_SNDLOC, "Room 12"));
    makestr(&tn_loc, nullptr);
}

class TnCommands : public TnLine {};

TEST_F(TnCommands, AytUnknownCodesAndDoubledIac) {
    debuglog();
    EXPECT_EQ(doop("\xff\xf6"), 0);
    EXPECT_EQ(out(), "[Yes]\r\n");
    EXPECT_EQ(doop(bytes({255, 100})), 0);
    EXPECT_EQ(doop("\xff\xff"), 3) << "IAC IAC is one data byte";
    EXPECT_EQ(doop(cmd(TN_WILL, 99)), 0);
    EXPECT_EQ(doop(cmd(TN_DO, 99)), 0);
    EXPECT_EQ(doop(cmd(TN_WONT, 99)), 0);
    EXPECT_EQ(out(), cmd(TN_DONT, 99) + cmd(TN_WONT, 99)) << "unknown options are refused, once";
    std::string log = logtext();
    EXPECT_NE(log.find("TELNET RCVD UNKNOWN (100)"), std::string::npos) << log;
    EXPECT_NE(log.find("TELNET RCVD AYT"), std::string::npos);
    EXPECT_NE(log.find("TELNET RCVD WILL UNKNOWN"), std::string::npos);
    EXPECT_NE(log.find("TELNET SENT DONT UNKNOWN"), std::string::npos);
}

TEST_F(TnCommands, EchoResultsFollowTheCallersEcho) {
    EXPECT_EQ(doop(cmd(TN_WILL, TELOPT_ECHO), 1), 2) << "the peer echoes: local echo off";
    out();
    tn_reset();
    EXPECT_EQ(doop(cmd(TN_WILL, TELOPT_ECHO), 0), 0);
    EXPECT_EQ(doop(cmd(TN_WONT, TELOPT_ECHO), 0), 1) << "the peer stops echoing: local echo on";
    EXPECT_EQ(out(), cmd(TN_DO, TELOPT_ECHO) + cmd(TN_DONT, TELOPT_ECHO));
}

TEST_F(TnCommands, DoLogoutClosesTheConnection) {
    EXPECT_EQ(doop(cmd(TN_DO, TELOPT_LOGOUT)), 6);
    EXPECT_EQ(out(), cmd(TN_WILL, TELOPT_LOGOUT));
    EXPECT_LT(ttyfd, 0);
    EXPECT_EQ(whyclosed, 2);
}

TEST_F(TnCommands, ARefusedRequiredOptionEndsTheConnection) {
    telopt_states[TELOPT_SGA].u_mode = TN_NG_MU;
    testing::internal::CaptureStdout();
    EXPECT_EQ(doop(cmd(TN_WONT, TELOPT_SGA)), -3) << "even though it was never on";
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "Peer refuses TELNET DO SUPPRESS-GO-AHEAD negotiations - terminating connection\n");
    EXPECT_LT(ttyfd, 0);
    EXPECT_EQ(whyclosed, 2);
}

int ended = 0;   // calls of the end hook

// A refused authentication refuses encryption as well, unless encryption is REQUIRED:
// then the connection ends, and the end hook runs once it is closed.
TEST_F(TnCommands, ARefusedAuthenticationEndsAConnectionThatRequiresEncryption) {
    struct Case {
        bool server;
        int mode;      // both sides of ENCRYPTION
        int result;
    } cases[] = {{false, TN_NG_MU, -3}, {true, TN_NG_MU, -3}, {false, TN_NG_RQ, 0}, {true, TN_NG_AC, 0}};
    tn_endhook = [] { ended++; };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.server) + " " + std::to_string(c.mode));
        if (ttyfd < 0) open_line();
        role(c.server);
        ended = 0;
        telopt_state &e = telopt_rec(TELOPT_ENCRYPTION);
        e.me_mode = e.u_mode = c.mode;
        telopt_state &a = telopt_rec(TELOPT_AUTHENTICATION);
        (c.server ? a.u : a.me) = 1;
        testing::internal::CaptureStdout();
        int x = doop(cmd(c.server ? TN_WONT : TN_DONT, TELOPT_AUTHENTICATION));
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(x, c.result);
        if (c.result == -3) {
            EXPECT_NE(said.find("?Encryption required but not negotiated\n"), std::string::npos) << said;
            EXPECT_LT(ttyfd, 0);
            EXPECT_EQ(ended, 1);
            EXPECT_EQ(e.me_mode, TN_NG_MU) << "the mode holds";
        } else {
            EXPECT_GE(ttyfd, 0);
            EXPECT_EQ(ended, 0);
            EXPECT_EQ(e.me_mode, TN_NG_RF);
            EXPECT_EQ(e.u_mode, TN_NG_RF);
        }
        out();
    }
    tn_endhook = nullptr;
}

// The outcome of a REQUIRED START-TLS, AUTHENTICATION (a server's) or ENCRYPTION is
// checked, not only the answers to it; TLS meets a required ENCRYPTION.
TEST_F(TnCommands, WhatIsRequiredMustBeRunning) {
    struct Case {
        const char *name;
        bool server;
        int opt;
        bool tls;
        int unmet;
    } cases[] = {
        {"defaults", false, -1, false, -1},
        {"server defaults", true, -1, false, -1},
        {"client encryption", false, TELOPT_ENCRYPTION, false, TELOPT_ENCRYPTION},
        {"server encryption", true, TELOPT_ENCRYPTION, false, TELOPT_ENCRYPTION},
        {"encryption inside TLS", true, TELOPT_ENCRYPTION, true, -1},
        {"client START-TLS", false, TELOPT_START_TLS, false, TELOPT_START_TLS},
        {"server START-TLS", true, TELOPT_START_TLS, false, TELOPT_START_TLS},
        {"START-TLS running", true, TELOPT_START_TLS, true, -1},
        {"server authentication", true, TELOPT_AUTHENTICATION, true, TELOPT_AUTHENTICATION},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sstelnet = c.server;
        tn_set_modes();
        if (c.opt >= 0) {
            telopt_state &t = telopt_rec(c.opt);
            t.def_server_me_mode = t.def_server_u_mode = t.def_me_mode = t.def_u_mode = TN_NG_MU;
        }
        tn_reset();   // a missing engine lowers the connection's mode, never the requirement
        tls_active_flag = c.tls;
        EXPECT_EQ(tn_required_unmet(), c.unmet);
        tls_active_flag = 0;
    }
    role(false);
}

TEST_F(TnCommands, TheLoopGuardHoldsBackTheSixthInARow) {
    tn_infinite = 1;
    debuglog();
    for (int i = 0; i < 5; i++) EXPECT_EQ(tn_sopt(TN_DONT, TELOPT_SGA), 1);
    EXPECT_EQ(tn_sopt(TN_DONT, TELOPT_SGA), 0);
    EXPECT_EQ(tn_sopt(TN_WILL, TELOPT_SGA), 1) << "another command";
    EXPECT_EQ(tn_sopt(TN_DONT, TELOPT_SGA), 0) << "resets only the WONT count";
    EXPECT_EQ(tn_sopt(TN_DO, TELOPT_SGA), 1);
    EXPECT_EQ(tn_sopt(TN_DONT, TELOPT_SGA), 1) << "DO resets the DONT count";
    EXPECT_NE(logtext().find("TELNET negotiation loop DONT SUPPRESS-GO-AHEAD"), std::string::npos);
    tn_infinite = 0;
}

TEST_F(TnCommands, SendsAreHeldBackWhileUnansweredOrOffTheLine) {
    telopt_states[TELOPT_SGA].unanswered_do = 1;
    EXPECT_EQ(tn_sopt(TN_DO, TELOPT_SGA), 0);
    EXPECT_EQ(tn_sopt(TN_DONT, TELOPT_SGA), 1);
    EXPECT_EQ(telopt_states[TELOPT_SGA].unanswered_do, 0) << "DONT answers the DO";
    EXPECT_EQ(tn_sopt(199, TELOPT_SGA), -1);
    ttnproto = 8;
    EXPECT_EQ(tn_sopt(TN_DO, TELOPT_SGA), -1);
    EXPECT_EQ(tn_doop(255, 0, ttinc), 0) << "not a Telnet connection: nothing read";
    ttnproto = 1;
    EXPECT_EQ(out(), cmd(TN_DONT, TELOPT_SGA));
}

TEST_F(TnCommands, TracesGoToTheScreenOnlyWhenIdleAndAsked) {
    testing::internal::CaptureStdout();
    tn_sopt(TN_WILL, TELOPT_BINARY);
    tn_deb = 1;
    what = 0;
    tn_sopt(TN_WONT, TELOPT_BINARY);
    what = 2;   // a file transfer
    tn_sopt(TN_WILL, TELOPT_TTYPE);
    what = 0;
    std::string screen = testing::internal::GetCapturedStdout();
    EXPECT_EQ(screen, "TELNET SENT WONT BINARY\r\n");
}

// The packet reader takes a packet's body from the buffer in pieces; on Telnet each
// piece ends at an IAC, which is a doubled data byte or a command to answer.
TEST_F(TnCommands, PacketBodiesKeepDataIacAndAnswerCommandsInside) {
    for (bool server : {false, true}) {
        SCOPED_TRACE(server ? "server" : "client");
        role(server);
        xlocal = !server;
        const std::string data = "0123456789\xff" "abcdefgh\xff\xff" "ijklmnopqrstuvwxyz";
        std::string wire;
        for (char ch : data) wire += ch == '\xff' ? std::string("\xff\xff") : std::string(1, ch);
        wire.insert(wire.find('p'), cmd(TN_WILL, TELOPT_SGA));
        wire.insert(wire.find('u'), "\xff\xf6");   // AYT
        const std::string head = {'\x01', static_cast<char>(32 + 3 + data.size()), ' ', 'D'};
        send(head + wire + "K\r");
        unsigned char buf[200];
        int n = ttinl(buf, sizeof buf, 2, 13, 1, 0);
        ASSERT_EQ(n, static_cast<int>(head.size() + data.size() + 1));
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), static_cast<size_t>(n)), head + data + "K");
        EXPECT_EQ(out(), cmd(TN_DO, TELOPT_SGA) + "[Yes]\r\n");
        ttflui();
    }
    xlocal = 1;
}

TEST(TnNames, IndexNamesAndDump) {
    EXPECT_EQ(telopt_index(47), 47);
    EXPECT_EQ(telopt_index(139), 52);
    EXPECT_EQ(telopt_index(200), 54);
    EXPECT_EQ(telopt_index(51), TELOPT_UNKNOWN);
    EXPECT_STREQ(telopt_name(140), "pragma-heartbeat");
    EXPECT_STREQ(telopt_name(77), "UNKNOWN");
    EXPECT_STREQ(telcmd_name(246), "AYT");
    EXPECT_STREQ(telcmd_name(200), "SAK");
    EXPECT_STREQ(telcmd_name(7), "UNKNOWN");
    for (int r = 0; r < TELOPT_UNKNOWN; r++) EXPECT_EQ(telopt_index(telopt_number(r)), r);

    char line[256] = "X";
    const unsigned char d[] = {'V', 'T', '1', '0', '0', 1, 2, 3, 4, 0xff};
    int n = tn_hex(line, sizeof line, d, sizeof d);
    EXPECT_STREQ(line, "X\r\n  56 54 31 30 30 01 02 03 | 04 ff                    VT100... .."
                       "\r\n  ");
    EXPECT_EQ(n, static_cast<int>(std::strlen(line)));
    EXPECT_EQ(tn_hex(line, sizeof line, d, 0), 0);
    char small[8] = "";
    tn_hex(small, sizeof small, d, sizeof d);
    EXPECT_EQ(std::strlen(small), 7u) << "a dump never runs past its line";
}

}  // namespace
