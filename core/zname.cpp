// File names and directories: full paths, local and transfer name forms, "~" expansion,
// the real user's name, and the current-directory, make- and remove-directory operations.
// Wildcard expansion, isdir and backup names are in zexpand.cpp.
//
// Names that arrive from a peer are made safe by nzrtol: outside absolute-path mode they
// lose every ".", ".." and empty component and any leading "/", so a received file always
// lands inside the current (or download) directory.
#include "core/zname.h"
#include "core/permit.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ztvdb.h"
#include "core/vxstring.h"
#include "core/zattr.h"

// Names are turned into local strings, worked on there and copied out last, mostly by vxstrncpy
// with the size of the target. Several results live in static storage that the next call
// overwrites: zstrip answers in work, zgtdir in cwdbuf, tilde_expand in tilde_out and zfnqfp in
// fnfp. A caller that needs a result for longer must copy it, as the functions here do by
// assigning to a std::string. The directory operations check the root jail with zinroot before
// they touch the file system.
char *zhomdir = nullptr;

static fnfp_info fnfp;
static char work[ZMAXPATH + 1];     // result of zstrip
static char cwdbuf[ZMAXPATH + 2];   // result of zgtdir

// ---- Full paths -------------------------------------------------------------------------

// Normalises an absolute path: "/./" and "//" become "/", "/../" removes the component
// before it. A trailing "." or ".." leaves a trailing "/".
static std::string normalise(const std::string &in) {
    // Components act as a stack: "/a/./b//../c" pushes a and b, skips the empty one, pops b at
    // ".." and pushes c, giving "/a/c".
    std::vector<std::string> comp;
    size_t i = 0;
    bool trail = !in.empty() && in.back() == '/';
    while (i < in.size()) {
        size_t j = in.find('/', i);
        if (j == std::string::npos) j = in.size();
        std::string c = in.substr(i, j - i);
        bool last = j >= in.size();
        if (c == "..") {
            // At the root there is nothing to pop, so surplus ".." components vanish and the path
            // cannot climb above "/".
            if (!comp.empty()) comp.pop_back();
            if (last) trail = true;
        } else if (c == ".") {
            if (last) trail = true;
        } else if (!c.empty()) {
            comp.push_back(c);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto &c : comp) out += "/" + c;
    // This comes before the trailing slash is added, otherwise "/.." would give "//".
    if (out.empty()) return "/";
    if (trail) out += "/";
    return out;
}

// An existing name is resolved by realpath, links included; a name that does not resolve is built
// from its text, so a file yet to be created also gets a full path. NULL means an empty name, one
// that vanishes once "./" is removed, or a path that does not fit in size. The result points into
// buf and is valid only as long as buf is.
fnfp_info *zfnqfp(const char *fname, int size, char *buf) {
    if (!fname || !*fname || !buf || size < 2) return nullptr;
    std::string s = tilde_expand(fname);
    std::string path;
    char rp[PATH_MAX];
    bool absent = false;   // a lone name the resolution found missing: no directory
    if (realpath(s.c_str(), rp)) {
        path = rp;
        if (static_cast<int>(path.size()) > size - 1) return nullptr;
    } else {
        // errno must be read before another call can change it. A lone missing name cannot be a
        // directory, so the stat below is skipped for it.
        absent = errno == ENOENT && s.find('/') == std::string::npos;
        size_t k = 0;
        while (s.compare(k, 2, "./") == 0) {
            k += 2;
            while (k < s.size() && s[k] == '/') k++;
        }
        s.erase(0, k);
        if (s.empty()) return nullptr;
        if (s[0] == '/') {
            path = s;
        } else {
            std::string cwd = zgtdir();
            if (cwd.empty() || cwd.back() != '/') cwd += '/';
            path = cwd + s;
        }
        path = normalise(path);
        if (static_cast<int>(path.size()) > size - 1) return nullptr;
    }
    // A directory is marked by a trailing "/", added only when the slash and the terminating NUL
    // both fit: with size 10, a path of up to 7 characters gets one.
    if (!absent && path.back() != '/' && static_cast<int>(path.size()) < size - 2) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) path += '/';
    }
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return nullptr;
    vxstrncpy(buf, path.c_str(), size);
    fnfp.len = static_cast<int>(path.size());
    fnfp.path = buf;
    // For a directory this points at the terminating NUL, so the name part is an empty string.
    fnfp.name = buf + slash + 1;
    return &fnfp;
}

