// SHOW COMMUNICATIONS, FLOW-CONTROL, DIAL, MODEM and CONNECTION.
#include "commands/show/showline.h"

#include "commands/ftpsetops.h"
#include "commands/show/showcmd.h"
#include "connect/dial.h"
#include "connect/modem.h"
#include "connect/comport.h"
#include "core/showtext.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/translog.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "security/encrypt.h"
#include "security/tls.h"

#include <string>

namespace {

// Prints the state of the communication line, its flow control, the dialing settings and the
// connection log. The main split is between a serial line and a network connection: shoparc tests
// it once and then adds pieces to lines it leaves open, so the order of its prints forms the
// sentences. doshodial pauses through pager, while the line reports do not pause. The functions
// ending in rep add blank lines, hints or a return of 1 around a report. The word tables here are
// indexed by setting values.
const char *const floname[] = {"none", "xon/xoff", "rts/cts", "dtr/cd", "etx/ack", "string",
                               "xxx1",  "xxx2",     "dtr/cts", "keep",   "auto"};
// Must equal the number of words in floname, since flowname and shoflow use it as their bound.
constexpr int nfloname = 11;
const char *const cxname[] = {"remote", "direct-serial", "modem", "tcp/ip", "x.25", "decnet",
                              "lat", "netbios", "named-pipe", "ssh", "pipe"};
// It bounds cxname and also the walk over cxflow in shoflow, so both tables need this many
// entries.
constexpr int ncxname = 11;

const char *flowname(int f) { return f >= 0 && f < nfloname ? floname[f] : "?"; }
// Shared by shoparc and shodialrep; each adds the carrier timeout itself, and only for value 1.
const char *carriername(int c) {
    return c == 0 ? "off" : c == 1 ? "on" : c == 2 ? "auto" : "unknown";
}
const char *nonestr(const char *s) { return s && *s ? s : "(none)"; }

}  // namespace

// All values are fetched before the first line is printed. The output starts with a newline
// because shoparc leaves its host line open.
void shocomport() {
    long spd = tnc_get_baud();
    int of = tnc_get_oflow(), inf = tnc_get_iflow(), par = tnc_get_parity();
    int stop = tnc_get_stopsize();
    const char *sig = tnc_get_signature();
    int ds = tnc_get_datasize(), dtr = tnc_get_dtr_state(), rts = tnc_get_rts_state();
    // A modem state that could not be read shows no signal on.
    int ms = tnc_get_ms();
    // In a negative number such as -1 every bit is set, so without this each signal below would
    // print as On.
    if (ms < 0) ms = 0;
    // Turns outbound codes into words, and also serves the inbound line as its fallback.
    auto oflow = [](int v) {
        switch (v) {
        case 1: return "none";
        case 2: return "xon/xoff";
        case 3: return "rts/cts";
        case 17: return "dcd";
        case 19: return "dsr";
        default: return "(unknown)";
        }
    };
    vxxprintf("\n  Signature            : %s\n", sig ? sig : "");
    if (spd > 0) vxxprintf("  Speed                : %ld\n", spd);
    else vxxprintf("  Speed                : (unknown)\n");
    vxxprintf("  Outbound Flow Control: %s\n", oflow(of));
    // Inbound codes have their own numbers. A value outside them takes the outbound word: with
    // outbound 3 and inbound 0, the line reads rts/cts.
    const char *in = inf == 14 ? "none" : inf == 15 ? "xon/xoff" : inf == 16 ? "rts/cts"
                     : inf == 18 ? "" : oflow(of);
    vxxprintf("  Inbound Flow Control : %s\n", in);
    static constexpr const char *pars[] = {"(unknown)", "none", "odd", "even", "mark", "space"};
    // Codes 1 to 5 index the table directly; anything else takes the word in place 0.
    vxxprintf("  Parity               : %s\n", par >= 1 && par <= 5 ? pars[par] : pars[0]);
    vxxprintf("  Data Size            : %d\n", ds);
    // The code is not the count: 3 stands for one and a half stop bits.
    vxxprintf("  Stop Bits            : %s\n",
              stop == 1 ? "1" : stop == 2 ? "2" : stop == 3 ? "1.5" : "(unknown)");
    vxxprintf("  DTR Signal           : %d\n", dtr);
    vxxprintf("  RTS Signal           : %d\n", rts);
    vxxprintf("  Modem State:\n");
    // Each entry is one bit of the modem state. A state of 176 is 128 + 32 + 16, so CD, DSR and
    // CTS print On and the other two Off.
    static constexpr struct { int bit; const char *name; } bits[] = {
        {4, "Trailing Edge Ring Detector"}, {16, "CTS Signal"}, {32, "DSR Signal"},
        {64, "Ring Indicator"}, {128, "RLSD (CD) Signal"}};
    for (const auto &b : bits) vxxprintf("    %s %s\n", b.name, (ms & b.bit) ? "On" : "Off");
    vxxprintf("\n");
}

