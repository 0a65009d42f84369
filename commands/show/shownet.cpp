// SHOW NETWORK, TCP, TELNET and TELOPT: the network settings and the open connection, the
// socket options, the Telnet settings and the negotiation state of the Telnet options.
//
// SHOW TCP, TELNET and TELOPT take the caller's line count and return it, or -1 when the
// user stopped at a pause, so that SHOW NETWORK can run them inside its own count.  Every
// mode and type shown is checked against its name table: whatever a peer negotiated,
// nothing is read outside one.
#include "commands/show/shownet.h"

#include "commands/set/setkrb.h"
#include "commands/show/showcmd.h"
#include "connect/netdir.h"
#include "connect/netlookup.h"
#include "connect/tcpconn.h"
#include "connect/telnet.h"
#include "core/showtext.h"
#include "core/console.h"
#include "core/globals.h"
#include "protocol/proto.h"
#include "security/encrypt.h"
#include "security/authstate.h"
#include "security/tls.h"
#include "security/k5telnet.h"
#include "security/telauth.h"
#include "core/keywords.h"

#include <cstdlib>
#include <string>

namespace {

// Prints network settings, socket options and the state of Telnet negotiation. shonet is the
// combined report: it hands its line count by value to shotcp and then shotel, takes the returned
// count back, and stops on a negative one. The single reports run through framed, which starts
// them from 0. Telnet state is read from the records telopt_rec returns, and shoenc describes
// encryption for both shotel and shoencrow. Null or empty strings pass through none where a
// placeholder is wanted.
const char *none(const char *s) { return s && *s ? s : "(none)"; }

// A word of a four-mode table, "" for any other value.
const char *modeword(const char *const (&words)[4], int mode) {
    // The parameter is a reference to an array of exactly four words, so a table of another length
    // does not compile and the bound of 3 holds.
    return mode >= 0 && mode <= 3 ? words[mode] : "";
}
const char *modename(int mode) { return mode >= 0 && mode <= 3 ? telopt_modes[mode] : "UNKNOWN"; }

// The words of this table share one width, so what follows them starts in the same column for each
// mode.
const char *const plainmode[4] = {"refused  ", "accepted ", "requested", "required "};
const char *const umode[4] = {"u, refused;   ", "u, accepted;  ", "u, requested; ", "u, required;  "};
const char *const memode[4] = {"me, refused;   ", "me, accepted;  ", "me, requested; ",
                               "me, required;  "};
const char *const mebinmode[4] = {"me, refused; ", "me, accepted; ", "me, requested; ",
                                  "me, required;  "};

// The words bring their own newline, so callers add none after them.
const char *nlmword(int m) {
    switch (m) {
    case 0: return "raw (cr)\n";
    case 1: return "off (cr-nul)\n";
    case 2: return "on (cr-lf)\n";
    case 3: return "(lf)\n";
    default: return "";
    }
}

// The name of an encryption type from the table the security layer offers.
const char *enctype(int type) {
    int n = 0;
    const keyword_entry *tab = vx_get_crypt_table(&n);
    // A null table skips the loop whatever n says, and a type that is not listed gives an empty
    // string.
    for (int i = 0; tab && i < n; i++)
        if (tab[i].value == type) return tab[i].word;
    return "";
}

bool tcpip() { return nettype == 1 || nettype == 2; }

// The ENCRYPTION mode, the ciphers in use and, for each, that it is weak: these types
// are kept for the peers that speak them, and the user is not to take them for more.
int shoenc(const telopt_state &en) {
    vxxprintf(" encryption: %s", modeword(plainmode, en.me_mode));
    vxxprintf("       in use: ");
    // Each result serves twice: as a flag, where 0 means plain text, and as the cipher type passed
    // to enctype.
    const int out = vx_tn_encrypting(), in = vx_tn_decrypting();
    if (!out && !in) vxxprintf("plain text in both directions");
    else if (!in) vxxprintf("%s output, plain text input", enctype(out));
    else if (!out) vxxprintf("plain text output, %s input", enctype(in));
    else vxxprintf("%s output, %s input", enctype(out), enctype(in));
    vxxprintf("\n");
    auto weak = [](int t) {
        vxxprintf("   ");
        vxxprintf(ENC_WEAK_FMT, enc_type_name(t));
        vxxprintf("\n");
    };
    if (out) weak(out);
    // When both directions use the same type, the notice for output already covers it and is not
    // repeated.
    if (in && in != out) weak(in);
    return 0;
}

}  // namespace

// The bound of 16 is the last index read from authtype_names; a value such as 99 gives UNKNOWN.
const char *shoauthname(int type) {
    return type >= 0 && type <= 16 ? authtype_names[type] : "UNKNOWN";
}

