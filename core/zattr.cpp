// File attributes, dates, permissions, copy, rename, print, seek and the
// root-directory jail.
//
// The jail test resolves every symbolic link along a name itself, also for
// names that do not exist yet (a new file under a linked directory, a
// dangling link), so that nothing created through a link lands outside.
// Results are static buffers owned by each function; see zattr.h.
#include "core/zattr.h"
#include "core/permit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/debuglog.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/zfile.h"
#include "core/zname.h"

// Jail state shared by zsetroot, zinroot and zgetroot. While a jail is set, vxroot ends in "/" and
// vxrootset equals its length including that slash, so the two must change together; zinroot's
// prefix test depends on it.
char vxroot[4097] = "";
int vxrootset = 0;
int vxrooterr = 0;

// Written by both zdtstr and zfcdat, so a call of either replaces the text the other returned. The
// date field that zsattr fills points here as well.
static char datbuf[40];
static char zltimbuf[64];
// zsattr hands out pointers to lperms and gperms, so a record's protection texts last until the
// next zsattr call.
static char lperms[24];
static char gperms[2];
static char xlperms[24];
static char xsperms[24];
static char zmbuf[200];
// Every empty field of a record filled by zsattr points at this one byte; writing through one of
// them would change them all.
static char emptytext[1] = "";
static char sysidtext[] = "U1";

static bool nonempty(const char *s) { return s && *s; }

// ---- Resolving names --------------------------------------------------------

// Pushes the components of a path onto a stack so that the first is on top.
static void pushparts(std::vector<std::string> &todo, const std::string &path) {
    // Empty components vanish, so "/a//b/" yields just "a" and "b". The leading slash is lost too,
    // and the caller has to notice an absolute path itself.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    // Pushed in reverse on top of what is already waiting, so the components of a link's target
    // are handled before the rest of the original name.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(*it);
}

// The absolute physical path of a name: links of existing components are
// followed, the part that does not exist is normalised as text.  A directory
// ends in "/".  False when the name is empty, loops or is too long.
static bool zresolve(const char *name, std::string &out) {
    if (!nonempty(name)) return false;
    std::string s = tilde_expand(name);
    if (s.empty()) return false;
    // A relative name is anchored at the current directory, and the links in that prefix are
    // resolved like the others.
    if (s[0] != '/') {
        char cwd[4097];
        if (!getcwd(cwd, sizeof cwd)) return false;
        s = std::string(cwd) + "/" + s;
    }
    // Works through the components one at a time. With /srv/pub/in a link to "../new", the name
    // /srv/pub/in/x reaches path "/srv/pub", pushes ".." and "new", drops to "/srv", and ends as
    // "/srv/new/x".
    std::vector<std::string> todo;
    pushparts(todo, s);
    std::string path;   // resolved so far; empty is "/"
    bool exists = true;
    int links = 0;
    while (!todo.empty()) {
        std::string c = todo.back();
        todo.pop_back();
        if (c == ".") continue;
        // The path built so far has its links already followed, so cutting its last component
        // gives the physical parent; at the root it stays at the root. Existence is tested again
        // because "missing/../real" returns to a directory that does exist, and links below it
        // must be followed once more.
        if (c == "..") {
            size_t k = path.rfind('/');
            path.erase(k == std::string::npos ? 0 : k);
            struct stat st;
            exists = path.empty() || lstat(path.c_str(), &st) == 0;
            continue;
        }
        std::string cand = path + "/" + c;
        if (exists) {
            struct stat st;
            if (lstat(cand.c_str(), &st) == 0) {
                if (S_ISLNK(st.st_mode)) {
                    // The limit ends loops such as a link that points to itself.
                    if (++links > 40) return false;
                    char target[4097];
                    ssize_t n = readlink(cand.c_str(), target, sizeof target - 1);
                    if (n <= 0) return false;
                    target[n] = '\0';
                    // An absolute target starts again from the root. A relative one continues from
                    // path, which is still the directory holding the link because cand has not
                    // been taken over.
                    if (target[0] == '/') path.clear();
                    pushparts(todo, target);
                    continue;
                }
            } else {
                // From here on components are appended as plain text, without a further lstat,
                // until a ".." leads back to something that exists.
                exists = false;
            }
        }
        path = cand;
        if (path.size() > 4096) return false;
    }
    if (path.empty()) path = "/";
    // The slash added to a directory lets the jail directory itself match vxroot, which ends in
    // one.
    struct stat st;
    if (path != "/" && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) path += "/";
    out = path;
    return out.size() <= 4096;
}

