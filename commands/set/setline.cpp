// Line, modem and connection settings, and hupok.
//
// Every handler parses all its fields and confirms before it stores anything.  MODEM and
// DIAL hand over to the dialer (connect/modem.h, connect/dial.h).
#include "commands/set/setline.h"

#include "commands/set/setcmd.h"
#include "commands/set/setscript.h"
#include "commands/set/setterm.h"
#include "connect/dial.h"
#include "connect/cxopen.h"
#include "connect/conect.h"
#include "connect/comport.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/queries.h"

#include <cctype>
#include <iterator>
#include <string>

// Handles the settings of the serial line and its connection: speed, framing, flow control,
// turnaround, echo, exit behaviour and session-log type. setlinep branches on a numeric command
// code, settles the small cases itself and passes the larger ones to a handler. Parsed values land
// in globals; speed is also set on the device, and parity or stop-bit changes go through
// remoteframe to a remote serial port if there is one. made marks the command successful, while
// onoffkeep leaves success alone.
int qnxportlock = 0;

const keyword_entry flotab[] = {
    {"automatic", 10, KW_INVISIBLE}, {"keep", 9, 0}, {"none", 0, 0}, {"rts/cts", 2, 0},
    {"xon/xoff", 1, 0},
};
const int nflotab = static_cast<int>(std::size(flotab));
const keyword_entry partbl[] = {
    {"even", 'e', 0}, {"hardware", 72, 0}, {"mark", 'm', 0}, {"none", 0, 0}, {"odd", 'o', 0},
    {"space", 's', 0},
};
const int npartbl = static_cast<int>(std::size(partbl));
const keyword_entry sertbl[] = {
    {"7E1", 0, 0}, {"7E2", 1, 0}, {"7M1", 2, 0},  {"7M2", 3, 0},  {"7O1", 4, 0},
    {"7O2", 5, 0}, {"7S1", 6, 0}, {"7S2", 7, 0},  {"8E1", 9, 0},  {"8E2", 10, 0},
    {"8N1", 8, 0}, {"8N2", 11, 0}, {"8O1", 12, 0}, {"8O2", 13, 0},
};
const int nsertbl = static_cast<int>(std::size(sertbl));

