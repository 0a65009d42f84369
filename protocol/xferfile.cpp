// Transfer files: open and close, outcome reports, statistics (see xferfile.h).
//
// Owns the state of the file being opened and closed for the engine.  o_origlen is the
// length an output file had before this transfer appended to it (-1: the file was created
// or replaced); it is what makes an incomplete append safe to clean up.
#include "protocol/interpops.h"
#include "protocol/xferfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "charsets/csets.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/permit.h"
#include "protocol/xferdisp.h"
#include "core/zfile.h"
#include "protocol/bytepipe.h"
#include "protocol/pktbuf.h"
#include "protocol/statemachine.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/conutil.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/proto.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"

const char *fnsv = "Tolvex functions, 8.0.222, 22 Oct 2002";   // SHOW VERSIONS

int i_isopen = 0, o_isopen = 0;
int keep = 2;
char *rf_err = nullptr;
char *refused = nullptr;
int dest = 0;
int sendmode = 0;
long sendstart = 0;
long rs_len = 0;
int fncsav = -1;
int hcflg = 0;
int remfile = 0, remappd = 0;
char *prfspec = nullptr, *prrfspec = nullptr;
char *rfspec = nullptr, *rrfspec = nullptr;
char *psfspec = nullptr, *sfspec = nullptr;
char *psrfspec = nullptr, *srfspec = nullptr;
int fblksiz = 1, frecl = 128, forg = 1, frecfm = 1, fcctrl = 1;
long tfc = 0;
double fsecs = 0, fpfsecs = 0;
double fptsecs = 0;
int xfsecs = 0, tsecs = 0;
int filcps = 0, tfcps = 0;
int filcnt = 0, filrej = 0;
long fsize = -1;
char *MAILCMD = const_cast<char *>("mail");

static long o_origlen = -1;
static char o_name[ZMAXPATH + 1];   // the output file as opened, for truncation or deletion
static char errbuf[256];            // system error texts kept for rf_err and epktmsg

// ---- Shared helpers ---------------------------------------------------------------------

std::string shquote(const char *s) {
    // Each quote in the text closes the quoted string, adds an escaped quote and opens a new one,
    // because a shell cannot escape inside single quotes: it's becomes 'it'\''s'. NULL gives ''
    // and so still stands as one, empty, argument.
    std::string out = "'";
    for (const char *p = s ? s : ""; *p; p++) {
        if (*p == '\'') out += "'\\''";
        else out += *p;
    }
    out += '\'';
    return out;
}

// The callers share errbuf: the pointer stored in *dst stays valid, but its text changes with the
// next failure reported here.
static void seterr(char **dst, const char *text) {
    vxstrncpy(errbuf, text ? text : "", sizeof errbuf);
    *dst = errbuf;
}

// Points epktmsg at pktmsgbuf even for an empty text, so fstats can read its first character after
// openi has run.
static void setepkt(const char *text) {
    vxstrncpy(pktmsgbuf, text ? text : "", sizeof pktmsgbuf);
    epktmsg = pktmsgbuf;
}

// A brief transaction-log line for the file just closed.
static void xlbrief(int failed, const char *reason) {
    // doxlog is given the current filnam, ffc and binary, so this must run before the next file
    // replaces them, and after clsif has corrected ffc for a resend.
    if (tralog && tlogfmt == 0) doxlog(what, filnam, ffc, binary, failed, reason);
}

static bool errpkt_seen() { return epktsent || epktrcvd; }

// Replaces the heap text *p with s (NULL or empty: NULL).
static void keepname(char **p, const char *s) { makestr(p, (s && *s) ? s : nullptr); }

// ---- Template evaluation ----------------------------------------------------------------

