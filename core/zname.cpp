// File names, wildcard expansion and directories (first cut).
#include "core/zname.h"

#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
char *zhomdir = nullptr;

static std::vector<std::string> names;
static size_t nextname = 0;
static fnfp_info fnfp;
static char work[4097];
static char cwdbuf[4098];

static void zput(char *d, const char *s, size_t size) {
    if (!d || size == 0) return;
    size_t n = s ? std::strlen(s) : 0;
    if (n >= size) n = size - 1;
    if (n) std::memcpy(d, s, n);
    d[n] = '\0';
}

int zxpand(const char *pattern) {
    names.clear();
    nextname = 0;
    glob_t g;
    if (pattern && *pattern && glob(pattern, 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; i++) names.emplace_back(g.gl_pathv[i]);
        globfree(&g);
    }
    nxpand = fcount = static_cast<int>(names.size());
    return nxpand;
}

int nzxpand(const char *pattern, int flags) {
    xfilonly = (flags & 3) == ZX_FILONLY;
    xdironly = (flags & 3) == ZX_DIRONLY;
    int n = zxpand(pattern);
    xfilonly = xdironly = 0;
    return n;
}

int znext(char *buf) {
    if (nextname >= names.size()) {
        buf[0] = '\0';
        return fcount > 0 ? 0 : fcount--;
    }
    zput(buf, names[nextname++].c_str(), ZMAXPATH);
    return fcount--;
}

int zxrewind() {
    nextname = 0;
    fcount = nxpand;
    return nxpand;
}

int zsetfil(int n, int what) {
    switch (what) {
    case 1: ssplen = n; return ssplen;
    case 2: return ssplen;
    case 3: maxnames = n; return maxnames;
    case 4: return maxnames;
    default: return -1;
    }
}

int iswild(const char *s) {
    for (; s && *s; s++) {
        if (*s == '\\' && s[1]) s++;
        else if (std::strchr("*?[{", *s)) return 1;
    }
    return 0;
}

fnfp_info *zfnqfp(const char *name, int size, char *buf) {
    if (!name || !*name || !buf || size < 2) return nullptr;
    char rp[PATH_MAX];
    std::string path;
    if (realpath(name, rp)) path = rp;
    else if (*name == '/') path = name;
    else path = std::string(zgtdir()) + name;
    if (static_cast<int>(path.size()) >= size) return nullptr;
    zput(buf, path.c_str(), size);
    char *slash = std::strrchr(buf, '/');
    if (!slash) return nullptr;
    fnfp.len = static_cast<int>(path.size());
    fnfp.path = buf;
    fnfp.name = slash + 1;
    return &fnfp;
}

void zstrip(const char *name, char **result) {
    const char *s = name ? std::strrchr(name, '/') : nullptr;
    zput(work, s ? s + 1 : (name ? name : ""), sizeof work);
    *result = work;
}

void nzltor(const char *name, char *name2, int, int, int size) {
    char *s;
    zstrip(name, &s);
    zput(name2, s, size);
}

void zltor(const char *name, char *name2) { nzltor(name, name2, 1, 0, ZMAXPATH); }

void nzrtol(const char *name, char *name2, int, int, int size) {
    char *s;
    zstrip(name, &s);
    zput(name2, *s ? s : "NONAME", size);
}

void zrtol(const char *name, char *name2) { nzrtol(name, name2, 1, 0, ZMAXPATH); }

void znewn(const char *name, char **result) {
    std::snprintf(znewbuf, sizeof znewbuf, "%s.~1~", name);
    vx_znewn = 1;
    *result = znewbuf;
}

int zcmpfn(const char *s1, const char *s2) {
    char a[ZMAXPATH + 1], b[ZMAXPATH + 1];
    if (!zfnqfp(s1, sizeof a, a) || !zfnqfp(s2, sizeof b, b)) return 0;
    return std::strcmp(a, b) == 0;
}

char *tilde_expand(const char *name) { return const_cast<char *>(name); }

void tilde_reset() {}

char *whoami() {
    struct passwd *p = getpwuid(getuid());
    return p ? p->pw_name : nullptr;
}

int isdir(const char *path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int zchdir(const char *dir) { return chdir(dir) == 0 ? 1 : 0; }

char *zhome() {
    if (!zhomdir) {
        const char *h = std::getenv("HOME");
        zhomdir = strdup(h ? h : ".");
    }
    return zhomdir;
}

char *zgtdir() {
    if (!getcwd(cwdbuf, sizeof cwdbuf - 2)) return const_cast<char *>("./");
    size_t n = std::strlen(cwdbuf);
    if (n == 0 || cwdbuf[n - 1] != '/') std::strcat(cwdbuf, "/");
    return cwdbuf;
}

int zmkdir(const char *path) {
    int made = 0;
    std::string p = path ? path : "";
    for (size_t i = 1; i < p.size(); i++) {
        if (p[i] != '/') continue;
        std::string pre = p.substr(0, i);
        if (!isdir(pre.c_str())) {
            if (mkdir(pre.c_str(), 0777) < 0) return -1;
            made++;
        }
    }
    return made;
}

int zrmdir(const char *path) { return (path && *path) ? rmdir(path) : -1; }

int zchkspa(const char *, long) { return 1; }
