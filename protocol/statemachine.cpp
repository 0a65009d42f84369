// The protocol state machine: the action table (as data) and the actions of a client,
// a sender and a receiver.  The server's own actions are srvaction()'s.
#include "protocol/statemachine.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/permit.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/ztvdb.h"
#include "protocol/attr.h"
#include "protocol/requests.h"
#include "protocol/server.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "protocol/xferdisp.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "protocol/datacode.h"
#include "protocol/interpops.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/sinit.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"
#include "protocol/xfersettings.h"

int state = 0;
char vstate = 0;
char vcmd = 0;
int reget = 0, retrieve = 0, opkt = 0;
int oopts = -1;
int urserver = 0;
int cancel = 0;
char ipktack[32] = "";
int ipktlen = 0;
char *srimsg = nullptr;
const char *quarlv = "Quarl Version 2.14, 10 Nov 1999";
const char *protv = "Tolvex Protocol Module 8.0.158, 11 Sep 2002";
int fackpath = 1;
int fackbug = 0;
char *dldir = nullptr;
char savdir[257] = "";
int f_tmpdir = 0;
int xflg = 0;
int lastxfer = 0;
int epktflg = 0;

// ---- The action table ----------------------------------------------------------------

namespace {

constexpr int ALLST = -1;   // a rule for every state

struct qrule {
    int st;          // state, or ALLST
    char in;         // input character
    unsigned char act;
};

// Rules applied over the defaults, in order (a later rule wins).  The defaults: in every
// state but serve and generic, 'E' 71, 'q' 72 and every other printable input 73; in
// serve every input 29, in generic every input 49.
constexpr qrule qrules[] = {
    {ipkt, 'Y', 13},   {ipkt, 'E', 15},
    {rfile, 'F', 52},  {rfile, 'X', 53},  {rfile, 'B', 56},
    {rattr, 'A', 54},  {rattr, 'D', 55},  {rattr, 'Z', 58},
    {rdpkt, 'D', 57},  {rdpkt, 'Z', 60},  {rdpkt, 'q', 59},
    {ssinit, 'Y', 61}, {ssinit, 'R', 62}, {ssinit, 'G', 63}, {ssinit, 'C', 64},
    {ssfile, 'Y', 65},
    {ssattr, 'Y', 66},
    {ssdata, 'Y', 68}, {ssdata, 'q', 67},
    {sseof, 'Y', 69},
    {sseot, 'Y', 70},
    {serve, 'S', 12},  {serve, 'I', 17},  {serve, 'R', 18},  {serve, 'H', 19},
    {serve, 'V', 20},  {serve, 'W', 21},  {serve, 'J', 22},  {serve, 'O', 23},
    {serve, 'G', 25},  {serve, 'C', 26},  {serve, 'q', 27},  {serve, 'N', 28},
    {generic, 'I', 30}, {generic, 'C', 31}, {generic, 'A', 32}, {generic, 'D', 33},
    {generic, 'E', 34}, {generic, 'F', 35}, {generic, 'X', 36}, {generic, 'L', 37},
    {generic, 'H', 38}, {generic, 'R', 39}, {generic, 'K', 40}, {generic, 'S', 41},
    {generic, 'T', 42}, {generic, 'm', 43}, {generic, 'd', 44}, {generic, 'U', 45},
    {generic, 'W', 46}, {generic, 'V', 47}, {generic, 'q', 48},
    {rsinit, 'S', 12}, {rsinit, 'I', 17}, {rsinit, 'Y', 16},
    {rgen, 'S', 12},   {rgen, 'F', 52},   {rgen, 'X', 53},   {rgen, 'Y', 51},  {rgen, 'q', 50},
    {ssopkt, 'Y', 14},
    {ropkt, 'S', 12},  {ropkt, 'O', 24},
    // Start letters begin a transaction in any state.
    {ALLST, 's', 1},   {ALLST, 'v', 2},   {ALLST, 'r', 3},   {ALLST, 'h', 4},
    {ALLST, 'j', 5},   {ALLST, 'o', 6},   {ALLST, 'c', 7},   {ALLST, 'k', 8},
    {ALLST, 'g', 9},   {ALLST, 'x', 10},  {ALLST, 'a', 11},
};

constexpr qtable_t mktable() {
    qtable_t t{};
    for (int st = 0; st < NSTATES; st++) {
        unsigned char dflt = st == serve ? 29 : st == generic ? 49 : 73;
        for (int c = 33; c < 128; c++) t[st][c - 32] = dflt;
        if (st != serve && st != generic) {
            t[st]['E' - 32] = 71;
            t[st]['q' - 32] = 72;
        }
    }
    for (const qrule &r : qrules) {
        for (int st = 0; st < NSTATES; st++)
            if (r.st == ALLST || r.st == st) t[st][r.in - 32] = r.act;
    }
    return t;
}

}  // namespace

