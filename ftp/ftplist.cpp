// Remote file lists for the multi-file FTP commands: the listing goes into a temporary
// file (MLSD when the server lists MLST, else NLST; one fall-back from a refused MLSD)
// and its names come back one per call, matched here against the pattern.  Under
// recursion each depth (at most 128) has its own listing file.
//
// The listing file's name is removed as soon as it is open unless FTP debugging or the
// debug log wants it kept.  A name the server sends is checked before it is returned: a
// caller may use it as a local path.
#include "ftp/ftplist.h"

#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "ftp/ftpxfer.h"

#include "charsets/csets.h"
#include "commands/set/setenv.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/zfile.h"
#include "protocol/xferdisp.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "core/keywords.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

char mgetmethod = '/';
int mgetforced = 0;
long havesize = -1;
int havetype = 0;
char *havemdtm = nullptr;
int rfrc = -1;
int mlsdepth = 0;
std::string putpath;
int cdlevel = 0;
int cdsimlvl = 0;

namespace {

constexpr int LISTLINE = 5120;

// Sorted: the MLSD facts (only MODIFY, SIZE and TYPE are used) and the TYPE values.
const keyword_entry facttab[] = {
    {"charset", 1, 0}, {"create", 2, 0}, {"lang", 3, 0}, {"media-type", 4, 0},
    {"modify", 5, 0},  {"perm", 6, 0},   {"size", 7, 0}, {"type", 8, 0},
    {"unique", 9, 0},
};
const keyword_entry ftyptab[] = {
    {"cdir", 3, 0}, {"dir", 2, 0}, {"file", 1, 0}, {"pdir", 4, 0},
};

// One listing per depth of a recursive walk; depth 0 is the command's own list.
constexpr int MAXDEPTH = 128;
struct depthlist {
    std::FILE *fp = nullptr;
    std::string name;          // kept when the file's name was not removed
    std::string pattern;       // a wildcard MLSD argument becomes the pattern of its walk
};
depthlist lists[MAXDEPTH + 1];
std::string walkstart;         // the local directory the walk began in
std::string mdtmbuf;
char linebuf[LISTLINE];
std::string namebuf;

const char *tmpdir() {
    static std::string d;
    d.clear();
    if (tempdir && *tempdir) d = tempdir;
    else
        for (const char *e : {"VX_TMP", "TMPDIR", "TEMP", "TMP"})
            if (const char *v = std::getenv(e); v && *v) {
                d = v;
                break;
            }
    if (d.empty()) d = "/tmp/";
    if (d.size() > 4095) d.resize(4095);
    if (d.back() != '/') d += '/';
    return d.c_str();
}

int lookup(const keyword_entry *tab, int n, const std::string &word) {
    std::string w = word;
    int idx = 0;
    int v = xlookup(tab, w.data(), n, &idx);
    return v < 0 ? 0 : v;
}

// The facts of the last entry go with its list: a later one-file command must not take
// them for its own file's.
void closelist() {
    depthlist &l = lists[mlsdepth];
    if (l.fp) std::fclose(l.fp);
    l.fp = nullptr;
    havesize = -1;
    havetype = 0;
    havemdtm = nullptr;
    if (!l.name.empty()) {
        if (ftp_deb && !deblog) vxxprintf("(Temporary file %s NOT deleted)\n", l.name.c_str());
        l.name.clear();
    }
}

// The shown form of a refused name: control characters as "_".
std::string shown(const char *name) {
    std::string s = name;
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
    return s;
}

// Fetches the listing into a new temporary file and opens it for reading: 1, or the rfrc
// code of the failure.
int fetchlist(const char *arg, const char *pattern) {
    std::string name = std::string(tmpdir()) + "vxXXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) {
        vxxprintf("?Malloc failure: remote_files()\n");
        return -9;
    }
    close(fd);
    int lcs = -1, rcs = -1;
    if (ftp_xla) {
        lcs = ftp_csl >= 0 ? ftp_csl : fcharset;
        rcs = ftp_csx >= 0 ? ftp_csx : ftp_csr;
        if (lcs < 0 || rcs < 0) lcs = rcs = -1;
    }
    if (!mgetforced) mgetmethod = (sfttab[0] > 0 && sfttab[FEAT_MLST]) ? '0' : '/';
    for (;;) {
        const bool mlsd = mgetmethod == '0';
        const char *cmd = mlsd ? "MLSD" : "NLST";
        std::string a = arg ? arg : "";
        if (mlsd && (!pattern || !*pattern) && iswild(a.c_str())) a.clear();
        int r = recvrequest(cmd, name.c_str(), a.empty() ? nullptr : a.c_str(), "wb", 0, 0,
                            nullptr, 0, lcs, rcs);
        if (r == 0) break;
        if (mgetforced) {
            // 500 too: a server that does not know the command answers so.
            if (ftpcode >= 500 && ftpcode <= 504 && !quiet)
                vxxprintf("?%s: Not supported by server\n", cmd);
        } else if (mlsd) {
            // The server advertised MLST but does not know MLSD: NLST for the rest of
            // this connection.  Any other refusal is of the argument (MLSD lists only a
            // directory, and a plain file name is a fair MGET argument): NLST this once.
            if (ftpcode == 500 || ftpcode == 502) {
                sfttab[FEAT_MLST] = 0;
                mlstok = 0;
            }
            mgetmethod = '/';
            continue;
        }
        unlink(name.c_str());
        return -2;
    }
    depthlist &l = lists[mlsdepth];
    l.fp = std::fopen(name.c_str(), "r");
    if (!l.fp) {
        if (!fdispla || ftp_deb) vxxprintf("?Can't find list of remote files, oops\n");
        unlink(name.c_str());
        return -9;
    }
    if (ftp_deb || deblog) l.name = name;
    else unlink(name.c_str());
    if (ftp_deb) vxxprintf("LISTFILE: %s\n", name.c_str());
    return 1;
}

