// Opening connections: the candidates of a network-directory lookup or the
// host itself, the per-connection Telnet authentication and encryption
// policy, the checks that required methods are present, the open, the
// outcome's bookkeeping (slmsg, ttname, cxtype, reliable, flow, the
// connection log), the "on_open" hook, and CONNECT or server mode after.
#include "connect/cxopen.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "connect/locus.h"
#include "connect/netdir.h"
#include "connect/http.h"
#include "connect/netlookup.h"
#include "connect/conect.h"
#include "connect/telnet.h"
#include "connect/dial.h"
#include "connect/comport.h"
#include "connect/setlin.h"
#include "connect/tcpconn.h"
#include "connect/netsec.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/timers.h"
#include "core/ttio.h"
#include "core/tables.h"
#include "core/translog.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "core/keywords.h"
#include "interp/macros.h"
#include "interp/queries.h"
#include "protocol/proto.h"

// Reason of the last failed open, kept by makestr. A successful open sets it back to null.
char *slmsg = nullptr;
// Modem type to return to after a network connection, -1 when none is saved. It is needed because
// mdmtyp does double duty: a negative value there is a network type, so -1 means type 1, TCP/IP.
int mdmsav = -1;

namespace {

// Telnet option numbers for authentication and encryption, used as indexes into telopt_states.
constexpr int TELOPT_AUTH = 37, TELOPT_ENCR = 38;

// What slrestor puts back, each with its own saved flag.
struct saved_settings {
    // Once a flag is set, its value is not saved again until slrestor clears it, so what comes
    // back is the setting from before the command and not one the command made itself.
    bool auth = false;
    int auth_type[8] {};
    bool authmodes = false;
    int auth_server_u = 0, auth_client_me = 0;
    bool cxtype_ = false;
    int cx_type_ = 0;
    bool encmodes = false;
    // In the order server-me, server-u, me, u; slrestor and slkeep rely on it.
    int enc[4] {};
    bool uid = false;
    char uid_[256] {};
    bool wait = false;
    int wait_ = 0;
} sv;

void save_uid() {
    // A second call must not save: uidbuf may by then hold the name this command put there.
    if (sv.uid) return;
    vxstrncpy(sv.uid_, uidbuf, sizeof sv.uid_);
    sv.uid = true;
}

void setmsg(const char *text) { makestr(&slmsg, text); }

bool rlogin_user_needed(int p) { return p == NP_RLOGIN || p == NP_K5LOGIN || p == NP_EK5LOGIN; }

// No line after a failed attempt: the defaults, and the modem type back.
void noline() {
    local = dfloc;
    vxstrncpy(ttname, dftty, sizeof ttname);
    speed = ttgspd();
    network = 0;
    haveline = 0;
    // A negative mdmtyp is a network type left by the failed attempt. With 3 saved in mdmsav the
    // modem type becomes 3 again; with nothing saved it becomes 0.
    if (mdmtyp < 0) {
        mdmtyp = mdmsav < 0 ? 0 : mdmsav;
        mdmsav = -1;
    }
}

// CONNECT or server mode after a good open, as asked; the command's result.
// serial: wait up to a second for carrier first when carrier is watched.
int afteropen(int connect, int server, int gui, bool serial) {
    if (local) {
        cx_hook("on_open", ttname);
        if (serial && (connect || server) && carrier) {
            // Up to 10 looks, 100 ms apart. The wait ends early when carrier shows or the modem
            // signals cannot be read, and the session goes on even if carrier has not come.
            for (int i = 0; i < 10; i++) {
                int m = ttgmdm();
                if (m < 0 || (m & BM_DCD)) break;
                msleep(100);
            }
        }
        // local is tested again because the on_open macro has run in between and may have closed
        // or changed the line.
        if (local && connect) {
            if (!gui && cmdlvl > 0) prepop();
            dialsta = -1;
            if (autolocus) setlocus(1, 1);
            success = doconect(0);
            // If the line is gone after CONNECT, its entry in the connection log is ended here.
            if (ttchk() < 0) dologend();
            return success;
        }
        if (local && server) {
            // Server mode is only requested here, through sstate; the function then finishes like
            // any successful open.
            sstate = 'x';
            displa = 1;
        }
    }
    dialsta = -1;
    if (autolocus) setlocus(1, 1);
    success = 1;
    return 1;
}

void rlogin_hint() {
    vxxprintf("*************************\n");
    vxxprintf("Hint: RLOGIN requires privileges to open an outbound port.\n");
    vxxprintf("(Use SET HINTS OFF to suppress future hints.)\n");
    vxxprintf("*************************\n");
}

void install_hint() {
    vxxprintf("\n*************************\n");
    vxxprintf("HINT (Use SET HINTS OFF to suppress future hints):\n");
    vxxprintf("Please read the installation instructions file, %svxuins.txt,\n",
              t_info_dir ? t_info_dir : "");
    vxxprintf("and the section on serial lines in the appendix for this system.\n");
    vxxprintf("*************************\n\n");
}

// Asks for proxy credentials; true with a non-empty user ID.
bool ask_proxy(char *user, char *pass) {
    // The sizes given here are fixed, so both buffers passed in must have at least 256 bytes.
    uq_textbox tb[2] {};
    tb[0].buf = user;
    tb[0].buflen = 256;
    tb[0].prompt = "Proxy Userid: ";
    tb[0].echo = 1;
    tb[1].buf = pass;
    tb[1].buflen = 256;
    tb[1].prompt = "Proxy Passphrase: ";
    tb[1].echo = 0;
    // Emptied first, so the test of user[0] below does not see leftover bytes. An empty user ID
    // counts as giving up and ends the loop in open_line.
    user[0] = pass[0] = '\0';
    return uq_mtxt("Proxy Server Authentication Required\n", nullptr, 2, tb) == 1 && user[0];
}

// ttopen, asking for proxy credentials while the proxy refuses for want of them.
int open_line(const char *addr) {
    int x = ttopen(addr, &local, mdmtyp, 0);
    // 401 and 407 are the HTTP answers for missing or refused credentials. Any other failure, or a
    // user who enters no ID, ends the loop.
    while (x < 0 && tcp_http_proxy && (tcp_http_proxy_errno == 401 || tcp_http_proxy_errno == 407)) {
        char user[256], pass[256];
        if (!ask_proxy(user, pass)) break;
        // The globals point at this turn's local buffers just for the one ttopen call. The old
        // pointers must be put back before the turn ends, or the globals would point at dead stack
        // memory.
        char *ou = tcp_http_proxy_user, *op = tcp_http_proxy_pwd;
        tcp_http_proxy_user = user;
        tcp_http_proxy_pwd = pass;
        x = ttopen(addr, &local, mdmtyp, 0);
        std::memset(pass, 0, sizeof pass);
        tcp_http_proxy_user = ou;
        tcp_http_proxy_pwd = op;
    }
    return x;
}

// Steps for a TCP/IP candidate: the protocol, the Telnet policy and the
// checks; nullptr to go on, else the reason to fail with.
const char *tcp_policy(int protocol, const std::string &host, int authtype, int enctype, int wait,
                       const char *userid) {
    int p = protocol;
    // Cleared for each candidate, so a choice made for one does not carry over to the next.
    ssl_only_flag = tls_only_flag = 0;
    if (p == NP_SSL) ssl_only_flag = 1;
    else if (p == NP_TLS) tls_only_flag = 1;
    else if (p == NP_SSL_TELNET) ssl_only_flag = 1, p = NP_TELNET;
    else if (p == NP_TLS_TELNET) tls_only_flag = 1, p = NP_TELNET;
    ttnproto = p;
    const bool telnet = p == NP_TELNET || p == NP_TOLVEX;
    // A host that starts with an asterisk means waiting for a call instead of making one; the
    // server-side modes count then.
    const bool incoming = !host.empty() && host[0] == '*';
    telopt_state &au = telopt_states[TELOPT_AUTH];
    telopt_state &en = telopt_states[TELOPT_ENCR];
    // A negative authtype leaves the user's own policy alone.
    if (telnet && authtype >= 0) {
        if (!sv.auth) {
            std::memcpy(sv.auth_type, auth_type_user, sizeof sv.auth_type);
            sv.auth = true;
        }
        if (!sv.authmodes) {
            sv.auth_server_u = au.def_server_u_mode;
            sv.auth_client_me = au.def_me_mode;
            sv.authmodes = true;
        }
        if (authtype == 0) {
            // Type 0 refuses authentication, 1, 2 and 7 demand that one method, and 99 asks for
            // authentication without insisting. Other values change nothing.
            au.def_server_u_mode = au.def_me_mode = TN_NG_RF;
            auth_type_user[0] = 0;
        } else if (authtype == 1 || authtype == 2 || authtype == 7) {
            auth_type_user[0] = authtype;
            auth_type_user[1] = 0;
            au.def_server_u_mode = au.def_me_mode = TN_NG_MU;
        } else if (authtype == 99) {
            auth_type_user[0] = 99;
            au.def_server_u_mode = au.def_me_mode = TN_NG_RQ;
        }
    }
    // Looks at the mode in force, so a demand set before this command is checked too. The open
    // fails here with a clear reason rather than later in the negotiation.
    if (telnet && (incoming ? au.def_server_u_mode : au.def_me_mode) == TN_NG_MU) {
        int t = auth_type_user[0];
        if (t == 1 && !netsecops.krb4_installed())
            return "Required authentication method (Kerberos 4) is not installed";
        if (t == 2 && !netsecops.krb5_installed())
            return "Required authentication method (Kerberos 5) is not installed";
        if (t == 7 && !netsecops.tls_installed())
            return "Required authentication method (SSL) is not installed";
    }
    if (telnet && enctype >= 0) {
        if (!sv.cxtype_) {
            sv.cx_type_ = cx_type;
            sv.cxtype_ = true;
        }
        if (!sv.encmodes) {
            sv.enc[0] = en.def_server_me_mode;
            sv.enc[1] = en.def_server_u_mode;
            sv.enc[2] = en.def_me_mode;
            sv.enc[3] = en.def_u_mode;
            sv.encmodes = true;
        }
        cx_type = enctype;
        // Enctype 0 asks for encryption, 999 refuses it, and any other value of 0 or more demands
        // it, in all four modes alike.
        int m = enctype == 0 ? TN_NG_RQ : enctype == 999 ? TN_NG_RF : TN_NG_MU;
        en.def_server_me_mode = en.def_server_u_mode = en.def_me_mode = en.def_u_mode = m;
    }
    bool encneeded = p == NP_EK4LOGIN || p == NP_EK5LOGIN;
    if (telnet) {
        // For Telnet, encryption counts as required when both directions demand it.
        encneeded = incoming ? en.def_server_me_mode == TN_NG_MU && en.def_server_u_mode == TN_NG_MU
                             : en.def_me_mode == TN_NG_MU && en.def_u_mode == TN_NG_MU;
    }
    if (encneeded && !netsecops.crypt_installed()) return "Required Encryption methods are not installed";
    if (p == NP_K5LOGIN || p == NP_EK5LOGIN || p == NP_K5USER2USER) {
        if (!netsecops.krb5_installed()) return "Required authentication method (Kerberos 5) not installed";
        const char *realm = netsecops.krb5_realmofhost(vxgetfqhostname(host.c_str()));
        std::string r = realm ? realm : "";
        std::string tgt = "krbtgt/" + r + "@" + r;
        if (netsecops.krb5_tkt_isvalid(nullptr, tgt.c_str()) < 1 && !netsecops.krb5_tgt_valid() &&
            !netsecops.krb5_autoget_tgt(realm))
            return "Kerberos 5: Ticket Getting Ticket not valid.";
    }
    if (userid && *userid) {
        save_uid();
        vxstrncpy(uidbuf, userid, sizeof uidbuf);
        uidflag = 1;
    }
    // Saved whether or not the value changes, since wait is applied to every TCP/IP candidate.
    if (!sv.wait) {
        sv.wait_ = tn_wait_flg;
        sv.wait = true;
    }
    tn_wait_flg = wait;
    return nullptr;
}

}  // namespace

