// The line, modem and dial settings as SET commands: what each stores, the rules that tie
// settings together, and the refusals.
#include "cmdrun.h"

#include "commands/set/setline.h"
#include "commands/set/setscript.h"
#include "commands/show/showline.h"
#include "core/ttline.h"
#include "connect/dial.h"
#include "core/globals.h"
#include "core/tables.h"
#include "interp/cmdloop.h"
#include "core/debuglog.h"
#include "core/vxstring.h"

#include <gtest/gtest.h>
#include <string>

using cmdrun::dispatch;
using cmdrun::Outcome;

namespace {

// Each test types command lines through dispatch and then reads the global settings they should
// have changed, along with the return code (1 accepted, -9 refused) and the message. The fixture
// loads the keywords and registers the globals with keep_, so that one test's settings do not
// reach the next. Within a test the order of commands matters, because later checks build on what
// earlier commands stored. The last test works the other way: it sets the globals directly and
// reads the text that shoparc prints.
class SetLineParams : public ::testing::Test {
  protected:
    cmdrun::Keep keep_;
    void SetUp() override {
        cmdini();   // the speed keywords
        keep_(parity)(hwparity)(ebqflg)(stopbits)(cmask)(flow)(autoflow)(turn)(turnch)(duplex)
            (carrier)(cdtimo)(xitwarn)(exitonclose)(tn_exit)(sessft)(slogts)(local)(dialec)
            (dialdc)(dialmhu)(dialesc)(dialtmo)(mdmwaitd)(mdmspd)(dialcapas)(dialmax)
            (ntollfree)(ndialpxx)(mdmtyp)(usermdm)(dialrstr)(dialcon)(dialcq)(dialmauto)
            (dialmth);
        // dialcmd is an allocated string, so it is freed and nulled by makestr instead of being
        // put back as a plain value, which could leave a pointer to freed memory.
        keep_.also([] { makestr(&dialcmd, nullptr); });
        // CXT_MAX is itself a valid connection type, hence the inclusive bound.
        for (int i = 0; i <= CXT_MAX; i++) keep_(cxflow[i]);
    }
};

}  // namespace

TEST_F(SetLineParams, ParitySerialFormatAndStopBits) {
    EXPECT_EQ(dispatch("set parity hardware odd").rc, 1);
    // Hardware parity leaves the data at eight bits, so the software parity is cleared and the
    // letter goes to hwparity instead.
    EXPECT_EQ(parity, 0);
    EXPECT_EQ(hwparity, 'o');
    EXPECT_EQ(dispatch("set parity space").rc, 1);
    EXPECT_EQ(parity, 's');
    EXPECT_EQ(ebqflg, 1);
    EXPECT_EQ(dispatch("set serial 7E1").rc, 1);
    EXPECT_EQ(parity, 'e');
    EXPECT_EQ(stopbits, 1);
    // Seven data bits give a mask of 127, and the 8N2 below widens it to 255 and clears both kinds
    // of parity.
    EXPECT_EQ(cmask, 127);
    EXPECT_EQ(dispatch("set serial 8N2").rc, 1);
    EXPECT_EQ(parity, 0);
    EXPECT_EQ(hwparity, 0);
    EXPECT_EQ(stopbits, 2);
    EXPECT_EQ(cmask, 255);
}

