// Sending files: file list, next file, header, data, end of file and of the transaction
// (see sendfile.h).
//
// gnfile walks one list per transaction; its position (gnf_idx, the expansion in
// progress, whether the pipe was handed out) is private here and restarted by fnlist.
#include "protocol/sendfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "charsets/csets.h"
#include "core/ttio.h"
#include "protocol/xferdisp.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/ftype.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "protocol/datacode.h"
#include "protocol/interpops.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/sinit.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"
#include "protocol/xfersettings.h"

int sndsrc = 0;
char filnam[4097] = "";
char *cmargbuf = nullptr;
int tcs_save = -1, fcs_save = -1;
int gnferror = 0;
int drain = 0;
char cmdstr[1025] = "";
int fromgetpath = 0;
int rejection = -1;
int gnf_binary = 1;
int s_cset = 0;
int dcset7 = FC_ASCII, dcset8 = FC_LATIN1_ISO;
char *sndfilter = nullptr;
char *sndafter = nullptr, *sndbefore = nullptr, *sndnafter = nullptr, *sndnbefore = nullptr;
long sndsmaller = -1, sndlarger = -1;
int skipbup = 0;
char *filefile = nullptr;
char *sndxnam = nullptr;
char *getpath[MAXGETPATH] = {};
int ngetpath = 0;
const char *const stdin_name = "stdin";

static int gnf_idx = 0;              // next entry of cmlist
static bool gnf_fromlist = false;    // the expansion being handed out came from a list entry
static bool gnf_pipedone = false;    // the pipe's one pseudo-file was handed out
static bool gnf_listopen = false;    // the list file is open on ZMISCFILE
static bool gnf_spec = false;        // cmarg is a file pattern still to expand
static bool gnf_specxp = false;      // the file pattern's own expansion is being handed out
static char *onelist[2];             // cmlist for a send of standard input

// ---- The file list ----------------------------------------------------------------------

void fnlist() {
    sndsrc = calibrate ? -9 : (nfils < -1 ? -1 : nfils);
    if (!cmargbuf) {
        cmargbuf = static_cast<char *>(std::malloc(4097));
        if (!cmargbuf) fatal("fnlist: no memory for cmargbuf");
        cmargbuf[0] = '\0';
    }
    if (!cmarg2) cmarg2 = const_cast<char *>("");
    if (nfils == 0 && !calibrate && !sndarray) {
        vxstrncpy(cmargbuf, *cmarg2 ? cmarg2 : stdin_name, 4097);
        cmarg2 = const_cast<char *>("");
        onelist[0] = cmargbuf;
        onelist[1] = nullptr;
        cmlist = onelist;
        nfils = 1;
    }
    gnf_idx = 0;
    gnf_fromlist = false;
    gnf_pipedone = false;
    gnf_spec = sndsrc == -1;
    gnf_specxp = false;
    if (addlist) filenext = filehead;
}

static bool localdisplay() { return local && displa; }

// Reports a file of the list that cannot be sent.
static void skipped(const char *name, const char *why) {
    if (why) dotlog(DEB_TEXT, name, why, 0);
    if (localdisplay()) {
        vxscreen(SCR_FILENAME, 'F', 0, name);
        vxscreen(SCR_ST, SCRST_SKIPPED, 10, "");
    }
    if (tralog && tlogfmt == 0) doxlog(what, name, 0, binary, 1, "Skipped");
}

