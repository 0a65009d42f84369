// The script commands beside the dispatcher that are not in commands/basic.cpp: WRITE
// and WRITELN, EVALUATE, PROMPT, ARRAY, DATE, APC and the command-line command.
//
// `writab` and `arraytab` are the destination and operation tables of WRITE and ARRAY.
#include "commands/docmd.h"
#include "commands/handlers.h"
#include "commands/optops.h"

#include "commands/show/showscript.h"
#include "interp/dates.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "protocol/xferfile.h"
#include "connect/output.h"
#include "connect/xlate.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "interp/arraycmds.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interp/variables.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

// WRITE destinations: the logs (0..3) and the write file are file channels, the other
// two the console streams.
enum { WR_DEBUG = 0, WR_PACKET = 1, WR_SESSION = 2, WR_TRANS = 3, WR_SCREEN = 4, WR_FILE = 6,
       WR_ERROR = 7 };

// The rows stay sorted by word, as in the other keyword tables. The invisible KW_ABBREV rows from
// "t" to "transaction" are needed because each of these words begins both "transaction-log" and
// "transactions"; they settle it on WR_TRANS instead of leaving it ambiguous. A new word beginning
// with t has to be weighed against them.
extern const keyword_entry writab[] = {
    {"append-file", WR_FILE, KW_INVISIBLE},
    {"debug-log", WR_DEBUG, 0},
    {"error", WR_ERROR, 0},
    {"file", WR_FILE, 0},
    {"packet-log", WR_PACKET, 0},
    {"screen", WR_SCREEN, 0},
    {"session-log", WR_SESSION, 0},
    {"sys$output", WR_SCREEN, KW_INVISIBLE},
    {"t", WR_TRANS, KW_INVISIBLE | KW_ABBREV},
    {"tr", WR_TRANS, KW_INVISIBLE | KW_ABBREV},
    {"tra", WR_TRANS, KW_INVISIBLE | KW_ABBREV},
    {"tran", WR_TRANS, KW_INVISIBLE | KW_ABBREV},
    {"trans", WR_TRANS, KW_INVISIBLE | KW_ABBREV},
    {"transa", WR_TRANS, KW_INVISIBLE | KW_ABBREV},
    {"transac", WR_TRANS, KW_INVISIBLE | KW_ABBREV},
    {"transact", WR_TRANS, KW_INVISIBLE | KW_ABBREV},
    {"transacti", WR_TRANS, KW_INVISIBLE | KW_ABBREV},
    {"transactio", WR_TRANS, KW_INVISIBLE | KW_ABBREV},
    {"transaction", WR_TRANS, KW_INVISIBLE | KW_ABBREV},
    {"transaction-log", WR_TRANS, 0},
    {"transactions", WR_TRANS, KW_INVISIBLE},
};
extern const int nwritab = static_cast<int>(std::size(writab));

// Several words share one operation: "dcl" and "declare", "destroy" and "undeclare", "equate" and
// "link". A new operation code also needs a case in doarraycmd, otherwise it ends in the "not
// implemented" message there.
extern const keyword_entry arraytab[] = {
    {"clear", AR_CLEAR, 0},     {"copy", AR_COPY, 0},       {"dcl", AR_DCL, KW_INVISIBLE},
    {"declare", AR_DCL, 0},     {"destroy", AR_DESTROY, KW_INVISIBLE},
    {"equate", AR_LINK, KW_INVISIBLE},                      {"link", AR_LINK, 0},
    {"resize", AR_RESIZE, 0},   {"set", AR_SET, 0},         {"show", AR_SHOW, 0},
    {"sort", AR_SORT, 0},       {"undeclare", AR_DESTROY, 0},
};
extern const int narraytab = static_cast<int>(std::size(arraytab));

namespace {

// The file channel of a log or write-file destination.
int writechannel(int v) {
    switch (v) {
    case WR_DEBUG: return ZDEBUGLOG;
    case WR_PACKET: return ZPACKETLOG;
    case WR_SESSION: return ZSESSLOG;
    case WR_TRANS: return ZTRANSLOG;
    // WR_FILE is the one code that arrives here, since dowrite deals with the two console
    // destinations before it asks for a channel.
    default: return ZWRITEFILE;
    }
}

// The rest of the command as text, evaluated, one level of braces stripped.  0, or the
// negative parse result.
int evaltext(const char *help, std::string &out) {
    char *s = nullptr;
    int x = cmtxt(help, "", &s, xxstring);
    // -3 means that nothing was typed. It is taken as empty text, so a bare WRITELN SCREEN prints
    // an empty line and a bare DATE means the current time.
    if (x < 0 && x != -3) return x;
    std::string t = x == -3 || !s ? "" : s;
    // brstrip works on the buffer of the local string, so its result is copied into out before
    // that string goes away.
    out = brstrip(t.data());
    return 0;
}

}  // namespace

