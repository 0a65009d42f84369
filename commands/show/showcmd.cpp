// The SHOW dispatcher, its keyword and report tables, and the display helpers.
//
// Every shotab value has one row in `shoacts`: the report and the rules it follows.
#include "commands/show/showcmd.h"
#include "protocol/xferdisp.h"   // hpos

#include "commands/docmd.h"
#include "commands/ftpsetops.h"
#include "commands/optops.h"
#include "commands/files/files.h"
#include "commands/set/setkrb.h"
#include "commands/show/showauth.h"
#include "commands/show/showenv.h"
#include "commands/show/showcset.h"
#include "commands/show/shownet.h"
#include "commands/show/showscript.h"
#include "commands/show/showline.h"
#include "commands/show/showver.h"
#include "commands/show/showxfer.h"
#include "connect/cxopen.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "interp/cmdloop.h"
#include "interp/fields.h"
#include "interp/sexpr.h"
#include "interp/recall.h"
#include "connect/modem.h"

#include <cstring>
#include <iterator>

// Turns a SHOW keyword into a report. A keyword's code from this table goes to doshow, which finds
// its row in shoacts, confirms the command unless the report parses for itself, applies the
// service and guest refusals, and runs the report. Several keywords may share one code, so an
// alias needs no second row in shoacts, but a new code needs a row in both tables. The display
// helpers at the end page and wrap output: shomore keeps its count in the caller's variable, while
// prtopt also keeps the current column in the global hpos.
const keyword_entry shotab[] = {
    {"alarm", SHALARM, 0},
    {"arg", SHARGS, KW_INVISIBLE | KW_ABBREV},
    {"args", SHARGS, KW_INVISIBLE},
    {"arguments", SHARGS, 0},
    {"arrays", SHARRAY, 0},
    {"associations", SHASSOC, 0},
    {"attributes", SHATTR, 0},
    {"authentication", SHAUTH, KW_INVISIBLE},
    {"browser", SHBROWSER, KW_NOPUSH | KW_NOLOCAL},
    {"cd", SHCD, 0},
    {"character-sets", SHCSETS, 0},
    {"cmd", SHCMD, KW_INVISIBLE},
    {"com", SHCOMM, KW_INVISIBLE | KW_ABBREV},
    {"comm", SHCOMM, KW_INVISIBLE | KW_ABBREV},
    {"command", SHCMD, 0},
    {"communications", SHCOMM, 0},
    {"connection", SHCONN, 0},
    {"control-prefixing", SHCTL, 0},
    {"count", SHCOUNT, 0},
    {"cx", SHCONN, KW_INVISIBLE},
    {"d", SHDIAL, KW_INVISIBLE | KW_ABBREV},
    {"default", SHDEFAULT, KW_INVISIBLE},
    {"dial", SHDIAL, KW_NOLOCAL},
    {"double/ignore", SHDBL, 0},
    {"editor", SHEDITOR, KW_NOPUSH},
    {"encryption", SHENCRYPT, 0},
    {"escape", SHESCAPE, KW_NOLOCAL},
    {"exit", SHEXIT, 0},
    {"extended-options", SHXOPT, KW_INVISIBLE},
    {"features", SHFEAT, 0},
    {"file", SHFILE, 0},
    {"flow-control", SHFLOW, 0},
    {"ftp", SHFTP, KW_NOPUSH | KW_NOLOCAL},
    {"functions", SHFUNC, 0},
    {"globals", SHGLOBAL, 0},
    {"history", SHHIST, 0},
    {"ignore/double", SHDBL, KW_INVISIBLE},
    {"input", SHINPUT, 0},
    {"k", SHKEY, KW_INVISIBLE | KW_ABBREV},
    {"key", SHKEY, 0},
    {"languages", SHLANG, 0},
    {"logs", SHLOGS, 0},
    {"macros", SHMACRO, 0},
    {"modem", SHMODEM, KW_NOLOCAL},
    {"network", SHNET, KW_NOLOCAL},
    {"options", SHOPTS, 0},
    {"output", SHOUTPUT, KW_INVISIBLE},
    {"parameters", SHPARM, KW_INVISIBLE},
    {"patterns", SHPATTERN, 0},
    {"prefixing", SHCTL, KW_INVISIBLE},
    {"printer", SHPRINT, 0},
    {"protocol", SHPROTO, 0},
    {"scripts", SHSCRIPT, KW_NOLOCAL},
    {"send-list", SHSLIST, 0},
    {"server", SHSERVER, 0},
    {"sexpression", SHSEXP, 0},
    {"ssh", SHSSH, 0},
    {"stack", SHSTACK, 0},
    {"status", SHSTATUS, 0},
    {"streaming", SHSTREAM, 0},
    {"tcp", SHTCP, KW_NOLOCAL},
    {"tel", SHTELNET, KW_INVISIBLE | KW_ABBREV},
    {"telnet", SHTELNET, 0},
    {"telopt", SHTELOPT, 0},
    {"terminal", SHTERM, KW_NOLOCAL},
    {"tr", SHXMIT, KW_INVISIBLE | KW_ABBREV},
    {"tra", SHXMIT, KW_INVISIBLE | KW_ABBREV},
    {"tran", SHXMIT, KW_INVISIBLE | KW_ABBREV},
    {"trans", SHXMIT, KW_INVISIBLE | KW_ABBREV},
    {"transfer", SHXFER, 0},
    {"transmit", SHXMIT, 0},
    {"trigger", SHTRIG, KW_NOLOCAL},
    {"variables", SHVAR, 0},
    {"versions", SHVERS, 0},
    {"xfer", SHXFER, KW_INVISIBLE},
    {"xmit", SHXMIT, KW_INVISIBLE},
    {"ztvd", SHZTVD, KW_INVISIBLE},
    {"", 0, 0},
};
// The empty end row is left out of the count, so a search bounded by nsho does not reach it.
const int nsho = static_cast<int>(std::size(shotab)) - 1;