namespace {

// Counts report lines and pauses when the screen is full; false when the user stopped.
struct pager {
    // Lines printed since the last pause. The user of the struct gives the starting value, for
    // lines already on the screen.
    int n;
    // Call it after printing, with the number of lines just written, so that a pause never falls
    // inside a group.
    bool add(int k = 1) {
        n += k;
        // With 24 rows the limit is 21: a count of 20 plus a group of 2 makes 22 and brings the
        // pause.
        if (n > cmd_rows - 3) {
            if (!askmore()) return false;
            n = 0;
        }
        return true;
    }
};

}  // namespace

void shoparc() {
    // An open FTP connection is described first, and the ordinary line parameters still follow.
    if (ftpsetops.connected()) {
        ftpsetops.show(1);
        vxxprintf("\n");
    }
    vxxprintf("Communications Parameters:\n");
    // Chooses between the two forms of the report from here on: a server session counts as a
    // network one even when network is 0.
    bool serial = !network && !inserver;
    if (!serial) {
        // A setting of 1 is always reported as reliable. A setting of 2 counts only in remote mode
        // without a COM-PORT connection, and a server session counts whatever the setting.
        bool rel = reliable == 1 || (reliable == 2 && !local && !istncomport()) || inserver;
        vxxprintf(" Network Host: %s%s", ttname, rel ? " (reliable)" : "");
        if (istncomport()) shocomport();
    } else {
        // A closed local line is tagged as closed even when it is also set to reliable.
        const char *tag = (local && ttyfd < 0) ? " (closed)" : reliable == 1 ? " (reliable)" : "";
        vxxprintf(" %s: %s%s, speed: ", "Line", ttname, tag);
        // The speed is not asked of a line that is not open; -1 leads to the word unknown.
        long s = ttyfd < 0 ? -1 : ttgspd();
        if (s < 0) vxxprintf("unknown");
        else if (speed == 8880) vxxprintf("75/1200");
        else if (speed == 134) vxxprintf("134.5");
        else vxxprintf("%ld", s);
    }
    // The serial form continues its line, while the network form first ends the host line or the
    // COM-PORT block.
    vxxprintf(serial ? ", mode: " : "\n Mode: ");
    vxxprintf("%s", local ? "local" : "remote");
    if (serial) {
        vxxprintf(", modem: %s", gmdmtyp());
    } else {
        switch (nettype) {
        case 1: case 2: vxxprintf(", TCP/IP"); break;
        case 4:
            vxxprintf(ttnproto == 20 ? ", DECnet LAT" : ttnproto == 19 ? ", DECnet CTERM" : ", DECnet");
            break;
        case 9: vxxprintf(", Meridian Technologies' SuperLAT"); break;
        case 11: vxxprintf(", pipe"); break;
        case 15: vxxprintf(", pseudoterminal"); break;
        case 6: vxxprintf(", Named Pipes"); break;
        default: break;
        }
        // The Telnet protocol numbers count only with network type 1; the rlogin and Kerberos
        // branches below look at the protocol number alone.
        if (nettype == 1 && (ttnproto == 1 || ttnproto == 7 || ttnproto == 12 || ttnproto == 13)) {
            vxxprintf(", telnet protocol");
            // Telnet encryption has to run in both directions to earn the mark. An active TLS or
            // SSL session earns it by itself.
            if ((vx_tn_encrypting() && vx_tn_decrypting()) || tls_active_flag || ssl_active_flag)
                vxxprintf(" (SECURE)");
        } else if (ttnproto == 6 || ttnproto == 14 || ttnproto == 16) {
            vxxprintf(", rlogin protocol");
        } else if (ttnproto == 15 || ttnproto == 17) {
            vxxprintf(", rlogin protocol (SECURE)");
        } else if (ttnproto == 18) {
            vxxprintf(", Kerberos 5 User to User protocol (SECURE)");
        }
    }
    vxxprintf("\n");
    bool lserial = local && serial;
    // Hardware parity belongs to a local serial line; in other cases the parity setting is the one
    // named.
    int par = (hwparity && lserial) ? hwparity : parity;
    vxxprintf(" Parity: %s%s", hwparity ? "hardware " : "", parnam(par));
    if (lserial) {
        int sb = stopbits;
        if (sb > 0) {
            vxxprintf(", stop-bits: %d", sb);
        } else {
            vxxprintf(", stop-bits: (default)");
            // With no explicit setting, the value for the summary in parentheses comes from the
            // speed: 110 gives 2 stop bits, 9600 gives 1, and so does an unknown speed.
            sb = (speed > 0 && speed <= 110) ? 2 : 1;
        }
        // The first letter of the parity name, in upper case. toupper needs a value in unsigned
        // char range, hence the inner cast.
        char p = static_cast<char>(std::toupper(static_cast<unsigned char>(parnam(hwparity ? hwparity : parity)[0])));
        // Hardware parity is added to 8 data bits, while software parity takes one of them: even
        // parity with one stop bit shows as 8E1 or 7E1, and no parity as 8N1.
        if (hwparity) vxxprintf(" (8%c%d)", p, sb);
        else if (parity) vxxprintf(" (7%c%d)", p, sb);
        else vxxprintf(" (8N%d)", sb);
        // This D and the d in the other branch are completed by "uplex" below, giving Duplex on a
        // new line or duplex within the current one.
        vxxprintf("\n D");
    } else {
        vxxprintf(", d");
    }
    dodebug(DEB_NUM, "shoparp flow", "", flow);
    vxxprintf("uplex: %s, flow: %s", duplex ? "half" : "full", flowname(flow));
    if (turn) vxxprintf(", handshake: %d\n", turnch);
    else vxxprintf(", handshake: none\n");
    vxxprintf(" Carrier-watch: %s", carriername(carrier));
    // The timeout goes with carrier-watch on, and a cdtimo of 0 means there is none.
    if (carrier == 1) {
        if (cdtimo) vxxprintf(", timeout: %d sec", cdtimo);
        else vxxprintf(", timeout: none");
    }
    vxxprintf(", close-on-disconnect: %s\n", showoff(clsondisc));
    if (local && serial) {
        if (haslock && flfnam[0]) vxxprintf(" Lockfile: %s", flfnam);
        // The second lock file is named only along with the first. The newline after it ends the
        // line whether or not a lock is held.
        if (haslock && flfnam[0] && lock2[0]) vxxprintf("\n Secondary lockfile: %s", lock2);
        vxxprintf("\n");
    } else if (local) {
        vxxprintf("\n");
    } else {
        const char *d = ttglckdir();
        vxxprintf(" Lockfile directory: %s\n", d && *d ? d : "(none)");
    }
    if (local) {
        // Parity takes precedence: with parity set, 7 is shown even when cmask is 255.
        int bits = parity ? 7 : cmask == 127 ? 7 : 8;
        // Flipping bit 64 turns a control code into its caret letter: 29 becomes 93, shown as ^].
        vxxprintf(" Terminal bytesize: %d, escape character: %d (^%c)\n", bits, escape,
                  static_cast<char>(escape ^ 64));
    } else {
        vxxprintf(" Typical port device name: %s\n", ttgtpn());
    }
}

