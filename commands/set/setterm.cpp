// SET TERMINAL and SET KEY: the settings the CONNECT session reads (core/globals.h) and
// the key map and key macros (keymap, macrotab); getiact for SHOW TERMINAL.
//
// A host's APC string may not change what the host may do next: SET TERMINAL APC and SET
// KEY sent that way end silently unless APC is unchecked.
#include "commands/set/setterm.h"
#include "commands/set/setscript.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "charsets/csets.h"
#include "commands/docmd.h"
#include "connect/locus.h"
#include "commands/show/showscript.h"
#include "commands/set/setcmd.h"
#include "connect/telnet.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/prompted.h"
#include "interp/queries.h"
#include "protocol/recvfile.h"

namespace {

// One pair of outer braces removed (in place); "" for no text.
std::string stripbr(char *s) { return s ? std::string(brstrip(s)) : std::string(); }

// cmkey hands back one of these codes from trmtab and settrm switches on it. Two names may share a
// code: idle-limit and idle-timeout both give XYTITMO, and print and transparent-print both give
// XYTPRN. A new code needs a row in trmtab and a case in settrm, whose default answers -2.
enum : int {
    XYTBYT = 0, XYTTYP = 1, XYTCS = 2, XYTSO = 3, XYTNL = 4, XYTECH = 6, XYTCRD = 11,
    XYTAPC = 14, XYTDEB = 16, XYTROW = 23, XYTCOL = 24, XYTADL = 28, XYTESC = 32,
    XYTLCS = 36, XYTRCS = 37, XYTIDLS = 43, XYTTRG = 48, XYTPRN = 52, XYTITMO = 62,
    XYTIACT = 63,
};

const keyword_entry trmtab[] = {
    {"apc", XYTAPC, 0},
    {"autodownload", XYTADL, 0},
    {"bytesize", XYTBYT, 0},
    {"character-set", XYTCS, 0},
    {"cr-display", XYTCRD, 0},
    {"debug", XYTDEB, 0},
    {"echo", XYTECH, 0},
    {"escape-character", XYTESC, 0},
    {"height", XYTROW, 0},
    {"idle-action", XYTIACT, 0},
    {"idle-limit", XYTITMO, KW_INVISIBLE},
    {"idle-send", XYTIDLS, KW_INVISIBLE},
    {"idle-timeout", XYTITMO, 0},
    {"local-character-set", XYTLCS, KW_INVISIBLE},
    {"locking-shift", XYTSO, 0},
    {"newline-mode", XYTNL, 0},
    {"print", XYTPRN, 0},
    {"remote-character-set", XYTRCS, KW_INVISIBLE},
    {"transparent-print", XYTPRN, KW_INVISIBLE},
    {"trigger", XYTTRG, 0},
    {"type", XYTTYP, KW_INVISIBLE},
    {"width", XYTCOL, 0},
};

// The values combine as bits: 1 is on, 2 adds unchecked and 4 adds no-input. So no-input is 4 + 1
// = 5, unchecked is 2 + 1 = 3, and unchecked-no-input is 4 + 2 + 1 = 7. The sum goes into
// apcstatus as it stands.
const keyword_entry apctab[] = {
    {"no-input", 5, 0}, {"off", 0, 0}, {"on", 1, 0}, {"unchecked", 3, 0},
    {"unchecked-no-input", 7, 0},
};
// 4 and 5 are markers for settrm and are not stored in autodl. 5 becomes on with asking, and 4
// leads to a second keyword from adlerrtab, which goes to adl_err and leaves autodl alone.
const keyword_entry adltab[] = {{"ask", 5, 0}, {"error", 4, 0}, {"off", 0, 0}, {"on", 1, 0}};
const keyword_entry adlerrtab[] = {{"continue", 0, 0}, {"go", 0, KW_INVISIBLE}, {"stop", 1, 0}};
const keyword_entry crdtab[] = {{"crlf", 1, 0}, {"normal", 0, 0}};
const keyword_entry nabltab[] = {
    {"disabled", 0, 0}, {"enabled", 1, 0}, {"off", 0, KW_INVISIBLE}, {"on", 1, KW_INVISIBLE},
};
// The echoing side as a number: local is 1 and remote is 0, with on and off as unlisted names for
// the same two. settrm puts the value in both duplex and oldplex.
const keyword_entry rltab[] = {
    {"local", 1, 0}, {"off", 0, KW_INVISIBLE}, {"on", 1, KW_INVISIBLE}, {"remote", 0, 0},
};

// The row count comes from the array's type at compile time, so it follows the table when rows are
// added. A plain pointer does not match the parameter, so a wrong count cannot slip through that
// way.
template <size_t N> constexpr int rows(const keyword_entry (&)[N]) { return static_cast<int>(N); }

constexpr int SCREENMAX = 1024;   // the largest screen height or width taken

// A keyword, then the end of the command: the value, or the parse result.
int keyfield(const keyword_entry *tab, int n, const char *help, const char *dflt) {
    // A choice and a parse result are told apart by sign, so a table used here must not hold
    // negative values. The caller stores nothing until the command has been confirmed.
    int y = cmkey(tab, n, help, dflt, xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    return x < 0 ? x : y;
}

// A screen dimension: 1 to SCREENMAX.
int setscreen(int *v, const char *help, const char *dflt) {
    int n = 0;
    int x = setnumfield(help, dflt, &n);
    // The lower limit is tested here and the upper one is left to setnum. An entry of 0 is
    // confirmed, reported and answered with -9, leaving *v alone. A failed number parse skips this
    // block and reaches setnum through x.
    if (x >= 0 && n < 1) {
        if ((x = cmcfm()) < 0) return x;
        vxxprintf("?Sorry, 1 is the minimum\n");
        return -9;
    }
    return setnum(v, n, x, SCREENMAX);
}

// The text OUTPUT sends when idle: one pair of outer braces removed, kept as typed (its
// variables are evaluated when it is sent).
int idletext(std::string &out) {
    char *s = nullptr;
    int x = cmtxt("string to send, may contain kverbs and variables", "\\v(newline)", &s,
                  nullptr);
    if (x < 0) return x;
    out = stripbr(s);
    return 1;
}

// Takes the action, then what belongs to it: OUTPUT (3) needs the text to send, while the other
// actions must end the command there. Settings change after that, so a cancelled or mistyped
// command leaves the earlier action in force.
int setidleact() {
    int y = cmkey(idlacts, nidlacts, "", "", xxstring);
    if (y < 0) return y;
    std::string text;
    if (y == 3) {
        int x = idletext(text);
        if (x < 0) return x;
    } else {
        int x = cmcfm();
        if (x < 0) return x;
    }
    tt_idleact = y;
    if (y == 3) {
        // Both strings get the same text, as they do under SET TERMINAL IDLE-SEND in settrm, so
        // the two commands leave them in the same state. getiact describes the action from
        // tt_idlestr.
        makestr(&tt_idlestr, text.c_str());
        makestr(&tt_idlesnd_str, text.c_str());
    }
    return 1;
}

// One parser for three commands. CHARACTER-SET reads a remote and then a local set, and the other
// two read one side each. -1 marks a side the command does not name, and the setters at the end
// pass over it.
int setcharsets(int which) {
    int rcs = -1, lcs = -1;
    if (which == XYTCS || which == XYTRCS) {
        rcs = cmkey(ttcstab, ntermc, "remote terminal character-set", "", xxstring);
        if (rcs < 0) return rcs;
    }
    if (which == XYTCS) {
        lcs = cmkey(ttcstab, ntermc, "local character-set", getdcset(), xxstring);
        if (lcs < 0) return lcs;
    } else if (which == XYTLCS) {
        lcs = cmkey(fcstab, nfilc, "local character-set", getdcset(), xxstring);
        if (lcs < 0) return lcs;
    }
    int x = cmcfm();
    if (x < 0) return x;
    // Tested before either side is stored, so a refused local set also leaves the remote set of
    // the same command unchanged.
    if (lcs == FC_UTF8) {
        vxxprintf("?UTF8 may not be used as a local character set.\r\n");
        return -9;
    }
    if (lcs >= 0) setlclcharset(lcs);
    if (rcs >= 0) setremcharset(rcs);
    return 1;
}

}  // namespace

// The values are stored in tt_idleact, and getiact has a case for each of them. An action added
// here needs a case there, or SHOW TERMINAL reports it as unknown. 3 is also written as a plain
// number in settrm and setidleact.
const keyword_entry idlacts[] = {
    {"exit", 1, 0}, {"hangup", 2, 0}, {"output", 3, 0}, {"return", 0, 0},
    {"telnet-ayt", 5, 0}, {"telnet-nop", 4, 0},
};
const int nidlacts = static_cast<int>(std::size(idlacts));
// trmtab is private to this source, so its size is exported as a separate constant. The extern
// declaration in the header gives the constant external linkage, which a const at namespace scope
// would otherwise lack.
const int ntrm = rows(trmtab);

// 127 keeps the low seven bits of a character and 255 keeps all eight. Going to 8 also clears
// parity, since that bit is now data; going to 7 leaves parity as it was. Other values of bits
// change nothing.
void setcmask(int bits) {
    if (bits == 7) {
        cmask = 127;
    } else if (bits == 8) {
        cmask = 255;
        parity = 0;
    }
}

void setlclcharset(int cs) { tcsl = cs; }

void setautodl(int on, int ask) {
    autodl = on;
    adl_ask = ask;
}


// Reads the rest of the line first, so whatever type name follows the keyword is consumed before
// the refusal. The result 0 makes setterm record failure without a parse error.
int settrmtyp() {
    char *s = nullptr;
    int x = cmtxt("", "", &s, nullptr);
    if (x < 0) return x;
    vxxprintf("\n Sorry, this version of Tolvex does not support the SET TERMINAL TYPE\n");
    vxxprintf(" command.  Type \"help set terminal\" for further information.\n");
    return 0;
}

int settrm() {
    int y = cmkey(trmtab, ntrm, "", "", xxstring);
    if (y < 0) return y;
    // In server mode control leaves here, before the switch, whichever keyword matched, so no
    // terminal setting is changed. The return value is 0 or the negative result from cmcfm.
    if (inserver) {
        int x = cmcfm();
        if (x < 0) return x;
        vxxprintf("?Sorry, command disabled.\r\n");
        return 0;
    }
    int x = 0, v = 0;
    switch (y) {
    case XYTBYT: {
        int n = 8;
        if ((x = cmnum("bytesize for terminal connection", "8", 10, &n, xxstring)) < 0) return x;
        if ((x = cmcfm()) < 0) return x;
        if (n != 7 && n != 8) {
            vxxprintf("\n?The choices are 7 and 8\n");
            return 0;
        }
        setcmask(n);
        return 1;
    }
    case XYTTYP: return settrmtyp();
    case XYTCS:
    case XYTLCS:
    case XYTRCS: return setcharsets(y);
    case XYTSO: return seton(&sosi);
    case XYTNL: return seton(&tnlm);
    case XYTECH:
        if ((v = keyfield(rltab, rows(rltab), "which side echos during CONNECT", "remote")) < 0)
            return v;
        oldplex = duplex = v;
        return 1;
    case XYTCRD:
        if ((v = keyfield(crdtab, rows(crdtab), "", "normal")) < 0) return v;
        tt_crd = v;
        return 1;
    case XYTAPC:
        if ((v = keyfield(apctab, rows(apctab), "application program command execution", "")) <
            0)
            return v;
        // Asked after the whole command has been parsed, so a malformed command still gives its
        // parse error. When the guard holds, the 0 returned becomes success = 0 in setterm and
        // apcstatus keeps its value.
        if (sethostguard()) return 0;
        apcstatus = v;
        return 1;
    case XYTDEB: {
        // seton works on a copy, so the new value reaches debses through setdebses and not by a
        // direct store. A failed parse leaves the session setting untouched.
        int d = debses;
        if ((x = seton(&d)) < 0) return x;
        setdebses(d);
        return 1;
    }
    case XYTROW: return setscreen(&tt_rows, "number of rows on your screen", "24");
    case XYTCOL: return setscreen(&tt_cols, "number of columns on your screen", "80");
    case XYTADL:
        // Uses cmkey and not keyfield because ERROR is followed by another keyword. The other
        // choices are confirmed below: ASK becomes setautodl(1, 1), while ON and OFF pass their
        // own value and clear asking.
        if ((v = cmkey(adltab, rows(adltab), "Auto-download options", "", xxstring)) < 0) return v;
        if (v == 4) {
            if ((v = keyfield(adlerrtab, rows(adlerrtab), "", "")) < 0) return v;
            adl_err = v;
            return 1;
        }
        if ((x = cmcfm()) < 0) return x;
        if (v == 5) setautodl(1, 1);
        else setautodl(v, 0);
        return 1;
    case XYTESC:
        if ((v = keyfield(nabltab, rows(nabltab), "", "enabled")) < 0) return v;
        tt_escape = v;
        return 1;
    case XYTITMO: {
        int n = 0;
        x = setnumfield("seconds of idle time to wait, or 0 to disable", "0", &n);
        return setnum(&tt_idlelimit, n, x, -1);
    }
    case XYTIDLS: {
        int n = 0;
        x = setnumfield("seconds of idle time to wait, or 0 to disable", "0", &n);
        if (x == -3) {
            vxxprintf("\n?Value required\n");
            return -9;
        }
        // setnum is called here for its handling of the bad number. Its target is the local n, so
        // no idle setting can be altered on this path.
        if (x == -2) return setnum(&n, n, x, -1);
        if (x < 0) return x;
        std::string text;
        if ((x = idletext(text)) < 0) return x;
        // IDLE-SEND is a timeout and an OUTPUT action in one command. With 60 and the text hello,
        // both limits become 60, both strings become hello and tt_idleact becomes 3. These stores
        // follow both parses, so a failed text field does not leave a new limit behind.
        tt_idlesnd_tmo = tt_idlelimit = n;
        makestr(&tt_idlestr, text.c_str());
        makestr(&tt_idlesnd_str, text.c_str());
        tt_idleact = 3;
        return 1;
    }
    case XYTIACT: return setidleact();
    case XYTTRG: {
        char *s = nullptr;
        x = cmtxt("String to trigger automatic return to command mode", "", &s, xxstring);
        if (x < 0) return x;
        makelist(s ? s : "", tt_trigger, 8);
        // The match pointers are reset whenever the trigger list is replaced, so none carries over
        // from the earlier triggers. An empty command passes "" to makelist and resets them too.
        for (char *&m : tt_trmatch) m = nullptr;
        return 1;
    }
    case XYTPRN: return seton(&tt_print);
    default: return -2;
    }
}

// A remote request is turned away with -2 before anything is parsed. Otherwise success becomes 1
// for a positive result and 0 for a refusal or a parse error, while the result itself goes back
// unchanged.
int setterm(int, int remote) {
    if (remote) return -2;
    int x = settrm();
    success = x > 0 ? 1 : 0;
    return x;
}

// Most answers are string literals, but the OUTPUT text is built in a static buffer. The caller
// must not free the result and must use or copy it before the next call overwrites it.
const char *getiact() {
    static char iactbuf[132];
    switch (tt_idleact) {
    case 0: return "return";
    case 1: return "exit";
    case 2: return "hangup";
    case 4: return "Telnet NOP";
    case 5: return "Telnet AYT";
    case 3: break;
    default: return "unknown";
    }
    if (!tt_idlestr || !*tt_idlestr) return "output (nothing)";
    std::string s = "output ";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(tt_idlestr); *p; p++) {
        if (s.size() > 130) break;
        if (*p == '\\') {
            s += "\\\\";
        } else if (*p <= 31 || (*p >= 127 && *p <= 159)) {
            // The longest escape, such as \{159}, takes 6 characters. Begun at length 125 it ends
            // at 131, which fills the 132-byte buffer with its closing NUL. Begun any later it
            // could be cut in the middle, so the loop stops instead.
            if (s.size() > 125) break;
            s += "\\{" + std::to_string(*p) + "}";
        } else {
            s += static_cast<char>(*p);
        }
    }
    // A doubled backslash is the one step that can overshoot: added at length 130 it gives 132,
    // which is cut here to 131.
    if (s.size() > sizeof iactbuf - 1) s.resize(sizeof iactbuf - 1);
    // Cut to what the report's line has room for, but never into "output " itself.
    long room = static_cast<long>(tt_cols) - 52;
    // On an 80-column screen room is 28, so a 40-character text keeps 26 characters and ends in
    // two dots. The smallest room that cuts is 10: the 7 characters of "output ", one of the text
    // and the dots. Narrower screens get the text uncut.
    if (room > 9 && static_cast<long>(s.size()) > room) {
        s.resize(static_cast<size_t>(room));
        s[s.size() - 1] = '.';
        s[s.size() - 2] = '.';
    }
    vxstrncpy(iactbuf, s.c_str(), sizeof iactbuf);
    return iactbuf;
}

