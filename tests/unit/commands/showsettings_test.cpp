// The SHOW reports on transfer, character sets, the terminal, networks, Telnet, versions
// and features where the golden output cannot reach: a stop at the pager, the server
// role, service mode, text from a peer and values outside the name tables.
#include "cmdrun.h"

#include "charsets/csets.h"
#include "commands/show/showcmd.h"
#include "commands/show/showcset.h"
#include "commands/show/shownet.h"
#include "commands/show/showver.h"
#include "connect/netdir.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "protocol/xferfile.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

using cmdrun::Capture;
using cmdrun::dispatch;

namespace {

// The settings come from globals and from the table of Telnet option states. SetUp copies that
// table whole, as a test changes one record in place, and the cleanup writes it back and clears
// the three strings set through makestr.
class ShowSettings : public ::testing::Test {
  protected:
    cmdrun::Keep keep_;
    std::array<telopt_state, NTELOPTS> opts_;
    void SetUp() override {
        cmdini();
        std::memcpy(opts_.data(), telopt_states, sizeof telopt_states);
        keep_(inserver)(success)(cmd_rows)(xaskmore)(backgrd)(askmore_getc)(nettype)
            (sstelnet)(local)(streamrq)(reliable)(tcsl)(tcsr)(en_mai)(en_who)(nnetdir);
        keep_.also([this] {
            std::memcpy(telopt_states, opts_.data(), sizeof telopt_states);
            makestr(&rfspec, nullptr);
            makestr(&x_user, nullptr);
            makestr(&x_passwd, nullptr);
        });
        xaskmore = 0;   // the reports run to their end unless a test pauses them
    }
};

// SHOW NETWORK runs the TCP report inside its own, so a 'q' there has to travel outward: neither
// the Telnet part nor the active connection may follow. The command still returns 1, as a stop is
// the user's choice and no error.
TEST_F(ShowSettings, AStopInsideShowTcpEndsShowNetwork) {
    nettype = 1;
    cmd_rows = 12;   // a pause after every nine lines
    xaskmore = 1;
    backgrd = 0;
    askmore_getc = [](int) { return static_cast<int>('q'); };
    auto o = dispatch("show network");
    EXPECT_EQ(o.rc, 1);
    EXPECT_NE(o.said.find("SET TCP parameters:"), std::string::npos) << o.said;
    EXPECT_NE(o.said.find("more? "), std::string::npos);
    EXPECT_EQ(o.said.find("SET TELNET parameters:"), std::string::npos) << o.said;
    EXPECT_EQ(o.said.find("Active network connection"), std::string::npos) << o.said;
    // Reports run alone return -1 when stopped, the count otherwise.
    int tel, topt, tcp;
    {
        // The block ends the capture before the checks, so their failure messages are not
        // swallowed by it.
        Capture out;
        // The argument is the number of lines already out. Starting at 8 of 12 rows, both reports
        // soon reach the prompt and get 'q'. The TCP report starts at 0 with 24 rows, has room to
        // finish and returns its 11 lines.
        tel = shotel(8);
        topt = shotopt(8);
        cmd_rows = 24;
        tcp = shotcp(0);
    }
    EXPECT_EQ(tel, -1);
    EXPECT_EQ(topt, -1);
    EXPECT_EQ(tcp, 11);
}

TEST_F(ShowSettings, TcpOnlyForTcpIp) {
    // Test code above uses nettype 1 for TCP/IP; with 11 the report leaves out all its settings
    // and only two newlines remain.
    nettype = 11;
    EXPECT_EQ(dispatch("show tcp").said, "\n\n");
}

TEST_F(ShowSettings, TeloptShowsTheStateUnderTheRoleInUse) {
    // b refers to the live record, so each change below shows up in the next report. 1 in me reads
    // as WILL, and 0 in u as DONT.
    telopt_state &b = telopt_rec(TELOPT_BINARY);
    b.me = 1;
    b.u = 0;
    sstelnet = 0;
    auto o = dispatch("show telopt");
    EXPECT_NE(o.said.find("\n000 BINARY            "), std::string::npos) << o.said;
    EXPECT_NE(o.said.find("\n                              WILL         DONT"
                          "                          \n"),
              std::string::npos)
        << o.said;
    sstelnet = 1;
    o = dispatch("show telopt");
    // The option name takes 21 columns and each state 12, with one blank between. As a server the
    // pair moves right past two state columns: WILL starts after 48 + 8 = 56 blanks, where it
    // started after 30 in the client role.
    EXPECT_NE(o.said.find(std::string(21 + 1 + 12 + 1 + 12 + 1, ' ') + "        WILL         DONT\n"),
              std::string::npos)
        << o.said;
    // Fourteen options, two lines each, after the heading and its blank line.
    EXPECT_EQ(std::count(o.said.begin(), o.said.end(), '\n'), 1 + 2 + 28 + 1);
    // A mode a peer cannot put there is still named, not read out of the table.
    b.def_me_mode = 7;
    EXPECT_NE(dispatch("show telopt").said.find("000 BINARY                 UNKNOWN"),
              std::string::npos);
}

// The numbers need not be checked by the caller: one just past a known name, a negative one and a
// large one all give "UNKNOWN" and no null pointer.
TEST_F(ShowSettings, AuthenticationTypeNames) {
    EXPECT_STREQ(shoauthname(0), "NULL");
    EXPECT_STREQ(shoauthname(7), "SSL");
    EXPECT_STREQ(shoauthname(16), "GSSAPI-KRB5");
    EXPECT_STREQ(shoauthname(17), "UNKNOWN");
    EXPECT_STREQ(shoauthname(-1), "UNKNOWN");
    EXPECT_STREQ(shoauthname(99), "UNKNOWN");
}

TEST_F(ShowSettings, PeerTextAndTheServerPassword) {
    // A file name from the other side may hold escape sequences, here one that clears the screen.
    // Control characters must come out in caret form, ESC as ^[ and DEL as ^?, so the terminal
    // does not act on them.
    makestr(&rfspec, "/tmp/a\033[2Jb\x7f");
    auto o = dispatch("show file");
    EXPECT_NE(o.said.find(" Last file received:      /tmp/a^[[2Jb^?\n"), std::string::npos)
        << o.said;
    // One character or 22, the password shows as eight stars, so not even its length can be read
    // from the report.
    for (const char *pw : {"x", "a-much-longer-password"}) {
        makestr(&x_user, "alice");
        makestr(&x_passwd, pw);
        o = dispatch("show server");
        EXPECT_NE(o.said.find("Server login:        \"alice\", \"********\", \"\"\n"),
                  std::string::npos)
            << o.said;
        // The search starts at the login line because a password as short as "x" could turn up in
        // ordinary text before it.
        EXPECT_EQ(o.said.find(pw, o.said.find("Server login")), std::string::npos);
    }
    // Both are switched on here, yet service mode must report them as disabled, while the GET row
    // stays in the report.
    en_mai = en_who = 3;
    inserver = 1;
    o = dispatch("show server");
    EXPECT_NE(o.said.find(" MAIL               Disabled\n"), std::string::npos) << o.said;
    EXPECT_NE(o.said.find(" REMOTE WHO         Disabled\n"), std::string::npos);
    EXPECT_NE(o.said.find(" GET                "), std::string::npos);
}

// With streamrq at 1 the wording depends on the side: the local end requests streaming, the remote
// end only agrees to it. With streamrq at 2 and reliable at 0, local still being 0, neither
// happens.
TEST_F(ShowSettings, StreamingSentenceByMode) {
    streamrq = 1;
    local = 1;
    EXPECT_NE(dispatch("show streaming").said.find(
                  " Streaming will be requested and will be done if the other Tolvex agrees.\n"),
              std::string::npos);
    local = 0;
    EXPECT_NE(dispatch("show streaming").said.find(" Streaming will be done if requested.\n"),
              std::string::npos);
    streamrq = 2;
    reliable = 0;
    EXPECT_NE(dispatch("show streaming").said.find(" will not be requested and will not be done"),
              std::string::npos);
}

TEST_F(ShowSettings, TerminalSetsAndTheSetBetweenThem) {
    // The set in between is named only when it does some work: cp437 to cp850 goes through
    // latin1-iso, but with latin1-iso at one end, or the same set at both, there is nothing to
    // name. A transparent remote side hides the local set as well.
    struct {
        int remote, local;
        const char *said;
    } cases[] = {
        {FC_CP437, FC_CP850,
         " Terminal character-set: cp437 (remote) cp850 (local)\n"
         "                         (via latin1-iso)\n"},
        {FC_LATIN1_ISO, FC_CP850, " Terminal character-set: latin1-iso (remote) cp850 (local)\n"},
        {FC_CP850, FC_CP850, " Terminal character-set: cp850 (remote) cp850 (local)\n"},
        {CS_TRANSPARENT, FC_CP850, " Terminal character-set: transparent\n"},
    };
    for (const auto &c : cases) {
        Capture out;
        // Mind the order: the local set is the first argument, the reverse of the table above.
        shotcs(c.local, c.remote);
        EXPECT_EQ(out.text(), c.said);
    }
}

TEST_F(ShowSettings, NetworkDirectoryHeadings) {
    nnetdir = 0;
    EXPECT_NE(dispatch("show network").said.find("\nNetwork directory: (none)\n"), std::string::npos);
    // Two slots of the directory table borrow literals and are put back before the check. The
    // heading turns plural with two entries, and the numbering starts at 0.
    char *saved[2] = {netdir[0], netdir[1]};
    netdir[0] = const_cast<char *>("/etc/a");
    netdir[1] = const_cast<char *>("/etc/b");
    nnetdir = 2;
    auto o = dispatch("show network");
    netdir[0] = saved[0];
    netdir[1] = saved[1];
    EXPECT_NE(o.said.find("\nNetwork directories:\n 0. /etc/a\n 1. /etc/b\nSSH COMMAND: "),
              std::string::npos)
        << o.said;
}

TEST_F(ShowSettings, FeaturesOptionListAndServiceMode) {
    initoptlist();
    auto o = dispatch("show features");
    // The blanks around the word keep a name from matching inside a longer one.
    const auto at = [&](const char *w) { return o.said.find(std::string(" ") + w + " "); };
    // The list is sorted as if in lower case, where the underscore comes before the letters:
    // h_addr precedes HADDRLIST because '_' is 95 and 'a' is 97. In upper case 'A' is 65, and the
    // order would turn around.
    EXPECT_LT(at("GFTIMER"), at("h_addr"));
    EXPECT_LT(at("h_addr"), at("HADDRLIST"));
    EXPECT_LT(at("__STDC__"), at("_POSIX_SOURCE"));
    EXPECT_LT(at("_SC_JOB_CONTROL"), at("ARRAYREFLEN=1024"));
    EXPECT_EQ(dispatch("show features").said, o.said);   // built once, the same list
    EXPECT_NE(o.said.find(" sizeofs: int=" + std::to_string(sizeof(int)) +
                          " long=" + std::to_string(sizeof(long))),
              std::string::npos);
    // In service mode the options and sizes are withheld and only the version line is left; it is
    // empty when versio is null.
    inserver = 1;
    EXPECT_EQ(dispatch("show features").said, std::string(versio ? versio : "") + "\n");
}

}  // namespace
