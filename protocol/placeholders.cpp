// Least behaviour of protocol-engine services (see placeholders.h).  Append-only.
#include "protocol/placeholders.h"
#include "core/globals.h"
#include "core/zfile.h"
#include "protocol/datacode.h"

// Least behaviour until the protocol engine is built: bytes go to the writer unchanged.
int xpnbyte(int c, int, int, int (*writer)(char)) {
    if (c < 0 || !writer) return 0;
    return writer(static_cast<char>(c)) < 0 ? -1 : 0;
}

// Least behaviour until the protocol engine is built: no array is ever being sent.
int agnbyte() { return -1; }

int kstartactive = 0;
// Least behaviour until start-packet detection is built.
int kstart(int) { return 0; }


// Least behaviour until the translating byte pipes are built: the source's bytes
// untranslated, each counted in the file's byte count and CRC as it is read.
int xgnbyte(int, int, int (*fn)()) {
    int c = fn ? fn() : sndarray ? agnbyte() : zgetbyte();
    if (c < 0) return c;
    ffc++;
    if (docrc && (what & 2)) dofilcrc(c);
    return c;
}

// Least behaviour until the state machine and file sending are built: plain state.
long peakcps = 0;

// ---- The state machine's attribute packets, client requests and server actions ----------
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/placeholders.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "protocol/packet.h"
#include "protocol/recvfile.h"
#include "protocol/sinit.h"
#include "protocol/window.h"

namespace {

char ph_empty[1] = "";

bool ph_enabled(int p) { return (local && !tcp_incoming) ? (p & 1) : (p & 2); }

// The data of the packet just read, decoded into srvcmd.
void ph_decodesrv() {
    srvptr = srvcmd;
    *srvcmd = '\0';
    if (rdatap && rln > 0) decode(rdatap, putsrv, 0);
}

// A send slot for the current packet number, with data pointing at its data field.
void ph_slot() {
    if (sseqtbl[pktnum] < 0) {
        winlo = pktnum;
        getsbuf(pktnum);
    } else {
        data = s_pkt[sseqtbl[pktnum]].buf + PKTHDR;
    }
}

void ph_setattr(attrval &a, char *buf, size_t size, const char *v, int n) {
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= size) n = static_cast<int>(size) - 1;
    std::memcpy(buf, v, static_cast<size_t>(n));
    buf[n] = '\0';
    a.val = buf;
    a.len = n;
}

}  // namespace

fileattr iattr;

// Least behaviour until attribute packets are built: every field unknown, the replaced
// file's permissions kept with a negative length.
int initattr(fileattr *yy) {
    static char empty[1] = "";
    static char perms[24];
    if (!yy) return 0;
    attrval none{0, empty};
    yy->lengthk = yy->blksize = yy->length = -1;
    yy->type = yy->date = yy->creator = yy->account = yy->area = yy->password = none;
    yy->access = yy->encoding = yy->disp = yy->gprotect = yy->systemid = none;
    yy->recfm = yy->sysparam = yy->reply = none;
    vxstrncpy(perms, ofperms, sizeof perms);
    yy->lprotect.val = perms;
    yy->lprotect.len = perms[0] ? -static_cast<int>(std::strlen(perms)) : 0;
    return 0;
}

// Least behaviour until attribute packets are built: one A packet with the system id,
// the type, the date, the lengths and the permissions of a real file, then the end.
int sattr(int notafile, int first) {
    if (!first) return 0;
    fileattr a;
    initattr(&a);
    bool real = !notafile && !calibrate && !pipesend && !sndarray && !memstr && !funcstr;
    if (real && zsattr(&a) < 0) return 0;
    if (!real) {
        a.length = calibrate ? calibrate : -1;
        a.lengthk = calibrate ? (calibrate + 1023) / 1024 : -1;
    }
    std::string d;
    auto add = [&d](char tag, const std::string &v) {
        if (v.size() > 94) return;
        d += tag;
        d += static_cast<char>(tochar(static_cast<int>(v.size())));
        d += v;
    };
    add('.', vxsysid ? vxsysid : "U1");
    add('"', binary ? "B8" : "AMJ");
    if (binary == 0) add('*', "A");
    if (a.date.len > 0 && a.date.val) add('#', std::string(a.date.val, a.date.len));
    if (a.lengthk >= 0) add('!', std::to_string(a.lengthk));
    if (a.length >= 0) add('1', std::to_string(a.length));
    if (real && a.lprotect.len > 0) add(',', std::string(a.lprotect.val, a.lprotect.len));
    d += "@ ";
    if (nxtpkt() < 0) return -1;
    return spack('A', pktnum, static_cast<int>(d.size()), d.c_str());
}