bool matches(const char *pattern, const char *name) {
    if (!pattern || !*pattern) return true;
    return vxmatch(pattern, name, servertype == 1, 0) > 0;
}

}  // namespace

char *parsefacts(char *line) {
    if (!line) return nullptr;
    char *p = line;
    char *eq;
    while ((eq = std::strchr(p, '=')) != nullptr) {
        char *semi = std::strchr(eq + 1, ';');
        if (!semi) break;
        // A blank before "=" means the name has begun: the facts ended already.
        if (std::memchr(p, ' ', static_cast<size_t>(eq - p))) break;
        std::string fact(p, eq);
        std::string value(eq + 1, semi);
        switch (lookup(facttab, static_cast<int>(std::size(facttab)), fact)) {
        case 5:
            mdtmbuf = value;
            havemdtm = mdtmbuf.data();
            break;
        case 7: {
            char *end = nullptr;
            errno = 0;
            long long v = std::strtoll(value.c_str(), &end, 10);
            const bool ok = errno == 0 && end && !*end && !value.empty() && v >= 0;
            havesize = ok ? static_cast<long>(v) : -1;
            break;
        }
        case 8: havetype = lookup(ftyptab, static_cast<int>(std::size(ftyptab)), value); break;
        default: break;
        }
        p = semi + 1;
    }
    while (*p == ' ') p++;
    return *p ? p : nullptr;
}

int ftp_namesafe(const char *name) {
    if (!name || !*name || *name == '/') return 0;
    for (const char *c = name; *c; c++)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) return 0;
    std::string_view s = name;
    size_t at = 0;
    while (at <= s.size()) {
        size_t slash = s.find('/', at);
        std::string_view seg = s.substr(at, slash == std::string_view::npos ? s.npos : slash - at);
        if (seg == "..") return 0;
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    return s != "." ? 1 : 0;
}