// Evaluates a command template through the backslash evaluator, with every reference to
// the file name replaced by the name itself (shell-quoted for commands) so that the name
// is never evaluated.  False when the result does not fit in size characters.
bool evaltemplate(const char *tpl, const char *name, bool quote, char *out, int size) {
    static const char ref[] = "\\v(filename)";
    std::string t = tpl ? tpl : "", result;
    std::string subst = quote ? shquote(name) : std::string(name ? name : "");
    // Evaluates one stretch of template between two file name references. With no evaluator, or
    // when evaluation fails, the stretch goes into the result as written.
    auto eval = [&](const std::string &piece) {
        if (!protointerp.quoting() || piece.empty()) return piece;
        // One byte more than the room offered, all zero, so the text is still terminated when the
        // evaluator fills every one of the size characters.
        std::string buf(static_cast<size_t>(size) + 1, '\0');
        char *p = buf.data();
        int room = size;
        if (protointerp.evaluate(piece.c_str(), &p, &room) < 0) return piece;
        return std::string(buf.c_str());
    };
    // Template text and names alternate: "lp \v(filename) -s" with the name "a b" and quote set
    // yields "lp ", then 'a b', then " -s". The name is appended after evaluation, so a backslash
    // sequence inside it stays literal.
    size_t i = 0;
    for (;;) {
        size_t j = i;
        while (j < t.size() && strncasecmp(t.c_str() + j, ref, sizeof ref - 1) != 0) j++;
        // Without a further reference j is the end of the template, so this also evaluates the
        // tail before the loop ends.
        result += eval(t.substr(i, j - i));
        if (j >= t.size()) break;
        result += subst;
        i = j + sizeof ref - 1;
    }
    // size does not count the NUL, so out needs size + 1 bytes. A result that is too long leaves
    // out untouched.
    if (static_cast<int>(result.size()) > size) return false;
    vxstrncpy(out, result.c_str(), size + 1);
    return true;
}

// ---- Opening ----------------------------------------------------------------------------

int openi(const char *name) {
    // Clears the text of an earlier failure; a leftover one would also keep fstats from logging
    // this file's size.
    setepkt("");
    // Data from memory uses no channel. clsif makes the same exception, or its channel check would
    // take such input for already closed.
    if (memstr || sndarray) {
        if (sndarray) agninit();
        i_isopen = 1;
        return 1;
    }
    int chan = sndsrc == 0 ? ZSTDCHAN : ZINFILE;
    // A server without the en_cwd permission opens only names equal to their own stripped form,
    // that is, without a directory part. Names found through fromgetpath are exempt.
    if (server && !en_ok(en_cwd) && !fromgetpath) {
        char *p;
        zstrip(name, &p);
        if (std::strcmp(name ? name : "", p) != 0) {
            dotlog(DEB_TEXT, "access denied", name, 0);
            setepkt("Access denied");
            return 0;
        }
    }
    if (pipesend) {
        if (zxcmd(ZINFILE, name) > 0) {
            i_isopen = 1;
            return 1;
        }
        setepkt("Command or pipe failure");
        dotlog(DEB_TEXT, "Command or pipe failure", name, 0);
        return 0;
    }
    if (calibrate) {
        i_isopen = 1;
        return 1;
    }
    if (zopeni(chan, name) > 0) {
        i_isopen = 1;
        return 1;
    }
    char local[ZMAXPATH + 1];
    // The literal name was tried first; the converted form gets a second try only when it differs.
    // errno then belongs to whichever open ran last.
    nzrtol(name, local, fncnv, fnrpath, sizeof local);
    if (std::strcmp(local, name ? name : "") != 0 && zopeni(chan, local) > 0) {
        i_isopen = 1;
        return 1;
    }
    const char *e = errno ? vx_errstr() : "";
    setepkt(e && *e ? e : "Can't open file");
    dotlog(DEB_TEXT, name, epktmsg, 0);
    return 0;
}

// The output-file block from the file settings.
static fileinfo makefcb() {
    fileinfo f{};
    f.blksize = fblksiz;
    f.charset = fcharset;
    f.reclen = frecl;
    f.org = forg;
    f.recfm = frecfm;
    f.cctrl = fcctrl;
    f.type = binary;
    // 1 appends: either the collision action is 3, or REMOTE output is redirected to a file with
    // appending asked for.
    f.disp = (fncact == 3 || (xflg && remfile && remappd)) ? 1 : 0;
    f.os_specific = "";
    f.spare = 0;
    return f;
}