// Least behaviour until attribute packets are built: the type sets the mode, the date
// decides an update, the lengths give the size; other attributes are kept or skipped.
int gattr(char *s, fileattr *yy) {
    static char reply[8], type[16], date[32], sysid[16], lprot[24];
    char refusals[4] = "";   // the tags refused (the first decides the reason)
    auto refuse = [&refusals](char tag) {
        size_t k = std::strlen(refusals);
        if (k + 1 < sizeof refusals) {
            refusals[k] = tag;
            refusals[k + 1] = '\0';
        }
    };
    if (!s || !yy) return -1;
    const char *end = s + std::strlen(s);
    while (s + 1 < end) {
        char tag = *s++;
        int n = unchar(*s++);
        if (n > end - s) n = static_cast<int>(end - s);
        std::string v(s, static_cast<size_t>(n));
        s += n;
        switch (tag) {
        case '"':
            ph_setattr(yy->type, type, sizeof type, v.data(), n);
            if (v[0] == 'A') binary = 0;
            else if (v[0] == 'B') binary = 1;
            else if (v[0] != 'I') refuse(tag);
            break;
        case '#':
            ph_setattr(yy->date, date, sizeof date, v.data(), n);
            if (fncact == 6 && !xflg && ofn1x && zstime(ofn1, yy, 1) == 1) refuse(tag);
            break;
        case '!': yy->lengthk = std::atol(v.c_str()); break;
        case '1': yy->length = std::atol(v.c_str()); break;
        case '.': ph_setattr(yy->systemid, sysid, sizeof sysid, v.data(), n); break;
        case ',':
            if (yy->lprotect.len >= 0) ph_setattr(yy->lprotect, lprot, sizeof lprot, v.data(), n);
            break;
        default: break;
        }
    }
    fsize = yy->length >= 0 ? yy->length : yy->lengthk >= 0 ? yy->lengthk * 1024 : -1;
    if (!*refusals && discard) refuse('?');
    if (!*refusals) {
        reply[0] = '\0';
        yy->reply.val = reply;
        yy->reply.len = 0;
        return 0;
    }
    std::snprintf(reply, sizeof reply, "N%s", refusals);
    yy->reply.val = reply;
    yy->reply.len = static_cast<int>(std::strlen(reply));
    discard = 1;
    rejection = refusals[0];
    return -1;
}

// Least behaviour until attribute packets are built: an N reply refuses the file.
int rsattr(const char *ackdata) {
    static char empty[1] = "";
    if (ackdata && *ackdata == 'N') {
        refused = const_cast<char *>(getreason(ackdata));
        dotlog(DEB_TEXT, " refused:", refused, 0);
        return -1;
    }
    refused = empty;
    return 0;
}

// Least behaviour until attribute packets are built: the reasons of the tags used here.
const char *getreason(const char *reply) {
    static char one[2];
    if (rejection == 1) return "name";
    if (!reply || *reply != 'N') return "";
    if (!reply[1]) return reply + 1;
    rejection = reply[1];
    switch (reply[1]) {
    case '!': case '1': return "size";
    case '"': return "type";
    case '#': return "date";
    case '*': return "encoding";
    case '+': return "disposition";
    case ',': case '-': return "protection";
    case '.': return "origin";
    case '?': return "name";
    default:
        if (reply[1] > 64) return "unknown";
        one[0] = reply[1];
        return one;
    }
}

// Least behaviour until client requests are built: plain requests, no option packets,
// short answers shown on the screen.
int havefs = 0;

int scmd(char type, const char *text) {
    ph_slot();
    int n = encstr(text ? text : "");
    if (n < 0) {
        makestr(&srimsg, "String too long");
        return -1;
    }
    return spack(type, pktnum, n, data);
}

int srinit(int reget, int retrieve, int options) {
    if (!cmarg || !*cmarg) {
        makestr(&srimsg, "GET with no filename");
        return -1;
    }
    if (options) {
        makestr(&srimsg, "GET Packet Internal Error 1");
        return -1;
    }
    ph_slot();
    int n = encstr(cmarg);
    if (n < 0) {
        makestr(&srimsg, "GET Packet Too Long for Server");
        return -1;
    }
    char type = retrieve ? (recursive ? 'W' : 'H') : recursive ? 'V' : reget ? 'J' : 'R';
    if (spack(type, pktnum, n, data) < 0) {
        makestr(&srimsg, "Send Packet Failure");
        return -1;
    }
    return 0;
}

int sopkt() {
    makestr(&srimsg, "GET Packet Internal Error 1");
    return -1;
}

