// File types and file selection: the built-in name-pattern tables, the
// current pattern lists, the content scan and the selection filter.
//
// The current lists own their heap strings (replaced only here by initpat
// and by SET FILE TEXT-PATTERNS / BINARY-PATTERNS through makestr).
#include "core/ftype.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"

// One slot more than FTPATTERNS, so that even a full list ends in a null pointer.
char *txtpatterns[FTPATTERNS + 1] = {};
char *binpatterns[FTPATTERNS + 1] = {};

// ---- Built-in rows ----------------------------------------------------------

static const char *const nopat[] = {nullptr};

// The same suffix may be text in one row and binary in another: "*.doc" is binary in rows 1 and 2
// but text in rows 3 and 6. A change to one row therefore says nothing about the others.
static const char *const txt1[] = {
    "*.txt", "*.c", "*.h", "*.r", "*.w", "*.cpp", "*.cc", "*.tsc", "*.bwr", "*.upd", "*.html",
    "*.htm", "*.mss", "*.tex", "*.nr", "[Mm]akefile", "*.hex", "*.hqx", "*.for", "*.f77", "*.f",
    "*.F", "*.s", "*.pas", "*.java", "*.el", "*.lisp", "*.sh", "*.m4", "*.perl", "*.pl", "*.pod",
    "*.pm", "*.awk", "*.sno", "*.spt", "*.sed", "*.tsc", "*.TXT", "*read.me", "*READ.ME", ".*",
    "*/.*", "*.mem", "*.mac", nullptr};
static const char *const bin1[] = {
    "*.gz", "*.Z", "*.tgz", "*.gif", "*.tar", "*.zip", "*.o", "*.so", "*.a", "*.out", "*.exe",
    "*.jpg", "*.jpeg", "*.tif", "*.tiff", "*.pdf", "*.so.*", "*.class", "*.rpm", "*.bmp",
    "*.bz2", "*.BMP", "*.dll", "*.doc", "*.vxd", "*.dcx", "*.pdf", "*.xl*", "*.lzh", "*.lhz",
    "*.au", "*.voc", "*.mpg", "*.mpeg",
    // The program itself and the names it is installed under.
    "tolvex", "{ztvd,tolvex-sshsub}", nullptr};

static const char *const txt2[] = {
    "*.txt", "*.tsc", "*.htm", "*.html", "*.bat", "*.cmd", "*.jav", "*.asm", "*.hex", "*.hqx",
    "*.c", "*.h", "*.cpp", "*.hpp", "*.cxx", "*.w", "*.java", "*.bwr", "*.upd", "*.mak",
    "read.me", "*.map", "makefile", "*.mem", "*.mac", "*.cc", "*.pl", "*.pod", "*.pm", "*.m4",
    nullptr};
static const char *const bin2[] = {
    "*.exe", "*.zip", "*.obj", "*.com", "*.gif", "*.jpg", "*.wav", "*.ram", "*.class", "*.cla",
    "*.dll", "*.drv", "*.ocx", "*.vbx", "*.lib", "*.ico", "*.bmp", "*.tif", "*.tar", "*.gz",
    "*.tgz", "*.xl*", "*.doc", "*.vxd", "*.pdf", "*.lzh", "*.snd", "*.au", "*.voc", "*.mpg",
    "*.mpeg", nullptr};

static const char *const txt3[] = {
    "*.com", "*.txt", "*.c", "*.for", "*.pas", "*.rno", "*.rnh", "*.mar", "*.bli", "*.hlp",
    "*.mss", "*.doc", "*.bwr", "*.cld", "*.hex", "*.bas", "*.ini", "*.log", "*.mms", "*.opt",
    "*.tsc", "*.perl", "*.pl", "*.pod", "*.pm", "*.sno", "*.spt", "*.mem", nullptr};
static const char *const bin3[] = {"*.exe", "*.obj", "*.bak", "*.bin", "*.adf", "*.stb",
                                   "*.mai", "*.sys", "*.dmp", "*.dat", "*.par", nullptr};

static const char *const txt5[] = {
    "*.txt", "*.tsc", "*.htm", "*.bat", "*.cmd", "*.jav", "*.asm", "*.hex", "*.hqx", "*.c",
    "*.h", "*.cpp", "*.hpp", "*.cxx", "*.w", "*.bwr", "*.upd", "*.mak", "read.me", "*.map",
    "makefile", nullptr};
static const char *const bin5[] = {
    "*.exe", "*.zip", "*.obj", "*.com", "*.gif", "*.jpg", "*.wav", "*.ram", "*.cla", "*.dll",
    "*.drv", "*.ocx", "*.vbx", "*.lib", "*.ico", "*.bmp", "*.tif", "*.tar", "*.gz", "*.tgz",
    "*.xl*", "*.doc", "*.vxd", "*.pdf", "*.lzh", nullptr};

