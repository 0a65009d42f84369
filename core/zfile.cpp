// File channels: opening, closing, reading and writing the thirteen channels, the transfer
// buffers, and the checks of whether a file can be read, created or deleted.
// Command pipes and shell commands are in zpipe.cpp.
//
// Channels 0 and 1 are never filled themselves when opened: they make standard input the
// ZINFILE stream or standard output the ZOFILE stream. In service mode (inserver and not
// local) they are the network connection. Refusals by the root jail and by guest status are
// silent toward the user; the caller prints its own message.
#include "core/zfile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ttio.h"
#include "core/timers.h"
#include "core/console.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zname.h"

// Moves bytes between numbered channels, each a stdio stream held in fp, and answers questions
// about files before they are opened or created. File input for ZINFILE passes through one shared
// buffer that zinfill refills; zoutdump empties the matching output buffer for ZOFILE, and zclose
// calls it for whatever is left. A channel has to be free when it is opened, and the last buffered
// output is only written once ZOFILE is closed or dumped. The checks and opens leave results in
// globals such as iflen, nambuf, fullname and the zgfs_ group, which later calls overwrite, so
// read them straight after the call that sets them.
const char *vxzv = "UNIX File support, 8.0.194, 24 Oct 2002";   // SHOW VERSIONS
const char *vxzsys = " Linux";   // the system the file module was built for

FILE *fp[ZNCHANNELS] = {};
// Nonzero makes zclose hand the channel to zclosf instead of fclose, so each open here resets it
// to 0.
int ispipe[ZNCHANNELS] = {};
int pid = 0;
int pexitstat = -2;

char *zinptr = nullptr;
// Bytes still unread after the one zinfill returned: a fill of 100 bytes returns the first and
// leaves 99 here.
int zincnt = 0;
char *zoutptr = nullptr;
int zoutcnt = 0;
// Consulted only while zofblock is nonzero; 0 then makes the ZOFILE stream unbuffered.
int zofbuffer = 1;
int zofblock = 1;

// Size found by the last successful zchki; zclose sets it back to -1 whenever it closes an open
// channel, whichever one that is.
long iflen = -1;
char nambuf[4100] = "";
char fullname[4097] = "";

char linkname[4097] = "";
// zgetfs clears this group and linkname on entry, so a failed call does not leave the previous
// file's values behind.
int zgfs_link = 0;
int zgfs_dir = 0;
time_t zgfs_mtime = 0;
int zgfs_mode = 0;
// Off until a caller that wants a directory name (COPY into a directory, IF READABLE)
// turns one on for the one check; interrupts turn both off again.
int zchkod = 0;
// Nonzero lets zchki accept a directory, which it otherwise answers with -2.
int zchkid = 0;

// The default reports end of data at once, so zchin in sndarray mode ends cleanly until a real
// source is installed.
int (*zarraybyte)() = [] { return -1; };

// True when channel n stands for the network connection. Readers then take bytes with coninc, and
// the text writers report success without writing anything.
static bool svcconsole(int n) {
    return inserver && !local && (n == ZCONSOLE || n == ZSTDCHAN);
}

// The stream a write on channel n goes to: channels 0 and 1 are the console when their
// own entry is empty.
static FILE *outstream(int n) {
    if (n < 0 || n >= ZNCHANNELS) return nullptr;
    if (!fp[n] && (n == ZCONSOLE || n == ZSTDCHAN)) return stdout;
    return fp[n];
}

// Service syslog of file operations: the name only ever as an argument of a fixed format.
// The caller's errno is kept for %m.
static void zfilelog(int level, const char *fmt, ...) {
    // A message appears only when vxxsyslog is above its level: at 5, level 4 messages are logged
    // and level 5 ones are not.
    if (!vxxlogging || vxxsyslog <= level) return;
    int e = errno;
    va_list ap;
    va_start(ap, fmt);
    errno = e;
    vsyslog(LOG_INFO, fmt, ap);
    va_end(ap);
    errno = e;
}

