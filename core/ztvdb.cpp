// The service session database (see ztvdb.h).
//
// The lock: a private temporary file, flock()ed before link() makes it the lock file, so
// the inode of every lock file in use is flocked by a live holder.  A stale lock of this
// computer is removed only by whoever takes the flock on that very inode and still finds
// it under the lock name; no process can remove a lock another one has just taken.
// A waiter sleeps between tries but is woken as soon as the lock file it found is unlinked
// or closed by its holder, so a short hold costs the others no more than the hold itself.
// Daemons of this computer first queue for the database itself (flock on it), so that
// only one of them at a time contends for the lock file: without the queue every release
// woke every waiter, and 200 daemons starting together made some 30 tries each.
#include "core/ztvdb.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/signals.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zattr.h"

const slot_field dbfld[DB_NFIELDS] = {
    {0, 4, 1},      {4, 4, 1},      {8, 4, 1},      {12, 4, 1},   {16, 16, 1},
    {32, 16, 1},    {48, 16, 1},    {65, 17, 3},    {83, 17, 3},  {100, 4, 1},
    {104, 4, 1},    {108, 4, 1},    {112, 912, 9},  {1024, 1024, 2},
    {2048, 1024, 2}, {3072, 1024, 2},
};

ztvdb_addrops ztvdb_addrs = {};

int dbenabled = 1;
char *dbdir = nullptr;
char *dbfile = nullptr;
int dbinited = 0;
int ztvdbopen = 0;
FILE *dbfp = nullptr;
int mydbslot = 0;
long mydbseek = 0;
int myflags = 0, myatype = 0, myamode = 0, mystate = 0;
long mypid = 0, myip = 0, peerip = 0;
char myhexip[33] = "", peerhexip[33] = "";
int dbflags = 0;
long dbpid = 0, dbip = 0;
long dblastused = 0;
char dbrec[DBSLOTSIZ];
char tmplck[4097], lcknam[4097];
int dblockwait = 16;