int shocommrep() {
    vxxprintf("\n");
    shoparc();
    vxxprintf("\n");
    // Modem signals exist only on a serial line, so shomdm is left out for network connections and
    // server sessions.
    if (!network && !inserver) {
        shomdm();
        vxxprintf("\n");
    }
    if (!inserver) {
        vxxprintf("Type SHOW DIAL to see DIAL-related items.\n");
        vxxprintf("Type SHOW MODEM to see modem-related items.\n");
        vxxprintf("\n");
    }
    return 1;
}

void shoflow() {
    // A type outside the table is treated as 0, remote, so t can index both cxname and cxflow.
    int t = cxtype >= 0 && cxtype < ncxname ? cxtype : 0;
    vxxprintf("\nConnection type:        %s\n", cxname[t]);
    dodebug(DEB_NUM, "shoflow cxtype", "", cxtype);
    dodebug(DEB_NUM, "shoflow flow", "", flow);
    // With automatic switching the value comes from the table for the connection type; without it,
    // from the flow setting.
    if (autoflow) {
        vxxprintf("Current flow-control:   %s\n", flowname(cxflow[t]));
        vxxprintf("Switches automatically: yes\n");
    } else {
        vxxprintf("Current flow-control:   %s\n", flowname(flow));
        vxxprintf("Switches automatically: no\n");
    }
    vxxprintf("\nDefaults by connection type:\n");
    for (int i = 0; i < ncxname; i++) {
        // The types from CXT_X25 through CXT_NPIPE are skipped as one block, which relies on their
        // numbers being adjacent.
        if (i >= CXT_X25 && i <= CXT_NPIPE) continue;
        int x = cxflow[i];
        dodebug(DEB_NUM, "shoflow x", "", x);
        // An unknown value is printed as a number here, which says more than the question mark
        // flowname would give.
        if (x >= 0 && x < nfloname) vxxprintf("  %-14s: %s\n", cxname[i], floname[x]);
        else vxxprintf("  %-14s: (%d)\n", cxname[i], x);
    }
    vxxprintf("\n");
}

