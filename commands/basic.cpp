// The script commands that live beside the dispatcher: ECHO, XECHO, VOID, COMMENT, EXIT
// and QUIT, TAKE, RETURN, END, POP, STOP, CONTINUE, FAST, CAUTIOUS, ROBUST, SHIFT,
// STATUS, SUCCEED and FAIL.
#include "commands/docmd.h"
#include "commands/handlers.h"

#include "commands/set/setline.h"
#include "interp/lexer.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/interrupts.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/builtins.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/loops.h"
#include "interp/macros.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The rest of the command as text, one level of braces stripped; a missing text is
// empty.  0, or the negative parse result.
int textfield(const char *help, preprocessor_fn f, std::string &out) {
    char *s = nullptr;
    int x = cmtxt(help, "", &s, f);
    if (x < 0) return x;
    std::vector<char> b(s, s + std::strlen(s) + 1);
    out = brstrip(b.data());
    return 0;
}

// Starts the macro of that name for CONTINUE, FAST, CAUTIOUS and ROBUST.
int runnamed(const char *name) {
    int i = mlook(mactab, name, nmac);
    if (i < 0) {
        vxxprintf("?Macro \"%s\" not defined\n", name);
        return -9;
    }
    success = dodo(i, nullptr, cmdstk[cmdlvl].flags) > 0;
    return success;
}

}  // namespace

void runtolevel(int level) {
    while (maclvl > level && !intr_pending()) {
        if (!parser(1)) break;   // the level is gone (or the loop was interrupted)
        proto();
    }
}

int doechocmd(int cx) {
    std::string text;
    const char *help = cx == XXVOID ? "Text" : "Text to be echoed";
    int x = textfield(help, xxstring, text);
    if (x < 0) return x;
    if (cx == XXECHO) {
        // The failing function has shown its error text already; the line around it
        // would only repeat it.
        if (!(fndiags && !fnsuccess)) vxxprintf("%s\n", text.c_str());
    } else if (cx == XXXECHO) {
        vxxprintf("%s", text.c_str());
        std::fflush(stdout);
    }
    success = 1;
    return 1;
}

int docomment(int) {
    char *s = nullptr;
    int x = cmtxt("Text of comment line", "", &s, nullptr);
    return x < 0 ? x : 0;
}

int doexitcmd(int) {
    int status = 0;
    int x = cmnum("exit status code", vxitoa(xitsta), 10, &status, xxstring);
    if (x < 0) return x;
    std::string msg;
    if ((x = textfield("Optional EXIT message", xxstring, msg)) < 0) return x;
    vxstrncpy(line, msg.c_str(), LINBUFSIZ);
    if (!hupok(0)) {
        success = 0;
        return 0;
    }
    if (*line) vxxprintf("%s\n", line);
    quitting = 1;
    doexit(status, -1);
}

int dotakecmd(int) {
    if (tlevel > MAXTAKE - 2) {
        vxxprintf("?Take files nested too deeply\n");
        return -9;
    }
    char path[1024] = "";
    const char *sp = std::getenv("VX_SCRIPTS");
    if (!sp || !*sp) sp = homepath();
    vxstrncpy(path, sp ? sp : "", sizeof path);
    char *s = nullptr;
    int wild = 0;
    int x = cmifip("Commands from file", "", &s, &wild, 0, path, xxstring);
    if (x == -3) {
        vxxprintf("?A file name is required\n");
        return -9;
    }
    if (x < 0) return x;
    if (wild) {
        vxxprintf("?Wildcards not allowed in command file name\n");
        return -9;
    }
    std::string name = s;
    if (isdir(name.c_str())) {
        vxxprintf("?Can't execute a directory - \"%s\"\n", name.c_str());
        return -9;
    }
    if ((x = cmtxt("Optional arguments", "", &s, xxstring)) < 0) return x;
    std::string args = s;
    if (args.empty()) {
        success = dotake(name.c_str()) > 0;
        return success;
    }
    // With arguments the file runs above a temporary macro level that holds them.  The
    // level's text only names the file: the name already parsed is opened directly, so
    // a path holding commas, braces or backslashes is never read as commands.
    std::vector<char> full(ZMAXPATH + 1);
    if (!zfnqfp(name.c_str(), ZMAXPATH, full.data())) vxstrncpy(full.data(), name.c_str(), ZMAXPATH);
    std::string mname = "_file[" + std::string(full.data()) + "](" + std::to_string(cmdlvl) + ")";
    std::string def = "take " + std::string(full.data());
    int row = addmac(mname.c_str(), def.c_str());
    if (row < 0) {
        success = 0;
        return 0;
    }
    int level = maclvl;
    if (dodo(row, args.c_str(), 0) > 0) {
        macp[maclvl] = macx[maclvl] + std::strlen(macx[maclvl]);
        if (dotake(full.data()) > 0) {
            runtolevel(level);
            // The loop stops when the file is gone; the used-up argument level goes too.
            if (maclvl > level && cmdstk[cmdlvl].source == SRC_MACRO && iseom(macp[maclvl]))
                popclvl();
        } else {
            popclvl();
            success = 0;
        }
    } else {
        success = 0;
    }
    delmac(mname.c_str(), 1);
    return success;
}

int doreturncmd(int) {
    std::string value;
    int x = textfield("Optional return value", nullptr, value);
    if (x < 0) return x;
    if (cmdlvl == 0) {
        success = 1;
        return 1;
    }
    switch (cmdstk[cmdlvl].source) {
    case SRC_TAKE:
        popclvl();
        success = 1;
        return 1;
    case SRC_MACRO:
    case SRC_PROMPT: return doretlevel(value.c_str());
    default: return -2;
    }
}

void doend(int status) {
    // END inside the body of XIF, FOR, WHILE or SWITCH ends the user's macro around it.
    while (inconstruct()) {
        dodebug(DEB_TEXT, "END popping", macroname(maclvl));
        dogta(XXUPUTARGS);
        popclvl();
        popclvl();
    }
    if (maclvl >= 0) makestr(&mrval[maclvl], vxitoa(status));
    popclvl();
}

int doendcmd(int cx) {
    int status = 0;
    int x = cmnum("exit status code", "0", 10, &status, xxstring);
    if (x < 0) return x;
    std::string msg;
    if ((x = textfield("Message to print", xxstring, msg)) < 0) return x;
    if (!msg.empty()) vxxprintf("%s\n", msg.c_str());
    if (cx == XXSTOP) dostop();
    else doend(status);
    success = status == 0;
    return success;
}

int docontinue(int cx) {
    int x = cmcfm();
    if (x < 0) return x;
    switch (cx) {
    case XXFAST: return runnamed("fast");
    case XXCAUTIOUS: return runnamed("cautious");
    case XXROBUST: return runnamed("robust");
    default: break;
    }
    if (xcmdsrc != 0) return runnamed("continue");
    if (cmdlvl > 0) popclvl();   // a PROMPT level: the interrupted script goes on
    success = 1;
    return 1;
}

int doshiftcmd(int) {
    int n = 1;
    int x = cmnum("Number of arguments to shift", "1", 10, &n, xxstring);
    if (x < 0) return x;
    if ((x = cmcfm()) < 0) return x;
    success = doshift(n);
    return success;
}

int dostatus(int cx) {
    int x = cmcfm();
    if (x < 0) return x;
    switch (cx) {
    case XXSTATUS:
        vxxprintf(" %s\n", success ? "SUCCESS" : "FAILURE");
        return 0;
    case XXSUCCEED: success = 1; return 1;
    default: success = 0; return 0;
    }
}
