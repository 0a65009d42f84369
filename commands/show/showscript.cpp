// SHOW MACROS, GLOBALS, ARGUMENTS, ARRAYS, VARIABLES, FUNCTIONS, SCRIPTS, COMMAND, INPUT,
// OUTPUT, KEY, STATUS and COUNT, with the definition printer they share.
//
// Reports only read the interpreter's tables; the exceptions are the line counter `slc`,
// the scratch buffer `line` and the screen size that VARIABLES and FUNCTIONS refresh.
#include "commands/show/showscript.h"

#include "connect/locus.h"
#include "interp/builtins.h"
#include "interp/learn.h"
#include "interp/varcmds.h"
#include "commands/set/setscript.h"
#include "commands/show/showcmd.h"
#include "connect/input.h"
#include "core/showtext.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/bicodes.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "core/keywords.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interp/recall.h"
#include "interp/variables.h"
#include "protocol/autodl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// Prints the interpreter's state as text reports, with shoprintf carrying nearly every line to the
// console. Definitions go through shomac, which breaks them into screen lines, counts those in slc
// and asks through macpause when the screen is full; its -1 means the user stopped, and the loops
// over macros and globals end on it. Callers set slc before their first shomac, since it runs on
// from one definition to the next. Arrays and built-in variables page with line counters of their
// own. Reports that parse their own fields hand a negative parser code back before printing
// anything.
int slc = 0;

namespace {

// Bounds the parse loop in shomacros: after 64 rounds the names gathered so far are shown, without
// waiting for the end of the command.
constexpr int MAXSHOWNAMES = 64;      // names one SHOW MACROS reads
constexpr int SHOWNAMESL = 32773;     // room for all of them together, as in `line`

// The screen size, as the terminal now has it.
void newscreen() {
    // cmd_rows and cmd_cols change together, and only when the query succeeds with both sizes
    // positive. Otherwise the old size stays, so the paging and wrapping sums below never take a
    // zero from here.
    if (ttgwsiz() > 0 && tt_rows > 0 && tt_cols > 0) {
        cmd_rows = tt_rows;
        cmd_cols = tt_cols;
    }
}

// The "more?" check of the definition printer; false when the user stopped.
bool macpause(int &col) {
    // A column above 2 means the printer is in the middle of a line, where a prompt would cut the
    // text, so only a line start can pause. With 24 rows the question comes once slc reaches 22. A
    // yes starts a fresh screen with slc at 0.
    if (col > 2 || slc <= cmd_rows - 3) return true;
    if (!askmore()) return false;
    slc = 0;
    col = 1;
    return true;
}

// Lets a missing argument go to a %s format, where a null pointer would be undefined behaviour.
const char *nul(const char *s) { return s ? s : "(NULL)"; }

}  // namespace

// Formats twice: the first pass only measures, the second fills a string of exactly that size, so
// no text is cut. Returns the length in bytes, or -1 with nothing printed when the format fails.
int shoprintf(const char *fmt, ...) {
    va_list ap, aq;
    va_start(ap, fmt);
    // The measuring pass uses up its argument list, so it gets a copy and ap stays fresh for the
    // real one.
    va_copy(aq, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, aq);
    va_end(aq);
    if (n < 0) {
        va_end(ap);
        return -1;
    }
    std::string s(static_cast<size_t>(n), '\0');
    // The extra byte lets vsnprintf write its closing NUL onto the string's own terminator; with
    // size() alone the last character would be lost.
    std::vsnprintf(s.data(), s.size() + 1, fmt, ap);
    va_end(ap);
    // Pieces that never end between a CR and its LF, which service mode would pull apart.
    for (size_t at = 0; at < s.size();) {
        size_t k = std::min<size_t>(SHOPIECE, s.size() - at);
        // A CR that would end a piece is left to start the next one, beside its LF. If byte 2048
        // of a longer text is a CR, this piece is 2047 bytes long. Requiring k > 1 keeps k from
        // falling to 0, which would loop for ever.
        if (k > 1 && at + k < s.size() && s[at + k - 1] == '\r') k--;
        // The text goes in as an argument, not as the format, so percent signs in a macro
        // definition print as they are.
        vxxprintf("%.*s", static_cast<int>(k), s.data() + at);
        at += k;
    }
    return n;
}