void logxmode(bool sending) {
    if (binary) {
        dotlog(DEB_TEXT, " mode: binary", "", 0);
        return;
    }
    dotlog(DEB_TEXT, " mode: text", "", 0);
    if (!xfrxla || tcharset == TC_TRANSPARENT) {
        dotlog(DEB_TEXT, sending ? " character set" : " character-set:", "transparent", 0);
    } else if (sending) {
        dotlog(DEB_TEXT, " xfer character set", tcsinfo[tcharset].name, 0);
        dotlog(DEB_TEXT, " file character set", fcsinfo[fcharset].name, 0);
    } else {
        dotlog(DEB_TEXT, " file character-set:", fcsinfo[fcharset].name, 0);
        dotlog(DEB_TEXT, " xfer character-set:", tcsinfo[tcharset].name, 0);
    }
}

// Settles which file is written before openo opens it: a resend continues ofn1, a backup collision
// moves ofn1 out of the way, and otherwise the given name is used. For a pipe all of this is
// skipped, since the name is a command.
int opena(const char *name, fileattr *zz) {
    dodebug(DEB_TEXT, "opena", name);
    ffc = 0;
    fileinfo fcb = makefcb();
    if (!pipesend) {
        int disp = (zz && zz->disp.len > 0 && zz->disp.val) ? zz->disp.val[0] : 0;
        if (disp == 'R') {
            long have = zchki(ofn1);
            if (have >= 0) {
                name = ofn1;
                if (fncact == 0) vxstrncpy(filnam, ofn1, sizeof filnam);
                vxscreen(SCR_ASNAME, 0, 0, ofn1);
                // A length already set in rs_len wins over the one found on disk.
                if (rs_len <= 0) rs_len = have;
                // With 5000 characters here and 5000 announced nothing is left to receive, and the
                // return comes before openo, so the file is not touched. With 8000 announced the
                // open goes on in append mode.
                if (zz && rs_len == zz->length) return -17;
                fcb.disp = 1;   // the resumed data goes after what is there
            }
        } else if (!disp && fncact == 2 && ofn1x && ofn2) {
            // The old file must be renamed before the open, which could otherwise replace it. If
            // the rename fails the new file is refused and the old one stays.
            if (zrename(ofn1, ofn2) < 0) {
                seterr(&rf_err, "Can't create backup file");
                return 0;
            }
        }
    }
    // Lets the failure branch tell an error set during this open from one left by an earlier call.
    errno = 0;
    int x = openo(name, zz, &fcb);
    if (x > 0) {
        char full[ZMAXPATH + 1];
        fnfp_info *fi = zfnqfp(name, sizeof full, full);
        keepname(&prfspec, fi ? full : name);
        dotlog(DEB_TEXT, " local name:", prfspec, 0);
        logxmode(false);
        vxscreen(SCR_FILESIZE, 0, fsize, "");
    } else {
        // Some refusals (a busy channel, a path the server does not allow) leave errno alone, and
        // the peer reads this text in its Error packet: it must never be empty.
        seterr(&rf_err, errno ? vx_errstr() : "Can't open output file");
        vxscreen(SCR_ERROR, 0, 0, rf_err);
        dotlog(DEB_TEXT, "Failure to open", name, 0);
        dotlog(DEB_TEXT, "Error:", rf_err, 0);
    }
    return x;
}