namespace {

void unsafe(const char *name) {
    std::string s = shown(name);
    vxxprintf("?Unsafe name from server skipped: \"%s\"\n", s.c_str());
    dodebug(DEB_LABEL, ("FTP unsafe name skipped: " + s).c_str());
}

// A walk given up below its start: every list closed, the local directory back where the
// walk began and the server's levels owed (mlsunwind sends them); rfrc -9.
char *abandon() {
    mlsreset();
    rfrc = -9;
    return nullptr;
}

int owedcdup = 0;   // server levels an abandoned walk still has to climb

char *nomlsd() {
    vxxprintf("?Recursive GET needs MLSD on this server\n");
    rfrc = -9;
    return nullptr;
}

// Enters a listed directory on both sides; false after the walk was given up.
bool descend(const char *dir) {
    if (mlsdepth >= MAXDEPTH) {
        vxxprintf("MAX DIRECTORY STACK DEPTH EXCEEDED: %d\n", mlsdepth);
        return false;
    }
    mlsdepth++;
    vxxprintf("RECURSING [%s](%d)...\n", dir, mlsdepth);
    if (doftpcwd(dir, 0) <= 0) {
        vxxprintf("?CWD failed: [%s] Depth=%d\n", dir, mlsdepth);
        mlsdepth--;
        return false;
    }
    std::string local = std::string(dir) + "/";
    if (zmkdir(local.c_str()) < 0 || !isdir(local.c_str()) || !zchdir(local.c_str())) {
        vxxprintf("?mkdir failed: [%s] Depth=%d\n", dir, mlsdepth);
        return false;
    }
    return true;
}

}  // namespace

char *remote_files(int newquery, const char *arg, const char *pattern) {
    rfrc = -1;
    if (newquery && lists[mlsdepth].fp) closelist();
    if (newquery && mlsdepth == 0) {
        mlsunwind();
        const char *d = zgtdir();
        walkstart = d ? d : "";
    }
    if (!lists[mlsdepth].fp) {
        std::string pat = pattern ? pattern : "";
        // Only MLSD tells directories from files: from a name list the directories would be
        // fetched as files.
        const bool mlsd = mgetforced ? mgetmethod == '0' : sfttab[0] > 0 && sfttab[FEAT_MLST];
        if (recursive && mlsdepth == 0 && !mlsd) return nomlsd();
        const int r = fetchlist(arg, pattern);
        if (recursive && mlsdepth == 0 && mgetmethod != '0') {   // MLSD refused after all
            if (r >= 0) closelist();
            return nomlsd();
        }
        if (r < 0) {
            if (mlsdepth > 0) return abandon();
            rfrc = r;
            return nullptr;
        }
        if (mgetmethod == '0' && arg && *arg) {
            if (pat.empty() && iswild(arg)) pat = arg;
            else if (newquery) doftpcwd(arg, 0);
        }
        lists[mlsdepth].pattern = pat;
    }
    for (;;) {
        depthlist &l = lists[mlsdepth];
        if (!std::fgets(linebuf, sizeof linebuf, l.fp)) {
            closelist();
            if (mlsdepth == 0) {
                rfrc = -3;
                return nullptr;
            }
            mlsdepth--;
            vxxprintf("POPPING(%d)...\n", mlsdepth);
            doftpcdup();
            zchdir("..");
            continue;
        }
        size_t n = std::strlen(linebuf);
        if (n == sizeof linebuf - 1 && linebuf[n - 1] != '\n') {
            vxxprintf("?BUFFER OVERFLOW -- FTP NLST or MLSD string longer than %d\n", LISTLINE);
            if (mlsdepth > 0) return abandon();
            closelist();
            rfrc = -9;
            return nullptr;
        }
        linebuf[std::strcspn(linebuf, "\r\n")] = '\0';
        rfrc = 0;
        if (ftp_deb) vxxprintf("[%s]\n", linebuf);
        havesize = -1;
        havetype = 0;
        havemdtm = nullptr;
        char *name = linebuf;
        if (mgetmethod == '0') {
            name = parsefacts(linebuf);
            if (!name) continue;
            if (havetype == 3 || havetype == 4) continue;
            if (havetype == 2) {
                if (!recursive) continue;
                // A directory to enter is one segment below this one, never a path.
                if (!ftp_namesafe(name) || std::strchr(name, '/')) {
                    unsafe(name);
                    continue;
                }
                const std::string dir = name;
                const std::string pat = l.pattern;
                if (!descend(dir.c_str())) return abandon();
                return remote_files(1, nullptr, pat.c_str());
            }
            // Every unsafe name is reported, also one the pattern would pass over.
            if (havetype == 1 && !ftp_namesafe(name)) {
                unsafe(name);
                continue;
            }
            if (havetype == 1 && !matches(l.pattern.c_str(), name)) continue;
        } else if (!*name) {
            continue;
        } else if (!ftp_namesafe(name)) {
            unsafe(name);
            continue;
        } else if (!matches(l.pattern.c_str(), name)) {
            continue;
        }
        if (!ftp_namesafe(name)) {
            unsafe(name);
            continue;
        }
        namebuf = name;
        return namebuf.data();
    }
}