const qtable_t tbl = mktable();

int qaction(int st, int input) {
    if (st < 0 || st >= NSTATES) return 0;
    int col = (input < 32 || input > 127) ? 0 : input - 32;
    int a = tbl[st][col];
    return a == 255 ? 0 : a;
}

// ---- Helpers ---------------------------------------------------------------------------

namespace {

char qempty[1] = "";

void qsetbct() {
    bctu = bctr;
    bctl = bctr == 4 ? 2 : bctr;
}

// The data of the packet just read, decoded into srvcmd (NUL-terminated).
const char *qdecodesrv() {
    srvptr = srvcmd;
    *srvcmd = '\0';
    if (rdatap && rln > 0) decode(rdatap, putsrv, 0);
    return srvcmd;
}

// The data of a D packet into the open output.
int qputdata() {
    if (binary && !parity && !query) return bdecode(rdatap, putfil);
    return decode(rdatap, query ? puttrm : putfil, 1);
}

void qackdata() {
    if (streaming) fastack();
    else ack();
}

// Opens the output of the file announced: the screen, a command or a file for a text
// header; the mail or print command for those dispositions; else the file itself.
int qopenout() {
    if (xflg) {
        if (!remfile || !remdest || !*remdest) return opent(&iattr);
        return rempipe ? openc(ZOFILE, remdest) : opena(remdest, &iattr);
    }
    const char *d = (iattr.disp.len > 0 && iattr.disp.val) ? iattr.disp.val : "";
    if (*d == 'M') return openmail(d + 1, ofilnam);
    if (*d == 'P') return openprnt(d + 1);
    return opena(filnam, &iattr);
}

}  // namespace

int qloginfree = 0;

bool qneedlogin() { return x_login && !x_logged; }

const char *qrefused(int perm, const char *msg) {
    if (!server && !inserver) return nullptr;   // a transfer of this side's own user
    if (qneedlogin()) {
        qloginfree = 1;
        return "Login required";
    }
    return en_ok(perm) ? nullptr : msg;
}

void rdebug() {
    dodebug(DEB_NUM, "rdebug server", "", server);
    dodebug(DEB_NUM, "rdebug justone", "", justone);
}

void streamon() {
    if (streamok) {
        streaming = 1;
        timint = 0;
    }
}

void wheremsg() {
    if (local || quiet) return;
    int n = filcnt - filrej;
    bool sent = myjob == 's';
    if (!sent && myjob != 'v' && myjob != 'r') return;
    const char *dir = sent ? "SENT" : "RCVD";
    if (n <= 0) {
        if (filcnt > 0) vxxprintf(" %s: (0 files)          \n", dir);
        return;
    }
    const char *from = sent ? sfspec : rrfspec;
    const char *to = sent ? srfspec : rfspec;
    char v1[1024], v2[1024];   // a peer's name is shown, never obeyed
    if (n == 1) {
        if (!from || !*from) return;
        vxxprintf(" %s: [%s]", dir, vxvisible(from, v1, sizeof v1));
        if (to && *to) vxxprintf(" To: [%s]", vxvisible(to, v2, sizeof v2));
    } else {
        const char *last = sent ? sfspec : rfspec;
        if (!last || !*last) return;
        vxxprintf(" %s: (%d files) Last: [%s]", dir, n, vxvisible(last, v1, sizeof v1));
    }
    vxxprintf(" (%s)\n", success ? "OK" : "FAILED");
}