// The result is empty when the name ends in "/". A leading "~" is dropped first, so "~user" gives
// "user".
void zstrip(const char *name, char **result) {
    const char *s = name ? name : "";
    if (*s == '~') s++;
    const char *p = std::strrchr(s, '/');
    vxstrncpy(work, p ? p + 1 : s, sizeof work);
    *result = work;
}

// ---- Local name to transfer form --------------------------------------------------------

void nzltor(const char *name, char *name2, int convert, int pathnames, int size) {
    // The value of pathnames picks the path: 0 keeps the last component, 2 makes a full path,
    // others keep the path as given less its leading "./" and "../". With convert 0 the characters
    // stay as they are, a negative value replaces only the troublesome ones, and a positive one
    // also uppercases and thins out the dots.
    if (!name2 || size < 1) return;
    *name2 = '\0';
    if (!name) return;
    std::string s;
    if (pathnames == 0) {
        char *p;
        zstrip(name, &p);
        s = p;
    } else {
        s = name;
        // Only leading steps are removed: "../../a/../b" becomes "a/../b".
        for (;;) {
            if (s.compare(0, 3, "../") == 0) s.erase(0, 3);
            else if (s.compare(0, 2, "./") == 0) s.erase(0, 2);
            else break;
        }
        if (pathnames == 2) {
            char full[ZMAXPATH + 1];
            // If no full path can be made, the relative name is sent instead.
            if (zfnqfp(s.c_str(), sizeof full, full)) s = full;
        }
    }
    if (convert == 0) {
        vxstrncpy(name2, s.c_str(), size);
        return;
    }
    // Translate to ASCII without language rules, then make the name safe for any peer.
    std::string t = zname_toascii ? zname_toascii(s, size)
                                  : s.substr(0, size > 0 ? static_cast<size_t>(size) : 0);
    for (char &ch : t) {
        // The ctype functions need a value in the unsigned char range; a plain char above 127
        // could be negative.
        int c = static_cast<unsigned char>(ch);
        if (convert > 0) {
            if (std::islower(c)) c = std::toupper(c);
            else if (c == '#') c = 'X';
        }
        if (c == '~') c = '-';
        else if (c < 32 || c == 127 || c == '*' || c == '?') c = 'X';
        else if (c == ' ') c = '_';
        ch = static_cast<char>(c);
    }
    // Only the last dot survives, and only in the last component: "a.tar.gz" becomes "A_TAR.GZ",
    // while "DIR.D/FILE" becomes "DIR_D/FILE".
    if (convert > 0) {
        size_t lastdot = t.rfind('.');
        size_t lastslash = t.rfind('/');
        bool keep = lastdot != std::string::npos &&
                    (lastslash == std::string::npos || lastdot > lastslash);
        for (size_t i = 0; i < t.size(); i++)
            if (t[i] == '.' && !(keep && i == lastdot)) t[i] = '_';
    }
    // This runs after the dot rule, so ".login" with full conversion has become ".LOGIN" and
    // leaves as "X.LOGIN". Only the start of the whole string is looked at.
    if (!t.empty() && t[0] == '.') t.insert(0, 1, 'X');
    vxstrncpy(name2, t.c_str(), size);
}

// The buffer name2 must hold ZMAXPATH bytes, as no size is passed in.
void zltor(const char *name, char *name2) {
    nzltor(name, name2, 1, 0, ZMAXPATH);
}

// ---- Transfer form to local name --------------------------------------------------------

// Keeps only the components that name something below the current directory.
static std::string confine(const std::string &s) {
    // Unwanted components are dropped, not resolved: "/../a/../b//c" becomes "a/b/c". The result
    // can be empty, which nzrtol turns into "NONAME".
    std::string out;
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        std::string c = s.substr(i, j - i);
        if (!c.empty() && c != "." && c != "..") {
            if (!out.empty()) out += '/';
            out += c;
        }
        i = j + 1;
    }
    return out;
}