// Walks the definition one character at a time, gathering a screen line in out and flushing it at
// each break. A null name prints nothing and returns 0, and so do on_exit and on_logout in server
// mode while ztvdcf is set, so a caller's loop simply goes on to the next macro.
int shomac(const char *name, const char *def) {
    if (!name) return 0;
    if (inserver && ztvdcf &&
        (!strcasecmp(name, "on_exit") || !strcasecmp(name, "on_logout")))
        return 0;
    dodebug(DEB_TEXT, "shomac s1", name);
    dodebug(DEB_TEXT, "shomac s2", def ? def : "(not defined)");
    if (!def) def = "(not defined)";
    const char *eol = inserver ? "\r\n" : "\n";
    std::string out = std::string(name) + " = ";
    // Output goes out at each line break, so the pager and a line end see whole lines.
    auto flush = [&] {
        shoprintf("%s", out.c_str());
        std::fflush(stdout);
        out.clear();
    };
    // col is the 1-based column the next character will take. For "abc" the text "abc = " fills
    // six columns, so col starts at 7.
    int col = static_cast<int>(std::strlen(name)) + 4;
    int depth = 0;
    for (const char *s = def; *s; s++) {
        char c = *s;
        if (c == '(') {
            depth++;
        } else if (c == ')' && --depth < 0) {
            // A stray closing parenthesis puts the depth back to 0 instead of leaving it negative,
            // so later commas still count as top-level.
            depth = 0;
        }
        // Only commas outside parentheses separate commands. "a,(b,c)" prints as "a,-" and then "
        // (b,c)", the inner comma staying in place. Changing c to a newline sends the comma into
        // the same branch as a real newline in the definition, which breaks the line without
        // adding ",-".
        if (c == ',' && depth == 0) {
            out += ",-";
            c = '\n';
        }
        if (c == '\n') {
            out += eol;
            flush();
            // One blank indents the continuation, and the loop after it drops the definition's own
            // blanks, so the indent is the same whatever the spacing was. That blank fills column
            // 1, hence col becomes 2.
            out += ' ';
            while (s[1] == ' ') s++;
            col = 2;
            slc++;
        } else {
            out += c;
            // Keeps the last column for the dash. At 80 columns col reaches 80 once 79 characters
            // stand on the line, and the dash becomes the 80th.
            if (++col > cmd_cols - 1) {
                out += '-';
                out += eol;
                flush();
                slc++;
                col = 1;
            }
        }
        // Runs after each character but can ask only just after a break, when out holds at most
        // the start of a new line. On a stop that remainder is dropped; the lines already flushed
        // stay on the screen.
        if (!macpause(col)) {
            out.clear();
            return -1;
        }
    }
    out += eol;
    flush();
    slc++;
    // A zero column makes macpause look at the line count after the final line too. A "no" there
    // returns -1 although the definition was printed whole, so the caller does not start another
    // one.
    int col0 = 0;
    return macpause(col0) ? 0 : -1;
}

