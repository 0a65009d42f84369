// STATISTICS: the brief and verbose reports from set transfer figures: before any transfer,
// after good and failed transfers of our protocol, an external protocol and FTP, and the
// line efficiency of a direct serial line.
#include "cmdrun.h"

#include "commands/show/showcmd.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/globals.h"
#include "core/tables.h"
#include "protocol/xferdisp.h"
#include "ftp/ftpsession.h"
#include "interp/cmdloop.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

using cmdrun::dispatch;
using cmdrun::Outcome;

namespace {

// STATISTICS only reads what the last transfer left in globals, so no transfer is run: SetUp
// writes a complete, consistent set of figures, and each test changes the few that matter to it.
// Every global a test sets must be in keep_ or restored by a function given to also().
class Stats : public ::testing::Test {
  protected:
    cmdrun::Keep keep_;
    void SetUp() override {
        cmdini();
        keep_(xferstat)(lastxfer)(protocol)(interrupted)(fatalio)(docrc)(crc16)(filcnt)(filrej)
            (ffc)(tfc)(tlci)(tlco)(spackets)(rpackets)(crunched)(timeouts)(retrans)(parity)
            (autopar)(ccp)(ccu)(ebqflg)(ebq)(lscapu)(streamed)(wmax)(wslotr)(streamok)(cleared)
            (lastspmax)(urpsiz)(rptflg)(rptq)(rptn)(bctu)(fptsecs)(tfcps)(peakcps)(local)
            (network)(speed)(mdmtyp)(epktmsg)(cmd_rows)(xaskmore)(success);
        // whoareu and ftp_srvtyp are character arrays, so their text is captured by value here and
        // copied back later; keeping a pointer would only lead to the changed text.
        keep_.also([saved = std::string(whoareu)] { std::strcpy(whoareu, saved.c_str()); });
        keep_.also([saved = std::string(ftp_srvtyp)] { std::strcpy(ftp_srvtyp, saved.c_str()); });
        xaskmore = 0;
        // A good transfer of two files over a direct line at 9600 bits per second.
        xferstat = 1;
        lastxfer = 2;
        protocol = PROTO_K;
        interrupted = fatalio = 0;
        docrc = 0;
        crc16 = 4660;
        filcnt = 2;
        filrej = 0;
        ffc = 1000;
        // These figures belong together: 9120 characters in 10.0 seconds (fptsecs) make the 912
        // per second in tfcps. At 9600 bits per second, ten bits to a character, the line could
        // carry 960, and 912 / 960 gives the 95% expected below. Change one and the others must
        // follow.
        tfc = 9120;
        tlci = 300;
        tlco = 10500;
        spackets = 120;
        rpackets = 118;
        crunched = 1;
        timeouts = 2;
        retrans = 3;
        parity = 0;
        autopar = 0;
        ccp = 40;
        ccu = 2;
        ebqflg = 1;
        ebq = '&';
        lscapu = 0;
        streamed = 0;
        wmax = 4;
        wslotr = 30;
        streamok = 0;
        cleared = 1;
        lastspmax = 9024;
        urpsiz = 4095;
        rptflg = 1;
        rptq = '~';
        rptn = 77;
        bctu = 3;
        fptsecs = 10.0;
        tfcps = 912;
        peakcps = 1000;
        local = 1;
        network = 0;
        speed = 9600;
        mdmtyp = 0;
        std::strcpy(whoareu, "U1");
        ftp_srvtyp[0] = '\0';
        // An empty message means no reason line, even when a test turns the transfer into a
        // failure.
        epktmsg = const_cast<char *>("");
    }
};

TEST_F(Stats, BeforeAnyTransfer) {
    // -1 marks that nothing was transferred yet. It must win over the other figures, which are all
    // filled in here, in both forms of the command.
    xferstat = -1;
    for (const char *cmd : {"statistics", "statistics /verbose"}) {
        Outcome o = dispatch(cmd);
        EXPECT_EQ(o.rc, 1);
        EXPECT_EQ(o.said, " No file transfers yet.\n") << cmd;
    }
}

// After a success the brief report has neither a CRC nor a reason line. It opens with a blank line
// and ends by pointing to the verbose form, both absent from the verbose report. The window line
// shows wmax of wslotr, 4 of 30.
TEST_F(Stats, BriefAfterAGoodTransfer) {
    Outcome o = dispatch("statistics");
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(o.said,
              "\n"
              " protocol               : Tolvex\n"
              " status                 : SUCCESS\n"
              " damaged packets rec'd  : 1\n"
              " timeouts               : 2\n"
              " retransmissions        : 3\n"
              " window slots used      : 4 of 30\n"
              " reliable:              : not negotiated\n"
              " clearchannel:          : negotiated\n"
              " elapsed time           : 00:00:10 (10.000 sec)\n"
              " effective data rate    : 912 cps (95%)\n"
              " peak data rate         : 1000 cps\n"
              "\n"
              "Use STATISTICS /VERBOSE for greater detail.\n\n");
}

// Each changed value shows in one line: docrc lets the CRC appear, epktmsg gives the reason,
// streamed replaces the window slots, and autopar adds the remark after the parity.
TEST_F(Stats, VerboseAfterAFailedTransfer) {
    xferstat = 0;
    docrc = 1;
    epktmsg = const_cast<char *>("Disk full");
    streamed = 1;
    autopar = 1;
    parity = 'e';
    // 1200 bits per second are 120 characters, so 100 per second is 83%, cut down from 83.3.
    speed = 1200;
    tfcps = 100;
    // The peak lies below the average here, and the expected report has no peak line.
    peakcps = 90;
    Outcome o = dispatch("statistics /verbose");
    EXPECT_EQ(o.said,
              " protocol               : Tolvex\n"
              " status                 : FAILURE\n"
              " crc-16 of file(s)      : 4660\n"
              " reason                 : Disk full\n"
              " remote system type     : UNIX\n"
              " files transferred      : 2\n"
              " files not transferred  : 0\n"
              " characters last file   : 1000\n"
              " total file characters  : 9120\n"
              " communication line in  : 300\n"
              " communication line out : 10500\n"
              " packets sent           : 120\n"
              " packets received       : 118\n"
              " damaged packets rec'd  : 1\n"
              " timeouts               : 2\n"
              " retransmissions        : 3\n"
              " parity                 : even (detected automatically)\n"
              " control characters     : 40 prefixed, 2 unprefixed\n"
              " 8th bit prefixing      : yes [&]\n"
              " locking shifts         : no\n"
              " window slots used      : (streaming)\n"
              " reliable:              : not negotiated\n"
              " clearchannel:          : negotiated\n"
              " packet length          : 9024 (send), 4095 (receive)\n"
              " compression            : yes [~] (77)\n"
              " block check type used  : 3\n"
              " elapsed time           : 00:00:10 (10.000 sec)\n"
              " transmission rate      : 1200 bps\n"
              " effective data rate    : 100 cps (83%)\n");
}

// Why a failure failed, and when the CRC is off.
TEST_F(Stats, FailureReasons) {
    // An interruption and an i/o error each add their own remark to the status; with neither flag
    // set the bare word remains.
    struct Case {
        int inter, fio;
        const char *status;
    } cases[] = {{1, 0, "FAILURE (interrupted)"}, {0, 1, "FAILURE (i/o error)"}, {0, 0, "FAILURE"}};
    xferstat = 0;
    for (const Case &c : cases) {
        interrupted = c.inter;
        fatalio = c.fio;
        std::string said = dispatch("statistics").said;
        EXPECT_NE(said.find(std::string(" status                 : ") + c.status + "\n"), std::string::npos) << said;
        // A failure brings the CRC line into the brief report as well, and with docrc at 0 it says
        // that the check is off.
        EXPECT_NE(said.find(" crc-16 of file(s)      : (disabled)\n"), std::string::npos) << said;
        EXPECT_EQ(said.find(" reason "), std::string::npos) << "no reason text, no line";
    }
}

// The efficiency only for our protocol on a direct serial line at a real speed.
TEST_F(Stats, EfficiencyOnlyOnADirectLine) {
    // All cases keep the same 912 characters per second, so only the percentage may come or go. A
    // modem, a network, a split speed or a speed of 75 each removes it, since the line's real
    // capacity is then unknown or of no use as a measure.
    struct Case {
        const char *what;
        int modem, net;
        long spd;
        const char *rate;
    } cases[] = {
        {"direct line", 0, 0, 9600, " effective data rate    : 912 cps (95%)\n"},
        {"modem", 1, 0, 9600, " effective data rate    : 912 cps\n"},
        {"network", 0, 1, 9600, " effective data rate    : 912 cps\n"},
        {"split speed", 0, 0, 8880, " effective data rate    : 912 cps\n"},
        {"too slow to tell", 0, 0, 75, " effective data rate    : 912 cps\n"},
    };
    // The three globals are set afresh for each case, so nothing carries over from the one before.
    for (const Case &c : cases) {
        mdmtyp = c.modem;
        network = c.net;
        speed = c.spd;
        std::string said = dispatch("statistics /verbose").said;
        EXPECT_NE(said.find(c.rate), std::string::npos) << c.what << ": " << said;
    }
    // The loop ends on its slowest case, so the direct line is set up again. 8880 stands for a
    // split speed and is printed as 75/1200, not as a number of its own.
    mdmtyp = 0;
    network = 0;
    speed = 8880;
    EXPECT_NE(dispatch("statistics /verbose").said.find(" transmission rate      : 75/1200 bps\n"),
              std::string::npos);
}

TEST_F(Stats, ExternalProtocolAndFtp) {
    // For an external protocol only the name and the status are known. The counters still hold the
    // figures from SetUp, and the exact comparison proves that none of them is printed.
    protocol = PROTO_Z;
    EXPECT_EQ(dispatch("statistics /verbose").said,
              " protocol               : ZMODEM\n"
              " status                 : SUCCESS\n"
              "\n external protocol statistics not available\n");

    protocol = PROTO_K;
    // This value makes the report say ftp although protocol is PROTO_K again, so lastxfer is
    // looked at first. Packet, parity and window lines have no meaning there and are absent, and
    // the rate has no percentage even though the line is direct at 9600.
    lastxfer = 128 | 4;
    std::strcpy(ftp_srvtyp, "UNIX");
    EXPECT_EQ(dispatch("statistics /verbose").said,
              " protocol               : ftp\n"
              " status                 : SUCCESS\n"
              " remote system type     : UNIX\n"
              " files transferred      : 2\n"
              " characters last file   : 1000\n"
              " total file characters  : 9120\n"
              " elapsed time           : 00:00:10 (10.000 sec)\n"
              " effective data rate    : 912 cps\n");
}

TEST_F(Stats, StopsAtThePager) {
    xaskmore = 1;
    cmd_rows = 8;
    // The old reader is copied before the swap, and the cleanup takes that copy by value, so it is
    // still valid after the test body has ended.
    auto saved = askmore_getc;
    askmore_getc = [](int) -> int { return 'q'; };
    keep_.also([saved] { askmore_getc = saved; });
    std::string said = dispatch("statistics /verbose").said;
    // The stop does not fall exactly at the eighth row: the retransmissions line, sixteenth in the
    // full report of the failed transfer above, must still be there. What the 'q' has to cut off
    // is the later part with the elapsed time.
    EXPECT_NE(said.find(" retransmissions "), std::string::npos);
    EXPECT_EQ(said.find(" elapsed time "), std::string::npos) << said;
}

// An unknown switch is a parse error with a negative result. Only the sign is checked, so the
// exact code may change without breaking this.
TEST_F(Stats, BadSwitch) { EXPECT_LT(dispatch("statistics /sideways").rc, 0); }

}  // namespace
