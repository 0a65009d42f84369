// The DIAL family's front end (DIAL, PDIAL, REDIAL, ANSWER, LOOKUP), SET DIAL and the
// dial-modifier variables.
//
// The front end chooses the numbers (directory lookup, lists, conversion, sorting by call
// class, restrictions) and repeats the list; each call is the engine's (vxdial).
#include "connect/dial.h"

#include "core/interrupts.h"
#include "core/timers.h"
#include "connect/dialdir.h"
#include "connect/modem.h"
#include "connect/netdir.h"
#include "connect/cxopen.h"
#include "connect/xlate.h"
#include "connect/comport.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/setfields.h"
#include "interp/macros.h"
#include "interp/queries.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

char *dialnum = nullptr;
// The value -1 in dialrtr means no count was set: dodial then tries 10 times when diallcc is "1"
// and once otherwise. dialrstr is a ceiling that dodial compares with the class of each number,
// and it starts at the value of the keyword "none".
int dialrtr = -1, dialint = 10, dialsrt = 1, dialrstr = 6, dialcnf = 0, dialtest = 0;
int dialcount = 0;
// Starts as "auto" and "verbose", the values of dialcontab and dialcqtab; only SET DIAL CONNECT
// changes them here, and it sets both together.
int dialcon = 2, dialcq = 0;
char *dialmac = nullptr;

namespace {

// The codes that dodial receives in cx. They must agree with the ones the command table passes,
// since dodial tells the five commands apart by nothing else.
enum : int {
    XXDIALC = 40, XXPDIALC = 114, XXREDIALC = 83, XXANSWERC = 113, XXLOOKUPC = 111,
};

// SET DIAL parameter values.
enum : int {
    // Case labels of setdial and values of dialtab. Several keywords may share one value, as
    // area-code and local-area-code both give XYDLAC, so a new synonym needs only a table row.
    XYDHUP = 0, XYDINI = 1, XYDKSP = 2, XYDTMO = 3, XYDDPY = 4, XYDSPD = 5, XYDMNP = 6,
    XYDECC = 7, XYDDC = 8, XYDDIR = 10, XYDDIA = 11, XYDMHU = 12, XYDNPR = 13, XYDSTR = 14,
    XYDFC = 15, XYDMTH = 16, XYDESC = 17, XYDINT = 21, XYDRTM = 22, XYDLAC = 24, XYDCNF = 26,
    XYDCVT = 27, XYDIXP = 28, XYDIXS = 29, XYDLCC = 30, XYDLDP = 31, XYDLDS = 32,
    XYDPXX = 33, XYDPXI = 34, XYDPXO = 35, XYDSFX = 36, XYDSRT = 37, XYDTFC = 38,
    XYDTFP = 39, XYDCON = 41, XYDRSTR = 42, XYDLCP = 44, XYDLCS = 45, XYDLLAC = 46,
    XYDFLD = 47, XYDIDT = 50, XYDPAC = 51, XYDMAC = 52, XYDPUCC = 53, XYDTOCC = 54,
    XYDTEST = 55,
};

}  // namespace

// The rows flagged KW_ABBREV give short forms a fixed meaning: "in" carries the value of
// init-string although interval and intl-prefix begin the same way, and "m" and "me" carry that of
// method although macro and modem-hangup also begin with m.
const keyword_entry dialtab[] = {
    {"area-code", XYDLAC, KW_INVISIBLE},
    {"compression", XYDDC, KW_INVISIBLE},
    {"confirmation", XYDCNF, 0},
    {"connect", XYDCON, 0},
    {"convert-directory", XYDCVT, 0},
    {"country-code", XYDLCC, 0},
    {"dial-command", XYDDIA, KW_INVISIBLE},
    {"directory", XYDDIR, 0},
    {"display", XYDDPY, 0},
    {"error-correction", XYDECC, KW_INVISIBLE},
    {"escape-character", XYDESC, KW_INVISIBLE},
    {"flow-control", XYDFC, KW_INVISIBLE},
    {"force-long-distance", XYDFLD, 0},
    {"hangup", XYDHUP, 0},
    {"ignore-dialtone", XYDIDT, 0},
    {"in", XYDINI, KW_INVISIBLE | KW_ABBREV},
    {"init-string", XYDINI, KW_INVISIBLE},
    {"interval", XYDINT, 0},
    {"intl-prefix", XYDIXP, 0},
    {"intl-suffix", XYDIXS, 0},
    {"lc-area-codes", XYDLLAC, 0},
    {"lc-prefix", XYDLCP, 0},
    {"lc-suffix", XYDLCS, 0},
    {"ld-prefix", XYDLDP, 0},
    {"ld-suffix", XYDLDS, 0},
    {"local-area-code", XYDLAC, 0},
    {"local-prefix", XYDLCP, KW_INVISIBLE},
    {"local-suffix", XYDLCS, KW_INVISIBLE},
    {"m", XYDMTH, KW_INVISIBLE | KW_ABBREV},
    {"macro", XYDMAC, 0},
    {"me", XYDMTH, KW_INVISIBLE | KW_ABBREV},
    {"method", XYDMTH, 0},
    {"mnp-enable", XYDMNP, KW_INVISIBLE},
    {"modem-hangup", XYDMHU, KW_INVISIBLE},
    {"pacing", XYDPAC, 0},
    {"pbx-exchange", XYDPXX, 0},
    {"pbx-inside-prefix", XYDPXI, 0},
    {"pbx-outside-prefix", XYDPXO, 0},
    {"prefix", XYDNPR, 0},
    {"pulse-countries", XYDPUCC, 0},
    {"restrict", XYDRSTR, 0},
    {"retries", XYDRTM, 0},
    {"sort", XYDSRT, 0},
    {"speed-matching", XYDSPD, KW_INVISIBLE},
    {"string", XYDSTR, KW_INVISIBLE},
    {"suffix", XYDSFX, 0},
    {"test", XYDTEST, 0},
    {"tf-area-code", XYDTFC, KW_INVISIBLE},
    {"tf-prefix", XYDTFP, KW_INVISIBLE},
    {"timeout", XYDTMO, 0},
    {"toll-free-area-code", XYDTFC, 0},
    {"toll-free-prefix", XYDTFP, 0},
    {"tolvex-spoof", XYDKSP, KW_INVISIBLE},
    {"tone-countries", XYDTOCC, 0},
    {"", 0, 0},
};
// One less than the array size, because the closing empty row is not a keyword.
const int ndial = static_cast<int>(std::size(dialtab)) - 1;