int shotcp(int n) {
    // Without a TCP/IP connection nothing is printed and the count goes back unchanged, which
    // callers do not take for a stop.
    if (!tcpip()) return n;
    // Prints one line and counts it in n, which is captured by reference. False means the user
    // stopped, and each caller turns that into -1.
    auto line = [&](const char *fmt, auto... args) {
        vxxprintf(fmt, args...);
        return shomore(&n) != 0;
    };
    if (!line("SET TCP parameters:\n")) return -1;
    if (!line(" Reverse DNS lookup: %s\n", showooa(tcp_rdns))) return -1;
    if (!line(" DNS Service Records lookup: %s\n", showooa(tcp_dns_srv))) return -1;
    if (!line(" Keepalive: %s\n", showoff(tcp_keepalive))) return -1;
    bool ok;
    if (!tcp_linger) ok = line(" Linger: %s", "off\n");
    else if (tcp_linger_tmo) ok = line(" Linger: on, %d x 10 milliseconds\n", tcp_linger_tmo);
    else ok = line(" Linger: on, no timeout\n");
    if (!ok) return -1;
    if (!line(" DontRoute: %s\n", showoff(tcp_dontroute))) return -1;
    if (!line(" Nodelay: %s\n", showoff(tcp_nodelay))) return -1;
    // Only a positive size is a real setting; anything else is shown as the default.
    if (!(tcp_sendbuf > 0 ? line(" Send buffer: %d bytes\n", tcp_sendbuf)
                          : line(" Send buffer: (default size)\n")))
        return -1;
    if (!(tcp_recvbuf > 0 ? line(" Receive buffer: %d bytes\n", tcp_recvbuf)
                          : line(" Receive buffer: (default size)\n")))
        return -1;
    if (!line(" address: %s\n", none(tcp_address))) return -1;
    if (!line(" http-proxy: %s\n", none(tcp_http_proxy))) return -1;
    return n;
}

int shotel(int n) {
    const telopt_state &au = telopt_rec(TELOPT_AUTHENTICATION);
    const telopt_state &en = telopt_rec(TELOPT_ENCRYPTION);
    const telopt_state &zt = telopt_rec(TELOPT_TOLVEX);
    const telopt_state &bi = telopt_rec(TELOPT_BINARY);
    auto more = [&] { return shomore(&n) != 0; };

    vxxprintf("SET TELNET parameters:\n echo: %s\n NVT newline-mode: ", tn_duplex ? "local" : "remote");
    vxxprintf("%s", nlmword(tn_nlm));
    if (!more()) return -1;

    // The side that counts depends on the role: the peer's mode when sstelnet is set, this side's
    // mode otherwise.
    vxxprintf(" authentication: %s", modeword(plainmode, sstelnet ? au.u_mode : au.me_mode));
    const int type = vx_tn_authenticated();
    // The certificate is named only when Telnet authentication gave no method of its own. If au.u
    // is set and the type is 2, the name of that type is printed even over TLS.
    if ((ssl_active_flag || tls_active_flag) && vx_tn_auth_valid() == 4 &&
        (!au.u || type == 0 || type == 99))
        vxxprintf("   in use: X.509 certificate\n");
    else
        vxxprintf("   in use: %s\n", shoauthname(type));
    if (!more()) return -1;

    // Forwarding can be requested without having happened, so the request and its completion are
    // told apart.
    if (forward_flag)
        vxxprintf("  credentials forwarding requested %s\n",
                  forwarded_tickets ? "and completed" : "but not completed");
    else
        vxxprintf("  credentials forwarding disabled\n");
    if (!more()) return -1;

    if (shoenc(en) < 0 || !more()) return -1;

    // The mode words tell what is asked of each side; the rest of the line tells what is in
    // effect.
    vxxprintf(" tolvex: %s%s", modeword(umode, zt.u_mode), modeword(memode, zt.me_mode));
    // Started or stopped has a meaning only once the option is on for that side, so the start flag
    // is not consulted before.
    if (!zt.u) vxxprintf(" u, n/a");
    else vxxprintf(" u, %s", zt.u_start ? "started" : "stopped");
    if (!zt.me) vxxprintf(" me, n/a;");
    else vxxprintf(" me, %s;", zt.me_start ? "started" : "stopped");
    vxxprintf("\n");
    if (!more()) return -1;

    vxxprintf(" BINARY newline-mode: %s", nlmword(tn_b_nlm));
    if (!more()) return -1;

    vxxprintf(" binary-mode: %s%s", modeword(umode, bi.u_mode), modeword(mebinmode, bi.me_mode));
    // The outcome of negotiation, as opposed to the modes before it: a side may be set to accepted
    // and still show NVT because binary was not turned on.
    vxxprintf("u, %s; me, %s\n", bi.u ? "BINARY" : "NVT", bi.me ? "BINARY" : "NVT");
    if (!more()) return -1;

    vxxprintf(" binary-transfer-mode: %s\n", showoff(tn_b_xfer));
    vxxprintf(" bug binary-me-means-u-too: %s\n", showoff(tn_b_meu));
    vxxprintf(" bug binary-u-means-me-too: %s\n", showoff(tn_b_ume));
    vxxprintf(" bug sb-implies-will-do: %s\n", showoff(tn_sb_bug));
    if (!more()) return -1;

    vxxprintf(" terminal-type: ");
    // A null and an empty terminal type both count as unset. The TERM value is then named as the
    // one to be used, if there is one.
    if (tn_term && *tn_term) {
        vxxprintf("%s\n", tn_term);
    } else {
        const char *t = std::getenv("TERM");
        if (t) vxxprintf("none (%s will be used)\n", t);
        else vxxprintf("none\n");
    }
    if (!more()) return -1;

    // The display may come back null, so it is held in a variable and replaced by an empty string
    // for %s.
    const char *disp = tn_get_display();
    vxxprintf(" environment: %s\n", showoff(tn_env_flg));
    vxxprintf("   ACCOUNT: %s\n", tn_env_acct);
    vxxprintf("   DISPLAY: %s\n", disp ? disp : "");
    vxxprintf("   JOB    : %s\n", tn_env_job);
    vxxprintf("   PRINTER: %s\n", tn_env_prnt);
    vxxprintf("   USER   : %s\n", uidbuf);
    vxxprintf("   SYSTEM : %s\n", tn_env_sys ? tn_env_sys : "");
    for (const auto &v : tn_env_uservar)
        if (v.name && v.value) vxxprintf("   %-7s: %s\n", v.name, v.value);
    if (!more()) return -1;

    vxxprintf("  LOCATION: %s\n", tn_loc ? tn_loc : "");
    // The X authority file is the one SET TELNET FORWARD-X names until the X11 forwarding
    // module finds the default itself.
    vxxprintf(" .Xauthority-file: %s\n", none(tn_fwdx_xauthority));
    if (!more()) return -1;
    return n;
}