// Works in two stages: it first collects names and patterns until the command ends, then prints.
// No names at all means the whole macro table.
int shomacros() {
    std::vector<keyword_entry> names;
    names.reserve(static_cast<size_t>(nmac));
    // Builds a keyword table in mactab order for the parser. Macros with flag bit 1 set are marked
    // invisible there, but the reports below do not test that flag.
    for (int i = 0; i < nmac; i++)
        names.push_back({mactab[i].name, i, (mactab[i].flags & 1) ? KW_INVISIBLE : 0});
    std::vector<std::string> list;
    size_t room = SHOWNAMESL;
    for (int n = 0; n < MAXSHOWNAMES; n++) {
        fdb kw, word, end;
        // The alternatives are set up from last to first because each one takes a pointer to the
        // next: keyword, then free word, then end of command. With no macros the parse starts at
        // the word, since the keyword table would be empty.
        cmfdbi(&end, FDB_CONFIRM, "", "", "", 0, 0, nullptr, nullptr, nullptr);
        cmfdbi(&word, FDB_FIELD, "Macro name or pattern", "", "", 0, 0, xxstring, nullptr, &end);
        cmfdbi(&kw, FDB_KEYWORD, "Macro name", "", "", nmac, 0, xxstring, names.data(), &word);
        int x = cmfdb(nmac > 0 ? &kw : &word);
        if (x < 0) return x;
        if (cmresult.fcode == FDB_CONFIRM) break;
        std::string name = cmresult.text ? cmresult.text : "";
        if (cmresult.fcode == FDB_KEYWORD) {
            // What was typed is replaced by the name as the table spells it: from mlook when it
            // finds the text, otherwise from the entry the parser matched.
            int k = mlook(mactab, atmbuf, nmac);
            name = k >= 0 ? mactab[k].name : names[cmresult.nresult].word;
        }
        // Each name costs its length plus one byte of the shared room. One that does not fit is
        // left out, yet parsing goes on, so a shorter name later can still be taken.
        if (name.size() + 1 > room) continue;   // no room left for it
        room -= name.size() + 1;
        list.push_back(name);
        // Either value ends the list at once, without another round to parse the confirmation.
        if (x == 1 || cmflgs == 1) break;
    }
    if (list.empty()) {
        shoprintf("Macros:\n");
        // Counts the heading just printed, so the first pause comes a line earlier.
        slc = 1;
        for (int i = 0; i < nmac; i++)
            if (shomac(mactab[i].name, mactab[i].definition) < 0) break;
        return 1;
    }
    // A "no" at a pause ends the report here too, not only the definition it came in.
    slc = 0;
    for (const std::string &name : list) {
        if (name.empty()) continue;
        // A pattern prints every macro it matches, in table order. A name without wildcards takes
        // the lookup below and prints at most one.
        if (iswild(name.c_str())) {
            bool found = false;
            for (int i = 0; i < nmac; i++)
                if (vxmatch(name.c_str(), mactab[i].name, 0, VXM_DOTOK)) {
                    found = true;
                    if (shomac(mactab[i].name, mactab[i].definition) < 0) return 1;
                }
            if (!found) shoprintf("%s - (not defined)\n", name.c_str());
            continue;
        }
        // mlook is asked only when mxlook finds nothing. Its -2 is reported as ambiguous, any
        // other negative result as not defined.
        int k = mxlook(mactab, name.c_str(), nmac);
        if (k < 0) k = mlook(mactab, name.c_str(), nmac);
        if (k == -2) shoprintf("%s - ambiguous\n", name.c_str());
        else if (k < 0) shoprintf("%s - (not defined)\n", name.c_str());
        else if (shomac(mactab[k].name, mactab[k].definition) < 0) return 1;
    }
    return 1;
}

// g_var is indexed by character code, and the printable codes 33 to 126 are tried in order. The
// heading waits for the first variable that is set, and slc starts at 1 to count it.
int shoglobals() {
    slc = 1;
    bool any = false;
    for (int c = 33; c <= 126; c++) {
        if (!g_var[c]) continue;
        if (!any) shoprintf("Global variables:\n");
        any = true;
        char name[8];
        // Writes a blank, a backslash, a percent sign and the character: code 97 gives " \%a".
        std::snprintf(name, sizeof name, " \\%%%c", c);
        if (shomac(name, g_var[c]) < 0) break;
    }
    if (!any) shoprintf(" No variables defined\n");
    return 1;
}

