// HELP: choosing the text for a topic, the sub-topics (SET, REMOTE, FILE, FUNCTION,
// OPTIONS, EXTENDED-OPTIONS), and the pager.  The texts and their topic tables are in
// commands/helptext.cpp; a topic row names its word, which is looked up in the command's own
// table once, so a row follows its command wherever the code numbers go.
//
// Every text is printed only after the command is confirmed, so a topic followed by stray
// words prints nothing but the parser's message.  With a help file set, the file is shown
// for every topic.
#include "commands/help.h"

#include "commands/docmd.h"
#include "commands/filecmd.h"
#include "commands/ftpsetops.h"
#include "commands/files/files.h"
#include "commands/opthelp.h"
#include "commands/set/setcmd.h"
#include "commands/transfer/transfer.h"
#include "commands/ztvset.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/globals.h"
#include "interp/builtins.h"
#include "interp/cmdtab.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Takes the terminal's current size for the pager, which reads cmd_rows; callers run it before
// their first paged output. When the size query fails or either dimension is not positive, the old
// values stay, so the page limit is not computed from zero.
void refreshsize() {
    if (ttgwsiz() > 0 && tt_rows > 0 && tt_cols > 0) {
        cmd_rows = tt_rows;
        cmd_cols = tt_cols;
    }
}

// The pager over elements: the count starts at 1 and grows by each element's lines; past
// the screen (less three lines) and with more to come, the user is asked.  false: declined.
bool pageout(const std::vector<std::string_view> &elems) {
    int count = 1;
    for (size_t i = 0; i < elems.size(); i++) {
        const std::string_view e = elems[i];
        vxxprintf("%.*s\n", static_cast<int>(e.size()), e.data());
        count += 1 + static_cast<int>(std::count(e.begin(), e.end(), '\n'));
        // The test comes after printing, so an element is not split across a prompt. With cmd_rows
        // at 24 the limit is 21: starting from 1, the 21st single-line element brings the count to
        // 22 and asks. The last element asks nothing, since nothing follows it.
        if (count > cmd_rows - 3 && i + 1 < elems.size()) {
            if (!askmore()) return false;
            count = 0;
        }
    }
    return true;
}

// Trailing newlines are dropped first so the text does not end in empty elements, while blank
// lines inside it are kept: "a\n\nb\n" gives "a", "", "b". A null or empty text gives one empty
// element. The views point into text, which must outlive them.
std::vector<std::string_view> splitlines(const char *text) {
    std::vector<std::string_view> v;
    std::string_view t = text ? text : "";
    while (!t.empty() && t.back() == '\n') t.remove_suffix(1);
    size_t at = 0;
    while (at <= t.size()) {
        size_t nl = t.find('\n', at);
        if (nl == std::string_view::npos) nl = t.size();
        v.push_back(t.substr(at, nl - at));
        at = nl + 1;
    }
    return v;
}

// A text of this module, confirmed and paged between empty lines.
int hmsgt(const char *text) {
    // A negative result from the confirmation goes back unchanged and nothing is printed.
    // Declining the pager is no failure: it skips the closing blank line and still returns 0.
    int x = cmcfm();
    if (x < 0) return x;
    refreshsize();
    vxxprintf("\n");
    if (pageout(splitlines(text))) vxxprintf("\n");
    return 0;
}

// The value each topic row's word has in its table, found once.
const int *codesof(const helptopic *rows, int n, const keyword_entry *tab, int ntab,
                   std::vector<int> &codes) {
    // The caller's vector is the cache, filled on first use only, so each pair of topic rows and
    // keyword table needs a vector of its own. Sharing one would match rows against codes from
    // another table.
    if (codes.empty()) {
        codes.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            int idx = 0;
            codes[static_cast<size_t>(i)] = lookup(tab, rows[i].word, ntab, &idx);
        }
    }
    return codes.data();
}

// codes runs parallel to rows, index for index. The first row with the code wins; nullptr tells
// the caller to print its own "not available" message.
const char *textof(int code, const helptopic *rows, int n, const int *codes) {
    for (int i = 0; i < n; i++)
        if (codes[i] == code) return rows[i].text;
    return nullptr;
}

