// TYPE and its synonyms (REPLAY, CAT, MORE, HEAD, TAIL), the display routine `dotype` that
// HELP, the banner and the directory messages share, and SET and SHOW OPTIONS TYPE.
//
// A line is at most TYPLINE - 1 bytes; a longer one, translated or not, comes back in
// pieces, so nothing is cut and nothing ends the display early.  Untranslated files are
// read a block at a time and split with memchr; output goes a line at a time.  The SIGINT
// handler in force during a display only records the interrupt.
#include "commands/files/files.h"

#include <sys/stat.h>

#include <csignal>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "charsets/csets.h"
#include "commands/docmd.h"
#include "commands/files/fileutil.h"
#include "connect/locus.h"
#include "commands/set/setscript.h"
#include "commands/show/showcmd.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/ftype.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "core/keywords.h"
#include "protocol/bytepipe.h"

int typ_page = -1, typ_wid = -1;
int typ_lines = 0, typ_mtchs = 0;

namespace {

volatile std::sig_atomic_t typ_int = 0;
void tytrap(int) { typ_int = 1; }

enum : int {
    TYP_CHR, TYP_COU, TYP_HEA, TYP_MAT, TYP_NOP, TYP_NUM, TYP_OUT, TYP_PAG, TYP_PFX, TYP_TAI,
    TYP_XTO, TYP_TRA, TYP_WID,
};
const keyword_entry typetab[] = {
    {"/character-set", TYP_CHR, KW_ARG},
    {"/count", TYP_COU, 0},
    {"/head", TYP_HEA, KW_ARG},
    {"/match", TYP_MAT, KW_ARG},
    {"/more", TYP_PAG, KW_INVISIBLE},
    {"/nopage", TYP_NOP, 0},
    {"/number", TYP_NUM, 0},
    {"/output", TYP_OUT, KW_ARG},
    {"/page", TYP_PAG, 0},
    {"/prefix", TYP_PFX, KW_ARG},
    {"/tail", TYP_TAI, KW_ARG},
    {"/translate-to", TYP_XTO, KW_ARG},
    {"/transparent", TYP_TRA, 0},
    {"/width", TYP_WID, KW_ARG},
    {"/xlate-to", TYP_XTO, KW_ARG | KW_INVISIBLE},
};
constexpr int ntypetab = static_cast<int>(std::size(typetab));

constexpr size_t MAXLINE = TYPLINE - 1;

// The line reader of one display.  Untranslated: blocks of the input file split at the
// line end.  Translated: UCS-2 characters from the reading pipe, written in the target set
// through the writing pipe into `mline`.
struct typreader {
    typreader() = default;
    typreader(const typreader &) = delete;   // buf points into its own store
    typreader &operator=(const typreader &) = delete;
    bool translate = false;
    // The block starts on a page: the kernel copies into an unaligned buffer at well
    // under half the speed, which is most of the time of an untranslated display.
    static constexpr size_t BLOCK = 1 << 18, PAGE = 4096;
    std::vector<char> store = std::vector<char>(BLOCK + PAGE);
    char *const buf = store.data() + (PAGE - reinterpret_cast<uintptr_t>(store.data()) % PAGE) % PAGE;
    size_t pos = 0, len = 0;
    bool eof = false;