int openo(const char *name, fileattr *zz, fileinfo *fcb) {
    // Reset ahead of every early return, so that dropinc cannot act on the name and length of a
    // previous file.
    o_origlen = -1;
    o_name[0] = '\0';
    if (stdouf) {
        int x = zopeno(ZSTDCHAN, "", zz, nullptr);
        o_isopen = x > 0;
        return x;
    }
    // Reports success without opening a channel or setting o_isopen, so the engine can run the
    // file through to its end while clsof finds nothing to close.
    if (cxseen || czseen || discard) return 1;
    if (pipesend) {
        const char *cmd = name ? name : "";
        if (*cmd == '!') cmd++;
        int x = zxcmd(ZOFILE, cmd);
        o_isopen = x > 0;
        return x;
    }
    const char *nm = tilde_expand(name ? name : "");
    // The test is made on the expanded name, because that is the one opened: "~" alone shows no
    // directory part until it is expanded.
    if (server && !en_ok(en_cwd) && !hasnopath(nm)) {
        dotlog(DEB_TEXT, "authorization failure", nm, 0);
        return 0;
    }
    int x;
    if (dest == 1) {
        x = zopeno(ZCONSOLE, "", zz, nullptr);
    } else {
        if (fcb && fcb->disp == 1) {
            // The length has to be read before the open and the first write. A file that does not
            // exist yet leaves o_origlen at -1, and dropinc then deletes it whole.
            struct stat st;
            if (stat(nm, &st) == 0 && S_ISREG(st.st_mode)) o_origlen = st.st_size;
        }
        x = zopeno(ZOFILE, nm, zz, fcb);
        // Recorded only after a successful open, so a file that could not be opened is never cut
        // or deleted by dropinc(o_name).
        if (x > 0) vxstrncpy(o_name, nm, sizeof o_name);
    }
    o_isopen = x > 0;
    return x;
}

int opent(fileattr *zz) {
    tfc = ffc = 0;
    int x = zopeno(ZCONSOLE, "", zz, nullptr);
    if (x > 0) {
        o_isopen = 1;
        binary = 0;
        return x;
    }
    return 0;
}

int openc(int n, const char *cmd) {
    int x = zxcmd(n, cmd);
    o_isopen = x > 0;
    return x;
}

// Sets o_isopen with no channel behind it; clsof skips its channel check and close when calibrate
// is set and dest is 3.
int vxopenx() {
    tfc = ffc = 0;
    o_isopen = 1;
    vxscreen(SCR_FILESIZE, 0, fsize, "");
    return 1;
}

// "-" would make the peer's text an option of the command.
static bool dashed(const char *s) { return s && *s == '-'; }

int openmail(const char *address, const char *subject) {
    if (!address || !*address || dashed(address)) {
        seterr(&rf_err, "Bad mail address");
        return 0;
    }
    // The command itself goes in unquoted and may carry options of its own; only the peer's texts
    // are quoted. Subject "a b" and address "joe" give: mail -s 'a b' -- 'joe'.
    std::string cmd = std::string(MAILCMD ? MAILCMD : "mail") + " -s " + shquote(subject) +
                      " -- " + shquote(address);
    // Besides marking the output as a command, this keeps clsof from trying to delete a file when
    // the transfer ends incomplete.
    pipesend = 1;
    int x = openc(ZOFILE, cmd.c_str());
    if (x <= 0) seterr(&rf_err, "Can't mail file");
    return x;
}

int openprnt(const char *options) {
    std::string cmd = PRINTCMD ? PRINTCMD : "lp";
    if (options && *options) {
        if (dashed(options)) {
            seterr(&rf_err, "Bad print options");
            return 0;
        }
        cmd += " --";
        std::string o = options;
        // Splits at spaces and quotes each word separately, so the command sees separate
        // arguments; runs of spaces add no empty ones. "a  b" gives: lp -- 'a' 'b'.
        for (size_t i = 0; i < o.size();) {
            size_t j = o.find(' ', i);
            if (j == std::string::npos) j = o.size();
            if (j > i) cmd += " " + shquote(o.substr(i, j - i).c_str());
            i = j + 1;
        }
    }
    pipesend = 1;
    int x = openc(ZOFILE, cmd.c_str());
    if (x <= 0) seterr(&rf_err, "Can't print file");
    return x;
}

// ---- Closing ----------------------------------------------------------------------------

int canned(const char *d) {
    if (d && *d == 'X') cxseen = 1;
    if (d && *d == 'Z') czseen = 1;
    if (cxseen || czseen) interrupted = 1;
    return (cxseen || czseen) ? 1 : 0;
}

