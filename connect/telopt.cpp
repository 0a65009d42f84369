// The Telnet option table, the default policy of both roles, the RFC 1143
// negotiation state machine, the sender of WILL, WONT, DO and DONT, and the
// interpreter of every command that arrives.
//
// Invariants:
// - Loop-free against any peer: a command received gets at most one
//   negotiation reply, and none when it leaves the state as it was, except
//   the refusal of a request; an answer is never answered.  Both follow from
//   one table, tn_qtab.  INFINITE-LOOP-CHECK stays as an extra guard.
// - Trace lines are built only while tn_tracing() is true.
#include "connect/telnet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "connect/comport.h"
#include "connect/fwdx.h"
#include "connect/tcpconn.h"
#include "connect/netsec.h"
#include "protocol/autodl.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "interp/lexer.h"

const char *vxtelv = "Telnet support, 8.0.258, 20 Aug 2002";   // SHOW VERSIONS

// ---- Names --------------------------------------------------------------------------------

const char *const telopts[NTELOPTS + 1] = {
    "BINARY", "ECHO", "RCP", "SUPPRESS-GO-AHEAD", "NAME", "STATUS", "TIMING-MARK", "RCTE",
    "NAOL", "NAOP", "NAOCRD", "NAOHTS", "NAOHTD", "NAOFFD", "NAOVTS", "NAOVTD", "NAOLFD",
    "EXTEND-ASCII", "LOGOUT", "BYTE-MACRO", "DATA-ENTRY-TERMINAL", "SUPDUP", "SUPDUP-OUTPUT",
    "SEND-LOCATION", "TERMINAL-TYPE", "END-OF-RECORD", "TACACS-UID", "OUTPUT-MARKING",
    "TTYLOC", "3270-REGIME", "X.3-PAD", "NAWS", "TSPEED", "LFLOW", "LINEMODE", "XDISPLOC",
    "OLD-ENVIRON", "AUTHENTICATION", "ENCRYPTION", "NEW-ENVIRONMENT", "TN3270E", "xauth",
    "CHARSET", "remote-serial-port", "COM-PORT-CONTROL", "suppress-local-echo", "START-TLS",
    "TOLVEX", "send-url", "FORWARD-X", "stderr", "pragma-logon", "sspi-logon",
    "pragma-heartbeat", "ibm-sak", "unknown", nullptr};

const char *const telcmds[21] = {
    "EOF", "SUSP", "ABORT", "EOR", "SE", "NOP", "DMARK", "BRK", "IP", "AO", "AYT",
    "EC", "EL", "GA", "SB", "WILL", "WONT", "DO", "DONT", "IAC", nullptr};

const char *const telopt_modes[4] = {"REFUSED", "ACCEPTED", "REQUESTED", "REQUIRED"};

const char *telopt_name(int opt) {
    return telopt_known(opt) ? telopts[telopt_index(opt)] : "UNKNOWN";
}

const char *telcmd_name(int cmd) {
    if (cmd >= TN_EOF && cmd <= TN_IAC) return telcmds[cmd - TN_EOF];
    return cmd == TN_SAK ? "SAK" : "UNKNOWN";
}

// ---- State and settings -------------------------------------------------------------------

telopt_state telopt_states[NTELOPTS] = {};
fwdx_channel fwdx_chans[NFWDXCHANS] = {};
unsigned char tncnts[NTELOPTS][4] = {};

int tn_init = 0, tn_begun = 0, tn_first = 1, oldplex = -1;

int tn_wait_flg = 1, tn_infinite = 0, tn_sb_bug = 1, tn_delay_sb = 1, tn_duplex = 1;
int tn_deb = 0, tn_rem_echo = 1, tn_b_meu = 0, tn_b_ume = 0;
int tn_nlm = 2, tn_b_nlm = 0, tn_sfu = 0, tn_env_flg = 1;
int fwdx_no_encrypt = 0;
char *tn_fwdx_xauthority = nullptr;
char *tn_pr_uid = nullptr;
int tn_auth_how = 0, tn_auth_enc = 0, cx_type = 0;

char *tn_term = nullptr;
char *tn_loc = nullptr;
char tn_env_job[64] = "", tn_env_acct[64] = "", tn_env_prnt[64] = "", tn_env_disp[64] = "";
char *tn_env_sys = nullptr;
uservar_entry tn_env_uservar[NTNUSERVARS] = {};

