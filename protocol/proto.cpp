// The protocol driver: the settings saved and restored around a transaction, the
// Telnet preparation, the line, the host start string, external protocols and the
// banners around the state machine.
#include "protocol/proto.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "charsets/csets.h"
#include "charsets/ucs.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "protocol/xferdisp.h"
#include "core/tables.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/ttpty.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "protocol/packet.h"
#include "protocol/sendfile.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"

int myjob = 0;
int is_tn = 0;
int b_save = 1, f_save = 1, c_save = -1, p_save = -1, r_save = -1, s_timint = -1,
    ss_save = -1;
int tn_b_xfer = 0;
int tn_no_encrypt_xfer = 0;
int xfrint = 1;
char *srvtxt = nullptr;
int bye_active = 0;
const char srv_ready[] = "TOLVEX READY TO SERVE...\r\n";

proto_sessionops protoops = {
    [] {},
    [] {},
    [] {},
    [] {},
    [] { return 0; },
    [](int) { return 0; },
    [] { return 0; },
    [] { return 0; },
};

void proto_register(const proto_sessionops &ops) { protoops = ops; }

namespace {

bool enc_stopped = false;   // this transaction suspended Telnet encryption

constexpr size_t TEMPLATE_MAX = 356;   // expanded command templates

// A command template with its one "%s" argument, when the result fits; else as it is.
std::string expand(const char *tmpl, const char *arg) {
    std::string t = tmpl ? tmpl : "";
    size_t at = t.find("%s");
    if (at == std::string::npos || !arg) return t;
    std::string r = t.substr(0, at) + arg + t.substr(at + 2);
    return r.size() < TEMPLATE_MAX ? r : t;
}

void tn_prepare() {
    enc_stopped = false;
    protoops.tnstart();
    // The service daemon's client steers its server through command autodownload.
    if (inserver) return;
    if (tn_no_encrypt_xfer && !sstelnet) {
        protoops.encpause();
        enc_stopped = true;
    }
}

void tn_restore() {
    if (enc_stopped) protoops.encresume();
    enc_stopped = false;
    protoops.tnend();
}

// The line end a host start string needs on this connection, after its CR.
std::string line_end() {
    std::string e;
    if (is_tn && protoops.tnnewline(0) == 2) e += '\n';
    if (network && ttnproto == 6) {
        int b = protoops.tnnewline(1);
        if (b == 1) e += '\0';
        else if (b == 2) e += '\n';
    }
    if (tnlm) e += '\n';
    return e;
}

// Types the command that starts the peer's side of the transaction on the remote host.
void host_start() {
    if (!local || !std::strchr("srgcjhk", myjob)) return;
    if (protoops.peerserving()) return;
    const protocol_entry &p = ptab[protocol];
    const char *t = myjob == 's' ? (binary ? p.host_bin_start : p.host_text_start)
                  : protocol == PROTO_K ? p.host_server_start : nullptr;
    if (!t || !*t) return;
    const char *arg = nullptr;
    if (myjob == 's' && (protocol == PROTO_X || protocol == PROTO_XC))
        arg = (cmarg2 && *cmarg2) ? cmarg2 : cmarg;
    std::string s = expand(t, arg) + '\r' + line_end();
    ttol(s.data(), static_cast<int>(s.size()));
    if (protocol == PROTO_K) msleep(400);
}

// Runs the protocol row's external command on the line.
void external() {
    const protocol_entry &p = ptab[protocol];
    const char *t = nullptr;
    if (myjob == 'v') {
        if (dldir && *dldir && !f_tmpdir) {
            vxstrncpy(savdir, zgtdir(), sizeof savdir);
            if (zchdir(dldir)) f_tmpdir = 1;
        }
        t = binary ? p.ext_recv_bin : p.ext_recv_text;
    } else if (myjob == 's') {
        t = binary ? p.ext_send_bin : p.ext_send_text;
    }
    if (!t || !*t) {
        vxxprintf("?Sorry, no external protocol defined for %s\r\n", p.name);
        return;
    }
    // The file name or pattern of a send, the as-name of a receive; quoted for the shell.
    const char *arg = nullptr;
    if (myjob == 's') arg = (cmarg && *cmarg) ? cmarg : (nfils > 0 && cmlist) ? cmlist[0] : nullptr;
    else if (cmarg2 && *cmarg2) arg = cmarg2;
    std::string cmd = expand(t, arg ? shquote(arg).c_str() : nullptr);
    dotlog(DEB_TEXT, myjob == 's' ? "Sending" : "Receiving", " via external protocol:", 0);
    dotlog(DEB_TEXT, "", cmd.c_str(), 0);
    success = ttruncmd(cmd.c_str());
    dotlog(DEB_TEXT, " status:", success ? "OK" : "FAILED", 0);
    if (f_tmpdir) {
        zchdir(savdir);
        f_tmpdir = 0;
    }
}

// The banners of a Tolvex transaction in this side's mode.
void banners() {
    if (myjob == 'x') {
        server = 1;
        if (howcalled == I_AM_SSHSUB) {
            ttol(srv_ready, static_cast<int>(sizeof srv_ready - 1));
        } else if (local) {
            vxxprintf("Entering server mode on %s\n", ttname);
            vxxprintf("Type Ctrl-C to quit.\n");
            if (srvdis) intmsg(-1);
            if (tcpsrfd >= 1) ttol(srv_ready, static_cast<int>(sizeof srv_ready - 1));
        } else if (!quiet && !backgrd && !protoops.serving()) {
            if (srvtxt && *srvtxt) vxxprintf("%s", srvtxt);
            vxxprintf("TOLVEX READY TO SERVE...\n");
        }
        return;
    }
    server = 0;
    if (local || quiet || backgrd) return;
    const char *give = nullptr, *ready = nullptr;
    switch (myjob) {
    case 'c': case 'g':
        give = "SERVER";
        ready = "TOLVEX READY TO SEND SERVER COMMAND...";
        break;
    case 'h': case 'j': case 'r':
        give = "SERVER";
        ready = "TOLVEX READY TO GET...";
        break;
    case 's':
        give = "RECEIVE";
        ready = "TOLVEX READY TO SEND...";
        break;
    case 'v':
        give = "SEND";
        ready = "TOLVEX READY TO RECEIVE...";
        break;
    default: return;
    }
    vxxprintf("Return to your local Tolvex and give a %s command.\n\n%s\n", give, ready);
}

// A REMOTE request (a generic command, a host command or a command of the peer's own).
bool remotereq() { return myjob == 'g' || myjob == 'c' || myjob == 'k'; }

// FINISH, BYE or REMOTE EXIT: a request that ends the session, which needs no answer
// when the session has ended already.
bool endsession() {
    char c = myjob == 'g' && cmarg ? *cmarg : 0;
    return c == 'F' || c == 'L' || c == 'X';
}

// True when the line is a serial device (not a descriptor number, command or network).
bool serial_line() {
    if (network || mdmtyp < 0 || !ttname[0]) return false;
    for (const char *p = ttname; *p; p++)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return true;
    return false;
}

void fail_display(const char *msg) {
    if (local && !backgrd && displa) vxscreen(SCR_ERROR, 0, 0, msg);
}

}  // namespace