// SET DIAL STRING / SET MODEM COMMAND.
const keyword_entry mdmcmd[] = {
    {"autoanswer", 10, 0},      {"compression", 0, 0},       {"dial-mode-prompt", 13, 0},
    {"dial-mode-string", 12, 0}, {"error-correction", 1, 0}, {"hangup-command", 2, 0},
    {"hardware-flow", 3, 0},    {"ignore-dialtone", 16, 0},  {"init-string", 4, 0},
    {"no-flow-control", 5, 0},  {"predial-init", 17, 0},     {"pulse", 9, 0},
    {"software-flow", 7, 0},    {"speaker", 14, 0},          {"tone", 8, 0},
    {"volume", 15, 0},
};
// This table has no closing empty row, so its full size is the count. The values are the case
// labels of setdialstring.
const int nmdmcmd = static_cast<int>(std::size(mdmcmd));

namespace {

// The keyword values are stored as they stand in dialcon, dialcq and dialcvt, so changing one
// changes what the readers of those settings see.
const keyword_entry dialcontab[] = {{"auto", 2, 0}, {"off", 0, 0}, {"on", 1, 0}};
const keyword_entry dialcqtab[] = {{"quiet", 1, 0}, {"verbose", 0, 0}};
const keyword_entry dialcvtab[] = {{"ask", 2, 0}, {"off", 0, 0}, {"on", 1, 0}};
// Each value is the first call class that is refused. With "long-distance" (4), dodial skips a
// number whose dn_x is 4 or 5 and still dials one whose dn_x is 3.
const keyword_entry rstrtab[] = {
    {"international", 5, 0}, {"local", 2, 0}, {"long-distance", 4, 0}, {"none", 6, 0},
};

// The common ending of a setting that was accepted: it marks the command successful and gives the
// 1 that setdial returns.
int made() {
    success = 1;
    return 1;
}

// Only a positive result of seton counts as a change. Parse codes go back untouched, so callers
// can test for > 0 before they adjust a setting that depends on this one.
int onoffset(int *v) {
    int r = seton(v);
    if (r > 0) success = 1;
    return r;
}

// The parse code of the field is handed to setnum together with the number, so a bad field and a
// number outside the limit are both judged there. success is set only when setnum accepts.
int numset(int *v, const char *help, const char *dflt, int max) {
    int n = 0;
    int x = setnumfield(help, dflt, &n);
    x = setnum(v, n, x, max);
    if (x > 0) success = 1;
    return x;
}

// A text setting: brace-stripped, empty clears it.
int textset(char **v, const char *help) { return dialstr(v, help); }

// Digits only: the country and area codes.
int codeset(char **v, const char *help, bool country) {
    // Reads the whole rest of the line, so a blank inside the code is seen by the digit check
    // below and refused like any other non-digit.
    char *s = nullptr;
    int x = cmtxt(help, "", &s, xxstring);
    if (x < 0) return x;
    std::string t = s ? s : "";
    // The first character that is not a digit ends the command. For "+44" that is the plus sign,
    // so the general message is followed by the hint about leaving it out.
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            if (country) {
                vxxprintf("?Sorry, country code must be numeric\n");
                if (t[0] == '+') vxxprintf("(please omit the plus sign)\n");
            } else {
                vxxprintf("?Sorry, area code must be numeric\n");
                if (t[0] == '(') vxxprintf("(please omit the parentheses)\n");
                if (t[0] == '/') vxxprintf("(no slashes, please)\n");
            }
            // A refused code also clears the setting, so after the error no earlier code is in
            // force.
            makestr(v, nullptr);
            return -9;
        }
    }
    // Empty input passes the digit loop without a turn and clears the setting, which counts as
    // success.
    makestr(v, t.empty() ? nullptr : t.c_str());
    return made();
}

// A list of words up to the end of the command (at most max); the old list is replaced
// only when the command is confirmed.
int listset(char **list, int *count, int max, const char *help1, const char *help2) {
    // The words are gathered in w first, so a parse error or an unconfirmed command leaves the
    // caller's list as it was.
    std::vector<std::string> w;
    for (;;) {
        // Once max words are held no further field is read; the confirmation below then has to
        // find the end of the command.
        if (static_cast<int>(w.size()) >= max) break;
        char *s = nullptr;
        int x = cmfld(w.empty() ? help1 : help2, "", &s, xxstring);
        // Here -3 means that no further word was given. It ends the list normally, and when it
        // comes at once the list is set to zero entries.
        if (x == -3) break;
        if (x < 0) return x;
        w.emplace_back(s ? s : "");
    }
    int x = cmcfm();
    if (x < 0) return x;
    // Built only after w has stopped growing, because adding a string can move the earlier ones
    // and leave their pointers stale. The pointers lead into w and are good only until this
    // function returns.
    std::vector<char *> p;
    for (auto &s : w) p.push_back(s.data());
    setlist(list, count, max, p.data(), static_cast<int>(p.size()));
    return made();
}

