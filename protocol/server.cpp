// The server's dispatch (see server.h).
//
// A refusal is an Error packet followed by the machine's finish, after which a server not
// limited to one transaction waits in serve again; a refusal for a missing login (GET,
// option packets, generic and host commands) restarts the server even then.
#include "protocol/server.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "core/ttline.h"
#include "protocol/xferdisp.h"
#include "core/ztvdb.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/permit.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/requests.h"
#include "protocol/sinit.h"
#include "protocol/srvreply.h"
#include "protocol/statemachine.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"
#include "protocol/xfersettings.h"
#include "protocol/xfersettings.h"

srv_loginops srvloginops = {
    .login = [](const char *, const char *) { return 0; },
    .logout = [] {},
};

void srv_loginregister(const srv_loginops &ops) { srvloginops = ops; }

namespace {

// The session-database record of a command.
void srvrec(const char *name, std::string_view arg = {}) {
    if (ztvdbopen) slotstate(what, name, std::string(arg).c_str(), "");
}

// The data of the packet just read, decoded into srvcmd and ended by two NULs.
void decodesrv() {
    srvptr = srvcmd;
    *srvcmd = '\0';
    if (rdatap && rln > 0) decode(rdatap, putsrv, 0);
    srvcmdn = static_cast<int>(srvptr - srvcmd);
    if (srvcmdn + 1 < srvcmdlen) srvcmd[srvcmdn + 1] = '\0';
}

// A refusal for a missing login that restarts the server whatever justone says.
int loginrestart() {
    qloginfree = 1;
    errpkt("Login required");
    return qrestart();
}

void srvtimeout() {
    if (!streaming && timint < 1) timint = chktimo(rtimo, timef);
}

// The GET requests R, H, V, W and J.
int get(int action) {
    bool del = action == 19 || action == 21;
    bool rec = action == 20 || action == 21;
    if (qneedlogin() && (del || rec)) {
        qloginfree = 1;
        return qerror("Login required");
    }
    if (qneedlogin()) return loginrestart();
    if (del && !en_oklogin(en_del)) return qerror("Deleting files is disabled");
    if (rec) {
        recursive = 1;
        if (fnspath < 1) fnspath = 1;
    }
    if (del) moving = 1;
    if (sgetinit(action == 22, 0) < 0) return qfinish();
    static const char *const names[] = {"GET", "GET /DELETE", "GET /RECURSIVE",
                                        "GET /RECURSIVE /DELETE", "GET /RECOVER"};
    srvlog(names[action - 18], srvcmd);
    state = ssinit;
    return Q_MORE;
}

// An option packet, in serve (23) or while collecting them (24).
int optionpacket() {
    if (qneedlogin()) return loginrestart();
    int x = sgetinit(0, 1);
    if (x < 0) return qfinish();
    if (x > 0) {
        ack();
        state = ropkt;
        return Q_MORE;
    }
    srvlog("EXTENDED GET", cmarg ? cmarg : "");
    state = ssinit;
    return Q_MORE;
}

// The argument of a generic command: its first field.  False when the command is badly
// formed (an Error was sent).
bool argument(std::string &arg) {
    std::string_view f[SRVFIELDS];
    if (srvfields(f) < 0) return false;
    arg.assign(f[0]);
    return true;
}

bool hasdir(const std::string &name) {
    char *p;
    zstrip(name.c_str(), &p);
    return name != p;
}

// A text reply started, or the Error of its failure.
int started(int x, const char *nomatch, const char *failed) {
    if (x > 0) {
        state = ssinit;
        return Q_MORE;
    }
    return qerror(x < 0 && nomatch ? nomatch : failed);
}

// A routine of srvreply.h that ends its own transaction: its result to the command loop,
// or on with the machine.
int routine(int x) { return x >= 0 || x == -9 ? x : Q_MORE; }

int gcd() {
    std::string arg;
    if (!argument(arg)) return qerror("Badly formed server command");
    srvlog("REMOTE CD", arg.c_str());
    if (!en_ok(en_cwd)) return qerror("REMOTE CD disabled");
    int x = cwd(arg);
    srvrec("REMOTE CD", arg);
    if (x == 0) return qerror("Can't change directory");
    success = 1;
    if (x == 2) {
        if (!en_ok(en_typ)) return qerror("REMOTE TYPE disabled");
        for (const char *m : cdmsgfile) {
            if (!m || !*m || zchki(m) < 0) continue;
            binary = 0;
            if (sndtype(m)) {
                state = ssinit;
                return Q_MORE;
            }
        }
        ackstr(zgtdir());
    }
    return qfinish();
}

int gpwd() {
    srvlog("REMOTE PWD", "");
    if (!en_ok(en_cwd)) return qerror("REMOTE CD disabled");
    if (ackstr(zgtdir()) < 0) {
        ack();
        success = 0;
    } else {
        success = 1;
    }
    return qfinish();
}

int gdir() {
    std::string arg;
    if (!argument(arg)) return qerror("Badly formed server command");
    srvlog("REMOTE DIRECTORY", arg.c_str());
    if (!en_ok(en_dir)) return qerror("REMOTE DIRECTORY disabled");
    srvrec("REMOTE DIR", arg);
    if (!en_ok(en_cwd) && hasdir(arg)) return qerror("Access denied");
    return started(snddir(arg.c_str()), "No files match", "Can't list directory");
}

int gdelete() {
    std::string arg;
    if (!argument(arg)) return qerror("Badly formed server command");
    srvlog("REMOTE DELETE", arg.c_str());
    if (!en_oklogin(en_del)) return qerror("REMOTE DELETE disabled");
    srvrec("REMOTE DELETE", arg);
    if (en_ok(en_cwd)) {
        if (isdir(arg.c_str())) return qerror("It's a directory");
    } else if (hasdir(arg)) {
        return qerror("Access denied");
    }
    return started(snddel(arg.c_str()), "File not found", "DELETE failed");
}

int gfinish() {
    srvlog("FINISH", "");
    srvrec("SERVER FINISH");
    if (!en_ok(en_fin)) return qerror("FINISH disabled");
    ack();
    vxscreen(SCR_DONE, 0, 0, "");
    success = 1;
    return 0;
}

int gexit() {
    srvlog("REMOTE EXIT", "");
    srvrec("REMOTE EXIT");
    if (!en_oklogin(en_xit)) return qerror("EXIT disabled");
    ack();
    ttlinger(250);   // a terminal line loses what was just written when its process ends
    vxscreen(SCR_DONE, 0, 0, "");
    doexit(0, xitsta);
}

int gbye() {
    srvlog("BYE", "");
    srvrec("SERVER BYE");
    if (!en_ok(en_bye)) return qerror("BYE disabled");
    ack();
    success = 1;
    ttlinger(750);
    if (local) {
        ttres();
        vxscreen(SCR_DONE, 0, 0, "");
    }
    doclean(1);
    if (deblog) doclslog(0);
    if (inserver) srvloginops.logout();
    // Only a login shell is ended with the server; any other parent (inetd, init, a
    // shell that started us among other jobs) is left alone.
    pid_t parent = getppid();
    bool loginjob = parent > 1 && parent == getsid(0);
    if ((network && tcpsrfd > 0) || !loginjob) doexit(0, xitsta);
    zkself();
    doexit(0, xitsta);
}

int ghelp() {
    qloginfree = qneedlogin();
    srvlog("REMOTE HELP", "");
    srvrec("REMOTE HELP");
    return started(sndhlp(), nullptr, "Can't send help");
}

int gset() {
    std::string_view f[SRVFIELDS];
    if (srvfields(f) < 0) return qerror("Badly formed server command");
    std::string code(f[0]);
    srvlog("REMOTE SET", code.c_str());
    srvrec("REMOTE SET", code);
    if (!en_ok(en_set)) return qerror("REMOTE SET disabled");
    if (!remset(f[0], f[1])) return qerror("Unknown REMOTE SET parameter");
    success = 1;
    ack();
    return qfinish();
}

int gtype() {
    std::string arg;
    if (!argument(arg)) return qerror("Badly formed server command");
    srvlog("REMOTE TYPE", arg.c_str());
    if (!en_ok(en_typ)) return qerror("REMOTE TYPE disabled");
    srvrec("REMOTE TYPE", arg);
    if (!en_ok(en_cwd) && hasdir(arg)) return qerror("Access denied");
    binary = 0;
    return started(sndtype(arg.c_str()), nullptr, "Can't type file");
}

int gmkdir(bool remove) {
    std::string arg;
    if (!argument(arg)) return qerror("Badly formed server command");
    const char *name = remove ? "REMOTE RMDIR" : "REMOTE MKDIR";
    srvlog(name, arg.c_str());
    srvrec(name, arg);
    if (!en_ok(remove ? en_rmd : en_mkd))
        return qerror(remove ? "REMOTE RMDIR disabled" : "REMOTE MKDIR disabled");
    if (!en_ok(en_cwd)) return qerror("Directory access restricted");
    char *msg = nullptr;
    int x = vxmkdir(remove ? 1 : 0, arg.c_str(), &msg, 0, 0);
    if (x < 0) {
        const char *m = msg && *msg ? msg
                      : remove ? "Directory removal failure" : "Directory creation failure";
        return qerror(m);
    }
    if (ackstr(msg ? msg : "") < 0) ack();
    success = 1;
    return qfinish();
}

int gspace() {
    std::string arg;
    if (!argument(arg)) return qerror("Badly formed server command");
    srvlog("REMOTE SPACE", arg.c_str());
    if (!en_ok(en_spa)) return qerror("REMOTE SPACE disabled");
    if (!arg.empty() && !en_ok(en_cwd)) return qerror("Access denied");
    srvrec("REMOTE SPACE", arg);
    if (nopush) return qerror("Can't check space");
    int x = arg.empty() ? syscmd(SPACMD, {}) : syscmd(SPACM2, arg);
    return started(x, nullptr, "Can't check space");
}

int gwho() {
    std::string arg;
    if (!argument(arg)) return qerror("Badly formed server command");
    srvlog("REMOTE WHO", arg.c_str());
    srvrec("REMOTE WHO", arg);
    if (!en_ok(en_who)) return qerror("REMOTE WHO disabled");
    return started(syscmd(WHOCMD, arg), nullptr, "Can't do who command");
}

// 'q' in generic: a fatal line error, or an interrupt when FINISH may end the server.
int gquit() {
    bool intr = interrupted || sig_int_pending;
    if (!fatalio && intr) {
        if (!en_ok(en_fin)) {
            sig_int_pending = 0;   // refused: the server goes on
            interrupted = 0;
            return qerror("QUIT disabled");
        }
    }
    if (fatalio || intr) {
        srvlog("Interrupted", "");
        success = 0;
        xitsta |= what & 15;
    }
    int q = quiet;
    quiet = 1;
    clsif();
    clsof(1);
    quiet = q;
    tsecs = gtimer();
    fptsecs = gftimer();
    return success;
}

int generic_cmd(int action) {
    switch (action) {
    case 30: return routine(srv_login());
    case 31: return gcd();
    case 32: return gpwd();
    case 33: return gdir();
    case 34: return gdelete();
    case 35: return gfinish();
    case 36: return gexit();
    case 37: return gbye();
    case 38: return ghelp();
    case 39: return routine(srv_rename());
    case 40: return routine(srv_copy());
    case 41: return gset();
    case 42: return gtype();
    case 43: return gmkdir(false);
    case 44: return gmkdir(true);
    case 45: return gspace();
    case 46: return gwho();
    case 47: return routine(srv_query());
    case 48: return gquit();
    default: return qerror("Unimplemented REMOTE command");
    }
}

}  // namespace