std::string trimmedcmd() {
    std::string cmd = cmdbuf ? cmdbuf : "";
    while (!cmd.empty() && (cmd.back() == '\r' || cmd.back() == '\n' || cmd.back() == ' '))
        cmd.pop_back();
    // For a buffer with nothing but tabs, or an empty one, the search returns npos; clamping it to
    // the size makes substr return an empty string instead of throwing.
    return cmd.substr(std::min(cmd.size(), cmd.find_first_not_of(" \t")));
}

// The failure is recorded in success only. The return value is 0, so the caller does not see a
// parse error.
int notavail(const std::string &what) {
    vxxprintf("Sorry, help not available for \"%s\"\n", what.c_str());
    success = 0;
    return 0;
}

// ---- SET, REMOTE, FILE -----------------------------------------------------------------

int sethelpline() {
    // SET LINE has its own function because the text includes device names known only at run time.
    // It is printed directly, without the pager, and the remote-mode paragraph appears only when
    // dfloc is zero.
    int x = cmcfm();
    if (x < 0) return x;
    const char *dev = ttgtpn();
    const char *dflt = dftty ? dftty : "";
    vxxprintf("\nSyntax: SET LINE (or SET PORT) [ switches ] [ devicename ]\n"
              "  Selects a serial-port device to use for making connections.\n");
    vxxprintf("  Typical device name for this platform: %s.\n", dev ? dev : "");
    vxxprintf("  The default device name is %s (i.e. none).\n", dflt);
    if (!dfloc)
        vxxprintf("  If you SET LINE to %s, Tolvex is in remote mode, serving or transferring\n"
                  "  over the terminal it was started from; SET LINE to any other device\n"
                  "  puts it in local mode, and SET LINE %s goes back to remote mode.\n",
                  dflt, dflt);
    vxxprintf("  To dial out, SET LINE to the modem's port, then SET MODEM TYPE and DIAL.\n"
              "  For a direct connection, SET LINE, SET SPEED, SET FLOW and CONNECT.\n"
              "  Switches:\n"
              "   /CONNECT - enter CONNECT mode once the device is open.\n"
              "   /SERVER  - enter server mode once the device is open.\n"
              "  Also see HELP SET SPEED, HELP SET FLOW, HELP SET MODEM, HELP DIAL.\n\n");
    return 0;
}

// y is the result of the caller's cmkey. -3 means no parameter was given and selects the general
// text, so it must be tested before the other negative codes are handed back.
int dohset(int y) {
    static std::vector<int> codes;
    if (y == -3) return hmsgt(hmhset);
    if (y < 0) return y;
    // The FTP client parses and confirms the rest itself, so this must come before any cmcfm here.
    // Until a client registers, the answer is -2.
    if (y == XYFTP) return ftpsetops.sethelp();
    if (y == XYLINE) return sethelpline();
    const char *t = textof(y, sethlp, nsethlp, codesof(sethlp, nsethlp, prmtab, nprm, codes));
    if (t) return hmsgt(t);
    int x = cmcfm();
    if (x < 0) return x;
    vxxprintf("Not available - \"%s\"\n", trimmedcmd().c_str());
    return 0;
}

// Works as dohset does, with y parsed by the caller, except that a request without a text ends in
// -9 rather than 0.
int dohrmt(int y) {
    static std::vector<int> codes;
    if (y == -3) return hmsgt(hmhrmt);
    if (y < 0) return y;
    if (y == 14) return hmsgt(hrset);
    const char *t = textof(y, rmthlp, nrmthlp, codesof(rmthlp, nrmthlp, remcmd, nrmt, codes));
    if (t) return hmsgt(t);
    int x = cmcfm();
    if (x < 0) return x;
    vxxprintf("?Sorry, no help available - \"%s\"\n", trimmedcmd().c_str());
    return -9;
}

