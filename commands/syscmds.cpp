// The commands that act on the local system and the screen: running programs (RUN, EXEC,
// REDIRECT, SUSPEND, SPACE, WHO, PING, MANUAL, EDIT, BROWSE), PRINT, PWD, MKDIR, RMDIR,
// CHROOT, the information displays, the screen commands, CLEAR, RESET, ASSOCIATE, NOPUSH,
// NOLOCAL, DEBUG and TAPI.
//
// Every program runs with the console in its normal mode and the console goes back into
// character mode afterwards.  Names of files and directories, URLs and a default host
// reach the shell as one quoted word; text the user typed as a command runs as typed.
#include "commands/syscmds.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "charsets/csets.h"
#include "commands/docmd.h"
#include "commands/help.h"
#include "commands/set/setcmd.h"
#include "commands/set/setenv.h"
#include "commands/set/setscript.h"
#include "commands/transfer/transfer.h"
#include "connect/conect.h"
#include "connect/dial.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/ftype.h"
#include "interp/cmdtab.h"
#include "protocol/fullscreen.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ttio.h"
#include "core/ttpty.h"
#include "core/vxstring.h"
#include "protocol/xferdisp.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "core/keywords.h"
#include "protocol/srvreply.h"
#include "protocol/xferfile.h"

// Filled by doedit, with the full path where one can be built, and offered as the default of the
// next EDIT.
char editfile[4097] = "";
char browsurl[4096] = "";

namespace {

// The console in its normal mode while a program runs.
struct shellrun {
    shellrun() { conres(); }
    // Runs on every way out of the enclosing block, so callers need no restoring call of their
    // own.
    ~shellrun() { concb(static_cast<char>(escape)); }
    shellrun(const shellrun &) = delete;
    shellrun &operator=(const shellrun &) = delete;
};

// The result is zshcmd's own code. Callers that set success count only values above zero as a
// success. The guard is destroyed on return, after the log line.
int runshell(const std::string &cmd) {
    shellrun s;
    int x = zshcmd(cmd.c_str());
    dodebug(DEB_NUM, "RUN zshcmd code", cmd.c_str(), x);
    return x;
}

std::string unbraced(const char *s) {
    // brstrip edits the buffer it is given, so it gets a private copy; a null pointer becomes the
    // empty string.
    std::string t = s ? s : "";
    return brstrip(t.data());
}

// The rest of the line as text, evaluated: the parser's code.
int resttext(const char *help, const char *dflt, std::string &out) {
    char *s = nullptr;
    int x = cmtxt(help, dflt, &s, xxstring);
    // out is emptied on a parser failure, so a caller cannot pick up text from an earlier call; it
    // still has to test the code.
    out = (x >= 0 && s) ? s : "";
    return x;
}

// The values are bits that doclear tests one by one: "device-and-input" is 3, which is 1 (device
// buffer) plus 2 (input buffer). An entry with a new bit needs its own step there.
const keyword_entry clrtab[] = {
    {"alarm", 256, 0},
    {"apc", 128, 0},
    {"binary-patterns", 1024, 0},
    {"both", 3, KW_INVISIBLE},
    {"device", 1, KW_INVISIBLE | KW_ABBREV},
    {"device-and-input", 3, 0},
    {"device-buffer", 1, 0},
    {"dial-status", 32, 0},
    {"input-buffer", 2, 0},
    {"keyboard-buffer", 4096, 0},
    {"screen", 2048, 0},
    {"send-list", 64, 0},
    {"text-patterns", 512, 0},
};
constexpr int nclrtab = static_cast<int>(std::size(clrtab));

const keyword_entry assoctab[] = {
    {"file-character-set", 0, 0},
    {"transfer-character-set", 1, 0},
    {"xfer-character-set", 1, KW_INVISIBLE},
};
constexpr int nassoctab = static_cast<int>(std::size(assoctab));

// These values are doscreen's act; 0 must stay "clear" because that is what act holds when the
// command is not XXSCREEN.
const keyword_entry scntab[] = {
    {"clear", 0, 0},
    {"cleol", 1, 0},
    {"move-to", 2, 0},
};
constexpr int nscntab = static_cast<int>(std::size(scntab));

const keyword_entry redirsw[] = {
    {"/redirect", 1, 0},
};

// The copyright and licence text COPYRIGHT shows.
const char *const copyright[] = {
    "Tolvex, an interactive communications program.",
    "Copyright (C) the Tolvex authors.  All rights reserved.",
    "",
    "Permission is granted to use, copy, modify and distribute this software",
    "provided that this notice is kept in all copies.  The software is provided",
    "as is, without warranty of any kind.",
    "",
    nullptr,
};

// The editor's or browser's argument text: the options with "%s" replaced by the name,
// or the options, a blank and the name.
std::string withoptions(const char *opts, const std::string &name) {
    std::string o = opts ? opts : "";
    // Over 32771 bytes in all, the options are dropped and the name goes alone.
    if (o.size() + name.size() > 32771) return name;
    size_t at = o.find("%s");
    // Only the first "%s" is replaced: options "-r %s -n" with the name 'a.txt' give "-r 'a.txt'
    // -n". Without a "%s", options "-r" give "-r 'a.txt'".
    if (at != std::string::npos) return o.substr(0, at) + name + o.substr(at + 2);
    return o.empty() ? name : o + " " + name;
}

}  // namespace

