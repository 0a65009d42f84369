// The one-file forms of FTP GET and REGET (and GET and REGET at the prompt while FTP is in
// use), FTP PUT, SEND and APPEND (and SEND and RESEND at the prompt).
//
// A local name taken from the server's name is only its last part: nothing the server
// names reaches outside the current directory.  An existing local file follows SET FTP
// COLLISION (else SET FILE COLLISION).
#include "ftp/ftpfile.h"

#include "commands/docmd.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/xferdisp.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "charsets/csets.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "ftp/ftpxfer.h"
#include "ftp/placeholders.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "protocol/statemachine.h"
#include "protocol/xferfile.h"

#include <string>

namespace {

// Switches of the one-file forms, sorted.
enum : int { GS_BIN = 1, GS_DEL = 2, GS_REC = 3, GS_TXT = 4 };
const keyword_entry getswtab[] = {
    {"/binary", GS_BIN, 0}, {"/recover", GS_REC, 0}, {"/text", GS_TXT, 0},
};
const keyword_entry putswtab[] = {
    {"/binary", GS_BIN, 0}, {"/delete", GS_DEL, 0}, {"/recover", GS_REC, 0}, {"/text", GS_TXT, 0},
};

struct oneargs {
    int type = -1;        // forced type, -1 none
    int recover = 0;
    int del = 0;
    std::string first, second;
};

// Switches, then a name and an optional second name, then the end of the command.
int parseone(const keyword_entry *sw, int nsw, const char *help1, const char *help2, oneargs &a) {
    for (;;) {
        fdb kw, fld;
        cmfdbi(&fld, FDB_FIELD, help1, "", "", 0, 0, xxstring, nullptr, nullptr);
        cmfdbi(&kw, FDB_KEYWORD, help1, "", "", nsw, 4, xxstring, sw, &fld);
        int x = cmfdb(&kw);
        if (x == -3) {
            vxxprintf("?%s required\n", help1);
            return -9;
        }
        if (x < 0) return x;
        if (cmresult.fcode != FDB_KEYWORD) {
            a.first = cmresult.text ? brstrip(cmresult.text) : "";
            break;
        }
        switch (cmresult.nresult) {
        case GS_BIN: a.type = 1; break;
        case GS_TXT: a.type = 0; break;
        case GS_REC: a.recover = 1; break;
        case GS_DEL: a.del = 1; break;
        default: break;
        }
    }
    char *s = nullptr;
    int x = cmfld(help2, "", &s, xxstring);
    if (x < 0 && x != -3) return x;
    a.second = x == -3 || !s ? "" : brstrip(s);
    return cmcfm();
}

void tlogtext_refused(const char *label, const char *name) {
    if (tralog && tlogfmt) dotlog(DEB_TEXT, label, name, 0);
}

bool wild(const std::string &s) { return s.find_first_of("*?[{") != std::string::npos; }

// The part of a server's name after its last path separator.
std::string basepart(const std::string &remote) {
    size_t at = std::string::npos;
    for (size_t i = 0; i < remote.size(); i++)
        if (ispathsep(static_cast<unsigned char>(remote[i]))) at = i;
    return at == std::string::npos ? remote : remote.substr(at + 1);
}

// The command's own settings, put back however it ends.
struct cmdstate {
    int savedpy = fdispla;
    int savewhat = what;
    int savedispla = displa;
    cmdstate() {
        displa = 1;
        ftp_cmdprep();
        success = 0;
        forcetype = 0;
        out2screen = 0;
        cancelfile = cancelgroup = 0;
        if (ftp_dis >= 0) fdispla = ftp_dis;
        if (ftp_deb && fdispla) fdispla = XYFD_B;
    }
    ~cmdstate() {
        if (dpyactive) vxscreen(SCR_DONE, 0, 0, "");
        dpyactive = 0;
        fdispla = savedpy;
        what = savewhat;
        displa = savedispla;
        out2screen = 0;
        forcetype = 0;
    }
    cmdstate(const cmdstate &) = delete;
    cmdstate &operator=(const cmdstate &) = delete;
};

void xlatesets(int &xlate, int &lcs, int &rcs) {
    xlate = ftp_xla;
    lcs = xlate ? fcharset : -1;
    rcs = xlate ? ftp_csr : -1;
}

void askfortype(const oneargs &a) {
    if (a.type >= 0) {
        forcetype = 1;
        ftp_typ = a.type == 1 && tenex ? 6 : a.type;
    }
}

int needconn() {
    if (connected) return 0;
    vxxprintf("%s", nocx);
    return -9;
}

// The command's outcome from the file's result; dir: 2 sent, 4 received.
int finished(int r, int dir) {
    success = r >= 0 ? 1 : 0;
    if (r < 0 && !cancelfile && !cancelgroup) ftp_fai++;
    lastxfer = dir;
    xferstat = success;
    return success;
}

int getone(bool reget) {
    oneargs a;
    int x = parseone(getswtab, static_cast<int>(std::size(getswtab)), "Remote filename",
                     "Local filename", a);
    if (x < 0) return x;
    if (wild(a.first)) return notyetmsg();
    if ((x = needconn()) < 0) return x;
    if (reget) {
        a.recover = 1;
        if (a.type < 0) a.type = 1;
    }
    cmdstate st;
    askfortype(a);
    what = 132;
    int xlate, lcs, rcs;
    xlatesets(xlate, lcs, rcs);
    if (xfermode || !patterns || !get_auto || forcetype) changetype(ftp_typ, 0);
    binary = ftp_typ;
    fsize = -1;
    if (sizeok) {
        int nl, nr;
        ftp_namecs(&nl, &nr);
        if (ftpcmd("SIZE", a.first.c_str(), nl, nr, 0) == 2) fsize = ftp_sizereply(ftp_reply_str);
        else if (ftpcode == 500 || ftpcode == 502) sizeok = 0;
    }
    std::string local = a.second.empty() ? basepart(a.first) : a.second;
    if (local.empty()) {
        vxxprintf("?Local filename required\n");
        return -9;
    }
    int append = 0;
    if (local != "-" && !a.recover && zchki(local.c_str()) >= 0) {
        const int fnc = ftp_fnc >= 0 ? ftp_fnc : fncact;
        char *nn = nullptr;
        switch (fnc) {
        case 0:   // rename: the incoming file takes a new name
        case 2:   // backup: the existing file does
            znewn(local.c_str(), &nn);
            if (!nn || !*nn || (fnc == 2 && zrename(local.c_str(), nn) != 0)) {
                vxxprintf("?Backup/Rename failed\n");
                return -9;
            }
            if (fnc == 0) local = nn;
            break;
        case 3: append = 1; break;
        case 4:
            ftscreen(SCR_FILENAME, 'F', pktnum, a.first.c_str());
            ftscreen(SCR_ST, SCRST_REFUSED, 0, "Refused: Name");
            tlogtext_refused(" refused: name", a.first.c_str());
            success = 1;
            return success;
        case 6:
        case 7: {
            int m = chkmodtime(local.c_str(), a.first.c_str(), 0);
            if ((fnc == 6 && (m == 1 || m == 2)) || (fnc == 7 && m == 1)) {
                ftscreen(SCR_FILENAME, 'F', pktnum, a.first.c_str());
                ftscreen(SCR_ST, SCRST_REFUSED, 0, "Refused: Date");
                tlogtext_refused(" refused: date", a.first.c_str());
                success = 1;
                return success;
            }
            break;
        }
        default: break;
        }
    }
    return finished(getfile(a.first.c_str(), local.c_str(), a.recover, append, nullptr, xlate, lcs, rcs), 4);
}

int putone(int cx) {
    oneargs a;
    int x = parseone(putswtab, static_cast<int>(std::size(putswtab)), "Local filename",
                     "Remote filename", a);
    if (x < 0) return x;
    if (wild(a.first)) return notyetmsg();
    long size = zchki(a.first.c_str());
    if (size < 0) {
        vxxprintf("?%s - \"%s\"\n", size == -1 ? "File not found" : "Not a regular file",
                  a.first.c_str());
        return -9;
    }
    if ((x = needconn()) < 0) return x;
    cmdstate st;
    askfortype(a);
    what = 130;
    int xlate, lcs, rcs;
    xlatesets(xlate, lcs, rcs);
    ftp_putopts o;
    o.cx = cx;
    o.asname = a.second.empty() ? nullptr : a.second.c_str();
    o.deleteafter = a.del;
    o.cnv = ftp_cnv;
    o.unique = ftp_usn;
    o.perms = ftp_prm == 1 || (ftp_prm == 2 && alike);
    o.lcs = xlate ? lcs : -1;
    o.rcs = xlate ? rcs : -1;
    o.flags = a.recover ? PUT_REC : 0;
    if (!xlate) o.lcs = o.rcs = -1;
    return finished(putfile(a.first.c_str(), o), 2);
}

// DELETE of one plain name.
int deleteone() {
    char *s = nullptr;
    int x = cmtxt("Remote filename", "", &s, xxstring);
    if (x < 0) return x;
    std::string name = s ? s : "";
    // One plain name: no switch, no wildcard, no second name.
    if (name.empty() || name[0] == '/' || name.find_first_of("*?[{ \t") != std::string::npos)
        return notyetmsg();
    if ((x = needconn()) < 0) return x;
    int lcs, rcs;
    ftp_namecs(&lcs, &rcs);
    success = ftpcmd("DELE", name.c_str(), lcs, rcs, ftp_vbm) == 2;
    return success;
}

}  // namespace

int doftpget(int cx, int x) {
    if (x) {
        if (cx == FTP_GET) return getone(false);
        if (cx == FTP_RGE) return getone(true);
    } else {
        if (cx == XXGET) return getone(false);
        if (cx == XXREGET) return getone(true);
    }
    if (cx == FTP_MDE) return deleteone();
    return notyet(XXFTP);
}

int doftpput(int cx, int x) {
    if (x && (cx == FTP_PUT || cx == FTP_APP)) return putone(cx);
    if (!x && cx == XXSEND) return putone(FTP_PUT);
    return notyet(cx);
}