// ---- Root jail ----------------------------------------------------------------

int zinroot(const char *name) {
    // Cleared on each call, so vxrooterr tells about the latest test alone. A name that cannot be
    // resolved also gives 0 but leaves vxrooterr at 0.
    vxrooterr = 0;
    if (!vxrootset) return 1;
    std::string path;
    if (!zresolve(name, path)) return 0;
    // The comparison covers the slash at the end of vxroot. With vxroot "/srv/pub/" and vxrootset
    // 9, "/srv/pub/x" matches, while "/srv/public" differs at the ninth character, "l" against
    // "/".
    int n = static_cast<int>(path.size());
    if (n < vxrootset - 1 || n > 4096 ||
        std::strncmp(path.c_str(), vxroot, static_cast<size_t>(vxrootset)) != 0) {
        vxrooterr = 1;
        dodebug(DEB_TEXT, "zinroot outside", path.c_str());
        return 0;
    }
    return 1;
}

// Sets or narrows the jail. Returns -1 for an empty name, -2 when it is not a directory, -3 when
// it cannot be resolved or is too long, -4 when it cannot be read or entered, and -5 when it lies
// outside the present jail. The process also changes its current directory to the new root, and
// vxroot is replaced after that has succeeded, so a failure keeps the old jail.
int zsetroot(const char *dir) {
    if (!nonempty(dir)) return -1;
    const char *d = tilde_expand(dir);
    struct stat st;
    if (stat(d, &st) < 0 || !S_ISDIR(st.st_mode)) return -2;
    std::string path;
    if (!zresolve(d, path) || path.size() >= sizeof vxroot) return -3;
    if (vxrootset && !zinroot(path.c_str())) return -5;
    if (access(path.c_str(), R_OK | X_OK) < 0 || chdir(path.c_str()) < 0) return -4;
    if (path.back() != '/') path += '/';
    std::snprintf(vxroot, sizeof vxroot, "%s", path.c_str());
    vxrootset = static_cast<int>(path.size());
    vxrooterr = 0;
    dodebug(DEB_TEXT, "zsetroot", vxroot);
    return 1;
}

char *zgetroot() { return vxrootset ? vxroot : nullptr; }

// ---- Dates --------------------------------------------------------------------

// A broken-down time as a date text; years past 9999 are not dates.
static bool fmtdate(char *out, size_t size, const struct tm &tm) {
    char tmp[96];
    int year = tm.tm_year + 1900;
    if (year < 0 || year > 9999) return false;
    // A leap second is written as 00, because zdtsecs refuses seconds above 59.
    std::snprintf(tmp, sizeof tmp, "%04d%02d%02d %02d:%02d:%02d", year, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec >= 60 ? 0 : tm.tm_sec);
    std::snprintf(out, size, "%.17s", tmp);
    return true;
}

// Gives the empty text for a negative time, a failed conversion or a year that fmtdate refuses.
char *zdtstr(time_t t) {
    datbuf[0] = '\0';
    if (t < 0) return datbuf;
    struct tm tm;
    if (!localtime_r(&t, &tm)) return datbuf;
    if (!fmtdate(datbuf, sizeof datbuf, tm)) datbuf[0] = '\0';
    return datbuf;
}