void mlsreset() {
    const int entered = mlsdepth;
    for (int d = mlsdepth; d >= 0; d--) {
        mlsdepth = d;
        closelist();
        lists[d].pattern.clear();
    }
    mlsdepth = 0;
    if (entered > 0) {
        owedcdup += entered;
        if (!walkstart.empty()) zchdir(walkstart.c_str());
    }
    rfrc = -1;
}

void mlsunwind() {
    // The way back is made also when an interrupt ends the walk.
    ftp_intrhold hold;
    while (owedcdup > 0) {
        owedcdup--;
        if (!connected || doftpcdup() <= 0) {
            owedcdup = 0;
            break;
        }
    }
}

// ---- Recursive uploads: the server's directory kept in step with the local one ---------

namespace {

void announce(const char *what, const std::string &name) {
    if (!fdispla) return;
    if (fdispla == XYFD_B) vxxprintf("%s %s\n", what, name.c_str());
    else ftscreen(SCR_ST, SCRST_MESSAGE, 0, (std::string(what) + " " + name).c_str());
}

std::vector<std::string> segments(const std::string &path) {
    std::vector<std::string> v;
    size_t at = 0;
    while (at < path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        if (slash > at) v.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return v;
}

}  // namespace

namespace {

// Whether the server's directory exists, found by entering it: a refusal is no error here
// (the directory is made next), so its reply is not shown.
bool probecwd(const char *dir) {
    ftp_hush = 1;
    const int r = doftpcwd(dir, 0);
    ftp_hush = 0;
    return r > 0;
}

}  // namespace

int syncdir(const char *local, int sim) {
    if (!local) return 0;
    const std::string name = local;
    if (name.size() >= 4096) return -1;
    const bool isd = isdir(local) > 0;
    std::string newdir = name;
    if (!isd) {
        size_t slash = name.rfind('/');
        newdir = slash == std::string::npos ? "" : name.substr(0, slash);
    }
    if (newdir == putpath) {
        if (!isd) return 1;
        if (probecwd(local)) {
            doftpcdup();
            return 1;
        }
        if (sim) {
            announce("WOULD CREATE DIRECTORY", name);
            return 0;
        }
        if (doftpxmkd(local, 0) <= 0) return 0;
        announce("CREATED DIRECTORY", name);
        return 1;
    }
    const std::vector<std::string> from = segments(putpath), to = segments(newdir);
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) common++;
    for (size_t i = common; i < from.size(); i++) {
        if (sim && cdsimlvl > 0) {
            cdsimlvl--;
        } else if (doftpcdup() <= 0) {
            return 0;
        }
        cdlevel--;
    }
    for (size_t i = common; i < to.size(); i++) {
        const std::string &seg = to[i];
        if (!probecwd(seg.c_str())) {
            if (sim) {
                announce("WOULD CREATE DIRECTORY", name);
                cdsimlvl++;
            } else {
                if (doftpxmkd(seg.c_str(), 0) <= 0) return 0;
                announce("CREATED DIRECTORY", seg);
                if (doftpcwd(seg.c_str(), 0) <= 0) return 0;
            }
        }
        cdlevel++;
    }
    putpath = newdir;
    return 1;
}
