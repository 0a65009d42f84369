// Macro invocation, blocks, labels, GOTO and S-expressions: DO and a macro's bare name,
// the fallback macro "on_unknown_command", "{ ... }" blocks run as temporary macros, ":"
// labels, GOTO, FORWARD and _FORWARD, and the hand-off of "(" expressions to the
// S-expression evaluator.
//
// `mackey` mirrors the macro table as keyword rows (rebuilt at every DO) so that macro
// names are parsed, abbreviated and listed like any keyword.
#include "commands/docmd.h"
#include "commands/handlers.h"

#include "commands/set/setscript.h"
#include "interp/lexer.h"
#include "interp/loops.h"
#include "interp/sexpr.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/macros.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<keyword_entry> mackey;   // MAC_MAX rows at most

void buildmackey() {
    mackey.resize(nmac);
    for (int i = 0; i < nmac; i++) mackey[i] = {mactab[i].name, i, mactab[i].flags};
}

// Defines the block text as this level's temporary macro and starts it.
int runblock(char *text) {
    char name[16];
    std::snprintf(name, sizeof name, " ..tmp:%03d", cmdlvl);
    int row = addmac(name, brstrip(text));
    if (row >= 0 && dodo(row, nullptr, cmdstk[cmdlvl].flags) > 0) return 1;
    success = 0;
    return 0;
}

// The block test of DO and "{": -2 for a brace that does not close, a started block, or
// the word that names nothing (step to the unknown-word handling).
int blockorunknown() {
    size_t n = std::strlen(line);
    if ((n && line[0] == '{' && line[n - 1] != '}') || line[0] == '}') return -2;
    if (n && line[n - 1] == '}') return runblock(line);

    if (!unkmacro) {
        int row = mxlook(mactab, "on_unknown_command", nmac);
        if (row >= 0) {
            vxstrncpy(tmpbuf, line, LINBUFSIZ);
            int level = maclvl;
            char *s = nullptr;
            int x = cmtxt("text", "", &s, xxstring);
            if (x < 0) return x;
            vxstrncat(tmpbuf, " ", LINBUFSIZ);
            vxstrncat(tmpbuf, s, LINBUFSIZ);
            unkmacro = 1;
            dodebug(DEB_TEXT, "ON_UNKNOWN_COMMAND", tmpbuf);
            if (dodo(row, tmpbuf, cmdstk[cmdlvl].flags) > 0) runtolevel(level);
            else success = 0;
            unkmacro = 0;
            return success;
        }
    }
    if (n > 0) vxxprintf("?Not a command or macro name: \"%s\"\n", line);
    else vxxprintf("?Not a command or macro name.\n");
    return -9;
}

}  // namespace

int domacro(int cx) {
    if (cx == XXBLOCK) {
        dodebug(DEB_LABEL, "XXMACRO A");
        char *s = nullptr;
        int x = cmtxt("Braced list of commands", "", &s, nullptr);
        if (x < 0) return x;
        vxstrncpy(line, "{ ", LINBUFSIZ);
        vxstrncat(line, s, LINBUFSIZ);
        dodebug(DEB_TEXT, "XXMACRO B", line);
        return blockorunknown();
    }
    dodebug(DEB_LABEL, "XXMACRO 0");
    if (nmac == 0) {
        vxxprintf("\n?No macros defined\n");
        return -9;
    }
    buildmackey();
    fdb kw, fl;
    cmfdbi(&kw, FDB_KEYWORD, "Macro", "", "", nmac, 0, xxstring, mackey.data(), &fl);
    cmfdbi(&fl, FDB_FIELD, "", "", "", 0, 0, xxstring, nullptr, nullptr);
    int x = cmfdb(&kw);
    if (x == -3) {
        vxxprintf("?Macro name required\n");
        return -9;
    }
    if (x < 0) return x;
    if (cmresult.fcode == FDB_KEYWORD) {
        int row = cmresult.nresult;
        std::string name = mactab[row].name;
        int changed = mtchanged;
        char *s = nullptr;
        if ((x = cmtxt("optional arguments", "", &s, xxstring)) < 0) return x;
        std::string args = s;
        if (mtchanged != changed) row = mlook(mactab, name.c_str(), nmac);
        if (dodo(row, args.c_str(), cmdstk[cmdlvl].flags) > 0) return 1;
        success = 0;
        return 0;
    }
    vxstrncpy(line, cmresult.text ? cmresult.text : "", LINBUFSIZ);
    if (line[0] == '{' && (x = cmcfm()) < 0) return x;
    return blockorunknown();
}

