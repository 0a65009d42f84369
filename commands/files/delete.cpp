// DELETE, PURGE, the backup-name parser and their SET and SHOW OPTIONS.
//
// Symbolic links are removed as links; /RECURSIVE and /TREE never descend through one.
// A parse error returns before anything is deleted; a failure on one file is counted and
// the rest go on.
#include "commands/files/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "commands/docmd.h"
#include "commands/files/fileutil.h"
#include "commands/show/showcmd.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "core/keywords.h"
#include "interp/queries.h"

// Parses and runs the two deleting commands and keeps their session defaults in the del_ and pu_
// integers, where -1 stands for not set. Each command loads its defaults into locals, lets
// switches override them from left to right, and confirms the line before it expands the pattern.
// The names are then sorted, filtered through an fselect and removed one at a time, with optional
// listing lines and totals. The SET routines store their values only after confirmation, and the
// SHOW routines print them. bkupnum supplies the numbers by which PURGE groups backups.
int del_lis = 0, del_dot = 0, del_hdg = 0, del_ask = 0;
// pu_page starts at -1, which lets PURGE follow xaskmore. A pu_keep of 0 means that no backup is
// held back.
int pu_keep = 0, pu_list = 0, pu_dot = 0, pu_ask = 0, pu_hdg = 0, pu_page = -1;