// Returns 1 for open, 0 for closed and -1 for out of range. Openers therefore need exactly 0,
// while readers and zclose treat anything below 1 as unusable.
int chkfn(int n) {
    if (n < 0 || n >= ZNCHANNELS) {
        dodebug(DEB_NUM, "chkfn: channel out of range", nullptr, n);
        return -1;
    }
    return fp[n] ? 1 : 0;
}

// Returns 1 on success and 0 on any failure. Opening ZSTDCHAN fills the ZINFILE entry, not its
// own, so the caller goes on reading and closing through ZINFILE.
int zopeni(int n, const char *name) {
    int x = chkfn(n);
    if (x != 0 || n == ZSYSFN) {
        dodebug(DEB_TEXTNUM, "zopeni: channel busy or invalid", name, n);
        return 0;
    }
    if (n == ZSTDCHAN) {
        if (isatty(0)) {
            std::fprintf(stderr, "Terminal input not allowed\n");
            return 0;
        }
        fp[ZINFILE] = stdin;
        ispipe[ZINFILE] = 0;
        zincnt = 0;
        zinptr = zinbuffer;
        return 1;
    }
    if (!name || !*name) return 0;
    if (!zinroot(name)) {
        dodebug(DEB_TEXT, "zopeni: outside the root", name);
        return 0;
    }
    fp[n] = std::fopen(name, "r");
    if (!fp[n]) {
        // Working out the full name may change errno, which both %m in the log line and vxxperror
        // still need.
        int e = errno;
        if (vxxlogging && vxxsyslog > 5) {
            getfullname(name);
            errno = e;
            zfilelog(5, "file[%d] %s: open failed (%m)", n, fullname);
        }
        errno = e;
        vxxperror(name);
        return 0;
    }
    // fullname is refreshed only when something will use it: the test matches the one zfilelog
    // makes for level 5, plus the transfer log for ZINFILE.
    if ((vxxlogging && vxxsyslog > 5) || (n == ZINFILE && xferlog)) getfullname(name);
    zfilelog(5, "file[%d] %s: open read ok", n, fullname);
    ispipe[n] = 0;
    zincnt = 0;
    zinptr = zinbuffer;
    std::clearerr(fp[n]);
    return 1;
}

static bool islogchan(int n) {
    return n == ZDEBUGLOG || n == ZTRANSLOG || n == ZPACKETLOG || n == ZSESSLOG || n == ZCONNLOG;
}

