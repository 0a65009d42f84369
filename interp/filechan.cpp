// FILE channels: the channel table and its operations.  The table is one allocation made
// by the first z_open, so a program that never opens a channel pays nothing.  Counting and
// positioning by lines read the file in large blocks through the descriptor (pread), so they
// neither disturb the stream's position nor stop at a NUL byte, which is data like any other.
#include "interp/filechan.h"

#include "core/conutil.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "core/vxstring.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

z_channel *z_file = nullptr;
int z_maxchan = -2;
int z_inited = 0;
int z_nopen = 0;
int z_error = 0;
long z_filcount = -1;

namespace {

// The standard library's open modes by mode bits; empty: a combination refused.
constexpr const char *fopnargs[16] = {
    "", "r", "w", "r+", "a", "", "a", "", "", "r", "w", "r+", "a", "", "a", "",
};

int fail(int code) {
    z_error = code;
    return code;
}

// The common checks: 0 with the channel open, else the error (stored).
int chkchan(int n) {
    if (!z_inited) return fail(-3);
    if (n < 0 || n >= z_maxchan) return fail(-4);
    if (!z_file[n].stream) return fail(-3);
    return 0;
}

void clearchan(z_channel &c) {
    c.stream = nullptr;
    c.modes = 0;
    c.lineno = 0;
    c.path[0] = 0;
}

// A descriptor that can read the channel's file: its own when readable, else a fresh one
// on its path (owned by `keep`).
int readfd(z_channel &c, int &keep) {
    keep = -1;
    int fd = fileno(c.stream);
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0 && (fl & O_ACCMODE) != O_WRONLY) return fd;
    keep = open(c.path, O_RDONLY | O_CLOEXEC);
    return keep;
}

// Line feeds from byte `from`: stops after the `need`-th one when need > 0 (*stop is then the
// byte after it).  Keeps the byte after the last and the next-to-last line feed seen.
struct lfscan {
    long count = 0;
    off_t stop = -1;
    off_t last = 0, prev = 0;   // 0 while fewer line feeds were seen
};
int scanlf(z_channel &c, off_t from, long need, lfscan &r) {
    if (c.modes & (FM_WRITE | FM_APPEND)) std::fflush(c.stream);
    int keep;
    int fd = readfd(c, keep);
    if (fd < 0) return -1;
    std::vector<char> buf(1 << 18);
    off_t at = from;
    int rc = 0;
    for (;;) {
        ssize_t k = pread(fd, buf.data(), buf.size(), at);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) {
            rc = -1;
            break;
        }
        if (k == 0) break;
        const char *p = buf.data(), *end = p + k;
        const long c = vxcountlf(p, static_cast<size_t>(end - p));
        if (need > 0 && r.count + c >= need) {
            // The line feed asked for is in this block: find it.
            for (;; p++) {
                p = static_cast<const char *>(std::memchr(p, '\n', end - p));
                if (++r.count == need) break;
            }
            r.stop = at + (p - buf.data()) + 1;
            if (keep >= 0) close(keep);
            return 0;
        }
        if (c > 0) {
            const char *q = static_cast<const char *>(memrchr(p, '\n', end - p));
            const off_t lastbefore = r.last;
            r.last = at + (q - p) + 1;
            if (c > 1) {
                const char *q2 = static_cast<const char *>(memrchr(p, '\n', q - p));
                r.prev = at + (q2 - p) + 1;
            } else {
                r.prev = lastbefore;
            }
            r.count += c;
        }
        at += k;
    }
    if (keep >= 0) close(keep);
    return rc;
}

int seekto(z_channel &c, off_t pos, int whence) {
    return fseeko(c.stream, pos, whence) == 0 ? 0 : -1;
}

}  // namespace