void xxproto() {
    s_timint = timint;
    success = retrieve = reget = opkt = 0;

    if (local && ttchk() < 0) {
        if (endsession()) {
            if (bye_active) ttclos(0);
            success = 1;
            return;
        }
        // REMOTE LOGOUT sets bye_active too, but a logout nobody hears is no success.
        if (remotereq() || bye_active) {
            vxxprintf("?No connection\r\n");
            return;
        }
    }
    if (local && serial_line() && ttgspd() < 0 && speed < 0) {
        fail_display("Sorry, you must 'set speed' first");
        return;
    }
    vxsignal(SIGTERM, termtrap);   // not ignored: it ends the program once the transfer unwound
    if (ttopen(ttname, &local, mdmtyp, cdtimo) < 0) {
        fail_display("Can't open line");
        return;
    }
    if (is_tn) {
        ctlp[13] = ctlp[255] = 1;
        if (parity == 'e' || parity == 'm') ctlp[127] = 1;
        if (flow == 1) ctlp[17] = ctlp[19] = ctlp[145] = ctlp[147] = 1;
    }
    if (ttpkt((network || !local) ? -1 : speed, flow, parity) < 0) {
        fail_display("Can't condition line");
        return;
    }
    if (local && carrier && serial_line() && !ttfdflg && !ttpty && !ttpipe) {
        int m = ttgmdm();
        if (m >= 0 && !(m & BM_DCD)) {
            fail_display("Carrier required but not detected");
            return;
        }
    }
    host_start();

    if (protocol != PROTO_K) {
        external();
        return;
    }
    if (!local) connoi();
    vxsignal(SIGTERM, termtrap);
    kactive = 1;
    banners();
    rtimer();
    rftimer();
    utf8_reset(utf8_xfer);   // no half character from an earlier transfer
    resetc();
    tstaken = 0;
    conmute = server && ttisconsole();
    // The failure hints name the most recent local error: one of this transfer, not of
    // the line's preparation (a modem-signal query on a line that has none, say).
    errno = 0;
    quarl();
    conmute = 0;
    // A transaction that failed before its end (a refused file, a write error, a lost
    // line) still took its time: STATISTICS reports that, not an earlier transaction's.
    if (!success && !tstaken) tstats();
    // A REMOTE request that found the line gone only by trying it: it shows no display,
    // so without this the user would see nothing of why it failed.
    if (local && !success && remotereq() && ttchk() < 0) {
        if (endsession()) success = 1;
        else vxxprintf(rpackets ? "?Connection lost\r\n" : "?No connection\r\n");
    }
    if (!local) {
        setint();
        // A terminal program on the other end gets a moment to leave its transfer before
        // the prompt comes; a pipe or socket has nothing to settle, a service daemon's
        // client is a program that may send its next request at once, and a command-line
        // action that ends the program brings no prompt of ours to wait for.
        bool exits_now = zstate && !stayflg && !cnflg;
        if (!inserver && !exits_now && ttyfd >= 0 && isatty(ttyfd)) msleep(500);
        ttres();
    } else {
        vxscreen(SCR_DONE, 0, 0, "");
    }
    clsif();
    clsof(1);
    if (server) {
        if (!quiet && !backgrd && !inserver) vxxprintf("\nTolvex server done\n");
        server = 0;
    }
}