namespace {

// Indexed by the values in sertbl, whose rows stand in another order: 8N1 comes after 8E2 there
// but has value 8, its index here. The two must be changed together. setserialp reads each name by
// position: data bits, parity letter, stop bits.
const char *const sernam[] = {"7E1", "7E2", "7M1", "7M2", "7O1", "7O2", "7S1",
                              "7S2", "8N1", "8E1", "8E2", "8N2", "8O1", "8O2"};
const keyword_entry hwpartbl[] = {{"even", 'e', 0}, {"odd", 'o', 0}};
const keyword_entry stoptbl[] = {{"1", 1, 0}, {"2", 2, 0}};
const keyword_entry tnflotab[] = {
    {"dtr/cd", 3, 0}, {"dtr/cts", 8, 0}, {"keep", 9, 0}, {"none", 0, 0}, {"rts/cts", 2, 0},
    {"xon/xoff", 1, 0},
};
// The values index cxflow, so /remote is slot 0 and /tcpip slot 3.
const keyword_entry cxtypesw[] = {
    {"/direct-serial", 1, 0}, {"/modem", 2, 0}, {"/remote", 0, 0}, {"/tcpip", 3, 0},
};
// The values are ASCII codes, apart from 998, which asks for a number, and 999, which means no
// turnaround character.
const keyword_entry hshtab[] = {
    {"bell", 7, 0}, {"code", 998, 0}, {"cr", 13, 0}, {"esc", 27, 0}, {"lf", 10, 0},
    {"none", 999, 0}, {"xoff", 19, 0}, {"xon", 17, 0},
};
const keyword_entry dpxtab[] = {{"full", 0, 0}, {"half", 1, 0}};
const keyword_entry xittab[] = {
    {"hangup", 3, 0}, {"on-disconnect", 2, 0}, {"status", 0, 0}, {"warning", 1, 0},
};
const keyword_entry xitwtab[] = {{"always", 2, 0}, {"off", 0, 0}, {"on", 1, 0}};
const keyword_entry sfttab[] = {
    {"ascii", 0, KW_INVISIBLE}, {"binary", 1, 0}, {"debug", 99, 0}, {"text", 0, 0},
    {"timestamped-text", 999, 0},
};
const keyword_entry scrtab[] = {{"echo", 0, 0}};

template <size_t N> int kw(const keyword_entry (&t)[N], const char *help, const char *dflt) {
    return cmkey(t, static_cast<int>(N), help, dflt, xxstring);
}

int made() {
    success = 1;
    return 1;
}

// ON/OFF into a setting, success left as it was.
int onoffkeep(int *v) { return seton(v); }

bool comport() { return network && istncomport(); }

// Passes a parity or stop-bit change on to a remote serial port: the
// command fails when the port's server does not take it.
int remoteframe(int par, int stop) {
    // With no remote port there is nothing to pass on and the change counts as made. Callers have
    // already stored the local values at this point.
    if (!comport() || tnsettings(par, stop) >= 0) return made();
    vxxprintf("?The remote serial port did not accept the setting\n");
    return setrefused();
}

int setspeed() {
    std::string help = local && !network
                           ? std::string("Transmission rate for ") + ttname + " (bits per second)"
                           : "Serial-port speed (bits per second)";
    int x = comport() ? cmkey(tnspdtab, ntnspdtab, help.c_str(), "", xxstring)
                      : cmkey(spdtab, nspd, help.c_str(), "", xxstring);
    if (x == -3) {
        vxxprintf("?value required\n");
        return -3;
    }
    if (x < 0) return x;
    int y = cmcfm();
    if (y < 0) return y;
    if (inserver) return setdisabled(true);
    if (!local) {
        vxxprintf("?SET SPEED has no effect without prior SET LINE\n");
        return setrefused();
    }
    if (network && !istncomport()) {
        vxxprintf("\n?Speed cannot be set for network connections\n");
        return setrefused();
    }
    // Keyword values are the speed divided by ten: 960 becomes 9600. That would turn 13 into 130
    // and 7 into 70, so 134 and 75 are put in by hand; 888 is the split speed 75/1200.
    long want = x == 13 ? 134 : x == 7 ? 75 : x == 888 ? 8880 : 10L * x;
    if (ttsspd(x) < 0) {
        vxxprintf("?Unsupported line speed - %ld\n", want);
        return setrefused();
    }
    // The speed is read back and compared, so a device that settled on another rate is reported.
    // The split speed 888 reads back as 75 and is accepted though want is 8880.
    speed = ttgspd();
    if (speed != want && !(x == 888 && speed == 75)) {
        vxxprintf("?SET SPEED fails, speed is %ld\n", speed);
        return setrefused();
    }
    if (pflag && xcmdsrc == 0) {
        if (x == 13) vxxprintf("%s, 134.5 bps\n", ttname);
        else if (x == 888) vxxprintf("%s, 75/1200 bps\n", ttname);
        else vxxprintf("%s, %ld bps\n", ttname, speed);
    }
    return made();
}

int setflowp() {
    fdb sw, kwd;
    bool cp = comport();
    cmfdbi(&kwd, FDB_KEYWORD,
           cp ? "Flow control type, one of the following:\n   dtr/cd    dtr/cts   keep    "
                "none    rts/cts   xon/xoff\n or connection type"
              : "Flow control type, one of the following:\n   keep   none    rts/cts   "
                "xon/xoff\n or connection type",
           "", "", cp ? static_cast<int>(std::size(tnflotab)) : nflotab, 0, xxstring,
           cp ? tnflotab : flotab, nullptr);
    cmfdbi(&sw, FDB_KEYWORD, "", "", "", static_cast<int>(std::size(cxtypesw)), 4, xxstring,
           cxtypesw, &kwd);
    int x = cmfdb(&sw);
    if (x < 0) return x;
    // With a switch the choice is stored for that connection type only and flow stays as it is; a
    // plain keyword changes flow at once.
    if (cmresult.matched == &sw) {
        int type = cmresult.nresult;
        int v = kw(flotab, "Flow control type", "none");
        if (v < 0) return v;
        if ((x = cmcfm()) < 0) return x;
        if (v == 10) {
            vxxprintf("?Sorry, \"automatic\" can not be assigned to a connection type.\n");
            return -9;
        }
        cxflow[type] = v;
        return made();
    }
    int v = cmresult.nresult;
    if ((x = cmcfm()) < 0) return x;
    flow = v;
    // 17 and 19 are XON and XOFF, and 145 and 147 are the same with the high bit on (17 + 128, 19
    // + 128).
    if (v == 1) ctlp[17] = ctlp[19] = ctlp[145] = ctlp[147] = 1;
    autoflow = v == 10;
    if (autoflow) setflow();
    return made();
}

int setparityp() {
    int x = kw(partbl, "", "none");
    if (x < 0) return x;
    int hw = 0;
    if (x == 72) {
        hw = kw(hwpartbl, "", "even");
        if (hw < 0) return hw;
    }
    int y = cmcfm();
    if (y < 0) return y;
    // Hardware and software parity exclude each other: setting one zeroes the other. ebqflg is on
    // only with software parity, which takes the eighth bit of a byte.
    if (x == 72) {
        parity = 0;
        ebqflg = 0;
        hwparity = hw;
    } else {
        parity = x;
        hwparity = 0;
        ebqflg = x ? 1 : 0;
    }
    return remoteframe(parity, 0);
}

int setserialp() {
    int x = kw(sertbl, "Serial device character size, parity, and stop bits", "8N1");
    if (x < 0) return x;
    int y = cmcfm();
    if (y < 0) return y;
    // "7E2" gives stopbits 2, parity 'e' and setcmask(7). "8O1" gives stopbits 1 and hwparity 'o'
    // with parity 0, because all eight bits carry data.
    const char *n = sernam[x];
    stopbits = n[2] - '0';
    int p = std::tolower(static_cast<unsigned char>(n[1]));
    if (p == 'n') p = 0;
    if (n[0] == '8') {
        parity = 0;
        hwparity = p;
        setcmask(8);
    } else {
        parity = p;
        hwparity = 0;
        setcmask(7);
    }
    return remoteframe(parity, stopbits);
}

int setexitp() {
    int x = kw(xittab, "", "");
    if (x < 0) return x;
    int y;
    switch (x) {
    case 0: {
        int n = 0;
        y = setnumfield("EXIT status code", "", &n);
        // A parse error keeps its own code; a number that setnum does not take gives -9.
        return setnum(&xitsta, n, y, -1) > 0 ? made() : y < 0 ? y : -9;
    }
    case 1: {
        int w = kw(xitwtab, "", "");
        if (w < 0) return w;
        if ((y = cmcfm()) < 0) return y;
        setexitwarn(w);
        return made();
    }
    case 2:
        if ((y = seton(&exitonclose)) > 0) {
            tn_exit = exitonclose;
            return made();
        }
        return y;
    default:
        if ((y = seton(&exithangup)) > 0) return made();
        return y;
    }
}

}  // namespace