// Seconds since 1970 of a date text taken as UTC, or -1 when malformed or
// before 1970.
static time_t zdtsecs(const char *s, int len) {
    // The text has to be at least 17 characters long as well as counted as 17, so the fixed
    // positions read below all exist.
    if (!s || len != 17 || std::strlen(s) < 17) return -1;
    if (s[8] != ' ' || s[11] != ':' || s[14] != ':') return -1;
    static const int digits[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13, 15, 16};
    for (int i : digits)
        if (s[i] < '0' || s[i] > '9') return -1;
    auto num = [s](int at, int n) {
        long v = 0;
        for (int i = 0; i < n; i++) v = v * 10 + (s[at + i] - '0');
        return v;
    };
    long year = num(0, 4), month = num(4, 2), day = num(6, 2);
    long hour = num(9, 2), minute = num(12, 2), second = num(15, 2);
    if (year < 1970) return -1;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return -1;
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Days from 1970 to the start of the year; 719050 is 365 * 1970, and the quotients count the
    // leap days of earlier years. For "20000301 00:00:00" this gives 10950 + 7 + 0 - 0 = 10957;
    // the month table adds 59 and the leap day 1, making 11017 days or 951868800 seconds.
    long days = 365 * year - 719050 + (year - 1969) / 4 + (year - 1601) / 400 - (year - 1901) / 100;
    days += before[month - 1] + ((leap && month > 2) ? 1 : 0);
    return static_cast<time_t>((days + day - 1) * 86400L + hour * 3600 + minute * 60 + second);
}

time_t zstrdt(const char *text, int len) {
    time_t t = zdtsecs(text, len);
    if (t < 0) return -1;
    // Reading the zone costs a look at the system's zone file each time, once per file
    // received: it is read again when TZ changes and at most once a minute otherwise.
    static std::string zone_tz;
    static bool zone_read = false;
    static time_t zone_when = 0;
    const char *tz = std::getenv("TZ");
    // The last condition catches a clock that was set back, which would otherwise keep the old
    // zone for longer than a minute.
    const time_t now = time(nullptr);
    if (!zone_read || (tz ? tz : "\n") != zone_tz || now - zone_when >= 60 || now < zone_when) {
        tzset();
        zone_tz = tz ? tz : "\n";   // no TZ at all differs from an empty one
        zone_read = true;
        zone_when = now;
    }
    // zdtsecs read the local text as if it were UTC, so the zone's standard offset, in seconds
    // west of UTC, is added, and an hour is taken off when daylight time applies. In a zone five
    // hours west, 12:00 in summer becomes 17:00 and then 16:00 UTC.
    t += static_cast<time_t>(timezone);
    struct tm tm;
    if (localtime_r(&t, &tm) && tm.tm_isdst > 0) t -= 3600;
    return t;
}

