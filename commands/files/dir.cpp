// DIRECTORY, LS and LDIRECTORY: the local listing, with SET OPTIONS DIRECTORY and SHOW
// OPTIONS DIRECTORY.
//
// Every entry is examined once (lstat through zgetfs) and each directory is read in one
// pass by the expansion.  Lines are at most 4096 bytes before the link target and the
// message are appended.  /RECURSIVE never descends through a symbolic link, so a link
// loop cannot make it run for ever.
#include "commands/files/files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "commands/docmd.h"
#include "commands/files/fileutil.h"
#include "commands/show/showcmd.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/ftype.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "core/keywords.h"
#include "interp/variables.h"

// Lists directory entries with the program's own code, or passes LS to a shell command. dodir
// makes that choice; domydir copies the stored dir_ defaults into a diropts, lets dirvalue change
// it switch by switch, gathers the file specifications and calls listdir. listdir expands them and
// then fills an array, prints bare names or formats one line per entry, sorting the finished lines
// by column. setdiropts runs the same dirvalue on a record filled with -1 and stores just what was
// given, and showdiropts prints the result.
int dir_verb = 1, dir_page = -1, dir_date = -1, dir_sort = 1, dir_skey = 0;
int dir_rvrs = 0, dir_recu = -1, dir_show = -1, dir_mode = -1;
int dir_msg = -1;
// Replaced through makestr, and dirmsglen has to be recomputed after each change. Null means that
// there is no message text.
char *dirmsg = nullptr;
int dirmsglen = 0;