// Inside a macro the arguments come from that level's tables, otherwise from the top-level ones.
// Both loops stop at the argument count or at MAXARGLIST, whichever comes first, so a large count
// cannot run past the index limit.
int shoargs() {
    if (maclvl >= 0) {
        int n = macargc[maclvl];
        shoprintf("Macro arguments at level %d (\\v(argc) = %d):\n", maclvl, n);
        for (int i = 0; i < n && i <= MAXARGLIST; i++) {
            if (i <= 9) {
                shoprintf(" \\%%%d = %s\n", i, nul(m_arg[maclvl][i]));
            } else {
                // Arguments from 10 up are kept in a separate vector that may be null for this
                // level; each then prints as "(NULL)".
                char **v = m_xarg[maclvl];
                shoprintf(" \\&_[%d] = %s\n", i, nul(v ? v[i] : nullptr));
            }
        }
        return 1;
    }
    shoprintf("Top-level arguments (\\v(argc) = %d):\n", topargc);
    for (int i = 0; i < topargc && i <= MAXARGLIST; i++) {
        // At top level \%0 to \%9 are global variables, so one argument can print twice: as the
        // variable's present value and as the array element.
        if (i <= 9 && g_var['0' + i]) shoprintf(" \\%%%d = %s\n", i, g_var['0' + i]);
        if (toparg[i]) shoprintf(" \\&_[%d] = %s\n", i, toparg[i]);
    }
    return 1;
}

int showarray() {
    char *s = nullptr;
    int x = cmfld("Array name", "", &s, nullptr);
    // -3 is taken as an empty field, which asks for the list of declared arrays; other negative
    // codes go back to the caller.
    if (x < 0 && x != -3) return x;
    vxstrncpy(line, x == -3 ? "" : s, LINBUFSIZ);
    if ((x = cmcfm()) < 0) return x;
    if (!*line) {
        bool any = false;
        for (int i = 0; i < NARRAYS; i++) {
            if (!a_ptr[i]) continue;
            if (!any) shoprintf("Declared arrays:\n");
            any = true;
            shoprintf(" \\&%c[%d]", arrayitoa(i), a_dim[i]);
            // A link holds the index of another array; a negative value means this one is not
            // linked.
            if (a_link[i] >= 0) shoprintf(" => \\&%c[]", arrayitoa(a_link[i]));
            shoprintf("\n");
        }
        if (!any) shoprintf(" No arrays declared\n");
        return 1;
    }
    // -1 stands for "not given" until arraybounds fills in a bound.
    int lo = -1, hi = -1;
    int a = arraybounds(line, &lo, &hi);
    if (a < 0 || a >= NARRAYS) {
        shoprintf("?Bad array: %s\n", line);
        return -9;
    }
    char **ap = a_ptr[a];
    if (!ap) {
        shoprintf("Array not declared: %s\n", line);
        // Naming an array that is not declared is no error here: the command still counts as
        // successful.
        success = 1;
        return 1;
    }
    int dim = a_dim[a];
    // With dimension 10, bounds 3 and 5 show elements 3 to 5, 3 alone shows just that element, and
    // no bounds show 0 to 10. The index equal to the dimension is an element too, so the clamp
    // below stops at dim and not one before it.
    int top = hi > 0 ? hi : (lo > 0 ? lo : dim);
    if (lo < 0) lo = 0;
    if (top > dim) top = dim;
    shoprintf("\\&%c[]: Dimension = %d", arrayitoa(a), dim);
    if (a_link[a] >= 0) shoprintf(" (Link to \\&%c[])", arrayitoa(a_link[a]));
    shoprintf("\n");
    int lines = 1;
    for (int i = lo; i <= top; i++) {
        if (!ap[i]) continue;
        shoprintf("%3d. %s\n", i, ap[i]);
        if (!xaskmore) continue;
        // Five is the width of the "%3d. " prefix for indexes up to 999. The length is then
        // rounded up to whole screen lines: 100 characters make 105 columns, which is 2 lines on
        // an 80-column screen. An unknown width counts as one line.
        int len = static_cast<int>(std::strlen(ap[i])) + 5;
        lines += cmd_cols > 0 ? (len + cmd_cols - 1) / cmd_cols : 1;
        if (lines > cmd_rows - 3) {
            if (!askmore()) break;
            lines = 0;
        }
    }
    return 1;
}