// Checks one name and takes it into filnam.  1 taken; 0 move on; -1 not found (the caller
// may try another search-path prefix); lastprefix says whether one is left.
static int candidate(const char *cand, bool lastprefix) {
    const char *c = tilde_expand(cand);
    bool ftprecurse = (what & 130) == 130 && recursive;
    long z = zchki(c);
    gnferror = z < 0 ? static_cast<int>(z) : 0;
    if (z == -2) {
        if (ftprecurse && isdir(c)) {
            fsize = 0;
            vxstrncpy(filnam, c, sizeof filnam);
            return 1;
        }
        return 0;
    }
    if (z >= 0) {
        fsize = z;
        if (fileselect(c, sndafter, sndbefore, sndnafter, sndnbefore, sndsmaller, sndlarger,
                       skipbup, NSNDEXCEPT, sndexcept)) {
            vxstrncpy(filnam, c, sizeof filnam);
            return 1;
        }
        gnferror = -6;
        return 0;
    }
    vxstrncpy(filnam, c, sizeof filnam);
    if (z == -1) {
        if (server && !lastprefix) return -1;
        skipped(c, server ? nullptr : ": open failure - skipped");
        return 0;
    }
    if (z == -3) {
        filrej++;
        dotlog(DEB_TEXT, "Read access denied", c, 0);
        skipped(c, nullptr);
    }
    return 0;
}

// Option bits of the expansion of one list entry.
static int xpandflags() {
    bool ftprecurse = (what & 130) == 130 && recursive;
    int f = (recursive || ftprecurse) ? 0 : ZX_FILONLY;
    if (nolinks) f |= ZX_NOLINKS;
    if (matchdot) f |= ZX_MATCHDOT;
    if (recursive) f |= ZX_RECURSE;
    return f;
}

// One entry of the list, tried with each search-path prefix.  1 taken, 0 next entry,
// 2 an expansion of several names waits in the shared list, -5 expansion overflow.
static int tryentry(const char *name) {
    bool search = server && ngetpath > 0 && name[0] != '/' && name[0] != '~';
    int nprefix = search ? ngetpath + 1 : 1;
    for (int k = 0; k < nprefix; k++) {
        bool last = k == nprefix - 1;
        std::string cand = name;
        if (search && !last) {
            std::string pre = getpath[k] ? getpath[k] : "";
            if (!pre.empty() && pre.back() != '/') pre += '/';
            cand = pre + name;
        }
        fromgetpath = search && !last;
        bool plain = !iswild(cand.c_str()) && !recursive && cand != ".";
        if (plain || zchki(cand.c_str()) >= 0) {
            int r = candidate(cand.c_str(), last);
            if (r == -1) continue;
            return r;
        }
        int n = nzxpand(cand.c_str(), xpandflags());
        if (n < 0) {
            gnferror = -5;
            return -5;
        }
        if (n == 0) {
            gnferror = -1;
            vxstrncpy(filnam, cand.c_str(), sizeof filnam);
            continue;
        }
        if (n == 1) {
            char buf[ZMAXPATH + 1];
            znext(buf);
            bool ftprecurse = (what & 130) == 130 && recursive;
            if (isdir(buf) && !ftprecurse) return 0;
            int r = candidate(buf, true);
            return r == 1 ? 1 : 0;
        }
        return 2;
    }
    return 0;
}

// The next line of the list file, false at its end (the file is then closed and forgotten).
static bool listline(char *buf, int size) {
    if (!gnf_listopen) {
        if (zopeni(ZMISCFILE, filefile) <= 0) {
            makestr(&filefile, nullptr);
            return false;
        }
        gnf_listopen = true;
    }
    for (;;) {
        if (zsinl(ZMISCFILE, buf, size) < 0) {
            zclose(ZMISCFILE);
            gnf_listopen = false;
            makestr(&filefile, nullptr);
            return false;
        }
        if (*buf) return true;
    }
}