char *zlocaltime(const char *utc) {
    // The whole length is passed, so a text with anything after the 17 characters is refused.
    time_t t = zdtsecs(utc, utc ? static_cast<int>(std::strlen(utc)) : 0);
    if (t < 0) return nullptr;
    struct tm tm;
    if (!localtime_r(&t, &tm)) return nullptr;
    int year = tm.tm_year + 1900;
    // The year is tested after conversion: the first hours of 1970 in UTC are still 1969 in zones
    // to the west and give NULL.
    if (year < 1970 || year > 9999 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 ||
        tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
        return nullptr;
    return fmtdate(zltimbuf, sizeof zltimbuf, tm) ? zltimbuf : nullptr;
}

// Examines a file the way directory listings want it: without following a
// link while a listing is made, else following links.
static int zexamine(const char *name, struct stat *st) {
    return diractive ? lstat(name, st) : stat(name, st);
}

char *zfcdat(const char *name) {
    datbuf[0] = '\0';
    if (!nonempty(name)) return datbuf;
    const char *s = tilde_expand(name);
    if (!zinroot(s)) return datbuf;
    // During a listing a nonzero zgfs_mtime is used instead of examining the file again; zero
    // falls through to zexamine.
    if (diractive && zgfs_mtime) return zdtstr(zgfs_mtime);
    struct stat st;
    if (zexamine(s, &st) < 0) return datbuf;
    return zdtstr(st.st_mtime);
}

// ---- Permissions --------------------------------------------------------------

char *zgperm(const char *name) {
    // The dashes are the answer for an empty name, a name outside the jail and a file that cannot
    // be examined.
    std::snprintf(xlperms, sizeof xlperms, "----------");
    if (!nonempty(name) || !zinroot(name)) return xlperms;
    struct stat st;
    if (zexamine(name, &st) < 0) return xlperms;
    // The file type bits are included, so a regular file with permissions 644 gives "100644".
    std::snprintf(xlperms, sizeof xlperms, "%o", static_cast<unsigned>(st.st_mode));
    return xlperms;
}

static char typeletter(mode_t m) {
    if (S_ISDIR(m)) return 'd';
    if (S_ISLNK(m)) return 'l';
    if (S_ISREG(m)) return '-';
    if (S_ISCHR(m)) return 'c';
    if (S_ISBLK(m)) return 'b';
    if (S_ISFIFO(m)) return 'p';
    if (S_ISSOCK(m)) return 's';
    return '?';
}

// Unlike zgperm, an empty name gives NULL here, so callers must be ready for it. A link is
// described as itself, since lstat is used even outside a listing.
char *ziperm(const char *name) {
    if (!nonempty(name)) return nullptr;
    std::snprintf(xsperms, sizeof xsperms, "----------");
    if (!zinroot(name)) return xsperms;
    mode_t m;
    if (diractive && zgfs_mode) {
        m = static_cast<mode_t>(zgfs_mode);
    } else {
        struct stat st;
        if (lstat(name, &st) < 0) return xsperms;
        m = st.st_mode;
    }
    char *p = xsperms;
    p[0] = typeletter(m);
    p[1] = (m & S_IRUSR) ? 'r' : '-';
    p[2] = (m & S_IWUSR) ? 'w' : '-';
    // The set-id bit shares the execute column: lower case when execute is also set, upper case
    // when it is not. Mode 4755 on a regular file gives "-rwsr-xr-x", and 4644 gives "-rwSr--r--".
    // The sticky bit below works the same way with "t" and "T".
    p[3] = (m & S_ISUID) ? ((m & S_IXUSR) ? 's' : 'S') : ((m & S_IXUSR) ? 'x' : '-');
    p[4] = (m & S_IRGRP) ? 'r' : '-';
    p[5] = (m & S_IWGRP) ? 'w' : '-';
    p[6] = (m & S_ISGID) ? ((m & S_IXGRP) ? 's' : 'S') : ((m & S_IXGRP) ? 'x' : '-');
    p[7] = (m & S_IROTH) ? 'r' : '-';
    p[8] = (m & S_IWOTH) ? 'w' : '-';
    p[9] = (m & S_ISVTX) ? ((m & S_IXOTH) ? 't' : 'T') : ((m & S_IXOTH) ? 'x' : '-');
    p[10] = '\0';
    return xsperms;
}

int zsetperm(const char *name, int mode) {
    if (isguest || !nonempty(name) || !zinroot(name)) return 0;
    // Only the permission bits: never set-id or sticky bits asked for by a peer.
    if (chmod(name, static_cast<mode_t>(mode & 0777)) < 0) {
        dodebug(DEB_TEXT, "zsetperm failed", name);
        return 0;
    }
    return 1;
}

// ---- Attributes ---------------------------------------------------------------

static void setattr(attrval &a, char *text) {
    // Stores the pointer without copying, so the text must outlive the record's use. NULL gives
    // length 0.
    a.val = text;
    a.len = text ? static_cast<int>(std::strlen(text)) : 0;
}

// Fills the record from two globals, nambuf for the name and iflen for the length. The result is 0
// in each case, also for a NULL record.
int zsattr(fileattr *xx) {
    if (!xx) return 0;
    // Rounded up to whole units: 1024 bytes give 1 and 1025 give 2. An unknown, negative length
    // counts as 1.
    long k = iflen < 0 ? 1 : (iflen + 1023) / 1024;
    xx->lengthk = k;
    xx->length = iflen;
    setattr(xx->type, emptytext);
    // One look at the file serves its date and its permissions; a listing in progress
    // dates files its own way.
    struct stat st;
    const bool seen = nambuf[0] && stat(nambuf, &st) == 0;
    if (!nambuf[0]) setattr(xx->date, emptytext);
    else if (diractive || !seen || !zinroot(nambuf)) setattr(xx->date, zfcdat(nambuf));
    else setattr(xx->date, zdtstr(st.st_mtime));
    setattr(xx->creator, emptytext);
    setattr(xx->account, emptytext);
    setattr(xx->area, emptytext);
    setattr(xx->password, emptytext);
    xx->blksize = -1;
    setattr(xx->access, emptytext);
    setattr(xx->encoding, nullptr);
    setattr(xx->disp, emptytext);
    setattr(xx->lprotect, emptytext);
    setattr(xx->gprotect, emptytext);
    setattr(xx->systemid, sysidtext);
    setattr(xx->recfm, emptytext);
    setattr(xx->sysparam, emptytext);
    setattr(xx->reply, emptytext);
    if (seen) {
        std::snprintf(lperms, sizeof lperms, "%o", static_cast<unsigned>(st.st_mode & 0777));
        // One printable character built from the owner's bits alone. Write permission also stands
        // for delete, so "rw-" gives 32 + 1 + 18 = 51, the character "3".
        int g = 32;
        if (st.st_mode & S_IRUSR) g += 1;
        if (st.st_mode & S_IWUSR) g += 2 + 16;
        if (st.st_mode & S_IXUSR) g += 4;
        gperms[0] = static_cast<char>(g);
        gperms[1] = '\0';
        setattr(xx->lprotect, lperms);
        setattr(xx->gprotect, gperms);
    }
    return 0;
}

// The permissions a record asks for, or -1 for none.
static int zrecperms(const fileattr *yy) {
    int len = yy->lprotect.len;
    const char *p = yy->lprotect.val;
    bool fromunix = yy->systemid.len == 2 && yy->systemid.val &&
                    std::strncmp(yy->systemid.val, "U1", 2) == 0;
    // A negative length marks permissions taken from a local file, which are accepted whatever the
    // system id. A positive length counts only when the sender is "U1" too, as the text's meaning
    // depends on the system. Text that is not octal falls through to gprotect.
    if (p && (len < 0 || (len > 0 && fromunix))) {
        int n = len < 0 ? -len : len, v = 0;
        bool ok = n > 0;
        for (int i = 0; i < n && ok; i++) {
            if (p[i] < '0' || p[i] > '7') ok = false;
            else v = v * 8 + (p[i] - '0');
        }
        if (ok) return v & 0777;
    }
    if (yy->gprotect.len > 0 && yy->gprotect.val) {
        int g = static_cast<unsigned char>(yy->gprotect.val[0]) - 32;
        // The umask can be read only by setting it, so it is put back at once.
        mode_t mask = umask(0);
        umask(mask);
        // Starts from what the umask allows, then adds the owner's bits. With umask 022 and the
        // character "3", g is 19: 0755 stays 0755 after read and write are added, and without
        // execute it becomes 0644.
        int v = 0777 & ~static_cast<int>(mask);
        if (g & 1) v |= 0400;
        if (g & (2 | 16)) v |= 0200;
        if (g & 4) v |= 0100;
        else v &= ~0111;
        return v;
    }
    return -1;
}

int zstime(const char *name, fileattr *yy, int how) {
    if (!nonempty(name) || !yy) return -1;
    if (how != 0 && how != 1) return -1;
    // A refusal by the jail returns 0 like success; the caller tells them apart by vxrooterr.
    if (!zinroot(name)) return 0;
    bool hasdate = yy->date.len > 0 && yy->date.val;
    struct stat st;
    time_t tm = 0;
    if (hasdate) {
        tm = zstrdt(yy->date.val, yy->date.len);
        if (tm < 0) return -1;
        // The file is examined before anything changes, since the comparison needs its
        // modification time and utimes needs its access time.
        if (stat(name, &st) < 0) return -1;
    } else if (yy->lprotect.len == 0) {
        return 0;
    }
    int perms = isguest ? -1 : zrecperms(yy);
    // Comparison changes nothing: 1 means the file is at least as new as the record's date, or
    // that the record has no date.
    if (how == 1) return hasdate ? (st.st_mtime >= tm ? 1 : 0) : 1;
    // A failed chmod is just logged, so the date is still applied.
    if (perms >= 0 && chmod(name, static_cast<mode_t>(perms)) < 0)
        dodebug(DEB_TEXT, "zstime chmod failed", name);
    if (hasdate) {
        struct timeval tv[2];
        // utimes sets both times together, so the old access time is handed back to keep it, to
        // the second.
        tv[0].tv_sec = st.st_atime;
        tv[0].tv_usec = 0;
        tv[1].tv_sec = tm;
        tv[1].tv_usec = 0;
        if (utimes(name, tv) < 0) return -1;
    }
    return 0;
}

// ---- Copy and rename ------------------------------------------------------------

// In service mode, replacing an existing file needs the DELETE permission
// of the side in effect.
static bool zmayreplace(const char *name) {
    if (!inserver) return true;
    struct stat st;
    // lstat makes a dangling link count as an existing file.
    if (lstat(name, &st) < 0) return true;
    return en_ok(en_del) != 0;
}

// The destination inside a directory gets the source's last name component.
static std::string zintodir(const char *from, const char *to) {
    std::string d = to;
    // Copying "a/b.txt" to the directory "d" gives "d/b.txt"; any other destination is returned
    // unchanged.
    if (!isdir(to)) return d;
    const char *base = std::strrchr(from, '/');
    base = base ? base + 1 : from;
    if (d.back() != '/') d += '/';
    return d + base;
}

static std::string zfull(const char *name) {
    std::string p;
    // Falls back to the name as given when it cannot be resolved, so log lines still show
    // something.
    return zresolve(name, p) ? p : std::string(name);
}

static void zsyslog2(bool copy, bool ok, const char *from, const char *to, int err) {
    if (vxxsyslog <= 4 || !vxxlogging) return;
    std::string a = logclean(zfull(from)), b = logclean(zfull(to));
    // Resolving the names may have changed errno, and %m prints its value at the time of the
    // syslog call.
    errno = err;
    if (copy) {
        if (ok) syslog(LOG_INFO, "file[] %s: copy to %s ok", a.c_str(), b.c_str());
        else syslog(LOG_INFO, "file[] %s: copy to %s failed (%m)", a.c_str(), b.c_str());
    } else {
        if (ok) syslog(LOG_INFO, "file[] %s: renamed to %s ok", a.c_str(), b.c_str());
        else syslog(LOG_INFO, "file[] %s: rename to %s failed (%m)", a.c_str(), b.c_str());
    }
}

static int zcopyerr(int e) {
    switch (e) {
    case ENOENT: return -3;
    case EIO: return -6;
    case EACCES: return -4;
    default: return -1;
    }
}

// Copies the bytes; 0, or a zcopy result.
static int zcopydata(const char *from, const char *to, mode_t srcmode) {
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return zcopyerr(errno);
    // With the umask at 0 the mode given to open applies exactly, so the source's execute bits
    // survive the umask. For umask 027 and a source of 0755 the new file gets 0640 | 0111 = 0751.
    // A file that already exists keeps its own mode.
    mode_t mask = umask(0);
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                   (0666 & ~mask) | (srcmode & 0111));
    int oerr = errno;
    umask(mask);
    if (out < 0) {
        close(in);
        return zcopyerr(oerr);
    }
    int rc = 0;
    char buf[1024];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        // An interrupted read is repeated unless sig_int_pending is set; then it ends the copy
        // with -6. The write loop does the same, and also carries on after a partial write.
        if (n < 0 && errno == EINTR && !sig_int_pending) continue;
        if (n < 0) { rc = -6; break; }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR && !sig_int_pending) continue;
            if (w <= 0) { rc = -6; break; }
            done += w;
        }
        if (rc) break;
    }
    int err = errno;
    close(in);
    // Some file systems report a write error only at close, so this result counts too.
    if (close(out) < 0 && rc == 0) rc = -6;
    // The caller logs errno after this returns, so the closes must not disturb it.
    errno = err;
    return rc;
}