// Picks the modem command to set by keyword, then reads its text with dialstr. Settings with
// separate on and off commands ask for on or off first, so one keyword serves two variables.
int setdialstring() {
    int y = cmkey(mdmcmd, nmdmcmd, "", "", xxstring);
    if (y < 0) return y;
    int on = 1;
    // Reads on or off, with "on" as the default, and sets the first variable for on or the second
    // for off. For "compression off" the help reads "Modem's command to disable compression" and
    // the text goes to dialdcoff.
    auto pair = [&](char **a, char **b, const char *what) {
        int x = cmkey(onoff, nonoff, "", "on", xxstring);
        if (x < 0) return x;
        on = x;
        char help[80];
        std::snprintf(help, sizeof help, "Modem's command to %sable %s", on ? "en" : "dis", what);
        return dialstr(on ? a : b, help);
    };
    // The labels are the values in mdmcmd; a row added there needs its case here, or the command
    // ends in the -2 of the default.
    switch (y) {
    case 10: return pair(&dialaaon, &dialaaoff, "autoanswer");
    case 0: return pair(&dialdcon, &dialdcoff, "compression");
    case 1: return pair(&dialecon, &dialecoff, "error-correction");
    case 13: return dialstr(&dialmprmt, "Modem response upon entering dial mode");
    case 12: return dialstr(&dialmstr, "Command to enter dial mode");
    case 2: return dialstr(&dialhcmd, "Modem's hangup command");
    case 3: return dialstr(&dialhwfc, "Modem's command to enable hardware flow control");
    case 16: return dialstr(&dialx3, "Command to tell modem to ignore dialtone");
    case 4: return dialstr(&dialini, "Modem's initialization string");
    case 5: return dialstr(&dialnofc, "Modem's command to disable local flow control");
    case 17: return dialstr(&dialini2, "Command to send to modem just prior to dialing");
    case 9: return dialstr(&dialpulse, "Command to configure modem for pulse dialing");
    case 7: return dialstr(&dialswfc, "Modem's command to enable local software flow control");
    case 14: {
        int x = cmkey(onoff, nonoff, "", "on", xxstring);
        if (x < 0) return x;
        return x ? dialstr(&dialspon, "Command to turn modem speaker on")
                 : dialstr(&dialspoff, "Command to turn modem speaker off");
    }
    case 8: return dialstr(&dialtone, "Command to configure modem for tone dialing");
    case 15: {
        // Values 1 and 2 pick the low and medium commands; whatever else the table gives falls
        // through to the high one.
        int v = cmkey(voltab, nvoltab, "", "medium", xxstring);
        if (v < 0) return v;
        if (v == 1) return dialstr(&dialvol1, "Command for low modem speaker volume");
        if (v == 2) return dialstr(&dialvol2, "Command for medium modem speaker volume");
        return dialstr(&dialvol3, "Command for high modem speaker volume");
    }
    default: return -2;
    }
}

}  // namespace

