// Wildcard expansion: the directory walker, the shell form of SET WILDCARD-EXPANSION, the
// shared list of names handed out by znext, isdir, and backup names.
//
// All names of one expansion live in one string space (ssplen bytes) pointed to by a list of
// maxnames entries; both are reused, not freed, by the next expansion. The walker avoids
// examining entries whenever the answer cannot change the result (stathack), and isdir
// answers repeated questions about one path from a cache that lives only while an
// expansion runs, so that a later change on disk is always seen.
//
// A pattern may come from a peer, so the shell form refuses any pattern holding a shell
// metacharacter, and backup names are found by reading the directory itself.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"

char **mtchs = nullptr;
int maxnames = 102400;
int ssplen = 500000;
int nxpand = 0;
int fcount = 0;
int numfnd = 0;
int wildxpand = 0;
char *lscmd = const_cast<char *>("echo");
int stathack = 1;
int xdironly = 0, xfilonly = 0, xrecursive = 0, xmatchdot = 0, xnolinks = 0, xnobackup = 0;

char znewbuf[4108] = "";
int vx_znewn = -1;

static char *sspace = nullptr;    // the string space, ssplen + 2 bytes
static char *freeptr = nullptr;   // its next free byte
static int ssprem = 0;            // bytes left in it
static char **mtchptr = nullptr;  // next name to hand out

// The pattern of the walk in progress.
static std::string xpat;                // whole pattern, leading "./" removed
static std::string xpatlast;            // its last segment
static std::vector<std::string> xsegs;  // its "/"-separated segments
static int xpatslash = 0;               // "/" in the pattern
static bool xpatwild = false;
static bool xpatabsolute = false;

static bool walking = false;            // isdir may answer from its cache
static char prevpath[4100];
static int prevstat = -1;

constexpr size_t MAXSEG = 255;

// ---- String space and list --------------------------------------------------------------

static bool initlist() {
    if (mtchs) return true;
    mtchs = static_cast<char **>(std::calloc(static_cast<size_t>(maxnames) + 1, sizeof(char *)));
    return mtchs != nullptr;
}

static bool initspace(int size) {
    if (size < 1024) size = 1024;
    if (!sspace) {
        int want = size;
        while (want >= 1024) {
            sspace = static_cast<char *>(std::malloc(static_cast<size_t>(want) + 2));
            if (sspace) break;
            want = want / 4 * 3;
        }
        if (!sspace) {
            std::fprintf(stderr, "fgen can't malloc string space\n");
            return false;
        }
        ssplen = want;
    }
    freeptr = sspace;
    ssprem = ssplen;
    numfnd = 0;
    return initlist();
}

static std::string stripdot(const std::string &s) {
    size_t k = 0;
    while (s.compare(k, 2, "./") == 0) k += 2;
    return s.substr(k);
}

// Stores one name as is (no examination); false when the space or the list is full.
static bool storename(const std::string &n) {
    if (numfnd < 0) return false;
    if (ssprem < static_cast<int>(n.size()) + 2) {
        vxxprintf("?String space %d exhausted - use SET FILE STRINGSPACE to increase\n", ssplen);
        numfnd = -1;
        return false;
    }
    if (numfnd >= maxnames) {
        vxxprintf("?Too many files (%d max) - use SET FILE LISTSIZE to increase\n", maxnames);
        numfnd = -1;
        return false;
    }
    std::memcpy(freeptr, n.c_str(), n.size() + 1);
    mtchs[numfnd++] = freeptr;
    freeptr += n.size() + 1;
    ssprem -= static_cast<int>(n.size()) + 1;
    return true;
}