int dorun(int) {
    std::string t;
    int x = resttext("System command to execute", "", t);
    if (x < 0) return x;
    // The command is read in full before the refusal, so a refused line has still been consumed.
    if (nopush || hostrefused(CM_HOST)) return success = 0;
    success = runshell(t) > 0;
    return success;
}

int doexec(int) {
    int redirect = 0;
    fdb sw, fl;
    // The two fields are chained: a word that is no switch falls through to fl and is taken as the
    // program.
    cmfdbi(&sw, FDB_KEYWORD, "Command to overlay Tolvex\n or switch", "", "", 1, 4, xxstring,
           redirsw, &fl);
    cmfdbi(&fl, FDB_FIELD, "Command to overlay Tolvex", "", "", 0, 0, xxstring, nullptr, nullptr);
    std::string prog;
    for (;;) {
        int x = cmfdb(&sw);
        if (x == -3) {
            vxxprintf("?Command required\n");
            return -9;
        }
        if (x < 0) return x;
        if (cmresult.fcode == FDB_KEYWORD) {
            redirect = 1;
            // Goes back for the program name; only a plain field ends the loop.
            continue;
        }
        prog = unbraced(cmresult.text);
        break;
    }
    if (prog.empty()) {
        vxxprintf("?Command required\n");
        return -9;
    }
    // The program name is also argument zero, as the exec convention wants, so the limit of 255
    // below leaves room for 254 typed arguments.
    std::vector<std::string> args{prog};
    while (args.size() < 255) {
        char *s = nullptr;
        int x = cmfld("Argument", "", &s, xxstring);
        if (x == -3) break;
        if (x < 0) return x;
        args.push_back(unbraced(s));
    }
    int x = cmcfm();
    if (x < 0) return x;
    if (nopush || hostrefused(CM_HOST)) return success = 0;
    dodebug(DEB_TEXT, "EXEC cmd", prog.c_str());
    std::vector<char *> argv;
    // argv points into the strings of args, so args must not change from here until z_exec has
    // run.
    for (auto &a : args) {
        if (argv.size() < 256) dodebug(DEB_TEXT, "EXEC arg", a.c_str());
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    conres();
    // A successful overlay replaces this program and does not return; what follows is the failure
    // path, which takes the console back and reports 0.
    z_exec(prog.c_str(), argv.data(), redirect);
    concb(static_cast<char>(escape));
    dodebug(DEB_TEXT, "EXEC fails", prog.c_str());
    return success = 0;
}

int doredirect(int) {
    if (hostrefused(CM_HOST)) {
        char *s = nullptr;
        // The rest of the line is still read, unevaluated, so the refused command is consumed and
        // fails here without a message.
        int x = cmtxt("", "", &s, nullptr);
        return x < 0 ? x : (success = 0);
    }
    std::string help = std::string("Local command to run,\nwith its standard input/output redirected to ") +
                       (local ? ttname : "the communications connection") + "\n";
    std::string t;
    int x = resttext(help.c_str(), "", t);
    if (x < 0) return x;
    if (nopush) {
        vxxprintf("?REDIRECT disabled\n");
        return success = 0;
    }
    if (!local) {
        vxxprintf("?SET LINE or SET HOST required first\n");
        return -9;
    }
    if (t.empty()) {
        vxxprintf("?REDIRECT requires a command to redirect\n");
        return -9;
    }
    success = ttruncmd(t.c_str()) > 0;
    return success;
}

int dosuspend(int) {
    int x = cmcfm();
    if (x < 0) return x;
    if (inserver) {
        vxxprintf("?Sorry, ZTVD can not be suspended\n");
        return -9;
    }
    if (nopush) {
        vxxprintf("?Sorry, access to system is disabled\n");
        return -9;
    }
    stptrap(0);
    chkintr();
    return 0;
}

int dospace(int) {
    char *s = nullptr;
    int x = cmdir("Confirm for current disk,\n or specify a disk device or directory", "", &s,
                  xxstring);
    std::string dir = (x >= 0 && s) ? s : "";
    // -3 is no error here: an empty field means the current disk, and dir stays empty.
    if (x < 0 && x != -3) return x;
    if ((x = cmcfm()) < 0) return x;
    if (nopush) {
        vxxprintf("?Sorry, SPACE command disabled\n");
        return -9;
    }
    // Quoting keeps a directory name with a blank in it as one shell word; without a directory
    // SPACMD runs alone.
    std::string cmd = dir.empty() ? std::string(SPACMD) : std::string(SPACM2) + " " + shquote(dir.c_str());
    shellrun r;
    zsyscmd(cmd.c_str());
    return success = 1;
}

int dowho(int) {
    std::string t;
    int x = resttext("user name", "", t);
    if (x < 0) return x;
    if (nopush) {
        vxxprintf("?Sorry, WHO command disabled\n");
        return success = 0;
    }
    // VX_WHO replaces WHOCMD whenever it is set, even to nothing: then no program runs and the
    // command still succeeds.
    const char *env = std::getenv("VX_WHO");
    std::string cmd = env ? env : WHOCMD;
    if (!cmd.empty()) {
        shellrun r;
        zsyscmd((cmd + " " + t).c_str());
    }
    return success = 1;
}

int doping(int) {
    std::string dflt;
    if (network && *ttname) {
        dflt = ttname;
        size_t colon = dflt.find(':');
        // "myhost:23" becomes "myhost". A name that begins with a colon leaves no default.
        if (colon != std::string::npos) dflt.resize(colon);
        // Quoted because the default comes back from resttext like typed text and goes into the
        // shell command as it stands.
        if (!dflt.empty()) dflt = shquote(dflt.c_str());
    }
    std::string t;
    int x = resttext("IP host name or number", dflt.c_str(), t);
    if (x < 0) return x;
    if (nopush) {
        vxxprintf("?Sorry, PING command disabled\n");
        return success = 0;
    }
    success = runshell("ping " + t) > 0;
    return success;
}

int domanual(int) {
    std::string t;
    int x = resttext("Carriage return to confirm the command, or manual topic", "tolvex", t);
    if (x < 0) return x;
    std::string cmd = "man " + t;
    dodebug(DEB_TEXT, "MANUAL", cmd.c_str());
    if (nopush) {
        vxxprintf("?Sorry, access to system commands is disabled.\n");
        return -9;
    }
    success = runshell(cmd) > 0;
    return success;
}

int doedit(int) {
    // SET EDITOR wins over the environment; EDITOR is read only when the setting is empty, and at
    // most its first 4096 bytes are used.
    std::string ed = editor;
    if (ed.empty()) {
        const char *e = std::getenv("EDITOR");
        if (e) ed.assign(e, std::min<size_t>(std::strlen(e), 4096));
    }
    if (ed.empty()) {
        vxxprintf("?Editor not defined - use SET EDITOR to define\n");
        return -9;
    }
    char *s = nullptr;
    int several = 0;
    int x = cmiofi("File to edit", editfile, &s, &several, xxstring);
    std::string name = (x >= 0 && s) ? s : "";
    // The field turns down a name that does not exist yet, but leaves it visible: a name
    // that can be created is a new file to edit.
    if (x == -9 && s && *s && !iswild(s)) {
        // A negative zchko means the name can't be created; x is still -9 and goes back as the
        // error.
        if (zchko(s) < 0) {
            vxxprintf("Can't create \"%s\"\n", s);
            return x;
        }
        name = s;
        x = 0;
    }
    // -3, no name given, goes on: the editor then starts without a file.
    if (x < 0 && x != -3) return x;
    if (several || iswild(name.c_str())) {
        vxxprintf("?A single file please\n");
        return -9;
    }
    if ((x = cmcfm()) < 0) return x;
    if (nopush) {
        vxxprintf("?Sorry, editing not allowed\n");
        return success = 0;
    }
    // Cleared first, so an EDIT without a name also forgets the old default.
    editfile[0] = 0;
    if (!name.empty()) {
        char full[4097];
        // The full path keeps the default valid after a change of directory; the editor itself
        // gets the name as given.
        if (zfnqfp(name.c_str(), sizeof full, full)) vxstrncpy(editfile, full, sizeof editfile);
        else vxstrncpy(editfile, name.c_str(), sizeof editfile);
    }
    std::string arg = name.empty() ? std::string(editopts) : withoptions(editopts, shquote(name.c_str()));
    return runshell(ed + " " + arg);
}

int dobrowse(int) {
    if (nopush) {
        vxxprintf("?Sorry, browsing not allowed\n");
        return success = 0;
    }
    std::string br = browser;
    if (br.empty()) {
        const char *e = std::getenv("BROWSER");
        if (e) br = e;
    }
    if (br.empty()) {
        vxxprintf("?Browser not defined - use SET BROWSER to define\n");
        return -9;
    }
    std::string url;
    int x = resttext("URL", browsurl, url);
    if (x < 0) return x;
    // Stored before the browser runs, so the URL is the next default even if the browser fails.
    vxstrncpy(browsurl, url.c_str(), sizeof browsurl);
    return runshell(br + " " + withoptions(browsopts, shquote(url.c_str())));
}

int doprint(int) {
    char *s = nullptr;
    int several = 0;
    int x = cmifi("File to print", "", &s, &several, xxstring);
    if (x == -3) {
        vxxprintf("?A file specification is required\n");
        return -9;
    }
    if (x < 0) return x;
    // Copied before the options are parsed, since that is another call into the parser that s came
    // from.
    std::string name = s ? s : "";
    if (several) {
        vxxprintf("?Wildcards not allowed\n");
        return -9;
    }
    std::string opts;
    if ((x = resttext("Local print command options, or carriage return", "", opts)) < 0) return x;
    // zprint reports success as zero, where the shell calls above report it as a value over zero.
    success = zprint(opts.c_str(), name.c_str()) == 0;
    return success;
}

int dopwd(int) {
    int x = cmcfm();
    if (x < 0) return x;
    vxxprintf("%s\n", zgtdir());
    return success = 1;
}

int domkdir(int cx) {
    const bool rm = cx == XXRMDIR || cx == XXLRMDIR;
    char *s = nullptr;
    int x;
    // Removal uses the directory field; creation takes a plain field because the name need not
    // exist yet.
    if (rm) {
        x = cmdir("Name of directory to be removed", "", &s, xxstring);
    } else {
        x = cmfld("Name for new directory", "", &s, xxstring);
        if (x == -3) {
            vxxprintf("?Directory name required\n");
            return -9;
        }
    }
    if (x < 0) return x;
    vxstrncpy(line, s ? s : "", LINBUFSIZ);
    if ((x = cmcfm()) < 0) return x;
    std::string name = unbraced(line);
    bgchk();
    char *msg = nullptr;
    x = vxmkdir(rm ? 1 : 0, name.c_str(), &msg, msgflg, 0);
    success = x >= 0;
    return success;
}

int dochroot(int) {
    char *s = nullptr;
    int x = cmdir("Name of new root directory", "", &s, xxstring);
    if (x == -3) {
        vxxprintf("?Directory name required\n");
        return -9;
    }
    if (x < 0) return x;
    std::string dir = s ? s : "";
    if ((x = cmcfm()) < 0) return x;
    dir = unbraced(dir.c_str());
    x = zsetroot(dir.c_str());
    if (x >= 0) {
        // Once the root has changed, the commands here that run programs are refused through
        // nopush.
        nopush = 1;
        success = 1;
        return 1;
    }
    const char *why = x == -5 ? "Off limits" : x == -4 ? "Access denied"
                    : x == -3 ? "Internal error" : (x == -2 || x == -1) ? "Not a directory" : nullptr;
    // A code below -5 has no text in the list, so it goes back to the caller as -2 with no message
    // from here.
    if (!why) return -2;
    vxxprintf("%s: \"%s\"\n", why, dir.c_str());
    return -9;
}

int doversion(int) {
    int x = cmcfm();
    if (x < 0) return x;
    vxxprintf("\n%s, for%s\n Numeric: %ld", versio ? versio : "", vxxsys, vernum);
    vxxprintf("\n");
    vxxprintf(" Type COPYRIGHT for copyright information.\n\n");
    return success = 1;
}

int docopyright(int) {
    hmsga(copyright);
    return success = 1;
}

int dowhere(int) {
    int x = cmcfm();
    if (x < 0) return x;
    vxxprintf("\nFile most recently...\n\n");
    auto set = [](const char *p) { return p && *p; };
    // A name may hold control characters (a peer's, kept literally): shown, never obeyed.
    char v1[1024], v2[1024];
    vxxprintf("  Sent:       %s\n", set(sfspec) ? vxvisible(sfspec, v1, sizeof v1) : "(none)");
    // "Stored as" appears only when both names of the pair are known. v1 can be reused for the
    // received name because the sent line is already printed.
    if (set(sfspec) && set(srfspec)) vxxprintf("  Stored as:  %s\n\n", vxvisible(srfspec, v2, sizeof v2));
    vxxprintf("  Received:   %s\n", set(rrfspec) ? vxvisible(rrfspec, v1, sizeof v1) : "(none)");
    if (set(rfspec) && set(rrfspec)) vxxprintf("  Stored as:  %s\n", vxvisible(rfspec, v2, sizeof v2));
    vxxprintf("\nIf the full path is not shown, then the file is probably in your current\n");
    vxxprintf("directory or your download directory (if any - SHOW FILE to find out).\n\n");
    return success = 1;
}

int doorient(int) {
    int x = cmcfm();
    if (x < 0) return x;
    static const struct {
        const char *what, *var;
    } places[] = {
        {"Your home directory", "home"},
        {"Tolvex's current directory", "directory"},
        {"Tolvex's program directory", "exedir"},
        {"Initialization file directory", "inidir"},
        {"Current directory when started", "startup"},
        {"Tolvex download directory", "download"},
    };
    vxxprintf("\nProgram name:\n  %s\n\n", myname ? myname : "");
    // The heading above printed four lines: a blank one, the label, the name and another blank
    // one.
    int n = 4;
    for (const auto &p : places) {
        std::string ref = std::string("\\v(") + p.var + ")";
        char buf[4097];
        char *dst = buf;
        int room = sizeof buf - 1;
        // A variable that can't be evaluated shows an empty value instead of ending the list.
        if (zzstring(ref.c_str(), &dst, &room) < 0) buf[0] = 0;
        const std::string lines[] = {std::string(p.what) + ":\n", "  Variable: " + ref + "\n",
                                     std::string("  Value:    ") + buf + "\n", "\n"};
        for (const auto &l : lines) {
            vxxprintf("%s", l.c_str());
            // Each string in lines ends in one newline, so n counts screen lines. With 24 rows the
            // prompt comes when n reaches 22; refusing it ends the command with 0 and leaves
            // success as it was.
            if (++n > cmd_rows - 3) {
                if (!askmore()) return 0;
                n = 0;
            }
        }
    }
    return success = 1;
}

int doscreen(int cx) {
    int act = 0;
    if (cx == XXSCREEN) {
        act = cmkey(scntab, nscntab, "screen action", "", xxstring);
        if (act < 0) return act;
    }
    int x, r = 0;
    if (act == 2) {
        int row = 0, col = 1;
        if ((x = cmnum("Row (1-based)", "", 10, &row, xxstring)) < 0) return x;
        if ((x = cmnum("Column (1-based)", "1", 10, &col, xxstring)) < 0) return x;
        if ((x = cmcfm()) < 0) return x;
        if (row < 1 || col < 1) {
            vxxprintf("?Row and Column must be 1 or greater\n");
            return -9;
        }
        // Too large a position is pulled back to the edge, for example row 99 to 24 on a 24-row
        // screen; when the screen size is not positive the position is left alone.
        if (cmd_rows > 0 && row > cmd_rows) row = cmd_rows;
        if (cmd_cols > 0 && col > cmd_cols) col = cmd_cols;
        r = vx_curpos(row, col);
    } else {
        if ((x = cmcfm()) < 0) return x;
        if (act == 0) {
            dodebug(DEB_TEXT, "screen calling vx_cls()", "");
            r = vx_cls();
        } else {
            r = vx_cleol();
        }
    }
    std::fflush(stdout);
    success = r >= 0;
    return success;
}

int dobeep(int) {
    int x = cmcfm();
    if (x < 0) return x;
    if (tt_bell) {
        // Character 7 is the ASCII bell; no newline follows it, so it is flushed at once.
        vxxprintf("%c", 7);
        std::fflush(stdout);
    }
    return 0;
}

int doclear(int) {
    int v = cmkey(clrtab, nclrtab, "item to clear", "device-and-input", xxstring);
    if (v < 0) return v;
    int x = cmcfm();
    if (x < 0) return x;
    // A failure counts only when nothing later in the order was asked for too.
    bool failed = false;
    if (v & 1) failed = ttflui() < 0;
    if (v & 2048) failed = vx_cls() < 0;
    if (v & 4096) {
        // Drains typed characters one at a time; the break on a read error keeps the loop from
        // spinning while conchk still reports input.
        while (conchk() > 0)
            if (coninc(0) < 0) break;
    }
    // inpbp goes back to the start along with the wipe, so it does not stay at a place in the old
    // contents. A failed device flush under "device-and-input" is forgotten here: v is 3, so bit 1
    // sets failed and bit 2 clears it.
    if (v & 2) {
        if (inpbuf) std::memset(inpbuf, 0, static_cast<size_t>(inbufsize));
        inpbp = inpbuf;
        failed = false;
    }
    if (v & 128) {
        apcactive = 0;
        dodebug(DEB_TEXT, "Executing CLEAR APC", "");
    }
    if (v & 256) setalarm(0);
    for (int bit : {512, 1024}) {
        if (!(v & bit)) continue;
        char **list = bit == 512 ? txtpatterns : binpatterns;
        for (int i = 0; i < FTPATTERNS; i++) {
            // The pointer is nulled after the free, so the slot reads as empty and a second CLEAR
            // frees null, which does nothing.
            std::free(list[i]);
            list[i] = nullptr;
        }
    }
    if (v & 32) dialsta = -1;
    if (v & 64) clrsendlist();
    if (v & (128 | 256 | 512 | 1024 | 32 | 64 | 4096)) failed = false;
    success = failed ? 0 : 1;
    return success;
}

int doreset(int) {
    int x = cmcfm();
    if (x < 0) return x;
    doclean(0);
    return success = 1;
}

int doassoc(int) {
    int k = cmkey(assoctab, nassoctab, "", "", xxstring);
    if (k < 0) return k;
    int a, b;
    if (k == 0) {
        if ((a = cmkey(fcstab, nfilc, "file character-set name", "", xxstring)) < 0) return a;
        b = cmkey(tcstab, ntcs, "with transfer character-set", "", xxstring);
    } else if (k == 1) {
        if ((a = cmkey(tcstab, ntcs, "transfer character-set name", "", xxstring)) < 0) return a;
        b = cmkey(fcstab, nfilc, "with file character-set", "", xxstring);
    } else {
        return -2;
    }
    // -3, no second set given, is let through: the entry then holds -3, which is no set's code.
    if (b < 0 && b != -3) return b;
    int x = cmcfm();
    if (x < 0) return x;
    // The two tables are separate directions: associating file to transfer leaves axcset alone,
    // and the reverse leaves afcset alone.
    if (k == 0) afcset[a] = b;
    else axcset[a] = b;
    success = 1;
    return 1;
}

int donopush(int cx) {
    int x = cmcfm();
    if (x < 0) return x;
    // NOPUSH clears en_hos and usepipes along with setting nopush; nothing in these commands sets
    // nopush back to 0.
    if (cx == XXNOPUSH) {
        nopush = 1;
        en_hos = 0;
        usepipes = 0;
    } else {
        nolocal = 1;
    }
    return success = 1;
}

int dodebugcmd(int) { return seton(&deblog); }

int dotapi(int) {
    // atmbuf is parser storage that the next cmtxt may overwrite, so the word for the message is
    // copied first.
    std::string word = atmbuf;
    char *s = nullptr;
    int x = cmtxt("Rest of command", "", &s, nullptr);
    if (x < 0) return x;
    vxxprintf("Sorry, \"%s\" not configured in this version of Tolvex.\n", word.c_str());
    return success = 0;
}
