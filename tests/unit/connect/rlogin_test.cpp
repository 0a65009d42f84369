// rlogin's handshake text and its in-band marks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "connect/rlogin.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/globals.h"

namespace {

using namespace std::string_literals;

// Checks the opening string built by rlog_hello() and the marks that rlog_ctrl() finds in received
// data. Both work from globals and the environment, and there is no fixture, so each test sets its
// inputs and puts the globals back by hand.
TEST(RloginHello, UsersAndTerminal) {
    struct Case {
        const char *user, *term, *tnterm, *uid;
        int lc;
        std::string want;
    };
    // The fields are the local user, the remote user and the terminal, each after a NUL. An empty
    // uidbuf repeats the local user. TERM is lowercased, while tn_term overrides it and keeps its
    // case.
    const Case cases[] = {
        {"Alice", "VT100", nullptr, "", 0, "\0Alice\0Alice\0vt100/"s},
        {"Alice", "VT100", nullptr, "Bob", 1, "\0alice\0bob\0vt100/"s},
        {nullptr, "xterm", nullptr, "", 0, "\0unknown\0unknown\0xterm/"s},
        {"a", nullptr, "ANSI", "", 0, "\0a\0a\0ANSI/"s},
        {"a", "vt100", "", "", 0, "\0a\0a\0\0"s},   // an empty setting: none
    };
    for (const auto &c : cases) {
        if (c.user) setenv("USER", c.user, 1); else unsetenv("USER");
        if (c.term) setenv("TERM", c.term, 1); else unsetenv("TERM");
        tn_term = c.tnterm ? const_cast<char *>(c.tnterm) : nullptr;
        std::strcpy(uidbuf, c.uid);
        vx_lcname = c.lc;
        std::string h = rlog_hello();
        // Only the start is compared, so what follows the slash is left open apart from the final
        // NUL.
        EXPECT_EQ(h.substr(0, c.want.size()), c.want) << c.user;
        EXPECT_EQ(h.back(), '\0');
    }
    tn_term = nullptr;
    vx_lcname = 0;
    uidbuf[0] = '\0';
}

TEST(RloginMarks, QuotedAndControlMarks) {
    // A quoted mark stands for two 255s of data. The result 2 skips the first pair, and the
    // rewritten q[2] and q[3] are then read as data.
    unsigned char q[] = {0xff, 0xff, 'q', 'q', 'x'};
    EXPECT_EQ(rlog_ctrl(q, 5), 2);
    EXPECT_EQ(q[2], 0xff);
    EXPECT_EQ(q[3], 0xff);
    unsigned char raw[] = {0xff, 0xff, 'o', 'o', 0x10};
    // Starts at the opposite value, so the change to 0 is visible.
    rlog_mode = 1;
    EXPECT_EQ(rlog_ctrl(raw, 5), 5);
    EXPECT_EQ(rlog_mode, 0);
    unsigned char cooked[] = {0xff, 0xff, 'o', 'o', 0x20};
    EXPECT_EQ(rlog_ctrl(cooked, 5), 5);
    EXPECT_EQ(rlog_mode, 1);
    unsigned char flush[] = {0xff, 0xff, 'o', 'o', 0x02};
    rlog_inband = 1;
    what = 16;
    // The size is still the mark's five bytes; the minus sign tells the caller to flush.
    EXPECT_EQ(rlog_ctrl(flush, 5), -5);
    what = 0;
    rlog_inband = 0;
    unsigned char shortmark[] = {0xff, 0xff, 'o', 'o'};
    EXPECT_EQ(rlog_ctrl(shortmark, 4), 0) << "the control byte is not there yet";
    // 0x03 includes the flush bit 0x02, yet the result is positive because rlog_inband and what
    // are 0 again.
    unsigned char odd[] = {0xff, 0xff, 'o', 'o', 0x03};
    EXPECT_EQ(rlog_ctrl(odd, 5), 5) << "bit 0x01 is ignored";
    unsigned char none[] = {0xff, 0xfe, 'q', 'q'};
    EXPECT_EQ(rlog_ctrl(none, 4), 0);
    EXPECT_EQ(rlog_ctrl(none, 3), 0);
}

}  // namespace