// One result of the walk. isd: 1 directory, 0 not, -1 not known yet.
static void addresult(const std::string &name, int isd) {
    if (numfnd < 0 || name.empty()) return;
    if (!sspace && !initspace(ssplen)) {
        numfnd = -1;
        return;
    }
    if (isd < 0) isd = isdir(name.c_str());
    if ((xfilonly && isd) || (xdironly && !isd)) return;
    // A name that only looks inside the jail (a link or ".." leading out) is not a result.
    if (vxrootset && !zinroot(name.c_str())) return;
    std::string n = stripdot(name);
    if (n.empty()) return;
    if (isd && n.back() == '/') n += '/';
    storename(n);
}

// ---- The walker -------------------------------------------------------------------------

static std::string unquote(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size()) i++;
        out += s[i];
    }
    return out;
}

static std::string noslash(const std::string &p) {
    return (p.size() > 1 && p.back() == '/') ? p.substr(0, p.size() - 1) : p;
}

static int countslash(const std::string &s) {
    int n = 0;
    for (char c : s) n += c == '/';
    return n;
}

static bool wmatch(const std::string &pat, const std::string &text, int opts) {
    if (pat == "*" && text.find('/') == std::string::npos)
        return xmatchdot || text.empty() || text[0] != '.';
    return vxmatch(pat.c_str(), text.c_str(), 1, opts) > 0;
}

static int fileopts() {
    return (xmatchdot ? VXM_DOTOK : 0) | (xrecursive ? 0 : VXM_PATH);
}

// The end of a path holding as many "/" as the pattern (the whole path when the pattern
// is absolute), to match a pattern against.
static std::string tailof(const std::string &path) {
    if (xpatabsolute) return path;
    std::string p = stripdot(path);
    int need = xpatslash;
    for (size_t i = p.size(); i-- > 0;)
        if (p[i] == '/' && need-- == 0) return p.substr(i + 1);
    return p;
}

// An unquoted wildcard character, whatever the expansion setting.
static bool haswild(const std::string &s) {
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size()) i++;
        else if (std::strchr("*?[{", s[i])) return true;
    }
    return false;
}

static bool cheapwalk() {
    return stathack && !xrecursive && !xfilonly && !xdironly && xpatslash == 0;
}

static void walk(const std::string &path, size_t si) {
    if (numfnd < 0) return;
    if (sig_int_pending) {
        numfnd = -1;  // the guard reports the interrupt
        return;
    }
    bool isd = (cheapwalk() && path == "./") ? true : isdir(noslash(path).c_str());
    if (si >= xsegs.size()) {
        addresult(noslash(path), isd);
        return;
    }
    if (xrecursive && !isd) {
        std::string p = noslash(path);
        if (wmatch(xpat, tailof(p), fileopts())) addresult(p, 0);
        return;
    }
    const std::string &seg = xsegs[si];
    bool last = si + 1 == xsegs.size();
    bool wild = haswild(seg);
    if (!xrecursive || ((last || !wild) && (xpatabsolute || xpatwild))) {
        if (!wild) {
            std::string np = path + unquote(seg);
            struct stat st;
            if (lstat(np.c_str(), &st) < 0) return;
            walk(np + "/", si + 1);
            return;
        }
        if (!isd) return;
    }
    // Read the whole directory first, so that a deep walk holds no directory open.
    std::vector<std::pair<std::string, unsigned char>> ents;
    if (DIR *d = opendir(path.c_str())) {
        while (struct dirent *e = readdir(d)) {
            const char *nm = e->d_name;
            if (!std::strcmp(nm, ".") || !std::strcmp(nm, "..")) continue;
            if (nm[0] == '.' && !xmatchdot) continue;
            ents.emplace_back(nm, e->d_type);
        }
        closedir(d);
    }
    bool followlinks = !xrecursive && !xnolinks;
    for (const auto &[name, dtype] : ents) {
        if (numfnd < 0) return;
        std::string ep = path + name;
        int isd_e;
        if (cheapwalk()) isd_e = 0;
        else if (dtype == DT_DIR) isd_e = 1;
        else if (dtype == DT_UNKNOWN || (dtype == DT_LNK && followlinks)) isd_e = isdir(ep.c_str());
        else isd_e = 0;
        if (xrecursive && isd_e && xpatlast == "*") addresult(ep, 1);
        std::string full = stripdot(ep);
        bool matched;
        if (isd_e && !(!xrecursive && xpatslash > 0 && last && wild)) {
            matched = wmatch(seg, name, xmatchdot ? VXM_DOTOK : 0);
        } else if (isd_e) {
            matched = wmatch(xpat, full, fileopts());
        } else {
            matched = wmatch(xpat, (xrecursive && xpatslash == 0) ? name : full, fileopts());
        }
        if (!isd_e && matched && (xrecursive || last)) addresult(ep, 0);
        if (!matched && !xrecursive && countslash(full) >= xpatslash) continue;
        if (isd_e && (xrecursive || matched)) {
            size_t next = si + 1;
            if (xrecursive && next >= xsegs.size()) next = si;
            walk(ep + "/", next);
        }
    }
}