int z_open(const char *name, int modes) {
    if (!name || !*name) return fail(-7);
    if (modes & FM_COMMAND) return fail(-99);
    if (modes < 0 || modes > 15) return fail(-5);
    if (!*fopnargs[modes]) return fail(-11);
    if (!z_inited) {
        int nch = vxmaxfiles > 0 ? vxmaxfiles - 18 : 16;
        if (nch < 16) nch = 16;
        z_file = static_cast<z_channel *>(std::calloc(static_cast<size_t>(nch), sizeof(z_channel)));
        if (!z_file) return fail(-8);
        z_maxchan = nch;
        z_inited = 1;
    }
    int n = 0;
    while (n < z_maxchan && z_file[n].stream) n++;
    if (n >= z_maxchan) return fail(-8);
    // The service daemon's root jail binds here as in every other open.
    if (!zinroot(name)) return fail(-14);
    struct stat st;
    const bool existed = stat(name, &st) == 0;
    errno = 0;
    FILE *f = std::fopen(name, fopnargs[modes]);
    if (!f) {
        if (errno == EMFILE || errno == ENFILE) return fail(-8);
        return fail(errno ? -1 : -999);
    }
    if (isguest && !existed && (modes & (FM_WRITE | FM_APPEND)))
        fchmod(fileno(f), static_cast<mode_t>(vxxperms));
    z_channel &c = z_file[n];
    c.stream = f;
    c.modes = modes;
    c.lineno = 0;
    if (!zfnqfp(name, sizeof c.path, c.path)) vxstrncpy(c.path, name, sizeof c.path);
    z_nopen++;
    z_error = 0;
    return n;
}

int z_close(int n) {
    if (int x = chkchan(n)) return x;
    int rc = std::fclose(z_file[n].stream);
    clearchan(z_file[n]);
    z_nopen--;
    return fail(rc ? -1 : 0);
}

int z_out(int n, const char *text, int length, int flags) {
    if (int x = chkchan(n)) return x;
    z_channel &c = z_file[n];
    if (!(c.modes & (FM_WRITE | FM_APPEND))) return fail(-9);
    if (!text) text = "";
    if (length < 0) length = static_cast<int>(std::strlen(text));
    static const char nul[1] = {0};
    if (length == 1 && !*text) text = nul;
    errno = 0;
    size_t k = std::fwrite(text, 1, static_cast<size_t>(length), c.stream);
    int want = length;
    if (!flags) {
        if (k == static_cast<size_t>(length) && std::putc('\n', c.stream) != EOF) k++;
        want++;
    }
    if (k != static_cast<size_t>(want)) return fail(errno ? -1 : -999);
    if (flags) c.lineno = -1;
    else if (c.lineno >= 0) c.lineno++;
    z_error = 0;
    return want;
}

int z_in(int n, char *buf, int size, int length, int flags) {
    if (int x = chkchan(n)) return x;
    z_channel &c = z_file[n];
    if (!(c.modes & FM_READ)) return fail(-9);
    if (!buf) return fail(-5);
    buf[0] = 0;
    if (length == 0) return fail(0);
    if (length < 0 || size < 0 || length >= size) return fail(-5);
    FILE *f = c.stream;
    int got = 0;
    bool lf = false;
    if (flags) {
        got = static_cast<int>(std::fread(buf, 1, static_cast<size_t>(length), f));
        c.lineno = -1;
    } else {
        flockfile(f);
        while (got < length) {
            int ch = getc_unlocked(f);
            if (ch == EOF) break;
            if (ch == '\n') {
                lf = true;
                break;
            }
            buf[got++] = static_cast<char>(ch);
        }
        funlockfile(f);
    }
    buf[got] = 0;
    if (got == 0 && !lf) {
        if (std::ferror(f)) {
            std::clearerr(f);
            return fail(-1);
        }
        return fail(-2);
    }
    if (!flags && c.lineno >= 0) c.lineno++;
    z_error = 0;
    return got;
}

int z_flush(int n) {
    if (int x = chkchan(n)) return x;
    if (!(z_file[n].modes & (FM_WRITE | FM_APPEND))) return fail(-9);
    return std::fflush(z_file[n].stream) ? fail(-1) : 0;
}

int z_seek(int n, long position) {
    if (int x = chkchan(n)) return x;
    z_channel &c = z_file[n];
    int rc = position >= 0   ? seekto(c, position, SEEK_SET)
             : position == -2 ? seekto(c, -1, SEEK_END)
                              : seekto(c, 0, SEEK_END);
    if (rc) return fail(-1);
    c.lineno = position == 0 ? 0 : -1;
    return fail(0);
}