int qrestart() {
    int one = justone;
    if (tinit(1) < 0) return -9;
    justone = one;
    resetc();
    sendmode = 0;
    havefs = 0;
    nakstate = 1;
    what = 0;
    cmarg2 = qempty;
    if (r_save > -1) recursive = r_save;
    if (p_save > -1) fnspath = p_save;
    state = serve;
    return Q_MORE;
}

int qfinish() {
    rdebug();
    if (!server) {
        wheremsg();
        return 0;
    }
    if (justone) {
        justone = 0;
        wheremsg();
        return 0;
    }
    return qrestart();
}

int qerror(const char *msg) {
    char m[1024];
    vxstrncpy(m, msg ? msg : "", sizeof m);   // msg may be epktmsg itself
    errpkt(m);
    return qfinish();
}

// ---- Actions ---------------------------------------------------------------------------

namespace {

using qact_fn = int (*)(int c);

// Sends this side's I packet before a client request.
int qsendi() {
    if (sipkt('I') < 0) return qfinish();
    state = ipkt;
    return Q_MORE;
}

// The request of a client, once its I packet was answered (or refused).
int qsendreq() {
    int x;
    if (vcmd) {
        tinit(0);
        x = scmd(vcmd, cmarg);
    } else {
        x = srinit(reget, retrieve, opkt);
    }
    if (x < 0) {
        if (!srimsg || !*srimsg) makestr(&srimsg, "Error sending string");
        errpkt(srimsg);
        success = 0;
        return qfinish();
    }
    if (!vcmd && x == 1) {
        state = ssopkt;
        return Q_MORE;
    }
    rtimer();
    rftimer();
    winlo = 0;
    nakstate = 1;
    state = vstate;
    return Q_MORE;
}

// The file's EOF told the receiver to discard it: its result was shown when it closed.
bool eofdiscard = false;

// Data packets while window slots are free.
int qsenddata() {
    int x = sdata();
    if (x == -2) {
        window(1);
        clsif();
        success = 0;
        return 0;
    }
    if (x == -9) {
        errpkt("User cancelled");
        window(1);
        timint = s_timint;
        success = 0;
        return 0;
    }
    if (x < 0) {
        window(1);
        if (clsif() < 0) cxseen = 1;
        eofdiscard = cxseen || czseen;
        seof(eofdiscard ? 1 : 0);
        spbatch(0);   // the data sdata left gathered, with the EOF behind it
        state = sseof;
        return Q_MORE;
    }
    state = ssdata;
    return Q_MORE;
}

// The file or batch was cancelled before its data: close it and send a discarding Z.
int qskipfile() {
    clsif();
    eofdiscard = true;
    sxeof(1);
    state = sseof;
    return Q_MORE;
}

// The reply to a file or text header: the window for its data and the session record.
int qrcvheader() {
    initattr(&iattr);
    streamon();
    if (window(wslotn) < 0) return qerror("Can't open window");
    if (ztvdbopen) slotstate(what, "RECEIVE", server ? "SERVER" : "", fspec ? fspec : "");
    state = rattr;
    return Q_MORE;
}

int a_send(int) {   // 1: s
    if (tinit(1) < 0) return -9;
    if (!sinit()) return qfinish();
    state = ssinit;
    return Q_MORE;
}

int a_receive(int) {   // 2: v
    if (tinit(1) < 0) return -9;
    nakstate = 1;
    state = rsinit;
    return Q_MORE;
}

int a_get(int c) {   // 3, 4, 5: r, h, j
    if (tinit(1) < 0) return -9;
    vstate = rsinit;
    vcmd = 0;
    opkt = 0;
    if (c == 'r') {
        reget = retrieve = 0;
        ipktack[0] = '\0';
        ipktlen = 0;
    } else if (c == 'h') {
        retrieve = 1;
    } else {
        reget = 1;
    }
    return qsendi();
}

int a_getopts(int) {   // 6: o
    if (tinit(1) < 0) return -9;
    vstate = rsinit;
    opkt = 1;
    retrieve = oopts < 0 ? 0 : (oopts & 1);
    reget = oopts < 0 ? 0 : (oopts & 4);
    vcmd = 0;
    return qsendi();
}

int a_remote(int c) {   // 7, 8, 9: c, k, g
    if (tinit(1) < 0) return -9;
    vstate = rgen;
    vcmd = c == 'c' ? 'C' : c == 'k' ? 'K' : 'G';
    return qsendi();
}

int a_server(int) { return srvaction(10); }   // 10: x, 17-49

int a_cancel(int) {   // 11: a
    if (sbufnum < 0 || rbufnum < 0) tinit(1);
    int su = bctu, sl = bctl;
    bool one = epktflg != 0;
    if (one) bctu = bctl = 1;
    errpkt("User cancelled");
    if (one) {
        bctu = su;
        bctl = sl;
        epktflg = 0;
    }
    success = 0;
    return 0;
}

int a_sinit(int) { return rcv_s_pkt(); }   // 12: S

int a_iack(int) {   // 13: ipkt Y
    // With I packets off the Y is the one sipkt left in sstate: no packet, no parameters.
    bool real = sendipkts && rdatap;
    int n = !real || rln < 0 ? 0 : rln > 31 ? 31 : rln;
    if (n) std::memcpy(ipktack, rdatap, static_cast<size_t>(n));
    ipktack[n] = '\0';
    ipktlen = n;
    if (real) spar(rdatap);
    cancel = 0;
    winlo = 0;
    urserver = 1;
    return qsendreq();
}

int a_opkt(int) {   // 14: ssopkt Y
    int x = sopkt();
    if (x < 0) {
        errpkt(srimsg ? srimsg : "Error sending string");
        success = 0;
        return qfinish();
    }
    if (x > 0) return Q_MORE;
    rtimer();
    rftimer();
    winlo = 0;
    nakstate = 1;
    state = vstate;
    return Q_MORE;
}

int a_inak(int) {   // 15: ipkt E, the peer does not know I packets
    if (rsn >= 0) freerpkt(rsn);
    winlo = 0;
    return qsendreq();
}

int a_rsinit_y(int) {   // 16: rsinit Y
    freerbuf(0);
    resend(0);
    return Q_MORE;
}

int a_remote_q(int) {   // 50: rgen q
    if (bye_active && ttchk() < 0) {
        msleep(500);
        bye_active = 0;
        ttclos(0);
        clsof(0);
        success = 1;
        return 1;
    }
    success = 0;
    return 0;
}

int a_shortreply(int) { return rcv_shortreply(); }   // 51: rgen Y

int a_fileheader(int) {   // 52: F
    // Before the name is even looked at: rcvfil may already rename what is there.
    if (const char *no = qrefused(en_sen, "SEND disabled")) return qerror(no);
    xflg = 0;
    if (!czseen) cancel = 0;
    if (dest == 3) calibrate = 1;
    if (!rcvfil(filnam)) return qerror(rf_err ? rf_err : "");
    if (filcnt <= 1) crc16 = 0;
    if (fackbug) {
        ack();
    } else {
        char *name = fspec ? fspec : filnam;
        if ((server && !en_ok(en_cwd)) || !fackpath) zstrip(name, &name);
        std::string enc;
        if (encstr(name) >= 0 && data) enc = data;
        ack1(enc.c_str());
    }
    return qrcvheader();
}

int a_textheader(int) {   // 53: X
    if (remfile && !rempipe && remdest && *remdest) {   // a reply that goes into a file
        if (const char *no = qrefused(en_sen, "SEND disabled")) return qerror(no);
    }
    xflg = 1;
    if (!czseen) cancel = 0;
    ack();
    if (query) {
        querybuf[0] = '\0';
        qbufp = querybuf;
        qbufn = 0;
    }
    what = 8;
    return qrcvheader();
}

int a_attr(int) {   // 54: rattr A
    int x = gattr(rdatap, &iattr);
    ack1(iattr.reply.val ? iattr.reply.val : "");
    if (x < 0) {
        const char *why = getreason(iattr.reply.val ? iattr.reply.val : "");
        vxscreen(SCR_ST, SCRST_REFUSED, 0, why);
        if (tralog && tlogfmt == 0) doxlog(what, filnam, fsize, binary, 1, why);
    }
    return Q_MORE;
}

int a_firstdata(int) { return rcv_firstdata(); }   // 55: rattr D

int a_eot(int) {   // 56: rfile B
    ack();
    reot();
    if (f_tmpdir) {
        zchdir(savdir);
        f_tmpdir = 0;
    }
    return qfinish();
}

int a_data(int) {   // 57: rdpkt D
    if (!cxseen && !czseen && !discard) {
        if (qputdata() < 0) {
            if (keep == 0 || (keep == 2 && !binary)) discard = 1;
            return qerror("Error writing data");
        }
        qackdata();
        return Q_MORE;
    }
    const char *reply = czseen ? "Z" : "X";
    if (!streaming) {
        ack1(reply);
    } else if (!cancel) {
        ack1(reply);
        cancel++;
    } else if (czseen) {
        return qerror("User canceled");
    } else {
        fastack();
    }
    return Q_MORE;
}

int a_emptyeof(int) {   // 58: rattr Z
    rf_err = const_cast<char *>("Can't create file");
    timint = s_timint;
    int x = 1;
    bool skipped = false;
    if (!discard) {
        x = qopenout();
        if (x == -17) {
            discard = 1;
            rejection = 1;
            skipped = true;
        }
    }
    if ((x > 0 || skipped) && reof(filnam, &iattr) >= 0) {
        if (skipped) vxscreen(SCR_ST, SCRST_SKIPPED, 9, "");
        ack();
        state = rfile;
        return Q_MORE;
    }
    return qerror(rf_err ? rf_err : "");
}

int a_rcvquit(int) {   // 59: rdpkt q
    timint = s_timint;
    window(1);
    cxseen = 1;
    clsof(1);
    success = 0;
    return 0;
}

int a_eof(int) {   // 60: rdpkt Z
    int x = reof(filnam, &iattr);
    if (x == 2 || x == 3) {
        vxscreen(SCR_ERROR, 0, 0, "Receiver can't delete temp file");
        return qfinish();
    }
    if (x < 0) {
        const char *m = x == -5 ? "RENAME failed" : x == -4 ? "MOVE failed"
                      : x == -3 ? "Can't print file" : x == -2 ? "Can't mail file"
                      : "Can't close file";
        return qerror(m);
    }
    if (query) conoll("");
    if (czseen) {
        if (cancel) return qerror("User canceled");
        ack1("Z");
    } else {
        ack();
    }
    state = rfile;
    return Q_MORE;
}

int a_sinit_y(int) {   // 61: ssinit Y
    spar(rdatap ? rdatap : "");
    cancel = 0;
    qsetbct();
    if (sendmode == 2 && !(atcapu && rscapu))
        return qerror("RESEND capabilities not negotiated");
    if (!xflg) {   // a file leaves; a text reply is the command's own business
        if (const char *no = qrefused(en_get, "GET disabled")) return qerror(no);
    }
    what = 2;
    lastxfer = 2;
    if (sfile(xflg) < 1) {
        const char *m = xflg ? "Can't execute command"
                      : (epktmsg && *epktmsg) ? epktmsg : "Can't open file";
        return qerror(m);
    }
    if (!xflg && filcnt <= 1) crc16 = 0;
    resetc();
    rtimer();
    rftimer();
    streamon();
    if (ztvdbopen) slotstate(what, "SEND", filnam, "");
    state = ssfile;
    return Q_MORE;
}

int a_resinit(int) {   // 62, 63, 64: ssinit R, G, C
    xsinit();
    return Q_MORE;
}

int a_file_y(int) {   // 65: ssfile Y
    qdecodesrv();
    ffc = 0;
    if (*srvcmd && sendmode != 2) {
        if (fdispla == 2 || fdispla == 3) vxscreen(SCR_ASNAME, 0, 0, srvcmd);
        dotlog(DEB_TEXT, " remote name:", srvcmd, 0);
        makestr(&psrfspec, srvcmd);
    }
    if (cxseen || czseen) return qskipfile();
    if (atcapu) {
        int x = sattr(stdinf | xflg, 1);
        if (x < 0) return qerror("Can't send attributes");
        if (x > 0) {
            state = ssattr;
            return Q_MORE;
        }
    }
    if (window(wslotn) < 0) return qerror("Can't open window");
    return qsenddata();
}

int a_attr_y(int) {   // 66: ssattr Y
    ffc = 0;
    if (cxseen || czseen) return qskipfile();
    if (rsattr(rdatap ? rdatap : "") < 0) {
        discard = 1;
        return qskipfile();
    }
    int x = sattr(stdinf | xflg, 0);
    if (x < 0) return qerror("Can't send attributes");
    if (x > 0) return Q_MORE;
    if (window(wslotn) < 0) return qerror("Can't open window");
    return qsenddata();
}

int a_sendquit(int) {   // 67: ssdata q
    window(1);
    cxseen = 1;
    clsif();
    success = 0;
    return 0;
}

int a_data_y(int) {   // 68: ssdata Y
    canned(rdatap ? rdatap : "");
    return qsenddata();
}

// What happens to a file once it was sent: deleted, moved or renamed.
void qaftersend() {
    if (moving) {
        if (zdelet(filnam) == 0) dotlog(DEB_TEXT, " deleted", filnam, 0);
        else dotlog(DEB_TEXT, " delete failed:", vx_errstr(), 0);
    } else if (snd_move && *snd_move) {
        std::string to = snd_move;
        if (to.back() != '/') to += '/';
        const char *base = filnam;
        zstrip(filnam, const_cast<char **>(&base));
        to += base;
        if (zrename(filnam, to.c_str()) == 0) dotlog(DEB_TEXT, " moved to ", snd_move, 0);
        else dotlog(DEB_TEXT, " move failed:", vx_errstr(), 0);
    } else if (snd_rename && *snd_rename) {
        const char *to = snd_rename;
        if (protointerp.quoting()) {
            char *p = srvcmd;
            int n = srvcmdlen;
            if (protointerp.evaluate(snd_rename, &p, &n) > -1 && *srvcmd) to = srvcmd;
        }
        if (zrename(filnam, to) == 0) dotlog(DEB_TEXT, " renamed to", to, 0);
        else dotlog(DEB_TEXT, " rename failed:", vx_errstr(), 0);
    }
}

int a_eof_y(int) {   // 69: sseof Y
    canned(rdatap ? rdatap : "");
    int was = discard;
    discard = 0;
    success = !(cxseen || czseen);
    if (success && was) success = rejection == 1 || rejection == '#' || rejection == '?';
    // Cancelled while its EOF was on the way: the file's line still gets its result.
    if (!success && !eofdiscard && (cxseen || czseen)) vxscreen(SCR_ST, SCRST_INTERRUPTED, 0, "");
    if (success) {
        vxscreen(SCR_ST, SCRST_OK, 0, "");
        // A file the peer refused counts as done, but it did not arrive: it is never
        // deleted, moved or renamed.
        if (!was) {
            makestr(&sfspec, psfspec);
            makestr(&srfspec, psrfspec);
            qaftersend();
        }
    }
    if (!czseen) {
        // X cancelled the file just ended, not the batch: the next file starts uncancelled.
        cxseen = 0;
        while (gnfile() > 0) {
            int x = sfile(xflg);
            if (x > 0) {
                state = ssfile;
                return Q_MORE;
            }
            if (x < 0) {
                success = 0;
                return 0;
            }
        }
    }
    tsecs = gtimer();
    fptsecs = gftimer();
    seot();
    state = sseot;
    return Q_MORE;
}

int a_eot_y(int) { return qfinish(); }   // 70: sseot Y

int a_error(int) {   // 71: E
    window(1);
    timint = s_timint;
    if (!epktmsg || !*epktmsg) {
        if (rdatap && rln > 0) vxstrncpy(pktmsgbuf, qdecodesrv(), sizeof pktmsgbuf);
        if (!*pktmsgbuf) vxstrncpy(pktmsgbuf, "Unknown error", sizeof pktmsgbuf);
        epktmsg = pktmsgbuf;
    }
    success = 0;
    xferstat = 0;
    if (!epktsent) {
        epktrcvd = 1;
        clsif();
        clsof(1);
        ermsg(epktmsg);
    }
    tstats();
    if (protointerp.cmdsource() || !backgrd || server) {
        xitsta |= what & 15;
        if (f_tmpdir) {
            zchdir(savdir);
            f_tmpdir = 0;
        }
        if (ztvdbopen) slotstate(what, "ERROR", epktmsg, "");
        return qfinish();
    }
    fatal("Protocol error");
}

int a_quit(int) {   // 72: q
    success = 0;
    clsif();
    clsof(1);
    tsecs = gtimer();
    fptsecs = gftimer();
    return success;
}

int a_unexpected(int) {   // 73
    errpkt("Unexpected packet type");
    window(1);
    xitsta |= what & 15;
    return qfinish();
}

// Action number -> its function; the server's numbers go to srvaction.
constexpr std::array<qact_fn, NACTIONS> mkactions() {
    std::array<qact_fn, NACTIONS> t{};
    t[1] = a_send;
    t[2] = a_receive;
    t[3] = t[4] = t[5] = a_get;
    t[6] = a_getopts;
    t[7] = t[8] = t[9] = a_remote;
    t[10] = a_server;
    t[11] = a_cancel;
    t[12] = a_sinit;
    t[13] = a_iack;
    t[14] = a_opkt;
    t[15] = a_inak;
    t[16] = a_rsinit_y;
    t[50] = a_remote_q;
    t[51] = a_shortreply;
    t[52] = a_fileheader;
    t[53] = a_textheader;
    t[54] = a_attr;
    t[55] = a_firstdata;
    t[56] = a_eot;
    t[57] = a_data;
    t[58] = a_emptyeof;
    t[59] = a_rcvquit;
    t[60] = a_eof;
    t[61] = a_sinit_y;
    t[62] = t[63] = t[64] = a_resinit;
    t[65] = a_file_y;
    t[66] = a_attr_y;
    t[67] = a_sendquit;
    t[68] = a_data_y;
    t[69] = a_eof_y;
    t[70] = a_eot_y;
    t[71] = a_error;
    t[72] = a_quit;
    t[73] = a_unexpected;
    return t;
}

constexpr auto qactions = mkactions();

}  // namespace