int ackstr(const char *text) {
    if (pktnum < 0 || pktnum >= NSEQ) return -1;
    if (sseqtbl[pktnum] < 0) {
        if (getsbuf(pktnum) < 0) return -1;
    } else {
        data = s_pkt[sseqtbl[pktnum]].buf + PKTHDR;
    }
    int n = encstr(text ? text : "");
    if (n < 0) return -1;
    std::string enc(data, static_cast<size_t>(n));   // the ACK's slot may be this one
    return ack1(enc.c_str()) < 0 ? -1 : 0;
}

void srvlog(const char *name, const char *text) {
    if (vxxsyslog > 3 && vxxlogging) vxsyslog(4, 1, "server", name, text ? text : "");
}

int srvaction(int action) {
    qloginfree = 0;
    switch (action) {
    case 10: {
        // Without DELETE permission the server never overwrites or replaces what is here.
        if (!en_oklogin(en_del) && (fncact == 1 || fncact == 2 || fncact == 3 || fncact == 6)) {
            g_fncact = fncact;
            fncact = 0;
        }
        int rc = qrestart();
        if (rc == Q_MORE && ztvdbopen) slotstate(what, "SERVER", "", "");
        return rc;
    }
    case 17:
        spar(rdatap ? rdatap : "");
        ack1(rpar());
        tinit(0);
        cancel = 0;
        return Q_MORE;
    case 18: case 19: case 20: case 21: case 22:
        return get(action);
    case 23: case 24:
        return optionpacket();
    case 25: {
        decodesrv();
        if (!*srvcmd || srvcmdn <= 0) return qerror("Badly formed server command");
        char c = *srvcmd;
        if (qneedlogin() && c != 'H' && c != 'I' && c != 'L') return loginrestart();
        // The letter comes from the peer: only a command letter may reach the machine,
        // never one of its start letters or its quit.
        int a = qaction(generic, static_cast<unsigned char>(c));
        sstate = a >= 30 && a <= 47 ? c : static_cast<char>(PKT_ALIEN);
        nakstate = 0;
        what = 8;
        srvtimeout();
        binary = 0;
        state = generic;
        return Q_MORE;
    }
    case 26:
        if (qneedlogin()) return loginrestart();
        if (!en_oklogin(en_hos)) return qerror("REMOTE HOST disabled");
        if (nopush) return qerror("HOST commands not available");
        decodesrv();
        nakstate = 0;
        binary = 0;
        if (!syscmd(srvcmd, {})) return qerror("Can't do system command");
        what = 8;
        srvtimeout();
        srvlog("REMOTE HOST", srvcmd);
        state = ssinit;
        return Q_MORE;
    case 27: {
        int x = srv_timeout();
        return x >= 0 || x == -9 ? x : Q_MORE;
    }
    case 28: return qerror("Did you say RECEIVE instead of GET?");
    case 29:
        if (rcvtyp == 'E' || rcvtyp == 'Y') return qfinish();
        return qerror("Unimplemented server function");
    default:
        if (action >= 30 && action <= 49) return generic_cmd(action);
        return qerror("Unimplemented server function");
    }
}
