// Command recall and the parser-state stack.
//
// The ring holds at most `cm_recall` commands typed at the keyboard, oldest first; a
// command equal to the newest entry is not recorded again.  A command whose keyword row
// keeps it out of recall is also kept out of the debug and system logs: its text is
// replaced there by "(not logged)", decided before anything is written.
#include "interp/recall.h"

#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/cmdfiles.h"
#include "interp/fields.h"
#include "interp/learn.h"
#include "interp/lexer.h"

#include <cstdio>
#include <cstring>
#include <memory>

std::vector<std::string> recall;
int cm_recall = 10, on_recall = 1, in_recall = 0, rlast = -1, current = -1, last_recall = -1;
int no_recall = 0, force_add = 0, cmddep = -1;

// The ring grows one entry per command recorded, up to cm_recall, so a large size costs
// nothing until it is used and setting one can't run out of memory.
int cmrini(int n) {
    if (n < 0) return 1;
    std::vector<std::string>().swap(recall);
    in_recall = n > 0;
    cm_recall = n;
    current = rlast = -1;
    return 0;
}

void addcmd(const char *s) {
    if (!s) s = cmdbuf;
    if (!(xcmdsrc == 0 || force_add) || !newcmd) return;
    newcmd = 0;
    if (!s || !*s) return;
    // A secret inside a field (a URL's password) shows only once the line is whole.
    if (!no_recall && loggedas(s) != s) no_recall = 1;
    const char *logged = no_recall ? "(not logged)" : s;
    if (learning && !no_recall) learncmd(s);
    dodebug(DEB_TEXT, "CMD(P)", logged);
    if (vxxlogging && vxxsyslog > 6) vxsyslog(6, 1, "command", logged, nullptr);
    last_recall = 0;
    if (!on_recall || cm_recall <= 0 || !in_recall || no_recall) return;
    if (!force_add && rlast >= 0 && recall[rlast] == s) return;
    force_add = 0;
    if (rlast == cm_recall - 1) {
        recall.erase(recall.begin());
        rlast--;
    }
    recall.resize(static_cast<std::size_t>(rlast) + 2);
    rlast++;
    current = rlast;
    if (rlast < 0 || rlast >= cm_recall) {
        vxxprintf("?Command history error\n");
        on_recall = 0;
        return;
    }
    recall[rlast] = s;
}

const char *cmgetcmd(const char *pattern) {
    if (!in_recall || !pattern) return nullptr;
    std::string pat = pattern;
    pat += "*";
    for (int i = current < rlast ? current : rlast; i >= 0; i--)
        if (!recall[i].empty() && vxmatch(pat.c_str(), recall[i].c_str(), 0, 0) == 1)
            return recall[i].c_str();
    return nullptr;
}

void cmaddnext() {
    if (on_recall && in_recall) {
        force_add = 1;
        newcmd = 1;
        no_recall = 0;
    }
}

void cmhistory() {
    int lines = 1;
    for (int i = 0; in_recall && i <= current && i <= rlast; i++) {
        vxxprintf(" %s\n", recall[i].c_str());
        if (++lines > cmd_rows - 2) {
            if (!askmore()) break;
            lines = 0;
        }
    }
}

int savhistory(const char *name, int append) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(name ? name : "", append ? "a" : "w"),
                                              std::fclose);
    if (!f) {
        vxxperror(name ? name : "");
        return 0;
    }
    for (int i = 0; in_recall && i <= current && i <= rlast; i++)
        std::fprintf(f.get(), "%s\n", recall[i].c_str());
    return 1;
}

// Puts a recalled command in place of the line being typed.
static void replaceline(const std::string &cmd) {
    if (dpx)
        for (const char *s = cmdbuf; s < bp; s++) vxxprintf("\b \b");
    vxstrncpy(cmdbuf, cmd.c_str(), CMDBL + 1);
    vxxprintf("\r%s%s", cmprom, cmdbuf);
    std::fflush(stdout);
}

int cmrecall_back() {
    if (last_recall == 2 && current > 0) current--;
    if (current < 0) return 0;
    if (!recall[current].empty()) {
        replaceline(recall[current]);
        current--;
    }
    last_recall = 1;
    return -1;
}

int cmrecall_forward() {
    int cand = (last_recall == 1) ? current + 2 : current + 1;
    if (cand > rlast) return 0;
    current = cand;
    if (!recall[current].empty()) {
        replaceline(recall[current]);
        last_recall = 2;
        return -1;
    }
    return 0;
}

// ---- parser-state stack --------------------------------------------------------------

namespace {
struct parse_state {
    int cmflgs, cmfsav, atxn, ungw;
    long bp, pp, np;   // offsets into cmdbuf
    std::string cmdbuf, savbuf, atmbuf, atxbuf, atybuf, filbuf;
};
std::vector<parse_state> cmp;
}  // namespace

int cmpush() {
    if (cmddep >= CMDDEP) return -1;
    if (!cmdbuf) cmsetup();
    if (cmp.empty()) cmp.resize(CMDDEP + 1);
    parse_state &s = cmp[++cmddep];
    s.cmflgs = cmflgs;
    s.cmfsav = cmfsav;
    s.atxn = atxn;
    s.ungw = ungw;
    s.bp = bp - cmdbuf;
    s.pp = pp - cmdbuf;
    s.np = np - cmdbuf;
    s.cmdbuf = cmdbuf;
    s.savbuf = savbuf;
    s.atmbuf = atmbuf;
    s.atxbuf = atxbuf;
    s.atybuf = atybuf;
    s.filbuf = filbuf;
    cmini(dpx);
    return 0;
}

int cmpop() {
    if (cmddep < 0) return -1;
    parse_state &s = cmp[cmddep];
    cmflgs = s.cmflgs;
    cmfsav = s.cmfsav;
    atxn = s.atxn;
    ungw = s.ungw;
    vxstrncpy(cmdbuf, s.cmdbuf.c_str(), CMDBUFL);
    vxstrncpy(savbuf, s.savbuf.c_str(), CMDBUFL);
    vxstrncpy(atmbuf, s.atmbuf.c_str(), ATMBUFL);
    vxstrncpy(atxbuf, s.atxbuf.c_str(), CMDBUFL);
    vxstrncpy(atybuf, s.atybuf.c_str(), ATMBUFL);
    vxstrncpy(filbuf, s.filbuf.c_str(), ATMBUFL);
    bp = cmdbuf + s.bp;
    pp = cmdbuf + s.pp;
    np = cmbptr = cmdbuf + s.np;
    s = parse_state{};
    return --cmddep;
}
