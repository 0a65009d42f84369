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
#include <vector>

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

// A type switch (type 0 text, 1 binary; -1 none) holds for the whole command.
void askfortype(int type) {
    if (type >= 0) {
        forcetype = 1;
        ftp_typ = type == 1 && tenex ? 6 : type;
    }
}

// An upload's options from the settings.
ftp_putopts putsettings(int cx, int xlate, int lcs, int rcs) {
    ftp_putopts o;
    o.cx = cx;
    o.cnv = ftp_cnv;
    o.unique = ftp_usn;
    o.perms = ftp_prm == 1 || (ftp_prm == 2 && alike);
    o.lcs = xlate ? lcs : -1;
    o.rcs = xlate ? rcs : -1;
    return o;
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

// The size of the file to come: the listing's, else SIZE when enabled; -1 unknown.
long remotesize(const std::string &remote) {
    if (havesize >= 0) return havesize;
    if (!sizeok) return -1;
    int nl, nr;
    ftp_namecs(&nl, &nr);
    if (ftpcmd("SIZE", remote.c_str(), nl, nr, 0) == 2) return ftp_sizereply(ftp_reply_str);
    if (ftpcode == 500 || ftpcode == 502) sizeok = 0;
    return -1;
}

enum : int { GOT_REFUSED = 2 };

// One download under the collision rules: getfile's result (0, 1 or -1), GOT_REFUSED for
// a file the rules turned away, or -9 after a message.
int fetchone(const std::string &remote, std::string local, int recover, int xlate, int lcs,
             int rcs) {
    fsize = remotesize(remote);
    if (local.empty()) {
        vxxprintf("?Local filename required\n");
        return -9;
    }
    int append = 0;
    if (local != "-" && !recover && zchki(local.c_str()) >= 0) {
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
            ftscreen(SCR_FILENAME, 'F', pktnum, remote.c_str());
            ftscreen(SCR_ST, SCRST_REFUSED, 0, "Refused: Name");
            tlogtext_refused(" refused: name", remote.c_str());
            return GOT_REFUSED;
        case 6:
        case 7: {
            int m = chkmodtime(local.c_str(), remote.c_str(), 0);
            if ((fnc == 6 && (m == 1 || m == 2)) || (fnc == 7 && m == 1)) {
                ftscreen(SCR_FILENAME, 'F', pktnum, remote.c_str());
                ftscreen(SCR_ST, SCRST_REFUSED, 0, "Refused: Date");
                tlogtext_refused(" refused: date", remote.c_str());
                return GOT_REFUSED;
            }
            break;
        }
        default: break;
        }
    }
    return getfile(remote.c_str(), local.c_str(), recover, append, nullptr, xlate, lcs, rcs);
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
    askfortype(a.type);
    what = 132;
    int xlate, lcs, rcs;
    xlatesets(xlate, lcs, rcs);
    if (xfermode || !patterns || !get_auto || forcetype) changetype(ftp_typ, 0);
    binary = ftp_typ;
    havesize = -1;
    havemdtm = nullptr;
    int r = fetchone(a.first, a.second.empty() ? basepart(a.first) : a.second, a.recover, xlate,
                     lcs, rcs);
    if (r == -9) return r;
    if (r == GOT_REFUSED) {
        success = 1;
        return success;
    }
    return finished(r, 4);
}

// ---- Groups: MGET, DELETE and MDELETE of patterns and lists of names ------------------------

constexpr int MGETMAX = 1000;
enum : int { MS_BIN = 1, MS_QUI = 2, MS_TXT = 3 };
const keyword_entry mgetswtab[] = {{"/binary", MS_BIN, 0}, {"/text", MS_TXT, 0}};
const keyword_entry delswtab[] = {{"/quiet", MS_QUI, 0}};

struct groupargs {
    int type = -1;
    int quiet = 0;
    std::vector<std::string> specs;
};