// ---- SET KEY ----------------------------------------------------------------------------------

namespace {

// The definition copied so that the verb references it holds survive its evaluation.
std::string keepverbs(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        if (i >= 1 && (c == 'K' || c == 'k')) {
            // A backslash is added before \K, giving \\K, and before \{K, giving \\{K. A \\K that
            // is already doubled is left alone. The insert position is counted back from the end
            // of out, because out grows longer than s after the first insertion.
            if (s[i - 1] == '\\' && (i == 1 || s[i - 2] != '\\'))
                out.insert(out.size() - 1, 1, '\\');
            else if (i >= 2 && s[i - 1] == '{' && s[i - 2] == '\\')
                out.insert(out.size() - 2, 1, '\\');
        }
        out += c;
    }
    return out;
}

constexpr int KEYDEFMAX = 16387;   // the longest copy of a definition taken

}  // namespace

// The key comes from a typed code, from the word CLEAR, or from a key press when the field is
// empty. The definition is then parsed, guarded and evaluated, and the tables are written last, so
// an earlier failure leaves the key as it was.
int dosetkey() {
    int code = 0;
    int save = x_ifnum;
    // The flag is raised for this one parse and put back at once, before any of the return paths
    // below.
    x_ifnum = 1;
    int x = cmnum("numeric key code, or the word CLEAR,", "", 10, &code, xxstring);
    x_ifnum = save;
    bool interactive = false;
    if (x == -2) {
        std::string w = atmbuf ? atmbuf : "";
        std::string clear = "clear";
        // Any leading part of the word is accepted, from c up to clear. The length tests reject
        // clearx, and also an empty field, which would otherwise match on a comparison of zero
        // characters.
        bool isclear = !w.empty() && w.size() <= clear.size() &&
                       !vxstrcmp(w.c_str(), clear.c_str(), static_cast<int>(w.size()), 0);
        if (!isclear) return -2;
        if ((x = cmcfm()) < 0) return x;
        if (sethostguard()) return setsilent();
        for (int i = 0; i < 256; i++) {
            // Each code maps to itself again and its macro is dropped. Either table may be absent,
            // so each is tested before use.
            if (keymap) keymap[i] = static_cast<unsigned char>(i);
            if (macrotab) makestr(&macrotab[i], nullptr);
        }
        return 1;
    }
    if (x == -3) {
        vxxprintf(" Press key to be defined: ");
        std::fflush(stdout);
        conbin(static_cast<char>(escape));
        int c = coninc(0);
        // Called before the error test, so the console leaves the mode set by conbin whether or
        // not a key was read, and ahead of the messages below.
        concb(static_cast<char>(escape));
        if (c < 0) {
            vxxprintf("?Error reading key\n");
            return 0;
        }
        code = c;
        shokeycode(code);
        interactive = true;
    } else if (x < 0) {
        return x;
    }
    // code indexes keymap and macrotab, which are used with 256 entries, so this test must come
    // before those stores. It covers a pressed key as well as a typed number.
    if (code > 255 || code < 0) {
        vxxprintf("?key code must be between 0 and %d\n", 255);
        return -9;
    }
    if (code == escape) {
        vxxprintf("Sorry, %d is the CONNECT-mode escape character\n", code);
        return -9;
    }
    std::string def;
    {
        // The pointer is filled for a pressed key alone, which gets its own prompt. Leaving the
        // block destroys the object, on the early return inside the loop as well as on the normal
        // path.
        std::unique_ptr<prompt_hold> keep;
        if (interactive) {
            keep = std::make_unique<prompt_hold>(" Enter new definition: ");
            cmini(1);
            if (pflag) prompt(nullptr);
        }
        char *s = nullptr;
        for (;;) {
            x = cmtxt("key definition,\nor Ctrl-C to cancel this command,\nor Enter to restore "
                      "default definition",
                      "", &s, nullptr);
            if (x >= 0) break;
            // A typed command gets one attempt, and its parse result goes back to the caller. With
            // a pressed key the definition is asked for again, unless the result is -4 or an
            // interrupt is pending.
            if (!interactive || x == -4 || intr_pending()) return x;
            cmini(1);
            if (pflag) prompt(nullptr);
        }
        def = stripbr(s);
    }
    if (sethostguard()) return setsilent();
    std::string copy = keepverbs(def);
    if (static_cast<int>(copy.size()) >= KEYDEFMAX) {
        vxxprintf("?Key definition too long\n");
        return -9;
    }
    std::vector<char> buf(LINBUFSIZ);
    char *p = buf.data();
    // One byte is held back for the closing NUL. zzstring receives the addresses of p and room and
    // may move them, so the result is read from the start of buf and not through p.
    int room = static_cast<int>(buf.size()) - 1;
    if (zzstring(copy.c_str(), &p, &room) < 0) {
        vxxprintf("?Key definition too long\n");
        return -9;
    }
    std::string val = buf.data();
    // The old macro goes first, so it cannot outlive a new short definition. For code 8, a single
    // character 127 gives keymap[8] = 127 and no macro; "ab" gives keymap[8] = 8 and the macro
    // "ab"; an empty value gives keymap[8] = 8 and no macro, the default.
    if (macrotab) makestr(&macrotab[code], nullptr);
    if (keymap) {
        if (val.size() == 1) keymap[code] = static_cast<unsigned char>(val[0]);
        else keymap[code] = static_cast<unsigned char>(code);
    }
    if (val.size() > 1 && macrotab) makestr(&macrotab[code], val.c_str());
    return 1;
}

int setkey(int, int remote) {
    if (remote) return -2;
    return dosetkey();
}