namespace {

// The trace buffers of what is received and sent.
constexpr int TN_MSGSIZ = 12292;
char tn_msg[TN_MSGSIZ], tn_msg_out[TN_MSGSIZ];

// The default policy: server local, server peer, client local, client peer.
struct tn_policy {
    int opt;
    int srv_me, srv_u, me, u;
};
constexpr int RF = TN_NG_RF, AC = TN_NG_AC, RQ = TN_NG_RQ;
constexpr tn_policy tn_defaults[] = {
    {TELOPT_BINARY, AC, AC, AC, AC},
    {TELOPT_ECHO, RQ, RF, RF, AC},
    {TELOPT_SGA, RQ, RQ, AC, AC},
    {TELOPT_LOGOUT, AC, AC, AC, AC},
    {TELOPT_SNDLOC, RF, RF, RQ, RF},
    {TELOPT_TTYPE, RF, RQ, RQ, RF},           // the service daemon: peer REFUSED
    {TELOPT_NAWS, RF, RQ, RQ, RF},
    {TELOPT_AUTHENTICATION, RF, RQ, RQ, RF},
    {TELOPT_ENCRYPTION, RQ, RQ, RQ, RQ},
    {TELOPT_NEWENVIRON, RF, RQ, RQ, RF},
    {TELOPT_COMPORT, RF, RF, RQ, RF},
    {TELOPT_START_TLS, RF, RQ, AC, RF},       // only with SSL/TLS support
    {TELOPT_TOLVEX, RQ, RQ, RQ, RQ},
    {TELOPT_FORWARD_X, RF, RF, RF, AC},
};

// ---- RFC 1143 ---------------------------------------------------------------------------

enum tn_q { Q_NO, Q_YES, Q_WANTNO, Q_WANTNO_OPP, Q_WANTYES, Q_WANTYES_OPP, NQ };
enum tn_ev { EV_ON, EV_OFF, EV_ASK_ON, EV_ASK_OFF, NEV };   // received WILL/DO, WONT/DONT; asked
enum tn_act { A_NONE, A_ON, A_OFF };
struct tn_cell {
    unsigned char next;
    signed char reply;   // 1 WILL or DO, 0 WONT or DONT, -1 nothing
    unsigned char act;   // what the option's handler does
};

// [state][event][accept]: accept is whether the side's mode lets it be on.
constexpr tn_cell tn_qtab[NQ][NEV][2] = {
    // Q_NO
    {{{Q_NO, 0, A_NONE}, {Q_YES, 1, A_ON}},             // a request: refused or agreed
     {{Q_NO, -1, A_NONE}, {Q_NO, -1, A_NONE}},          // already off
     {{Q_WANTYES, 1, A_NONE}, {Q_WANTYES, 1, A_NONE}},
     {{Q_NO, -1, A_NONE}, {Q_NO, -1, A_NONE}}},
    // Q_YES
    {{{Q_WANTNO, 0, A_NONE}, {Q_YES, -1, A_NONE}},      // refused now: switch it off
     {{Q_NO, 0, A_OFF}, {Q_NO, 0, A_OFF}},
     {{Q_YES, -1, A_NONE}, {Q_YES, -1, A_NONE}},
     {{Q_WANTNO, 0, A_NONE}, {Q_WANTNO, 0, A_NONE}}},
    // Q_WANTNO: our switch-off awaits its answer
    {{{Q_NO, -1, A_OFF}, {Q_NO, -1, A_OFF}},            // a wrong answer still ends it
     {{Q_NO, -1, A_OFF}, {Q_NO, -1, A_OFF}},
     {{Q_WANTNO_OPP, -1, A_NONE}, {Q_WANTNO_OPP, -1, A_NONE}},
     {{Q_WANTNO, -1, A_NONE}, {Q_WANTNO, -1, A_NONE}}},
    // Q_WANTNO_OPP: and it is wanted on again afterwards
    {{{Q_YES, -1, A_NONE}, {Q_YES, -1, A_NONE}},
     {{Q_WANTYES, 1, A_OFF}, {Q_WANTYES, 1, A_OFF}},
     {{Q_WANTNO_OPP, -1, A_NONE}, {Q_WANTNO_OPP, -1, A_NONE}},
     {{Q_WANTNO, -1, A_NONE}, {Q_WANTNO, -1, A_NONE}}},
    // Q_WANTYES: our request awaits its answer
    {{{Q_YES, -1, A_ON}, {Q_YES, -1, A_ON}},
     {{Q_NO, -1, A_OFF}, {Q_NO, -1, A_OFF}},
     {{Q_WANTYES, -1, A_NONE}, {Q_WANTYES, -1, A_NONE}},
     {{Q_WANTYES_OPP, -1, A_NONE}, {Q_WANTYES_OPP, -1, A_NONE}}},
    // Q_WANTYES_OPP: and it is wanted off again afterwards
    {{{Q_WANTNO, 0, A_NONE}, {Q_WANTNO, 0, A_NONE}},
     {{Q_NO, -1, A_OFF}, {Q_NO, -1, A_OFF}},
     {{Q_WANTYES, -1, A_NONE}, {Q_WANTYES, -1, A_NONE}},
     {{Q_WANTYES_OPP, -1, A_NONE}, {Q_WANTYES_OPP, -1, A_NONE}}},
};

// The RFC 1143 state a side's flags spell (peer 0 our side, 1 the peer's).
int qget(const telopt_state &t, int peer) {
    int on = peer ? t.u : t.me;
    int ask = peer ? t.unanswered_do : t.unanswered_will;
    int neg = peer ? t.unanswered_dont : t.unanswered_wont;
    int opp = peer ? t.u_opp : t.me_opp;
    if (neg) return opp ? Q_WANTNO_OPP : Q_WANTNO;
    if (ask) return opp ? Q_WANTYES_OPP : Q_WANTYES;
    return on ? Q_YES : Q_NO;
}

void qset(telopt_state &t, int peer, int q) {
    int on = q == Q_YES || q == Q_WANTNO || q == Q_WANTNO_OPP;
    int ask = q == Q_WANTYES || q == Q_WANTYES_OPP;
    int neg = q == Q_WANTNO || q == Q_WANTNO_OPP;
    int opp = q == Q_WANTNO_OPP || q == Q_WANTYES_OPP;
    if (peer) {
        t.u = on, t.unanswered_do = ask, t.unanswered_dont = neg, t.u_opp = opp;
    } else {
        t.me = on, t.unanswered_will = ask, t.unanswered_wont = neg, t.me_opp = opp;
    }
}

int replycmd(int peer, int yes) {
    return peer ? (yes ? TN_DO : TN_DONT) : (yes ? TN_WILL : TN_WONT);
}


void trace_cmd(char *buf, const char *dir, int cmd, int opt) {
    if (!tn_tracing()) return;
    if (opt < 0)
        std::snprintf(buf, TN_MSGSIZ, "TELNET %s %s", dir, telcmd_name(cmd));
    else
        std::snprintf(buf, TN_MSGSIZ, "TELNET %s %s %s", dir, telcmd_name(cmd), telopt_name(opt));
    tn_trace(buf, opt < 0 ? cmd : opt);
}

int refused_required(int peer, int opt) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "Peer refuses TELNET %s %s negotiations - terminating connection",
                  peer ? "DO" : "WILL", telopt_name(opt));
    dodebug(DEB_LABEL, msg);
    if (tn_deb || debses) tn_debug(msg);
    vxxprintf("%s\n", msg);
    return tn_close();
}