// Switches, then the name patterns up to the end of the command; max: how many.
int parsegroup(const keyword_entry *sw, int nsw, const char *help, size_t max, const char *toomany,
               groupargs &g) {
    const std::string swhelp = std::string(help) + ";\n or switch";
    for (;;) {
        fdb kw, fld;
        cmfdbi(&fld, FDB_FIELD, help, "", "", 0, 0, xxstring, nullptr, nullptr);
        cmfdbi(&kw, FDB_KEYWORD, swhelp.c_str(), "", "", nsw, 4, xxstring, sw, &fld);
        int x = cmfdb(&kw);
        if (x == -3) return cmcfm();
        if (x < 0) return x;
        if (cmresult.fcode != FDB_KEYWORD) {
            std::string f = cmresult.text ? brstrip(cmresult.text) : "";
            if (!f.empty()) g.specs.push_back(f);
            break;
        }
        switch (cmresult.nresult) {
        case MS_BIN: g.type = 1; break;
        case MS_TXT: g.type = 0; break;
        case MS_QUI: g.quiet = 1; break;
        default: break;
        }
    }
    for (;;) {
        char *s = nullptr;
        int x = cmfld(help, "", &s, xxstring);
        if (x == -3) break;
        if (x < 0) return x;
        std::string f = s ? brstrip(s) : "";
        if (f.empty()) break;
        if (g.specs.size() >= max) {
            vxxprintf("%s", toomany);
            return -9;
        }
        g.specs.push_back(f);
    }
    return cmcfm();
}

int countseps(const std::string &s) {
    int n = 0;
    for (char c : s)
        if (ispathsep(static_cast<unsigned char>(c))) n++;
    return n;
}

// The pattern's directory part, its last separator included; "" when none.
std::string dirpart(const std::string &spec) {
    for (size_t i = spec.size(); i-- > 0;)
        if (ispathsep(static_cast<unsigned char>(spec[i]))) return spec.substr(0, i + 1);
    return "";
}

// Whether a listed name is one the user asked for: the server's expansion is not taken on
// trust for a deletion.
bool usermatched(const std::string &spec, const std::string &name) {
    if (!wild(spec)) return name == spec || basepart(name) == basepart(spec);
    return vxmatch(spec.c_str(), name.c_str(), servertype == 1, VXM_PATH) > 0 ||
           vxmatch(basepart(spec).c_str(), basepart(name).c_str(), servertype == 1, 0) > 0;
}

void deletenamed(const std::string &name, const groupargs &g, int &selected, int &good) {
    selected++;
    const bool shown = !g.quiet && !ftp_vbm;
    if (shown) vxxprintf(" %s...", name.c_str());
    int lcs, rcs;
    ftp_namecs(&lcs, &rcs);
    const bool ok = ftpcmd("DELE", name.c_str(), lcs, rcs, g.quiet ? 0 : ftp_vbm) == 2;
    if (tralog && tlogfmt) dotlog(DEB_TEXT, ok ? "ftp mdelete" : "ftp mdelete failed:", name.c_str(), 0);
    if (!g.quiet) vxxprintf(ok ? (shown ? "OK\n" : "") : "Failed\n");
    if (ok) good++;
}

