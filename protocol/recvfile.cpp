// Receiving files: the local name of an incoming file, its end, the end of the batch
// (see recvfile.h).
#include "protocol/interpops.h"
#include "protocol/recvfile.h"

#include <cstring>
#include <string>

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/permit.h"
#include "protocol/xferdisp.h"
#include "protocol/autodl.h"
#include "protocol/bytepipe.h"
#include "protocol/statemachine.h"
#include "core/tables.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "protocol/sendfile.h"
#include "protocol/xferfile.h"

char ofilnam[4097] = "";
char ofn1[4097] = "";
char *ofn2 = nullptr;
long ofn1len = -1;
int ofn1x = 0;
char *fspec = nullptr;
char ofperms[24] = "";
int opnerr = 0;
int g_fnrpath = -1;
char *rcvfilter = nullptr;
char *rcv_move = nullptr;
char *rcv_rename = nullptr;
int adl_ask = 0;

static char rferrbuf[128];
static bool calset = false;   // calibrate was set here for a receive to nowhere

static int refuse(const char *why) {
    vxstrncpy(rferrbuf, why, sizeof rferrbuf);
    rf_err = rferrbuf;
    return 0;
}

// A C0 control character or DEL: in a file name it rewrites the terminal of whoever
// lists the directory.
static bool hasctl(const char *s) {
    for (; *s; s++)
        if (static_cast<unsigned char>(*s) < 32 || *s == 127) return true;
    return false;
}

// A "!command" name names a pipe only when every permission for one is present.
static bool pipeallowed() {
    return usepipes && protocol == PROTO_K && !(rcvfilter && *rcvfilter) &&
           en_oklogin(en_hos) && !nopush;
}

// The receive-path mode for a name that came from the peer: automatic counts as none,
// and absolute is held to relative, so that the name stays below this directory.
static int peerpaths() {
    if (fnrpath == 4) return 0;
    if (fnrpath == 2) return 1;
    return fnrpath;
}

// Asks the user to confirm or replace the name; false when no answer was given.
static bool confirmname(char *name, int size) {
    const char *prompt = (clcmds && haveurl)
        ? "\r\nIncoming file from Tolvex server...\r\nPlease confirm output file specification or supply an alternative:"
        : "\r\nIncoming file from remote Tolvex...\r\nPlease confirm output file specification or supply an alternative:";
    char answer[ZMAXPATH + 1] = "";
    int x = protointerp.askfile(prompt, nullptr, 3, nullptr, name, answer, sizeof answer);
    if (x < 1 || !answer[0]) return false;
    if (answer[0] == '/') {
        if (g_fnrpath < 0) g_fnrpath = fnrpath;
        fnrpath = 2;
    }
    vxstrncpy(name, answer, size);
    return true;
}

static bool excepted(const char *name) {
    for (int i = 0; i < NSNDEXCEPT && rcvexcept[i]; i++)
        if (vxmatch(rcvexcept[i], name, filecase, 0)) return true;
    return false;
}

// Applies the collision action to an existing ofn1.  false: refused (rf_err is set).
static bool collision(bool dir) {
    char *p = zgperm(ofn1);
    vxstrncpy(ofperms, p ? p : "", sizeof ofperms);
    switch (fncact) {
    case 0: {   // rename: the new file gets a new name
        char *nn = nullptr;
        znewn(ofn1, &nn);
        ofn2 = nn;
        break;
    }
    case 1:     // overwrite
        if (dir) {
            refuse("Can't overwrite existing directory");
            dotlog(DEB_TEXT, " error - can't overwrite directory", "", 0);
            opnerr = discard = 1;
        } else {
            dotlog(DEB_TEXT, "overwriting", ofn1, 0);
        }
        break;
    case 2: {   // backup: the old file gets a new name
        if (dir) {
            dotlog(DEB_TEXT, " error - can't rename directory", "", 0);
            refuse("Can't rename existing directory");
            return false;
        }
        char *nn = nullptr;
        znewn(ofn1, &nn);
        ofn2 = nn;
        dotlog(DEB_TEXT, " backup:", ofn2 ? ofn2 : "", 0);
        break;
    }
    case 3:     // append
        ofperms[0] = '\0';
        if (dir) {
            dotlog(DEB_TEXT, " error - can't append to directory", "", 0);
            refuse("Can't append to a directory");
            return false;
        }
        dotlog(DEB_TEXT, " appending to", ofn1, 0);
        break;
    case 4:     // discard
        rejection = 1;
        discard = 1;
        ofperms[0] = '\0';
        dotlog(DEB_TEXT, " refused: name", "", 0);
        break;
    case 6:     // update: the date attribute decides
        if (dir) {
            refuse("File has same name as existing directory");
            dotlog(DEB_TEXT, " error - directory exists:", ofn1, 0);
            opnerr = discard = 1;
        }
        break;
    default: ofperms[0] = '\0'; break;
    }
    return true;
}