static const char *const txt6[] = {
    "*.cmd", "*.hlp", "*.doc", "*.ini", "*.txt", "*.mac", "*.for", "*.sai", "*.bli", "*.pas",
    "*.sno", "*.spt", "*.pcl", "*.mss", "*.rno", "*.b36", "*.tex", "*.pub", "*.req", "*.r36",
    "*.mem", "*.bwr", "*.ccl", "*.ctl", "*.rnh", "*.tsc", nullptr};
static const char *const bin6[] = {"*.exe", "*.sav", "*.bin", "*.rim", "*.rel",
                                   "*.unv", "*.lib", "*.tap", "*.dvi", nullptr};

// Indexed by the row argument of matchname. Rows without patterns point to nopat, an empty list,
// and not to null, so the loops can read the first entry unchecked; such a row matches no name.
// Rows 6 and 7 share their lists.
const char *const *const txtp[FTPATROWS] = {nopat, txt1, txt2, txt3,  nopat, txt5,
                                            txt6,  txt6, nopat, nopat, nopat};
const char *const *const binp[FTPATROWS] = {nopat, bin1, bin2, bin3,  nopat, bin5,
                                            bin6,  bin6, nopat, nopat, nopat};

// ---- Name patterns ------------------------------------------------------------

static void loadrow(char **list, const char *const *row) {
    int i = 0;
    for (; i < FTPATTERNS && row[i]; i++) makestr(&list[i], row[i]);
    // Goes on from where the copying stopped, up to and including the extra last slot, so no
    // pattern of a longer earlier list survives behind a shorter new one.
    for (; i <= FTPATTERNS; i++) makestr(&list[i], nullptr);
}

// Puts back row 1 whatever the current lists hold, so patterns set by the user are lost.
void initpat() {
    loadrow(txtpatterns, txtp[1]);
    loadrow(binpatterns, binp[1]);
}

// Whether any pattern of the list matches the name.
template <typename List>
static bool anymatch(List list, const char *name) {
    // The first null entry ends the search; a gap in a list would hide the patterns after it.
    for (int i = 0; i < FTPATTERNS && list[i]; i++)
        if (vxmatch(list[i], name, filecase, VXM_DOTOK)) return true;
    return false;
}

// Returns 1 for binary, 0 for text, -2 when both lists match and -1 when neither does or the
// question can't be put. With current set, the row is ignored and need not be in range.
int matchname(const char *name, int current, int row) {
    if (!patterns || !name || !*name) return -1;
    if (!current && (row < 0 || row >= FTPATROWS)) return -1;
    std::string base = name;
    // A backup name is typed by the name it backs up.
    if (vxmatch("*.~[1-9]*~", name, 1, 0)) {
        int len = static_cast<int>(base.size());
        // Looks for ".~" from the end back to position 4 and cuts there. "foo.txt.~12~" has 12
        // characters: the search starts at 9, finds the dot at 7 and leaves "foo.txt", which
        // "*.txt" then matches.
        for (int p = len - 3; p >= 4; p--) {
            if (base[p] == '.' && base[p + 1] == '~') {
                base.erase(static_cast<size_t>(p));
                break;
            }
        }
    }
    char *last;
    zstrip(base.c_str(), &last);
    bool text = current ? anymatch(txtpatterns, last) : anymatch(txtp[row], last);
    bool bin = current ? anymatch(binpatterns, last) : anymatch(binp[row], last);
    if (bin) return text ? -2 : 1;
    return text ? 0 : -1;
}

// ---- Content scan -------------------------------------------------------------

namespace {
// Running totals of one scan. They live across read blocks, so a CR-LF pair, a run of NULs or a
// UTF-8 sequence split between two blocks is still seen whole.
struct scanstate {
    long size = 0;
    long evenzero = 0, oddzero = 0, run = 0, runmax = 0;
    long eightbit = 0, c1controls = 0, c0controls = 0, c0noniso = 0;
    long crlf = 0, lfnul = 0;
    bool notutf8 = false, ctrlz = false, anycontrol = false;
    int utfneed = 0;
    // No byte value, so an LF at the start of the file counts neither as the end of a CR-LF nor as
    // following a NUL.
    int prev = -1;