int dogroup(bool del) {
    groupargs g;
    int x = del ? parsegroup(delswtab, static_cast<int>(std::size(delswtab)), "Remote filename",
                             MGETMAX, "?Too many items in MGET list\n", g)
                : parsegroup(mgetswtab, static_cast<int>(std::size(mgetswtab)), "Remote filename",
                             MGETMAX, "?Too many items in MGET list\n", g);
    if (x < 0) return x;
    if ((x = needconn()) < 0) return x;
    cmdstate st;
    askfortype(g.type);
    what = del ? 192 : 132;
    if (del || g.quiet) fdispla = g.quiet ? 0 : XYFD_B;
    int xlate, lcs, rcs;
    xlatesets(xlate, lcs, rcs);
    if (!del && (xfermode || !patterns || !get_auto || forcetype)) changetype(ftp_typ, 0);
    binary = ftp_typ;
    mgetforced = 0;
    if (del && g.specs.size() == 1 && !wild(g.specs[0]) && !g.quiet) {
        // One plain name: DELE at once, the server's answer shown as for any command.
        int nl, nr;
        ftp_namecs(&nl, &nr);
        success = ftpcmd("DELE", g.specs[0].c_str(), nl, nr, ftp_vbm) == 2;
        return success;
    }
    int selected = 0, good = 0, cancelled = 0;
    for (const std::string &spec : g.specs) {
        const std::string sdir = dirpart(spec);
        const int sseps = countseps(spec);
        for (char *n = remote_files(1, spec.c_str(), nullptr); n; n = remote_files(0, nullptr, nullptr)) {
            std::string name = n;
            if (servertype == 1 && name.find('/') == std::string::npos && !sdir.empty())
                name = sdir + name;
            // Without recursion a name deeper than its pattern is passed over.
            if (countseps(name) > sseps) continue;
            if (del) {
                if (!usermatched(spec, name)) continue;
                deletenamed(name, g, selected, good);
                if (cancelgroup) break;
                continue;
            }
            std::string local = name;
            if (!sdir.empty() && name.compare(0, sdir.size(), sdir) == 0) local = name.substr(sdir.size());
            if (!ftp_namesafe(local.c_str())) continue;
            int r = fetchone(name, local, 0, xlate, lcs, rcs);
            if (r == -9) {
                mlsreset();
                return r;
            }
            if (r == GOT_REFUSED) continue;
            selected++;
            if (r >= 0) good++;
            else if (!cancelfile && !cancelgroup) ftp_fai++;
            if (cancelfile) cancelled = 1;
            cancelfile = 0;
            if (cancelgroup) break;
        }
        if (cancelgroup) break;
        if (rfrc != -3 && rfrc != -2 && rfrc != 0 && rfrc != -1) break;
    }
    mlsreset();
    if (selected == 0) success = 1;
    else if (cancelgroup || (cancelled && good == 0)) success = 0;
    else success = good > 0 ? 1 : 0;
    if (!del) {
        lastxfer = 4;
        xferstat = success;
    }
    return success;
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
    askfortype(a.type);
    what = 130;
    int xlate, lcs, rcs;
    xlatesets(xlate, lcs, rcs);
    ftp_putopts o = putsettings(cx, xlate, lcs, rcs);
    o.asname = a.second.empty() ? nullptr : a.second.c_str();
    o.deleteafter = a.del;
    o.flags = a.recover ? PUT_REC : 0;
    if (!xlate) o.lcs = o.rcs = -1;
    return finished(putfile(a.first.c_str(), o), 2);
}

constexpr size_t MPUTMAX = 1024;

// MPUT: each local pattern expanded here, each file sent under its own name.
int doftpmput() {
    groupargs g;
    int x = parsegroup(mgetswtab, static_cast<int>(std::size(mgetswtab)),
                       "Names of files to send, separated by spaces", MPUTMAX,
                       "?MPUT list too long\n", g);
    if (x < 0) return x;
    if ((x = needconn()) < 0) return x;
    std::vector<std::string> files;
    for (const std::string &spec : g.specs) {
        int n = nzxpand(spec.c_str(), 1);
        if (n < 0) {
            vxxprintf("?Too many files match - \"%s\"\n", spec.c_str());
            return -9;
        }
        if (n == 0) {
            vxxprintf("?No files match - \"%s\"\n", spec.c_str());
            return -9;
        }
        std::string buf(4097, '\0');
        while (znext(buf.data()) > 0) {
            if (files.size() >= MPUTMAX) {
                vxxprintf("?MPUT list too long\n");
                return -9;
            }
            files.emplace_back(buf.c_str());
        }
    }
    cmdstate st;
    askfortype(g.type);
    what = 130;
    int xlate, lcs, rcs;
    xlatesets(xlate, lcs, rcs);
    int sent = 0, good = 0;
    for (const std::string &f : files) {
        int r = putfile(f.c_str(), putsettings(FTP_PUT, xlate, lcs, rcs));
        sent++;
        if (r >= 0) good++;
        else if (!cancelfile && !cancelgroup) ftp_fai++;
        cancelfile = 0;
        if (cancelgroup) break;
    }
    success = !cancelgroup && good > 0 ? 1 : (sent == 0 ? 1 : 0);
    lastxfer = 2;
    xferstat = success;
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
    if (cx == FTP_MDE) return dogroup(true);
    if ((x && cx == FTP_MGE) || (!x && cx == XXMGET)) return dogroup(false);
    return notyet(XXFTP);
}

int doftpput(int cx, int x) {
    if (x && (cx == FTP_PUT || cx == FTP_APP)) return putone(cx);
    if ((x && cx == FTP_MPU) || (!x && cx == XXMSEND)) return doftpmput();
    if (!x && cx == XXSEND) return putone(FTP_PUT);
    return notyet(cx);
}