namespace {

// These are bits and can be combined: the SHKEY row has 1 + 2 + 8 = 11. A row with 0 is confirmed
// by doshow, is open in service mode too, and sets success to 1.
enum : int {
    SH_SELF = 1,     // the report parses the rest of the command itself
    SH_SERVICE = 2,  // refused in service mode
    SH_GUEST = 4,    // refused to a guest of the service daemon
    SH_OWN = 8,      // the report's result is the command's; success is left to the report
};

struct shoact {
    int code;
    // Takes no arguments and returns int, which is why reports of another shape go through ran or
    // a small wrapper.
    int (*report)();
    int flags;
};

// A report whose own result, if any, is not the command's: it runs, and the row gives 1.
template <auto report> int ran() {
    // The report is a template argument, so each one gets its own plain function that fits
    // shoact::report, whether the report returns void or a value.
    report();
    return 1;
}

int shoparm() {
    vxxprintf("Show what?  (Type \"show ?\" for a list of possiblities.)\n");
    return 1;
}
// Supplies the argument that the table's call cannot pass; the row has SH_OWN, so the result of
// shoesc becomes the command's.
int shoescape() { return shoesc(escape); }
int shostk() {
    shostack();
    return 1;
}
int shoctlp() {
    shoctl();
    return 1;
}
int shodblig() {
    shodbl();
    return 1;
}
int shohist() {
    cmhistory();
    return 1;
}
int shoftpcmd() {
    ftpsetops.show(0);
    return 1;
}
// The result is passed on because the SHZTVD row has SH_OWN.
int shoztvcmd() { return optops.showztv(); }

// Order is free, since rowof compares codes one by one, but with a duplicate code only the first
// row would be used. A report marked SH_SELF must read the end of the command itself, because
// doshow does not confirm it.
const shoact shoacts[] = {
    {SHPARM, shoparm, 0},
    {SHVERS, ran<shover>, 0},
    {SHCOMM, shocommrep, 0},
    {SHPROTO, shoprotorow, 0},
    {SHFILE, ran<shofil>, 0},
    {SHLANG, ran<shoparl>, 0},
    {SHCOUNT, shocount, 0},
    {SHMACRO, shomacros, SH_SELF | SH_OWN},
    {SHKEY, shokey, SH_SELF | SH_SERVICE | SH_OWN},
    {SHSCRIPT, shoscripts, 0},
    {SHSTATUS, shostatus, SH_OWN},
    {SHSERVER, shoserver, 0},
    {SHXMIT, shoxmit, 0},
    {SHATTR, ran<shoatt>, 0},
    {SHMODEM, shomodemrep, SH_SERVICE | SH_OWN},
    {SHDEFAULT, shodefault, 0},
    {SHGLOBAL, shoglobals, 0},
    {SHARGS, shoargs, 0},
    {SHARRAY, showarray, SH_SELF | SH_OWN},
    {SHVAR, shovariables, SH_SELF},
    {SHFUNC, shofunctions, 0},
    {SHTERM, ran<shotrm>, SH_SERVICE},
    {SHESCAPE, shoescape, SH_SERVICE | SH_OWN},
    {SHDIAL, shodialrep, SH_SERVICE},
    {SHNET, ran<shonet>, 0},
    {SHSTACK, shostk, 0},
    {SHCSETS, shocsets, 0},
    {SHFEAT, ran<shofea>, 0},
    {SHCTL, shoctlp, 0},
    {SHEXIT, shoexit, 0},
    {SHPRINT, shoprinter, SH_GUEST},
    {SHCMD, shocommand, 0},
    {SHALARM, shoalarm, 0},
    {SHSLIST, shosendlist, 0},
    {SHDBL, shodblig, 0},
    {SHEDITOR, shoeditor, 0},
    {SHBROWSER, shobrowser, 0},
    {SHTELNET, shotelrow, 0},
    {SHINPUT, shoinputrep, 0},
    {SHTRIG, shotrigger, 0},
    {SHLOGS, shologs, SH_GUEST},
    {SHOUTPUT, shooutputrep, 0},
    {SHPATTERN, ran<shopat>, 0},
    {SHSTREAM, shostream, 0},
    {SHAUTH, shoauthrow, SH_OWN},
    {SHFTP, shoftpcmd, SH_SERVICE},
    {SHTELOPT, shotoptrow, 0},
    {SHXOPT, shoxopts, SH_GUEST},
    {SHCD, shocd, 0},
    {SHASSOC, ran<showassoc>, 0},
    {SHCONN, shoconnrep, 0},
    {SHOPTS, shooptions, 0},
    {SHFLOW, shoflowrep, 0},
    {SHXFER, ran<shoxfer>, 0},
    {SHTCP, shotcprow, 0},
    {SHHIST, shohist, 0},
    {SHSEXP, ran<shosexp>, 0},
    {SHSSH, ran<shossh>, 0},
    {SHZTVD, shoztvcmd, SH_OWN},
    {SHENCRYPT, shoencrow, 0},
};

// Returns null for a code without a row; doshow must test for that before reading the flags.
const shoact *rowof(int code) {
    for (const auto &a : shoacts)
        if (a.code == code) return &a;
    return nullptr;
}

// Outside service mode no flag refuses anything. Inside it, SH_SERVICE refuses everyone, while
// SH_GUEST refuses only when isguest is set.
bool refused(int flags) {
    if (!inserver) return false;
    return (flags & SH_SERVICE) || ((flags & SH_GUEST) && isguest);
}


}  // namespace