int shoflowrep() {
    shoflow();
    return 1;
}

// Prints a group of lines, then counts it. It returns 0 both when the user stops and at the end,
// so the result does not tell them apart.
int doshodial() {
    // The directory list is printed without a pause, so its length is counted in advance: 4
    // directories start the count at 7, one or none at 3.
    pager pg{ndialdir > 1 ? ndialdir + 3 : 3};
    auto nl = [&](int k = 1) { return pg.add(k); };
    vxxprintf(" Dial status:  %d", dialsta);
    // The order of the tests keeps the table index between 0 and 34. A status from 35 to 90, or
    // one with an empty message, shows just its number.
    if (dialsta > 90) vxxprintf(" = Unknown error");
    else if (dialsta < 0) vxxprintf(" = (none)");
    else if (dialsta <= 34 && *dialmsg[dialsta]) vxxprintf(" = %s", dialmsg[dialsta]);
    if (ndialdir > 1) {
        vxxprintf("\n Dial directories:\n");
        for (int i = 0; i < ndialdir; i++) vxxprintf("%2d. %s\n", i + 1, nonestr(dialdir[i]));
    } else {
        vxxprintf("\n Dial directory: %s\n", ndialdir > 0 ? nonestr(dialdir[0]) : "(none)");
    }
    if (!nl()) return 0;
    // Automatic choice overrides dialmth. The words are padded to seven characters to keep the
    // second column in place.
    const char *m = dialmauto ? "auto   " : dialmth == 0 ? "default" : dialmth == 2 ? "tone   "
                    : dialmth == 3 ? "pulse  " : "";
    vxxprintf(" Dial method:  %s         Dial sort: %s\n", m, showoff(dialsrt));
    if (!nl()) return 0;
    vxxprintf(" Dial hangup:  %s             Dial display: %s\n", dialhng ? "on " : "off",
              showoff(dialdpy));
    if (!nl()) return 0;
    if (dialrtr > 0) vxxprintf(" Dial retries: %-6d          Dial interval: %d\n", dialrtr, dialint);
    else vxxprintf(" Dial retries: (auto)          Dial interval: %d\n", dialint);
    if (!nl()) return 0;
    vxxprintf(" Dial timeout: ");
    if (dialtmo > 0) vxxprintf("%4d sec", dialtmo);
    else vxxprintf("0 (auto)");
    vxxprintf("        Redial number: %s\n", nonestr(dialnum));
    if (!nl()) return 0;
    vxxprintf(" Dial confirmation: %s        Dial convert-directory: %s\n", dialcnf ? "on " : "off",
              dialcvt == 0 ? "off" : dialcvt == 1 ? "on" : "ask");
    if (!nl()) return 0;
    vxxprintf(" Dial ignore-dialtone: %s     Dial pacing: %d\n", dialidt ? "on " : "off", dialpace);
    if (!nl()) return 0;
    vxxprintf(" Dial prefix:                  %s\n", nonestr(dialnpr));
    vxxprintf(" Dial suffix:                  %s\n", nonestr(dialsfx));
    // The number passed to nl is the number of lines printed since the last call; adding a line to
    // a group means raising it.
    if (!nl(2)) return 0;
    vxxprintf(" Dial country-code:            %-12s", nonestr(diallcc));
    vxxprintf("Dial connect:  %s", dialcon == 0 ? "off" : dialcon == 1 ? "on" : "auto");
    // Quiet or verbose has a meaning only when dialing may lead to a connection, so it is left out
    // when dialcon is 0.
    if (dialcon) vxxprintf(" %s", dialcq ? "quiet" : "verbose");
    vxxprintf("\n Dial area-code:               %-12s", nonestr(diallac));
    // These words carry their own newline, which ends the line begun with the area code.
    const char *r = dialrstr == 5 ? "international\n" : dialrstr == 4 ? "long-distance\n"
                    : dialrstr == 2 ? "local\n" : dialrstr == 6 ? "none\n" : "?\n";
    vxxprintf("Dial restrict: %s", r);
    if (!nl(2)) return 0;
    vxxprintf(" Dial lc-area-codes:           ");
    if (nlocalac == 0) vxxprintf("(none)");
    for (int i = 0; i < nlocalac; i++) vxxprintf("%s ", diallcac[i] ? diallcac[i] : "");
    vxxprintf("\n Dial lc-prefix:               %s\n", nonestr(diallcp));
    if (!nl(2)) return 0;
    vxxprintf(" Dial lc-suffix:               %s\n", nonestr(diallcs));
    vxxprintf(" Dial ld-prefix:               %s\n", nonestr(dialldp));
    vxxprintf(" Dial ld-suffix:               %s\n", nonestr(diallds));
    vxxprintf(" Dial force-long-distance      %s\n", showoff(dialfld));
    vxxprintf(" Dial intl-prefix:             %s\n", nonestr(dialixp));
    vxxprintf(" Dial intl-suffix:             %s\n", nonestr(dialixs));
    if (!nl(6)) return 0;
    // Prints one labelled line for an array with a separate count. An empty list says (none), and
    // a null entry prints as nothing.
    auto list = [](const char *label, char *const *l, int n) {
        vxxprintf("%s", label);
        if (n == 0) vxxprintf("(none)");
        for (int i = 0; i < n; i++) vxxprintf("%s ", l[i] ? l[i] : "");
        vxxprintf("\n");
    };
    list(" Dial toll-free-area-code:     ", dialtfc, ntollfree);
    list(" Dial pulse-countries:         ", dialpucc, ndialpucc);
    list(" Dial tone-countries:          ", dialtocc, ndialtocc);
    if (!nl(3)) return 0;
    // Without a toll-free prefix of its own, the long-distance prefix is shown: if that is 1, this
    // line shows 1 as well.
    vxxprintf(" Dial toll-free-prefix:        %s\n",
              dialtfp && *dialtfp ? dialtfp : nonestr(dialldp));
    list(" Dial pbx-exchange:            ", dialpxx, ndialpxx);
    vxxprintf(" Dial pbx-inside-prefix:       %s\n", nonestr(dialpxi));
    vxxprintf(" Dial pbx-outside-prefix:      %s\n", nonestr(dialpxo));
    vxxprintf(" Dial macro:                   %s\n", nonestr(dialmac));
    // Nothing follows the last pause, so the user's answer makes no difference.
    nl(5);
    return 0;
}