    // Counts one byte at file offset off; false once the scan may stop.
    bool count(int c, long off) {
        if (c == 0) {
            ((off & 1) ? oddzero : evenzero)++;
            if (++run > runmax) runmax = run;
            // Three NULs in a row settle the matter: scandecide tests runmax before all else and
            // answers binary, so the totals left unfinished here don't count.
            if (runmax > 2) return false;
        } else {
            run = 0;
        }
        if (c >= 128) {
            eightbit++;
            if (c <= 159) c1controls++;
            // utfneed is the number of continuation bytes still due. C3 A9 sets it to 1 and back
            // to 0; E9 followed by a space sets it to 2 and then fails, since a byte below 128
            // came too early. One failure is final. A sequence cut off by the end of the data is
            // not held against the file.
            if (!notutf8) {
                if (utfneed > 0) {
                    if (c <= 0xBF) utfneed--;
                    else notutf8 = true;
                } else if (c >= 0xC0 && c <= 0xDF) {
                    utfneed = 1;
                } else if (c >= 0xE0 && c <= 0xEF) {
                    utfneed = 2;
                } else if (c >= 0xF0 && c <= 0xF7) {
                    utfneed = 3;
                } else {
                    notutf8 = true;
                }
            }
        } else if (utfneed > 0) {
            notutf8 = true;
        }
        if (c == 10) {
            if (prev == 13) crlf++;
            // In UCS-2 text of mostly Latin characters an LF follows a NUL in either byte order:
            // 00 0A, or 41 00 0A 00.
            if (prev == 0) lfnul++;
        }
        // NUL is counted as a control here too. SO, SI and ESC (14, 15, 27) occur in ISO 2022
        // text, so they stay out of c0noniso. Ctrl-Z is not counted as a control, and marks the
        // file as text only when eofmethod is 1 and no other control came before it.
        if (c < 32 && c != 9 && c != 10 && c != 12 && c != 13) {
            if (c == 26) {
                if (eofmethod == 1 && !anycontrol) ctrlz = true;
            } else {
                anycontrol = true;
                c0controls++;
                if (c != 14 && c != 15 && c != 27) c0noniso++;
            }
        }
        prev = c;
        return true;
    }
};
}  // namespace

// Needs a size above 0, as it divides by it. The order of the tests matters: NUL runs, then UTF-8,
// then UCS-2, and only then plain 7-bit or 8-bit text.
static int scandecide(const scanstate &s, const char *name, int *order) {
    long zeros = s.evenzero + s.oddzero;
    // The integer division makes this a rough percentage: 50 NULs in 250 bytes give 50 / 2 = 25,
    // not 20.
    long pctzero = s.size > 100 ? zeros / (s.size / 100) : zeros * 100 / s.size;
    // The NULs needed for the plain UCS-2 case: for 1000 bytes, 50 when there are 8-bit bytes and
    // 250 when there are none.
    long lim = s.eightbit ? s.size / 20 : s.size / 4;
    if (s.runmax >= 3) return SCAN_BINARY;
    if (s.eightbit && !s.notutf8) return zeros ? SCAN_BINARY : SCAN_UTF8;
    // A file without any NUL is never UCS-2, however short.
    auto ucs2 = [&](long z, long other) {
        // Either all NULs lie on one parity and reach lim, or one parity clearly dominates. With
        // 300 against 40 in 1000 bytes, 300 / 41 is 7 and the share is 34 percent, which passes if
        // there is no CR-LF and at least two LFs follow a NUL.
        return (z > 0 && z >= lim && other == 0) ||
               (z / (other + 1) > 6 && pctzero > 20 && s.crlf == 0 && s.lfnul > 1);
    };
    // NULs at even offsets mean the high byte comes first ("A" is 00 41), order 0; at odd offsets
    // the low byte does, order 1.
    int bo = ucs2(s.evenzero, s.oddzero) ? 0 : ucs2(s.oddzero, s.evenzero) ? 1 : -1;
    if (bo >= 0) {
        long pct8 = s.eightbit * 100 / s.size;
        // Compressed data can pass for UCS-2 by chance. About half its bytes have the high bit
        // set, so that share, many C1 bytes and a telling name together overrule the guess.
        if (s.eightbit && pct8 >= 41 && pct8 <= 59 && s.c1controls * 100 / (s.c0controls + 1) > 60 &&
            vxmatch("{*.Z,*.gz,*.zip,*.ZIP}", name, 1, 0))
            return SCAN_BINARY;
        if (s.size < 100 && s.evenzero && s.oddzero) return SCAN_BINARY;
        *order = bo;
        return SCAN_UCS2;
    }
    if (s.eightbit) {
        // For 8-bit text, order has another meaning: 1 when bytes 128 to 159 occur, else 0.
        if (s.c0noniso == 0 || s.ctrlz) {
            *order = s.c1controls ? 1 : 0;
            return SCAN_TEXT8;
        }
        return SCAN_BINARY;
    }
    if (s.c0controls == 0 || s.c0noniso == 0 || s.ctrlz) return SCAN_TEXT7;
    return SCAN_BINARY;
}

