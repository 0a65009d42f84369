// Remote file lists for the multi-file FTP commands: the listing goes into a temporary
// file (MLSD when the server lists MLST, else NLST; one fall-back from a refused MLSD)
// and its names come back one per call, matched here against the pattern.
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
#include "core/placeholders.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/keywords.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

char mgetmethod = '/';
int mgetforced = 0;
long havesize = -1;
int havetype = 0;
char *havemdtm = nullptr;
int rfrc = -1;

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

std::FILE *listfp = nullptr;
std::string listname;          // kept when the file's name was not removed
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
    if (listfp) std::fclose(listfp);
    listfp = nullptr;
    havesize = -1;
    havetype = 0;
    havemdtm = nullptr;
    if (!listname.empty()) {
        if (ftp_deb && !deblog) vxxprintf("(Temporary file %s NOT deleted)\n", listname.c_str());
        listname.clear();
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
            if (ftpcode >= 501 && ftpcode <= 504 && !quiet)
                vxxprintf("?%s: Not supported by server\n", cmd);
        } else if (mlsd) {
            // The server advertised MLST but will not list: NLST for the rest of this
            // connection.
            sfttab[FEAT_MLST] = 0;
            mlstok = 0;
            mgetmethod = '/';
            continue;
        }
        unlink(name.c_str());
        return -2;
    }
    listfp = std::fopen(name.c_str(), "r");
    if (!listfp) {
        if (!fdispla || ftp_deb) vxxprintf("?Can't find list of remote files, oops\n");
        unlink(name.c_str());
        return -9;
    }
    if (ftp_deb || deblog) listname = name;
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

char *remote_files(int newquery, const char *arg, const char *pattern) {
    rfrc = -1;
    if (newquery && listfp) closelist();
    std::string pat = pattern ? pattern : "";
    if (!listfp) {
        if (int r = fetchlist(arg, pattern); r < 0) {
            rfrc = r;
            return nullptr;
        }
        if (mgetmethod == '0' && arg && *arg) {
            if (pat.empty() && iswild(arg)) pat = arg;
            else if (newquery) doftpcwd(arg, 0);
        }
    }
    // The pattern a wildcard MLSD argument became stays for the next calls.
    static std::string mlsdpat;
    if (newquery) mlsdpat = pat;
    else if (pat.empty()) pat = mlsdpat;
    for (;;) {
        if (!std::fgets(linebuf, sizeof linebuf, listfp)) {
            closelist();
            rfrc = -3;
            return nullptr;
        }
        size_t n = std::strlen(linebuf);
        if (n == sizeof linebuf - 1 && linebuf[n - 1] != '\n') {
            vxxprintf("?BUFFER OVERFLOW -- FTP NLST or MLSD string longer than %d\n", LISTLINE);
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
            if (havetype == 2 || havetype == 3 || havetype == 4) continue;   // no recursion here
            if (havetype == 1 && !matches(pat.c_str(), name)) continue;
        } else if (!*name || !matches(pat.c_str(), name)) {
            continue;
        }
        if (!ftp_namesafe(name)) {
            std::string s = shown(name);
            vxxprintf("?Unsafe name from server skipped: \"%s\"\n", s.c_str());
            dodebug(DEB_LABEL, ("FTP unsafe name skipped: " + s).c_str());
            continue;
        }
        namebuf = name;
        return namebuf.data();
    }
}

void mlsreset() {
    closelist();
    rfrc = -1;
}
