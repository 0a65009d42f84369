// Packet and protocol settings: block check, retries, repeat counts, window, packet
// buffers, control-character prefixing, clear channel, reliability, streaming, the
// protocol quirks and the choice of protocol with its command templates; and the two
// reports of the prefixing and double/ignore tables.
//
// The protocol engine reads these settings at the next Send-Init, so a handler only stores
// them.  The prefixing table `ctlp` is replaced as a whole at the end of a complete list.
#include "commands/set/setcmd.h"

#include "commands/docmd.h"
#include "commands/show/showcmd.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/vxstring.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/evaluate.h"
#include "protocol/pktbuf.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Row "4" is hidden and shares the value 4 with "blank-free-2", so either spelling stores 4 in
// bctr and goes to a server as "B".
const keyword_entry chktab[] = {
    {"1", 1, 0}, {"2", 2, 0}, {"3", 3, 0}, {"4", 4, KW_INVISIBLE}, {"blank-free-2", 4, 0},
};
const keyword_entry rpttab[] = {{"counts", 0, 0}, {"prefix", 2, 0}};
// setprefix takes these values. setcontrol also passes 0 and 3 directly for its word ALL, so
// renumbering "all" or "none" here means changing setcontrol too.
const keyword_entry pfxtab[] = {
    {"all", 0, 0}, {"cautious", 1, 0}, {"minimal", 2, 0}, {"none", 3, 0},
};
// The values are the ones ctlp holds, 1 for prefixed and 0 for unprefixed, because setcontrol
// writes the keyword's value straight into the table.
const keyword_entry ctltab[] = {{"prefixed", 1, 0}, {"unprefixed", 0, 0}};
// The value of a row is both the new `protocol` and the index into ptab. The one-letter rows
// repeat the value of a full name: "g" selects the same protocol as "ymodem-g", "x" the same as
// "xmodem" and "y" the same as "ymodem".
const keyword_entry protos[] = {
    {"g", PROTO_G, KW_INVISIBLE},
    {"other", PROTO_O, 0},
    {"tolvex", PROTO_K, 0},
    {"x", PROTO_X, KW_INVISIBLE | KW_ABBREV},
    {"xmodem", PROTO_X, 0},
    {"xmodem-crc", PROTO_XC, 0},
    {"y", PROTO_Y, KW_INVISIBLE | KW_ABBREV},
    {"ymodem", PROTO_Y, 0},
    {"ymodem-g", PROTO_G, 0},
    {"zmodem", PROTO_Z, 0},
};
const int nprototab = static_cast<int>(std::size(protos));

// A prefix character both sides can tell from data: printable, not a letter or digit.
bool prefixok(int c) { return (c >= 33 && c <= 62) || (c >= 96 && c <= 126); }

// The receive packet length fitted to the window, with the message when it changed.
void fiturpsiz(int slots) {
    // The fit depends on the receive buffer as well as the window, which is why setbuffers makes
    // the same adjustment after it has resized the buffers.
    int n = adjpkl(urpsiz, slots, bigrbsiz);
    if (n == urpsiz) return;
    urpsiz = n;
    if (msgflg)
        vxxprintf(" Adjusting receive packet-length to %d for %d window slots\n", n, slots);
}

}  // namespace