// Parses the destination and then the text, and writes to a console stream or a file channel. A
// parse failure comes back as a negative value; a write that parsed but failed returns 0 with
// success 0, so a script can test it.
int dowrite(int cx) {
    int x = cmkey(writab, nwritab, "to file or log", "", xxstring);
    if (x == -3) {
        vxxprintf("?Write to what?\n");
        return -3;
    }
    if (x < 0) return x;
    const int dest = x;
    std::string text;
    if ((x = evaltext("text", text)) < 0) return x;
    const bool ln = cx == XXWRITELN;
    // The console streams have no file channel and must be handled before writechannel, whose
    // default would send them to the write file.
    if (dest == WR_SCREEN || dest == WR_ERROR) {
        if (dest == WR_SCREEN) vxxprintf("%s%s", text.c_str(), ln ? "\n" : "");
        else vxxfprintf(stderr, "%s%s", text.c_str(), ln ? "\n" : "");
        std::string label = std::string(ln ? "WRITELN " : "WRITE ") +
                            (dest == WR_SCREEN ? "SCREEN" : "ERROR");
        dodebug(DEB_TEXT, label.c_str(), text.c_str());
        success = 1;
        return 1;
    }
    const int n = writechannel(dest);
    // A channel that is not open is refused before anything is written.
    if (chkfn(n) < 1) {
        vxxprintf("?File or log not open\n");
        success = 0;
        return 0;
    }
    int r = ln ? zsoutl(n, text.c_str()) : zsout(n, text.c_str());
    if (r < 0) vxxprintf("?Write error\n");
    success = r >= 0;
    return success;
}

// Has two forms, chosen by oldeval. The old form takes just an expression and prints its value;
// the other takes a variable name first and stores the value there without printing. In both,
// success tells whether a value was produced, and in the second also whether it could be stored.
int doeval(int cx) {
    std::string name;
    int x;
    if (!oldeval) {
        char *s = nullptr;
        // The name is evaluated for XXUEVALUATE alone. For the other command the field gets no
        // evaluation function, so a name like \%a can arrive with its backslash.
        x = cmfld("Variable name", "", &s, cx == XXUEVALUATE ? xxstring : nullptr);
        if (x == -3) {
            vxxprintf("?Variable name required\n");
            return -9;
        }
        if (x < 0) return x;
        name.assign(s, std::min<size_t>(std::strlen(s), 4095));
        // Drops the backslash of \%a or \&a[1], leaving %a or &a[1], so that both spellings reach
        // parsevar and addmac in the same form.
        if (name.size() > 1 && name[0] == '\\' && (name[1] == '%' || name[1] == '&'))
            name.erase(0, 1);
        if (name[0] == '%' || name[0] == '&') {
            int letter = 0, sub = 0;
            x = parsevar(name.c_str(), &letter, &sub);
            // Just the results 1 and 2 are accepted as a variable. A negative result is passed on,
            // and any other becomes the parse error -2.
            if (x != 1 && x != 2) return x < 0 ? x : -2;
        }
    }
    std::string expr;
    if ((x = evaltext("Integer arithmetic expression", expr)) < 0) return x;
    const char *v = evala(expr.c_str());
    std::string value = v ? v : "";
    // evalbuf takes the result in both forms, and an invalid expression leaves it empty.
    vxstrncpy(evalbuf, value.c_str(), sizeof evalbuf);
    if (oldeval) {
        if (!value.empty()) vxxprintf("%s\n", value.c_str());
        success = !value.empty();
        return success;
    }
    // No value means the expression was not valid: the variable keeps its old value.
    success = !value.empty() && addmac(name.c_str(), value.c_str()) >= 0;
    return success;
}