// A caller that has already parsed the parameter passes its XYD value and goes straight to the
// switch. Negative results are parse codes or -9, and the settings made here return 1 with success
// set.
int setdial(int y) {
    if (y < 0) {
        y = cmkey(dialtab, ndial, "", "", xxstring);
        if (y < 0) return y;
    }
    int x = 0;
    switch (y) {
    case XYDHUP: return onoffset(&dialhng);
    case XYDINI: return dialstr(&dialini, "Modem initialization string");
    case XYDKSP: return onoffset(&dialksp);
    case XYDSPD: return onoffset(&mdmspd);
    case XYDMNP:
    case XYDECC:
        // Turning error correction off takes compression down with it, and the next case turns
        // error correction on along with compression. Between them, neither command leaves
        // compression on without error correction.
        if ((x = onoffset(&dialec)) > 0 && !dialec) dialdc = 0;
        return x;
    case XYDDC:
        if ((x = onoffset(&dialdc)) > 0 && dialdc) dialec = 1;
        return x;
    case XYDDIA: {
        char *s = nullptr;
        x = cmtxt("Dialing command for modem,\n include \"%s\" to stand for the phone "
                  "number,\n for example, \"set dial dial-command ATDT%s\\13\"",
                  "", &s, xxstring);
        if (x < 0) return x;
        std::string t = s ? s : "";
        // Removes one enclosing pair of braces. The size test keeps a lone brace from being taken
        // as both ends.
        if (t.size() >= 2 && t.front() == '{' && t.back() == '}') t = t.substr(1, t.size() - 2);
        // An empty command clears the setting and skips the test for %s, which applies only to a
        // command that will be used.
        if (t.empty()) {
            makestr(&dialcmd, nullptr);
            return made();
        }
        if (t.find("%s") == std::string::npos) {
            // The percent sign is passed as a character argument, so the printed text shows %s
            // without the format asking for a string.
            vxxprintf("?Dial-command must contain \"%cs\" for phone number.\n", '%');
            return -9;
        }
        makestr(&dialcmd, t.c_str());
        return made();
    }
    case XYDMHU: return onoffset(&dialmhu);
    case XYDSTR: return setdialstring();
    case XYDFC: return setkwd(dial_fc, ndial_fc, "", "auto", &dialfc);
    case XYDESC: {
        int n = 0;
        x = setnumfield("ASCII value of character to escape back to modem", "43", &n);
        // setnum works on a copy, so a refused value leaves dialesc alone. The copy starts from
        // the setting in force.
        int v = dialesc;
        if ((x = setnum(&v, n, x, 128)) < 0) return x;
        dialesc = v;
        // A negative value stands for no escape character, and hanging up by modem command is then
        // switched off as well.
        if (dialesc < 0) dialmhu = 0;
        return made();
    }
    case XYDLAC: return codeset(&diallac, "Area code you are calling from", false);
    case XYDCNF: return onoffset(&dialcnf);
    case XYDCON: {
        int z = cmkey(dialcontab, 3, "", "auto", xxstring);
        if (z < 0) return z;
        // "off" takes no second keyword, so q stays 0 and dialcq goes back to verbose. Both values
        // wait in locals until the command is confirmed.
        int q = 0;
        if (z) {
            q = cmkey(dialcqtab, 2, "", "verbose", xxstring);
            if (q < 0) return q;
        }
        if ((x = cmcfm()) < 0) return x;
        dialcon = z;
        dialcq = q;
        return made();
    }
    case XYDCVT: return setkwd(dialcvtab, 3, "", "ask", &dialcvt);
    case XYDLCC: {
        x = codeset(&diallcc, "Country code you are calling from", true);
        // Stops here after an error and also after an empty code, which has cleared diallcc: the
        // defaults and the comparison below need a code to work on.
        if (x <= 0 || !diallcc) return x;
        dialccdefaults(false);
        // Country code 33 is France. This line only ever turns dialfld on; choosing another
        // country does not turn it off here.
        if (!std::strcmp(diallcc, "33")) dialfld = 1;
        return x;
    }
    case XYDDIR: return parsdir(0);
    case XYDDPY: return onoffset(&dialdpy);
    case XYDFLD: return onoffset(&dialfld);
    case XYDIDT: return onoffset(&dialidt);
    case XYDINT: return numset(&dialint, "Seconds to wait between redial attempts", "30", 128);
    case XYDIXP: return textset(&dialixp, "International dialing prefix");
    case XYDIXS: return textset(&dialixs, "International dialing suffix");
    case XYDLLAC:
        return listset(diallcac, &nlocalac, MAXLOCALAC,
                       "Area code to which calls from your area are local",
                       "Area code to which calls from your area are local");
    case XYDLCP: return textset(&diallcp, "Local dialing prefix");
    case XYDLCS: return textset(&diallcs, "Local dialing suffix");
    case XYDLDP: return textset(&dialldp, "Long-distance dialing prefix");
    case XYDLDS: return textset(&diallds, "Long-distance dialing suffix");
    case XYDMAC: {
        char *s = nullptr;
        x = cmfld("Name of macro to execute just prior to dialing", "", &s, xxstring);
        // A missing name (-3) is allowed and clears the macro, so xdial then returns numbers
        // unchanged. Other negative codes are parse errors.
        if (x < 0 && x != -3) return x;
        std::string m = (x == -3 || !s) ? "" : s;
        if ((x = cmcfm()) < 0) return x;
        makestr(&dialmac, m.empty() ? nullptr : m.c_str());
        return made();
    }
    case XYDMTH: {
        int z = cmkey(dialmtab, ndialmtab, "", "default", xxstring);
        if (z < 0) return z;
        if ((x = cmcfm()) < 0) return x;
        // Value 9 is not a method of its own: it sets dialmauto and zeroes dialmth. Any other
        // value is stored as the method and turns dialmauto off, so the two never contradict each
        // other.
        if (z == 9) {
            dialmauto = 1;
            dialmth = 0;
        } else {
            dialmauto = 0;
            dialmth = z;
        }
        return made();
    }
    case XYDPAC:
        return numset(&dialpace, "Milliseconds to pause between each character sent to dialer",
                      "", 9999);
    case XYDPXX:
        return listset(dialpxx, &ndialpxx, MAXPBXEXCH, "Exchange(s) of PBX you are calling from",
                       "Another PBX exchange");
    case XYDPXI: {
        char *s = nullptr;
        // Taken as typed: a variable or function reference is kept for dial time.
        x = cmtxt("Internal-call prefix of PBX you are calling from", "", &s, nullptr);
        if (x < 0) return x;
        std::string t = s ? s : "";
        // Text that begins with \f, \F or one of the three \v(d$p...) names is kept unevaluated.
        // The size test protects the look at t[1].
        bool keep = t.size() >= 2 && t[0] == '\\' &&
                    (t[1] == 'f' || t[1] == 'F' || t.rfind("\\v(d$px)", 0) == 0 ||
                     t.rfind("\\v(d$pxx)", 0) == 0 || t.rfind("\\v(d$p)", 0) == 0);
        // Any other text that begins with a backslash is evaluated now and its result is stored.
        // Text with a backslash only further on is stored as typed.
        if (!t.empty() && t[0] == '\\' && !keep) t = dialeval(t, 255);
        makestr(&dialpxi, t.empty() ? nullptr : t.c_str());
        return made();
    }
    case XYDPXO: return textset(&dialpxo, "Outside-line prefix of PBX you are calling from");
    case XYDNPR: return textset(&dialnpr, "Telephone number prefix");
    case XYDPUCC:
        return listset(dialpucc, &ndialpucc, MAXTPCC, "Country code where Pulse dialing is required",
                       "Another country code");
    case XYDTOCC:
        return listset(dialtocc, &ndialtocc, MAXTPCC, "Country code where Tone dialing is available",
                       "Another country code");
    case XYDRSTR: return setkwd(rstrtab, 4, "", "none", &dialrstr);
    case XYDRTM: return numset(&dialrtr, "Number of times to try dialing a number", "1", 16383);
    case XYDSRT: return onoffset(&dialsrt);
    case XYDSFX: return textset(&dialsfx, " Telephone number suffix for dialing");
    case XYDTEST: return onoffset(&dialtest);
    case XYDTMO: {
        // Both numbers are read into locals and stored together only after the second is accepted,
        // so an error in either leaves the old pair of timeouts in force.
        int a = 0, b = 0;
        x = setnumfield("Seconds to wait for call completion", "0", &a);
        // Passes the parse code to setnum to be dealt with there; only the local a can change, so
        // dialtmo is untouched.
        if (x < 0) return setnum(&a, a, x, -1);
        x = setnumfield("Tolvex/modem timeout differential", "10", &b);
        int v = mdmwaitd;
        if ((x = setnum(&v, b, x, -1)) < 0) return x;
        dialtmo = a;
        mdmwaitd = v;
        return made();
    }
    case XYDTFC:
        return listset(dialtfc, &ntollfree, MAXTOLLFREE,
                       "Toll-free area code(s) in the country you are calling from",
                       "Another toll-free area code");
    case XYDTFP: return textset(&dialtfp, " Long-distance prefix for toll-free dialing");
    default:
        vxxprintf("?Unexpected SET DIAL parameter\n");
        return -9;
    }
}