namespace {

enum : int {
    DIR_AFT, DIR_BEF, DIR_NAF, DIR_NBF, DIR_SMA, DIR_LAR, DIR_EXC,   // fselect::read order
    DIR_ALL, DIR_ARR, DIR_ASC, DIR_BUP, DIR_BRF, DIR_DIR, DIR_DOT, DIR_ENG, DIR_FIL, DIR_FLW,
    DIR_HDG, DIR_ISO, DIR_MSG, DIR_NOB, DIR_NOD, DIR_NOF, DIR_NOH, DIR_NOM, DIR_NOP, DIR_NOR,
    DIR_NOS, DIR_NOX, DIR_OUT, DIR_PAG, DIR_REC, DIR_RVS, DIR_SRT, DIR_SUM, DIR_TYP, DIR_VRB,
    DIR_XFM,
};

const keyword_entry dirswtab[] = {
    {"/after", DIR_AFT, KW_ARG},
    {"/all", DIR_ALL, 0},
    {"/array", DIR_ARR, KW_ARG},
    {"/ascending", DIR_ASC, 0},
    {"/backup", DIR_BUP, 0},
    {"/before", DIR_BEF, KW_ARG},
    {"/brief", DIR_BRF, 0},
    {"/descending", DIR_RVS, KW_INVISIBLE},
    {"/directories", DIR_DIR, 0},
    {"/dotfiles", DIR_DOT, 0},
    {"/englishdate", DIR_ENG, 0},
    {"/except", DIR_EXC, KW_ARG},
    {"/files", DIR_FIL, 0},
    {"/followlinks", DIR_FLW, 0},
    {"/heading", DIR_HDG, 0},
    {"/isodate", DIR_ISO, 0},
    {"/larger-than", DIR_LAR, KW_ARG},
    {"/message", DIR_MSG, KW_ARG},
    {"/nobackupfiles", DIR_NOB, 0},
    {"/nodotfiles", DIR_NOD, 0},
    {"/nofollowlinks", DIR_NOF, 0},
    {"/noheading", DIR_NOH, 0},
    {"/nomessage", DIR_NOM, 0},
    {"/nopage", DIR_NOP, 0},
    {"/norecursive", DIR_NOR, 0},
    {"/nosort", DIR_NOS, 0},
    {"/not-after", DIR_NAF, KW_ARG},
    {"/not-before", DIR_NBF, KW_ARG},
    {"/not-since", DIR_NAF, KW_ARG | KW_INVISIBLE},
    {"/noxfermode", DIR_NOX, 0},
    {"/output", DIR_OUT, KW_ARG},
    {"/page", DIR_PAG, 0},
    {"/recursive", DIR_REC, 0},
    {"/reverse", DIR_RVS, 0},
    {"/since", DIR_AFT, KW_ARG | KW_INVISIBLE},
    {"/smaller-than", DIR_SMA, KW_ARG},
    {"/sort", DIR_SRT, KW_ARG},
    {"/summary", DIR_SUM, 0},
    {"/type", DIR_TYP, KW_ARG},
    {"/verbose", DIR_VRB, 0},
    {"/xfermode", DIR_XFM, 0},
};
constexpr int ndirswtab = static_cast<int>(std::size(dirswtab));

// These values end up in o.key and dir_skey, where listdir turns them into the column at which
// lines are compared.
const keyword_entry dirsort[] = {
    {"date", 1, 0},
    {"name", 0, 0},
    {"size", 2, 0},
};
constexpr int ndirsort = static_cast<int>(std::size(dirsort));

const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The working options of one listing.
struct diropts {
    // These are int, not bool, because setdiropts fills them with -1 for a switch that wasn't
    // given. show is 1 for files, 2 for directories and 3 for both. Both creators write diropts
    // o{}, so members without an initializer start at zero.
    int page, verbose, heading, sort, key, descending, msg, dots, mode, backup, recurse, show;
    bool english, summary = false, follow = false;
    std::string array, output, message;
    bool msggiven = false;
    int type = 2;
};

// Resolves unset defaults: paging follows xaskmore, while verbose, backup files and the display of
// both kinds are on. dots alone may stay -1, and domydir then leaves matchdot as it found it.
diropts fromdefaults() {
    diropts o{};
    o.page = dir_page >= 0 ? dir_page : xaskmore;
    o.english = dir_date > 0;
    o.verbose = dir_verb >= 0 ? dir_verb : 1;
    o.heading = dir_head > 0;
    o.sort = dir_sort > 0;
    o.key = dir_skey >= 0 ? dir_skey : 0;
    o.descending = dir_rvrs > 0;
    o.msg = dir_msg > 0;
    o.dots = dir_dots;
    o.mode = dir_mode > 0;
    o.backup = dir_back >= 0 ? dir_back : 1;
    o.recurse = dir_recu > 0;
    o.show = dir_show >= 0 ? dir_show : 3;
    return o;
}

// The array name of /ARRAY: its letter, or 0 after a message.
int arrayletter(const std::string &text) {
    if (text.empty()) {
        vxxprintf("?Array name required\n");
        return 0;
    }
    // The backslash and the ampersand are each optional, so a, &a, \&a and \&a[] all give the
    // letter a. Anything else after the letter, as in &ab, is refused.
    size_t i = 0;
    if (i < text.size() && text[i] == '\\') i++;
    if (i < text.size() && text[i] == '&') i++;
    char c = i < text.size() ? text[i] : 0;
    std::string rest = i < text.size() ? text.substr(i + 1) : "";
    if (!std::isalpha(static_cast<unsigned char>(c)) || !(rest.empty() || rest == "[]")) {
        vxxprintf("?Bad array name - \"%s\"\n", text.c_str());
        return 0;
    }
    return std::tolower(static_cast<unsigned char>(c));
}

std::string fmtdate(const char *d, bool english) {
    // The template supplies zeros for whatever a short or null date lacks. Given 20240309
    // 14:05:07, the result is 2024-03-09 14:05:07, or " 9-Mar-2024 14:05:07" in English form. The
    // fixed widths of 19 and 20 matter to listdir's sort.
    char t[18] = "00000000 00:00:00";
    size_t n = d ? std::strlen(d) : 0;
    if (n > 17) n = 17;
    std::memcpy(t, d, n);
    char buf[64];
    if (english) {
        // A month outside 1 to 12 prints as xxx, which keeps the width.
        int mo = (t[4] - '0') * 10 + (t[5] - '0');
        std::snprintf(buf, sizeof buf, "%2d-%s-%.4s %.2s:%.2s:%.2s",
                      (t[6] - '0') * 10 + (t[7] - '0'), (mo >= 1 && mo <= 12) ? months[mo - 1] : "xxx",
                      t, t + 9, t + 12, t + 15);
    } else {
        std::snprintf(buf, sizeof buf, "%.4s-%.2s-%.2s %.8s", t, t + 4, t + 6, t + 9);
    }
    return buf;
}

const char *modesuffix(const char *name) {
    int order = 0;
    switch (scanfile(name, &order, nscanfile)) {
    case SCAN_TEXT7: return " (T)(7BIT)";
    case SCAN_TEXT8: return " (T)(8BIT)";
    case SCAN_UTF8: return " (T)(UTF8)";
    case SCAN_UCS2: return order ? " (T)(UCS2LE)" : " (T)(UCS2BE)";
    case SCAN_TEXT: return " (T)";
    case SCAN_BINARY: return " (B)";
    // For any other scan result, the session's binary setting picks the label.
    default: return binary ? " (B)" : " (T)";
    }
}

// Reads the value of a DIRECTORY switch that takes one into o (or sel): 0, -9 or the
// parser's code.  `setting`: for SET OPTIONS.
int dirvalue(int v, diropts &o, fselect &sel) {
    std::string t;
    int x;
    switch (v) {
    case DIR_AFT: case DIR_BEF: case DIR_NAF: case DIR_NBF: case DIR_SMA: case DIR_LAR:
    case DIR_EXC:
        return sel.read(v);
    case DIR_ARR:
        x = swword("Array name (a single letter will do)", "", t);
        // A missing value is let past here so that arrayletter can give its own message for it.
        if (x < 0 && x != -3) return x;
        if (!arrayletter(t)) return -9;
        o.array = t;
        return 0;
    case DIR_MSG: {
        char *s = nullptr;
        x = cmfld("Message to append to each line", "", &s, xxstring);
        // A missing value is allowed and means an empty message, which in SET clears the stored
        // text.
        if (x < 0 && x != -3) return x;
        std::string m = (x >= 0 && s) ? s : "";
        char *p = m.data();
        o.message = brstrip(p);
        o.msggiven = true;
        o.msg = 1;
        return 0;
    }
    case DIR_OUT: {
        char *s = nullptr;
        x = cmofi("File for directory listing", "", &s, xxstring);
        if (x < 0) return x;
        o.output = s ? s : "";
        if (o.output.size() > 4096) o.output.resize(4096);
        return 0;
    }
    case DIR_SRT:
        x = cmkey(dirsort, ndirsort, "Sort key", "", xxstring);
        if (x == -3) {
            vxxprintf("?This switch requires an argument\n");
            return -9;
        }
        if (x < 0) return x;
        o.key = x;
        o.sort = 1;
        return 0;
    case DIR_TYP:
        if ((x = swtype(o.type)) < 0) return x;
        if (o.type != 2) sel.given = true;
        return 0;
    default: break;
    }
    switch (v) {
    case DIR_ALL: o.show = 3; break;
    case DIR_DIR: o.show = 2; break;
    case DIR_FIL: o.show = 1; break;
    case DIR_ASC: o.descending = 0; break;
    case DIR_RVS: o.descending = 1; break;
    case DIR_BUP: o.backup = 1; sel.given = true; break;
    // The listing loops call sel.pass only when given is set, so the switch has to raise that flag
    // for the exclusion to be looked at.
    case DIR_NOB: o.backup = 0; sel.given = true; break;
    case DIR_BRF: o.verbose = 0; break;
    case DIR_VRB: o.verbose = 1; break;
    case DIR_DOT: o.dots = 1; break;
    case DIR_NOD: o.dots = 0; break;
    case DIR_ENG: o.english = true; break;
    case DIR_ISO: o.english = false; break;
    case DIR_FLW: o.follow = true; break;
    case DIR_NOF: o.follow = false; break;
    case DIR_HDG: o.heading = 1; break;
    case DIR_NOH: o.heading = 0; break;
    case DIR_NOM: o.msg = 0; break;
    case DIR_PAG: o.page = 1; break;
    case DIR_NOP: o.page = 0; break;
    case DIR_REC: o.recurse = 1; break;
    case DIR_NOR: o.recurse = 0; break;
    case DIR_NOS: o.sort = 0; break;
    case DIR_SUM: o.summary = true; break;
    case DIR_XFM: o.mode = 1; break;
    case DIR_NOX: o.mode = 0; break;
    default: break;
    }
    return 0;
}

// The directory listing proper, once the command is parsed.
// `braced`: the names as the command was given them, the whole list in braces.
int listdir(diropts &o, fselect &sel, const std::string &spec, const std::string &braced,
            fout &out) {
    // Paging and visname apply to the screen alone; an output file receives the names unchanged.
    const bool toscreen = out.fp == nullptr;
    const int show = o.show;
    int opts = show == 2 ? ZX_DIRONLY : show == 1 ? ZX_FILONLY : 0;
    if (matchdot) opts |= ZX_MATCHDOT;
    if (recursive) opts |= ZX_RECURSE;
    if (!o.follow) opts |= ZX_NOLINKS;
    std::string pattern = spec;
    // A lone directory lists what it holds.
    if (!iswild(pattern.c_str()) && pattern.find(',') == std::string::npos &&
        isdir(pattern.c_str()) && !(show == 2 && !recursive))
        pattern = (pattern.back() == '/' ? pattern : pattern + "/") + "*";
    int n = nzxpand(pattern.c_str(), opts);

    if (!o.array.empty()) {
        int letter = arrayletter(o.array);
        // The array is sized by the expansion before filtering, so it may be larger than the
        // number of names stored. It is declared even when nothing matched, with size 0.
        int idx = dclarray(letter, n > 0 ? n : 0);
        if (idx < 0) {
            vxxprintf("?Array declaration failure\n");
            return -9;
        }
        if (n < 1) return 0;
        long long count = 0;
        for (const auto &name : expanded()) {
            if (sel.given && !sel.pass(name.c_str())) continue;
            long z = zgetfs(name.c_str());
            bool isd = z == -2 || (zgfs_dir && !zgfs_link);
            if ((isd && show == 1) || (!isd && show == 2)) continue;
            if (++count <= a_dim[idx]) makestr(&a_ptr[idx][count], name.c_str());
        }
        // Element 0 holds the number of selected names; the names start at element 1.
        makestr(&a_ptr[idx][0], std::to_string(count).c_str());
        return 1;
    }
    if (n <= 0) {
        // A negative n means too many matches, and 0 means none.
        if (vxrooterr) vxxprintf("?Off limits: %s\n", spec.c_str());
        else vxxprintf("?%s %s match - \"%s\"\n", n < 0 ? "Too many" : "No",
                       show == 2 ? "directories" : "files", braced.c_str());
        return -9;
    }
    // A message given on the command replaces the stored text as well, so dirmsg still holds it
    // after this listing; dir_msg is not touched.
    if (o.msggiven && o.msg) {
        makestr(&dirmsg, o.message.c_str());
        dirmsglen = dirmsg ? static_cast<int>(std::strlen(dirmsg)) : 0;
    }
    pager pg;
    pg.on = toscreen && o.page;
    if (o.heading) {
        char full[ZMAXPATH + 8];
        fnfp_info *fi = zfnqfp(spec.c_str(), sizeof full, full);
        std::string where = fi ? full : spec;
        out.put("\nDirectory of " + (toscreen ? visname(where) : where) + "\n\n");
        // The heading takes three lines: a blank one, the text and another blank one.
        pg.lines = 3;
    }
    xaskmore = pg.on ? 1 : 0;
    if (!o.verbose) {
        int shown = 0;
        if (!toscreen) {
            for (const auto &name : expanded()) {
                if (sel.given && !sel.pass(name.c_str())) continue;
                out.put(name + "\n");
            }
            shown = 1;
        } else {
            zxrewind();
            shown = filhelp(n, "", "", 1);
            if (shown < 0) return shown;
        }
        if (shown > 0 && o.heading) {
            char b[40];
            std::snprintf(b, sizeof b, "Files: %d\n\n", n);
            out.put(b);
        }
        return 1;
    }
    // Sorting has to collect all lines before the first is written. Without it each line goes out
    // as soon as it is made. A summary prints no entry lines, so it needs no sort.
    const bool sorting = o.sort && !o.summary;
    std::vector<std::string> lines;
    if (sorting) lines.reserve(static_cast<size_t>(n));
    long long ndirs = 0, nfiles = 0, nbytes = 0;
    int datelen = o.english ? 20 : 19;
    const char *msgtext = (o.msg && dirmsg) ? dirmsg : nullptr;
    const auto names = expanded();
    for (size_t i = 0; i < names.size(); i++) {
        const char *name = names[i].c_str();
        if (sel.given && !sel.pass(name)) continue;
        if (o.type != 2) {
            int k = contentkind(name);
            // A negative kind keeps the entry, as it can't be shown to be the wrong type.
            if (k >= 0 && k != o.type) continue;
        }
        long z = zgetfs(name);
        // zgetfs leaves its findings in the globals zgfs_link, zgfs_dir and linkname, so they must
        // be used before another entry is examined.
        bool islink = zgfs_link != 0;
        // A link to a directory counts as a file here, both in the totals and for /FILES and
        // /DIRECTORIES.
        bool isd = !islink && (z == -2 || zgfs_dir);
        if ((isd && show == 1) || (!isd && show == 2)) continue;
        if (isd) ndirs++;
        else {
            nfiles++;
            if (z > 0) nbytes += z;
        }
        if (o.summary) continue;
        std::string target = islink ? linkname : "";
        std::string date = fmtdate(zfcdat(name), o.english);
        const char *perm = ziperm(name);
        if (!perm || !*perm) perm = "----------";
        char buf[4200];
        std::string shown = toscreen ? visname(names[i]) : names[i];
        if (isd)
            std::snprintf(buf, sizeof buf, "%10s%-10s  %s  %s", perm, "<DIR>", date.c_str(),
                          shown.c_str());
        else
            std::snprintf(buf, sizeof buf, "%10s%10lld  %s  %s", perm,
                          static_cast<long long>(z < 0 ? 0 : z), date.c_str(), shown.c_str());
        std::string l = buf;
        if (islink) {
            std::string t = " -> " + (toscreen ? visname(target) : target);
            // The target is added whole or not at all, so a long one isn't cut into a misleading
            // name.
            if (l.size() + t.size() <= 4096) l += t;
        } else if (o.mode) {
            l += modesuffix(name);
        }
        if (msgtext && l.size() + 1 + std::strlen(msgtext) <= 4096) {
            l += ' ';
            l += msgtext;
        }
        if (sorting) {
            lines.push_back(std::move(l));
            continue;
        }
        l += '\n';
        out.put(l);
        // The pager is asked only if more names or the totals may follow, so a listing doesn't end
        // on a needless prompt. The size passed leaves out the newline. Stopping here skips the
        // totals.
        if ((i + 1 < names.size() || o.heading) && !pg.count(l.size() - 1)) return 0;
    }
    if (sorting) {
        // Offsets into the formatted line: permissions fill 0 to 9, the size 10 to 19, and the
        // date starts at 22. The name follows the date and two spaces, at 43 for ISO dates and 44
        // for English ones. Any change to the line formats above must be matched here.
        size_t col = o.key == 0 ? static_cast<size_t>(datelen + 24) : o.key == 1 ? 22 : 10;
        const bool cs = filecase != 0;
        auto key = [col](const std::string &s) {
            // The offset is capped at the line's length, since substr throws when it starts beyond
            // the end.
            return std::string_view(s).substr(std::min(col, s.size()));
        };
        auto less = [&](const std::string &a, const std::string &b) {
            std::string_view x = key(a), y = key(b);
            // The key runs to the end of the line, so equal sizes are ordered by date and then by
            // name. Only the common length is compared without regard to case.
            int c = cs ? x.compare(y) : strncasecmp(x.data(), y.data(), std::min(x.size(), y.size()));
            if (!cs && c == 0) c = x.size() < y.size() ? -1 : x.size() > y.size();
            // Both directions use a strict comparison, so equal keys give false either way, as
            // std::sort requires. Negating the result for descending order would break that.
            return o.descending ? c > 0 : c < 0;
        };
        std::sort(lines.begin(), lines.end(), less);
        for (size_t i = 0; i < lines.size(); i++) {
            std::string l = lines[i] + "\n";
            out.put(l);
            if ((i + 1 < lines.size() || o.heading) && !pg.count(l.size() - 1)) return 0;
        }
    }
    if (o.heading || o.summary) {
        char b[200];
        std::snprintf(b, sizeof b, "\n%lld director%s, %lld file%s, %lld byte%s", ndirs,
                      ndirs == 1 ? "y" : "ies", nfiles, nfiles == 1 ? "" : "s", nbytes,
                      nbytes == 1 ? "" : "s");
        std::string s = b;
        double m = static_cast<double>(nbytes) / 1000000.0;
        // Units are decimal: 2500000 bytes add (2.50MB) and 1500000000 add (1.50GB), while totals
        // under 10000 bytes add nothing. b can be reused because s already holds its text.
        if (m > 1000) std::snprintf(b, sizeof b, " (%0.2fGB)", m / 1000.0), s += b;
        else if (m >= 0.01) std::snprintf(b, sizeof b, " (%0.2fMB)", m), s += b;
        s += "\n\n";
        out.put(s);
    }
    return 1;
}

int domydir(int cx) {
    cmdstate saved;
    diropts o = fromdefaults();
    fselect sel;
    // matchdot and recursive are set before parsing starts, and listdir later builds its expansion
    // options from them.
    if (o.dots >= 0) matchdot = o.dots;
    recursive = o.recurse;
    nolinks = 2;
    diractive = 1;
    refreshsize();

    std::vector<std::string> specs;
    fdb sw, fi, fl;
    // The file description depends on o.show and o.follow, so it is rebuilt after each switch that
    // directly sets one of them.
    auto describe = [&]() {
        int bits = (o.show == 1 ? 0 : 1) | (o.follow ? 0 : 2);
        cmfdbi(&sw, FDB_KEYWORD, "Enter or Return to confirm the command, or\n file specification, or switch",
               "", "", ndirswtab, 4, xxstring, dirswtab, &fi);
        cmfdbi(&fi, FDB_INFILE, "File specification", "*", "", bits, o.show == 2 ? 1 : 0,
               xxstring, nullptr, &fl);
        cmfdbi(&fl, FDB_FIELD, "File specification", "*", "", 0, 0, xxstring, nullptr, nullptr);
    };
    describe();
    for (;;) {
        int x = cmfdb(&sw);
        if (x < 0) return x;
        if (cmresult.fcode != FDB_KEYWORD) {
            specs.emplace_back(cmresult.text ? cmresult.text : "*");
            break;
        }
        const int v = cmresult.nresult;
        if ((x = swvalue(cmresult.kwflags)) < 0) return x;
        if ((x = dirvalue(v, o, sel)) < 0) return x;
        if (v == DIR_DOT || v == DIR_NOD) matchdot = o.dots;
        if (v == DIR_REC || v == DIR_NOR) recursive = o.recurse;
        // A size limit narrows the listing to files; a later /ALL or /DIRECTORIES changes that
        // again.
        if (v == DIR_LAR || v == DIR_SMA) o.show = 1;
        if (v == DIR_DIR || v == DIR_FIL || v == DIR_ALL || v == DIR_FLW || v == DIR_NOF)
            describe();
    }
    for (;;) {
        char *s = nullptr;
        int x = cmfld("Another filespec or Enter", "", &s, xxstring);
        if (x == -3) break;
        if (x < 0) return x;
        if (!s || !*s) break;
        specs.emplace_back(s);
    }
    int x = cmcfm();
    if (x < 0) return x;
    if (!o.output.empty() && (cx == XXDIRECTORY || cx == XXLDIRECTORY) && hostsent()) {
        success = 0;
        return 0;
    }
    if (!o.backup) sel.nobackup = true;
    sel.split(16);
    // Several names are joined into one braced list, so *.c and *.h become {*.c,*.h}. A single
    // name is used without braces, which lets listdir recognise a lone directory; the braced form
    // then serves only its message.
    std::string braced = "{";
    for (size_t i = 0; i < specs.size(); i++) braced += (i ? "," : "") + specs[i];
    braced += "}";
    const std::string spec = specs.size() == 1 ? specs[0] : braced;
    fout out;
    // Opened only after the line is confirmed, so a parse error doesn't touch the output file.
    if (!o.output.empty() && !out.open(o.output)) {
        vxxprintf("?Can't open output file %s: %s\n", o.output.c_str(), vx_errstr());
        return -9;
    }
    if (!o.array.empty()) o.heading = 0;
    x = listdir(o, sel, spec, braced, out);
    // finish runs even when listdir failed, and its own failure overrides listdir's result.
    if (!out.finish()) {
        success = 0;
        return -9;
    }
    // A result of 0, from a stop at the pager or an empty array, leaves success as it was.
    if (x > 0) success = 1;
    return x;
}

}  // namespace

