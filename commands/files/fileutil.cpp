// Shared pieces of the file commands (see fileutil.h).
#include "commands/files/fileutil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "commands/docmd.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/ftype.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/cmdtab.h"
#include "interp/dates.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "core/keywords.h"

// Helpers the file commands share: reading switch values, selecting files, writing output, paging,
// and saving settings. A switch is checked with swvalue against its keyword flags, then swword,
// swtype or fselect::read parses the value, with negative results passed up as parse failures. For
// selection, read gathers the criteria, split turns the exception text into patterns, and pass
// tests one name against them all, so split has to run between the other two. Output goes through
// fout, which keeps the first error in err until finish reports it.
int swvalue(int kwflags, bool required) {
    char c = cmgbrk();
    bool has = c == ':' || c == '=';
    bool takes = (kwflags & KW_ARG) != 0;
    if (has && !takes) {
        vxxprintf("?This switch does not take an argument\n");
        return -9;
    }
    // A missing value is accepted when the switch takes one but does not require it, so a 0 return
    // does not prove that a value follows.
    if (!has && takes && required) {
        vxxprintf("?This switch requires an argument\n");
        return -9;
    }
    return 0;
}

// A value not in the table gives 0, which has no KW_ARG bit, so swvalue then refuses an argument
// for it.
int swflags(const keyword_entry *table, int n, int value) {
    for (int i = 0; i < n; i++)
        if (table[i].value == value) return table[i].flags;
    return 0;
}

int swword(const char *help, const char *dflt, std::string &out) {
    char *s = nullptr;
    int x = cmfld(help, dflt, &s, xxstring);
    // On a parse failure out is emptied, not left with its earlier text; callers tell failure from
    // an empty answer by the return code.
    out = (x >= 0 && s) ? s : "";
    return x;
}

// Sets type only when it returns 0; on any failure the caller's value stands.
int swtype(int &type) {
    int x = cmkey(txtbin, ntxtbin, "File type", "", xxstring);
    if (x == -3) {
        vxxprintf("?This switch requires an argument\n");
        return -9;
    }
    if (x < 0) return x;
    type = x;
    return 0;
}

bool overwritedenied(const std::vector<std::string> &names, const std::string &dest,
                     bool destdir) {
    // Applies only in server mode, when deleting is denied or the user is a guest, since
    // overwriting destroys a file as deleting does.
    if (!inserver || !(srvdenies(en_del) || isguest)) return false;
    for (const auto &n : names) {
        std::string to = dest;
        // Into a directory, each source keeps only its last component: "src/a.txt" copied to "out"
        // is checked as "out/a.txt".
        if (destdir) {
            size_t s = n.rfind('/');
            if (!to.empty() && to.back() != '/') to += '/';
            to += s == std::string::npos ? n : n.substr(s + 1);
        }
        struct stat st {};
        // lstat does not follow links, so a symbolic link counts as existing even when its target
        // is gone.
        if (lstat(to.c_str(), &st) == 0) {
            vxxprintf("?Sorry, overwriting existing files is disabled\n");
            return true;
        }
    }
    return false;
}

// The codes in which are positional: 0 to 3 pick after, before, nafter and nbefore in the order of
// dst below, 4 is smaller, 5 is larger, and anything higher is the exception pattern. given is set
// only on success.
int fselect::read(int which) {
    std::string t;
    int x;
    if (which <= 3) {
        x = swword("File-time", "", t);
        if (x == -3 || (x >= 0 && t.empty())) {
            vxxprintf("?Date-time required\n");
            return -9;
        }
        if (x < 0) return x;
        // The conversion gets a writable copy, so t still holds the text as typed for the error
        // message.
        std::string u = t;
        char *p = u.data();
        const char *d = cmcvtdate(brstrip(p), 1);
        if (!d) {
            vxxprintf("?%s - \"%s\"\n", cmdatemsg ? cmdatemsg : "Invalid date or time", t.c_str());
            return -9;
        }
        std::string *dst[] = {&after, &before, &nafter, &nbefore};
        *dst[which] = d;
    } else if (which <= 5) {
        x = swword("File size in bytes", "0", t);
        if (x < 0 && x != -3) return x;
        if (x == -3 || t.empty()) t = "0";
        // strtoll reports overflow only through errno, so it is cleared first. The end check
        // rejects trailing text: "10k" stops at the k and fails.
        errno = 0;
        char *end = nullptr;
        long long v = std::strtoll(t.c_str(), &end, 10);
        if (errno || !end || *end || v < 0) {
            vxxprintf("?Not a number - \"%s\"\n", t.c_str());
            return -9;
        }
        (which == 4 ? smaller : larger) = v;
    } else {
        x = swword("Pattern", "", t);
        if (x == -3 || (x >= 0 && t.empty())) {
            vxxprintf("?Pattern required\n");
            return -9;
        }
        if (x < 0) return x;
        except = t;
    }
    given = true;
    return 0;
}