// Returns 1 on success and 0 on failure. A disp of 1 in fcb appends; without fcb, or with another
// disp, an existing file is truncated.
int zopeno(int n, const char *name, fileattr *, fileinfo *fcb) {
    zoutcnt = 0;
    zoutptr = zoutbuffer;
    if (chkfn(n) != 0) {
        dodebug(DEB_TEXTNUM, "zopeno: channel busy or invalid", name, n);
        return 0;
    }
    if (fcb) {
        dodebug(DEB_NUM, "zopeno type", nullptr, fcb->type);
        dodebug(DEB_NUM, "zopeno charset", nullptr, fcb->charset);
    }
    if (n == ZCONSOLE || n == ZSTDCHAN) {
        fp[ZOFILE] = stdout;
        ispipe[ZOFILE] = 0;
        return 1;
    }
    if (!name || !*name) return 0;
    if (!zinroot(name)) {
        dodebug(DEB_TEXT, "zopeno: outside the root", name);
        return 0;
    }
    bool append = fcb && fcb->disp == 1;
    const char *what = append ? "append" : "create";
    if (inserver && islogchan(n)) {
        // Logs of the service daemon are private to its user from the moment they exist.
        int fd = open(name, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0600);
        fp[n] = fd < 0 ? nullptr : fdopen(fd, append ? "a" : "w");
        // When fdopen fails the descriptor still belongs to this function, and would leak if not
        // closed here.
        if (fd >= 0 && !fp[n]) close(fd);
    } else {
        fp[n] = std::fopen(name, append ? "a" : "w");
    }
    if (vxxlogging && vxxsyslog > 4) {
        int e = errno;
        getfullname(name);
        errno = e;
    } else if (n == ZOFILE && xferlog) {
        getfullname(name);
    }
    if (!fp[n]) {
        zfilelog(4, "file[%d] %s: %s failed (%m)", n, fullname, what);
        dodebug(DEB_TEXT, "zopeno: open failed", name);
        return 0;
    }
    if (n == ZDEBUGLOG || n == ZTRANSLOG) {
        setvbuf(fp[n], nullptr, _IONBF, 0);
    } else if (n == ZOFILE) {
        // Nonblocking mode is added to the flags already set, so append mode survives. Writes may
        // then fail with EAGAIN, which writeall handles by waiting.
        if (!zofblock) {
            int fl = fcntl(fileno(fp[n]), F_GETFL, 0);
            if (fl >= 0) fcntl(fileno(fp[n]), F_SETFL, fl | O_NONBLOCK);
        } else if (!zofbuffer) {
            setvbuf(fp[n], nullptr, _IONBF, 0);
        }
    }
    // fchmod ignores the umask, so a guest's file gets exactly vxxperms, and acting on the open
    // descriptor means the name is not looked up again.
    if (isguest && ((n >= ZOFILE && n <= ZSESSLOG) || n == ZWRITEFILE || n == ZMISCFILE))
        fchmod(fileno(fp[n]), static_cast<mode_t>(vxxperms));
    ispipe[n] = 0;
    zfilelog(4, "file[%d] %s: %s ok", n, fullname, what);
    return 1;
}

// Returns 1 when all went well, -1 when the last write or the close failed, and 0 when the channel
// was not open. A failed dump does not stop the close.
int zclose(int n) {
    if (chkfn(n) < 1) return 0;
    int rc = 1;
    // Must come before the close, because zoutdump writes through the descriptor of fp[ZOFILE].
    if (n == ZOFILE && zoutcnt > 0 && zoutdump() < 0) rc = -1;
    if (ispipe[n]) {
        if (zclosf(n) < 0) rc = -1;
    } else {
        // Standard input and output are shared with the rest of the program, so they are only
        // detached from the channel; stdout is flushed first.
        if (fp[n] != stdin && fp[n] != stdout) {
            if (std::fclose(fp[n]) == EOF) rc = -1;
        } else if (fp[n] == stdout) {
            std::fflush(stdout);
        }
        fp[n] = nullptr;
    }
    iflen = -1;
    // The transfer log gets an entry only for a transfer whose file closed without error.
    if (rc > 0 && xferlog && (n == ZINFILE || n == ZOFILE)) doztvxfer(n);
    return rc;
}

// ---- Reading ----------------------------------------------------------------------------

int zchin(int n, int *c) {
    int a;
    if (svcconsole(n)) {
        a = coninc(0);
        if (a < 0) return -1;
    } else if (n == ZINFILE) {
        // ZINFILE is read through the shared buffer; calling getc on its stream here would skip
        // bytes already buffered.
        a = sndarray ? zarraybyte() : zgetbyte();
        if (a < 0) return -1;
    } else {
        if (chkfn(n) < 1) return -1;
        a = std::getc(fp[n]);
        if (a == EOF) return -1;
        if (!binary && eofmethod == 1 && a == 26) return -1;
    }
    *c = a & 0xff;
    return 0;
}

