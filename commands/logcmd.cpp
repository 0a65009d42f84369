// The LOG command: which log, its file name and disposition, then the log's opener.
#include "commands/logcmd.h"

#include <iterator>
#include <string>

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/keywords.h"
#include "core/translog.h"
#include "core/zname.h"
#include "interp/builtins.h"
#include "interp/evaluate.h"
#include "interp/fields.h"

// Turns a log keyword into a code, a file name and a disposition, then hands these to the opener
// for that log. dologcmd gets the code from this table and calls dolog, which looks the same code
// up in logkinds and again in its switch, so a new log needs an entry in all three places. The
// opener's result is kept in that log's global and also returned.
const keyword_entry logtab[] = {
    {"connections", 8, KW_INVISIBLE},
    {"cx", 8, 0},
    {"debugging", 0, 0},
    {"packets", 1, 0},
    {"session", 2, 0},
    {"transactions", 3, 0},
    {"", 0, 0},
};
// The empty end row is not counted, so cmkey is offered the real keywords only.
const int nlog = static_cast<int>(std::size(logtab)) - 1;

namespace {
struct logkind {
    int which;
    const char *help;
    const char *name;   // the default file name
};
constexpr logkind logkinds[] = {
    {0, "Name of debugging log file", "debug.log"},
    {1, "Name of packet log file", "packet.log"},
    {2, "Name of session log file", "session.log"},
    {3, "Name of transaction log file", "transact.log"},
    {8, "Name of connection log file", "CX.LOG"},
};
const keyword_entry disptab[] = {{"append", 1, 0}, {"new", 0, 0}};
}  // namespace

int dolog(int which) {
    if (isguest) {
        vxxprintf("?Anonymous log creation not allowed\n");
        return -9;
    }
    const logkind *k = nullptr;
    for (const auto &l : logkinds)
        if (l.which == which) k = &l;
    if (!k) {
        vxxprintf("\n?Unknown log designator - %d\n", which);
        return -2;
    }
    std::string dflt = k->name;
    if (which == 8) {
        // The connection log lives in the home directory unless that path is too long.
        std::string home = std::string(homepath()) + k->name;
        if (home.size() <= 4095) dflt = home;
    }
    char *s = nullptr;
    int x = cmofi(k->help, dflt.c_str(), &s, xxstring);
    if (x < 0) return x;
    std::string name = s ? s : "";
    // Typing /tmp for the session log gives /tmp/session.log here.
    if (x == 2) {
        // A directory: the log gets its usual name inside it.
        if (name.empty() || name.back() != '/') name += '/';
        name += k->name;
    }
    // A name that starts with | is passed on as typed. Another name is replaced by its full path,
    // or kept when zfnqfp gives none.
    if (!name.empty() && name[0] != '|') {
        char full[4097];
        fnfp_info *fp = zfnqfp(name.c_str(), sizeof full, full);
        if (fp && full[0]) name = full;
    }
    // The default is to append for the connection log, and for the transaction log when tlogfmt is
    // 2; a typed disposition overrides it.
    bool append = which == 8 || (which == 3 && tlogfmt == 2);
    x = cmkey(disptab, static_cast<int>(std::size(disptab)), "Disposition",
              append ? "append" : "new", xxstring);
    if (x < 0) return x;
    int disp = x;
    if ((x = cmcfm()) < 0) return x;
    const char *nm = name.c_str();
    switch (which) {
    case 0: return deblog = debopn(nm, disp);
    case 1: return pktlog = pktopn(nm, disp);
    case 2: return seslog = sesopn(nm, disp);
    case 3: return tralog = traopn(nm, disp);
    // The test of k above leaves only 8 for this case.
    default: return dialog = diaopn(nm, disp, 0);
    }
}

int dologcmd(int) {
    int x = cmkey(logtab, nlog, "What to log", "", xxstring);
    if (x == -3) {
        vxxprintf("?Type of log required\n");
        return -9;
    }
    if (x < 0) return x;
    if ((x = dolog(x)) < 0) return x;
    success = x;
    return x;
}