// Copies one file, giving 0 or a negative reason: -2 for a directory, -3 for a missing source, -4
// for no permission, -5 for a file onto itself, -6 for a read or write error, and -1 for the rest.
int zcopy(const char *from, const char *to) {
    if (!nonempty(from) || !nonempty(to)) return -1;
    if (isguest) return -4;
    if (!zinroot(from) || !zinroot(to)) return -1;
    struct stat ss, ds;
    if (stat(from, &ss) < 0) return -3;
    if (stat(to, &ds) == 0 && ss.st_dev == ds.st_dev && ss.st_ino == ds.st_ino) return -5;
    if (zfull(from) == zfull(to)) return -5;
    if (S_ISDIR(ss.st_mode)) return -2;
    std::string dest = zintodir(from, to);
    // The source copied into its own directory would be truncated.
    if (stat(dest.c_str(), &ds) == 0 && ss.st_dev == ds.st_dev && ss.st_ino == ds.st_ino)
        return -5;
    // Tested again because the name formed inside the directory may itself be a link that leads
    // out of the jail.
    if (!zinroot(dest.c_str())) return -1;
    if (!zmayreplace(dest.c_str())) return -4;
    int rc = zcopydata(from, dest.c_str(), ss.st_mode);
    zsyslog2(true, rc == 0, from, dest.c_str(), errno);
    dodebug(DEB_TEXTNUM, "zcopy", dest.c_str(), rc);
    return rc;
}