int setlinep(int cx, int) {
    int x, y;
    switch (cx) {
    case 27: return setspeed();
    case 20: return setparityp();
    case 109:
        // A zero or negative result ends here, before the remote port is told. This command has no
        // parity to give, hence the -1 in the next call.
        if ((x = setkwd(stoptbl, 2, "Stop bits for serial device", "", &stopbits)) <= 0) return x;
        return remoteframe(-1, stopbits);
    case 110: return setserialp();
    case 9: return setflowp();
    case 10: {
        if ((x = kw(hshtab, "", "none")) < 0) return x;
        int c = x;
        if (x == 998) {
            if ((y = cmnum("ASCII value", "", 10, &c, xxstring)) < 0) return y;
            if (!((c >= 1 && c <= 31) || c == 127)) {
                vxxprintf("?Character must be in ASCII control range\n");
                return -9;
            }
        }
        if ((y = cmcfm()) < 0) return y;
        // none switches turnaround off and keeps the old character; xon sets turn to 1 and turnch
        // to 17.
        turn = x != 999;
        turnch = static_cast<char>(x == 999 ? turnch : c);
        return made();
    }
    case 4: return setkwd(dpxtab, 2, "", "full", &duplex);
    // Shares duplex with case 4: on stores 1, which is half there, and off stores 0, which is
    // full.
    case 64:
        if ((x = seton(&duplex)) > 0) return made();
        return x;
    case 6:
        if ((x = setcc("28", &escape)) > 0) return made();
        return x;
    case 46: return setdcd();
    case 111: return onoffkeep(&clsondisc);
    case 123: return onoffkeep(&qnxportlock);
    case 69: return setexitp();
    case 30: return setmodem();
    case 48: return setdial(-1);
    case 49:
        if ((x = kw(sfttab, "type of file", "text")) < 0) return x;
        if ((y = cmcfm()) < 0) return y;
        // Timestamped text is ordinary text, type 0, with slogts switched on; the other types
        // switch slogts off.
        sessft = x == 999 ? 0 : x;
        slogts = x == 999;
        return made();
    case 65:
        // echo is the only keyword, so its value is checked just for a parse error.
        if ((x = kw(scrtab, "", "echo")) < 0) return x;
        if ((x = seton(&secho)) > 0) return made();
        return x;
    default: return -2;
    }
}