// Splits the pattern, sets the walk state, walks. The count, or -1 on overflow.
static int fgen(const std::string &pattern) {
    xsegs.clear();
    std::string p = pattern == "**" ? "*" : pattern;
    xpatabsolute = !p.empty() && p[0] == '/';
    size_t i = xpatabsolute ? 1 : 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string seg = p.substr(i, j - i);
        if (seg.size() > MAXSEG) seg.resize(MAXSEG);
        if (!seg.empty()) xsegs.push_back(seg);
        i = j + 1;
    }
    if (xsegs.empty()) xsegs.push_back("*");
    xpatlast = xsegs.back();
    xpatslash = countslash(p);
    xpatwild = haswild(p);
    xpat = stripdot(p);
    if (xpatlast[0] == '.') xmatchdot = 1;
    if (p.size() > 1 && p[0] == '.' && p[1] != '/' && p[1] != '.') xmatchdot = 1;
    if (!initspace(ssplen)) return -1;
    walk(xpatabsolute ? "/" : "./", 0);
    return numfnd;
}

// ---- Shell expansion --------------------------------------------------------------------

// Characters that would let a pattern do more than name files in a shell.
static bool shellsafe(const std::string &p) {
    for (unsigned char c : p) {
        if (c < 32 || c == 127) return false;
        if (std::strchr(";&|`$()<>'\"", c)) return false;
    }
    return true;
}

static int shxpand(const std::string &pattern) {
    if (!shellsafe(pattern)) {
        dodebug(DEB_TEXT, "shxpand: refused", pattern.c_str());
        return 0;
    }
    if (!initspace(ssplen)) return -1;
    std::string cmd = std::string(lscmd ? lscmd : "echo") + " " + pattern;
    if (zxcmd(ZINFILE, cmd.c_str()) < 1) return 0;
    std::string word;
    FILE *f = fp[ZINFILE];
    auto take = [&]() {
        if (word.empty() || numfnd < 0 || numfnd >= maxnames) return;
        if (zchki(word.c_str()) != -1) {
            int d = isdir(word.c_str());
            if (!((xfilonly && d) || (xdironly && !d))) storename(word);
        }
        word.clear();
    };
    int c;
    while (f && (c = std::getc(f)) != EOF) {
        if (c == ' ' || c == '\n') take();
        else word += static_cast<char>(c);
    }
    take();
    zclose(ZINFILE);
    return numfnd;
}

// ---- Expansion --------------------------------------------------------------------------

