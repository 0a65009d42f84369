// Subnegotiations: reading and their endings, both sides of the simple
// options and of NEW-ENVIRONMENT, DELAY-SB, the display name and the traces.
#include "tnpeer.h"

#include "connect/netlookup.h"
#include "connect/telnet.h"
#include "interp/cmdloop.h"
#include "nettest.h"

#include <memory>
#include "security/authstate.h"
#include <openssl/ssl.h>

using namespace tntest;

namespace {

// Base for the tests that hand doop() the bytes of a subnegotiation and then compare the state it
// left with what out() says was sent back. out() yields only what was sent since its last call, so
// the order of the checks matters.
class TnSb : public TnLine {
  protected:
    // Marks an option as already agreed without the WILL and DO that would get it there: the other
    // side's flag u if peer is true, otherwise our own, me. Tests do this first because a
    // subnegotiation for an option that is off is ignored.
    void on(int opt, bool peer) {
        telopt_state &t = telopt_rec(opt);
        (peer ? t.u : t.me) = 1;
    }
    std::string env(const char *name) {
        const char *v = std::getenv(name);
        return v ? v : "(unset)";
    }
};

TEST_F(TnSb, ServerTakesTheWindowSizeOfExactlyFourBytes) {
    role(true);
    on(TELOPT_NAWS, true);
    struct Case {
        // The payload goes out as written. The third case is five bytes on the wire but 0 255 0 40
        // after undoubling, so it passes the length rule and means 255 by 40. Zero for both falls
        // back to 80 by 24.
        std::string wire;
        int cols, rows;   // -1: ignored
    } const cases[] = {
        {bytes({0, 132, 0, 43}), 132, 43},
        {bytes({0, 0, 0, 0}), 80, 24},
        {bytes({0, 255, 255, 0, 40}), 255, 40},   // 255 doubled on the wire
        {bytes({1, 0, 0}), -1, -1},
        {bytes({0, 90, 0, 30, 7}), -1, -1},
    };
    for (const Case &c : cases) {
        // No accepted case produces 1, so an ignored message shows up as both values still being
        // 1.
        cmd_cols = cmd_rows = 1;
        EXPECT_EQ(doop(sbf(TELOPT_NAWS, c.wire)), 0);
        EXPECT_EQ(cmd_cols, c.cols < 0 ? 1 : c.cols);
        EXPECT_EQ(cmd_rows, c.rows < 0 ? 1 : c.rows);
        if (c.cols > 0) {
            EXPECT_EQ(env("COLUMNS"), std::to_string(c.cols));
            EXPECT_EQ(env("LINES"), std::to_string(c.rows));
        }
    }
    EXPECT_EQ(out(), "");
}

TEST_F(TnSb, ServerWalksTheClientsTerminalTypes) {
    role(true);
    on(TELOPT_TTYPE, true);
    setenv("TERM", "dumb", 1);
    const std::string ask = sbf(TELOPT_TTYPE, bytes({1}));
    auto is = [](const std::string &n) { return sbf(TELOPT_TTYPE, std::string(1, '\0') + n); };

    EXPECT_EQ(doop(is("FOOBAR-NOPE")), 0);
    // TERM is set, in lower case, even for a name the database lacks; the new request is what
    // tells the client to offer another.
    EXPECT_EQ(env("TERM"), "foobar-nope");
    EXPECT_EQ(out(), ask) << "unknown to the terminal database: the next one";
    EXPECT_EQ(doop(is("VT100")), 0);
    EXPECT_EQ(env("TERM"), "vt100");
    EXPECT_EQ(out(), "") << "a known name ends the walk";
    EXPECT_EQ(doop(is("../../etc/x")), 0);
    EXPECT_EQ(doop(is(".hidden")), 0);
    EXPECT_EQ(env("TERM"), "vt100") << "a name that is no terminal name is never used";
    EXPECT_EQ(out(), ask + ask);
    // Three requests have gone out so far, one for FOOBAR-NOPE and two for the bad names. Twenty
    // more bad names bring only 13, since 3 + 13 reaches the limit of 16, which keeps a client
    // that repeats itself from drawing requests without end.
    for (int i = 0; i < 20; i++) doop(is("no/such"));
    std::string asks = out();
    EXPECT_EQ(asks.size(), 13 * ask.size()) << "16 asks a connection at most";
    doop(is("NOPE-AGAIN"));
    doop(is("NOPE-AGAIN"));
    EXPECT_EQ(out(), "");
}

TEST_F(TnSb, ClientAnnouncesItsTerminalTypeOrDefersIt) {
    on(TELOPT_TTYPE, false);
    const std::string send = sbf(TELOPT_TTYPE, bytes({1}));
    makestr(&tn_term, "vt220-x");
    EXPECT_EQ(doop(send), 0);
    EXPECT_EQ(out(), sbf(TELOPT_TTYPE, std::string(1, '\0') + "vt220-x")) << "as given";
    makestr(&tn_term, nullptr);
    setenv("TERM", "xterm", 1);
    doop(send);
    EXPECT_EQ(out(), sbf(TELOPT_TTYPE, std::string(1, '\0') + "XTERM"));

    // While negotiation is still outstanding the answer waits.
    tn_init = 0;
    // An open DO for a quite different option, together with tn_init at 0, is enough to hold the
    // answer back. doop() still returns 0 and notes the debt in need_to_send, which tn_sdsb()
    // settles later.
    telopt_states[TELOPT_SGA].unanswered_do = 1;
    EXPECT_EQ(doop(send), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(telopt_states[TELOPT_TTYPE].need_to_send, 1);
    telopt_states[TELOPT_SGA].unanswered_do = 0;
    EXPECT_EQ(tn_sdsb(), 0);
    EXPECT_EQ(out(), sbf(TELOPT_TTYPE, std::string(1, '\0') + "XTERM"));
    EXPECT_EQ(telopt_states[TELOPT_TTYPE].need_to_send, 0);
}

TEST_F(TnSb, ClientAnswersNewEnvironmentByTheSelectionRules) {
    on(TELOPT_NEWENVIRON, false);
    vxstrncpy(uidbuf, "joe", sizeof uidbuf);
    tn_env_job[0] = tn_env_acct[0] = tn_env_disp[0] = '\0';
    vxstrncpy(tn_env_prnt, "lp0", sizeof tn_env_prnt);
    tn_env_sys = const_cast<char *>("UNIX");
    makestr(&tn_loc, "Lab");
    makestr(&tn_env_uservar[0].name, "COLOR");
    makestr(&tn_env_uservar[0].value, "blue");
    // The type codes of NEW-ENVIRON: VAR 0 starts a well-known name, VALUE 1 its value, ESC 2
    // protects the byte after it, USERVAR 3 starts a user-defined name.
    const std::string V = bytes({0}), VAL = bytes({1}), ESC = bytes({2}), U = bytes({3});
    const std::string user = V + "USER" + VAL + "joe", prnt = V + "PRINTER" + VAL + "lp0",
                      sys = V + "SYSTEMTYPE" + VAL + "UNIX", color = U + "COLOR" + VAL + "blue",
                      loc = U + "LOCATION" + VAL + "Lab";
    struct Case {
        const char *name;
        std::string list;
        bool answered;
        // What must follow IS in the answer. A bare VAR at the end of the list brings the user
        // variables too; one followed by another item brings the well-known ones alone, and the
        // USER named after it is not sent twice. Unknown names still get an answer, an empty IS,
        // while a malformed list gets none.
        std::string vars;
    } const cases[] = {
        {"an empty list", "", true, user + prnt + sys + color + loc},
        {"one well-known", V + "USER", true, user},
        {"an escaped name", V + ESC + "USER", true, user},
        {"all well-known, last", V, true, user + prnt + sys + color + loc},
        {"all well-known, not last", V + V + "USER", true, user + prnt + sys},
        {"a user variable", U + "LOCATION", true, loc},
        {"all user variables", U, true, color + loc},
        {"nothing known", V + "NOPE" + U + "NOPE", true, ""},
        {"VALUE in a SEND", V + "USER" + VAL + "x", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(doop(sbf(TELOPT_NEWENVIRON, bytes({1}) + c.list)), 0);
        EXPECT_EQ(out(), c.answered ? sbf(TELOPT_NEWENVIRON, bytes({0}) + c.vars) : "");
    }

    // Data bytes 0 to 3 are escaped and 255 doubled; what does not fit is left out.
    makestr(&tn_env_uservar[0].value, "a\x01" "b\xff");
    // The 0x01 becomes 2 1 and the 0xff becomes 255 255. Of the last four expected bytes the first
    // two are therefore data, and only the final 255 240 ends the message.
    doop(sbf(TELOPT_NEWENVIRON, bytes({1}) + U + "COLOR"));
    EXPECT_EQ(out(), bytes({255, 250, 39, 0, 3}) + "COLOR" + bytes({1}) + "a" + bytes({2, 1}) + "b" +
                         bytes({255, 255, 255, 240}));
    makestr(&tn_env_uservar[0].value, std::string(2040, 'x').c_str());
    // A bare USERVAR asks for COLOR and LOCATION. COLOR makes the message 3 + 1 + 7 + 2040 + 2 =
    // 2053 bytes with its framing; LOCATION would add 13 and is dropped whole, not cut.
    doop(sbf(TELOPT_NEWENVIRON, bytes({1}) + U));
    std::string big = out();
    EXPECT_EQ(big, sbf(TELOPT_NEWENVIRON, bytes({0}) + U + "COLOR" + VAL + std::string(2040, 'x')));
    EXPECT_LE(big.size(), static_cast<size_t>(TN_SBSIZ));

    // Deferred while negotiation is outstanding, then answered from the copy.
    tn_init = 0;
    telopt_states[TELOPT_SGA].unanswered_will = 1;
    // The list has to be copied, as the deferred answer is made after doop() has returned. env_req
    // holds the copy until tn_sdsb() has used it, then goes back to null.
    doop(sbf(TELOPT_NEWENVIRON, bytes({1}) + V + "USER"));
    EXPECT_EQ(out(), "");
    telopt_states[TELOPT_SGA].unanswered_will = 0;
    tn_sdsb();
    EXPECT_EQ(out(), sbf(TELOPT_NEWENVIRON, bytes({0}) + user));
    EXPECT_EQ(telopt_states[TELOPT_NEWENVIRON].env_req, nullptr);
    makestr(&tn_loc, nullptr);
    makestr(&tn_env_uservar[0].name, nullptr);
    makestr(&tn_env_uservar[0].value, nullptr);
}

TEST_F(TnSb, ServerTakesOnlyUserFromNewEnvironment) {
    role(true);
    on(TELOPT_NEWENVIRON, true);
    vxstrncpy(uidbuf, "nobody", sizeof uidbuf);
    // This starts with VAR 0; the further 0 added in the call is IS.
    const std::string list = bytes({0}) + "USER" + bytes({1}) + "alice" + bytes({3}) + "X" + bytes({1}) + "y";
    EXPECT_EQ(doop(sbf(TELOPT_NEWENVIRON, bytes({0}) + list)), 0);
    EXPECT_STREQ(uidbuf, "alice");
    EXPECT_STREQ(szUserNameRequested, "alice");
    EXPECT_STREQ(szUserNameAuthenticated, "") << "a name alone authenticates nobody";
    doop(sbf(TELOPT_NEWENVIRON, bytes({2}) + bytes({0}) + "USER" + bytes({1}) + "bob"));
    EXPECT_STREQ(uidbuf, "bob") << "INFO counts too";
    role(false);
    on(TELOPT_NEWENVIRON, false);
    doop(sbf(TELOPT_NEWENVIRON, bytes({0}) + list));
    EXPECT_STREQ(uidbuf, "bob") << "a client ignores IS";
    EXPECT_EQ(out(), "");
}

TEST_F(TnSb, EndingsAndBrokenSubnegotiations) {
    on(TELOPT_TTYPE, false);
    makestr(&tn_term, "VT100");
    const std::string is = sbf(TELOPT_TTYPE, std::string(1, '\0') + "VT100");
    EXPECT_EQ(doop(bytes({255, 250, 24, 1, 255, 254})), 0) << "ended by IAC DONT";
    EXPECT_EQ(out(), is);
    EXPECT_EQ(doop(bytes({255, 250, 24, 1, 255, 1}) + "Q"), 0) << "broken by IAC and another byte";
    EXPECT_EQ(out(), "");
    // The Q must still be there for the ordinary reader: dropping a broken message may not take
    // bytes that come after it.
    EXPECT_EQ(ttinc(1), 'Q') << "what follows is data again";
    // Too long for the buffer: read to its end and ignored, a doubled 255 and a lone SE
    // inside it included; none of it is data.
    std::string huge = bytes({255, 250, 24, 1}) + std::string(3000, 'a') + bytes({255, 255, 240}) +
                       std::string(3000, 'b') + bytes({255, 240}) + "Q";
    // In the middle, 255 255 240 is a data 255 followed by a lone 240. Taking the second 255 and
    // the 240 as IAC SE would end the message too early, and the b's would come up as data in
    // place of Q.
    EXPECT_EQ(doop(huge), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(ttinc(1), 'Q') << "what follows the subnegotiation is data";
    makestr(&tn_term, nullptr);
}

TEST_F(TnSb, SubnegotiationsForOptionsOffAreIgnoredUnlessTheyStandForAnAnswer) {
    makestr(&tn_term, "VT100");
    const std::string send = sbf(TELOPT_TTYPE, bytes({1}));
    const std::string is = sbf(TELOPT_TTYPE, std::string(1, '\0') + "VT100");
    // An answer needs three things here: an open WILL, tn_sb_bug on and a mode that is not
    // refused. The steps add one at a time, so a failure points at the condition that was not
    // honoured.
    doop(send);
    EXPECT_EQ(out(), "") << "off and never asked";
    telopt_states[TELOPT_TTYPE].unanswered_will = 1;
    tn_sb_bug = 0;
    doop(send);
    EXPECT_EQ(out(), "") << "SB-IMPLIES-WILL-DO off";
    tn_sb_bug = 1;
    telopt_states[TELOPT_TTYPE].me_mode = TN_NG_RF;
    doop(send);
    EXPECT_EQ(out(), "") << "our side is refused";
    telopt_states[TELOPT_TTYPE].me_mode = TN_NG_RQ;
    doop(send);
    EXPECT_EQ(out(), is) << "stands for the missing DO";
    EXPECT_EQ(telopt_states[TELOPT_TTYPE].me, 1);
    EXPECT_EQ(telopt_states[TELOPT_TTYPE].unanswered_will, 0);
    makestr(&tn_term, nullptr);
}

TEST_F(TnSb, DisplayNamesAndXdisploc) {
    vxstrncpy(myipaddr, "10.1.2.3", sizeof myipaddr);
    struct Case {
        // An empty host, localhost, unix or 0 means this machine and would point at the wrong one
        // when used from afar, so our own address is put in. A bare 5 counts as a display number;
        // a foreign host name is kept.
        const char *setting, *shown;
    } const cases[] = {
        {":0.0", "10.1.2.3:0.0"},          {"localhost:10.0", "10.1.2.3:10.0"},
        {"unix:1", "10.1.2.3:1"},          {"0:2", "10.1.2.3:2"},
        {"5", "10.1.2.3:5"},               {"otherhost:1.0", "otherhost:1.0"},
    };
    for (const Case &c : cases) {
        vxstrncpy(tn_env_disp, c.setting, sizeof tn_env_disp);
        EXPECT_STREQ(tn_get_display(), c.shown) << c.setting;
    }
    tn_env_disp[0] = '\0';
    // With no display set the result is null while the option is off; once it is on, display 0.0
    // at our own address is the default.
    EXPECT_EQ(tn_get_display(), nullptr);
    on(TELOPT_XDISPLOC, false);
    EXPECT_STREQ(tn_get_display(), "10.1.2.3:0.0");
    EXPECT_EQ(doop(sbf(TELOPT_XDISPLOC, bytes({1}))), 0);
    EXPECT_EQ(out(), sbf(TELOPT_XDISPLOC, std::string(1, '\0') + "10.1.2.3:0.0"));
    myipaddr[0] = '\0';
    tn_reset();
    telopt_states[TELOPT_XDISPLOC].me = 1;
    telopt_states[TELOPT_FORWARD_X].u = 1;   // the display then travels inside FORWARD-X
    doop(sbf(TELOPT_XDISPLOC, bytes({1})));
    EXPECT_EQ(out(), cmd(TN_WONT, TELOPT_XDISPLOC));
    EXPECT_EQ(telopt_states[TELOPT_XDISPLOC].unanswered_wont, 1);
}

TEST_F(TnSb, SendersFrameDoubleAndRefuseWhatDoesNotFit) {
    on(TELOPT_NAWS, false);
    tt_cols = 255;
    tt_rows = 24;
    EXPECT_EQ(tn_snaws(), 0);
    EXPECT_EQ(out(), sbf(TELOPT_NAWS, bytes({0, 255, 255, 0, 24})));
    EXPECT_EQ(tn_snaws(), 0);
    EXPECT_EQ(out(), "") << "the same size is not sent again";
    // A negative width goes out as 0, and since the size has changed it is sent again.
    tt_cols = -1;
    tn_snaws();
    EXPECT_EQ(out(), sbf(TELOPT_NAWS, bytes({0, 0, 0, 24})));
    std::string data(TN_SBSIZ, 'z');
    // The frame costs 6 bytes: IAC SB, the option and the 0 in front, IAC SE behind. So 2050 data
    // bytes give 2056, the most that is accepted, and the total checked below shows that the
    // refused call sent nothing.
    EXPECT_EQ(tn_ssbopt(TELOPT_TTYPE, 0, reinterpret_cast<const unsigned char *>(data.data()), 2050), 1);
    EXPECT_EQ(tn_ssbopt(TELOPT_TTYPE, 0, reinterpret_cast<const unsigned char *>(data.data()), 2051), -1);
    EXPECT_EQ(out().size(), 2056u);
    EXPECT_EQ(tn_ssbopt(99, 0, nullptr, 0), -1) << "not a known option";
    telopt_states[TELOPT_NAWS].me = 0;
    // The width is changed so that the silence can only come from NAWS being off, not from an
    // unchanged size.
    tt_cols = 100;
    EXPECT_EQ(tn_snaws(), 0);
    EXPECT_EQ(out(), "") << "NAWS is off";
}

TEST_F(TnSb, TracesDecodeTheLeadingWords) {
    debuglog();
    struct Case {
        int opt;
        // A fragment looked for in the log, so it may begin or stop in mid-line. In the first
        // AUTHENTICATION case 0 is IS, the first 2 KERBEROS_V5, the next 2 the flags
        // CLIENT_TO_SERVER and MUTUAL, the last 0 AUTH. Other bytes appear in hex: 80 by 24 reads
        // 00 50 00 18.
        std::string data, trace;
    } const cases[] = {
        {TELOPT_NEWENVIRON, bytes({0, 0}) + "USER", "TELNET RCVD SB NEW-ENVIRONMENT IS \n  00 55"},
        {TELOPT_AUTHENTICATION, bytes({0, 2, 2, 0}), "TELNET RCVD SB AUTHENTICATION IS KERBEROS_V5 "
                                                      "CLIENT_TO_SERVER|MUTUAL AUTH  IAC SE=37"},
        {TELOPT_AUTHENTICATION, bytes({1, 2, 6, 7, 0}),
         "SEND KERBEROS_V5 CLIENT_TO_SERVER|MUTUAL|ENCRYPT_USING_TELOPT SSL CLIENT_TO_SERVER|ONE_WAY "},
        {TELOPT_ENCRYPTION, bytes({1, 1, 2}), "TELNET RCVD SB ENCRYPTION SUPPORT DES_CFB64 DES_OFB64 "},
        {TELOPT_COMPORT, bytes({101, 0, 0, 37, 128}), "TELNET RCVD SB COM-PORT-CONTROL S_SET-BAUDRATE "},
        {TELOPT_TOLVEX, bytes({4, 1}), "TELNET RCVD SB TOLVEX SOP \n  01 "},
        {TELOPT_NAWS, bytes({0, 80, 0, 24}), "TELNET RCVD SB NAWS \n  00 50 00 18"},
    };
    for (const Case &c : cases) doop(sbf(c.opt, c.data));
    std::string log = logtext();
    for (const Case &c : cases) EXPECT_NE(log.find(c.trace), std::string::npos) << c.trace << "\n" << log;
}

}  // namespace

namespace {

// START-TLS FOLLOWS with no TLS to be had here: the handshake fails.
class TnStartTls : public TnSb {
  protected:
    void SetUp() override {
        TnSb::SetUp();
        if (!line) cmdini();
        mdmtyp = -1;
    }
    // The default modes are globals that follows() changes; going back to refused keeps START-TLS
    // out of later tests.
    void TearDown() override {
        telopt_state &st = telopt_states[TELOPT_START_TLS];
        st.def_me_mode = st.def_server_u_mode = TN_NG_RF;
        TnSb::TearDown();
    }
    // Plays the peer's FOLLOWS against one role. The default mode goes in before tn_reset() and
    // the on flag after it, so the reset works with the wanted mode and cannot touch the flag. The
    // printed text is left in said.
    int follows(bool server, int mode) {
        role(server);
        telopt_state &st = telopt_states[TELOPT_START_TLS];
        (server ? st.def_server_u_mode : st.def_me_mode) = mode;
        tn_reset();
        (server ? st.u : st.me) = 1;
        testing::internal::CaptureStdout();
        int x = doop(sbf(TELOPT_START_TLS, bytes({1})));
        said = testing::internal::GetCapturedStdout();
        return x;
    }
    std::string said;
};

TEST_F(TnStartTls, AServerDisconnects) {
    EXPECT_EQ(follows(true, TN_NG_RQ), -3);
    EXPECT_EQ(said, "TLS failed:  Disconnecting.\n");
    EXPECT_LT(ttyfd, 0);
    const telopt_state &st = telopt_states[TELOPT_START_TLS];
    EXPECT_EQ(st.def_server_u_mode, TN_NG_RQ) << "the defaults are put back";
    EXPECT_EQ(telopt_states[TELOPT_ENCRYPTION].def_server_u_mode, TN_NG_RQ);
}

// Whatever its mode, a client whose handshake failed never goes on in clear by itself.
TEST_F(TnStartTls, AClientDisconnectsAndNeverCallsAgainInClear) {
    // A real listener at the address in line is needed to prove that no call is made: if the
    // client did dial again, the connection would arrive here.
    nettest::Listener l;
    ASSERT_TRUE(l.ok());
    vxstrncpy(line, ("127.0.0.1:" + l.portstr()).c_str(), 100);
    for (int mode : {TN_NG_MU, TN_NG_AC}) {
        SCOPED_TRACE(mode);
        if (ttyfd < 0) open_line();
        EXPECT_EQ(follows(false, mode), -3);
        EXPECT_EQ(said, "TLS failed:  Disconnecting...\n?TLS negotiation failed; not reconnecting without TLS "
                        "(SET TELOPT START-TLS REFUSED to connect in clear)\n");
        EXPECT_LT(ttyfd, 0);
        EXPECT_EQ(telopt_states[TELOPT_START_TLS].def_me_mode, mode) << "the defaults are put back";
    }
    EXPECT_LT(l.accept_one(300), 0) << "the host is not called again";
}

}  // namespace