// The per-file counters and timers of a file being received.
static int startfile() {
    cps = oldcps = 0;
    rs_len = 0;
    ffc = 0;
    fsecs = gtimer();
    fpfsecs = gftimer();
    filcnt++;
    intmsg(filcnt);
    return 1;
}

int rcvfil(char *n) {
    ofn2 = nullptr;
    lsstate = 0;
    ofperms[0] = '\0';
    opnerr = 0;
    rejection = -1;
    pipesend = 0;   // a command destination belongs to one file only
    ofn1x = 0;
    ofn1len = -1;
    xpnbyte(-1, 0, 0, nullptr);

    char name[ZMAXPATH + 1] = "";
    if (srvcmd && rdatap) {
        long savecal = calibrate;
        calibrate = 0;
        srvptr = srvcmd;
        *srvptr = '\0';
        decode(rdatap, putsrv, 0);
        calibrate = savecal;
        vxstrncpy(name, srvcmd, sizeof name);
    }
    bool usergiven = false;   // the name came from the user, not the peer
    if (dest == 3) {
        calibrate = 1;
        calset = true;
        vxstrncpy(name, "CALIBRATE", sizeof name);
        usergiven = true;
    }
    bool noname = !name[0];   // stored as NONAME whatever the name conversion
    if (noname) vxstrncpy(name, "NONAME", sizeof name);
    makestr(&prrfspec, name);

    if ((adl_ask && apcactive == 2) || (clcmds && haveurl)) {
        if (!confirmname(name, sizeof name)) return refuse("Refused by user");
        usergiven = true;
    }
    if (!en_ok(en_cwd) && !hasnopath(name)) return refuse("Access denied");

    if (excepted(name)) {
        discard = 1;
        rejection = 1;
        refuse("Exception list");
        dotlog(DEB_TEXT, " refused: exception list", "", 0);
        vxstrncpy(n, name, 4097);
        makestr(&fspec, name);
        return startfile();
    }
    if (cmarg2 && *cmarg2 && dest != 3) {
        vxstrncpy(ofn1, name, sizeof ofn1);
        char as[ZMAXPATH + 1];
        // In a command the peer's name is one quoted word, never shell syntax.
        if (!evaltemplate(cmarg2, name, cmarg2[0] == '!', as, ZMAXPATH) || !as[0])
            vxstrncpy(as, cmarg2, sizeof as);
        vxstrncpy(name, as, sizeof name);
        usergiven = true;
    }
    // A "!command" the user gave (GET /COMMAND, an as-name) is the user's own request: the
    // permission that guards a peer's names does not apply to it.
    bool userpipe = usergiven && usepipes && !nopush && !(rcvfilter && *rcvfilter);
    // The service stores no such name for anyone; at the prompt it is kept only when the
    // user asked for literal names, not when the names went literal because the peer is a
    // system of our own kind.
    if (hasctl(name)) {
        if (inserver) return refuse("Unsafe file name");
        if (!usergiven && fncnv == 0 && f_save != 0)
            for (char *p = name; *p; p++)
                if (static_cast<unsigned char>(*p) < 32 || *p == 127) *p = '_';
    }
    if (name[0] == '!' && (userpipe || pipeallowed())) {
        pipesend = 1;
        std::memmove(name, name + 1, std::strlen(name));
    }
    if (std::strlen(name) > ZMAXPATH) name[ZMAXPATH - 1] = '\0';

    if (local && displa) vxscreen(SCR_FILENAME, 'F', 0, name);
    dotlog(DEB_TEXT, "Receiving", name, 0);

    if (pipesend) {
        std::string cmd = std::string("!") + name;
        vxstrncpy(ofn1, cmd.c_str(), sizeof ofn1);
        vxstrncpy(n, cmd.c_str(), 4097);
        makestr(&fspec, cmd.c_str());
        makestr(&prfspec, cmd.c_str());
        return startfile();
    }

    vxstrncpy(ofilnam, name, sizeof ofilnam);
    int paths = usergiven ? (fnrpath == 4 ? 0 : fnrpath) : peerpaths();
    if (usergiven || noname) vxstrncpy(ofn1, name, sizeof ofn1);
    else nzrtol(name, ofn1, fncnv, paths, sizeof ofn1);

    if (rcvfilter && *rcvfilter) {
        char cmd[9024];
        if (!evaltemplate(rcvfilter, ofn1, true, cmd, sizeof cmd - 1)) {
            vxxprintf("?Sorry, receive filter + filename too long, %d max.\n", ZMAXPATH);
            return refuse("Name too long");
        }
        pipesend = 1;
        std::string c = std::string("!") + cmd;
        vxstrncpy(n, c.c_str(), 4097);
        makestr(&fspec, c.c_str());
        makestr(&prfspec, c.c_str());
        return startfile();
    }

    bool isnull = !std::strcmp(ofn1, "/dev/null");
    bool dir = isdir(ofn1) != 0;
    if (!isnull && !stdouf && dest == 0) {
        ofn1len = zchki(ofn1);
        ofn1x = dir || ofn1len >= 0 || ofn1len == -3;
        if (!dir && zchko(ofn1) < 0) {
            opnerr = discard = 1;
            return refuse("Write access denied");
        }
        if (ofn1x && !collision(dir)) return 0;
    }

    const char *shown = (fncact == 0 && ofn1x && ofn2) ? ofn2 : ofn1;
    vxscreen(SCR_ASNAME, 'F', 0, shown);
    vxstrncpy(n, shown, 4097);

    if (!discard && paths != 0) {
        int made = zmkdir(n);
        if (made < 0) {
            dotlog(DEB_TEXT, " error - directory creation failure:", n, 0);
            return refuse("Directory creation failure.");
        }
        if (made > 0) dotlog(DEB_TEXT, " path created:", n, 0);
    }
    char full[ZMAXPATH + 1];
    if (calibrate || !zfnqfp(n, sizeof full, full)) vxstrncpy(full, n, sizeof full);
    makestr(&fspec, full);
    makestr(&prfspec, full);
    return startfile();
}