    bool fill() {
        if (eof) return false;
        if (pos < len) return true;
        int n = zxin(ZINFILE, buf, static_cast<int>(BLOCK));
        pos = 0;
        len = n > 0 ? static_cast<size_t>(n) : 0;
        if (len == 0) eof = true;
        return len > 0;
    }
    // The next line (or piece) in view: 1, 0 at the end, -1 on a translation failure.  A
    // line wholly inside the block is not copied; one that spans blocks is put together in
    // out.
    std::string_view view;
    int plain(std::string &out) {
        out.clear();
        const char term = feol ? feol : '\n';
        bool any = false, inbuf = true;
        for (;;) {
            if (!fill()) {
                if (!inbuf) view = out;
                return any ? 1 : 0;
            }
            any = true;
            const char *p = buf + pos;
            size_t avail = len - pos;
            size_t room = MAXLINE - out.size();
            size_t take = avail < room ? avail : room;
            const char *z = static_cast<const char *>(std::memchr(p, term, take));
            if (z) {
                size_t n = static_cast<size_t>(z - p);
                pos += n + 1;
                if (inbuf) {
                    view = std::string_view(p, n);
                } else {
                    out.append(p, n);
                    view = out;
                }
                if (term == '\n' && !view.empty() && view.back() == '\r') view.remove_suffix(1);
                return 1;
            }
            if (inbuf) {
                inbuf = false;
            }
            out.append(p, take);
            pos += take;
            if (out.size() >= MAXLINE) {
                // A terminator right after a full piece belongs to it.
                if (fill() && buf[pos] == term) pos++;
                view = out;
                return 1;
            }
        }
    }
    int translated(std::string &out, int incs, int outcs);
    int toutf8(std::string &out, int incs);
    int next(std::string &out, int incs, int outcs) {
        if (typ_int) return 0;
        if (!translate) return plain(out);
        int r = translated(out, incs, outcs);
        view = out;
        return r;
    }
};

std::string *mline = nullptr;
int storechar(char c) {
    if (!mline) return -1;
    mline->push_back(c);
    return 0;
}

// Into UTF-8 the reading pipe gives the target bytes themselves, a buffer at a time.
int typreader::toutf8(std::string &out, int incs) {
    bool any = false;
    for (;;) {
        if (typ_int) break;
        const unsigned char *p = nullptr;
        int avail = xgnpeek(&p);
        if (avail > 0 && p) {
            size_t room = MAXLINE - 4 - out.size();
            size_t take = static_cast<size_t>(avail) < room ? static_cast<size_t>(avail) : room;
            // A piece that fills the line ends between characters.
            if (take < static_cast<size_t>(avail) && !std::memchr(p, '\n', take))
                while (take > 0 && (p[take] & 0xC0) == 0x80) take--;
            const void *z = std::memchr(p, '\n', take);
            size_t k = z ? static_cast<size_t>(static_cast<const unsigned char *>(z) - p) : take;
            out.append(reinterpret_cast<const char *>(p), k);
            xgnskip(static_cast<int>(z ? k + 1 : k));
            any = true;
            if (z) {
                if (!out.empty() && out.back() == '\r') out.pop_back();
                return 1;
            }
            if (out.size() >= MAXLINE - 4) return 1;
            continue;
        }
        int c = xgnbyte(FC_UTF8, incs, nullptr);
        if (c < 0) break;
        any = true;
        if (c == '\n') {
            if (!out.empty() && out.back() == '\r') out.pop_back();
            return 1;
        }
        out.push_back(static_cast<char>(c));
        // A full piece ends only between characters, never inside one.
        if (out.size() >= MAXLINE - 4 && (c & 0xC0) != 0x80) {
            int n = xgnpeek(&p);
            if (n <= 0 || !p || (p[0] & 0xC0) != 0x80) return 1;
        }
    }
    return any ? 1 : 0;
}

int typreader::translated(std::string &out, int incs, int outcs) {
    out.clear();
    if (outcs == FC_UTF8) return toutf8(out, incs);
    mline = &out;
    bool any = false;
    size_t crat = std::string::npos;
    for (;;) {
        if (typ_int) break;
        // The characters the reading pipe holds already go to the writing pipe as a block,
        // up to a line end; the line end itself, and a half character, go one at a time.
        const unsigned char *p = nullptr;
        int avail = xgnpeek(&p);
        if (avail >= 2 && p) {
            size_t k = 0;
            const size_t room = MAXLINE - 8 > out.size() ? (MAXLINE - 8 - out.size()) / 4 * 2 : 0;
            while (k + 1 < static_cast<size_t>(avail) && k < room) {
                const int c = (p[k] << 8) | p[k + 1];
                if (c == 0x0A || c == 0x0D) break;
                k += 2;
            }
            if (k > 0) {
                any = true;
                if (xpnblock(p, static_cast<int>(k), TC_UCS2, outcs, storechar) < 0) {
                    mline = nullptr;
                    return -1;
                }
                xgnskip(static_cast<int>(k));
                crat = std::string::npos;
                if (out.size() >= MAXLINE - 8) {
                    mline = nullptr;
                    return 1;
                }
                continue;
            }
        }
        int hi = xgnbyte(FC_UCS2, incs, nullptr);
        if (hi < 0) break;
        int lo = xgnbyte(FC_UCS2, incs, nullptr);
        if (lo < 0) break;
        any = true;
        const int ch = (hi << 8) | lo;
        if (ch == 0x0A) {
            if (crat != std::string::npos) out.resize(crat);
            mline = nullptr;
            return 1;
        }
        size_t before = out.size();
        if (xpnbyte(hi, TC_UCS2, outcs, storechar) < 0 || xpnbyte(lo, TC_UCS2, outcs, storechar) < 0) {
            mline = nullptr;
            return -1;
        }
        crat = ch == 0x0D ? before : std::string::npos;
        if (out.size() >= MAXLINE - 8 && crat == std::string::npos) {
            mline = nullptr;
            return 1;
        }
    }
    mline = nullptr;
    return any ? 1 : 0;
}

// Appends a line and its end (CR LF in service mode; UCS-2 line ends with the zero byte).
void typeline(std::string &acc, std::string_view l, int outcs) {
    acc.append(l);
    if (inserver) {
        if (outcs == FC_UCS2) acc.push_back('\0');
        acc.push_back('\r');
    }
    if (outcs == FC_UCS2) acc.push_back('\0');
    acc.push_back('\n');
}

// True when a block of the untranslated display goes out as it is: no CR right before a
// LF, none as its last byte (a LF may follow in the next block), and no piece reaching
// the line limit, counting the cur bytes of the piece it continues.  lines gets the line
// ends it holds and tail the bytes of the piece left open at its end.
bool asread(const char *p, size_t n, size_t cur, size_t &lines, size_t &tail) {
    if (n == 0 || p[n - 1] == '\r') return false;
    for (const char *q = p, *end = p + n;;) {
        q = static_cast<const char *>(std::memchr(q, '\r', static_cast<size_t>(end - q)));
        if (!q) break;
        if (q[1] == '\n') return false;   // q is not the last byte
        q++;
    }
    // Each window of the bytes a piece may still take must hold a LF; the last one in
    // it starts the next window.
    const char *q = p, *end = p + n;
    size_t room = MAXLINE - cur;
    while (static_cast<size_t>(end - q) >= room) {
        const void *z = memrchr(q, '\n', room);
        if (!z) return false;
        q = static_cast<const char *>(z) + 1;
        room = MAXLINE;
    }
    const void *z = memrchr(q, '\n', static_cast<size_t>(end - q));
    if (z) tail = static_cast<size_t>(end - (static_cast<const char *>(z) + 1));
    else tail = (q == p ? cur : 0) + static_cast<size_t>(end - q);
    lines = static_cast<size_t>(vxcountlf(p, n));
    return true;
}

bool samefile(const char *a, const char *b) {
    struct stat sa {}, sb {};
    if (stat(a, &sa) < 0 || stat(b, &sb) < 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string typxform(std::string_view line, long lineno, bool number, std::string_view prefix,
                     int width) {
    std::string s;
    if (number) {
        char b[32];
        int n = std::snprintf(b, sizeof b, "%4ld. ", lineno);
        if (line.size() + static_cast<size_t>(n) <= MAXLINE) s.assign(b, static_cast<size_t>(n));
    } else if (!prefix.empty() && line.size() + prefix.size() + 2 <= MAXLINE) {
        s.assign(prefix);
    }
    s.append(line);
    if (width <= 0) return s;
    std::string w;
    w.reserve(static_cast<size_t>(width));
    for (char c : s) {
        if (c == '\0' || w.size() >= static_cast<size_t>(width)) break;
        if (c == '\t') {
            size_t blanks = 8 - (w.size() % 8);
            for (size_t k = 0; k < blanks && w.size() < MAXLINE; k++) w.push_back(' ');
        } else {
            w.push_back(c);
        }
    }
    if (w.size() > static_cast<size_t>(width)) w.resize(static_cast<size_t>(width));
    return w;
}

int dotype(const char *path, int page, int used, int count, const char *pattern, int width,
           const char *prefix, int incs, int outcs, const char *outfile, int number) {
    if (!path || !*path) return -2;
    fout out;
    if (outfile && *outfile && !out.open(outfile)) {
        vxxprintf("?Can't open output file %s: %s\n", outfile, vx_errstr());
        return -9;
    }
    std::string pfx = (prefix && !number) ? prefix : "";
    const int saveucsbom = ucsbom, savebinary = binary;
    ucsbom = 0;
    typ_int = 0;
    if (fileorder == -1) fileorder = ucsorder;
    refreshsize();
    const bool countonly = page < 0;
    if (countonly) {
        page = 0;
        width = 0;
        pfx.clear();
    }
    if (outcs == FC_UCS2 && width > 0) width *= 2;
    long z = zchki(path);
    if (z == -2 || isdir(path)) {
        if (xcmdsrc) return 0;
        vxxprintf("?Not a regular file: \"%s\"\n", path);
        return -9;
    }
    if (z < 0 || !zopeni(ZINFILE, path)) {
        if (xcmdsrc) return 0;
        vxxprintf("?Can't open file: \"%s\"\n", path);
        return -9;
    }
    sig_handler oldint = vxsignal(SIGINT, tytrap);
    const int saveask = xaskmore;
    if (page >= 0) xaskmore = page;
    binary = 0;
    struct cleanup {
        sig_handler h;
        int ask, bom, bin;
        ~cleanup() {
            vxsignal(SIGINT, h);
            zclose(ZINFILE);
            binary = bin;
            ucsbom = bom;
            xaskmore = ask;
            typ_int = 0;
        }
    } guard{oldint, saveask, saveucsbom, savebinary};

    const bool tail = count < 0;
    const size_t ntail = tail ? static_cast<size_t>(-static_cast<long>(count)) : 0;
    std::vector<std::string> ring;
    if (tail && !countonly) ring.resize(ntail);
    typ_lines = typ_mtchs = 0;
    typreader rd;
    if (!(outcs < 0 || (incs == outcs && incs != FC_UCS2))) {
        rd.translate = true;
        ffc = 0;
        initxlate(incs, outcs);
        xpnbyte(-1, TC_UCS2, outcs, storechar);
    }
    if (outcs < 0) outcs = incs;
    pager pg;
    pg.on = page > 0 && !out.fp;
    pg.lines = used;
    const bool counting = page != 0 && cmd_rows > 0 && cmd_cols > 0;
    bool evalprefix = false, prefixchecked = false;
    long kept = 0;
    std::string l, acc, matchcopy;
    acc.reserve(1 << 19);
    const bool plainline = !number && pfx.empty() && width <= 0;
    // Output goes a buffer at a time, or a line at a time while the pager counts lines.
    auto flushacc = [&]() {
        if (!acc.empty()) out.put(acc);
        acc.clear();
    };
    auto emit = [&](std::string_view text) -> bool {
        size_t n = text.size();
        if (outcs == FC_UCS2) n /= 2;
        typeline(acc, text, outcs);
        if (!counting || out.fp) {
            if (acc.size() >= (1 << 18)) flushacc();
            return true;
        }
        // What is shown must be on the screen before the pager asks.
        if (pg.due(n) || acc.size() >= (1 << 18)) flushacc();
        return pg.count(n);
    };
    auto interrupted = [&]() {
        acc.clear();
        typ_int = 0;
        vxxprintf("^C...\n");
        out.close();
    };
    // The whole file unchanged but for line ends: a block at a time, with the same result
    // as the line reader (a CR before each LF goes, a line longer than the limit breaks
    // into pieces, every piece counts as a line).
    const bool blockwise = plainline && !rd.translate && !tail && count == 0 &&
                           !(pattern && *pattern) && !countonly &&
                           (out.fp || !counting || backgrd) &&   // the pager never asks then
                           !inserver && outcs != FC_UCS2 && (feol == '\n' || feol == 0);
    if (blockwise) {
        size_t cur = 0;            // bytes of the piece being written
        bool full = false;         // a full piece ended the last block: a LF after it is its end
        bool open = false;         // a piece has begun and is not yet ended
        char *const b = rd.buf;
        for (;;) {
            if (typ_int) {
                interrupted();
                return 1;
            }
            int n = zxin(ZINFILE, b, static_cast<int>(typreader::BLOCK));
            if (n <= 0) break;
            const char *p = b, *end = p + n;
            if (full) {
                full = false;
                if (*p == '\n') p++;
            }
            // A block with no CR before a LF, no line reaching the limit and no CR at its
            // end is written as it was read, not copied.
            if (p < end && !(open && !acc.empty() && acc.back() == '\r' && *p == '\n')) {
                const size_t len = static_cast<size_t>(end - p);
                size_t lines = 0, tailcur = cur;
                if (asread(p, len, cur, lines, tailcur)) {
                    flushacc();
                    out.put(p, len);
                    typ_lines += static_cast<int>(lines);
                    cur = tailcur;
                    open = cur > 0;
                    continue;
                }
            }
            while (p < end) {
                const char *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
                const char *stop = nl ? nl : end;
                while (p < stop) {
                    size_t k = std::min(static_cast<size_t>(stop - p), MAXLINE - cur);
                    acc.append(p, k);
                    p += k;
                    cur += k;
                    open = true;
                    if (cur == MAXLINE) {
                        acc.push_back('\n');
                        typ_lines++;
                        cur = 0;
                        open = false;
                        if (p == stop) {
                            if (nl) p = nl + 1;   // the LF right after a full piece is its end
                            else full = true;
                            nl = nullptr;
                        }
                    }
                }
                if (nl) {
                    if (cur > 0 && !acc.empty() && acc.back() == '\r') acc.pop_back();
                    acc.push_back('\n');
                    typ_lines++;
                    cur = 0;
                    open = false;
                    p = nl + 1;
                }
            }
            // A CR at the end of the buffer may yet lose its place to a LF.
            if (acc.size() >= (1 << 18)) {
                char last = acc.back();
                bool hold = open && last == '\r';
                if (hold) acc.pop_back();
                flushacc();
                if (hold) acc.push_back('\r');
            }
        }
        if (open) {
            acc.push_back('\n');
            typ_lines++;
        }
        typ_mtchs = typ_lines;
    }
    for (; !blockwise;) {
        int r = rd.next(l, incs, outcs);
        if (typ_int) {
            interrupted();
            return 1;
        }
        if (r <= 0) break;
        typ_lines++;
        if (pattern && *pattern) {
            matchcopy.assign(rd.view);
            if (!vxmatch(pattern, matchcopy.c_str(), 1, VXM_SEARCH | VXM_DOTOK)) continue;
        }
        typ_mtchs++;
        if (count > 0 && kept >= count) break;
        kept++;
        if (countonly) continue;
        std::string p = pfx;
        if (!pfx.empty() && (evalprefix || !prefixchecked)) {
            char ebuf[64];
            char *dst = ebuf;
            int room = 63;
            if (zzstring(pfx.c_str(), &dst, &room) == 0) {
                if (!prefixchecked) evalprefix = pfx != ebuf;
                if (evalprefix) p = ebuf;
            }
            prefixchecked = true;
        }
        if (tail) {
            ring[static_cast<size_t>(kept - 1) % ntail] =
                plainline ? std::string(rd.view) : typxform(rd.view, typ_lines, number != 0, p, width);
            continue;
        }
        if (plainline) {
            if (!emit(rd.view)) break;
        } else if (!emit(typxform(rd.view, typ_lines, number != 0, p, width))) {
            break;
        }
    }
    if (countonly) {
        char b[64];
        std::string s = std::string(path) + ": ";
        std::snprintf(b, sizeof b, "%d line%s\n", typ_lines, typ_lines == 1 ? "" : "s");
        s += b;
        if (pattern && *pattern) {
            s += std::string(pattern) + ": ";
            std::snprintf(b, sizeof b, "%d match%s\n", typ_mtchs, typ_mtchs == 1 ? "" : "es");
            s += b;
        }
        acc += s;
    } else if (tail && kept > 0) {
        size_t have = static_cast<size_t>(kept) < ntail ? static_cast<size_t>(kept) : ntail;
        size_t first = static_cast<size_t>(kept) < ntail ? 0 : static_cast<size_t>(kept) % ntail;
        for (size_t i = 0; i < have; i++) {
            if (typ_int) {
                interrupted();
                return 1;
            }
            if (!emit(ring[(first + i) % ntail])) break;
        }
    }
    flushacc();
    out.flush();
    if (!out.finish()) return -9;
    return 1;
}

// The dispatcher's TYPE section.
int dotypecmd(int cx) {
    int page = cx == XXMORE ? 1 : cx == XXCAT ? 0 : typ_page;
    if (page < 0) page = xaskmore >= 0 ? xaskmore : saveask;
    int count = cx == XXHEAD ? 10 : cx == XXTAIL ? -10 : 0;
    int width = 0, number = 0, incs = 0, outcs = -1;
    bool recognise = true, countonly = false;
    std::string pattern, prefix, outfile;
    // Directories are taken as they are named (never as the one file one holds), and a
    // name the file field turns down comes back as text, so that the display says why.
    fdb sw, fi, fl;
    cmfdbi(&sw, FDB_KEYWORD, "Filename or switch", "", "", ntypetab, 4, xxstring, typetab, &fi);
    cmfdbi(&fi, FDB_INFILE, "File specification", "", "", 1, 0, xxstring, nullptr, &fl);
    cmfdbi(&fl, FDB_FIELD, "File specification", "", "", 0, 0, xxstring, nullptr, nullptr);
    std::string name;
    for (;;) {
        int x = cmfdb(&sw);
        if (x == -3) {
            vxxprintf("?Filename required\n");
            return -9;
        }
        if (x < 0) return x;
        if (cmresult.fcode == FDB_FIELD) {
            name = cmresult.text ? cmresult.text : "";
            struct stat st {};
            if (name.empty() || lstat(name.c_str(), &st) != 0) {
                vxxprintf("?Does not match filename or switch: \"%s\"\n", name.c_str());
                return -9;
            }
            break;
        }
        if (cmresult.fcode == FDB_INFILE) {
            if (cmresult.nresult) {
                vxxprintf("?A single file please\n");
                return -9;
            }
            name = cmresult.text ? cmresult.text : "";
            break;
        }
        const int v = cmresult.nresult;
        const bool required = v == TYP_MAT || v == TYP_PFX || v == TYP_CHR || v == TYP_XTO;
        if ((x = swvalue(cmresult.kwflags, required)) < 0) return x;
        const bool has = cmgbrk() == ':' || cmgbrk() == '=';
        std::string t;
        switch (v) {
        case TYP_COU: countonly = true; page = 0; break;
        case TYP_NOP: page = 0; break;
        case TYP_PAG: page = 1; break;
        case TYP_NUM: number = 1; prefix.clear(); break;
        case TYP_TRA: incs = 0; recognise = false; outcs = -1; break;
        case TYP_HEA:
        case TYP_TAI: {
            int n = 10;
            if (has) {
                x = cmnum("Number of lines", "10", 10, &n, xxstring);
                if (x < 0) return x;
            }
            count = v == TYP_HEA ? n : -n;
            break;
        }
        case TYP_WID: {
            int n = typ_wid >= 0 ? typ_wid : cmd_cols;
            if (has) {
                x = cmnum("Column at which to truncate", std::to_string(n).c_str(), 10, &n, xxstring);
                if (x < 0) return x;
            }
            if (n < 1) n = 1;
            if (n > 16384) n = 16384;
            width = n;
            break;
        }
        case TYP_MAT:
            x = swword("pattern", "", t);
            if (x == -3 || (x >= 0 && t.empty())) {
                vxxprintf("?This switch requires an argument\n");
                return -9;
            }
            if (x < 0) return x;
            pattern = t;
            break;
        case TYP_PFX: {
            char *s = nullptr;
            x = cmfld("prefix for each line", "", &s, nullptr);
            if (x == -3) {
                vxxprintf("?This switch requires an argument\n");
                return -9;
            }
            if (x < 0) return x;
            std::string u = s ? s : "";
            char *p = u.data();
            t = brstrip(p);
            if (t.size() > 63) {
                vxxprintf("?Too long - 63 max\n");
                return -9;
            }
            prefix = t;
            number = 0;
            break;
        }
        case TYP_CHR:
        case TYP_XTO:
            x = cmkey(fcstab, nfilc, v == TYP_CHR ? "character-set name" : "character-set", "",
                      xxstring);
            if (x == -3) {
                vxxprintf("?This switch requires an argument\n");
                return -9;
            }
            if (x < 0) return x;
            if (v == TYP_CHR) {
                incs = x;
                recognise = false;
            } else {
                outcs = x;
            }
            break;
        case TYP_OUT: {
            char *s = nullptr;
            x = cmofi("File for result lines", "", &s, xxstring);
            if (x < 0) return x;
            outfile = s ? s : "";
            if (outfile.size() > 4096) outfile.resize(4096);
            break;
        }
        default: break;
        }
    }
    int x = cmcfm();
    if (x < 0) return x;
    if (!outfile.empty()) {
        if (hostsent()) {
            success = 0;
            return 0;
        }
        if (samefile(name.c_str(), outfile.c_str())) {
            vxxprintf("?Output file is the same as the input file\n");
            return -9;
        }
    }
    fileorder = -1;
    // Only a regular file is looked at before it is shown: what the look read from a fifo
    // would be gone from the display.
    struct stat ist {};
    if (recognise && filepeek && stat(name.c_str(), &ist) == 0 && S_ISREG(ist.st_mode)) {
        int order = 0;
        int r = scanfile(name.c_str(), &order, nscanfile);
        if (r == SCAN_UTF8) incs = FC_UTF8;
        else if (r == SCAN_UCS2) {
            incs = FC_UCS2;
            fileorder = order;
        }
    }
    if (outcs < 0 && incs != 0) {
        int row = -1;
        outcs = lookup(fcstab, getdcset(), nfilc, &row);
        if (outcs < 0) outcs = fcharset;
    }
    if (!outfile.empty()) page = 0;
    if (countonly) page = -1;
    x = dotype(name.c_str(), page, 0, count, pattern.empty() ? nullptr : pattern.c_str(), width,
               prefix.empty() ? nullptr : prefix.c_str(), incs, outcs, outfile.c_str(), number);
    success = x > 0;
    return x < 0 ? x : success;
}

int settypopts() {
    int page = -1;
    for (;;) {
        int x = cmswi(typetab, ntypetab, "Switch", "", xxstring);
        if (x == -3) break;
        if (x < 0) return x;
        const int v = x;
        if ((x = swvalue(swflags(typetab, ntypetab, v), false)) < 0) return x;
        switch (v) {
        case TYP_NOP: page = 0; break;
        case TYP_PAG: page = 1; break;
        case TYP_WID: {
            int n = cmd_cols;
            if (cmgbrk() == ':' || cmgbrk() == '=') {
                x = cmnum("Column at which to truncate", std::to_string(cmd_cols).c_str(), 10, &n,
                          xxstring);
                if (x < 0) return x;
            }
            typ_wid = n;
            break;
        }
        default:
            vxxprintf("?Sorry, this option can not be set\n");
            return -9;
        }
    }
    int x = cmcfm();
    if (x < 0) return x;
    if (page >= 0) typ_page = page;
    success = 1;
    return 1;
}

void showtypopts(int *lines) {
    vxxprintf(" TYPE ");
    if (typ_page == -1) prtopt(lines, "(no options set)");
    else prtopt(lines, typ_page ? "/PAGE" : "/NOPAGE");
    if (typ_wid != -1) prtopt(lines, ("/WIDTH:" + std::to_string(typ_wid)).c_str());
    prtopt(lines, "");
}