int rcv_s_pkt() {
    if (state == rgen) urserver = 1;
    if (qneedlogin()) {
        qloginfree = 1;
        errpkt("Login required");
        return server ? qrestart() : qfinish();
    }
    if (state == serve && !en_ok(en_sen)) {
        errpkt("SEND disabled");
        return justone ? qfinish() : qrestart();
    }
    if (dldir && *dldir && !f_tmpdir) {
        vxstrncpy(savdir, zgtdir(), sizeof savdir);
        if (zchdir(dldir)) f_tmpdir = 1;
    }
    nakstate = 1;
    rinit(rdatap ? rdatap : "");
    qsetbct();
    what = 4;
    lastxfer = 4;
    resetc();
    rtimer();
    rftimer();
    streamon();
    state = rfile;
    return Q_MORE;
}

int rcv_firstdata() {
    if (discard) {
        ack1("X");
        cancel++;
        state = rdpkt;
        return Q_MORE;
    }
    rf_err = const_cast<char *>("Can't open file");
    if (calibrate && !xflg) {
        vxopenx();
        qackdata();
        state = rdpkt;
        return Q_MORE;
    }
    const char *msg = rf_err;
    if (qopenout() > 0) {
        if (qputdata() >= 0) {
            qackdata();
            state = rdpkt;
            return Q_MORE;
        }
        msg = "Error writing data";
    } else if (rf_err && *rf_err) {
        msg = rf_err;
    }
    char m[1024];
    vxstrncpy(m, msg ? msg : "", sizeof m);
    errpkt(m);
    if (server && !justone) return qrestart();
    justone = 0;
    wheremsg();
    return 0;
}

int quarl() {
    for (;;) {
        if (sig_int_pending) {   // the guard that called us handles the interrupt
            success = 0;
            clsif();
            clsof(1);
            return 0;
        }
        int c = input();
        int a = qaction(state, c);
        if (a <= 0 || a >= NACTIONS) continue;
        qact_fn fn = qactions[a];
        int rc = fn ? fn(c) : srvaction(a);
        if (rc != Q_MORE) return rc;
    }
}