int rcv_shortreply() {
    success = 0;
    bool dup = ipktlen > 0 && rdatap && std::strncmp(rdatap, ipktack, ipktlen) == 0;
    if (dup) {
        if (scmd(vcmd, cmarg) < 0) errpkt(srimsg ? srimsg : "Error sending string");
        return -1;
    }
    ipktack[0] = '\0';
    ipktlen = 0;
    urserver = 1;
    ph_decodesrv();
    if (*srvcmd && !quiet) vxxprintf("%s\n", srvcmd);
    if (!epktsent && !epktrcvd) success = 1;
    if (server && !justone) return qrestart();
    return 0;
}

// Least behaviour until client requests are built: a GET of one name or pattern.
int sgetinit(int recover, int options) {
    static char spec[4097];
    if (!ph_enabled(en_get)) {
        errpkt("GET disabled");
        return -1;
    }
    if (options) {
        errpkt("Unimplemented server function");
        return -1;
    }
    nolinks = recursive;
    filcnt = 0;
    if (whatru & WMI_FLAG) {
        binary = (whatru & WMI_FMODE) ? 1 : 0;
        if (!wearealike) fncnv = (whatru & WMI_FNAME) ? 1 : 0;
    }
    ph_decodesrv();
    cmarg = cmarg2 = ph_empty;
    std::string v = srvcmd;
    if (v.size() > 1 && ((v.front() == '{' && v.back() == '}') ||
                         (v.front() == '"' && v.back() == '"')))
        v = v.substr(1, v.size() - 2);
    if (v.empty()) {
        errpkt("GET without filename");
        return -1;
    }
    vxstrncpy(spec, v.c_str(), sizeof spec);
    havefs = 1;
    int n = nzxpand(spec, (matchdot ? ZX_MATCHDOT : 0) | (recursive ? ZX_RECURSE : ZX_FILONLY));
    if (n <= 0) {
        errpkt(n < 0 ? "Too many files match wildcard"
                     : iswild(spec) ? "No files match" : "File not found");
        return -1;
    }
    nfils = -n;
    cmarg = spec;
    freerpkt(winlo);
    winlo = 0;
    nakstate = 0;
    if (recover) sendmode = 2;
    if (!sinit()) return -1;
    if (!streaming) timint = chktimo(rtimo, timef);
    return 0;
}

// Least behaviour until the server's dispatch is built: it starts, answers I packets,
// sends files on GET, and obeys FINISH and BYE, with the login rule in every state;
// every other request is refused.
int srvaction(int action) {
    switch (action) {
    case 10: {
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
    case 18:
        if (qneedlogin()) {
            errpkt("Login required");
            return qrestart();
        }
        if (sgetinit(0, 0) < 0) return qfinish();
        vxsyslog(4, 1, "server", "GET", srvcmd);
        state = ssinit;
        return Q_MORE;
    case 19: case 20: case 21:
        if (qneedlogin()) return qerror("Login required");
        return qerror("Unimplemented server function");
    case 22: case 23: case 24: case 26:
        if (qneedlogin()) {
            errpkt("Login required");
            return qrestart();
        }
        return qerror("Unimplemented server function");
    case 25: {
        ph_decodesrv();
        size_t n = std::strlen(srvcmd);
        if (n + 2 <= static_cast<size_t>(srvcmdlen)) srvcmd[n + 1] = '\0';
        if (!*srvcmd) return qerror("Badly formed server command");
        char c = *srvcmd;
        if (qneedlogin() && c != 'H' && c != 'I' && c != 'L') {
            errpkt("Login required");
            return qrestart();
        }
        sstate = c;
        nakstate = 0;
        what = 8;
        if (!streaming && timint < 1) timint = chktimo(rtimo, timef);
        binary = 0;
        state = generic;
        return Q_MORE;
    }
    case 27: return success;   // idle, interrupted or lost: serving ends
    case 28: return qerror("Did you say RECEIVE instead of GET?");
    case 29:
        if (rcvtyp == 'E' || rcvtyp == 'Y') return qfinish();
        return qerror("Unimplemented server function");
    case 35:
        if (!ph_enabled(en_fin)) return qerror("FINISH disabled");
        ack();
        vxscreen(SCR_DONE, 0, 0, "");
        success = 1;
        return 0;
    case 37:
        if (!ph_enabled(en_bye)) return qerror("BYE disabled");
        ack();
        success = 1;
        msleep(750);
        vxscreen(SCR_DONE, 0, 0, "");
        doexit(0, xitsta);
    case 48:
        success = 0;
        clsif();
        clsof(1);
        return success;
    default:
        return qerror("Unimplemented REMOTE command");
    }
}