// Pushes a prompt level on the command stack, so that commands come from the user until the script
// is resumed. It returns at once; the pushed level does the rest. The message, if given, becomes
// the prompt of that level.
int doprompt() {
    std::string msg;
    char *s = nullptr;
    int x = cmtxt("Optional message", "", &s, xxstring);
    if (x < 0 && x != -3) return x;
    msg = x == -3 || !s ? "" : s;
    dodebug(DEB_NUM, "Prompt cmdlvl", "", cmdlvl);
    const int level = cmdlvl + 1;
    // Checked before the push, because level is used as a stack index: the highest one allowed is
    // CMDSTKL - 1.
    if (level > CMDSTKL - 1) {
        vxxprintf("?Command stack overflow: %d\n", level);
        return -9;
    }
    // The push moves on from this level, so its index is kept: the new level inherits its flags,
    // and its slot in prstring holds the saved prompt.
    const int below = cmdlvl;
    pushclvl(SRC_PROMPT, 0, cmdstk[below].flags);
    if (tra_cmd) vxxprintf("[%d] +P: \"(prompt)\"\n", cmdlvl);
    concb(static_cast<char>(escape));
    if (!quiet) vxxprintf("(Recursive command prompt: Resume script with CONTINUE, STOP to stop...)\n");
    if (!msg.empty()) {
        // The current prompt is saved before cmsetp replaces it; in the other order the old text
        // would be lost.
        makestr(&prstring[below], cmgetp());
        cmsetp(msg.c_str());
    }
    success = 1;
    return 1;
}

int doarraycmd(int) {
    int x = cmkey(arraytab, narraytab, "Array operation", "", xxstring);
    if (x < 0) return x;
    switch (x) {
    case AR_DCL: return dodcl(XXDECLARE);
    case AR_COPY: return copyarray();
    case AR_RESIZE: return rszarray();
    case AR_SORT: return dosort();
    // Both operations go to clrarray, which gets the code to tell them apart.
    case AR_CLEAR:
    case AR_SET: return clrarray(x);
    case AR_DESTROY: return unarray();
    case AR_SHOW: return showarray();
    case AR_LINK: return linkarray();
    default:
        vxxprintf("?Sorry, not implemented yet - \"%s\"\n", cmdbuf);
        return -9;
    }
}

int dodate(int) {
    std::string text;
    int x = evaltext("date and/or time, or carriage return for current", text);
    if (x < 0) return x;
    const char *d = cmcvtdate(text.c_str(), 1);
    if (d) {
        vxxprintf("%s\n", d);
        success = 1;
    } else {
        vxxprintf("?%s\n", cmdatemsg && *cmdatemsg ? cmdatemsg : "Date conversion error");
        success = 0;
    }
    return success;
}

// Sends the text as an Application Program Command: ESC _, the text, then ESC \. In local mode it
// goes out through dooutput as OUTPUT would send it, otherwise to standard output.
int doapc(int) {
    std::string text;
    int x = evaltext("Application Program Command text", text);
    if (x < 0) return x;
    if (local) {
        int n = std::snprintf(tmpbuf, LINBUFSIZ - 1, "\033_%s\033\\", text.c_str());
        // snprintf returns the length the whole sequence needs. A result at or above the limit
        // means it was cut short and would lack its terminator, so nothing is sent.
        if (n < 0 || n >= LINBUFSIZ - 1) {
            vxxprintf("?Too long\n");
            return -9;
        }
        success = dooutput(tmpbuf, XXOUTPUT);
        return success;
    }
    vxxprintf("%c_%s%c\\", 27, text.c_str(), 27);
    // Flushed so that the sequence does not wait in the stdio buffer.
    std::fflush(stdout);
    success = 1;
    return 1;
}

int docmdline(int) {
    std::string text;
    char *s = nullptr;
    int x = cmtxt("tolvex command-line arguments, -h for help", "", &s, xxstring);
    if (x < 0 && x != -3) return x;
    text = x == -3 || !s ? "" : s;
    // The words stay here after the options are read: some options keep pointers to
    // their values.
    static std::vector<char> buf;
    static char *words[65];
    // The program name stands in front so that the words have the layout of a real argument
    // vector, with the options after the first word.
    std::string all = "tolvex " + text;
    buf.assign(all.begin(), all.end());
    buf.push_back(0);
    int n = xwords(buf.data(), 64, words, 0);
    // The count is held to 63, which keeps xargv, starting at words[1], inside the 65 slots.
    xargc = n > 63 ? 63 : n;
    xargv = &words[1];
    sstate = static_cast<char>(optops.cmdlin());
    dodebug(DEB_NUM, "TOLVEX sstate", "", sstate);
    // A nonzero start state means that the options asked for a protocol action. It runs at once,
    // and its outcome in success becomes the result.
    if (sstate) {
        justone = 1;
        proto();
        return success;
    }
    success = 1;
    return 1;
}