void fselect::split(int max) {
    pats.clear();
    if (except.empty()) return;
    // "{a.dat,c.sh}": one braced list with commas between the patterns.  Brace groups
    // ("{{a}{b}}") and a lone pattern go to makelist as before.
    std::string inner = std::string(brstripped(except));
    // The size test confirms that exactly one pair of braces was removed. An inner text that
    // starts with a brace is left to makelist.
    if (inner.size() + 2 == except.size() && except.front() == '{' && !inner.empty() &&
        inner.front() != '{') {
        std::string cur;
        int depth = 0;
        for (size_t i = 0; i < inner.size(); i++) {
            char c = inner[i];
            // An escaped character is copied with its backslash, so "\," does not split the list
            // and the matcher still sees the escape.
            if (c == '\\' && i + 1 < inner.size()) {
                cur += c;
                cur += inner[++i];
                continue;
            }
            if (c == '{') depth++;
            else if (c == '}' && depth > 0) depth--;
            // Only commas outside nested braces separate: "{a.dat,{b,c}.txt}" gives "a.dat" and
            // "{b,c}.txt". Empty items are skipped, and patterns beyond max are dropped.
            if (c == ',' && depth == 0) {
                if (!cur.empty() && static_cast<int>(pats.size()) < max) pats.push_back(cur);
                cur.clear();
                continue;
            }
            cur += c;
        }
        if (!cur.empty() && static_cast<int>(pats.size()) < max) pats.push_back(cur);
        return;
    }
    std::vector<char *> list(max + 1, nullptr);
    int n = makelist(except.c_str(), list.data(), max);
    for (int i = 0; i < n && i < max; i++)
        if (list[i]) pats.emplace_back(list[i]);
    for (char *p : list) std::free(p);
}

// Unset dates are passed as null pointers. The pattern array borrows its strings from pats, so it
// is valid only for this call.
bool fselect::pass(const char *name) const {
    std::vector<char *> ex;
    for (const auto &p : pats) ex.push_back(const_cast<char *>(p.c_str()));
    ex.push_back(nullptr);
    auto s = [](const std::string &d) { return d.empty() ? nullptr : d.c_str(); };
    return fileselect(name, s(after), s(before), s(nafter), s(nbefore), smaller, larger,
                      nobackup, static_cast<int>(pats.size()), ex.data()) != 0;
}

bool fout::open(const std::string &n, const char *mode) {
    // Opening again closes the previous file and clears err, so call finish first if that file's
    // errors matter.
    close();
    name = n;
    err = 0;
    fp = std::fopen(name.c_str(), mode);
    return fp != nullptr;
}

bool fout::close() {
    if (fp) {
        // Buffered data may fail only when it is flushed or closed, so each step is checked; the
        // first error is the one kept.
        if (std::fflush(fp) != 0 && !err) err = errno ? errno : EIO;
        if (std::ferror(fp) && !err) err = EIO;
        if (std::fclose(fp) != 0 && !err) err = errno ? errno : EIO;
    }
    fp = nullptr;
    return err == 0;
}

bool fout::finish() {
    const bool wasfile = fp != nullptr || err != 0;
    if (close() || !wasfile) return true;
    vxxprintf("?Error writing %s: %s\n", name.c_str(), std::strerror(err));
    return false;
}

// vxxprintf stops at a NUL byte, so the bytes go in NUL-free runs.
void fout::put(const char *s, size_t n) {
    // The screen or a pipe: the bytes go in one write, not through the stream's small
    // buffer (a service session's console keeps its own path).
    if (!fp && !inserver) {
        while (n > 0) {
            int k = n > (1u << 30) ? 1 << 30 : static_cast<int>(n);
            if (conxo(k, s) < 0) return;
            s += k;
            n -= static_cast<size_t>(k);
        }
        return;
    }
    // A large piece for a file goes past the stream's buffer in whole writes: the stream
    // would split it at its buffer's size.
    if (fp && n >= (1u << 16)) {
        // The stream's buffered bytes must reach the file before the direct writes, or the output
        // would be out of order.
        if (std::fflush(fp) != 0) {
            if (!err) err = errno ? errno : EIO;
            return;
        }
        const int fd = fileno(fp);
        while (n > 0) {
            ssize_t k = ::write(fd, s, n);
            if (k < 0 && errno == EINTR) continue;
            // A short write just continues with the rest; a write of zero bytes is recorded as
            // ENOSPC, which also keeps the loop from spinning.
            if (k <= 0) {
                if (!err) err = k < 0 ? errno : ENOSPC;
                return;
            }
            s += k;
            n -= static_cast<size_t>(k);
        }
        return;
    }
    while (n > 0) {
        // "ab", NUL, "c" goes out as the run "ab", one NUL byte, then the run "c".
        const char *z = static_cast<const char *>(std::memchr(s, 0, n));
        size_t run = z ? static_cast<size_t>(z - s) : n;
        if (run) {
            if (fp) {
                if (std::fwrite(s, 1, run, fp) != run && !err) err = errno ? errno : EIO;
            } else vxxprintf("%.*s", static_cast<int>(run), s);
        }
        if (!z) break;
        if (fp) {
            if (std::fputc(0, fp) == EOF && !err) err = errno ? errno : EIO;
        } else vxxprintf("%c", 0);
        s += run + 1;
        n -= run + 1;
    }
}