const char *getdm(int code) {
    // While a network connection is in use mdmtyp belongs to it, so the modem type has to come
    // from mdmsav.
    int type = network ? mdmsav : mdmtyp;
    if (type == 38) type = 10;
    const MDMINF *m = mdmrecord(type);
    if (!m) return "";
    // Capabilities set by the user, when not zero, replace those of the modem's record as a whole;
    // the two are not combined.
    int caps = dialcapas ? dialcapas : m->capas;
    // The modifiers below belong to the AT command set, so every other modem gets an empty string,
    // as it does for an unknown code.
    if (!(caps & CKD_AT)) return "";
    switch (code) {
    case DM_LPAUSE: return ",";
    // The only modifier that depends on the modem type; all types but 19 get an empty string.
    case DM_SPAUSE: return type == 19 ? "/" : "";
    case DM_PULSE: return "P";
    case DM_TONE: return "T";
    case DM_WANSWER: return "@";
    case DM_WDIALTONE: return "W";
    case DM_RETCMD: return ";";
    case DM_FLASH: return "!";
    case DM_WBONG: return "$";
    default: return "";
    }
}

namespace {

// Runs the dial macro on a number; its return value replaces the number when it gives one.
std::string xdial(const std::string &number) {
    // Without a macro name or a macro table the number is dialed as it is, and the same holds when
    // the macro is not defined or cannot be started.
    if (!dialmac || !*dialmac || !mactab) return number;
    int mx = mxlook(mactab, dialmac, nmac);
    if (mx < 0) return number;
    // The macro level must be noted before dodo starts the macro, because the place of its return
    // value is worked out from it.
    int lv = maclvl;
    if (dodo(mx, number.c_str(), cmdstk ? cmdstk[cmdlvl].flags | CF_KEEPRV : CF_KEEPRV) < 1)
        return number;
    int rc = parser(1);
    // The macro runs one level above the caller, so its return value is looked for in slot lv + 1.
    // With lv 2 that is mrval[3]. The index is checked against MACLEVEL, and an empty value keeps
    // the number.
    int l = lv + 1;
    if (!rc && l >= 0 && l < MACLEVEL && mrval[l] && *mrval[l]) return mrval[l];
    return number;
}

// Advice after a failed call, printed only with hints on and quiet off; status 9 gets none.
void hintsfor(int status) {
    if (!hints || quiet || status == 9) return;
    vxxprintf("\n*************************\n");
    vxxprintf("DIAL-class command failed.\n");
    vxxprintf("Modem type:  %s\n", gmdmtyp());
    vxxprintf("Device:      %s\n", ttname);
    vxxprintf("Speed:       %ld\n", speed);
    vxxprintf("Dial status: %d", status);
    // dialmsg has 35 entries, 0 to 34, so the range test must come before the lookup. Any other
    // status is shown as a bare number.
    if (status >= 0 && status <= 34 && *dialmsg[status]) vxxprintf(" [%s]", dialmsg[status]);
    vxxprintf("\n");
    // The questions about modem, speed and hangup are asked only for status 8, 10 and those from
    // 14 up, without 22 (the status of SET DIAL TEST) and 26. Status 12, for example, gets just
    // the general lines at the end.
    if (status == 8 || status == 10 || (status >= 14 && status != 22 && status != 26)) {
        if (status == 8) vxxprintf(" . SET DIAL TIMEOUT to a greater value and try again.\n");
        if (status == 10 || status == 19 || status == 21) {
            vxxprintf(" . Is the modem turned on?\n");
            vxxprintf(" . Are you using the right communication port?\n");
        }
        if (status == 24) vxxprintf(" . Is the modem connected to the telephone line?\n");
        if (mdmeffective() == 49) {
            vxxprintf(" . Please choose a specific modem type with SET MODEM TYPE and try "
                      "again.\n");
            vxxprintf("    SET MODEM TYPE ? to see the list of known modem types.\n");
        } else {
            vxxprintf(" . Are you sure you have chosen the appropriate modem type?\n");
        }
        if (speed > 19200) {
            vxxprintf(" . Maybe the interface speed (%ld) is too fast:\n", speed);
            vxxprintf("    SET SPEED to a lower speed and try again.\n");
            vxxprintf("    SET SPEED ? to see the list of valid speeds.\n");
        }
        if (!dialhng) {
            vxxprintf(" . Give a HANGUP or SET DIAL HANGUP ON command and try again.\n");
        } else {
            // Suggests whichever hangup method is not in use now.
            vxxprintf(dialmhu ? " . SET MODEM HANGUP-METHOD RS232 and try again.\n"
                              : " . SET MODEM HANGUP-METHOD MODEM-COMMAND and try again.\n");
            vxxprintf(" . If that doesn't work, try again with SET DIAL HANGUP OFF.\n");
        }
        if (!dialdpy)
            vxxprintf(" . Use SET DIAL DISPLAY ON to watch the dialog between Tolvex and "
                      "modem.\n");
    }
    vxxprintf(" . SHOW COMMUNICATIONS, SHOW MODEM, SHOW DIAL to see current settings.\n");
    vxxprintf(" . HELP SET MODEM, HELP SET DIAL, and HELP DIAL for more information.\n");
    vxxprintf("(Use SET HINTS OFF to suppress future hints.)\n");
    vxxprintf("*************************\n\n");
}

// Records why a command was turned down before the engine was called, and gives the 0 that dodial
// returns for a failure.
int refuse(int status) {
    dialsta = status;
    success = 0;
    return 0;
}

// LOOKUP's search of the network directory; true when it found something.
bool lookupnet(const std::string &text) {
    // With no network directory loaded the search ends silently, so a plain LOOKUP prints no
    // second "not found".
    if (nnetdir < 1) return false;
    int n = lunet(text.c_str());
    if (n <= 0) {
        vxxprintf(" Lookup: \"%s\" - not found\n", text.c_str());
        return false;
    }
    vxxprintf("%s %d network entr%s found for \"%s\"%s\n", " Lookup:", n, n == 1 ? "y" : "ies",
              text.c_str(), n ? ":" : ".");
    // The count printed above is the full one, while the listing stops at NHMAX, the limit put on
    // the index into the nh_ arrays.
    for (int i = 0; i < n && i < NHMAX; i++) {
        vxxprintf("%3d. %-12s => %-9s %s", i + 1, n_name ? n_name : "", nh_p2[i] ? nh_p2[i] : "",
                  nh_p[i] ? nh_p[i] : "");
        for (int k = 0; k < 4; k++)
            if (nh_px[k][i]) vxxprintf(" %s", nh_px[k][i]);
        vxxprintf("\n");
    }
    return true;
}

// The wait between attempts; a key pressed ends it at once.
void redialwait() {
    if (!quiet && !backgrd) {
        if (dialint > 5)
            vxxprintf("\nWill redial in %d second%s- press any key to redial immediately.\n",
                      dialint, dialint == 1 ? " " : "s ");
    }
    vxxprintf("Ctrl-C to cancel...\n");
    // Ten turns of 100 ms make one second, so an interval of 10 is 100 turns. Waiting in short
    // steps lets a key or Ctrl-C end the pause within about a tenth of a second.
    for (int i = 0; i < dialint * 10 && !intr_pending(); i++) {
        // The key is read only once one is known to be waiting, so coninc does not hold up the
        // countdown. Reading it also keeps it from being taken as the start of the next command. A
        // background job leaves the keyboard alone.
        if (!backgrd && conchk() > 0) {
            coninc(0);
            break;
        }
        msleep(100);
    }
}

}  // namespace