void proto() {
    myjob = sstate;
    if (isguest) en_pri = en_mai = en_del = 0;
    b_save = binary;
    f_save = fncnv;
    c_save = bctr;
    p_save = fnspath;
    r_save = recursive;
    s_timint = timint;
    ss_save = slostart;
    fcs_save = fcharset;
    tcs_save = tcharset;
    if (reliable == 1) slostart = 0;
    int s_patterns = patterns, s_filepeek = filepeek;

    is_tn = local ? (network && ttnproto == 1) : sstelnet;
    if (is_tn) tn_prepare();

    if (sstate) {
        bool keys = xfrint && local;
        if (xfrint) connoi();
        if (keys) conkeys(1);   // Ctrl-C reaches the key check as data
        xxproto();
        if (keys) conkeys(0);
    }
    sstate = 0;

    xferstat = success;
    kactive = 0;
    // The display belongs to this transaction: a later REMOTE command, which asks for
    // none, must not open the form (and draw its reply into it) because a transfer did.
    displa = 0;
    if (is_tn) tn_restore();
    patterns = s_patterns;
    filepeek = s_filepeek;
    streaming = 0;
    urclear = 0;
    if (!success) {
        // A transaction that failed before it began (no line) still fails the exit status.
        xitsta |= (what & 15) ? (what & 15) : 1;
        dotlog(DEB_TEXT, " failed:", epktmsg ? epktmsg : "", 0);
    }
    slostart = ss_save;
    recursive = r_save;
    fnspath = p_save;
    fncnv = f_save;
    binary = b_save;
    if (s_timint > -1) timint = s_timint;
    if (c_save > -1) bctr = c_save;
    s_timint = c_save = -1;
    pipesend = 0;
    xferend();
}