namespace {

char *recp(char *rec) { return rec ? rec : dbrec; }

long long monotonic_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

bool pidexists(long pid) {
    if (pid <= 0 || pid > 0x7fffffffL) return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string idline() {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.8s:%010ld\n", myhexip, mypid);
    return buf;
}

void now_field(int field) {
    dbputtxt(field, zdtstr(std::time(nullptr)));
}

// The lock held: its descriptor keeps the flock until the lock file is gone.
int lockfd = -1;

// Removes the lock file at lcknam when it is a stale lock of this computer.
void rmstale() {
    int fd = open(lcknam, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    char buf[64];
    ssize_t n = read(fd, buf, 63);
    if (n <= 0) {
        close(fd);
        return;
    }
    buf[n] = '\0';
    char *colon = std::strchr(buf, ':');
    if (colon) {
        *colon = '\0';
        long pid = std::strtol(colon + 1, nullptr, 10);
        if (!strcasecmp(buf, myhexip) && !pidexists(pid) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat a {}, b {};
            if (fstat(fd, &a) == 0 && lstat(lcknam, &b) == 0 && a.st_dev == b.st_dev &&
                a.st_ino == b.st_ino) {
                dodebug(DEB_TEXT, "getslot removing stale lock", lcknam);
                unlink(lcknam);
            }
        }
    }
    close(fd);
}

// Waits up to ms for the lock file now under lcknam to be released: its holder unlinks it
// and closes it (a holder that dies closes it too).  held: the last try found a lock file
// there; when it has gone since, the wait ends at once.  Without change notification it
// simply sleeps.
void lockwait(int ifd, int ms, bool held) {
    int wd = ifd >= 0 ? inotify_add_watch(ifd, lcknam, IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                                           IN_MOVE_SELF | IN_DONT_FOLLOW)
                      : -1;
    if (wd < 0) {
        if (held && ifd >= 0 && errno == ENOENT) return;
        msleep(ms);
        return;
    }
    struct pollfd p {ifd, POLLIN, 0};
    poll(&p, 1, ms);
    inotify_rm_watch(ifd, wd);
    // Whatever came, with the removal's own event, goes before the next wait.
    alignas(struct inotify_event) char buf[4096];
    while (read(ifd, buf, sizeof buf) > 0) {
    }
}

// Takes the lock: 0 held, -1 not by deadline (monotonic ms), or no temporary file.
int getlock(long long deadline) {
    int fd = open(tmplck, O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {   // our own leftover (same id): not a lock
        unlink(tmplck);
        fd = open(tmplck, O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
    }
    if (fd < 0) return -1;
    std::string line = idline();
    bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
              flock(fd, LOCK_EX) == 0;
    if (!ok) {
        close(fd);
        unlink(tmplck);
        return -1;
    }
    std::minstd_rand rng(static_cast<unsigned>(mypid) ^ static_cast<unsigned>(std::time(nullptr)));
    int got = -1;
    int ifd = -2;   // change notification, made at the first wait
    for (;;) {
        rmstale();
        bool held = false;
        if (link(tmplck, lcknam) < 0) {
            held = errno == EEXIST;
        } else {
            struct stat st {};
            if (fstat(fd, &st) == 0 && st.st_nlink == 2) {
                got = 0;
                break;
            }
            unlink(lcknam);
        }
        if (monotonic_ms() >= deadline) break;
        if (ifd == -2) ifd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        lockwait(ifd, static_cast<int>(20 + rng() % 180), held);
    }
    if (ifd >= 0) close(ifd);
    unlink(tmplck);
    if (got < 0) {
        close(fd);
        dodebug(DEB_TEXT, "getslot no lock", lcknam);
        return -1;
    }
    lockfd = fd;
    return 0;
}

void unlock() {
    if (lockfd < 0) return;
    if (unlink(lcknam) < 0) dodebug(DEB_TEXT, "getslot can't remove lock", lcknam);
    close(lockfd);
    lockfd = -1;
}

// Opens the database for update, creating it when missing: nullptr, with a system-log
// line, when the name is not this daemon's own file.  Whoever can make the name a FIFO, a
// link to another file or a file others may write could otherwise stall every daemon
// holding the lock, or have it write where it should not.
FILE *dbopen(bool create) {
    int fd = open(dbfile, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0660);
    if (fd < 0) {
        dodebug(DEB_TEXT, "getslot can't open", dbfile);
        return nullptr;
    }
    struct stat st {};
    const char *why = nullptr;
    if (fstat(fd, &st) < 0) why = "cannot be examined";
    else if (!S_ISREG(st.st_mode)) why = "is not a regular file";
    else if (st.st_uid != geteuid()) why = "is not owned by the daemon's user";
    else if (st.st_nlink != 1) why = "has more than one link";
    else if (st.st_mode & S_IWOTH) why = "is writable by others";
    if (why) {
        dodebug(DEB_TEXT, "getslot refused", dbfile);
        if (vxxsyslog > 0 && vxxlogging) vxsyslog(1, 0, "session database", dbfile, why);
        close(fd);
        return nullptr;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    FILE *f = fdopen(fd, "r+");
    if (!f) {
        close(fd);
        return nullptr;
    }
    // The scan under the lock reads every slot: sixteen to a read keeps the hold short.
    setvbuf(f, nullptr, _IOFBF, 16 * DBSLOTSIZ);
    return f;
}

// Waits for this process's turn at the database open on fd: 1 its turn (released by
// LOCK_UN or the close), 0 no queue here (a filesystem without flock: the lock file alone
// decides, as it always does between computers), -1 not within dblockwait seconds or
// interrupted.
int dbqueue(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno != EWOULDBLOCK) return 0;
    if (dblockwait <= 0) return 0;
    int h = tmo_open(dblockwait, nullptr, TMO_GUARD);
    if (h < 0) return 0;
    int r;
    do r = flock(fd, LOCK_EX);
    while (r < 0 && errno == EINTR && !sig_alrm_pending && !intr_pending());
    tmo_close(h);
    if (r < 0) dodebug(DEB_NUM, "getslot no turn", nullptr, errno);
    return r == 0 ? 1 : -1;
}

void hex8(long n, char *out) { std::snprintf(out, 33, "%08lx", static_cast<unsigned long>(n) & 0xffffffffUL); }

}  // namespace

void dbputnum(int field, long n, char *rec) {
    if (field < 0 || field >= DB_NFIELDS) return;
    const slot_field &f = dbfld[field];
    char buf[40];
    std::snprintf(buf, sizeof buf, "%032lX", static_cast<unsigned long>(n));
    std::memcpy(recp(rec) + f.off, buf + 32 - f.len, static_cast<size_t>(f.len));
}

void dbputtxt(int field, const char *text, char *rec) {
    if (field < 0 || field >= DB_NFIELDS) return;
    const slot_field &f = dbfld[field];
    char *p = recp(rec) + f.off;
    std::memset(p, ' ', static_cast<size_t>(f.len));
    if (!text) return;
    for (int i = 0; i < f.len && text[i]; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        p[i] = (c < 32 || c == 127) ? '_' : static_cast<char>(c);
    }
}

long dbgetnum(int field, const char *rec) {
    if (field < 0 || field >= DB_NFIELDS) return 0;
    const slot_field &f = dbfld[field];
    const char *p = (rec ? rec : dbrec) + f.off;
    unsigned long n = 0;
    int sig = 0;
    for (int i = 0; i < f.len; i++) {
        char c = p[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c == ' ' && !sig) continue;
        else break;
        if (d == 0 && !sig) continue;
        if (++sig > 8) break;
        n = n * 16 + static_cast<unsigned long>(d);
    }
    return static_cast<long>(n);
}

int dbinit() {
    if (dbinited) return 0;
    if (!dbdir) makestr(&dbdir, "/var/log/");
    if (!dbfile) {
        std::string d = dbdir;
        if (!d.empty() && d.back() != '/') d += '/';
        makestr(&dbfile, (d + "ztvd.db").c_str());
    }
    mypid = getpid();
    if (!myhexip[0]) {
        if (ztvdb_addrs.mine && ztvdb_addrs.mine(&myip)) {
            hex8(myip, myhexip);
        } else {
            vxstrncpy(myhexip, "00000000", sizeof myhexip);
        }
    }
    if (!peerhexip[0]) {
        if (ztvdb_addrs.peer && ztvdb_addrs.peer(&peerip)) {
            hex8(peerip, peerhexip);
        } else {
            vxstrncpy(peerhexip, "00000000", sizeof peerhexip);
        }
    }
    if (inserver && dbenabled) {
        mydbslot = getslot();
        if (ztvdbopen) dbinited = 1;
    }
    return 0;
}

int dbscan() {
    if (!dbfp) return -1;
    dblastused = 0;
    long off = 0;
    int slot = 0, freefound = -1;
    std::rewind(dbfp);
    for (;; slot++, off += DBSLOTSIZ) {
        size_t n = std::fread(dbrec, 1, DBSLOTSIZ, dbfp);
        if (n == 0) break;
        if (n < DBSLOTSIZ) {   // a torn end: cut it off
            std::fflush(dbfp);
            if (ftruncate(fileno(dbfp), off) < 0) dodebug(DEB_NUM, "getslot truncate", nullptr, errno);
            break;
        }
        dbflags = static_cast<int>(dbgetnum(DB_FLAGS));
        dbpid = dbgetnum(DB_PID);
        dbip = dbgetnum(DB_IP);
        bool live = (dbflags & DBF_INUSE) &&
                    ((dbpid == mypid && dbip == myip) || pidexists(dbpid));
        if (live) dblastused = off;
        else if (freefound < 0) freefound = slot;
    }
    std::clearerr(dbfp);
    return freefound >= 0 ? freefound : slot;
}

int getslot() {
    if (!myhexip[0]) vxstrncpy(myhexip, "7F000001", sizeof myhexip);
    if (!dbdir || !dbfile) return -1;
    std::string d = dbdir;
    if (!d.empty() && d.back() != '/') d += '/';
    std::snprintf(tmplck, sizeof tmplck, "%s%.8s.%lx", d.c_str(), myhexip, mypid);
    std::snprintf(lcknam, sizeof lcknam, "%sztvd.lck", d.c_str());
    const long long deadline = monotonic_ms() + dblockwait * 1000LL;   // the turn and the lock
    FILE *f = dbopen(true);
    if (!f) return -1;
    const int queued = dbqueue(fileno(f));
    if (queued < 0 || getlock(deadline) < 0) {
        std::fclose(f);   // the turn goes with it
        return -1;
    }

    int result = -1;
    dbfp = f;
    {
        int slot = dbscan();
        ztvdbopen = 1;
        mydbslot = slot;
        mydbseek = static_cast<long>(slot) * DBSLOTSIZ;
        struct stat st {};
        std::fflush(dbfp);
        if (fstat(fileno(dbfp), &st) == 0 && st.st_size > dblastused + DBSLOTSIZ &&
            ftruncate(fileno(dbfp), dblastused + DBSLOTSIZ) < 0)
            dodebug(DEB_NUM, "getslot truncate", nullptr, errno);
        if (initslot(slot) < 0) {
            dbclose();
        } else {
            result = slot;
        }
    }
    unlock();
    // The database stays open for the session's updates: the next daemon's turn comes now.
    if (queued > 0 && dbfp) flock(fileno(dbfp), LOCK_UN);
    return result;
}

int initslot(int slot) {
    std::memset(dbrec, ' ', sizeof dbrec);
    myflags = DBF_INUSE;
    myatype = myamode = mystate = 0;
    dbputnum(DB_FLAGS, myflags);
    dbputnum(DB_ATYPE, myatype);
    dbputnum(DB_AMODE, myamode);
    dbputnum(DB_STATE, mystate);
    dbputnum(DB_PID, mypid);
    dbputnum(DB_IP, myip);
    if (ztvdb_addrs.peer) ztvdb_addrs.peer(&peerip);
    dbputnum(DB_PEER, peerip);
    now_field(DB_SDATE);
    dbputnum(DB_ULEN, 0);
    dbputnum(DB_DLEN, 0);
    dbputnum(DB_ILEN, 0);
    dbputtxt(DB_INFO, "INIT");
    return updslot(slot);
}

void dbclose() {
    ztvdbopen = 0;
    if (dbfp) std::fclose(dbfp);
    dbfp = nullptr;
}

int updslot(int slot) {
    if (!ztvdbopen) return 0;
    if (!dbfp) {
        dbfp = dbfile ? dbopen(false) : nullptr;
        if (!dbfp) {
            dbclose();
            return -1;
        }
    }
    long off = static_cast<long>(static_cast<unsigned>(slot) % (1u << 24)) * DBSLOTSIZ;
    now_field(DB_LDATE);
    if (std::fseek(dbfp, off, SEEK_SET) != 0 || std::fwrite(dbrec, 1, DBSLOTSIZ, dbfp) != DBSLOTSIZ ||
        std::fflush(dbfp) != 0) {
        dodebug(DEB_NUM, "updslot write failed", nullptr, slot);
        dbclose();
        return -1;
    }
    return 0;
}

int slotstate(int state, const char *t1, const char *t2, const char *t3) {
    mystate = state;
    if (!ztvdbopen) return -1;
    const char *parts[3] = {t1 ? t1 : "", t2 ? t2 : "", t3 ? t3 : ""};
    size_t total = std::strlen(parts[0]) + std::strlen(parts[1]) + std::strlen(parts[2]) + 2;
    dbputnum(DB_STATE, state);
    dbputnum(DB_ILEN, static_cast<long>(total > 1024 ? 1024 : total));
    std::string text;
    for (int i = 0; i < 3; i++) {
        std::string piece = parts[i];
        if (i < 2) piece += ' ';
        if (text.size() + piece.size() > 1024) break;
        text += piece;
    }
    dbputtxt(DB_INFO, text.c_str());
    return updslot(mydbslot);
}

int slotdir(const char *prefix, const char *dir) {
    if (!ztvdbopen) return -1;
    std::string text = prefix ? prefix : "";
    const char *d = dir ? dir : "";
    if (!text.empty() && text.back() == '/' && *d == '/') d++;   // one "/" where they meet
    text += d;
    dbputnum(DB_DLEN, static_cast<long>(text.size() > 1024 ? 1024 : text.size()));
    dbputtxt(DB_DIR, text.c_str());
    return updslot(mydbslot);
}

int freeslot(int slot) {
    if (!ztvdbopen) return 0;
    if (slot == mydbslot) {
        myflags &= ~(DBF_INUSE | DBF_LOGGED);
        dbputnum(DB_FLAGS, myflags);
        return updslot(slot);
    }
    dbputnum(DB_FLAGS, 0);
    return updslot(slot);
}