static int expand(const char *pattern) {
    nxpand = fcount = 0;
    mtchptr = mtchs;
    if (!pattern || !*pattern) return 0;
    if (!zinroot(pattern)) {
        dodebug(DEB_TEXT, "zxpand: outside the root", pattern);
        return 0;
    }
    char buf[ZMAXPATH];
    vxstrncpy(buf, tilde_expand(pattern), sizeof buf);
    std::string p = buf;
    bool dirans = false;
    if (p.back() == '/') {
        p += '*';
        dirans = !xfilonly;
    } else if (p.size() >= 2 && p.compare(p.size() - 2, 2, "/.") == 0) {
        p.back() = '*';
    } else if (p == ".") {
        p = "*";
    }
    if (isdir(p.c_str())) {
        p += p.back() == '/' ? "*" : "/*";
        if (!xfilonly && !std::strchr("*?]}", pattern[std::strlen(pattern) - 1])) dirans = true;
    }
    int n;
    if (dirans && !diractive) {
        if (!initspace(ssplen)) return -1;
        storename(pattern);
        n = numfnd;
    } else {
        walking = true;
        prevstat = -1;
        // A server's patterns come from its peer: they never reach a shell.
        n = (wildxpand && !nopush && !server) ? shxpand(p) : fgen(p);
        walking = false;
        prevstat = -1;
        if (n == 0 && dirans) {
            storename(pattern);
            n = numfnd;
        }
    }
    if (n < 0) return -1;
    nxpand = fcount = n;
    mtchptr = mtchs;
    return n;
}

int zxpand(const char *pattern) {
    return expand(pattern);
}

// Dot files also match when the pattern asks for them: it begins with "." not followed by
// "/", or its first "." follows a "/", "," or "{".
static bool wantsdots(const char *p) {
    if (p[0] == '.' && p[1] != '/') return true;
    const char *d = std::strchr(p, '.');
    return d && d > p && std::strchr("/,{", d[-1]);
}

int nzxpand(const char *pattern, int flags) {
    int k = flags & 3;
    xfilonly = k == ZX_FILONLY;
    xdironly = k == ZX_DIRONLY;
    xrecursive = (flags & ZX_RECURSE) ? 1 : 0;
    xmatchdot = ((flags & ZX_MATCHDOT) || (pattern && wantsdots(pattern))) ? 1 : 0;
    xnobackup = (flags & ZX_NOBACKUP) ? 1 : 0;
    xnolinks = (flags & ZX_NOLINKS) ? 1 : 0;
    int n = expand(pattern);
    if (n > 1) sh_sort(mtchs, nullptr, n, 0, 0, 1);
    xfilonly = xdironly = xrecursive = xmatchdot = xnobackup = xnolinks = 0;
    return n;
}

int znext(char *buf) {
    int left = fcount--;
    if (left > 0 && mtchptr) {
        vxstrncpy(buf, *mtchptr++, ZMAXPATH);
        return left;
    }
    if (buf) *buf = '\0';
    return left;
}

int zxrewind() {
    fcount = nxpand;
    mtchptr = mtchs;
    return nxpand;
}

int zsetfil(int n, int what) {
    switch (what) {
    case 1: {
        // The old space stays when a new one cannot be had.
        char *old = sspace;
        const int oldlen = ssplen;
        sspace = nullptr;
        if (!initspace(n)) {
            std::free(sspace);
            sspace = old;
            ssplen = oldlen;
            freeptr = sspace;
            ssprem = ssplen;
            numfnd = 0;
            nxpand = fcount = 0;
            return -1;
        }
        std::free(old);
        nxpand = fcount = 0;
        return ssplen;
    }
    case 2:
        return ssplen;
    case 3: {
        if (n < 1) return -1;
        char **l = static_cast<char **>(std::calloc(static_cast<size_t>(n) + 1, sizeof(char *)));
        if (!l) return -1;
        std::free(mtchs);
        mtchs = l;
        maxnames = n;
        nxpand = fcount = 0;
        mtchptr = mtchs;
        return maxnames;
    }
    case 4:
        return maxnames;
    default:
        return -1;
    }
}

int iswild(const char *s) {
    if (!s) return 0;
    if (wildxpand && !nopush && !server) {
        int n = nzxpand(s, 0);
        if (n != 1) return n > 1 ? 1 : 0;
        char buf[ZMAXPATH];
        znext(buf);
        return std::strcmp(buf, s) ? 1 : 0;
    }
    return haswild(s) ? 1 : 0;
}