// Runs the macro of this name, if one is defined, to its end before returning. Without such a
// macro it does nothing, so callers need not check.
void cx_hook(const char *name, const char *arg) {
    if (nmac <= 0) return;
    int x = mxlook(mactab, name, nmac);
    if (x < 0) return;
    // Noted before dodo, which enters the macro. The loop below runs until the level is back to
    // this value or an interrupt is pending.
    int level = maclvl;
    if (dodo(x, arg, 0) < 1) return;
    while (maclvl > level && !intr_pending()) {
        sstate = static_cast<char>(parser(1));
        // A nonzero state from the parser means the macro gave a command that needs the protocol,
        // so that runs before parsing goes on.
        if (sstate) proto();
    }
}

// Puts back the settings a connection command changed for itself. Only those with a saved flag are
// touched, and clearing the flags at the end makes a second call harmless.
void slrestor() {
    if (sv.auth) std::memcpy(auth_type_user, sv.auth_type, sizeof sv.auth_type);
    telopt_state &au = telopt_states[TELOPT_AUTH];
    telopt_state &en = telopt_states[TELOPT_ENCR];
    if (sv.authmodes) {
        au.def_server_u_mode = sv.auth_server_u;
        au.def_me_mode = sv.auth_client_me;
    }
    if (sv.cxtype_) cx_type = sv.cx_type_;
    if (sv.encmodes) {
        en.def_server_me_mode = sv.enc[0];
        en.def_server_u_mode = sv.enc[1];
        en.def_me_mode = sv.enc[2];
        en.def_u_mode = sv.enc[3];
    }
    if (sv.uid) vxstrncpy(uidbuf, sv.uid_, sizeof uidbuf);
    if (sv.wait) tn_wait_flg = sv.wait_;
    sv = saved_settings();
}