namespace {

// How SHOW VARIABLES writes a value: the newline as codes, texts that may hold control
// characters (what INPUT read, a REMOTE QUERY reply, the modem command strings) wrapped.
enum { V_PLAIN, V_CODES, V_WRAP };
int varstyle(int code) {
    switch (code) {
    case VN_NEWLINE: return V_CODES;
    case VN_INPUT: case VN_QUERY:
    case VN_M_AA_OFF: case VN_M_AA_ON: case VN_M_DC_OFF: case VN_M_DC_ON: case VN_M_DIAL:
    case VN_M_EC_OFF: case VN_M_EC_ON: case VN_M_FC_HW: case VN_M_FC_NO: case VN_M_FC_SW:
    case VN_M_HUP: case VN_M_INIT: case VN_M_PULSE: case VN_M_TONE: return V_WRAP;
    default: return V_PLAIN;
    }
}

// Printable ASCII goes out as it is and other bytes as codes, so a CR shows as \{13} and cannot
// move the cursor.
void showrapped(const char *v) {
    // An allowance for the " \v(name) = " already on the line; lines after a wrap start at 0.
    int col = 12;
    // Read as unsigned so that bytes above 127 give codes such as \{200} and not negative numbers.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(v); *p; p++) {
        char piece[16];
        if (*p >= 32 && *p < 127) std::snprintf(piece, sizeof piece, "%c", *p);
        else std::snprintf(piece, sizeof piece, "\\{%d}", *p);
        int w = static_cast<int>(std::strlen(piece));
        // The test comes before the piece is printed, so a code like \{13} moves to the next line
        // whole.
        if (col + w >= cmd_cols - 1) {
            shoprintf("\n");
            col = 0;
        }
        shoprintf("%s", piece);
        col += w;
    }
    shoprintf("\n");
}

// A null list means no pattern was given and everything is wanted. Words count from 1, as vxsplit
// numbers them, and one match is enough.
bool wanted(const char *name, const split_result *words) {
    if (!words) return true;
    for (int i = 1; i <= words->count; i++)
        if (vxmatch(words->words[i], name, 0, VXM_SEARCH)) return true;
    return false;
}

}  // namespace

// Parses the patterns, then evaluates and prints the visible variables one by one in table order.
// The screen size is refreshed first because both the paging and the wrapping depend on it.
int shovariables() {
    char *s = nullptr;
    int x = cmtxt("Variable name or pattern", "", &s, xxstring);
    if (x < 0) return x;
    vxstrncpy(line, s ? s : "", LINBUFSIZ);
    newscreen();
    const split_result *words = nullptr;
    std::vector<std::string> pats;
    split_result kept = {nullptr, 0};
    std::vector<char *> ptrs;
    if (*line) {
        split_result *r = vxsplit(1, 0, line, nullptr, "_-^$*?[]{}", 0, 0, 0);
        if (!r || r->count < 0) return 1;
        // The words are copied: evaluating a variable may split texts again.
        ptrs.push_back(nullptr);
        // All the strings go in before any pointer is taken: a growing vector moves its strings,
        // and pointers into short ones would be left dangling. The null pushed first keeps the
        // numbering from 1, and the count leaves it out.
        for (int i = 1; i <= r->count; i++) pats.emplace_back(r->words[i]);
        for (auto &p : pats) ptrs.push_back(p.data());
        kept = {ptrs.data(), static_cast<int>(pats.size())};
        words = &kept;
    }
    int lines = 0;
    for (int i = 0; i < nvars; i++) {
        const keyword_entry &k = vartab[i];
        if ((k.flags & KW_INVISIBLE) || !wanted(k.word, words)) continue;
        // Asked before a variable is printed, so no prompt follows the last one.
        if (lines > cmd_rows - 3) {
            if (!askmore()) break;
            lines = 0;
        }
        std::string name = k.word;
        const char *v = nvlook(name.c_str());
        // Copied before any printing, with a null result turned into an empty text.
        std::string val = v ? v : "";
        shoprintf(" \\v(%s) = ", name.c_str());
        switch (varstyle(k.value)) {
        case V_CODES:
            for (unsigned char c : val) shoprintf("\\{%d}", c);
            shoprintf("\n");
            break;
        case V_WRAP:
            if (val.empty()) shoprintf("\n");
            else showrapped(val.c_str());
            break;
        default: shoprintf("%s\n", val.c_str());
        }
        lines++;
    }
    return 1;
}