// The last byte written to the output file, -1 when none.
static int lastbyte() {
    if (zoutcnt > 0 && zoutptr) return static_cast<unsigned char>(zoutptr[-1]);
    if (ffc > 0 && zoutbuffer) return static_cast<unsigned char>(zoutbuffer[zobufsize - 1]);
    return -1;
}

int reof(const char *name, fileattr *zz) {
    success = 1;
    lsstate = 0;
    if (discard) {
        // Thrown away by choice (name, exception list, date) is a success; thrown away
        // because it could not be written (a directory in its place) is not.
        success = !opnerr && (rejection == 1 || rejection == '?' || rejection == '#') ? 1 : 0;
        if (!success) xitsta |= 4;
        if (o_isopen) clsof(1);
        filrej++;
        discard = 0;
        filnam[0] = '\0';
        return 0;
    }
    if (rdatap && rln > 0 && *rdatap == 'D') cxseen = 1;
    int cancelled = cxseen || czseen;
    if (cancelled) interrupted = 1;
    success = !cancelled;
    if (!success) filrej++;
    int x = 0;
    if (o_isopen) {
        bool shown = dest == 1 || (xflg && !remfile);
        if (success && !binary && eofmethod == 1 && !shown && lastbyte() != 26)
            pnbyte(26, putfil);
        x = clsof(cancelled);
        if (x < 0) {
            if (success) filrej++;
            success = 0;
        }
    }
    bool ondisk = !pipesend && !calibrate && dest == 0 && !stdouf;
    if (success && !calibrate) {
        if (zz && ondisk && name && *name) zstime(name, zz, 0);
        makestr(&rrfspec, prrfspec);
        makestr(&rfspec, prfspec);
    } else if (!success) {
        xitsta |= 4;
    }
    int disp = (zz && zz->disp.len > 0 && zz->disp.val) ? zz->disp.val[0] : 0;
    bool realfile = ondisk && disp != 'M' && disp != 'P';
    if (success && realfile && name && *name) {
        if (rcv_move && *rcv_move) {
            if (zrename(name, rcv_move) < 0) {
                dotlog(DEB_TEXT, " FAILED to move received file to", rcv_move, 0);
                x = -4;
            } else {
                dotlog(DEB_TEXT, " moving received file to", rcv_move, 0);
            }
        } else if (rcv_rename && *rcv_rename) {
            char to[ZMAXPATH + 1] = "";
            if (!evaltemplate(rcv_rename, name, false, to, ZMAXPATH) || !to[0] ||
                zrename(name, to) < 0) {
                dotlog(DEB_TEXT, " FAILED to rename received file to", to, 0);
                x = -5;
            } else {
                dotlog(DEB_TEXT, " renaming received file to", to, 0);
            }
        }
    }
    filnam[0] = '\0';
    pipesend = 0;
    return x;
}

void reot() {
    discard = czseen = cxseen = 0;
    pipesend = 0;
    if (calset) {
        calibrate = 0;
        calset = false;
    }
    if (g_fnrpath >= 0) {
        fnrpath = g_fnrpath;
        g_fnrpath = -1;
    }
    tstats();
}
