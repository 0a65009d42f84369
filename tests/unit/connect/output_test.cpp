// OUTPUT and LINEOUT into a socket pair: escapes, newline modes, Telnet line ends.
#include "session.h"

#include "commands/docmd.h"
#include "connect/output.h"
#include "connect/telnet.h"
#include "connect/tcpconn.h"

using session::Session;

namespace {

// Sends text through dooutput() into one end of a socket pair and compares the raw bytes read at
// the other end. The Telnet cases only set the globals that mark the line as Telnet; no
// negotiation takes place. Those globals outlast a test, so TearDown() resets them before the base
// fixture closes the line.
class Output : public Session {
  protected:
    void TearDown() override {
        outesc = 1;
        tnlm = 0;
        pacing = 0;
        telnetoff();
        Session::TearDown();
    }
    void telnet() {
        network = 1;
        ttnet = 1;
        netconn = 1;
        savednettype_ = nettype;
        nettype = 1;
        ttnproto = NP_TELNET;
        tn_set_modes();
        tn_reset();
    }
    // Also runs after tests that never called telnet(), so savednettype_ needs its initial value.
    void telnetoff() {
        network = 0;
        ttnet = 0;
        netconn = 0;
        nettype = savednettype_;
        ttnproto = 0;
        telopt_states[TELOPT_BINARY].me = 0;
        tn_nlm = tn_b_nlm = 0;
    }
    std::string out(const std::string &text, int cx = XXOUTPUT) {
        EXPECT_EQ(dooutput(text.c_str(), cx), 1) << text;
        return hostgot(50);
    }

  private:
    int savednettype_ = 1;
};

}  // namespace

TEST_F(Output, Escapes) {
    // With escapes off, \N and \B pass unchanged, but a doubled backslash still becomes one. The
    // explicit length of 3 keeps the NUL in the expected string.
    const struct {
        const char *text;
        int escapes;
        std::string sent;
    } cases[] = {
        {"a\\Nb", 1, std::string("a\0b", 3)},
        {"a\\nb", 1, std::string("a\0b", 3)},
        {"x\\\\y", 1, "x\\y"},
        {"end\\", 1, "end\\"},
        {"a\\qb", 1, "a\\qb"},
        {"a\\Nb\\Bc", 0, "a\\Nb\\Bc"},
        {"a\\\\b", 0, "a\\b"},
        {"line\rtwo", 1, "line\rtwo"},
    };
    for (const auto &c : cases) {
        outesc = c.escapes;
        EXPECT_EQ(out(c.text), c.sent) << c.text;
    }
    std::string big(500, 'z');
    EXPECT_EQ(out(big), big);
}

TEST_F(Output, LineEndsByNewlineMode) {
    EXPECT_EQ(out("hi", XXLINEOUT), "hi\r");
    tnlm = 1;
    EXPECT_EQ(out("hi", XXLINEOUT), "hi\r\n");
    tnlm = 0;
    telnet();
    const struct {
        int mode;
        int binary;
        std::string sent;
    } cases[] = {
        {0, 0, "hi\r"},
        {1, 0, std::string("hi\r\0", 4)},
        {2, 0, "hi\r\n"},
        {3, 0, "hi\r"},
        {1, 1, "hi\r\n"},   // BINARY on: the binary mode's own setting (2)
    };
    for (const auto &c : cases) {
        tn_nlm = c.mode;
        tn_b_nlm = 2;
        // With BINARY on, tn_b_nlm replaces tn_nlm: mode 1 then gives CR LF instead of CR NUL.
        telopt_states[TELOPT_BINARY].me = c.binary;
        EXPECT_EQ(out("hi", XXLINEOUT), c.sent) << c.mode << " " << c.binary;
        // A CR inside OUTPUT text is expanded the same way: in mode 2, "hi\r\n" loses "hi" and
        // becomes "a\r\nb".
        EXPECT_EQ(out("a\rb"), c.sent.substr(2).insert(0, "a") + "b") << c.mode;
    }
}

TEST_F(Output, BreakOnTelnetIsIacBrk) {
    telnet();
    // The literal is split because b is a hex digit and would be read as part of \xf3.
    EXPECT_EQ(out("a\\Bb"), "a\xff\xf3" "b");
    EXPECT_EQ(out("a\\Lb"), "a\xff\xf3" "b");
}

TEST_F(Output, PacingKeepsTheBytes) {
    // Only the bytes and their order are checked, not the delay.
    pacing = 1;
    EXPECT_EQ(out("abc", XXLINEOUT), "abc\r");
}

TEST_F(Output, AClosedLineIsRefused) {
    ttclos(0);
    session::Screen s;
    // 0 is the failure return; out() expects 1, so it cannot be used here.
    EXPECT_EQ(dooutput("x", XXOUTPUT), 0);
    EXPECT_NE(s.text().find("?Connection on "), std::string::npos);
}