void nzrtol(const char *name, char *name2, int convert, int pathnames, int size) {
    if (!name2 || size < 1) return;
    *name2 = '\0';
    // The tilde is expanded before the path is cut down, so a home directory it brings in goes
    // through the same confinement as typed text.
    std::string s = name ? tilde_expand(name) : "";
    // The null device is exempt; with pathnames 0 it would otherwise shrink to a plain file called
    // "null".
    if (s != "/dev/null") {
        if (pathnames == 0) {
            char *p;
            zstrip(s.c_str(), &p);
            s = p;
            // Stripping "a/.." leaves "..", which names a directory and not a file, so it is
            // treated as no name.
            if (s == "." || s == "..") s.clear();
        } else if (pathnames != 2) {
            s = confine(s);
        }
        // Every component at most 255 characters, the whole name at most 4096.
        std::string cut;
        // The count restarts at each "/". Excess characters are dropped and the name is still
        // accepted.
        size_t run = 0;
        for (char c : s) {
            run = c == '/' ? 0 : run + 1;
            if (run <= 255) cut += c;
        }
        if (cut.size() > ZMAXPATH) cut.resize(ZMAXPATH);
        s = cut;
    }
    if (convert != 0) {
        // Conversion trims blanks and control characters at both ends and limits the whole name,
        // path included, to 255 characters. The end is trimmed again after the loop because that
        // limit may have cut just behind a space.
        std::string t;
        size_t i = 0, end = s.size();
        while (i < end && static_cast<unsigned char>(s[i]) <= ' ') i++;
        while (end > i && static_cast<unsigned char>(s[end - 1]) <= ' ') end--;
        bool upper = false, lower = false;
        for (; i < end && t.size() < 255; i++) {
            char c = s[i];
            if (convert > 0 && (c == ' ' || static_cast<unsigned char>(c) < 32 || c == 127)) c = '_';
            if (std::isupper(static_cast<unsigned char>(c))) upper = true;
            if (std::islower(static_cast<unsigned char>(c))) lower = true;
            t += c;
        }
        while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.pop_back();
        // Only a name without any lower-case letter is folded: "README.TXT" becomes "readme.txt",
        // but "ReadMe" stays.
        if (upper && !lower)
            for (char &c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        s = t;
    }
    if (s.empty()) s = "NONAME";
    vxstrncpy(name2, s.c_str(), size);
}

void zrtol(const char *name, char *name2) {
    nzrtol(name, name2, 1, 0, ZMAXPATH);
}

// ---- Same file --------------------------------------------------------------------------

// One level of symbolic link replaced by its target, read relative to the link's directory.
static std::string onelink(const char *s) {
    char t[ZMAXPATH + 1];
    // readlink adds no terminator, so one byte of t is kept for it. It fails for anything that is
    // not a link, and the name is then returned unchanged.
    ssize_t k = readlink(s, t, ZMAXPATH);
    if (k <= 0) return s;
    t[k] = '\0';
    if (t[0] == '/') return t;
    const char *slash = std::strrchr(s, '/');
    return slash ? std::string(s, slash + 1) + t : std::string(t);
}

// The comparison is between full paths, not inodes: two hard links to one file count as different,
// and names of files that do not exist can still match. A missing or unresolvable name gives 0.
int zcmpfn(const char *s1, const char *s2) {
    if (!s1 || !*s1 || !s2 || !*s2) return 0;
    char a[ZMAXPATH + 1], b[ZMAXPATH + 1];
    std::string l1 = onelink(s1), l2 = onelink(s2);
    if (!zfnqfp(l1.c_str(), sizeof a, a) || !zfnqfp(l2.c_str(), sizeof b, b)) return 0;
    return std::strncmp(a, b, ZMAXPATH) == 0 ? 1 : 0;
}

// ---- Home directories and the user ------------------------------------------------------

// The last answer, keyed by the argument and by the service user it was made for: a
// service login that changes the user must not see the previous user's home.
static char tilde_in[ZMAXPATH + 1];
static char tilde_user[sizeof uidbuf];
static char tilde_out[ZMAXPATH + 1];
static bool tilde_valid = false;

void tilde_reset() {
    tilde_valid = false;
}

// The argument itself comes back when there is no "~", the user is unknown or the expansion is too
// long; otherwise the result is the static buffer. Callers cannot tell a failed expansion from a
// name that needed none.
char *tilde_expand(const char *name) {
    if (!name || *name != '~') return const_cast<char *>(name ? name : "");
    const char *ctx = inserver ? uidbuf : "";
    if (tilde_valid && !std::strcmp(name, tilde_in) && !std::strcmp(ctx, tilde_user))
        return tilde_out;
    // The cache stays invalid until all three buffers are refilled, so a failed lookup leaves no
    // half-matching entry.
    tilde_valid = false;
    const char *rest = std::strchr(name, '/');
    std::string user = rest ? std::string(name + 1, rest) : std::string(name + 1);
    if (!rest) rest = "";
    // A bare "~" means the logged-in service user in a server and the real user elsewhere.
    if (user.empty()) {
        const char *u = inserver ? uidbuf : whoami();
        if (u) user = u;
    }
    struct passwd *pw = user.empty() ? nullptr : getpwnam(user.c_str());
    if (!pw || !pw->pw_dir) return const_cast<char *>(name);
    std::string out = std::string(pw->pw_dir) + rest;
    if (out.size() > ZMAXPATH) return const_cast<char *>(name);
    vxstrncpy(tilde_out, out.c_str(), sizeof tilde_out);
    vxstrncpy(tilde_in, name, sizeof tilde_in);
    vxstrncpy(tilde_user, ctx, sizeof tilde_user);
    tilde_valid = true;
    return tilde_out;
}

char *whoami() {
    static char who[256];
    static bool known = false;
    if (known) return who;
    uid_t me = getuid();
    const char *ln = std::getenv("LOGNAME");
    struct passwd *p = (ln && *ln) ? getpwnam(ln) : nullptr;
    // LOGNAME is believed only if its account has the real user id; this picks the right name when
    // several accounts share one id, and a forged value falls back to the id lookup.
    if (!p || p->pw_uid != me) p = getpwuid(me);
    if (!p || !p->pw_name) return nullptr;
    vxstrncpy(who, p->pw_name, sizeof who);
    // Only success is remembered, so a failed lookup is tried again next time.
    known = true;
    return who;
}

// ---- Directories ------------------------------------------------------------------------

char *zgtdir() {
    if (!getcwd(cwdbuf, sizeof cwdbuf)) return const_cast<char *>("./");
    return cwdbuf;
}

char *zhome() {
    if (vxrootset) return vxroot;
    const char *h = std::getenv("HOME");
    if (!h) h = ".";
    // HOME is read on each call, and the copy is replaced only when the value has changed.
    if (!zhomdir || std::strcmp(zhomdir, h)) makestr(&zhomdir, h);
    return zhomdir ? zhomdir : const_cast<char *>(".");
}

int zchdir(const char *dir) {
    if (!dir || !*dir) dir = zhome();
    // The jail test must see the expanded name, since "~" may lead outside the root.
    std::string d = tilde_expand(dir);
    if (!zinroot(d.c_str())) {
        dodebug(DEB_TEXT, "zchdir: outside the root", d.c_str());
        return 0;
    }
    if (chdir(d.c_str()) < 0) return 0;
    if (inserver) slotdir(isguest && anonroot ? anonroot : "", zgtdir());
    return 1;
}

int zmkdir(const char *path) {
    if (!path || !*path || std::strlen(path) > ZMAXPATH) return -1;
    if (!zinroot(path)) return -1;
    if (isguest) return -1;
    if ((server || inserver) && (!en_ok(en_mkd) || !en_ok(en_cwd))) return -1;
    std::string p = tilde_expand(path);
    int made = 0;
    // Only components followed by "/" are created: "a/b/c" makes "a" and "a/b" and leaves c as the
    // file name. Starting at 1 skips the leading "/" of an absolute path.
    for (size_t i = 1; i < p.size(); i++) {
        if (p[i] != '/') continue;
        std::string pre = p.substr(0, i);
        struct stat st;
        if (stat(pre.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        if (mkdir(pre.c_str(), 0777) < 0) {
            dodebug(DEB_TEXT, "zmkdir: failed", pre.c_str());
            // Directories made before the failure stay in place.
            return -1;
        }
        made++;
    }
    // The count is 0 when every needed directory already existed, which is not an error.
    return made;
}

int zrmdir(const char *path) {
    // rmdir removes only an empty directory, so its contents are never deleted here.
    if (!path || !*path || isguest || !zinroot(path)) return -1;
    return rmdir(tilde_expand(path));
}

// The arguments are ignored, so a result of 1 is no promise that the file will fit.
int zchkspa(const char *, long) {
    return 1;
}

std::string (*zname_toascii)(const std::string &name, int size) = nullptr;

// A "~" name counts as absolute because it expands to a home directory, not to something below the
// current one.
int isabsolute(const char *name) { return name && (name[0] == '/' || name[0] == '~'); }