void fout::flush() {
    if (fp) {
        if (std::fflush(fp) != 0 && !err) err = errno ? errno : EIO;
    }
    else std::fflush(stdout);
}

static int screenlines(size_t n) {
    // Rows a line of n bytes is taken to fill: at 80 columns, 79 bytes count as 1 and 200 as 3. An
    // unknown width counts as 1.
    return cmd_cols > 0 ? static_cast<int>(n / static_cast<size_t>(cmd_cols)) + 1 : 1;
}

// Tells whether n more bytes would pass the page limit, without changing lines. With 24 rows the
// limit is 21.
bool pager::due(size_t n) const {
    return on && cmd_rows > 0 && xaskmore && lines + screenlines(n) > cmd_rows - 3;
}

// False means the user declined to go on, so the caller should stop its output.
bool pager::count(size_t n) {
    if (!on || cmd_rows <= 0) return true;
    lines += screenlines(n);
    if (lines > cmd_rows - 3) {
        if (!askmore()) return false;
        lines = 0;
    }
    return true;
}

void refreshsize() {
    // If the query fails or gives a zero size, the previous screen size stays in use.
    if (ttgwsiz() > 0 && tt_rows > 0 && tt_cols > 0) {
        cmd_rows = tt_rows;
        cmd_cols = tt_cols;
    }
}

bool hostsent() { return hostrefused(CM_HOST) != 0; }

bool srvdenies(int perm) {
    if (!inserver) return false;
    // Each permission holds two bits, 1 for a local session that is not an incoming TCP connection
    // and 2 for the rest. A perm of 2 therefore denies the first kind.
    int bit = (local && !tcp_incoming) ? 1 : 2;
    return !(perm & bit);
}

std::vector<std::string> expanded() {
    std::vector<std::string> v;
    std::string buf(ZMAXPATH + 8, '\0');
    while (znext(buf.data()) > 0) v.emplace_back(buf.c_str());
    return v;
}

void sortnames(std::vector<std::string> &v, bool descending) {
    auto cmp = [](const std::string &a, const std::string &b) {
        return filecase ? a < b : strcasecmp(a.c_str(), b.c_str()) < 0;
    };
    // Sorting through reverse iterators puts the smallest name last, giving descending order with
    // the same comparison.
    if (descending) std::sort(v.rbegin(), v.rend(), cmp);
    else std::sort(v.begin(), v.end(), cmp);
}

int contentkind(const char *name) {
    int order = 0;
    int r = scanfile(name, &order, nscanfile);
    // This range test relies on the text codes being contiguous from SCAN_TEXT7 to SCAN_TEXT.
    // Results that are neither text nor binary give -1.
    if (r >= SCAN_TEXT7 && r <= SCAN_TEXT) return 0;
    if (r == SCAN_BINARY) return 1;
    return -1;
}

std::string visname(std::string_view name) {
    std::string s;
    s.reserve(name.size());
    for (char ch : name) {
        // Without the unsigned cast, bytes above 127 could be negative and pass for control
        // characters. Adding 64 turns Esc, 27, into 91, which is "[".
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) {
            s += '^';
            s += static_cast<char>(c == 127 ? '?' : c + 64);
        } else {
            s += ch;
        }
    }
    return s;
}

// Snapshots the globals, so construct it before a command changes any of them; the destructor puts
// them back on every return path.
cmdstate::cmdstate()
    : matchdot(::matchdot), recursive(::recursive), nolinks(::nolinks),
      diractive(::diractive), xaskmore(::xaskmore) {}

cmdstate::~cmdstate() {
    ::matchdot = matchdot;
    ::recursive = recursive;
    ::nolinks = nolinks;
    ::diractive = diractive;
    ::xaskmore = xaskmore;
}