void shodial() {
    // Without a modem type and in remote mode there is nothing to dial with, so nothing is
    // printed.
    if (mdmtyp >= 0 || local) doshodial();
}

int shodialrep() {
    shmdmlin();
    long s = ttgspd();
    // Continues the line that shmdmlin began, so that call has to come first.
    vxxprintf(", speed: ");
    if (s < 0) vxxprintf("unknown");
    else if (s == 8880) vxxprintf("75/1200");
    else vxxprintf("%ld", s);
    vxxprintf(", carrier: %s", carriername(carrier));
    if (carrier == 1) {
        if (cdtimo) vxxprintf(", timeout: %d sec", cdtimo);
        else vxxprintf(", timeout: none");
    }
    vxxprintf("\n");
    shodial();
    // The hints concern a local serial line and are left out for a network connection.
    if (local && !network) {
        vxxprintf("Type SHOW MODEM to see modem settings.\n");
        vxxprintf("Type SHOW COMMUNICATIONS to see modem signals.\n");
    }
    return 1;
}

int shomodemrep() { return shomodem(); }

int shoconnrep() {
    // With an FTP connection the 129 report comes first, and the other follows only when cxlogbuf
    // holds text. Without one, the second report runs unconditionally.
    if (ftpsetops.connected()) {
        dologshow(129);
        if (cxlogbuf[0]) dologshow(1);
    } else {
        dologshow(1);
    }
    return 1;
}