// Reads one line without its terminator. Returns 0 if at least one character was read, even for an
// empty line, and -1 otherwise. With feol set, only that character ends a line. With feol 0, a
// line feed does, and a CR just before it is dropped: "ab", CR, LF gives "ab", while "a", CR, "b",
// LF keeps the CR inside the line.
int zsinl(int n, char *s, int size) {
    if (!s) return -1;
    *s = '\0';
    if (size < 1) return -1;
    if (!svcconsole(n) && !(n == ZINFILE && sndarray) && chkfn(n) < 1) return -1;
    int max = size - 1, used = 0, j = 0, c;
    bool got = false, cr = false;
    while (used < max) {
        if (zchin(n, &c) < 0) break;
        got = true;
        used++;
        if (feol) {
            if (c == static_cast<unsigned char>(feol)) break;
            s[j++] = static_cast<char>(c);
            continue;
        }
        if (c == '\n') break;  // after a CR, or alone
        // A CR is held back until the next character shows whether it was part of a line end. Here
        // it was not, so it is stored ahead of that character.
        if (cr) {
            s[j++] = '\r';
            cr = false;
        }
        if (c == '\r') {
            cr = true;  // counts against the size even when dropped
            continue;
        }
        s[j++] = static_cast<char>(c);
    }
    s[j] = '\0';
    return got ? 0 : -1;
}

// Takes at most max of the characters waiting on the service connection: the count, 0 when
// none wait, -1 when the connection is lost or a waiting character cannot be read.
static int conwaiting(char *buf, int max) {
    int waiting = ttchk();
    if (waiting < 0) return -1;
    if (waiting > max) waiting = max;
    int i = 0;
    for (; i < waiting; i++) {
        int c = coninc(0);
        if (c < 0) break;
        buf[i] = static_cast<char>(c);
    }
    return (waiting > 0 && i == 0) ? -1 : i;
}

int zxin(int n, char *s, int size) {
    if (!s || size <= 0) return 0;
    if (svcconsole(n)) {
        int k = conwaiting(s, size);
        // A lost connection and an idle one both come back as 0, so callers of zxin cannot tell
        // them apart.
        return k < 0 ? 0 : k;
    }
    if (chkfn(n) < 1) return 0;
    return static_cast<int>(std::fread(s, 1, size, fp[n]));
}

// Refills the buffer and returns its first byte as 0 to 255, or a negative code: -1 at end of
// data, -2 on error or interrupt, -3 when a live pipe or nonblocking stream has nothing yet and
// may be tried again.
int zinfill() {
    FILE *f = fp[ZINFILE];
    zinptr = zinbuffer;
    if (inserver && !local && f == stdin) {
        int k = conwaiting(zinbuffer, ZINBUFSIZ);
        if (k <= 0) return k < 0 ? -2 : -1;
        zincnt = k - 1;
        return static_cast<unsigned char>(*zinptr++);
    }
    if (!f || !zinbuffer) return -1;
    // An interrupted transfer reads no more: a pipe or terminal read could block it.
    if (kactive && intr_pending()) return -2;
    bool livepipe = ispipe[ZINFILE] && kactive;
    // End of file is not final for a pipe in an active transfer, since its writer may still
    // produce more; the clearerr below drops the sticky flag so fread tries again.
    if (std::feof(f) && !livepipe) return -1;
    if (livepipe) {
        if (!ttwait(fileno(f), 1)) return -3;
        std::clearerr(f);
    }
    errno = 0;
    zincnt = static_cast<int>(std::fread(zinbuffer, 1, ZINBUFSIZ, f));
    if (zincnt > 0 && !binary && eofmethod == 1) {
        void *z = std::memchr(zinbuffer, 26, zincnt);
        // Data ends before the first byte of 26. Found at index 10, it leaves 10 bytes: one is
        // returned now and 9 stay counted in zincnt.
        if (z) zincnt = static_cast<int>(static_cast<char *>(z) - zinbuffer);
        if (zincnt == 0) return -1;
    }
    if (zincnt <= 0) {
        zincnt = 0;
        if (std::ferror(f)) {
            int e = errno;
            std::clearerr(f);
            return e == EAGAIN ? -3 : -2;
        }
        return std::feof(f) ? -1 : -2;
    }
    zincnt--;
    return static_cast<unsigned char>(*zinptr++);
}

// ---- Writing ----------------------------------------------------------------------------