int zrename(const char *from, const char *to) {
    if (!nonempty(from) || !nonempty(to) || isguest) return -1;
    if (!zinroot(from) || !zinroot(to)) return -1;
    std::string dest = zintodir(from, to);
    if (!zinroot(dest.c_str()) || !zmayreplace(dest.c_str())) return -1;
    int rc = rename(from, dest.c_str()) == 0 ? 0 : -1;
    int err = errno;
    // rename fails between file systems, among other cases. A hard link is tried next, then a copy
    // followed by deletion of the source; link does not replace an existing destination, so that
    // case also reaches the copy. The copy writes its own log line before the one for the rename.
    if (rc < 0 && zchko(from) == 0) {
        if (link(from, dest.c_str()) == 0) {
            if (unlink(from) == 0) {
                rc = 0;
            } else {
                err = errno;
                unlink(dest.c_str());   // keep just the old name
            }
        } else if (zcopy(from, dest.c_str()) == 0) {
            // The old name goes only once the copy is whole.
            rc = zdelet(from) == 0 ? 0 : -1;
            if (rc < 0) err = errno;
        } else {
            err = errno;
        }
    }
    zsyslog2(false, rc == 0, from, dest.c_str(), err);
    dodebug(DEB_TEXTNUM, "zrename", dest.c_str(), rc);
    return rc;
}