// FORWARD-X runs only to a real X server over a protected connection.
bool fwdx_protected() {
    return fwdx_no_encrypt || ssl_active_flag || tls_active_flag ||
           (ttstream.encrypting() && ttstream.decrypting());
}

bool auth_on() {
    const telopt_state &a = telopt_states[TELOPT_AUTHENTICATION];
    return a.me || a.u;
}

int sopt_or_fail(int cmd, int opt) { return tn_sopt(cmd, opt) < 0 ? -1 : 0; }

// ---- What each option does when a side turns on or off --------------------------------

// The peer now performs the option (its WILL was agreed).
int on_peer(int opt, int echo) {
    telopt_state &t = telopt_rec(opt);
    switch (opt) {
    case TELOPT_BINARY:
        if (!t.me && !t.unanswered_will && t.me_mode >= TN_NG_RQ) return tn_req(opt, 0, 1) < 0 ? -1 : 0;
        return 0;
    case TELOPT_ECHO:
        return echo ? 2 : 0;
    case TELOPT_TTYPE:
        if (tn_ttype_ask() < 0) return -1;
        return 0;
    case TELOPT_AUTHENTICATION:
        // A new exchange: what a TLS handshake before it completed is not its outcome.
        authentication_version = 99;
        accept_complete = 0;
        if (sstelnet && netsecops.auth_request() < 0) return -1;
        return 0;
    case TELOPT_ENCRYPTION:
        if (!auth_on()) return tn_req(opt, 1, 0) < 0 ? -1 : 0;
        if (netsecops.auth_in_progress())
            t.need_to_send = 1;
        else
            netsecops.enc_send_support();
        if (!telopt_rec(opt).me && !telopt_rec(opt).unanswered_will && telopt_rec(opt).me_mode != TN_NG_RF)
            return tn_req(opt, 0, 1) < 0 ? -1 : 0;
        return 0;
    case TELOPT_NEWENVIRON: {
        static const unsigned char user[] = {0, 'U', 'S', 'E', 'R'};
        if (tn_ssbopt(opt, 1, user, sizeof user) < 0) return -1;
        telopt_rec(opt).unanswered_sb = 1;
        return 0;
    }
    case TELOPT_START_TLS:
        if (tn_ssbopt(opt, 1, nullptr, 0) < 0) return -1;
        telopt_rec(opt).me_follows = 1;
        return 0;
    case TELOPT_TOLVEX:
        if (!t.me) {
            if (tn_sztv(ZTV_SOP) < 0) return -1;
            const telopt_state &z = telopt_rec(opt);
            if (!z.unanswered_will && z.me_mode != TN_NG_RF && tn_req(opt, 0, 1) < 0) return -1;
        }
        return 0;
    default:
        return 0;
    }
}