int dolabel(int) {
    char *s = nullptr;
    int x = cmfld("label", "", &s, xxstring);
    if (x < 0 && x != -3) return x;
    dodebug(DEB_TEXT, "LABEL", x == -3 ? "" : s);
    x = cmcfm();
    return x < 0 ? x : 0;
}

int dogotocmd(int cx) {
    char *s = nullptr;
    int x = cmtxt("label", "", &s, xxstring);
    if (x < 0 && x != -3) return x;
    if ((!s || !*s) && cx != XXUFORWARD) {
        vxxprintf("?GOTO: Label name required: \"%s\" \"%s\"\n", atmbuf, cmdbuf);
        return -9;
    }
    const std::string_view label = brstripped(s);
    const size_t n = label.size() < sizeof lblbuf ? label.size() : sizeof lblbuf - 1;
    std::memcpy(lblbuf, label.data(), n);
    lblbuf[n] = '\0';
    return dogoto(lblbuf, cx);
}

int dosexpcmd(int) {
    constexpr int SXBUFL = 32773;
    std::vector<char> buf(SXBUFL, 0);
    int depth = 0, pieces = 0;
    size_t used = 0;
    sexprc = -1;
    for (;;) {
        char *s = nullptr;
        int x = cmtxt(pieces ? "Continuation of S-Expression"
                             : "S-Expression (\"help sexp\" for details)",
                      "", &s, xxstring);
        if (x < 0) return x;
        if (!*s) s = atmbuf;
        const size_t from = used;
        int n = vxmakmsg(buf.data() + used, SXBUFL - static_cast<int>(used), pieces ? " " : "(", s);
        if (n < 0 || used + n >= static_cast<size_t>(SXBUFL) - 1) {
            vxxprintf("?SEXP too long - %d max\n", SXBUFL);
            return -9;
        }
        used += n;
        for (size_t i = from; i < used; i++) {
            if (buf[i] == '\\' && i + 1 < used) i++;
            else if (buf[i] == '(') depth++;
            else if (buf[i] == ')') depth--;
        }
        // A typed expression goes on over more lines from the keyboard, one in a command
        // file over the file's next lines; one from a macro has no lines to go on with.
        const bool fromfile = xcmdsrc == SRC_TAKE && tlevel >= 0;
        if (depth < 0 || (depth > 0 && xcmdsrc != SRC_PROMPT && !fromfile)) {
            vxxprintf("?Unbalanced S-Expression: \"%s\"\n", buf.data());
            return -9;
        }
        if (depth == 0) break;
        pieces++;
        if (!fromfile) {
            cmini(vxxech);
            continue;
        }
        do {
            cmini(0);
            if (getnct(cmdbuf, CMDBL, tfile[tlevel], 0) < 0) {
                vxxprintf("?Unbalanced S-Expression: \"%s\"\n", buf.data());
                return -9;
            }
        } while (!*cmdbuf || std::strchr("\r\n\v\f", *cmdbuf));
        cmres();
    }
    makestr(&lastsexp, buf.data());
    split_result *sr = vxsplit(1, 0, buf.data(), " \t", nullptr, SPLIT_PAREN, 0, 0);
    if (!sr || sr->count != 1) {
        vxxprintf("?Invalid S-Expression: \"%s\"\n", lastsexp);
        return -9;
    }
    sexprc = 0;
    const char *v = dosexp(buf.data());
    if (sexprc != 0) {
        if (sexprc < 0) vxxprintf("?Invalid S-Expression: \"%s\"\n", lastsexp);
        return -9;
    }
    if (!v) v = "";
    if (sexpecho == 1 || (sexpecho == 2 && xcmdsrc == 0)) vxxprintf(" %s\n", v);
    makestr(&sexpval, v);
    success = sexppv >= 0 ? sexppv : 1;
    return success;
}