// Serves both FILE, whose operation is still to be parsed, and the single-word forms, whose
// operation is implied by cx. XXFOPEN, for example, maps to "open", which fctab turns into the
// same code that HELP FILE OPEN would yield, so both reach one row of filhlp.
int dohfile(int cx) {
    static const struct { int cx; const char *op; } words[] = {
        {XXFOPEN, "open"},   {XXFCLOSE, "close"}, {XXFREAD, "read"},   {XXFWRITE, "write"},
        {XXFREWIND, "rewind"}, {XXFLIST, "list"}, {XXFFLUSH, "flush"}, {XXFSEEK, "seek"},
        {XXFSTATUS, "status"}, {XXFCOUNT, "count"},
    };
    static std::vector<int> codes;
    const int *c = codesof(filhlp, nfilhlp, fctab, nfctab, codes);
    int op = -1;
    if (cx == XXFILE) {
        op = cmkey(fctab, nfctab, "Operation", "", xxstring);
        if (op == -3) return hmsgt(hxxfile);
        if (op < 0) return op;
    } else {
        int idx = 0;
        for (auto &w : words)
            if (w.cx == cx) op = lookup(fctab, w.op, nfctab, &idx);
    }
    const char *t = textof(op, filhlp, nfilhlp, c);
    return t ? hmsgt(t) : -2;
}

// ---- FUNCTION --------------------------------------------------------------------------

int dohfunc(int code) {
    static std::vector<int> codes;
    // Confirmation comes once, ahead of every branch. That is why the branches below print
    // directly: hmsgt would ask for a second confirmation.
    int x = cmcfm();
    if (x < 0) return x;
    if (code == -3) {
        vxxprintf("\n Type SHOW FUNCTIONS to see a list of available functions.\n"
                  " Type HELP FUNCTION <name> for help on a particular function.\n"
                  " For function settings use HELP SET FUNCTION and SHOW SCRIPTS.\n\n");
        return 0;
    }
    int idx = 0;
    // The code of "word" is looked up by name, so renumbering fnctab does not break the match. Its
    // text goes through the pager; the texts from fnchlp are printed in one piece.
    if (code == lookup(fnctab, "word", nfuncs, &idx)) {
        refreshsize();
        vxxprintf("\n");
        if (pageout(splitlines(hmfword))) vxxprintf("\n");
        return 0;
    }
    const char *t = textof(code, fnchlp, nfnchlp, codesof(fnchlp, nfnchlp, fnctab, nfuncs, codes));
    if (!t) return notavail(trimmedcmd());
    vxxprintf("\n%s\n", t);
    return 0;
}

// Accepts a function name as it is written in a script as well as the bare name. A plain keyword
// parse is tried first, and only if that fails is the typed word stripped of its prefix and
// arguments and looked up again.
int hlpfunction() {
    int y = cmkeyx(fnctab, nfuncs, "Name of function", "", nullptr);
    if (y == -3) return dohfunc(-3);
    if (y < 0) {
        // Only these three codes lead to the second attempt; other negative results go straight
        // back to the caller.
        if (y != -2 && y != -9 && y != -6) return y;
        // Noted before the lookup and put back after it, so that the cmcfm in dohfunc finds the
        // end-of-command state the keyword parse left.
        const bool last = cmflgs == 1;
        std::string typed = atmbuf ? atmbuf : "";
        std::string name = typed.substr(0, typed.find('('));
        // Skips one or two backslashes and the F. For "\fword(abc)" the cut at the parenthesis
        // leaves "\fword", at ends at 2 and "word" is looked up; for "\\fword" at ends at 3.
        size_t at = 0;
        if (at < name.size() && name[at] == '\\') at++;
        if (at + 1 < name.size() && name[at] == '\\' && (name[at + 1] == 'f' || name[at + 1] == 'F'))
            at += 2;
        else if (at < name.size() && (name[at] == 'f' || name[at] == 'F'))
            at++;
        int idx = 0;
        y = name.size() > at ? lookup(fnctab, name.c_str() + at, nfuncs, &idx) : -1;
        if (y < 0) {
            vxxprintf("?No such function - \"%s\"\n", typed.c_str());
            return -9;
        }
        if (last) cmflgs = 1;
    }
    return dohfunc(y);
}