// ---- Print and seek ---------------------------------------------------------------

// One shell word that no character of the text can change.
static std::string shquote(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        // A quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
        // added, and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

int zprint(const char *options, const char *name) {
    if (isguest) return -2;
    if (!nonempty(name) || !zinroot(name)) return -1;
    std::string cmd;
    if (nonempty(printername)) {
        // With printpipe 1 printername is a command line and goes in unquoted, so it may carry
        // arguments; otherwise it is a file name to append to, and is quoted.
        if (printpipe == 1) cmd = "cat " + shquote(name) + " | " + printername;
        else cmd = "cat " + shquote(name) + " >> " + shquote(printername);
    } else {
        // Options may come from a peer: each word goes to the command as one argument.
        cmd = PRINTCMD ? PRINTCMD : "lp";
        std::string opts = options ? options : "";
        size_t i = 0;
        while (i < opts.size()) {
            while (i < opts.size() && (opts[i] == ' ' || opts[i] == '\t')) i++;
            size_t j = i;
            while (j < opts.size() && opts[j] != ' ' && opts[j] != '\t') j++;
            if (j > i) cmd += " " + shquote(opts.substr(i, j - i));
            i = j;
        }
        cmd += " < " + shquote(name);
    }
    // A command that does not fit is refused instead of cut, as cutting could lose a closing quote
    // and change its meaning.
    if (cmd.size() >= sizeof zmbuf) return -2;
    std::snprintf(zmbuf, sizeof zmbuf, "%s", cmd.c_str());
    dodebug(DEB_TEXT, "zprint", zmbuf);
    // The command's own result is not examined, so 0 means it was handed over, not that it
    // printed.
    zsyscmd(zmbuf);
    return 0;
}

int zfseek(long pos) {
    // Set before the tests, so zincnt becomes -1 even when the seek is refused or fails.
    zincnt = -1;
    if (!fp[ZINFILE] || pos < 0) return -1;
    return std::fseek(fp[ZINFILE], pos, SEEK_SET) == 0 ? 0 : -1;
}