int isdir(const char *path) {
    if (!path || !*path) return 0;
    if (walking && prevstat >= 0 && !std::strcmp(path, prevpath)) return prevstat;
    struct stat st;
    bool nofollow = xrecursive || xnolinks;
    if ((nofollow ? lstat(path, &st) : stat(path, &st)) < 0) return 0;
    int x = S_ISDIR(st.st_mode) ? 1 : 0;
    if (walking && vxstrncpy(prevpath, path, sizeof prevpath) < static_cast<int>(sizeof prevpath) - 1)
        prevstat = x;
    return x;
}

// ---- Backup names -----------------------------------------------------------------------

// The length of a ".~N~" suffix at the end of s, 0 when there is none.
static size_t backupsuffix(const std::string &s) {
    if (s.size() < 4 || s.back() != '~') return 0;
    size_t i = s.size() - 1;
    while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') i--;
    if (i == s.size() - 1 || i < 2 || s[i - 1] != '~' || s[i - 2] != '.') return 0;
    return s.size() - (i - 2);
}

// The highest N among the existing names prefix.~N~ (0 when none), -1 when no such name.
static long highestbackup(const std::string &prefix) {
    size_t slash = prefix.rfind('/');
    std::string dir = slash == std::string::npos ? "." : prefix.substr(0, slash == 0 ? 1 : slash);
    std::string base = (slash == std::string::npos ? prefix : prefix.substr(slash + 1)) + ".~";
    long high = -1;
    DIR *d = opendir(dir.c_str());
    if (!d) return -1;
    while (struct dirent *e = readdir(d)) {
        std::string nm = e->d_name;
        if (nm.compare(0, base.size(), base) != 0 || backupsuffix(nm) != nm.size() - base.size() + 2)
            continue;
        long v = std::strtol(nm.c_str() + base.size(), nullptr, 10);
        if (v > high) high = v;
    }
    closedir(d);
    return high;
}

static size_t lastcomplen(const std::string &s) {
    size_t k = s.rfind('/');
    return k == std::string::npos ? s.size() : s.size() - k - 1;
}

void znewn(const char *fn, char **s) {
    *s = nullptr;
    if (!fn || !*fn) return;
    std::string name = fn;
    if (size_t k = backupsuffix(name); k && k < name.size()) name.resize(name.size() - k);
    char fullbuf[ZMAXPATH + 1];
    std::string full = zfnqfp(name.c_str(), sizeof fullbuf, fullbuf) ? fullbuf : name;
    if (full.size() > 1 && full.back() == '/') full.pop_back();
    size_t len = lastcomplen(full);
    long high;
    size_t pos = full.size();
    if (len < 255 - 8) {
        high = highestbackup(full);
    } else {
        size_t cut = full.size() - (len + 8 - 255);
        pos = cut;
        high = -1;
        for (size_t off = 0; off <= 4 && cut + off <= full.size(); off++) {
            high = highestbackup(full.substr(0, cut + off));
            if (high >= 0) {
                pos = cut + off;
                break;
            }
        }
        if (high % 10 == 9) pos--;
    }
    long n = (high < 0 ? 0 : high) + 1;
    std::string out;
    for (;;) {
        std::string num = ".~" + std::to_string(n) + "~";
        while (pos > 0 && lastcomplen(full.substr(0, pos)) + num.size() > 255) pos--;
        out = full.substr(0, pos) + num;
        struct stat st;
        if (lstat(out.c_str(), &st) < 0) break;  // never hand out a name that exists
        n++;
    }
    if (out.size() >= sizeof znewbuf) return;
    vxstrncpy(znewbuf, out.c_str(), sizeof znewbuf);
    vx_znewn = static_cast<int>(n);
    *s = znewbuf;
}