// ---- OPTIONS, EXTENDED-OPTIONS ---------------------------------------------------------

int dohopts() {
    char *s = nullptr;
    int x = cmtxt("A command-line option character,\nor the word ALL, or carriage return for an "
                  "overview", "", &s, xxstring);
    if (x < 0) return x;
    std::string t = s ? s : "";
    refreshsize();
    if (t.empty()) return hmsga(cmdlhlp);
    // Prints one option and returns false only when the user declines more output. A character
    // without help text returns true, so the ALL loop passes over gaps.
    auto one = [](int c, int &count) {
        if (c < 0 || c > 127 || !opthlp[c]) return true;
        const char *act = optact[c] ? " (action option)" : "";
        // The rows the entry takes, its closing blank line included. Checking before printing
        // keeps an entry whole: with 24 rows, one with an argument asks first once count exceeds
        // 19.
        int lines = arghlp[c] ? 4 : 3;
        if (count > cmd_rows - lines - 1) {
            if (!askmore()) return false;
            count = 0;
        }
        if (arghlp[c]) {
            vxxprintf(" -%c <arg>%s\n     %s\n     Argument: %s\n\n", c, act, opthlp[c], arghlp[c]);
        } else {
            vxxprintf(" -%c  %s%s\n     Argument: (none)\n\n", c, opthlp[c], act);
        }
        count += lines;
        return true;
    };
    // "-x" and "x" mean the same; a lone "-" has size 1 and is kept as the option character.
    if (t.size() == 2 && t[0] == '-') t.erase(0, 1);
    if (t.size() != 1 && t != "all" && t != "ALL") {
        vxxprintf("?A single character, please, or carriage to list them all.\n");
        return -9;
    }
    int count = 1;
    vxxprintf("\n");
    if (t == "all" || t == "ALL") {
        vxxprintf("The following command-line options are available:\n\n");
        // The heading and the blank line under it; the blank line above is the 1 that count starts
        // with.
        count += 2;
        for (int c = 33; c <= 127; c++)
            if (!one(c, count)) return 0;
        return 0;
    }
    // Without the cast, a character above 127 could become negative where char is signed. Either
    // way one() rejects it before indexing its tables.
    one(static_cast<unsigned char>(t[0]), count);
    return 0;
}

int doxopts() {
    refreshsize();
    int y = cmkey(xargtab, nxargtab, "Extended argument without the \"--\" prefix", "", xxstring);
    if (y == -3) {
        vxxprintf("\n");
        int count = 0;
        for (int i = 0; i < XARGSLOTS; i++) {
            if (!xopthlp[i]) continue;
            vxxprintf("%s\n   %s\n\n", xopthlp[i], xarghlp[i] ? xarghlp[i] : "");
            count += 3;
            // Checked after each entry, with a margin of six rows. At 24 rows the limit is 18, so
            // the seventh entry, bringing count to 21, is the first to ask.
            if (count > cmd_rows - 6) {
                if (!askmore()) return 0;
                count = 0;
            }
        }
        return 1;
    }
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    // The keyword's value is also the index into xopthlp and xarghlp, hence the range check. A
    // slot without text prints nothing.
    if (y >= 0 && y < XARGSLOTS && xopthlp[y])
        vxxprintf("\n%s\n   %s\n\n", xopthlp[y], xarghlp[y] ? xarghlp[y] : "");
    return 1;
}

// The names stand in code order, so the code itself is the index; DEL lies outside that run and is
// tested apart. Other characters give an empty string, not null, which keeps the result printable
// with %s.
const char *ctlname(int c) {
    static const char *const names[] = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF",
        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
        "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US",
    };
    if (c == 127) return "DEL";
    return c >= 0 && c < 32 ? names[c] : "";
}

}  // namespace

// For short texts: confirms and prints in one piece, without the pager. A null text prints as an
// empty line.
int hmsg(const char *text) {
    int x = cmcfm();
    if (x < 0) return x;
    vxxprintf("\n%s\n\n", text ? text : "");
    return 0;
}