// The keyword and the end of the line are both parsed before bctr changes, so a mistyped command
// leaves it alone. With the remote flag the local value is set too, and then request 400 carries
// it as text, for example "3", or "B" for 4.
int setblock(int, int remote) {
    int y = cmkey(chktab, static_cast<int>(std::size(chktab)), "", "3", xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    bctr = y;
    if (remote) return setrmreq(400, y == 4 ? "B" : vxitoa(y));
    return setmade();
}

int setretry(int, int remote) {
    int n = 0;
    int x = setnumfield("Maximum retries per packet", "10", &n);
    // A negative count is raised to 0 only when the field parsed. A failed parse goes on to setnum
    // as it is, and setnum's result decides whether maxtry was set.
    if (x >= 0 && n < 0) n = 0;
    x = setnum(&maxtry, n, x, 999);
    if (x < 0) return x;
    success = x;
    if (remote) return setrmreq(403, vxitoa(maxtry));
    return x;
}

// Two different settings share this command. "counts" (0) is an ON/OFF switch for rptena, and
// "prefix" (2) goes on to read the character code that becomes myrptq.
int setrepeat(int, int) {
    int y = cmkey(rpttab, static_cast<int>(std::size(rpttab)),
                  "repeat-count compression parameter", "", xxstring);
    if (y < 0) return y;
    if (y == 0) {
        int x = seton(&rptena);
        if (x >= 0) success = x;
        return x;
    }
    int n = 0;
    int x = cmnum("ASCII value", "", 10, &n, xxstring);
    if (x < 0) return x;
    if ((x = cmcfm()) < 0) return x;
    // Equal prefixes would make a data field ambiguous.
    if (!prefixok(n) || n == static_cast<unsigned char>(myctlq) || n == '&') {
        vxxprintf("?Illegal value for prefix character\n");
        return -9;
    }
    myrptq = static_cast<char>(n);
    return setmade();
}

// The current protocol decides the help, default and upper limit, so the protocol has to be chosen
// before the window. For PROTO_K the value ends up within 1 to 32, a typed 0 being raised to 1.
int setwindow(int, int remote) {
    const char *help = "Window size for current protocol";
    const char *dflt = "";
    int max = 65472;
    if (protocol == PROTO_K) {
        help = "Window size for Tolvex protocol, 1 to 32";
        dflt = "1";
        max = 32;
    } else if (protocol == PROTO_Z) {
        help = "Window size for ZMODEM protocol, 0 to 65535";
        dflt = "0";
        max = 65535;
    }
    int n = 0;
    int x = setnumfield(help, dflt, &n);
    if (x >= 0) {
        if (protocol == PROTO_K && n < 1) n = 1;
        if (protocol == PROTO_Z && n < 0) n = 0;
    }
    // The number goes into a local first, so that wslotr and the protocol's ptab entry change
    // together, and only after setnum has accepted it.
    int w = 0;
    if ((x = setnum(&w, n, x, max)) < 0) return x;
    if (protocol != PROTO_K && protocol != PROTO_Z)
        vxxprintf("?SET WINDOW does not apply to %s protocol\n", ptab[protocol].name);
    wslotr = ptab[protocol].window = w;
    if (protocol == PROTO_K) {
        // A window of 1 turns swcapr off and needs no refitting of the packet length. A remote
        // request returns before the fitting, so urpsiz is left as it was.
        swcapr = w > 1;
        if (remote) return setrmreq(406, vxitoa(w));
        if (w > 1) fiturpsiz(w);
    }
    return setmade();
}

// Both sizes must be at least 80, and the line must be confirmed, before inibufs is called, so a
// typing error never disturbs the buffers in use. The lambda puts failed parses and negative
// numbers through one test for both fields.
int setbuffers(int, int) {
    int s = 0, r = 0;
    auto check = [](int x, int n) {
        if (x < 0) return x;
        if (n < 0) {
            // A negative n can come from a typed minus sign or from a number too large for an int.
            // The first character of the typed text tells the two apart and picks the message.
            vxxprintf(atmbuf && *atmbuf == '-' ? "?Negative numbers can't be used here\n"
                                               : "?Integer overflow, use a smaller number please\n");
            return -9;
        }
        return 0;
    };
    int x = cmnum("Send buffer size", "", 10, &s, xxstring);
    if (x == -3) {
        vxxprintf("?Buffer size required\n");
        return -3;
    }
    if ((x = check(x, s)) < 0) return x;
    if (s < 80) {
        vxxprintf("?Too small\n");
        return -9;
    }
    // The send size just read is offered as the default, so giving one number, say 9000, makes
    // both buffers 9000.
    x = cmnum("Receive buffer size", vxitoa(s), 10, &r, xxstring);
    if ((x = check(x, r)) < 0) return x;
    if (r <= 79) {
        vxxprintf("?Too small\n");
        return -9;
    }
    if ((x = cmcfm()) < 0) return x;
    if (inibufs(s, r) < 0) {
        vxxprintf("?Memory allocation failure\n");
        return -9;
    }
    // New buffers may hold less per window slot than the old ones, so both packet lengths are
    // fitted again to wslotr. The send side keeps three variables that must agree: spsiz, spmax
    // and spsizr.
    int n = adjpkl(urpsiz, wslotr, bigrbsiz);
    if (n != urpsiz) urpsiz = n;
    n = adjpkl(spsiz, wslotr, bigsbsiz);
    if (n != spsiz) spsiz = spmax = spsizr = n;
    return setmade();
}

int setprefixing(int, int) {
    int y = cmkey(pfxtab, static_cast<int>(std::size(pfxtab)),
                  "control-character prefixing option", "", xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    // An explicit choice of prefixing replaces a clear-channel request, so the request is
    // withdrawn before the table is set.
    clearrq = 0;
    setprefix(y);
    return setmade();
}

// Numbers are collected in a copy of ctlp, and the copy is written back only when the list ends
// and is confirmed. One bad value therefore cancels the whole list: after 1 2 50 neither 1 nor 2
// has changed, because 50 is outside the allowed ranges.
int setcontrol(int, int) {
    int pfx = cmkey(ctltab, static_cast<int>(std::size(ctltab)),
                    "control-character prefixing option", "", xxstring);
    if (pfx < 0) return pfx;
    short copy[256];
    std::memcpy(copy, ctlp, sizeof copy);
    const char *help =
        pfx ? "\n Numeric ASCII value of control character that MUST BE prefixed,\n or the word "
              "\"all\", or carriage return to complete the list"
            : "\n Numeric ASCII value of control character that needs NO prefix,\n or the word "
              "\"all\", or carriage return to complete the list";
    // The line this side is on now decides what a Telnet peer would take as a command.
    const bool telnet = network && ttnet == 1 &&
                        (ttnproto == 1 || ttnproto == 7 || ttnproto == 12 || ttnproto == 13);
    for (;;) {
        int n = 0;
        // x_ifnum is raised just for this call and put back before the result is looked at, so no
        // return path below can leave it set.
        int save = x_ifnum;
        x_ifnum = 1;
        int x = cmnum(help, "", 10, &n, xxstring);
        x_ifnum = save;
        // Here -3 means nothing more was typed, which ends the list normally, and -2 means the
        // field was not a number and may be the word ALL.
        if (x == -3) break;
        if (x == -2) {
            std::string w = atmbuf ? atmbuf : "";
            if (w.empty() || std::toupper(static_cast<unsigned char>(w[0])) != 'A') {
                vxxprintf("?Please specify a number or the word ALL\n");
                return -9;
            }
            if ((x = cmcfm()) < 0) return x;
            // ALL acts at once through setprefix, with code 0 (all) or 3 (none) from pfxtab.
            // Numbers given earlier in the same list are dropped with the copy.
            setprefix(pfx ? 0 : 3);
            return setmade();
        }
        if (x < 0) return x;
        if (!((n >= 0 && n <= 31) || (n >= 127 && n <= 159) || n == 255)) {
            vxxprintf("?Values allowed are: %d-31, 127-159, 255\n", 0);
            return -9;
        }
        if (!pfx) {
            // The high bit is masked off so that the 8-bit forms of Xon and Xoff are refused too:
            // 145 & 0x7F is 17 and 147 & 0x7F is 19.
            int low = n & 0x7F;
            if (flow == 1 && (low == 17 || low == 19)) {
                if (msgflg) vxxprintf("Sorry, not while Xon/Xoff is in effect.\n");
                return -9;
            }
            // In the Telnet protocol 255 introduces a command, and a carriage return, 13, has its
            // own rules about the byte that follows it. Neither may go out bare on such a
            // connection.
            if (telnet && (n == 13 || n == 255)) {
                if (msgflg) vxxprintf("Sorry, not on a TELNET connection.\n");
                return -9;
            }
        }
        copy[n] = static_cast<short>(pfx);
    }
    int x = cmcfm();
    if (x < 0) return x;
    std::memcpy(ctlp, copy, sizeof copy);
    if (pfx) clearrq = 0;
    return setmade();
}

int setooa(int cx, int) {
    int y = cmkey(ooatab, nooatab, "", "automatic", xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    // The three parameters share one keyword table and differ only in where the value goes. An
    // unknown cx is noticed only after the line has been parsed.
    switch (cx) {
    case XYCLEAR: clearrq = y; break;
    case XYSTREAMING: streamrq = y; break;
    case XYRELIABLE:
        // As given too, so that restoring after a transfer keeps this value.
        reliable = xreliable = y;
        setreliable = (y != 2);
        break;
    default: return -2;
    }
    return setmade();
}

// Any cx other than XYQ8FLAG and XYFACKBUG lands on fackpath, so a new quirk needs its own arm
// here before it is routed to this handler.
int setquirk(int cx, int) {
    int *v = cx == XYQ8FLAG ? &q8flag : cx == XYFACKBUG ? &fackbug : &fackpath;
    return seton(v);   // keeps success
}

// Reads one command template into buf, which must have room for 80 bytes. The current value is
// offered in braces so that a template with spaces stays one field. When nothing is returned in s,
// buf keeps its contents, so the caller has to start it off empty.
int protofield(const char *current, const char *help, char *buf) {
    std::string dflt;
    if (current && *current) dflt = std::string("{") + current + "}";
    char *s = nullptr;
    int x = cmfld(help, dflt.c_str(), &s, xxstring);
    if (x < 0) return x;
    if (s && std::strlen(s) > 71) {
        vxxprintf("?Sorry - maximum length is %d\n", 71);
        return -9;
    }
    if (s && *s) vxstrncpy(buf, s, 80);
    return x;
}

// Works in two stages: everything is read into local buffers, then compared with the current
// templates, and initproto is called only after the guards have passed. When no template is typed,
// `protocol` alone changes.
int setproto() {
    int p = cmkey(protos, nprototab, "", "tolvex", xxstring);
    if (p < 0) return p;
    if (cmflgs == 1) {   // the protocol alone: keep lengths, window and the rest
        protocol = p;
        return 1;        // keeps success
    }
    const protocol_entry &row = ptab[p];
    struct field {
        const char *current;
        const char *help;
    };
    const field kfields[] = {
        {row.host_bin_start, "Optional command to send to host prior to uploading in binary mode"},
        {row.host_text_start, "Optional command to send to host prior to uploading in text mode"},
        {row.host_server_start, "Optional command to send to host to start Tolvex server"},
    };
    const field xfields[] = {
        {row.host_bin_start, "Optional command to send to host prior to uploading in binary mode"},
        {row.host_text_start, "Optional command to send to host prior to uploading in text mode"},
        {row.ext_send_bin, "External command to SEND in BINARY mode with this protocol"},
        {row.ext_send_text, "External command to SEND in TEXT mode with this protocol"},
        {row.ext_recv_bin, "External command to RECEIVE in BINARY mode with this protocol"},
        {row.ext_recv_text, "External command to RECEIVE in TEXT mode with this protocol"},
    };
    const field *fields = p == PROTO_K ? kfields : xfields;
    const int nf = p == PROTO_K ? 3 : 6;
    // The first template has no default, so that nothing typed after the protocol (also
    // a trailing blank) selects the protocol alone.
    char got[6][80] = {};
    for (int i = 0; i < nf; i++) {
        int x = protofield(i ? fields[i].current : nullptr, fields[i].help, got[i]);
        if (x == -3 && i == 0) {
            if ((x = cmcfm()) < 0) return x;
            protocol = p;
            return 1;   // keeps success
        }
        // A later field that is empty and has no current value ends the reading, and the entries
        // of `got` after it stay empty strings.
        if (x == -3) break;
        if (x < 0) return x;
    }
    int x = cmcfm();
    if (x < 0) return x;
    std::string t[6];
    bool changed = false;
    for (int i = 0; i < 6; i++) {
        // The braces have to come off before the comparison. A default accepted as "{a b}" would
        // otherwise differ from the stored "a b" and count as a change. For PROTO_K, entries 3 to
        // 5 compare empty with empty.
        t[i] = brstrip(got[i]);
        const char *cur = i < nf ? fields[i].current : nullptr;
        if (t[i] != (cur ? cur : "")) changed = true;
    }
    // Templates start programs on this computer.
    if (changed && nopush) {
        vxxprintf("?Sorry, system command access is disabled\n");
        return -9;
    }
    if (changed && sethostguard()) return setsilent();
    // The third template goes to a different argument in each case: the server start command for
    // PROTO_K, and the external binary send command for the others, which pass null in the
    // server's place.
    if (p == PROTO_K)
        initproto(p, t[0].c_str(), t[1].c_str(), t[2].c_str(), nullptr, nullptr, nullptr,
                  nullptr);
    else
        initproto(p, t[0].c_str(), t[1].c_str(), nullptr, t[2].c_str(), t[3].c_str(),
                  t[4].c_str(), t[5].c_str());
    return setmade();
}

int setprotocmd(int, int) {
    // Refused before any field is read, so a server's protocol can't be changed through this
    // handler.
    if (inserver) {
        vxxprintf("?Sorry, only Tolvex protocol is available\n");
        return -9;
    }
    return setproto();
}

// Each of the 16 lines shows four codes: j, j+16, j+128 and j+144. That covers 0-31 and 128-159.
// The remaining two, 127 and 255, are added to the last line, where j is 15.
void shoctl() {
    vxxprintf("\ncontrol quote = %d, applied to (0 = unprefixed, 1 = prefixed):\n\n",
              static_cast<unsigned char>(myctlq));
    for (int j = 0; j < 16; j++) {
        vxxprintf("  %3d: %d   %3d: %d ", j, ctlp[j], j + 16, ctlp[j + 16]);
        if (j == 15) vxxprintf("  127: %d", ctlp[127]);
        else vxxprintf("        ");
        vxxprintf("  %3d: %d   %3d: %d ", j + 128, ctlp[j + 128], j + 144, ctlp[j + 144]);
        if (j == 15) vxxprintf("  255: %d", ctlp[255]);
        vxxprintf("\n");
    }
    vxxprintf("\n");
}

// dblt keeps two independent flags per character, bit 2 for doubling on send and bit 1 for
// ignoring on receive. A character with both bits, value 3, appears in both lists.
void shodbl() {
    auto list = [](int bit) {
        int n = 0;
        for (int i = 0; i < 256; i++)
            if (dblt[i] & bit) {
                vxxprintf(" %d", i);
                n++;
            }
        if (!n) vxxprintf(" (none)");
    };
    vxxprintf("\nSET SEND DOUBLE characters:\n");
    list(2);
    vxxprintf("\nSET RECEIVE IGNORE characters:\n");
    list(1);
    vxxprintf("\n\n");
}