// Copies current settings over the saved ones, so that a later slrestor keeps them instead of
// bringing back older values. The SLK_ bits in what choose the groups; a group with nothing saved
// needs no copy, as slrestor leaves it alone.
void slkeep(int what) {
    telopt_state &au = telopt_states[TELOPT_AUTH];
    telopt_state &en = telopt_states[TELOPT_ENCR];
    if ((what & SLK_AUTHTYPE) && sv.auth)
        std::memcpy(sv.auth_type, auth_type_user, sizeof sv.auth_type);
    if ((what & SLK_AUTH_S) && sv.authmodes) sv.auth_server_u = au.def_server_u_mode;
    if ((what & SLK_AUTH_C) && sv.authmodes) sv.auth_client_me = au.def_me_mode;
    if ((what & SLK_CXTYPE) && sv.cxtype_) sv.cx_type_ = cx_type;
    if ((what & SLK_ENC_S) && sv.encmodes) {
        sv.enc[0] = en.def_server_me_mode;
        sv.enc[1] = en.def_server_u_mode;
    }
    if ((what & SLK_ENC_C) && sv.encmodes) {
        sv.enc[2] = en.def_me_mode;
        sv.enc[3] = en.def_u_mode;
    }
    if ((what & SLK_UID) && sv.uid) vxstrncpy(sv.uid_, uidbuf, sizeof sv.uid_);
    if ((what & SLK_WAIT) && sv.wait) sv.wait_ = tn_wait_flg;
}