int gnfile() {
    gnferror = 0;
    fsize = -1;
    if (!(what & 8) && xfermode == 0 && !addlist && !stdinf && !(server && (whatru & WMI_FLAG)))
        binary = gnf_binary;
    if ((pipesend && !(sndfilter && *sndfilter)) || gnf_pipedone) {
        if (gnf_pipedone) {
            pipesend = 0;
            return 0;
        }
        gnf_pipedone = true;
        vxstrncpy(filnam, cmarg ? cmarg : "", sizeof filnam);
        return 1;
    }
    if (sndsrc == -9) {
        vxstrncpy(filnam, "CALIBRATION", sizeof filnam);
        first = 1;
        fsize = calibrate;
        sndsrc = 0;
        gnf_idx = 1;
        return 1;
    }
    if (sndarray) {
        if (gnf_idx > 0) return 0;
        gnf_idx = 1;
        nfils = 0;
        vxstrncpy(filnam, sndxnam ? sndxnam : "", sizeof filnam);
        fsize = -1;
        return 1;
    }
    if (sndsrc == 0) {
        if (gnf_idx > 0 || nfils < 1 || !cmlist || !cmlist[0]) return 0;
        gnf_idx = 1;
        vxstrncpy(filnam, cmlist[0], sizeof filnam);
        return 1;
    }
    if (gnf_spec) {
        // One pattern in cmarg (nfils -1): expanded here, never a stale list.
        gnf_spec = false;
        int r = tryentry(cmarg ? cmarg : "");
        if (r != 2) return r == 1 || r == -5 ? r : 0;
        gnf_specxp = true;
    }
    bool ftprecurse = (what & 130) == 130 && recursive;
    for (;;) {
        if (sndsrc < 0) {
            // The shared list is read only for an expansion made here: after a name taken
            // as it is, it may still hold the caller's own expansion of that name.
            if (!gnf_fromlist && !gnf_specxp) return 0;
            char buf[ZMAXPATH + 1];
            while (znext(buf) > 0) {
                if (!ftprecurse && isdir(buf)) continue;
                if (candidate(buf, true) == 1) return 1;
            }
            if (!gnf_fromlist) return 0;
            sndsrc = 1;
            gnf_fromlist = false;
        }
        if (czseen) {
            dotlog(DEB_TEXT, "Transaction cancelled", "", 0);
            return -4;
        }
        char entry[ZMAXPATH + 1];
        if (filefile) {
            if (!listline(entry, sizeof entry)) return 0;
        } else if (addlist) {
            if (!filenext) return 0;
            if (!filenext->name) {
                vxxprintf("?Internal error expanding ADD list\n");
                return -5;
            }
            vxstrncpy(entry, filenext->name, sizeof entry);
            cmarg2 = filenext->asname ? filenext->asname : const_cast<char *>("");
            binary = filenext->mode;
            filenext = filenext->next;
        } else {
            if (gnf_idx >= nfils || !cmlist || !cmlist[gnf_idx]) return 0;
            vxstrncpy(entry, cmlist[gnf_idx++], sizeof entry);
        }
        int r = tryentry(entry);
        if (r == 1 || r == -5) return r;
        if (r == 2) {
            sndsrc = -1;
            gnf_fromlist = true;
        }
    }
}

// ---- The file header --------------------------------------------------------------------

static bool validtcs(int t) { return t >= 0 && t < NTCS; }

// Chooses text or binary and the character sets for a real file from its contents.
static void choosemode() {
    bool automatic = s_cset == 0 && xfrxla;
    fileorder = -1;
    int order = -1;
    int r = filepeek ? scanfile(filnam, &order, nscanfile) : -1;
    auto settcs = [&]() {
        int t = afcset[fcharset];
        if (!validtcs(t)) return;
        if (tcs_save < 0) tcs_save = tcharset;
        tcharset = t;
    };
    switch (r) {
    case SCAN_TEXT7:
    case SCAN_TEXT8: {
        binary = 0;
        if (!automatic) break;
        int want = r == SCAN_TEXT7 ? 128 : 256;
        if (fcsinfo[fcharset].size != want) {
            fcs_save = fcharset;
            fcharset = r == SCAN_TEXT7 ? dcset7 : dcset8;
        }
        settcs();
        break;
    }
    case SCAN_UTF8:
    case SCAN_UCS2: {
        binary = 0;
        if (automatic) {
            fcs_save = fcharset;
            tcs_save = tcharset;
            fcharset = r == SCAN_UTF8 ? FC_UTF8 : FC_UCS2;
            if (r == SCAN_UCS2) fileorder = order;
        }
        int t = afcset[fcharset];
        if (validtcs(t)) tcharset = t == TC_TRANSPARENT ? TC_UTF8 : t;
        break;
    }
    case SCAN_TEXT: binary = 0; break;
    case SCAN_BINARY: binary = 1; break;
    default: break;
    }
    setxlatype(tcharset, fcharset);
}