int dodir(int cx) {
    // LS needs a shell, so when nopush forbids one it falls back to the built-in listing.
    if (nopush || cx != XXLS) return domydir(cx);
    char *s = nullptr;
    int x = cmtxt("Arguments for ls", "", &s, xxstring);
    if (x < 0) return x;
    std::string args = s ? s : "";
    if (hostsent()) {
        success = 0;
        return 0;
    }
    // VX_DIR replaces the whole default command, options included; the user's arguments are added
    // after a space.
    const char *env = std::getenv("VX_DIR");
    std::string cmd = std::string(env ? env : "ls -l ") + " " + args;
    conres();
    x = zshcmd(cmd.c_str());
    // Paired with conres above: it runs whatever zshcmd returned, so no return may come between
    // them.
    concb(static_cast<char>(escape));
    success = x > 0;
    return success;
}

int setdiropts() {
    diropts o{};
    // -1 means not given on this line, and the put calls below skip it.
    o.page = o.verbose = o.heading = o.sort = o.key = o.descending = o.msg = o.dots = o.mode =
        o.backup = o.recurse = o.show = -1;
    // Kept apart from o.english, which is a bool and can't express not given.
    int date = -1;
    fselect sel;
    for (;;) {
        int x = cmswi(dirswtab, ndirswtab, "Switch", "", xxstring);
        if (x == -3) break;
        if (x < 0) return x;
        const int v = x;
        switch (v) {
        case DIR_AFT: case DIR_BEF: case DIR_NAF: case DIR_NBF: case DIR_SMA: case DIR_LAR:
        case DIR_EXC: case DIR_ARR: case DIR_OUT: case DIR_SUM: case DIR_TYP: case DIR_FLW:
        case DIR_NOF:
            // Refused before any value is read, so these switches never reach dirvalue from here.
            vxxprintf("?This option can not be set\n");
            return -9;
        default: break;
        }
        if ((x = swvalue(swflags(dirswtab, ndirswtab, v))) < 0) return x;
        if ((x = dirvalue(v, o, sel)) < 0) return x;
        if (v == DIR_ENG || v == DIR_ISO) date = v == DIR_ENG;
    }
    int x = cmcfm();
    if (x < 0) return x;
    auto put = [](int &g, int v) { if (v >= 0) g = v; };
    put(dir_verb, o.verbose);
    put(dir_page, o.page);
    put(dir_date, date);
    put(dir_head, o.heading);
    put(dir_sort, o.sort);
    // The key is stored only together with sorting, so /SORT:SIZE followed by /NOSORT leaves the
    // old key in place.
    if (o.sort > 0) put(dir_skey, o.key);
    put(dir_rvrs, o.descending);
    put(dir_recu, o.recurse);
    put(dir_dots, o.dots);
    put(dir_show, o.show);
    put(dir_mode, o.mode);
    put(dir_back, o.backup);
    put(dir_msg, o.msg);
    if (o.msggiven) {
        // An empty message is stored as null. /NOMESSAGE only clears dir_msg and leaves the text
        // alone.
        makestr(&dirmsg, o.message.empty() ? nullptr : o.message.c_str());
        dirmsglen = dirmsg ? static_cast<int>(std::strlen(dirmsg)) : 0;
    }
    success = 1;
    return 1;
}