// Common exit for a failed open. With messages on it prints the reason and returns -9; otherwise
// it returns 0 with success cleared, and slmsg tells why.
int cx_fail(int msgs, const char *text) {
    setmsg(text);
    if (msgs) vxxprintf("?%s\n", text);
    slrestor();
    if (msgs) return -9;
    success = 0;
    return 0;
}

// Opens a network connection: resolve the candidates, close the old line, try each candidate until
// one opens, then record the result. Settings changed for a failed attempt are put back before the
// next one. It returns the result of afteropen, or 0 or -9 on failure.
int cx_net(int net, int protocol, const char *host, const char *service, const char *userid,
           const char *password, const char *, int authtype, int enctype, int wait, int connect,
           int server, int setcmd, int gui) {
    std::string h = host ? host : "";
    std::string svc = service ? std::string(service).substr(0, 63) : "";
    const bool msgs = !gui && msgflg;
    // A leading equals sign skips the network directory: "= host" becomes "host". nhcount 0 means
    // that the host is used as given.
    if (!h.empty() && h[0] == '=') {
        size_t b = h.find_first_not_of(' ', 1);
        h = b == std::string::npos ? "" : h.substr(b);
        nhcount = 0;
    } else if (!h.empty() && nnetdir >= 1) {
        if (lunet(h.c_str()) < 0) return cx_fail(msgs, "Network directory lookup error");
    } else {
        nhcount = 0;
    }
    // The old connection is closed before local and mdmtyp change, while they still describe it.
    if (clskconnx(1) < 0) return cx_fail(msgs, "Error closing previous connection");
    if (h.empty()) {
        h = dftty;
        local = dfloc;
        // A SET command without a host just goes back to the default line; nothing is opened.
        if (setcmd) {
            setflow();
            haveline = 1;
            dologend();
            dialsta = -1;
            if (autolocus) setlocus(1, 1);
            success = 1;
            return 1;
        }
    } else {
        local = 1;
        // Saved once, so that several network connections in a row still lead back to the real
        // modem type.
        if (mdmsav < 0) mdmsav = mdmtyp;
        mdmtyp = -net;
    }
    success = 0;
    const int n = nhcount;
    if (n > 1 && msgs) {
        vxxprintf("%d entr%s found for \"%s\"%s\n", n, n == 1 ? "y" : "ies", h.c_str(), ":");
        for (int i = 0; i < n; i++) {
            vxxprintf("%3d. %-12s => %-9s %s", i + 1, n_name ? n_name : "", nh_p2[i] ? nh_p2[i] : "",
                      nh_p[i] ? nh_p[i] : "");
            for (int k = 0; k < 4; k++)
                if (nh_px[k][i]) vxxprintf(" %s", nh_px[k][i]);
            vxxprintf("\n");
        }
    }
    bool ok = false;
    int type = net;
    // Without directory entries the body runs once, for the host itself.
    for (int i = 0; i < (n > 0 ? n : 1) && !ok; i++) {
        std::string addr;
        type = net;
        if (n == 0) {
            addr = h;
            if (net == 1 && !svc.empty()) addr = nethostshown(h) + ":" + svc;
        } else {
            addr = nh_p[i] ? nh_p[i] : "";
            // The entry's network type is a keyword; its value in netcmd is the type number. An
            // entry of unknown type is skipped and the next one tried.
            int t = lookup(netcmd, nh_p2[i] ? nh_p2[i] : "", nnets, nullptr);
            if (t < 0) {
                setmsg("Network type not supported");
                if (msgs)
                    vxxprintf("Error - network type \"%s\" not supported\n", nh_p2[i] ? nh_p2[i] : "");
                continue;
            }
            type = t;
            if (type == 1) {
                std::string eh, rest;
                bool br;
                netsplit_host(addr.c_str(), eh, rest, br);
                std::string s = svc;
                if (s.empty() && nh_px[0][i]) s = nh_px[0][i];
                // A port written in the entry's address wins over the one from the command, which
                // wins over the directory's service field. If all are missing, the protocol
                // decides below, for example "login" for RLOGIN.
                if (rest.size() > 1) s = rest.substr(1);
                if (s.empty())
                    s = protocol == NP_RLOGIN ? "login"
                        : (protocol == NP_K4LOGIN || protocol == NP_K5LOGIN) ? "klogin"
                        : (protocol == NP_EK4LOGIN || protocol == NP_EK5LOGIN) ? "eklogin"
                        : "telnet";
                addr = nethostshown(eh) + ":" + s;
                // The command's user ID comes before the directory's. The old one is saved ahead
                // of the copy so slrestor can bring it back.
                if (userid && *userid) {
                    save_uid();
                    vxstrncpy(uidbuf, userid, sizeof uidbuf);
                    uidflag = 1;
                } else if (nh_px[1][i]) {
                    save_uid();
                    vxstrncpy(uidbuf, nh_px[1][i], sizeof uidbuf);
                }
                if (nettype == 1 && rlogin_user_needed(protocol) && !uidbuf[0]) {
                    noline();
                    return cx_fail(msgs, "Username required");
                }
            }
        }
        mdmtyp = -type;
        if (type == 1) {
            if (const char *why = tcp_policy(protocol, h, authtype, enctype, wait, userid)) {
                noline();
                return cx_fail(msgs, why);
            }
        }
        // Null leaves the stored password alone, empty text switches it off, and any other text
        // replaces it.
        if (password && *password) {
            vxstrncpy(pwbuf, password, sizeof pwbuf);
            pwflg = 1;
            pwcrypt = 0;
        } else if (password) {
            pwflg = 0;
        }
        if (line) vxstrncpy(line, addr.c_str(), LINBUFSIZ);
        // Cleared so that a nonzero value after the open comes from this attempt.
        errno = 0;
        if (open_line(addr.c_str()) >= 0) {
            ok = true;
            break;
        }
        // Kept at once, because the calls that follow may change errno.
        int e = errno;
        slrestor();
        setmsg(e ? std::strerror(e) : "Network connection failure");
        const std::string shown = netnopass(addr.c_str());
        if (e && msgs) vxxprintf("Can't connect to %s\n", shown.c_str());
        if (e && msgs && hints && xcmdsrc == 0 && nettype == 1 && rlogin_user_needed(protocol)) {
            setmsg("RLOGIN failure");
            rlogin_hint();
        }
        if (!e && msgs) vxxprintf("Can't open connection to %s\n", shown.c_str());
    }
    if (!ok) {
        // The reasons were shown as each candidate failed, and slmsg holds the last one, so this
        // returns without another message.
        noline();
        return 0;
    }
    success = 1;
    dialsta = -1;
    cxtype = type == 1 ? CXT_TCPIP : CXT_SSH;
    makestr(&slmsg, nullptr);
    network = mdmtyp < 0 ? 1 : 0;
    vxstrncpy(ttname, ttgname(), 512);
    reliable = 0;
    if (type == 1) {
        if (istncomport()) speed = ttgspd();
        ctlp[255] = 1;
        // TCP delivers data intact, but a Telnet com port has a serial line behind it, so that one
        // is not taken as reliable. A choice the user made is left alone.
        if (!setreliable) reliable = istncomport() ? 0 : 1;
    }
    // Has to follow the assignments to cxtype and network, which it reads.
    setflow();
    haveline = 1;
    dolognet();
    return afteropen(connect, server, gui, false);
}