// The name to announce for the file in filnam (or cmdstr for a text header).
static void sendname(int x, bool notafile, char *name, int size) {
    if (x) {
        vxstrncpy(name, cmdstr, size);
        return;
    }
    if (cmarg2 && *cmarg2) {
        char buf[256];
        if (protointerp.quoting()) {
            char *p = buf;
            int room = 255;
            if (protointerp.evaluate(cmarg2, &p, &room) < 0 || !buf[0]) vxstrncpy(buf, cmarg2, sizeof buf);
        } else {
            vxstrncpy(buf, cmarg2, sizeof buf);
        }
        vxstrncpy(name, buf, size);
    } else {
        int conv = notafile ? 0 : fncnv;
        int paths = notafile ? 0 : fnspath;
        if (conv && (!std::strcmp(whoareu, "U1") || !std::strcmp(whoareu, "UN"))) conv = -1;
        nzltor(filnam, name, conv, paths, size);
    }
    if (!*name) std::snprintf(name, static_cast<size_t>(size), "FILE%02d", filcnt % 100);
}

// Encodes the name into the current slot; a name that does not fit is cut until it does.
static int encodename(const char *name) {
    std::string s = name;
    for (;;) {
        int n = encstr(s.c_str());
        if (n >= 0 || s.empty()) return n;
        s.pop_back();
    }
}

int sfile(int x) {
    if (sndfilter && *sndfilter && !x) pipesend = 1;
    bool notafile = calibrate || sndarray || pipesend || x;
    if (tcs_save >= 0) tcharset = tcs_save;
    if (fcs_save >= 0) fcharset = fcs_save;
    tcs_save = fcs_save = -1;
    setxlatype(tcharset, fcharset);
    lsstate = 0;

    char name[ZMAXPATH + 1];
    if (x) {
        binary = 0;
    } else {
        if (xfermode == 0 && !addlist) {
            bool xl = xfrxla && tcharset != TC_TRANSPARENT;
            if (!wearealike || xl) {
                if (!notafile) choosemode();
            } else {
                binary = 1;
            }
        }
    }
    sendname(x, notafile, name, 256);
    if (!x) {
        char opened[ZMAXPATH + 1];
        vxstrncpy(opened, filnam, sizeof opened);
        if (sndfilter && *sndfilter) {
            if (!evaltemplate(sndfilter, filnam, true, opened, ZMAXPATH)) {
                vxxprintf("?Sorry, send filter + filename too long, %d max.\n", ZMAXPATH);
                return 0;
            }
        }
        if (sendmode == 2 && !binary) {
            std::string m = std::string("Recovery attempted in TEXT mode: ") + filnam;
            vxstrncpy(pktmsgbuf, m.c_str(), sizeof pktmsgbuf);
            epktmsg = pktmsgbuf;
            return 0;
        }
        if (!openi(opened)) return 0;
        if (sendmode == 3 && sendstart > 0 && zfseek(sendstart) < 0) {
            clsif();
            return 0;
        }
    }
    if (nxtpkt() < 0) return 0;
    int len = encodename(name);
    if (len < 0) return 0;
    int type = x ? 'X' : 'F';
    int rc = spack(type, pktnum, len, data);
    if (rc < 0) return rc;

    setxlatype(tcharset, fcharset);
    if (x) {
        vxscreen(SCR_XHEADER, 'X', pktnum, cmdstr);
        dotlog(DEB_TEXT, "Sending from:", cmdstr, 0);
    } else {
        if (displa) {
            vxscreen(SCR_FILENAME, 'F', pktnum, filnam);
            vxscreen(SCR_ASNAME, 'F', pktnum, name);
            vxscreen(SCR_FILESIZE, 'F', calibrate ? calibrate : fsize, "");
        }
        const char *shown = filnam;
        char full[ZMAXPATH + 1];
        if (!notafile && zfnqfp(filnam, sizeof full, full)) shown = full;
        if (!notafile) makestr(&psfspec, shown);
        dotlog(DEB_TEXT, "Sending", shown, 0);
        dotlog(DEB_TEXT, " as", name, 0);
        logxmode(true);
    }
    filcnt++;
    intmsg(filcnt);
    first = 1;
    ffc = 0;
    oldcps = cps = 0;
    rejection = -1;
    fsecs = gtimer();
    fpfsecs = gftimer();
    return 1;
}