int z_line(int n, long target) {
    if (int x = chkchan(n)) return x;
    z_channel &c = z_file[n];
    if (target == 0) {
        if (seekto(c, 0, SEEK_SET)) return fail(-1);
        c.lineno = 0;
        return 0;
    }
    lfscan r;
    if (target > 0) {
        off_t from = 0;
        long have = 0;
        if (c.lineno >= 0 && c.lineno <= target) {
            from = ftello(c.stream);
            have = c.lineno;
        }
        if (from < 0) from = 0, have = 0;
        if (have == target) {
            z_error = 0;
            return static_cast<int>(target);
        }
        if (scanlf(c, from, target - have, r)) return fail(-1);
        if (r.stop < 0) {
            seekto(c, 0, SEEK_END);
            c.lineno = -1;
            return fail(-2);
        }
        if (seekto(c, r.stop, SEEK_SET)) return fail(-1);
        c.lineno = static_cast<int>(target);
        z_error = 0;
        return static_cast<int>(target);
    }
    if (scanlf(c, 0, 0, r)) return fail(-1);
    if (target != -2) {
        if (seekto(c, 0, SEEK_END)) return fail(-1);
        c.lineno = static_cast<int>(r.count);
        return fail(0);
    }
    if (seekto(c, r.count >= 2 ? r.prev : 0, SEEK_SET)) return fail(-1);
    c.lineno = static_cast<int>(r.count - 1);
    return fail(0);
}

long z_count(int n, int unit) {
    if (int x = chkchan(n)) return x;
    z_channel &c = z_file[n];
    if (unit == 1) {
        if (c.modes & (FM_WRITE | FM_APPEND)) std::fflush(c.stream);
        struct stat st;
        if (fstat(fileno(c.stream), &st) == 0) {
            z_error = 0;
            return static_cast<long>(st.st_size);
        }
        long sz = zgetfs(c.path);
        z_error = 0;
        return sz;
    }
    lfscan r;
    if (scanlf(c, 0, 0, r)) return fail(-1);
    z_error = 0;
    return r.count;
}

const char *z_getname(int n) {
    if (chkchan(n)) return nullptr;
    return z_file[n].path;
}

int z_getmode(int n) {
    if (!z_inited) return 0;
    if (n < 0 || n >= z_maxchan) return fail(-4);
    z_channel &c = z_file[n];
    if (!c.stream) return 0;
    int m = c.modes;
    if (std::feof(c.stream)) return m | FM_EOF;
    // A stream only read from is at its end when nothing more can be read: a look at the
    // next byte costs no system call while the stream's buffer holds data.  (A stream also
    // written may not be read without a seek between.)
    if ((m & (FM_READ | FM_WRITE | FM_APPEND)) == FM_READ) {
        flockfile(c.stream);
        int ch = getc_unlocked(c.stream);
        if (ch != EOF) ungetc(ch, c.stream);
        funlockfile(c.stream);
        if (ch == EOF) std::clearerr(c.stream);
        return ch == EOF ? m | FM_EOF : m;
    }
    struct stat st;
    off_t pos = ftello(c.stream);
    if (pos >= 0 && stat(c.path, &st) == 0 && pos == st.st_size) m |= FM_EOF;
    return m;
}

long z_getpos(int n) {
    if (int x = chkchan(n)) return x;
    off_t pos = ftello(z_file[n].stream);
    return pos < 0 ? fail(-1) : static_cast<long>(pos);
}

int z_getline(int n) {
    if (int x = chkchan(n)) return x;
    return z_file[n].lineno < 0 ? fail(-13) : z_file[n].lineno;
}

int z_getfnum(int n) {
    if (int x = chkchan(n)) return x;
    z_error = 0;
    return fileno(z_file[n].stream);
}

const char *vxferror(int code) {
    switch (code) {
    case 0: return "No error";
    case -1: return vx_errstr();
    case -2: return "End of file";
    case -3: return "File not open";
    case -4: return "Channel out of range";
    case -5: return "Parameter out of range";
    case -6: return "File not found";
    case -8: return "Too many files open";
    case -9: return "Operation conflicts with OPEN mode";
    case -10: return "Access denied";
    case -11: return "Illegal combination of OPEN modes";
    case -12: return "Buffer overflow";
    case -13: return "Current line number unknown";
    case -14: return "Off limits";
    case -99: return "OPEN mode not supported";
    case -999: return "Operation fails - reason unknown";
    default: return "Error number out of range";
    }
}