// The size is refreshed first, so kwdhelp runs with the current rows and columns.
int shofunctions() {
    newscreen();
    shoprintf("\nThe following functions are available:\n\n");
    kwdhelp(fnctab, nfuncs, "", "\\F", "()", 3, 0);
    shoprintf("\n");
    shoprintf("HELP FUNCTION <name> gives the calling conventions of the given function.\n\n");
    return 1;
}

void shoinput() {
    // Indexed by instatus, for 0 to 4 only: negative values return before the lookup, and 5 and
    // above take texts of their own.
    static const char *const i_text[] = {"success", "timeout", "interrupted", "internal error",
                                         "i/o error"};
    shoprintf(" Input autodownload:     %s\n", showoff(inautodl));
    shoprintf(" Input cancellation:     %s\n", showoff(inintr));
    // Case and timeout are kept for each command level; the line shows the setting at the current
    // one.
    shoprintf(" Input case:             %s\n", inpcas[cmdlvl] ? "observe" : "ignore");
    shoprintf(" Input buffer-length:    %d\n", inbufsize);
    shoprintf(" Input echo:             %s\n", showoff(inecho));
    shoprintf(" Input silence:          %d (seconds)\n", insilence);
    shoprintf(" Input timeout:          %s\n", intime[cmdlvl] ? "quit" : "proceed");
    if (instatus < 0) {
        shoprintf(" Last INPUT:             -1 (INPUT command not yet given)\n");
        return;
    }
    // Status 5 is the remote service switching to server mode; it has no text of its own.
    const char *t = instatus < 5 ? i_text[instatus] : instatus == 5 ? "server mode" : "unknown";
    shoprintf(" Last INPUT:             %d (%s)\n", instatus, t);
}

void shooutput() {
    shoprintf(" Output pacing:          %d (milliseconds)\n", pacing);
    shoprintf(" Output special-escapes: %s\n", showoff(outesc));
}

// Adds the return value that a report of the SHOW table needs; shoinput itself returns nothing
// because SHOW SCRIPTS prints the same lines within its own report.
int shoinputrep() {
    shoinput();
    return 1;
}

int shooutputrep() {
    shooutput();
    return 1;
}

// The TAKE and macro error settings belong to the current command level, so the same command can
// report differently inside a macro or command file.
int shoscripts() {
    shoprintf(" Command quoting:        %s\n", showoff(cmdgquo()));
    shoprintf(" Take  echo:             %s\n", showoff(techo));
    shoprintf(" Take  error:            %s\n", showoff(takerr[cmdlvl]));
    shoprintf(" Macro echo:             %s\n", showoff(mecho));
    shoprintf(" Macro error:            %s\n", showoff(merror[cmdlvl]));
    shoprintf(" Quiet:                  %s\n", showoff(quiet));
    shoprintf(" Function diagnostics:   %s\n", showoff(fndiags));
    shoprintf(" Function error:         %s\n", showoff(fnerror));
    if (learnfile)
        shoprintf(" LEARN file:             %s (%s)\n", learnfile, learning ? "ON" : "OFF");
    else
        shoprintf(" LEARN file:             (none)\n");
    shoinput();
    shooutput();
    shoprintf(" Script echo:            %s\n", showoff(secho));
    shoprintf(" Command buffer length:  %d\n", CMDBL);
    shoprintf(" Atom buffer length:     %d\n", ATMBL);
    return 1;
}