// ---- Data and ends ----------------------------------------------------------------------

namespace {

// Streaming has no window to wait for: packets go out in batches of about this many
// bytes, written together, and the line is asked for what came in once a batch.
constexpr long STREAM_BATCH = 262144;

int sendpkts(bool batch) {
    int n = sbufnum;
    long sent = 0;
    while (batch ? sent < STREAM_BATCH : (n > 0 || (streaming && n >= 0))) {
        if (streaming) {
            freesbuf(pktnum);
            pktnum = (pktnum + 1) % NSEQ;
            winlo = pktnum;
            if (getsbuf(pktnum) < 0) return 0;
        } else if (nxtpkt() < 0) {
            return 0;
        }
        if (chkint() < 0) return -9;
        if (cxseen || czseen) {
            if (wslots <= 1 && !streaming) return -1;
            drain = 1;
            // A cancel seen while reading an ACK can find every packet acknowledged:
            // there is then no ACK left to wait for, and the EOF goes out now.
            return (!streaming && pktnum == winlo) ? -1 : 0;
        }
        bool textsrc = !binary || parity || memstr || funcstr;
        int len = textsrc ? getpkt(spsiz, 1) : bgetpkt(spsiz);
        if (len == -3) len = 0, data[0] = '\0';
        else if (len == 0) {
            if (pktnum == winlo) return -1;
            drain = 1;
            return 0;
        } else if (len < 0) {
            return -2;
        }
        int x = spack('D', pktnum, len, data);
        if (x < 0) return -2;
        sent += x;
        if (streaming) winlo = pktnum;
        if (!batch) {
            int w = ttchk();
            if (w < 0) return -2;
            if (w > bctu + 4) return 1;
        }
        n--;
    }
    return 1;
}

}  // namespace

int sdata() {
    if (first == 1) drain = 0;
    if (drain) return winlo == pktnum ? -1 : 0;
    const bool batch = streaming != 0;
    if (!batch) return sendpkts(false);
    spbatch(1);
    int x = sendpkts(true);
    // At the end of the file the EOF packet follows at once: the caller sends it into
    // the same gathering, so that a small file's last data and its EOF go out together.
    if (x == -1) return x;
    if (spbatch(0) < 0) return -2;
    if (x > 0 && ttchk() < 0) return -2;
    return x;
}

int szeof(const char *text) {
    lsstate = 0;
    int x;
    if (text && *text == 'D') {
        x = spack('Z', pktnum, 1, "D");
        xitsta |= 2;
        filrej++;
    } else {
        x = spack('Z', pktnum, 0, "");
    }
    if (x < 0) return x;
    pipesend = 0;
    return 0;
}

int seof(int discard_it) {
    if (pktnum < 0 || pktnum >= NSEQ) return -1;
    if (sseqtbl[pktnum] < 0 && getsbuf(pktnum) < 0) return -1;
    return szeof(discard_it ? "D" : "");
}

int sxeof(int discard_it) {
    if (nxtpkt() < 0) return -1;
    return szeof(discard_it ? "D" : "");
}

int seot() {
    if (nxtpkt() < 0) return -1;
    int x = spack('B', pktnum, 0, "");
    if (x < 0) return x;
    discard = czseen = cxseen = 0;
    tstats();
    return 0;
}