// Opens a serial device, or the default line when none is named. It returns the result of
// afteropen on success; on failure 0, or -9 when a message was printed for a failed open.
int cx_serial(const char *device, int connect, int server, int, int, int gui) {
    const bool msgs = !gui && msgflg;
    success = 0;
    dialsta = -1;
    if (clskconnx(1) < 0) {
        success = 0;
        return 0;
    }
    std::string dev = device && *device ? device : "";
    if (dev.empty()) {
        dev = dftty;
        local = dfloc;
    } else {
        local = -1;   // the line layer decides: local unless it is our own terminal
    }
    errno = 0;
    int x = ttopen(dev.c_str(), &local, mdmtyp, cdtimo);
    // Kept before stat and the message calls can overwrite it.
    int e = errno;
    // A device that is not there fails its lock too; say what is really wrong.
    struct stat st {};
    if (x == -3 && stat(dev.c_str(), &st) < 0) {
        e = errno;
        // Turned into a plain open failure, so the last branch below reports the system's own text
        // for the missing device.
        x = -1;
    }
    if (x >= 0) {
        dialsta = -1;
        cxtype = mdmtyp > 0 ? CXT_MODEM : CXT_DIRECT;
        success = 1;
    } else if (x == -2) {
        setmsg("Timed out - no carrier");
        if (msgs) {
            vxxprintf("?%s\n", slmsg);
            if (hints) {
                vxxprintf("\n*************************\n");
                vxxprintf("HINT (Use SET HINTS OFF to suppress future hints):\n");
                vxxprintf("Try SET CARRIER OFF and SET LINE again, or else\n");
                vxxprintf("SET MODEM, SET LINE, and then DIAL.\n");
                vxxprintf("*************************\n\n");
            }
        }
    } else if (x == -3) {
        setmsg("Access to lock denied");
        if (msgs) {
            vxxprintf("Sorry, write access to UUCP lockfile directory denied.\n");
            if (hints) install_hint();
        }
    } else if (x == -4) {
        setmsg("Access to device denied");
        if (msgs) {
            vxxprintf("Sorry, access to device denied: %s\n", dev.c_str());
            if (hints) install_hint();
        }
    } else if (x == -5) {
        setmsg("Device is in use or unavailable");
        if (msgs) vxxprintf("Sorry, device is in use: %s\n", dev.c_str());
    } else {
        setmsg("Device open failed");
        // The system's reason replaces the general text when there is one.
        if (e) {
            setmsg(std::strerror(e));
            if (msgs) vxxprintf("Connection to %s failed: %s\n", dev.c_str(), std::strerror(e));
        } else if (msgs) {
            vxxprintf("Sorry, can't open connection: %s\n", dev.c_str());
        }
    }
    // Set on failure too, and before setflow, which would otherwise choose by network rules.
    network = 0;
    speed = ttgspd();
    if (x < 0) {
        local = dfloc;
        vxstrncpy(ttname, dftty, sizeof ttname);
        haveline = 0;
        if (mdmtyp < 0) {
            mdmtyp = mdmsav < 0 ? 0 : mdmsav;
            mdmsav = -1;
        }
        return msgs ? -9 : 0;
    }
    makestr(&slmsg, nullptr);
    vxstrncpy(ttname, dev.c_str(), 512);
    reliable = 0;
    setflow();
    haveline = 1;
    dologline();
    return afteropen(connect, server, gui, true);
}

void setflow() {
    // Without automatic flow control the user's own setting stands.
    if (!autoflow) return;
    // Guards the table: a connection type outside 0 to CXT_MAX keeps the current flow control.
    auto entry = [](int t) { return t >= 0 && t <= CXT_MAX ? cxflow[t] : flow; };
    if (network) {
        // A Telnet com port is treated like a modem, whatever its connection type says.
        flow = istncomport() ? cxflow[CXT_MODEM] : entry(cxtype);
        return;
    }
    if (!local) {
        flow = entry(cxtype);
        return;
    }
    if (cxtype == CXT_DIRECT) {
        flow = cxflow[CXT_DIRECT];
    } else if (cxtype == CXT_MODEM && dialfc == 10) {
        // Capabilities set by the user come before those of the modem type. Bit 32 decides: 36
        // contains it and gives flow 2, while 4 does not and gives 1.
        long caps = dialcapas ? dialcapas : mdmcapas();
        flow = (caps & 32) ? 2 : 1;
    }
}