TEST_F(SetLineParams, FlowHandshakeAndCarrier) {
    EXPECT_EQ(dispatch("set flow /modem rts/cts").rc, 1);
    EXPECT_EQ(cxflow[CXT_MODEM], 2);
    Outcome o = dispatch("set flow /modem automatic");
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "?Sorry, \"automatic\" can not be assigned to a connection type.\n");
    EXPECT_EQ(dispatch("set flow xon/xoff").rc, 1);
    EXPECT_EQ(flow, 1);
    EXPECT_EQ(autoflow, 0);
    // Choosing XON/XOFF also forces prefixing of character 17 and of its high-bit twin, 17 + 128 =
    // 147, which the link would otherwise take as flow control.
    EXPECT_EQ(ctlp[17], 1);
    EXPECT_EQ(ctlp[147], 1);
    // 0 and 32 lie just outside the accepted control range; 127, tried next, is accepted although
    // it is above 32.
    for (const char *bad : {"set handshake code 0", "set handshake code 32"}) {
        o = dispatch(bad);
        EXPECT_EQ(o.rc, -9) << bad;
        EXPECT_EQ(o.said, "?Character must be in ASCII control range\n");
    }
    EXPECT_EQ(dispatch("set handshake code 127").rc, 1);
    EXPECT_EQ(turn, 1);
    EXPECT_EQ(turnch, 127);
    EXPECT_EQ(dispatch("set handshake none").rc, 1);
    EXPECT_EQ(turn, 0);
    EXPECT_EQ(dispatch("set carrier-watch on 30").rc, 1);
    EXPECT_EQ(carrier, 1);
    EXPECT_EQ(cdtimo, 30);
    EXPECT_EQ(dispatch("set carrier-watch off").rc, 1);
    // Turning the watch off also drops the 30 stored by the previous command.
    EXPECT_EQ(cdtimo, 0);
    EXPECT_EQ(dispatch("set local-echo on").rc, 1);
    EXPECT_EQ(duplex, 1);
    EXPECT_EQ(dispatch("set session-log timestamped-text").rc, 1);
    EXPECT_EQ(sessft, 0);
    EXPECT_EQ(slogts, 1);
    EXPECT_EQ(dispatch("set exit on-disconnect on").rc, 1);
    EXPECT_EQ(tn_exit, 1);
}

TEST_F(SetLineParams, SpeedNeedsALineAndExitWarningAlwaysAsks) {
    local = 0;
    Outcome o = dispatch("set speed 9600");
    EXPECT_EQ(o.said, "?SET SPEED has no effect without prior SET LINE\n");
    EXPECT_EQ(success, 0);
    EXPECT_EQ(dispatch("set exit warning always").rc, 1);
    EXPECT_EQ(xitwarn, 2);
    // xitwarn is 2 here, yet hupok agrees at once because local is still 0.
    EXPECT_EQ(hupok(0), 1) << "remote mode: nothing to ask";
}

TEST_F(SetLineParams, DialSettingsThatMoveEachOther) {
    EXPECT_EQ(dispatch("set dial error-correction on").rc, 1);
    // Compression depends on error correction: switching correction off clears dialdc, and
    // switching compression on raises dialec again.
    EXPECT_EQ(dispatch("set dial compression on").rc, 1);
    EXPECT_EQ(dialec, 1);
    EXPECT_EQ(dispatch("set dial error-correction off").rc, 1);
    EXPECT_EQ(dialdc, 0);
    dialec = 0;
    EXPECT_EQ(dispatch("set dial compression on").rc, 1);
    EXPECT_EQ(dialec, 1);
    dialmhu = 1;
    // A negative escape character rules out the modem hangup, so dialmhu falls from 1 to 0.
    EXPECT_EQ(dispatch("set dial escape-character -1").rc, 1);
    EXPECT_EQ(dialmhu, 0);
    dialesc = 0;
    EXPECT_EQ(dispatch("set dial timeout 60 5").rc, 1);
    EXPECT_EQ(dialtmo, 60);
    EXPECT_EQ(mdmwaitd, 5);
    // The second number of the timeout goes to mdmwaitd and must not disturb the escape character.
    EXPECT_EQ(dialesc, 0);
    Outcome o = dispatch("set dial dial-command ATDT");
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "?Dial-command must contain \"%s\" for phone number.\n");
    // The command parser turns \13 into a carriage return, so the stored string ends in one
    // character, not three.
    EXPECT_EQ(dispatch("set dial dial-command ATDT%s\\13").rc, 1);
    EXPECT_STREQ(dialcmd, "ATDT%s\r");
    EXPECT_EQ(dispatch("set dial dial-command").rc, 1);
    EXPECT_EQ(dialcmd, nullptr);
    o = dispatch("set dial interval 200");
    EXPECT_EQ(o.said, "?Sorry, 128 is the maximum\n");
    EXPECT_EQ(dispatch("set dial restrict long-distance").rc, 1);
    EXPECT_EQ(dialrstr, 4);
    EXPECT_EQ(dispatch("set dial connect on quiet").rc, 1);
    EXPECT_EQ(dialcon, 1);
    EXPECT_EQ(dialcq, 1);
    EXPECT_EQ(dispatch("set dial method tone").rc, 1);
    // Naming a method ends the automatic choice as well as storing the method.
    EXPECT_EQ(dialmauto, 0);
    EXPECT_EQ(dialmth, 2);
}