int shotopt(int n) {
    // The options and their order in the report. Each entry costs two lines of the count.
    static constexpr int shown[] = {
        TELOPT_BINARY,   TELOPT_ECHO,       TELOPT_SGA,        TELOPT_SNDLOC,
        TELOPT_TTYPE,    TELOPT_NAWS,       TELOPT_XDISPLOC,   TELOPT_AUTHENTICATION,
        TELOPT_ENCRYPTION, TELOPT_NEWENVIRON, TELOPT_COMPORT,  TELOPT_START_TLS,
        TELOPT_TOLVEX,   TELOPT_FORWARD_X,
    };
    vxxprintf("%-21s %12s %12s %12s %12s\n\n", "Telnet Option", "Me (client)", "U (client)",
              "Me (server)", "U (server)");
    // The heading and the blank line after it are two lines: one is added here, the other is left
    // to shomore.
    n += 1;
    if (!shomore(&n)) return -1;
    for (int opt : shown) {
        const telopt_state &t = telopt_rec(opt);
        vxxprintf("%03d %-17s ", opt, telopt_name(opt));
        // The first row of an option holds the default modes, with the client pair before the
        // server pair.
        vxxprintf("%12s %12s ", modename(t.def_me_mode), modename(t.def_u_mode));
        vxxprintf("%12s %12s\n", modename(t.def_server_me_mode), modename(t.def_server_u_mode));
        if (!shomore(&n)) return -1;
        // The second row holds the state now: WILL or WONT for this side, DO or DONT for the peer.
        const char *will = t.me ? "WILL" : "WONT", *doo = t.u ? "DO" : "DONT";
        // The state goes under the columns of the current role and the other pair stays blank. A
        // client with its own side on and the peer's off shows WILL and DONT under the client
        // headings.
        if (sstelnet) vxxprintf("%21s %12s %12s %12s %12s\n", "", "", "", will, doo);
        else vxxprintf("%21s %12s %12s %12s %12s\n", "", will, doo, "", "");
        if (!shomore(&n)) return -1;
    }
    return n;
}

