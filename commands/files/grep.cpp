// GREP (also FIND and SEARCH): lines of local files that match a wildcard pattern.
//
// Files are read a block at a time and split at line feeds with memchr; a pattern without
// wildcards is searched with memmem.  A line longer than GREPLINE bytes is read as
// several.  GREP never reads its own /OUTPUT file.
#include "commands/files/files.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "commands/docmd.h"
#include "commands/files/fileutil.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "core/keywords.h"
#include "interp/macros.h"

namespace {

// Upper bound for a line matched in one piece and for what `carry` may hold in dogrep. A
// 40000-byte line is matched, numbered and printed as two pieces, of 32772 and 7228 bytes.
constexpr size_t GREPLINE = 32772;

enum : int {
    GR_COU, GR_DOT, GR_LIN, GR_NAM, GR_NOB, GR_NOC, GR_NOD, GR_NOL, GR_NOM, GR_NOP, GR_OUT,
    GR_PAG, GR_REC, GR_TYP,
};
// KW_ARG marks the switches that can have a value, and dogrep hands these flags to swvalue. /quiet
// gives the same value as /nolist, so both run the same case.
const keyword_entry greptab[] = {
    {"/count", GR_COU, KW_ARG},
    {"/dotfiles", GR_DOT, 0},
    {"/linenumbers", GR_LIN, 0},
    {"/nameonly", GR_NAM, 0},
    {"/nobackupfiles", GR_NOB, 0},
    {"/nocase", GR_NOC, 0},
    {"/nodotfiles", GR_NOD, 0},
    {"/nolist", GR_NOL, 0},
    {"/nomatch", GR_NOM, 0},
    {"/nopage", GR_NOP, 0},
    {"/output", GR_OUT, KW_ARG},
    {"/page", GR_PAG, 0},
    {"/quiet", GR_NOL, KW_INVISIBLE},
    {"/recursive", GR_REC, 0},
    {"/type", GR_TYP, KW_ARG},
};
constexpr int ngreptab = static_cast<int>(std::size(greptab));

// The backslash counts as a wildcard because a quoted character needs vxmatch to interpret it; a
// byte search would look for the backslash itself. A "]" or "}" without an opening partner leaves
// the pattern literal.
bool haswild(const std::string &s) { return s.find_first_of("*?[{\\") != std::string::npos; }

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF, which bytes above 127 become where char is signed.
void lower(std::string &s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Compares device and inode, so another spelling of the path or a link to the same file is
// recognised too. A name that can't be examined counts as different.
bool samefile(const struct stat &a, const char *name) {
    struct stat b {};
    return stat(name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// Sorts the pattern into one of three kinds, from cheapest to dearest for match: literal (memmem
// or memcmp), stars only (runs searched in order), or general (vxmatch, screened by `must`). For
// "^ab*cd$" both anchors are set, `p` becomes "ab*cd" and `runs` holds "ab" and "cd". `pat` keeps
// the anchors, since the general kind passes the whole pattern on.
void grepmatcher::init(const std::string &pattern, bool ignorecase) {
    pat = pattern;
    nocase = ignorecase;
    std::string p = pattern;
    head = !p.empty() && p[0] == '^';
    if (head) p.erase(0, 1);
    // Tested after the "^" has gone, so a lone "^" leaves an empty literal that fits every line,
    // while "^$" sets both anchors and fits only empty lines.
    tail = !p.empty() && p.back() == '$';
    if (tail) p.pop_back();
    literal = !haswild(p);
    lit = p;
    if (nocase) lower(lit);
    // The longest run of plain characters outside brackets and braces: every match holds
    // it, so a line without it needs no wildcard match.
    must.clear();
    std::string run;
    int depth = 0;
    // The loop goes one step past the end and sees a made-up "*" there, so that the last run is
    // compared as well. In "a[xy]bcd*e" the runs are "a", "bcd" and "e", and `must` ends as "bcd".
    for (size_t i = 0; !literal && i <= p.size(); i++) {
        char c = i < p.size() ? p[i] : '*';
        bool plain = depth == 0 && !std::strchr("*?[]{}\\", c);
        if (plain) {
            run += c;
            continue;
        }
        if (run.size() > must.size()) must = run;
        run.clear();
        // Text inside brackets or braces is only one of several choices, so no match is bound to
        // hold it. The character after a backslash is skipped too, which can only make `must`
        // shorter, never wrong.
        if (c == '[' || c == '{') depth++;
        else if ((c == ']' || c == '}') && depth > 0) depth--;
        else if (c == '\\') i++;
    }
    if (nocase) lower(must);
    // Not being literal means that `p` holds at least one wildcard; with the others ruled out it
    // must be a star, so front() and back() below have a character to read.
    starsonly = !literal && p.find_first_of("?[]{}\\") == std::string::npos;
    runs.clear();
    if (starsonly) {
        // The runs don't record where the stars stood. A star at an edge cancels the anchor there:
        // "^*ab" may match anywhere in the line.
        leadstar = p.front() == '*';
        tailstar = p.back() == '*';
        std::string r;
        for (char c : p) {
            if (c != '*') {
                r += c;
            } else if (!r.empty()) {
                runs.push_back(r);
                r.clear();
            }
        }
        if (!r.empty()) runs.push_back(r);
        if (nocase)
            for (auto &x : runs) lower(x);
    }
}

namespace {
// The runs in order within the line; the first at its start when anchored there, the
// last at its end.
bool runsmatch(const std::vector<std::string> &runs, const char *line, size_t n, bool atstart,
               bool atend) {
    size_t pos = 0;
    // Taking each run at its earliest place leaves the most room for the later ones, so no
    // backtracking is needed. No runs at all, as from "*", match every line.
    for (size_t i = 0; i < runs.size(); i++) {
        const std::string &r = runs[i];
        const bool last = i + 1 == runs.size();
        if (last && atend) {
            // The length is tested before the subtraction, which would wrap otherwise. The
            // comparison with `pos` keeps the last run from overlapping the one before: "ab*ba$"
            // fails on "aba", where "ab" ends at 2 but "ba" would have to start at 1.
            return n >= r.size() && n - r.size() >= pos &&
                   std::memcmp(line + n - r.size(), r.data(), r.size()) == 0 &&
                   !(i == 0 && atstart && n != r.size());
        }
        if (i == 0 && atstart) {
            if (n < r.size() || std::memcmp(line, r.data(), r.size()) != 0) return false;
            pos = r.size();
            continue;
        }
        const void *f = memmem(line + pos, n - pos, r.data(), r.size());
        if (!f) return false;
        pos = static_cast<size_t>(static_cast<const char *>(f) - line) + r.size();
    }
    return true;
}
}  // namespace

// `lowered` says that the caller has already put the line in lower case, which saves the copy into
// `scratch`. Each call may overwrite `scratch`, so nothing in it lasts from one line to the next.
bool grepmatcher::match(const char *line, size_t n, bool lowered) const {
    // One scratch line for the whole search: no allocation per line.
    if (starsonly) {
        const char *probe = line;
        if (nocase && !lowered) {
            scratch.resize(n);
            for (size_t i = 0; i < n; i++)
                scratch[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
            probe = scratch.data();
        }
        return runsmatch(runs, probe, n, head && !leadstar, tail && !tailstar);
    }
    if (!literal) {
        // A cheap test that spares most non-matching lines the wildcard match. init has lowered
        // `must` for a case-blind search, so the line has to be lowered here as well. It is empty
        // for a pattern such as "[ab]?", and then nothing is screened out.
        if (!must.empty()) {
            const char *probe = line;
            if (nocase && !lowered) {
                scratch.resize(n);
                for (size_t i = 0; i < n; i++)
                    scratch[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
                probe = scratch.data();
            }
            if (!memmem(probe, n, must.data(), must.size())) return false;
        }
        // vxmatch takes a terminated string, and the line is only a stretch of a larger buffer.
        // This replaces any lowered copy with the original text; vxmatch is told separately
        // whether case matters.
        scratch.assign(line, n);
        // A line is no file name: a leading "." is text like any other.
        return vxmatch(pat.c_str(), scratch.c_str(), nocase ? 0 : 1, VXM_SEARCH | VXM_DOTOK) > 0;
    }
    if (nocase && !lowered) {
        scratch.resize(n);
        for (size_t i = 0; i < n; i++)
            scratch[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
        line = scratch.data();
    }
    const size_t m = lit.size();
    // Must come before the anchored comparisons: `n - m` would wrap, and memcmp would read past
    // the line.
    if (m > n) return false;
    if (head && tail) return m == n && std::memcmp(line, lit.data(), m) == 0;
    if (head) return std::memcmp(line, lit.data(), m) == 0;
    if (tail) return std::memcmp(line + n - m, lit.data(), m) == 0;
    return m == 0 || memmem(line, n, lit.data(), m) != nullptr;
}

// Parses switches, pattern and files, then searches the files in sorted order. Parse errors return
// their code; otherwise the result is 1 when at least one line was selected and 0 when none was.
int dogrep(int) {
    // Its destructor restores the settings that the switches change below, on every return path.
    cmdstate saved;
    int page = xaskmore;
    bool nocase = false, nomatch = false, count = false, names = false, numbers = false;
    bool nolist = false, nobackup = false;
    int type = 2;
    std::string countvar, outname;
    fdb sw, pf;
    // The keyword field is chained to a plain field, so the first word that is no switch becomes
    // the pattern and ends the switch loop.
    cmfdbi(&sw, FDB_KEYWORD, "String or pattern to search for, or switch", "", "", ngreptab, 4,
           xxstring, greptab, &pf);
    cmfdbi(&pf, FDB_FIELD, "", "", "", 0, 0, xxstring, nullptr, nullptr);
    std::string pattern;
    for (;;) {
        int x = cmfdb(&sw);
        if (x == -3) {
            vxxprintf("?Pattern required\n");
            return -9;
        }
        if (x < 0) return x;
        if (cmresult.fcode == FDB_FIELD) {
            std::string t = cmresult.text ? cmresult.text : "";
            char *p = t.data();
            pattern = brstrip(p);
            break;
        }
        const int v = cmresult.nresult;
        const bool has = cmgbrk() == ':' || cmgbrk() == '=';
        // /COUNT is the one switch whose value may be left out; without a variable it just lists
        // the counts.
        if ((x = swvalue(cmresult.kwflags, v != GR_COU)) < 0) return x;
        std::string t;
        switch (v) {
        case GR_COU:
            count = true;
            // The later switch wins: "/nolist /count" lists counts, while "/count /nolist" lists
            // nothing and, with `count` cleared, leaves the variable unset as well.
            nolist = false;
            if (has) {
                x = swword("Variable for result", "", t);
                if (x < 0 && x != -3) return x;
                countvar = t;
            }
            break;
        case GR_NAM: names = true; nolist = false; break;
        case GR_LIN: numbers = true; nolist = false; break;
        case GR_PAG: page = 1; nolist = false; break;
        case GR_NOP: page = 0; break;
        case GR_NOL: nolist = true; count = names = numbers = false; break;
        case GR_NOC: nocase = true; break;
        case GR_NOM: nomatch = true; break;
        case GR_NOB: nobackup = true; break;
        case GR_REC: recursive = 1; break;
        case GR_DOT: matchdot = 1; break;
        case GR_NOD: matchdot = 0; break;
        case GR_TYP:
            if ((x = swtype(type)) < 0) return x;
            break;
        case GR_OUT: {
            char *s = nullptr;
            x = cmofi("File for GREP'd lines", "", &s, xxstring);
            if (x == -3) {
                vxxprintf("?This switch requires an argument\n");
                return -9;
            }
            if (x < 0) return x;
            outname = s ? s : "";
            if (outname.size() > 4096) outname.resize(4096);
            break;
        }
        default: break;
        }
    }
    if (pattern.empty()) {
        vxxprintf("?Pattern required\n");
        return -9;
    }
    char *s = nullptr;
    int several = 0;
    int x = cmifi("File(s) to search", "", &s, &several, xxstring);
    if (x == -3) {
        vxxprintf("?File specification required\n");
        return -9;
    }
    if (x < 0) return x;
    std::string spec = s ? s : "";
    const bool wild = several != 0 || iswild(spec.c_str());
    std::vector<std::string> files;
    // Fetched straight after cmifi, because expanded() reports whatever expansion came last.
    if (wild) files = expanded();
    else files.push_back(spec);
    if ((x = cmcfm()) < 0) return x;
    // Checked before the output file is opened, since opening it for writing would already empty
    // an existing one.
    if (!outname.empty() && hostsent()) {
        success = 0;
        return 0;
    }
    fout out;
    struct stat outst {};
    if (!outname.empty()) {
        if (!out.open(outname)) {
            vxxprintf("?Can't open output file %s: %s\n", outname.c_str(), vx_errstr());
            return -9;
        }
        // Identifies the open output file for the samefile test in the loop. Without that test
        // GREP could read back the lines it has just written.
        fstat(fileno(out.fp), &outst);
        page = 0;
    }
    if (page >= 0) xaskmore = page;
    sortnames(files);
    grepmatcher m;
    m.init(pattern, nocase);
    refreshsize();
    pager pg;
    pg.on = !out.fp;
    const bool toscreen = !out.fp;
    long long total = 0;
    bool stop = false;
    std::vector<char> buf(65536);
    std::string carry, text, low;
    char lowtab[256];
    for (int i = 0; i < 256; i++) lowtab[i] = static_cast<char>(std::tolower(i));
    for (const auto &f : files) {
        if (stop) break;
        const char *name = f.c_str();
        // Skips names such as "a.txt.~3~": a number that doesn't start with 0, between tildes.
        if (nobackup && vxmatch("*.~[1-9]*~", name, 1, 0)) continue;
        if (out.fp && samefile(outst, name)) continue;
        if (type != 2) {
            int k = contentkind(name);
            // A file of unknown kind (-1) is searched whichever type was asked for.
            if (k >= 0 && k != type) continue;
        }
        int fd = open(name, O_RDONLY | O_CLOEXEC);
        // Files that can't be opened, and directories, are passed over without a message; the
        // search goes on with the next name.
        if (fd < 0) continue;
        struct stat st {};
        if (fstat(fd, &st) < 0 || S_ISDIR(st.st_mode)) {
            close(fd);
            continue;
        }
        const std::string shown = toscreen ? visname(f) : f;
        long long hits = 0, lineno = 0;
        bool done = false;
        // A file left early, or one whose last line has no line feed, can leave bytes here that
        // would otherwise join the next file's first line.
        carry.clear();
        // One line: matched and printed; false ends the file.
        auto oneline = [&](const char *p, size_t n, const char *lp = nullptr) -> bool {
            lineno++;
            while (n > 0 && (p[n - 1] == '\r' || p[n - 1] == '\n')) n--;
            // `lp` is the lowered twin of `p`, used for matching only; what is printed comes from
            // `p` in its original case. Comparing with `nomatch` turns the selection round for
            // /NOMATCH, so `total` and `hits` then count the lines that don't match.
            if ((lp ? m.match(lp, n, true) : m.match(p, n)) == nomatch) return true;
            total++;
            hits++;
            // One hit settles the matter for /NAMEONLY, so the rest of the file isn't read. The
            // name itself is written after the file is closed.
            if (names) return false;
            if (count || nolist) return true;
            text.clear();
            if (wild) text += shown + ":";
            if (numbers) text += std::to_string(lineno) + ":";
            text.append(p, n);
            text += '\n';
            out.put(text);
            if (!pg.count(text.size() - 1)) {
                // Returning false ends only this file; `stop` also ends the loop over the files.
                stop = true;
                return false;
            }
            return true;
        };
        for (;;) {
            ssize_t r = read(fd, buf.data(), buf.size());
            if (r < 0 && errno == EINTR) {
                if (sig_int_pending) break;
                continue;
            }
            if (r <= 0) break;
            // A case-blind literal is searched in a lowered copy of the block.
            const bool lowblock = nocase && (m.literal || m.starsonly);
            // Lowering the block once is cheaper than lowering line by line in match. The general
            // kind is left out because vxmatch needs the original text and handles case itself.
            if (lowblock) {
                low.resize(static_cast<size_t>(r));
                for (ssize_t i = 0; i < r; i++)
                    low[static_cast<size_t>(i)] = lowtab[static_cast<unsigned char>(buf[static_cast<size_t>(i)])];
            }
            const char *p = buf.data();
            size_t left = static_cast<size_t>(r);
            while (left > 0) {
                const char *nl = static_cast<const char *>(std::memchr(p, '\n', left));
                size_t seg = nl ? static_cast<size_t>(nl - p) : left;
                // The usual case: the whole line lies in the block and is matched in place,
                // without a copy. Anything else is gathered in `carry`, either because the line
                // began in an earlier block or runs into the next, or because it is too long.
                if (carry.empty() && nl && seg <= GREPLINE) {
                    // Both buffers have the same layout, so the offset of the line in `buf` finds
                    // it in `low`.
                    const char *lp = lowblock ? low.data() + (p - buf.data()) : nullptr;
                    if (!oneline(p, seg, lp)) { done = true; break; }
                } else {
                    // Never zero: `carry` is emptied as soon as it reaches GREPLINE, so each pass
                    // takes at least a byte of a non-empty segment.
                    size_t room = GREPLINE - carry.size();
                    size_t take = seg < room ? seg : room;
                    carry.append(p, take);
                    if (take < seg || carry.size() >= GREPLINE) {
                        if (!oneline(carry.data(), carry.size())) { done = true; break; }
                        carry.clear();
                        // Moves past the bytes taken but not past the line feed; the next pass
                        // finds it again and handles the rest of the line.
                        p += take;
                        left -= take;
                        continue;
                    }
                    if (nl) {
                        if (!oneline(carry.data(), carry.size())) { done = true; break; }
                        carry.clear();
                    }
                }
                // The unfinished line is now in `carry`, and the next block continues it.
                if (!nl) break;
                p += seg + 1;
                left -= seg + 1;
            }
            if (done) break;
        }
        // The last line of a file that doesn't end in a line feed. It is skipped when oneline has
        // already ended the file.
        if (!done && !carry.empty()) oneline(carry.data(), carry.size());
        close(fd);
        if (nolist || stop) continue;
        // Every file searched to its end gets a count line, even with 0 hits, and the name is
        // shown without a wildcard too. When /COUNT and /NAMEONLY are both given, this branch is
        // the one taken.
        if (count) {
            text = shown + ":" + std::to_string(hits) + "\n";
            out.put(text);
            if (!pg.count(0)) stop = true;
        } else if (names && hits > 0) {
            out.put(shown + "\n");
            if (!pg.count(0)) stop = true;
        }
    }
    // Set even if the user stopped the paging, in which case it holds the total so far.
    if (count && !countvar.empty()) addmac(countvar.c_str(), std::to_string(total).c_str());
    out.flush();
    // Buffered output may fail only when it is written out at the close, so the result is decided
    // after this; a failed write overrides any matches found.
    if (!out.finish()) {
        success = 0;
        return -9;
    }
    success = total > 0;
    return success;
}