// Writes all of s to descriptor fd; false when it could not.
static bool writeall(int fd, const char *s, size_t len) {
    while (len > 0) {
        ssize_t w = write(fd, s, len);
        if (w < 0) {
            // A signal alone restarts the write, but a pending interrupt or alarm makes it fail so
            // the caller regains control.
            if (errno == EINTR && !sig_int_pending && !sig_alrm_pending) continue;
            if (errno == EAGAIN) {
                struct pollfd p = {fd, POLLOUT, 0};
                // A full nonblocking descriptor gets up to 30 seconds to accept more; on timeout
                // the write fails, and part of the data may already be out.
                if (poll(&p, 1, 30000) > 0) continue;
            }
            return false;
        }
        s += w;
        len -= static_cast<size_t>(w);
    }
    return true;
}

int zsout(int n, const char *s) {
    FILE *f = outstream(n);
    if (!f) return -1;
    if (!s || !*s) return 0;
    if (svcconsole(n)) return 0;
    // The session log is written straight to its descriptor here, in zsoutl and in zchout,
    // bypassing stdio so that nothing waits in a buffer.
    if (n == ZSESSLOG) return static_cast<int>(write(fileno(f), s, std::strlen(s)));
    if (std::fputs(s, f) == EOF) return -1;
    if (n == ZWRITEFILE) std::fflush(f);
    return 0;
}

int zsoutl(int n, const char *s) {
    if (zsout(n, s) < 0) return -1;
    if (svcconsole(n)) return 0;
    FILE *f = outstream(n);
    if (n == ZSESSLOG) return write(fileno(f), "\n", 1) == 1 ? 0 : -1;
    if (std::fputc('\n', f) == EOF) return -1;
    if (n == ZCONNLOG || n == ZWRITEFILE) std::fflush(f);
    return 0;
}

int zsoutx(int n, const char *s, int x) {
    if (svcconsole(n)) return x;
    FILE *f = outstream(n);
    if (!f || x < 0) return -1;
    // Text already waiting in the stdio buffer has to leave first, or the direct write below would
    // overtake it.
    std::fflush(f);
    return writeall(fileno(f), s, static_cast<size_t>(x)) ? x : -1;
}

int zchout(int n, char c) {
    FILE *f = outstream(n);
    if (!f) return -1;
    if (svcconsole(n)) return 0;
    if (n == ZSESSLOG) return write(fileno(f), &c, 1) == 1 ? 0 : -1;
    vxxfprintf(f, "%c", c);
    return std::ferror(f) ? -1 : 0;
}

int zoutdump() {
    int count = zoutcnt;
    // The buffer is marked empty before writing, so after a failure the same bytes are not sent
    // again by zclose.
    zoutcnt = 0;
    zoutptr = zoutbuffer;
    if (count < 0) return -1;
    if (count == 0) return 0;
    FILE *f = fp[ZOFILE];
    if (!f) return -1;
    if (inserver && !local && f == stdout) return 0;
    std::fflush(f);
    if (!writeall(fileno(f), zoutbuffer, static_cast<size_t>(count))) {
        dodebug(DEB_NUM, "zoutdump: write failed", nullptr, errno);
        return -1;
    }
    return 0;
}

// ---- File checks ------------------------------------------------------------------------

long zgetfs(const char *name) {
    zgfs_link = zgfs_dir = 0;
    zgfs_mtime = 0;
    zgfs_mode = 0;
    linkname[0] = '\0';
    if (!name || !*name) return -1;
    if (!std::strcmp(name, "/dev/null")) return 0;
    char buf[ZMAXPATH];
    vxstrncpy(buf, tilde_expand(name), sizeof buf);
    size_t len = std::strlen(buf);
    // With a trailing slash, lstat would follow a link to its directory and the link itself would
    // go unnoticed; a lone "/" is kept.
    if (len > 1 && buf[len - 1] == '/') buf[len - 1] = '\0';
    struct stat st;
    if (lstat(buf, &st) < 0) return -1;
    long size = static_cast<long>(st.st_size);
    if (S_ISLNK(st.st_mode)) {
        zgfs_link = 1;
        ssize_t k = readlink(buf, linkname, sizeof linkname - 1);
        if (k < 0 || k >= ZMAXPATH) {
            linkname[0] = '\0';
        } else {
            // readlink does not terminate the text it stores.
            linkname[k] = '\0';
            // From here st describes the target, so the directory flag, time and mode are the
            // target's. A dangling link returns -1 with zgfs_link and linkname already set.
            if (stat(buf, &st) < 0) return -1;
        }
    }
    zgfs_dir = S_ISDIR(st.st_mode) ? 1 : 0;
    zgfs_mtime = st.st_mtime;
    zgfs_mode = static_cast<int>(st.st_mode);
    return size;
}