int clsif() {
    // Must come before sendstart is added to ffc below: the rate counts only characters sent in
    // this run.
    fcps();
    int x = 0;
    if (i_isopen && !memstr && !sndarray && !calibrate && chkfn(ZINFILE) < 1) i_isopen = 0;
    if (i_isopen) {
        if (memstr || sndarray) {
            memstr = 0;
            x = 1;
        } else {
            x = zclose(ZINFILE);
        }
        // A cancelled batch cancels this file too, though all of it may have been read.
        if ((cxseen || czseen) && !epktsent) {
            vxscreen(SCR_ST, SCRST_INTERRUPTED, 0, "");
            xlbrief(1, "Interrupted");
        } else if (discard && !epktsent) {
            vxscreen(SCR_ST, SCRST_REFUSED, 0, refused ? refused : "");
            std::string r = std::string("Refused: ") + std::string(refused ? refused : "").substr(0, 128);
            xlbrief(1, r.c_str());
        } else if (!errpkt_seen()) {
            // Turns the count into a position in the file. A resend from 6000 of a 10000 character
            // file has ffc 4000, which becomes 10000; without this the size check below would call
            // it incomplete. fstats then adds the full 10000 to the transaction.
            if (sendmode == 2 || sendmode == 3) ffc += sendstart;
            fstats();
            // A size of 0 or unknown (-1) cannot be checked. Under eofmethod 1 a text file may end
            // before its size, so a short count is no interruption there.
            if (fsize > 0 && ffc < fsize && !(eofmethod == 1 && !binary)) {
                vxscreen(SCR_ST, SCRST_INTERRUPTED, 0, "");
                xlbrief(1, "Incomplete");
            } else {
                xlbrief(0, "");
            }
        }
    }
    // Cleared even when nothing was open, so that a start position never carries over to the next
    // file.
    sendstart = 0;
    i_isopen = 0;
    hcflg = 0;
    return x;
}

// A file of 5000 bytes that gained 2000 is cut back to 5000, and one that was empty is cut to 0,
// not deleted. The name must match o_name exactly, and the call must come before clsof clears it.
int dropinc(const char *name) {
    if (!name || !*name) return -1;
    if (o_name[0] && o_origlen >= 0 && !std::strcmp(name, o_name)) {
        int x = truncate(o_name, o_origlen);
        if (x < 0) dodebug(DEB_TEXT, "dropinc: truncate failed", o_name);
        return x;
    }
    return zdelet(name);
}

int clsof(int incomplete) {
    fcps();
    // Restores the user's collision action, so the append used for one resend does not apply to
    // the files after it.
    if (fncsav != -1) {
        fncact = fncsav;
        fncsav = -1;
    }
    int x = 0;
    bool calib = calibrate && dest == 3;
    // A channel closed behind our back (the interrupt trap) has nothing left to close.
    if (o_isopen && !calib && chkfn(ZOFILE) < 1) o_isopen = 0;
    if (o_isopen && !calib) {
        // A character left incomplete, a JIS-7 shift left open: ended before the close,
        // also in a partial file that is kept.
        xpnend(putfil);
        x = zclose(ZOFILE);
        if (x < 0) {
            dotlog(DEB_TEXT, "Failure to close", filnam, 0);
            vxscreen(SCR_ST, SCRST_ERROR, 0, "Can't close file");
            xlbrief(1, "Can't close file");
        }
    }
    if (o_isopen || calib) {
        bool transfer = (what & 6) != 0;
        if (incomplete && !calib) {
            // With keep 2 the file type decides: a partial text file goes, a partial binary file
            // stays.
            bool del = keep == 0 || (keep == 2 && !binary);
            // Only a disk file can be removed; a pipe, standard output, the screen or the printer
            // takes the branch for kept files.
            if (del && !pipesend && !stdouf && dest == 0) {
                dropinc(o_name);
                if (transfer) dotlog(DEB_TEXT, " incomplete: discarded", "", 0);
                if (!errpkt_seen()) {
                    vxscreen(SCR_ST, SCRST_DISCARDED, 0, "");
                    xlbrief(1, "Discarded");
                }
            } else {
                fstats();
                if (!discard) dotlog(DEB_TEXT, " incomplete: kept", "", 0);
                if (!errpkt_seen()) {
                    vxscreen(SCR_ST, SCRST_INCOMPLETE, 0, "");
                    xlbrief(1, "Incomplete");
                }
            }
        } else {
            // Copied only on this path, so rfspec and rrfspec still name the last good file after
            // an incomplete one.
            keepname(&rfspec, prfspec);
            keepname(&rrfspec, prrfspec);
            fstats();
            if (!errpkt_seen() && !cxseen && !czseen) {
                vxscreen(SCR_ST, SCRST_OK, 0, "");
                xlbrief(0, "");
            }
        }
    }
    o_origlen = -1;
    o_name[0] = '\0';
    rs_len = 0;
    o_isopen = 0;
    // Only the cancel of this file ends here. czseen stays set, because a cancelled batch also
    // covers the files that follow.
    cxseen = 0;
    return x;
}