// Parses the command, checks that a call is possible, fills dn_p, dn_p2 and dn_x with the numbers,
// their converted forms and their classes, then calls vxdial for each until one succeeds. LOOKUP
// stops after showing the numbers, and ANSWER skips the numbers altogether.
int dodial(int cx) {
    int attempts = dialrtr;
    if (attempts < 0) attempts = (diallcc && !std::strcmp(diallcc, "1")) ? 10 : 1;
    bool ispdial = cx == XXPDIALC, lookup = cx == XXLOOKUPC, answer = cx == XXANSWERC;
    // A partial dial leaves the suffixes off, since more of the number is still to come.
    bool suffixes = !ispdial;
    // When the previous call ended with status 11, this number continues it and gets no prefixes.
    // This has to be read now, before a later step changes dialsta.
    bool prefixes = dialsta != 11;
    int prevsta = dialsta;
    std::string text;
    int x;
    if (cx == XXREDIALC) {
        if ((x = cmcfm()) < 0) return x;
    } else if (answer) {
        int n = 0;
        x = cmnum("timeout (seconds)", "0", 10, &n, xxstring);
        if (x < 0) return x;
        if ((x = cmcfm()) < 0) return x;
        // Stored only after the command is confirmed, so an abandoned ANSWER does not alter the
        // timeout.
        dialatmo = n;
    } else {
        char *s = nullptr;
        // The last number dialed is offered as the default, so DIAL with nothing after it repeats
        // that number.
        x = cmtxt(ndialdir > 0 ? "Number to dial or entry from dial directory" : "Number to dial",
                  dialnum ? dialnum : "", &s, xxstring);
        if (x < 0) return x;
        text = s ? s : "";
        // One enclosing pair of braces is dropped, so "{555 1234}" becomes "555 1234". Text
        // starting with two braces is a list of numbers and must keep them, because they are how
        // it is recognised below.
        if (text.size() >= 2 && text.front() == '{' && text.back() == '}' &&
            text.rfind("{{", 0) != 0)
            text = text.substr(1, text.size() - 2);
    }
    // LOOKUP places no call, so it needs neither a modem type nor a line nor a speed.
    if (!lookup) {
        if (inserver) {
            vxxprintf("Sorry, dialing is disabled.\r\n");
            // Passing the present status back in leaves dialsta as it was.
            return refuse(dialsta);
        }
        // Test mode only prints numbers, so this check and the two that follow let it through
        // without a modem, a line or a speed.
        if (mdmeffective() <= 0 && !dialtest) {
            if (network && !istncomport())
                vxxprintf("Please SET HOST first, and then SET MODEM TYPE\n");
            else
                vxxprintf("Sorry, you must SET MODEM TYPE first\n");
            return refuse(1);
        }
        if (!local && !dialtest) {
            vxxprintf("Sorry, you must SET %s or SET HOST first\n", "LINE");
            return refuse(2);
        }
        // A speed matters only on a serial line or a network serial port. The setting is looked at
        // first and the line itself second, and only when neither knows a speed is the command
        // refused.
        if ((!network || istncomport()) && speed < 0 && ttgspd() < 0 && !dialtest &&
            std::strcmp(ttname, "/dev/null") != 0) {
            vxxprintf("\nSorry, you must SET SPEED first\n");
            return refuse(4);
        }
    }
    int n = 0;
    bool islist = false;
    std::string entry;
    if (!answer) {
        dnclear();
        // REDIAL always takes the saved number; the other commands fall back on it only when their
        // own text is empty.
        if (cx == XXREDIALC || text.empty()) text = dialnum ? dialnum : "";
        if (text.empty()) {
            const char *m = lookup ? "?Lookup what?\n"
                            : cx == XXREDIALC ? "?No DIAL command given yet"
                                              : "?You must specify a number to dial";
            vxxprintf("%s\n", m);
            return -9;
        }
        bool isname = std::isalpha(static_cast<unsigned char>(text[0])) != 0;
        std::string number = text;
        // A leading equals sign asks for the number as written: it and the blanks after it are
        // removed. As the text does not begin with a letter, the directory is not searched, so "=
        // 5551234" gives 5551234.
        if (text[0] == '=') {
            size_t i = 1;
            while (i < text.size() && text[i] == ' ') i++;
            number = text.substr(i);
        } else if (text.rfind("{{", 0) == 0) {
            islist = true;
            n = makelist(text.c_str(), dn_p, MAXDNUMS);
            // The result of makelist is dropped and the entries are counted directly, up to the
            // first null pointer or MAXDNUMS, so n covers only slots that are filled.
            n = 0;
            while (n < MAXDNUMS && dn_p[n]) n++;
            dncount = n;
            makestr(&d_name, text.c_str());
        } else if (isname && ndialdir > 0) {
            // Only text that begins with a letter is searched for. A result of 0 leaves number
            // equal to the text, which is then handled as a single number further down.
            n = ludial(text.c_str(), lookup ? "o" : "");
            if (n == 0) {
                vxxprintf(" Lookup: \"%s\" - not found%s\n", text.c_str(),
                          lookup ? "" : " - dialing as given\n");
            } else if (n < 0) {
                if (n == -1) vxxprintf(" Lookup: fatal error - dialing skipped\n");
                // A negative result is a failed search, not a missing name, so nothing is dialed.
                // LOOKUP reports it as a plain failure with 0, the dialing commands as a command
                // error with -9.
                dialsta = 12;
                if (lookup) {
                    success = 0;
                    return 0;
                }
                return -9;
            }
        }
        // A number given to LOOKUP is answered by its conversion alone, without the network
        // directory; with an equals sign it is shown unconverted. An empty conversion marks a bad
        // number.
        if (lookup && !isname && !islist) {
            const char *c = text[0] == '=' ? number.c_str() : pncvt(number.c_str());
            vxxprintf("%s  => %s\n", text.c_str(), c);
            if (!*c) {
                vxxprintf("?Bad phone number\n");
                success = 0;
                return 0;
            }
            success = 1;
            return 1;
        }
        // Decides what REDIAL will use later. PDIAL and a DIAL that follows status 11 are left
        // out, as they hold only part of a number; a LOOKUP counts only when it found something.
        if ((cx == XXDIALC && prevsta != 11) || (lookup && n > 0)) {
            if (makestr(&dialnum, text.c_str()) < 0 && !quiet)
                vxxprintf("WARNING - memory allocation failure: redial number\n");
        }
        // Must be taken here: the branch for a single number sets n to 1, after which n no longer
        // tells whether the directory had the name.
        bool found = n > 0;
        if (n > 0) {
            if (!quiet && !backgrd && !islist) {
                if (d_name && text == d_name) vxxprintf(" Lookup: \"%s\" - exact match\n", text.c_str());
                else vxxprintf(" Lookup: \"%s\" - uniquely matches \"%s\"\n", text.c_str(), getdname());
            }
            if (lookup || (n > 1 && !quiet && !backgrd))
                vxxprintf(" %d telephone number%sfound for \"%s\"%s\n", n, n == 1 ? " " : "s ",
                          text.c_str(), n ? ":" : ".");
            for (int i = 0; i < n; i++) {
                // For dialing, one number that cannot be converted stops the whole command. LOOKUP
                // carries on and shows that entry as "(processing failed)".
                if (dncvt(i, lookup ? "o" : "", prefixes, suffixes) < 0 && !lookup) {
                    dialsta = 12;
                    return -9;
                }
            }
            if (dialsrt && n > 1) {
                // Sorts by rising call class and swaps all three arrays together, since index i
                // must keep meaning the same number in each. Classes 4, 2, 3 become 2, 4, 3 after
                // the first round and 2, 3, 4 after the second.
                for (int i = 0; i < n - 1; i++)
                    for (int j = i + 1; j < n; j++)
                        if (dn_x[j] < dn_x[i]) {
                            std::swap(dn_p[i], dn_p[j]);
                            std::swap(dn_p2[i], dn_p2[j]);
                            std::swap(dn_x[i], dn_x[j]);
                        }
            }
            if (lookup || (n > 1 && !quiet && !backgrd)) {
                for (int i = 0; i < n; i++) {
                    // Dialing shows at most 12 entries, so 15 numbers give 12 lines and "And 3
                    // more..."; LOOKUP shows them all.
                    if (!lookup && i >= 12) {
                        vxxprintf("And %d more...\n", n - 12);
                        break;
                    }
                    vxxprintf("%3d. %-12s  %-20s =>  %-20s  (%d)\n", i + 1, getdname(),
                              dn_p[i] ? dn_p[i] : "", dn_p2[i] ? dn_p2[i] : "(processing failed)",
                              dn_x[i]);
                }
            }
        } else {
            // A single number is put into slot 0 as if it were a directory entry, so the
            // conversion, the listing and the dialing loop need no separate path for it.
            makestr(&dn_p[0], number.c_str());
            makestr(&d_name, number.c_str());
            dncount = n = 1;
            if (dncvt(0, lookup ? "o" : "", prefixes, suffixes) < 0) {
                dialsta = 12;
                if (lookup) {
                    success = 0;
                    return 0;
                }
                return -9;
            }
        }
        if (lookup) {
            // The name itself, dialed as given, is nothing found.
            bool innet = lookupnet(text);
            success = (found || innet) ? 1 : 0;
            return success;
        }
    }
    // Dialing.
    int savparity = parity, savflow = flow;
    // Parity is turned off for the dialog with the modem unless dialcapas names a V.25 modem.
    if (!(dialcapas & CKD_V25)) parity = 0;
    int type = mdmeffective();
    if (type == 58 || type == 59) {
        // For these two modem types flow control is switched off both in the setting and on the
        // line.
        flow = 0;
        ttsetflow(0);
    }
    if (!network || istncomport()) {
        int sigs = ttgmdm();
        if (sigs == 0 && msgflg)
            vxxprintf("WARNING - No modem signals detected.  Is your modem turned on?  If "
                      "not,\nuse Ctrl-C to interrupt dialing, turn on your modem, then %s.\n",
                      answer ? "ANSWER again" : "REDIAL");
        // With RTS/CTS flow control and CTS off, output to the modem would be held back and the
        // dial commands could not go out, so flow control is dropped for this call. A negative
        // result, signals unreadable, skips both tests.
        if (sigs > 0 && flow == 2 && !(sigs & BM_CTS)) {
            if (msgflg)
                vxxprintf("WARNING - SET FLOW RTS/CTS is in effect but modem's CTS signal is "
                          "off.\nDisabling flow control temporarily %s...\n",
                          answer ? "while waiting for call" : "during dialing");
            flow = 0;
        }
    }
    int ok = 0;
    if (answer) {
        ok = vxdial("", 0, 0, 1, 0);
    } else {
        // first stays true until one call has been placed, and vxdial is told of a redial for
        // every later one, including the next number of the same list. tested limits the heading
        // of test mode to one printing.
        bool first = true, tested = false;
        // One turn is a pass over the whole list, so with 3 numbers and 2 attempts up to 6 calls
        // are placed.
        for (int k = 1; k <= attempts; k++) {
            if (k > 1) vxxprintf("\nDial attempt %d of %d...\n", k, attempts);
            dialcount = k;
            bool stop = false;
            for (int i = 0; i < n && !stop; i++) {
                // Numbers at or above the limit are passed over without calling the engine, and
                // the rest of the list is still tried.
                if (dn_x[i] >= dialrstr) {
                    vxxprintf("Restricted: %s, skipping...\n", dn_p[i] ? dn_p[i] : "");
                    continue;
                }
                std::string num = dn_p2[i] ? dn_p2[i] : (dn_p[i] ? dn_p[i] : "");
                std::string before = num;
                // The macro runs anew for every number on each pass, so it may give a different
                // answer on a retry.
                num = xdial(num);
                if (k == 1 && dialcnf) {
                    std::string pre = "Dialing " + num;
                    if (uq_ok(pre.c_str(), "Is this number correct? ", 3) == 0) {
                        char buf[256];
                        if (uq_txt(" Please enter the correct number,\r\n or press Return to skip.",
                                   "Corrected phone number: ", 1, nullptr, buf, sizeof buf,
                                   num.c_str()) > 0 && buf[0]) {
                            num = buf;
                            // The question is asked on the first pass only, so the correction is
                            // stored in the list for later passes to use.
                            makestr(&dn_p2[i], buf);
                        }
                    }
                }
                if (dialtest) {
                    if (!tested) vxxprintf("\nTESTING...\n");
                    tested = true;
                    if (num != before) vxxprintf(" Number: \"%s\" => \"%s\"\n", before.c_str(), num.c_str());
                    else vxxprintf(" Number: \"%s\"\n", num.c_str());
                    // Test mode sets its own status and goes on to the next number; after one pass
                    // the loop is left without any retry.
                    dialsta = 22;
                    continue;
                }
                // Has to be read before the call, because vxdial replaces dialsta.
                int before11 = dialsta == 11;
                // This bit of what is set only while the engine runs; it is cleared before the
                // result is examined, so success and failure both leave it off.
                what |= 64;
                ok = vxdial(num.c_str(), k - 1, i, ispdial ? 3 : 0, first ? 0 : 1);
                what &= ~64;
                first = false;
                if (ok) {
                    stop = true;
                    break;
                }
                // These outcomes end the pass, since another number would not help; after any
                // other failure the next number in the list is tried.
                if (dialsta < 8 || dialsta == 9 || dialsta == 20 || before11) stop = true;
            }
            if (ok || dialtest) break;
            // A wider set than the one above: after status 24, for instance, the remaining numbers
            // are still tried, but no new pass begins. The test for the last attempt avoids a
            // pointless wait at the end.
            if (dialsta < 8 || dialsta == 9 || dialsta == 12 || dialsta == 20 || dialsta == 24 ||
                dialsta == 29 || dialsta == 30 || prevsta == 11 || k == attempts)
                break;
            redialwait();
            // redialwait also returns early on Ctrl-C, so the interrupt is checked again here;
            // otherwise the next pass would start at once.
            if (intr_pending()) break;
        }
    }
    if (!ok && tt_bell) vxxprintf("\a");
    parity = savparity;
    flow = savflow;
    // Comes after the settings are restored and uses the status of the last call, which is what
    // the hints are about.
    if (!ok) hintsfor(dialsta);
    success = ok ? 1 : 0;
    return ok;
}