int shocommand() {
    shoprintf(" Command autodownload: %s\n", showoff(cmdadl));
    shoprintf(" Command bytesize: %d bits\n", cmdmsk == 255 ? 8 : 7);
    shoprintf(" Command recall-buffer-size: %d\n", cm_recall);
    shoprintf(" Command retry: %s\n", showoff(cm_retry));
    shoprintf(" Command interruption: %s\n", showoff(cmdint));
    shoprintf(" Command quoting: %s\n", showoff(cmdgquo()));
    shoprintf(" Command doublequoting: %s\n", showoff(dblquo));
    shoprintf(" Command more-prompting: %s\n", showoff(xaskmore));
    shoprintf(" Command height: %d\n", cmd_rows);
    shoprintf(" Command width:  %d\n", cmd_cols);
    const char *where = locus ? "local" : "remote";
    // With autolocus 0 the locus stands alone. Otherwise the mode comes first and the present
    // locus follows in parentheses, as in "auto (remote)".
    shoprintf(" Locus:          %s", autolocus == 0 ? where : autolocus == 2 ? "ask" : "auto");
    if (autolocus) shoprintf(" (%s)", where);
    shoprintf("\n");
    shoprintf(" Hints:          %s\n", showoff(hints));
    shoprintf(" Quiet:          %s\n", showoff(quiet));
    shoprintf(" Maximum command length: %d\n", CMDBL);
    shoprintf(" Maximum number of macros: %d\n", MAC_MAX);
    shoprintf(" Macros defined: %d\n", nmac);
    shoprintf(" Maximum macro depth: %d\n", MACLEVEL);
    shoprintf(" Maximum TAKE depth: %d\n", MAXTAKE);
    int k = mlook(mactab, "on_unknown_command", nmac);
    // An empty definition shows as "(not defined)", just like a macro that does not exist.
    const char *d = k >= 0 ? mactab[k].definition : nullptr;
    shoprintf(" ON_UNKNOWN_COMMAND: %s\n", d && *d ? d : "(not defined)");
    shoprintf(" Suspend: %s\n", showoff(suspend));
    shoprintf(" Access to external commands and programs%s allowed\n", nopush ? " not" : "");
    return 1;
}

void shokeycode(int c) {
    // Keeps the code within 0 to 255 before it indexes the two key tables.
    c &= 0xff;
    shoprintf(" Key code \\%d => ", c);
    // A string assigned to the key wins over a single-character mapping, so keymap is not
    // consulted then.
    if (macrotab && macrotab[c]) {
        shoprintf("String: ");
        shostrdef(macrotab[c]);
        shoprintf("\n");
        return;
    }
    // Without a keymap each key stands for itself.
    unsigned km = keymap ? keymap[c] : static_cast<unsigned>(c);
    shoprintf("Character: ");
    // Control codes, DEL and the range 128 to 159 print as numbers only, since sending them raw
    // could disturb the terminal. Code 65 prints as "A \65".
    if (km < 32 || (km >= 127 && km < 160)) shoprintf("\\%u", km);
    else shoprintf("%c \\%u", static_cast<char>(km), km);
    shoprintf(km == static_cast<unsigned>(c) ? " (self, no translation)\n" : "\n");
}

int shokey() {
    int x = cmcfm();
    if (x < 0) return x;
    shoprintf(" Press key: ");
    // The prompt has no newline, so it could otherwise sit in the buffer while the program waits
    // for the key.
    std::fflush(stdout);
    conbin(static_cast<char>(escape));
    int c = coninc(0);
    // Comes before the error test, so a failed read also leaves the console mode that conbin set.
    concb(static_cast<char>(escape));
    if (c < 0) {
        shoprintf("?Error reading key\n");
        return 0;
    }
    shoprintf("\n");
    // The command mask is applied first: with a mask of 127, key code 193 is looked up as 65.
    shokeycode(c & cmdmsk);
    return 1;
}

int shostatus() {
    shoprintf(" %s\n", success ? "SUCCESS" : "FAILURE");
    return 0;
}

int shocount() {
    // The counter belongs to the current command level, so a macro sees its own and not its
    // caller's.
    shoprintf(" %d\n", count[cmdlvl]);
    return 1;
}