TEST_F(SetLineParams, ListsAndModemSettings) {
    EXPECT_EQ(dispatch("set dial pbx-exchange 555 666").rc, 1);
    EXPECT_EQ(ndialpxx, 2);
    // Exactly the list's size: the parser stops there and keeps the old list.
    Outcome o = dispatch("set dial pbx-exchange 1 2 3 4 5 6 7 8");
    EXPECT_EQ(ndialpxx, 8) << o.said;
    EXPECT_LT(dispatch("set dial pbx-exchange 1 2 3 4 5 6 7 8 9").rc, 0);
    EXPECT_EQ(ndialpxx, 8);
    EXPECT_EQ(dispatch("set modem type hayes-2400").rc, 1);
    EXPECT_EQ(mdmtyp, 10);
    EXPECT_EQ(dispatch("set modem capabilities at sb").rc, 1);
    EXPECT_EQ(dialcapas, CKD_AT | CKD_SB);
    // mdmspd follows the capability list: 0 while sb is in it, 1 once the list is just at.
    EXPECT_EQ(mdmspd, 0);
    EXPECT_EQ(dispatch("set modem capabilities at").rc, 1);
    EXPECT_EQ(mdmspd, 1);
    EXPECT_EQ(dispatch("set modem maximum-speed 75").rc, 1);
    EXPECT_EQ(dialmax, 75);
    EXPECT_EQ(dispatch("set modem generic").rc, 1) << "a type name alone";
    EXPECT_EQ(mdmtyp, 49);
    o = dispatch("set modem frobozz");
    EXPECT_EQ(o.said, "?No keywords match: \"frobozz\"\n");
    // The second name is the type to build on and goes to usermdm, while mdmtyp becomes the
    // user-defined type itself.
    EXPECT_EQ(dispatch("set modem type user-defined hayes-2400").rc, 1);
    EXPECT_EQ(usermdm, 10);
    EXPECT_EQ(mdmtyp, 41);
    EXPECT_EQ(dispatch("set dial country-code 1").rc, 1);
    EXPECT_GE(ntollfree, 1);
    o = dispatch("set dial country-code +1");
    EXPECT_EQ(o.said, "?Sorry, country code must be numeric\n(please omit the plus sign)\n");
    EXPECT_EQ(diallcc, nullptr);
}

// SHOW COMMUNICATIONS' parameters of a local serial line that is not open: the frame
// summary from the parity and the stop bits, two by default at 110 bps.
TEST_F(SetLineParams, CommunicationsFrameSummary) {
    keep_(speed)(network)(inserver)(ttyfd);
    local = 1;
    network = 0;
    inserver = 0;
    // With no open descriptor the report must say the speed is unknown, even though each case sets
    // one.
    ttyfd = -1;
    // Software parity takes one of the eight bits, giving 7E1, while hardware parity keeps them,
    // giving 8E1. Stop bits of -1 mean unset, which at 110 bps is reported as 2, so the frame is
    // 8N2.
    struct Case {
        int parity, hwparity, stopbits;
        long speed;
        const char *text;
    } cases[] = {
        {'e', 0, 1, 9600, " Parity: even, stop-bits: 1 (7E1)\n D"},
        {0, 'e', 1, 9600, " Parity: hardware even, stop-bits: 1 (8E1)\n D"},
        {0, 0, -1, 110, " Parity: none, stop-bits: (default) (8N2)\n D"},
    };
    for (const auto &c : cases) {
        parity = c.parity;
        hwparity = c.hwparity;
        stopbits = c.stopbits;
        speed = c.speed;
        cmdrun::Capture out;
        shoparc();
        std::string s = out.text();
        EXPECT_NE(s.find(c.text), std::string::npos) << s;
        EXPECT_NE(s.find(" (closed), speed: unknown"), std::string::npos) << s;
    }
}