namespace {

// The date, size and /EXCEPT switches come first, in fselect::read's order.
enum : int {
    DEL_AFT, DEL_BEF, DEL_NAF, DEL_NBF, DEL_SMA, DEL_LAR, DEL_EXC,
    DEL_ASK, DEL_DIR, DEL_DOT, DEL_HDG, DEL_LIS, DEL_NAS, DEL_NOD, DEL_NOH, DEL_NOL, DEL_NOP,
    DEL_PAG, DEL_QUI, DEL_REC, DEL_SIM, DEL_SUM, DEL_TRE, DEL_TYP,
    PU_DEL, PU_KEE, PU_NDL,
};

// Entries are in alphabetical order. Several words share a code, as /log and /verbose do with
// /list, so the switch statements need one case for each meaning. /quiet has its own code because
// DELETE does more for it than drop the listing.
const keyword_entry deltab[] = {
    {"/after", DEL_AFT, KW_ARG},
    {"/all", DEL_TRE, KW_INVISIBLE},
    {"/ask", DEL_ASK, 0},
    {"/before", DEL_BEF, KW_ARG},
    {"/directories", DEL_DIR, 0},
    {"/dotfiles", DEL_DOT, 0},
    {"/except", DEL_EXC, KW_ARG},
    {"/heading", DEL_HDG, 0},
    {"/l", DEL_LIS, KW_INVISIBLE | KW_ABBREV},
    {"/larger-than", DEL_LAR, KW_ARG},
    {"/list", DEL_LIS, 0},
    {"/log", DEL_LIS, KW_INVISIBLE},
    {"/noask", DEL_NAS, 0},
    {"/nodotfiles", DEL_NOD, 0},
    {"/noheading", DEL_NOH, 0},
    {"/nol", DEL_NOL, KW_INVISIBLE | KW_ABBREV},
    {"/nolist", DEL_NOL, 0},
    {"/nolog", DEL_NOL, KW_INVISIBLE},
    {"/nopage", DEL_NOP, 0},
    {"/not-after", DEL_NAF, KW_ARG},
    {"/not-before", DEL_NBF, KW_ARG},
    {"/not-since", DEL_NAF, KW_ARG | KW_INVISIBLE},
    {"/page", DEL_PAG, 0},
    {"/quiet", DEL_QUI, KW_INVISIBLE},
    {"/recursive", DEL_REC, 0},
    {"/simulate", DEL_SIM, 0},
    {"/since", DEL_AFT, KW_ARG | KW_INVISIBLE},
    {"/smaller-than", DEL_SMA, KW_ARG},
    {"/summary", DEL_SUM, 0},
    {"/tree", DEL_TRE, 0},
    {"/type", DEL_TYP, KW_ARG},
    {"/verbose", DEL_LIS, KW_INVISIBLE},
};
constexpr int ndeltab = static_cast<int>(std::size(deltab));

const keyword_entry purgtab[] = {
    {"/after", DEL_AFT, KW_ARG},
    {"/ask", DEL_ASK, 0},
    {"/before", DEL_BEF, KW_ARG},
    {"/delete", PU_DEL, KW_INVISIBLE},
    {"/dotfiles", DEL_DOT, 0},
    {"/except", DEL_EXC, KW_ARG},
    {"/heading", DEL_HDG, 0},
    {"/keep", PU_KEE, KW_ARG},
    {"/larger-than", DEL_LAR, KW_ARG},
    {"/list", DEL_LIS, 0},
    {"/log", DEL_LIS, KW_INVISIBLE},
    {"/noask", DEL_NAS, 0},
    {"/nodelete", PU_NDL, KW_INVISIBLE},
    {"/nodotfiles", DEL_NOD, 0},
    {"/noheading", DEL_NOH, 0},
    {"/nol", DEL_NOL, KW_INVISIBLE | KW_ABBREV},
    {"/nolist", DEL_NOL, 0},
    {"/nolog", DEL_NOL, KW_INVISIBLE},
    {"/nopage", DEL_NOP, 0},
    {"/not-after", DEL_NAF, KW_ARG},
    {"/not-before", DEL_NBF, KW_ARG},
    {"/not-since", DEL_NAF, KW_ARG | KW_INVISIBLE},
    {"/page", DEL_PAG, 0},
    {"/quiet", DEL_NOL, KW_INVISIBLE},
    {"/recursive", DEL_REC, 0},
    {"/simulate", DEL_SIM, 0},
    {"/since", DEL_AFT, KW_ARG | KW_INVISIBLE},
    {"/smaller-than", DEL_SMA, KW_ARG},
    {"/verbose", DEL_LIS, KW_INVISIBLE},
};
constexpr int npurgtab = static_cast<int>(std::size(purgtab));

constexpr int MAXKEEP = 32;

bool islinkname(const char *name) {
    // lstat examines the name itself, so a link whose target is gone still counts as a link. A
    // name that can't be examined gives false.
    struct stat st {};
    return lstat(name, &st) == 0 && S_ISLNK(st.st_mode);
}

bool isrealdir(const char *name) {
    struct stat st {};
    return lstat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

// "/keep" value: 0 and n, or -9 / the parser's code.
int readkeep(int &n) {
    // An omitted value becomes 1. n is filled in before the range check, so after -9 it may hold
    // the rejected number; the callers return without using it.
    int x = cmnum("How many backup files to keep", "1", 10, &n, xxstring);
    if (x < 0) return x;
    if (n < 0 || n > MAXKEEP) {
        vxxprintf("?Please specify a number between 0 and %d\n", MAXKEEP);
        return -9;
    }
    return 0;
}

// Asks about one file: 1 delete, 0 skip, 2 quit, 3 go.
int askfile(const std::string &name, int type) {
    std::string q = " Delete " + name + "? ";
    int r = getyesno(q.c_str(), type);
    // A negative reply becomes quit, so a broken-off prompt can't lead to a deletion.
    return r < 0 ? 2 : r;
}

}  // namespace

int bkupnum(const char *name, int *baselen) {
    if (baselen) *baselen = 0;
    if (!name) return -1;
    const int n = static_cast<int>(std::strlen(name));
    if (n <= 4 || name[n - 1] != '~') return -1;
    int i = n - 2;
    long long v = 0, mult = 1;
    int digits = 0;
    // The number is read from right to left, with mult as the place value. For foo.~12~ the 2 adds
    // 2, the 1 adds 10, and i stops at 4 on the inner tilde. The dot is at 3, so the base length
    // is 3 and the result is 12.
    while (i >= 0 && name[i] >= '0' && name[i] <= '9') {
        // Only nine digits are added up, so v is at most 999999999 and fits an int. Longer runs
        // are still counted, and refused below.
        if (digits < 9) v += (name[i] - '0') * mult;
        mult = digits < 9 ? mult * 10 : mult;
        digits++;
        i--;
    }
    // The order matters: i is known to be at least 1 before name[i - 1] is read. The last test
    // refuses a name that starts with the dot, as .~12~ does, because its base would be empty.
    if (digits == 0 || i < 1 || name[i] != '~' || name[i - 1] != '.' || i - 1 == 0) return -1;
    if (digits > 9) return -1;   // no number this large is ever written
    if (baselen) *baselen = i - 1;
    return static_cast<int>(v);
}

int dodel(int) {
    int list = del_lis > 0, heading = del_hdg > 0, ask = del_ask > 0;
    cmdstate saved;
    if (del_dot >= 0) matchdot = del_dot;
    diractive = 1;
    nolinks = 2;
    fselect sel;
    bool dirs = false, simulate = false, summary = false, quietsw = false, tree = false;
    int type = 2;
    fdb sw, fi, fl;
    // The descriptions are chained: switch, existing file, then plain text. The default name and
    // the directory bit depend on tree and dirs, so a switch that changes either must call this
    // again before the next parse.
    auto describe = [&]() {
        cmfdbi(&sw, FDB_KEYWORD, "File specification;\n or switch", "", "", ndeltab, 4, xxstring,
               deltab, &fi);
        cmfdbi(&fi, FDB_INFILE, "File(s) to delete", tree ? "*" : "", "", (dirs ? 1 : 0) | 2, 0,
               xxstring, nullptr, &fl);
        cmfdbi(&fl, FDB_FIELD, "", tree ? "*" : "", "", 0, 0, xxstring, nullptr, nullptr);
    };
    describe();
    std::string spec;
    bool viatext = false;
    for (;;) {
        int x = cmfdb(&sw);
        if (x == -3 && !tree) {
            vxxprintf("?A file specification is required\n");
            return -9;
        }
        if (x < 0) {
            if (x == -6 || x == -2) {
                vxxprintf("?Does not match switch or filename: \"%s\"\n", atmbuf);
                return -9;
            }
            return x;
        }
        // A name ends the switches. viatext records that it came through the fallback field and
        // still has to be checked.
        if (cmresult.fcode != FDB_KEYWORD) {
            spec = cmresult.text ? cmresult.text : "";
            viatext = cmresult.fcode == FDB_FIELD;
            break;
        }
        const int v = cmresult.nresult;
        if ((x = swvalue(cmresult.kwflags)) < 0) return x;
        switch (v) {
        case DEL_AFT: case DEL_BEF: case DEL_NAF: case DEL_NBF: case DEL_SMA: case DEL_LAR:
        case DEL_EXC:
            if ((x = sel.read(v)) < 0) return x;
            break;
        case DEL_ASK: ask = 1; break;
        case DEL_NAS: ask = 0; break;
        case DEL_DIR: dirs = true; describe(); break;
        case DEL_DOT: matchdot = 1; break;
        case DEL_NOD: matchdot = 0; break;
        case DEL_HDG: heading = 1; break;
        case DEL_NOH: heading = 0; break;
        case DEL_LIS: list = 1; break;
        case DEL_NOL: list = 0; break;
        // Besides dropping the listing, /QUIET silences the complaint about a name that the file
        // parse did not accept.
        case DEL_QUI: list = 0; quietsw = true; break;
        case DEL_PAG:
        case DEL_NOP:
            vxxprintf("?Not implemented yet - \"%s\"\n", atmbuf);
            return -9;
        case DEL_REC: recursive = 1; break;
        case DEL_SIM: simulate = true; break;
        case DEL_SUM: summary = true; heading = 1; list = 0; break;
        case DEL_TRE:
            // /TREE stands for /DIRECTORIES, /DOTFILES and /RECURSIVE together. Resetting sel
            // drops the selections given before it, while those given after it still apply, so the
            // order of switches matters here.
            tree = dirs = true;
            matchdot = 1;
            recursive = 1;
            sel = fselect{};
            describe();
            break;
        case DEL_TYP:
            if ((x = swtype(type)) < 0) return x;
            break;
        default: break;
        }
    }
    if (viatext) {
        if (quietsw) {
            int x = cmcfm();
            if (x < 0) return x;
            return success = 0;
        }
        if (spec.empty()) {
            vxxprintf("?A file specification is required\n");
            return -9;
        }
        // zchki gives -1 for nothing there and -2 for something that isn't a regular file. A link
        // is let through in both cases, since the link itself is removed and its target doesn't
        // matter.
        long z = zchki(spec.c_str());
        if (iswild(spec.c_str())) {
            // This expansion only finds out whether anything matches; the list to delete is built
            // later with the full options.
            if (nzxpand(spec.c_str(), 0) < 1) {
                vxxprintf("?No files match: %s\n", spec.c_str());
                return -9;
            }
        } else if (z == -1 && !islinkname(spec.c_str())) {
            vxxprintf("?File not found: %s\n", spec.c_str());
            return -9;
        } else if (z == -2 && !dirs && !islinkname(spec.c_str())) {
            vxxprintf("?Not a regular file: %s\n", spec.c_str());
            return -9;
        }
    }
    if (spec.size() > 4096) spec.resize(4096);
    const bool specdir = dirs && isrealdir(spec.c_str());
    int x = cmcfm();
    if (x < 0) return x;
    if (inserver && isguest) {
        vxxprintf("?Sorry, DELETE unavailable to guests\n");
        return -9;
    }
    sel.split(8);
    refreshsize();
    pager pg;
    pg.on = true;
    if (heading && !summary) {
        vxxprintf("Deleting %s...%s\n", visname(spec).c_str(), simulate ? " (SIMULATION)" : "");
        // Counts the heading and the blank line printed after the expansion.
        pg.lines = 2;
    }
    // The expansion, walked without following links; a lone directory with /RECURSIVE
    // stands for its contents, then itself.
    int opts = (matchdot ? ZX_MATCHDOT : 0) | ZX_NOLINKS | (dirs ? 0 : ZX_FILONLY);
    std::string pattern = spec;
    if (specdir && recursive) pattern = (spec.back() == '/' ? spec : spec + "/") + "*";
    if (recursive) opts |= ZX_RECURSE;
    int n = nzxpand(pattern.c_str(), opts);
    // An empty directory has no matches but is still to be removed itself, so specdir lets the run
    // go on.
    if (n <= 0 && !specdir) {
        if (list) {
            if (errno) vxxprintf("?%s: %s\n", vx_errstr(), spec.c_str());
            else vxxprintf("?Can't delete: %s\n", spec.c_str());
        }
        success = 0;
        return 0;
    }
    auto names = expanded();
    sortnames(names, dirs);
    // Appended after the sort, because a directory can be removed only once it is empty.
    if (specdir && recursive) names.push_back(spec);
    success = 1;
    nolinks = 0;   // a link is selected by its name like any file, and removed as a link
    if (heading && !summary) vxxprintf("\n");
    long long count = 0, bytes = 0, failed = 0;
    int listed = 0;
    bool goall = false;
    for (const auto &nm : names) {
        const char *name = nm.c_str();
        if (sel.given && !sel.pass(name)) continue;
        bool link = islinkname(name);
        bool isd = !link && isrealdir(name);
        if (type != 2) {
            // /TYPE speaks of file contents, so directories and links to directories are passed
            // over. A negative kind, where the contents could not be classified, leaves the file
            // selected.
            if (isd || (link && isdir(name))) continue;
            int k = contentkind(name);
            if (k >= 0 && k != type) continue;
        }
        if (ask && !goall) {
            // Quit leaves the loop but not the function, so the totals still cover what was
            // deleted before. Go ends the asking for the remaining names.
            int a = askfile(nm, 3);
            if (a == 2) break;
            if (a == 0) continue;
            if (a == 3) goall = true;
        }
        // The size has to be taken now, since it can't be read once the file is gone. A link
        // counts as 0 bytes, not as its target's size.
        long long z = link ? 0 : isd ? -2 : zgetfs(name);
        std::string shown = visname(nm);
        std::string outcome;
        if (simulate) {
            count++;
            if (!isd && z > 0) bytes += z;
            outcome = "(SELECTED)";
        } else if (isd && !dirs) {
            outcome = "(FAILED: directory)";
        } else if (isd) {
            if (zrmdir(name) < 0) {
                success = 0;
                failed++;
                outcome = std::string("(FAILED: ") + vx_errstr() + ")";
            } else {
                count++;
                outcome = "(OK)";
            }
        } else {
            // Success is judged by looking the name up again, not by zdelet's result. islinkname
            // is asked too, so a link that is still there counts as a failure even if zchki
            // reports nothing.
            zdelet(name);
            if (zchki(name) != -1 || islinkname(name)) {
                failed++;
                success = 0;
                outcome = std::string("(FAILED: ") + vx_errstr() + ")";
            } else {
                if (z > 0) bytes += z;
                count++;
                outcome = "(OK)";
            }
        }
        if (list) {
            vxxprintf(" %s %s\n", shown.c_str(), outcome.c_str());
            listed++;
            // Stopping at the pager also stops the deleting: the names after this one are kept.
            if (!pg.count(0)) break;
        }
    }
    if (heading) {
        if (listed) vxxprintf("\n");
        pg.count(0);
        const char *w = simulate ? "would be " : "";
        vxxprintf("%lld file%s %sdeleted, %lld byte%s %sfreed%s\n", count, count == 1 ? "" : "s",
                  w, bytes, bytes == 1 ? "" : "s", w, simulate ? " (maybe)" : "");
    }
    if (!list && !success && !quiet && failed > 0)
        vxxprintf("?DELETE failed for %lld file%s (use DELETE /LIST to see details)\n", failed,
                  failed == 1 ? "" : "s");
    // If the filters or the answers left no name to handle, the command doesn't count as a
    // success.
    if (count == 0 && failed == 0) success = 0;
    return success;
}

int dopurge(int) {
    int keep = pu_keep >= 0 ? pu_keep : 0;
    int list = pu_list > 0, page = pu_page, ask = pu_ask > 0, heading = pu_hdg > 0;
    bool deleting = true;
    cmdstate saved;
    if (pu_dot >= 0) matchdot = pu_dot;
    fselect sel;
    fdb sw, fi, cf;
    cmfdbi(&sw, FDB_KEYWORD, "Filename or switch", "", "", npurgtab, 4, xxstring, purgtab, &fi);
    cmfdbi(&fi, FDB_FIELD, "File specification", "", "", 0, 0, xxstring, nullptr, &cf);
    cmfdbi(&cf, FDB_CONFIRM, "", "", "", 0, 0, nullptr, nullptr, nullptr);
    std::string pattern;
    for (;;) {
        int x = cmfdb(&sw);
        if (x < 0) return x;
        if (cmresult.fcode == FDB_CONFIRM) {
            // With no name given, backups of any base name match. The class [1-9] passes over
            // number 0 and numbers with a leading zero.
            pattern = "*.~[1-9]*~";
            break;
        }
        if (cmresult.fcode == FDB_FIELD) {
            // The user names the base file, so foo becomes foo.~[1-9]*~. This branch must still
            // confirm the line; the one above was entered by the confirmation itself.
            pattern = std::string(cmresult.text ? cmresult.text : "") + ".~[1-9]*~";
            if ((x = cmcfm()) < 0) return x;
            break;
        }
        const int v = cmresult.nresult;
        if ((x = swvalue(cmresult.kwflags)) < 0) return x;
        switch (v) {
        case DEL_AFT: case DEL_BEF: case DEL_NAF: case DEL_NBF: case DEL_SMA: case DEL_LAR:
        case DEL_EXC:
            if ((x = sel.read(v)) < 0) return x;
            break;
        case PU_KEE:
            if ((x = readkeep(keep)) < 0) return x;
            break;
        case DEL_ASK: ask = 1; break;
        case DEL_NAS: ask = 0; break;
        case DEL_DOT: matchdot = 1; break;
        case DEL_NOD: matchdot = 0; break;
        case DEL_HDG: heading = 1; break;
        case DEL_NOH: heading = 0; break;
        case DEL_LIS: list = 1; break;
        case DEL_NOL: list = 0; break;
        case DEL_PAG: page = 1; break;
        case DEL_NOP: page = 0; break;
        case DEL_REC: recursive = 2; break;
        case PU_DEL: deleting = true; break;
        case DEL_SIM:
        // The listing is the whole point of a simulated purge, so it is turned on too; a later
        // /NOLIST turns it off again.
        case PU_NDL: deleting = false; list = 1; break;
        default: break;
        }
    }
    if (inserver && isguest) {
        vxxprintf("?File deletion by guests not permitted.\n");
        return -9;
    }
    if (page < 0) page = xaskmore;
    refreshsize();
    pager pg;
    pg.on = page > 0;
    if (heading) {
        vxxprintf("Purging %s, keeping %d...%s\n", visname(pattern).c_str(), keep,
                  deleting ? "" : " (SIMULATION)");
        pg.lines = 2;
    }
    sel.split(8);
    int n = nzxpand(pattern.c_str(), ZX_FILONLY | (recursive ? ZX_RECURSE : 0) |
                                         (matchdot ? ZX_MATCHDOT : 0) | ZX_NOLINKS);
    auto names = n > 0 ? expanded() : std::vector<std::string>{};
    sortnames(names);
    long long purged = 0, failed = 0;
    bool stop = false;
    // A lambda can't break out of its caller's loop, so a stop at the pager is passed on through
    // the stop flag, which the removing loops test before the next name.
    auto say = [&](const std::string &text) {
        if (!list) return;
        vxxprintf(" %s\n", text.c_str());
        if (!pg.count(0)) stop = true;
    };
    // Both the plain and the grouped purge remove files through here. A simulation lists the name
    // and counts it as purged, so the total includes it.
    auto remove = [&](const std::string &nm, const char *okword) {
        if (!deleting) {
            say(visname(nm) + " (SELECTED)");
            purged++;
            return;
        }
        if (zdelet(nm.c_str()) < 0) {
            failed++;
            say(visname(nm) + " (" + (keep ? "ERROR" : "FAILED") + ")");
        } else {
            purged++;
            say(visname(nm) + " (" + okword + ")");
        }
    };
    if (keep == 0) {
        for (const auto &nm : names) {
            if (stop) break;
            if (sel.given && !sel.pass(nm.c_str())) {
                say(visname(nm) + " (SKIPPED)");
                continue;
            }
            if (ask) {
                int a = askfile(nm, 1);
                if (a == 2) break;
                if (a == 0) continue;
            }
            remove(nm, "OK");
        }
    } else if (static_cast<int>(names.size()) < keep) {
        // No group can be larger than the whole list, so fewer names than keep leaves nothing to
        // remove. It still ends as a success, because nothing failed.
        if (list) vxxprintf(" Matches = %d: Not enough to purge.\n", static_cast<int>(names.size()));
    } else {
        // Groups by base name, in name order; each group keeps its `keep` highest numbers.
        std::vector<std::pair<std::string, std::vector<std::pair<int, std::string>>>> groups;
        for (const auto &nm : names) {
            if (sel.given && !sel.pass(nm.c_str())) {
                say(visname(nm) + " (SKIPPED)");
                continue;
            }
            int blen = 0;
            int num = bkupnum(nm.c_str(), &blen);
            // The * in the pattern also lets in names such as foo.~1x~; bkupnum gives -1 for them
            // and they are left alone.
            if (num < 0) continue;
            std::string base = nm.substr(0, static_cast<size_t>(blen));
            // Only the last group is compared, which relies on the sort to bring the names of one
            // base together. If they were scattered, each part would form its own group and keep
            // its own highest numbers.
            if (groups.empty() || groups.back().first != base) groups.push_back({base, {}});
            groups.back().second.emplace_back(num, nm);
        }
        for (auto &[base, members] : groups) {
            if (stop) break;
            // One line stands for the whole group. Past this test there are more members than
            // keep, so the index keep - 1 is in range.
            if (static_cast<int>(members.size()) <= keep) {
                say(visname(base) + ".~*~ (KEPT)");
                continue;
            }
            std::vector<int> nums;
            for (auto &m : members) nums.push_back(m.first);
            std::sort(nums.rbegin(), nums.rend());
            // The lowest number that is kept. With keep 2 and backups 1, 3, 7 and 9 the sorted
            // numbers are 9, 7, 3, 1, so floor is 7 and backups 3 and 1 are removed.
            const int floor = nums[static_cast<size_t>(keep - 1)];
            for (auto &[num, nm] : members) {
                if (stop) break;
                if (num > 0 && num < floor) remove(nm, "DELETED");
                else say(visname(nm) + " (KEPT)");
            }
        }
    }
    if (heading) vxxprintf("Files purged: %lld%s\n", purged, deleting ? "" : " (not really)");
    // This is 0 only when files failed and none was purged. Finding nothing to purge is a success,
    // which differs from DELETE.
    success = (purged > 0 || failed == 0) ? 1 : 0;
    return success;
}

int setdelopts() {
    // -1 marks a switch that wasn't given, so its stored default stays as it is.
    int list = -1, heading = -1, dot = -1, ask = -1;
    for (;;) {
        int x = cmswi(deltab, ndeltab, "Switch", "", xxstring);
        if (x == -3) break;
        if (x < 0) return x;
        const int v = x;
        if ((x = swvalue(swflags(deltab, ndeltab, v))) < 0) return x;
        switch (v) {
        case DEL_NOL: case DEL_QUI: list = 0; break;
        case DEL_LIS: list = 1; break;
        case DEL_HDG: heading = 1; break;
        case DEL_NOH: heading = 0; break;
        case DEL_DOT: dot = 1; break;
        case DEL_NOD: dot = 0; break;
        case DEL_ASK: ask = 1; break;
        case DEL_NAS: ask = 0; break;
        default:
            vxxprintf("?Sorry, this option can not be set\n");
            return -9;
        }
    }
    int x = cmcfm();
    if (x < 0) return x;
    // Storing waits for the confirmation, so an error in any switch leaves the old defaults
    // untouched.
    if (list >= 0) del_lis = list;
    if (heading >= 0) del_hdg = heading;
    if (dot >= 0) del_dot = dot;
    if (ask >= 0) del_ask = ask;
    success = 1;
    return 1;
}

int setpurgopts() {
    int keep = -1, list = -1, page = -1, ask = -1, dot = -1, heading = -1;
    for (;;) {
        int x = cmswi(purgtab, npurgtab, "Switch", "", xxstring);
        if (x == -3) break;
        if (x < 0) return x;
        const int v = x;
        if ((x = swvalue(swflags(purgtab, npurgtab, v))) < 0) return x;
        switch (v) {
        case PU_KEE:
            if ((x = readkeep(keep)) < 0) return x;
            break;
        case DEL_LIS: list = 1; break;
        case DEL_NOL: list = 0; break;
        case DEL_PAG: page = 1; break;
        case DEL_NOP: page = 0; break;
        case DEL_ASK: ask = 1; break;
        case DEL_NAS: ask = 0; break;
        case DEL_DOT: dot = 1; break;
        case DEL_NOD: dot = 0; break;
        case DEL_HDG: heading = 1; break;
        case DEL_NOH: heading = 0; break;
        default:
            vxxprintf("?This option can not be set\n");
            return -9;
        }
    }
    int x = cmcfm();
    if (x < 0) return x;
    // readkeep refuses negative numbers, so -1 in keep can only mean that /KEEP wasn't given.
    auto put = [](int &g, int v) { if (v >= 0) g = v; };
    put(pu_keep, keep);
    put(pu_list, list);
    put(pu_page, page);
    put(pu_ask, ask);
    put(pu_dot, dot);
    put(pu_hdg, heading);
    success = 1;
    return 1;
}

namespace {
void pairs(int *lines, bool &any, int v, const char *on, const char *off) {
    // An unset option prints nothing and leaves any alone, so the caller knows when to print its
    // line for no options.
    if (v == -1) return;
    prtopt(lines, v ? on : off);
    any = true;
}
}  // namespace

void showdelopts(int *lines) {
    bool any = false;
    prtopt(lines, "");
    prtopt(lines, "DELETE");
    pairs(lines, any, del_ask, "/ASK", "/NOASK");
    pairs(lines, any, del_dot, "/DOTFILES", "/NODOTFILES");
    pairs(lines, any, del_lis, "/LIST", "/NOLIST");
    pairs(lines, any, del_hdg, "/HEADING", "/NOHEADING");
    if (!any) prtopt(lines, "(no options set)");
    prtopt(lines, "");
}

void showpurgopts(int *lines) {
    bool any = false;
    prtopt(lines, "PURGE");
    pairs(lines, any, pu_ask, "/ASK", "/NOASK");
    pairs(lines, any, pu_dot, "/DOTFILES", "/NODOTFILES");
    // This one is shown with its number, so it bypasses pairs and sets any itself.
    if (pu_keep != -1) {
        prtopt(lines, ("/KEEP:" + std::to_string(pu_keep)).c_str());
        any = true;
    }
    pairs(lines, any, pu_list, "/LIST", "/NOLIST");
    pairs(lines, any, pu_hdg, "/HEADING", "/NOHEADING");
    pairs(lines, any, pu_page, "/PAGE", "/NOPAGE");
    if (!any) prtopt(lines, "(no options set)");
    prtopt(lines, "");
}