int shonet() {
    // Both this count and the one in the nested reports are the same n, so the screen fills evenly
    // across all parts.
    int n = nnetdir == 1 ? 5 : 4;
    auto line = [&](const char *fmt, auto... args) {
        vxxprintf(fmt, args...);
        return shomore(&n) != 0;
    };
    if (nnetdir > 1) {
        if (!line("\nNetwork directories:\n")) return 0;
        for (int i = 0; i < nnetdir; i++)
            if (!line("%2d. %s\n", i, netdir[i] ? netdir[i] : "")) return 0;
    } else if (!line("\nNetwork directory: %s\n", nnetdir == 1 ? none(netdir[0]) : "(none)")) {
        return 0;
    }
    if (!line("SSH COMMAND: %s\n", sshcmd && *sshcmd ? sshcmd : "ssh -e none")) return 0;
    if (!line("\nSupported networks:\n")) return 0;
    // Holds a dotted IPv4 address: at most four groups of three digits and three dots, 15
    // characters, plus the closing null.
    char addr[16];
    if (getlocalipaddrs(addr, sizeof addr, 0) < 0) {
        if (!line(" TCP/IP\n")) return 0;
    } else {
        if (!line(" TCP/IP [%16s]\n", addr)) return 0;
        // Address 0 was printed beside the heading, so the loop starts at 1 and goes on until the
        // lookup returns a negative value.
        for (int i = 1; getlocalipaddrs(addr, sizeof addr, i) >= 0; i++)
            if (!line("        [%16s]\n", addr)) return 0;
    }
    if (nettype == 1) {
        vxxprintf("\n");
        // The result replaces n before it is tested: a stop inside the nested report ends this one
        // too, otherwise counting goes on from there.
        if ((n = shotcp(n)) < 0) return 0;
        vxxprintf("\n");
        if ((n = shotel(n)) < 0) return 0;
    }
    if (!line("\nActive network connection:\n")) return 0;
    std::string host = " Host: none";
    if (network) {
        host = std::string(" Host: ") + ttname;
        // The address follows the name in brackets for TCP/IP only, and only when ipaddr is
        // filled.
        if (tcpip() && ipaddr[0]) host += std::string(" [") + ipaddr + "]";
    }
    const char *via = "";
    // These words end with their own newline, which closes the host line printed below.
    switch (nettype) {
    case 1:
    case 2: via = "tcp/ip\n"; break;
    case 3: via = "SunLink X.25\n"; break;
    case 7: via = "Stratus VOS X.25\n"; break;
    case 13: via = "IBM AIX X.25\n"; break;
    case 14: via = "HP-UX X.25\n"; break;
    case 4: via = ttnproto == 20 ? "DECnet LAT\n" : ttnproto == 19 ? "DECnet CTERM\n" : "DECnet\n"; break;
    case 6: via = "Named Pipes\n"; break;
    case 8: via = "NetBIOS\n"; break;
    case 9: via = "SuperLAT\n"; break;
    case 11: via = "pipe\n"; break;
    case 15: via = "pseudoterminal\n"; break;
    default: break;
    }
    if (!line("%s, via: %s", host.c_str(), via)) return 0;
    if (tcpip()) {
        // Stays null when the Telnet case prints its own lines or the protocol is not listed, so
        // the shared print further down is skipped.
        const char *proto = nullptr;
        switch (ttnproto) {
        case 6: proto = " LOGIN (rlogin) protocol\n"; break;
        case 14: proto = " Kerberos 4 LOGIN (klogin) protocol\n"; break;
        case 15: proto = " Encrypted Kerberos 4 LOGIN (eklogin) protocol\n"; break;
        case 16: proto = " Kerberos 5 LOGIN (klogin) protocol\n"; break;
        case 17: proto = " Encrypted Kerberos 5 LOGIN (eklogin) protocol\n"; break;
        case 18: proto = " Kerberos 5 User to User protocol\n"; break;
        case 8: proto = " Raw TCP socket\n"; break;
        case 1:
        case 7:
        case 12:
        case 13:
            // Leaves the switch: with network type 2 these protocol numbers print no Telnet lines.
            if (nettype != 1) break;
            if (!line(" TELNET protocol\n")) return 0;
            if (!line(" Echoing is currently %s\n", duplex ? "local" : "remote")) return 0;
            break;
        default: break;
        }
        if (proto && !line("%s", proto)) return 0;
    }
    vxxprintf("\n");
    return 0;
}

// The SHOW table's rows: the dispatcher writes a blank line before and after SHOW TCP,
// TELNET and TELOPT.
namespace {
// Runs a report with a fresh count. Its result is dropped, so a report the user stopped still gets
// its closing blank line and returns 1.
int framed(int (*report)(int)) {
    vxxprintf("\n");
    report(0);
    vxxprintf("\n");
    return 1;
}
}  // namespace
int shotcprow() { return framed(shotcp); }
int shotelrow() { return framed(shotel); }
// shoenc takes an option record instead of a line count, so it cannot go through framed and
// repeats the blank lines itself.
int shoencrow() {
    vxxprintf("\n");
    shoenc(telopt_rec(TELOPT_ENCRYPTION));
    vxxprintf("\n");
    return 1;
}
int shotoptrow() { return framed(shotopt); }