int hmsga(const char *const *lines) {
    int x = cmcfm();
    if (x < 0) return x;
    refreshsize();
    std::vector<std::string_view> v;
    // The list ends at a null pointer or at an empty string, so a blank line within the help must
    // be a newline inside an element; an "" there would cut off the rest.
    for (; lines && *lines && **lines; lines++) v.emplace_back(*lines);
    vxxprintf("\n");
    if (pageout(v)) vxxprintf("\n");
    return 0;
}

int dohlp(int) {
    if (helpfile && *helpfile) {
        char *s = nullptr;
        // Takes the rest of the command as free text, so any topic is accepted, and the whole file
        // is shown through dotype.
        int x = cmtxt("", "", &s, nullptr);
        if (x < 0) return x;
        return dotype(helpfile, xaskmore, 0, 0, nullptr, 0, nullptr, 0, -1, nullptr, 0);
    }
    int cx = cmkey2(cmdtab, ncmd, "Command or topic", "help", toktab, xxstring, 2);
    // -5 means a token such as a punctuation command was typed instead of a keyword; its command
    // code is found so that the switch and the topic table treat it like any other.
    if (cx == -5) cx = tokcode(chktok(toktab));
    if (cx < 0) return cx;
    // Copied before further parsing can refill the atom buffer. The DEFINE case needs it to tell
    // the "." form from the word, as both arrive with the same code.
    const std::string hlptok = atmbuf ? atmbuf : "";
    static std::vector<int> codes;
    switch (cx) {
    case XXFILE: case XXFCLOSE: case XXFFLUSH: case XXFLIST: case XXFOPEN: case XXFREAD:
    case XXFSEEK: case XXFSTATUS: case XXFWRITE: case XXFREWIND: case XXFCOUNT:
        return dohfile(cx);
    case XXHELP: {
        int x = cmcfm();
        if (x < 0) return x;
        // The version line must follow the confirmation and precede the text, so the steps of
        // hmsgt are spelled out here.
        vxxprintf("\n%s, help text.\n", versio ? versio : "Tolvex");
        refreshsize();
        if (pageout(splitlines(tophlp))) vxxprintf("\n");
        return 0;
    }
    case XXCONNECT:
    case XXCQ: {
        int x = hmsgt(hmxxcon);
        if (x < 0) return x;
        const int e = escape & 0x7f;
        vxxprintf("Your escape character is Ctrl-%c (ASCII %d, %s)\r\n", e ^ 64, escape,
                  ctlname(e));
        return 0;
    }
    case XXDEFINE: return hmsgt(!hlptok.empty() && hlptok[0] == '.' ? hxxdot : hxxdef);
    case XXPUSH:
        // With nopush set, the topic is reported as unavailable, though a text for it exists.
        if (nopush) {
            int x = cmcfm();
            if (x < 0) return x;
            return notavail(trimmedcmd());
        }
        return hmsgt(hxxshe);
    case XXREMOTE: return dohrmt(cmkey(remcmd, nrmt, "Remote command", "", xxstring));
    case XXSET: return dohset(cmkey(prmtab, nprm, "Parameter", "", xxstring));
    case XXFTP: return ftpsetops.help();
    case XXFUNCTION: return hlpfunction();
    case XXOPTIONS: return dohopts();
    case XXEXTENDED_OPTIONS: return doxopts();
    default: break;
    }
    const char *t = textof(cx, cmdhlp, ncmdhlp, codesof(cmdhlp, ncmdhlp, cmdtab, ncmd, codes));
    if (t) return hmsgt(t);
    int x = cmcfm();
    if (x < 0) return x;
    std::string cmd = trimmedcmd();
    // Only the last word is reported: "help xyz" gives "xyz". Trailing blanks are already gone, so
    // the last separator found stands before a word.
    size_t sp = cmd.find_last_of(" \t");
    return notavail(sp == std::string::npos ? cmd : cmd.substr(sp + 1));
}

// This and donews go through hmsgt directly, so they show their built-in text even when a help
// file is set.
int dointro() { return hmsgt(introtxt); }
int donews() { return hmsgt(newstxt); }