// We now perform the option (the peer's DO was agreed).
int on_me(int opt) {
    telopt_state &t = telopt_rec(opt);
    switch (opt) {
    case TELOPT_BINARY:
        if (!t.u && !t.unanswered_do && t.u_mode >= TN_NG_RQ) return tn_req(opt, 1, 1) < 0 ? -1 : 0;
        return 0;
    case TELOPT_LOGOUT:
        ttclos(0);
        whyclosed = 2;
        telopt_rec(opt).unanswered_will = 0;
        return 6;
    case TELOPT_SNDLOC:
        if (tn_defer_sb()) t.need_to_send = 1;
        else if (tn_sndloc() < 0) return -1;
        return 0;
    case TELOPT_NAWS:
        if (tn_defer_sb()) t.need_to_send = 1;
        else if (tn_snaws() < 0) return -1;
        return 0;
    case TELOPT_COMPORT:
        reliable = 0;
        if (tn_defer_sb()) t.need_to_send = 1;
        else if (tn_sndcomport() < 0) return -1;
        return 0;
    case TELOPT_FORWARD_X:
        if (tn_defer_sb()) {
            t.need_to_send = 1;
        } else if (fwdx_send_options() < 0) {
            // Our side cannot run it after all: it is switched off again.
            return tn_req(opt, 0, 0) < 0 ? -1 : 0;
        }
        return 0;
    case TELOPT_AUTHENTICATION:
        authentication_version = 99;
        accept_complete = 0;
        return 0;
    case TELOPT_ENCRYPTION:
        if (!auth_on()) return tn_req(opt, 0, 0) < 0 ? -1 : 0;
        if (!t.u && !t.unanswered_do && t.u_mode != TN_NG_RF) return tn_req(opt, 1, 1) < 0 ? -1 : 0;
        return 0;
    case TELOPT_START_TLS:
        if (tn_ssbopt(opt, 1, nullptr, 0) < 0) return -1;
        telopt_rec(opt).me_follows = 1;
        return 0;
    case TELOPT_TOLVEX: {
        bool start = server || (local && (what == 16 ? autodl : inautodl)) || (!local && cmdadl);
        if (start && tn_sztv(ZTV_START) < 0) return -1;
        if (!telopt_rec(opt).u) {
            if (tn_sztv(ZTV_SOP) < 0) return -1;
            const telopt_state &z = telopt_rec(opt);
            if (!z.unanswered_do && z.u_mode != TN_NG_RF && tn_req(opt, 1, 1) < 0) return -1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// The peer no longer performs the option.
int off_peer(int opt, int echo) {
    telopt_state &t = telopt_rec(opt);
    switch (opt) {
    case TELOPT_ECHO:
        return echo == 0 ? 1 : 0;
    case TELOPT_NAWS:
        if (sstelnet || inserver) tn_setwinsize(80, 24);
        return 0;
    case TELOPT_AUTHENTICATION:
        if (sstelnet && t.u_mode == TN_NG_MU) {
            vxxprintf("Telnet authentication refused.\n");
            return tn_close();
        }
        if (t.u_mode == TN_NG_RQ) t.u_mode = TN_NG_AC;
        if (netsecops.auth_in_progress()) vxxprintf("Telnet authentication refused.\n");
        return sstelnet ? tn_no_encrypt() : 0;
    case TELOPT_ENCRYPTION:
        netsecops.enc_stop();
        return 0;
    case TELOPT_START_TLS:
        if (sstelnet && t.u_mode == TN_NG_MU) {
            vxxprintf("Telnet Start-TLS refused.\n");
            return tn_close();
        }
        return 0;
    case TELOPT_TOLVEX:
        t.u_start = t.me_ztv_req_start = t.me_ztv_req_stop = 0;
        return 0;
    default:
        return 0;
    }
}

// We no longer perform the option.  1 when a REQUIRED mode was lowered and
// the refusal is no longer fatal.
int off_me(int opt) {
    telopt_state &t = telopt_rec(opt);
    switch (opt) {
    case TELOPT_ENCRYPTION:
        netsecops.enc_stop();
        return 0;
    case TELOPT_AUTHENTICATION:
        if (!sstelnet && t.me_mode == TN_NG_MU) {
            if (tls_active_flag) {
                t.me_mode = TN_NG_AC;
                return 0;
            }
            vxxprintf("Telnet authentication refused.\n");
            return tn_close();
        }
        if (t.me_mode == TN_NG_RQ) t.me_mode = TN_NG_AC;
        if (netsecops.auth_in_progress()) vxxprintf("Telnet authentication refused.\n");
        return sstelnet ? 0 : tn_no_encrypt();
    case TELOPT_START_TLS:
        if (!sstelnet && t.me_mode == TN_NG_MU) {
            vxxprintf("Telnet Start-TLS refused.\n");
            return tn_close();
        }
        return 0;
    case TELOPT_TOLVEX:
        t.me_start = 0;
        return 0;
    default:
        return 0;
    }
}

// A negotiation command received for opt: cmd WILL, WONT, DO or DONT.
int negotiate(int cmd, int opt, int echo) {
    const int peer = cmd == TN_WILL || cmd == TN_WONT;
    const int yes = cmd == TN_WILL || cmd == TN_DO;
    if (opt == TELOPT_FORWARD_X && cmd == TN_WILL && !(fwdx_server_avail() > 0 && fwdx_protected())) {
        telopt_state &f = telopt_rec(opt);
        f.me_mode = f.u_mode = TN_NG_RF;
    }
    if (!telopt_known(opt)) return yes ? sopt_or_fail(replycmd(peer, 0), opt) : 0;
    telopt_state &t = telopt_rec(opt);
    // A client's TLS context is made when the peer first offers or asks for START-TLS
    // and it may be agreed to; a failure refuses it.
    if (opt == TELOPT_START_TLS && yes && !sstelnet && (peer ? t.u_mode : t.me_mode) != TN_NG_RF)
        netsecops.tls_client_need();
    const int mode = peer ? t.u_mode : t.me_mode;
    const tn_cell &c = tn_qtab[qget(t, peer)][yes ? EV_ON : EV_OFF][mode != TN_NG_RF];
    int r = 0;
    if (c.reply >= 0) r = tn_sopt(replycmd(peer, c.reply), opt);
    qset(telopt_rec(opt), peer, c.next);
    if (r < 0) return -1;
    int x = 0;
    if (c.act == A_ON) x = peer ? on_peer(opt, echo) : on_me(opt);
    else if (c.act == A_OFF) x = peer ? off_peer(opt, echo) : off_me(opt);
    if (x < 0 || yes) return x;
    const telopt_state &now = telopt_rec(opt);
    if ((peer ? now.u_mode : now.me_mode) == TN_NG_MU) return refused_required(peer, opt);
    return x;
}

// The command after an IAC.
int tn_xdoop(int echo, int (*readfn)(int)) {
    int c = tn_nextbyte(readfn);
    if (c < 0) return c;
    if (!((c >= TN_EOF && c <= TN_IAC) || c == TN_SAK)) {
        if (tn_tracing()) {
            std::snprintf(tn_msg, sizeof tn_msg, "TELNET RCVD UNKNOWN (%d)", c);
            tn_trace(tn_msg, c);
        }
        return 0;
    }
    if (ttnproto == NP_NONE) {
        ttnproto = NP_TELNET;
        dodebug(DEB_LABEL, "tn_doop discovered a Telnet command");
    }
    const bool seslogdeb = seslog && sessft == 99;
    if (seslogdeb) {
        logchar(static_cast<char>(TN_IAC));
        logchar(static_cast<char>(c));
    }
    if (c == TN_IAC) return 3;
    if (c < TN_SB) {
        trace_cmd(tn_msg, "RCVD", c, -1);
        if (c == TN_AYT) ttol("[Yes]\r\n", 7);
        return 0;
    }
    int opt = tn_nextbyte(readfn);
    if (opt < 0) return opt;
    if (seslogdeb) logchar(static_cast<char>(opt));
    if (c == TN_SB) {
        int len = 0;
        int x = tn_sb(opt, &len, readfn);
        if (x <= 0) return x;
        return tn_sbhandle(opt, len);
    }
    trace_cmd(tn_msg, "RCVD", c, opt);
    if (telopt_states[TELOPT_START_TLS].me_follows) return 0;
    return negotiate(c, opt, echo);
}

}  // namespace

// ---- Shared with the engine's other files ----------------------------------------------------

bool tn_isline() { return ttnet == 1 && ttnproto == NP_TELNET; }

// The debug log keeps a dump's lines as records of their own; the number
// ends the last one.
void tn_trace(const char *line, long n) {
    if (deblog && debok) {
        std::string_view s = line;
        for (;;) {
            size_t e = s.find("\r\n");
            std::string rec(s.substr(0, e));
            if (e == std::string_view::npos) {
                rec += "=" + std::to_string(n);
                dodebug(DEB_LABEL, rec.c_str());
                break;
            }
            dodebug(DEB_LABEL, rec.c_str());
            s.remove_prefix(e + 2);
        }
    }
    if (tn_deb || debses) tn_debug(line);
}

void (*tn_endhook)() = nullptr;

int tn_close() {
    ttclos(0);
    whyclosed = 2;
    if (tn_endhook) tn_endhook();
    return -3;
}

namespace {
// Whether our side (peer 0) or the peer's must perform the option: the connection's
// mode, or the role's default where a missing engine lowered it for the connection.
bool must(const telopt_state &t, int peer) {
    int now = peer ? t.u_mode : t.me_mode;
    int def = sstelnet ? (peer ? t.def_server_u_mode : t.def_server_me_mode)
                       : (peer ? t.def_u_mode : t.def_me_mode);
    return now == TN_NG_MU || def == TN_NG_MU;
}
}  // namespace

// START-TLS, AUTHENTICATION and ENCRYPTION are the options whose REQUIRED mode is a
// promise about the connection itself, so their outcome is checked, not only their
// answers: a peer that never answers, or answers with nothing usable, must not leave
// the connection in clear text.  TLS encrypts the connection, so it meets a required
// ENCRYPTION, which never runs inside it.
int tn_required_unmet() {
    const bool tls = ssl_active_flag || tls_active_flag;
    const telopt_state &st = telopt_states[TELOPT_START_TLS];
    if ((must(st, 0) || must(st, 1)) && !tls) return TELOPT_START_TLS;
    const telopt_state &a = telopt_states[TELOPT_AUTHENTICATION];
    if (sstelnet && must(a, 1)) {
        // Valid for the account asked for; a guest's authenticated address will do.
        int level = netsecops.auth_valid();
        if (!(level == 4 || (level == 3 && !std::strcmp(uidbuf, "anonymous")))) return TELOPT_AUTHENTICATION;
    }
    const telopt_state &e = telopt_states[TELOPT_ENCRYPTION];
    if (!tls && ((must(e, 0) && !ttstream.encrypting()) || (must(e, 1) && !ttstream.decrypting())))
        return TELOPT_ENCRYPTION;
    return -1;
}

bool tn_defer_sb() { return tn_delay_sb && tn_outst(0) && !tn_init; }

// A server keeps the size for an accepted connection or the service daemon,
// else for its command screen; LINES and COLUMNS follow.
void tn_setwinsize(int cols, int rows) {
    if (tcp_incoming || inserver) {
        tt_cols = cols;
        tt_rows = rows;
    } else {
        cmd_cols = cols;
        cmd_rows = rows;
    }
    char num[16];
    std::snprintf(num, sizeof num, "%d", rows);
    setenv("LINES", num, 1);
    std::snprintf(num, sizeof num, "%d", cols);
    setenv("COLUMNS", num, 1);
}

// A reader at its end may keep reporting nothing, so it is not asked forever.
int tn_nextbyte(int (*readfn)(int)) {
    for (int i = 0; i < 8; i++) {
        int c = readfn(0);
        if (c != -1) return c;
        if (intr_pending()) break;
    }
    return -1;
}

// ---- Policy and reset ---------------------------------------------------------------------

int tn_set_modes() {
    for (auto &v : tn_env_uservar) {
        std::free(v.name);
        std::free(v.value);
        v = {};
    }
    for (auto &t : telopt_states) {
        std::free(t.env_req);
        t = {};
        t.listen_socket = -1;
    }
    std::memset(tncnts, 0, sizeof tncnts);
    for (auto &ch : fwdx_chans) ch = {-1, -1, 0, 0};
    const bool tls = netsecops.tls_installed() != 0;
    for (const tn_policy &p : tn_defaults) {
        telopt_state &t = telopt_rec(p.opt);
        t.def_server_me_mode = p.srv_me;
        t.def_server_u_mode = p.srv_u;
        t.def_me_mode = p.me;
        t.def_u_mode = p.u;
        if (p.opt == TELOPT_TTYPE && inserver) t.def_server_u_mode = TN_NG_RF;
        if (p.opt == TELOPT_START_TLS && !tls) t.def_server_u_mode = t.def_me_mode = TN_NG_RF;
    }
    for (int i = 0; i < TELOPT_UNKNOWN; i++) {
        telopt_state &t = telopt_states[i];
        t.me_mode = sstelnet ? t.def_server_me_mode : t.def_me_mode;
        t.u_mode = sstelnet ? t.def_server_u_mode : t.def_u_mode;
    }
    return 1;
}

int tn_reset() {
    tn_wait_idx = 0;
    tn_wait_tmo = tn_tmo_secs;
    nflag = 0;
    static const char *const melabel[4] = {"tn_ini ME REFUSE ", "tn_ini ME ACCEPT ",
                                           "tn_ini ME REQUEST", "tn_ini ME REQUIRE"};
    static const char *const ulabel[4] = {"tn_ini U  REFUSE ", "tn_ini U  ACCEPT ",
                                          "tn_ini U  REQUEST", "tn_ini U  REQUIRE"};
    for (int i = 0; i < TELOPT_UNKNOWN; i++) {
        telopt_state &t = telopt_states[i];
        t.me = t.u = 0;
        t.unanswered_will = t.unanswered_do = t.unanswered_wont = t.unanswered_dont = 0;
        t.unanswered_sb = t.me_opp = t.u_opp = 0;
        t.me_mode = sstelnet ? t.def_server_me_mode : t.def_me_mode;
        t.u_mode = sstelnet ? t.def_server_u_mode : t.def_u_mode;
        if (deblog) {
            dodebug(DEB_TEXT, melabel[t.me_mode & 3], telopts[i]);
            dodebug(DEB_TEXT, ulabel[t.u_mode & 3], telopts[i]);
        }
        std::memset(tncnts[i], 0, sizeof tncnts[i]);
    }
    telopt_state &env = telopt_states[TELOPT_NEWENVIRON];
    if (!tn_env_flg) env.me_mode = env.u_mode = TN_NG_RF;
    // Nothing to tell without a location; the default stays for a later one.
    if (!tn_loc && !sstelnet) telopt_states[TELOPT_SNDLOC].me_mode = TN_NG_RF;

    for (auto &t : telopt_states) {
        t.me_start = t.me_ztv_req_start = t.me_ztv_req_stop = t.u_start = t.sop = 0;
        t.naws_w = t.naws_h = 0;
        t.stop = t.need_to_send = 0;
        if (!tn_first) std::free(t.env_req);
        t.env_req = nullptr;
        t.env_reqlen = 0;
        t.listen_socket = -1;
        t.u_follows = t.me_follows = 0;
        t.wait_for_sb = t.wait_for_ms = 0;
    }
    for (auto &ch : fwdx_chans) ch = {-1, -1, 0, 0};
    fwdx_reset_auth();

    // Options whose engines are missing are refused both ways.
    auto refuse = [](int opt) {
        telopt_state &t = telopt_rec(opt);
        t.me_mode = t.u_mode = TN_NG_RF;
    };
    if (ssl_only_flag || tls_only_flag) {
        refuse(TELOPT_START_TLS);
        refuse(TELOPT_ENCRYPTION);
    }
    if (!netsecops.enc_available()) refuse(TELOPT_ENCRYPTION);
    if (!netsecops.auth_available()) refuse(TELOPT_AUTHENTICATION);
    if (!tnc_available()) refuse(TELOPT_COMPORT);
    if (!fwdx_available()) refuse(TELOPT_FORWARD_X);
    tnc_init();
    tn_sbreset();
    tn_first = 0;
    return 0;
}

// ---- Sending --------------------------------------------------------------------------------

int tn_sopt(int cmd, int opt) {
    if (!tn_isline()) return -1;
    if (!((cmd >= TN_EOF && cmd <= TN_IAC) || cmd == TN_SAK) || opt < 0 || opt > 255) return -1;
    const int rec = telopt_index(opt);
    const bool known = rec != TELOPT_UNKNOWN;
    telopt_state &t = telopt_states[rec];
    if (known && ((cmd == TN_DO && t.unanswered_do) || (cmd == TN_WILL && t.unanswered_will) ||
                  (cmd == TN_DONT && t.unanswered_dont) || (cmd == TN_WONT && t.unanswered_wont)))
        return 0;
    if (telopt_states[TELOPT_START_TLS].me_follows) return 0;
    if (tn_infinite && cmd >= TN_WILL && cmd <= TN_DONT) {
        int k = cmd - TN_WILL;
        if (tncnts[rec][k] >= 5) {
            char msg[128];
            std::snprintf(msg, sizeof msg, "TELNET negotiation loop %s %s", telcmd_name(cmd),
                          telopt_name(opt));
            dodebug(DEB_LABEL, msg);
            if (tn_deb || debses) tn_debug(msg);
            return 0;
        }
        tncnts[rec][k]++;
        tncnts[rec][k ^ 1] = 0;   // WILL/WONT and DO/DONT are neighbours
    }
    trace_cmd(tn_msg_out, "SENT", cmd, opt);
    const char buf[3] = {static_cast<char>(TN_IAC), static_cast<char>(cmd), static_cast<char>(opt)};
    if (ttol(buf, 3) < 3) return -1;
    if (known) {
        if (cmd == TN_DONT) t.unanswered_do = 0;
        else if (cmd == TN_WONT) t.unanswered_will = 0;
        else if (cmd == TN_DO) t.unanswered_dont = 0;
        else if (cmd == TN_WILL) t.unanswered_wont = 0;
    }
    return 1;
}

int tn_req(int opt, int peer, int on) {
    if (!telopt_known(opt)) return 0;
    telopt_state &t = telopt_rec(opt);
    int q = qget(t, peer);
    const tn_cell &c = tn_qtab[q][on ? EV_ASK_ON : EV_ASK_OFF][1];
    if (c.reply < 0) {
        qset(t, peer, c.next);
        return 0;
    }
    int x = tn_sopt(replycmd(peer, c.reply), opt);
    if (x > 0) qset(telopt_rec(opt), peer, c.next);
    return x;
}

int tn_no_encrypt() {
    telopt_state &t = telopt_states[TELOPT_ENCRYPTION];
    // A REQUIRED mode is the operator's or the user's word: the connection ends
    // rather than going on in clear text.
    if (t.me_mode == TN_NG_MU || t.u_mode == TN_NG_MU) {
        vxxprintf("?Encryption required but not negotiated\n");
        return tn_close();
    }
    t.me_mode = t.u_mode = TN_NG_RF;
    netsecops.enc_stop();
    if (t.me || t.unanswered_will) {
        t.me = 0;
        if (tn_sopt(TN_WONT, TELOPT_ENCRYPTION) < 0) return -1;
        t.unanswered_wont = 1;
    }
    if (t.u || t.unanswered_do) {
        t.u = 0;
        if (tn_sopt(TN_DONT, TELOPT_ENCRYPTION) < 0) return -1;
        t.unanswered_dont = 1;
    }
    return 0;
}

// ---- Receiving ------------------------------------------------------------------------------

int tn_doop(int c, int echo, int (*readfn)(int)) {
    if (ttnet != 1 || (ttnproto != NP_NONE && ttnproto != NP_TELNET)) return 0;
    if (c != TN_IAC || !readfn) return -1;
    int x = tn_xdoop(echo, readfn);
    if (!tn_begun && x >= 0 && x != 6 && ttyfd >= 0) {
        int y = tn_start();
        if (y < 0) return y;
    }
    return x;
}

// ---- Traces ---------------------------------------------------------------------------------

bool tn_tracing() { return (deblog && debok) || tn_deb || debses; }

void tn_debug(const char *text) {
    if (!text || !(tn_deb || debses)) return;
    if (what == 0 || what == 16 || what == 32 || what == 64) conoll(text);
}

int tn_hex(char *line, int cap, const unsigned char *data, int n) {
    if (!line || cap <= 0 || !data || n <= 0) return 0;
    int len = static_cast<int>(strnlen(line, static_cast<size_t>(cap)));
    auto put = [&](const char *s) {
        while (*s && len < cap - 1) line[len++] = *s++;
        line[len] = '\0';
    };
    char hex[4];
    for (int i = 0; i < n; i += 16) {
        put("\r\n  ");
        for (int j = 0; j < 16; j++) {
            if (j == 8) put("| ");
            if (i + j < n) {
                std::snprintf(hex, sizeof hex, "%02x ", data[i + j]);
                put(hex);
            } else {
                put("   ");
            }
        }
        put(" ");
        for (int j = 0; j < 16 && i + j < n; j++) {
            if (j == 8) put(" ");
            unsigned char b = data[i + j];
            char ch[2] = {static_cast<char>(b >= 32 && b < 127 ? b : '.'), '\0'};
            put(ch);
        }
    }
    put("\r\n  ");
    return len;
}