int doshow(int code) {
    const shoact *a = rowof(code);
    // The command is still confirmed for a code without a row, so a parse error on the line is
    // returned before the message is printed.
    if (!a) {
        int x = cmcfm();
        if (x < 0) return x;
        vxxprintf("\nNothing to show...\n");
        return -2;
    }
    // The refusal comes before the report here because the report itself would go on to parse the
    // line. In the other branch the command is confirmed first, so a malformed line gives its
    // parse result and not the refusal.
    if (a->flags & SH_SELF) {
        if (refused(a->flags)) {
            vxxprintf("Sorry, command disabled.\r\n");
            success = 0;
            return 0;
        }
    } else {
        int x = cmcfm();
        if (x < 0) return x;
        if (refused(a->flags)) {
            vxxprintf("Sorry, command disabled.\r\n");
            success = 0;
            return 0;
        }
    }
    int r = a->report();
    // Without SH_OWN the value in r is dropped: a report that returned 0 after a stop at the pager
    // still ends as success 1.
    if (a->flags & SH_OWN) return r;
    success = 1;
    return 1;
}

const char *shoxm() {
    switch (binary) {
    case 0: return "text";
    case 1: return "binary";
    default: return "unknown";
    }
}

void shostrdef(const char *s) {
    // Null prints nothing, the same as an empty string.
    if (!s) return;
    // Read as unsigned, so that bytes above 127 compare as 128 to 255. With a signed char they
    // would be negative and fall into the test for less than 32.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; p++) {
        // Codes 0 to 31, 127 to 159 and 255 are written as numbers, so a tab becomes \{9}; 160 to
        // 254 are sent as they are.
        if (*p < 32 || (*p >= 127 && *p <= 159) || *p == 255) vxxprintf("\\{%d}", *p);
        else vxxprintf("%c", *p);
    }
}

int shomore(int *lines) {
    if (++*lines <= cmd_rows - 3) return 1;
    if (!askmore()) return 0;
    *lines = 0;
    return 1;
}

int prtopt(int *lines, const char *word) {
    // Works on a copy that is written back only when the list goes on. With a null pointer the
    // count starts from 0 at each call, so it does not build up between words.
    int n = lines ? *lines : 0;
    // A line written and counted; false when the user stopped at the pager.
    auto newline = [&]() {
        vxxprintf("\n");
        if (++n > cmd_rows - 3) {
            if (!askmore()) return false;
            n = 0;
        }
        return true;
    };
    // Null is treated as the empty word, which ends the list.
    if (!word) word = "";
    if (*word) {
        int len = static_cast<int>(std::strlen(word));
        // The extra 1 is the space printed before the word. hpos keeps the column between calls,
        // so a list must start with it at 0; ending a list with the empty word resets it.
        hpos += len + 1;
        // A width of 40 or less, including 0, uses 79 instead. At 80 columns with hpos 70, a word
        // of 9 letters reaches 80, over the margin of 79, so it starts a new line and hpos becomes
        // 10.
        int margin = tt_cols <= 40 ? 79 : tt_cols - 1;
        if (hpos > margin) {
            if (!newline()) return 0;
            hpos = len + 1;
        }
        vxxprintf(" %s", word);
    } else {
        // An unfinished line is closed first and then a blank line follows. If hpos is already 0,
        // only one newline is written.
        if (hpos > 0 && !newline()) return 0;
        if (!newline()) return 0;
        hpos = 0;
    }
    // Reached only when the user did not stop; the early returns leave the caller's count as it
    // was.
    if (lines) *lines = n;
    dodebug(DEB_NUM, "prtopt hpos", "", hpos);
    dodebug(DEB_NUM, "prtopt cmd_cols", "", cmd_cols);
    return 1;
}