// A negative limit reads the whole file. The order stays -1 unless the result is UCS-2 or 8-bit
// text.
int scanfile(const char *name, int *order, int limit) {
    int dummy;
    if (!order) order = &dummy;
    *order = -1;
    if (pipesend || calibrate || sndarray) return -1;
    // By name alone the answer is the general SCAN_TEXT, and a name matched by both lists is as
    // undecided as one matched by neither.
    if (!filepeek) {
        int m = matchname(name, 1, 0);
        return m == 1 ? SCAN_BINARY : m == 0 ? SCAN_TEXT : -1;
    }
    if (!name || !*name) return -1;
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    constexpr long BLK = 49152;   // even, so block offsets keep the file's parity
    std::vector<unsigned char> buf(BLK);
    scanstate s;
    bool first = true, more = true;
    while (more && (limit < 0 || s.size < limit)) {
        long want = BLK;
        // With a limit of 50000 the reads ask for 49152 and then at most 848 bytes.
        if (limit >= 0 && limit - s.size < want) want = limit - s.size;
        ssize_t n = read(fd, buf.data(), static_cast<size_t>(want));
        // An interrupted read is tried again unless the user's interrupt is pending. Otherwise an
        // error ends the loop like the end of the file, and the bytes read so far decide.
        if (n < 0 && errno == EINTR && !sig_int_pending) continue;
        if (n <= 0) break;
        // A byte order mark counts only at the very start and settles the type without a scan.
        if (first && n >= 2) {
            if (buf[0] == 0xFE && buf[1] == 0xFF) { *order = 0; close(fd); return SCAN_UCS2; }
            if (buf[0] == 0xFF && buf[1] == 0xFE) { *order = 1; close(fd); return SCAN_UCS2; }
            if (n >= 3 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF) {
                close(fd);
                return SCAN_UTF8;
            }
        }
        first = false;
        for (ssize_t i = 0; i < n; i++) {
            // The offset runs from the start of the file, not of the block, so odd and even stay
            // right after a short read.
            if (!s.count(buf[static_cast<size_t>(i)], s.size + i)) {
                // Cuts the block to the bytes really counted, so that size agrees with the other
                // totals.
                n = i + 1;
                more = false;
                break;
            }
        }
        s.size += n;
    }
    close(fd);
    // An empty file, a limit of 0 or a failed first read ends here, which also keeps scandecide
    // from dividing by zero.
    if (s.size == 0) return -1;
    int r = scandecide(s, name, order);
    dodebug(DEB_TEXTNUM, "scanfile", name, r);
    return r;
}

// ---- Selection ----------------------------------------------------------------

int fileselect(const char *name, const char *after, const char *before, const char *notafter,
               const char *notbefore, long smaller, long larger, int nobackup, int count,
               char **exceptions) {
    if (!name || !*name) return 0;
    if (nolinks) {
        struct stat st;
        // lstat looks at the link itself, where stat would describe its target. A name that can't
        // be examined is rejected.
        if (lstat(name, &st) < 0 || S_ISLNK(st.st_mode)) return 0;
    }
    auto given = [](const char *s) { return s && *s; };
    if (given(after) || given(before) || given(notafter) || given(notbefore)) {
        const char *d = zfcdat(name);
        if (!*d) return 1;
        // Dates are compared as strings, so the bounds must have the format zfcdat returns. An
        // equal date fails after and before but passes notafter and notbefore.
        if (given(after) && std::strcmp(d, after) <= 0) return 0;
        if (given(before) && std::strcmp(d, before) >= 0) return 0;
        if (given(notafter) && std::strcmp(d, notafter) > 0) return 0;
        if (given(notbefore) && std::strcmp(d, notbefore) < 0) return 0;
    }
    if (smaller >= 0 || larger >= 0) {
        long z = zchki(name);
        if (z < 0) return 1;
        // A negative bound is off, and both bounds are exclusive: smaller 1000 accepts 999 at
        // most, larger 1000 accepts 1001 at least.
        if (smaller >= 0 && z >= smaller) return 0;
        if (larger >= 0 && z <= larger) return 0;
    }
    if (nobackup && vxmatch("*.~[0-9]*~", name, 1, 0)) return 0;
    for (int i = 0; exceptions && i < count && exceptions[i]; i++)
        if (vxmatch(exceptions[i], name, filecase, 0)) return 0;
    // This test comes last because it may have to read the file. Values of xfiletype other than 0
    // (text) and 1 (binary) skip it.
    if (xfiletype == 0 || xfiletype == 1) {
        int order;
        int r = scanfile(name, &order, nscanfile);
        // UCS-2 and UTF-8 count as text here; an undecided file takes the type of the current
        // binary setting.
        int isbin = (r == SCAN_BINARY || (r == -1 && binary)) ? 1 : 0;
        if (isbin != xfiletype) return 0;
    }
    return 1;
}