// ---- Statistics -------------------------------------------------------------------------

static int cap_int(double v) {
    // The limit is tested before the cast, since converting a double beyond the range of int is
    // undefined. A rate of 3e9 becomes INT_MAX.
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    return v < 0 ? 0 : static_cast<int>(v);
}

void fcps() {
    fpxfsecs = gftimer() - fpfsecs;
    // The floor prevents a division by zero and absurd rates: 1000 characters in no measurable
    // time count as 200000 per second.
    if (fpxfsecs < 0.005) fpxfsecs = 0.005;
    filcps = cap_int(static_cast<double>(ffc) / fpxfsecs);
    xfsecs = static_cast<int>(fpxfsecs);
}

void fstats() {
    // Adds to the total even for cancelled or refused files, so it must run once per file, after
    // ffc has its final value.
    tfc += ffc;
    if (!discard && !cxseen && !czseen && !*epktmsg && (what & 6))
        dotlog(DEB_NUM, " complete, size", "", ffc);
}

int tstaken = 0;

void tstats() {
    tstaken = 1;
    int n = filcnt - filrej;
    // A single file takes the times fcps left behind, so its close must come first. Any other
    // count, zero included, uses the timers' running values.
    if (n == 1) {
        fptsecs = fpxfsecs;
        tsecs = xfsecs;
    } else {
        fptsecs = gftimer();
        tsecs = gtimer();
    }
    if (fptsecs < 0.005) fptsecs = 0.005;
    tfcps = cap_int(static_cast<double>(tfc) / fptsecs);
    if (!tralog || tlogfmt != 1) return;
    char *t = nullptr;
    ztime(&t);
    dotlog(DEB_LABEL, "", "", 0);
    dotlog(DEB_TEXT, "Transaction complete", t ? t : "", 0);
    // Tests all files, while the lines below test those not refused: with two files and one
    // refused, the totals are logged, but time and rate are those of the single file.
    if (filcnt > 1) {
        dotlog(DEB_NUM, " files transferred       ", "", n);
        dotlog(DEB_NUM, " total file characters   ", "", tfc);
        dotlog(DEB_NUM, " communication line in   ", "", tlci);
        dotlog(DEB_NUM, " communication line out  ", "", tlco);
    }
    bool one = n == 1;
    dotlog(DEB_NUM, " elapsed time (seconds)  ", "", static_cast<long>(one ? fpxfsecs : fptsecs));
    dotlog(DEB_NUM, " effective data rate     ", "", one ? filcps : tfcps);
    dotlog(DEB_LABEL, "", "", 0);
}

// Compares the name with its stripped form: "a/b" strips to "b", which differs, so the result is
// 0. Case counts only when filecase is set.
int hasnopath(const char *name) {
    if (!name || !*name) return 0;
    char *p;
    zstrip(name, &p);
    int same = filecase ? std::strncmp(name, p, ZMAXPATH) : strncasecmp(name, p, ZMAXPATH);
    return same == 0 ? 1 : 0;
}