void showdiropts(int *lines) {
    prtopt(lines, "DIRECTORY");
    // An unset value shows as /ALL, which is how fromdefaults treats it.
    prtopt(lines, dir_show == 1 ? "/FILES" : dir_show == 2 ? "/DIRECTORIES" : "/ALL");
    auto pair = [lines](int v, const char *on, const char *off) {
        if (v != -1) prtopt(lines, v ? on : off);
    };
    pair(dir_verb, "/VERBOSE", "/BRIEF");
    pair(dir_page, "/PAGE", "/NOPAGE");
    pair(dir_date, "/ENGLISHDATE", "/ISODATE");
    pair(dir_dots, "/DOTFILES", "/NODOTFILES");
    pair(dir_back, "/BACKUP", "/NOBACKUP");
    pair(dir_head, "/HEADING", "/NOHEADING");
    pair(dir_recu, "/RECURSIVE", "/NORECURSIVE");
    pair(dir_mode, "/XFERMODE", "/NOXFERMODE");
    if (dir_sort == 0) prtopt(lines, "/NOSORT ");
    else if (dir_sort > 0)
        prtopt(lines, dir_skey == 1 ? "/SORT:DATE" : dir_skey == 2 ? "/SORT:SIZE" : "/SORT:NAME");
    prtopt(lines, dir_rvrs > 0 ? "/REVERSE" : "/ASCENDING");
    // A message needs both the flag and a text; otherwise none is shown.
    if (dir_msg > 0 && dirmsg) prtopt(lines, ("/MESSAGE:{" + std::string(dirmsg) + "}").c_str());
    else prtopt(lines, "/NOMESSAGE");
    prtopt(lines, "");
}