// Returns the size if the file can be read, -1 when it is absent or outside the root, -2 for a
// kind of file not accepted, and -3 when neither read nor execute access is granted. iflen and
// nambuf change only on success.
long zchki(const char *name) {
    if (!name || !*name) return -1;
    if (!std::strcmp(name, "/dev/null")) {
        iflen = 0;
        vxstrncpy(nambuf, name, sizeof nambuf);
        return 0;
    }
    if (!zinroot(name)) {
        dodebug(DEB_TEXT, "zchki: outside the root", name);
        return -1;
    }
    char buf[sizeof nambuf];
    vxstrncpy(buf, tilde_expand(name), sizeof buf);
    struct stat st;
    if (stat(buf, &st) < 0) return -1;
    bool ok = S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && zchkid) ||
              (S_ISFIFO(st.st_mode) && matchfifo);
    if (!ok) return -2;
    if (!diractive && access(buf, R_OK) < 0 && access(buf, X_OK) < 0) return -3;
    iflen = st.st_size < 0 ? 0 : static_cast<long>(st.st_size);
    vxstrncpy(nambuf, buf, sizeof nambuf);
    return iflen;
}

int zchko(const char *name) {
    if (!name || !*name) return -1;
    if (!zinroot(name)) {
        // No system call has failed at this point, so errno is set by hand to give the caller a
        // reason.
        errno = EACCES;
        return -1;
    }
    if (!std::strcmp(name, "/dev/null")) return 0;
    char dir[ZMAXPATH + 1];
    vxstrncpy(dir, tilde_expand(name), sizeof dir);
    struct stat st;
    if (!zchkod && stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return -1;
    // The nearest existing directory above the name decides.
    for (;;) {
        char *k = std::strrchr(dir, '/');
        if (!k) {
            vxstrncpy(dir, ".", sizeof dir);
            break;
        }
        // Cuts off the last component but keeps a leading slash. "/new/f" becomes "/new", and if
        // that does not exist, then "/", where the loop stops; a relative name with no slash left
        // ends at ".".
        k[k == dir ? 1 : 0] = '\0';
        if (k == dir || (stat(dir, &st) == 0 && S_ISDIR(st.st_mode))) break;
    }
    return access(dir, W_OK) == 0 ? 0 : -1;
}

int zdelet(const char *name) {
    if (!name || !*name || isguest || !zinroot(name)) return -1;
    int x = unlink(name);
    if (vxxlogging && vxxsyslog > 4) {
        int e = errno;
        getfullname(name);
        errno = e;
        if (x < 0) zfilelog(4, "file[] %s: delete failed (%m)", fullname);
        else zfilelog(4, "file[] %s: delete ok", fullname);
    }
    return x;
}

// Leaves in fullname the full path, or the name as given when none can be worked out.
void getfullname(const char *name) {
    fullname[0] = '\0';
    if (!name || !*name) return;
    if (!zfnqfp(name, ZMAXPATH, fullname)) vxstrncpy(fullname, name, sizeof fullname);
    // Blanks and control characters become underscores, so the name stays one word in a log line:
    // "my file" ends in "my_file". The unsigned cast keeps bytes above 127, as in UTF-8 names,
    // from counting as negative and being replaced.
    for (char *p = fullname; *p; p++)
        if (static_cast<unsigned char>(*p) <= 32) *p = '_';
}
