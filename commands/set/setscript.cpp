// Command-language and scripting settings: SET COMMAND, PROMPT, MACRO, TAKE, CASE, COUNT,
// QUIET, DEBUG, DELAY, SLEEP, ALARM, FUNCTION, EVALUATE, SEXPRESSION, HINTS, ASK-TIMER,
// FLAG, OUTPUT and INPUT.
//
// The per-level settings (merror, takerr, inpcas, count, xquiet, intime) are written at
// the current command level only: a macro or command file that sets them changes its own
// level and what the levels it starts copy, never the level that called it.
#include "commands/set/setscript.h"

#include "commands/set/setcmd.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/builtins.h"
#include "interp/sexpr.h"
#include "interp/recall.h"
#include "interp/waits.h"
#include "protocol/autodl.h"

#include <cstdlib>
#include <ctime>
#include <string>

// Holds the last value that SET COMMAND MORE-PROMPTING gave to xaskmore.
int saveask = 1;
int indef = 1;
// While serving, and when not empty, this is offered in place of vxprompt as the default of SET
// PROMPT.
char *ztvprompt = nullptr;

namespace {

enum { SC_BYTE = 0, SC_RECALL = 1, SC_RETRY = 2, SC_QUOTE = 3, SC_HEIGHT = 5, SC_WIDTH = 6,
       SC_MORE = 9, SC_INTR = 10, SC_AUTODL = 11, SC_DBLQUO = 13, SC_CBREAK = 14 };
const keyword_entry scmdtab[] = {
    {"autodownload", SC_AUTODL, 0},       {"bytesize", SC_BYTE, 0},
    {"cbreak", SC_CBREAK, KW_INVISIBLE},  {"doublequoting", SC_DBLQUO, 0},
    {"height", SC_HEIGHT, 0},             {"interruption", SC_INTR, 0},
    {"more-prompting", SC_MORE, 0},       {"quoting", SC_QUOTE, 0},
    {"recall-buffer-size", SC_RECALL, 0}, {"retry", SC_RETRY, 0},
    {"width", SC_WIDTH, 0},
};
const keyword_entry smactab[] = {{"echo", 0, 0}, {"error", 1, 0}};
// The hidden rows "off" and "on" are a short form of the echo setting: settake turns them into
// techo 0 and 1 without reading a further keyword.
const keyword_entry taktab[] = {
    {"echo", 0, 0}, {"error", 1, 0}, {"off", 2, KW_INVISIBLE}, {"on", 3, KW_INVISIBLE}};
enum { DB_OFF = 0, DB_ON = 1, DB_SESSION = 2, DB_TIMESTAMPS = 3, DB_LINELEN = 4 };
const keyword_entry dbgtab[] = {
    {"linelength", DB_LINELEN, KW_INVISIBLE}, {"off", DB_OFF, 0}, {"on", DB_ON, 0},
    {"session", DB_SESSION, 0},               {"timestamps", DB_TIMESTAMPS, 0},
};
const keyword_entry sleeptab[] = {{"cancellation", 0, 0}};
const keyword_entry functab[] = {{"diagnostics", 0, 0}, {"error", 1, 0}};
const keyword_entry oldnew[] = {{"new", 0, 0}, {"old", 1, 0}};
const keyword_entry sexptab[] = {{"depth-limit", 1, 0}, {"echo-result", 0, 0}};
const keyword_entry outptab[] = {{"pacing", 0, 0}, {"special-escapes", 1, 0}};
const keyword_entry intimt[] = {{"proceed", 0, 0}, {"quit", 1, 0}};
const keyword_entry incast[] = {{"ignore", 0, 0}, {"observe", 1, 0}};

// Taking the table by reference lets the compiler supply its length, so a row can be added without
// touching a count. A plain pointer won't compile here.
template <size_t N>
constexpr int rows(const keyword_entry (&)[N]) {
    return static_cast<int>(N);
}

// ON/OFF into *v: exit 6 (success is seton's result), or the setting keeps success.
int onoffset(int *v, bool keeps) {
    // With `keeps` true the global success flag is left alone whatever was typed. With it false,
    // success takes seton's result, but a parse error, being negative, never reaches it.
    int x = seton(v);
    if (!keeps && x >= 0) success = x;
    return x;
}

// A number through setnum; made (success 1) unless the parameter keeps success.
int numset(int *v, const char *help, const char *dflt, int max, bool keeps) {
    int n = 0;
    // The parse result is not tested here but handed to setnum, which receives the failure along
    // with the value. Only a positive result counts as made.
    int x = setnumfield(help, dflt, &n);
    x = setnum(v, n, x, max);
    if (x > 0 && !keeps) return setmade();
    return x;
}

int positive() {
    vxxprintf("?A positive number, please\n");
    return setrefused();
}

// Most branches confirm the line before they store anything, and numeric values are checked after
// that, so a refused value leaves the setting as it was.
int setcommand() {
    int y = cmkey(scmdtab, rows(scmdtab), "", "", xxstring);
    if (y < 0) return y;
    int x, n = 0;
    switch (y) {
    case SC_BYTE:
        if ((x = cmnum("bytesize for command characters, 7 or 8", "7", 10, &n, xxstring)) < 0)
            return x;
        if ((x = cmcfm()) < 0) return x;
        if (n != 7 && n != 8) {
            vxxprintf("\n?The choices are 7 and 8\n");
            return setrefused();
        }
        // The size becomes a bit mask: 7 gives 127, which drops the high bit, and 8 gives 255,
        // which keeps it.
        cmdmsk = n == 7 ? 127 : 255;
        return setmade();
    case SC_RECALL:
        if ((x = cmnum("maximum number of commands in recall buffer", "10", 10, &n, xxstring)) < 0)
            return x;
        if ((x = cmcfm()) < 0) return x;
        if (n < 0) return positive();
        return cmrini(n) == 0 ? setmade() : setrefused();
    case SC_RETRY: return onoffset(&cm_retry, false);
    case SC_MORE:
        // The copy follows only a successful change, so saveask can't pick up a value from a line
        // that failed to parse.
        if ((x = onoffset(&xaskmore, false)) > 0) saveask = xaskmore;
        return x;
    case SC_QUOTE: {
        // ON/OFF is read into a local because three things must switch together: the parser
        // through cmdsquo, the cmd_quoting flag, and xxstring. The handlers here pass xxstring to
        // their field parsers, so setting it to null turns evaluation off for the commands that
        // follow.
        int v = cmd_quoting;
        if ((x = onoffset(&v, false)) <= 0) return x;
        cmdsquo(v);
        cmd_quoting = v;
        xxstring = v ? zzstring : nullptr;
        return x;
    }
    case SC_HEIGHT: return numset(&cmd_rows, "Command screen height, rows", "24", 1024, true);
    case SC_WIDTH: return numset(&cmd_cols, "Command screen width, characters", "80", 1024, true);
    case SC_INTR: return onoffset(&cmdint, true);
    case SC_AUTODL: return onoffset(&cmdadl, true);
    case SC_DBLQUO: return onoffset(&dblquo, true);
    case SC_CBREAK:
        if ((x = cmcfm()) < 0) return x;
        concb(static_cast<char>(escape));
        return setmade();
    default: return -2;
    }
}

int setprompt() {
    std::string dflt = "{";
    // Wrapping the current prompt in braces protects leading and trailing blanks in the default.
    // They are stripped again by brstrip before cmsetp gets the text.
    dflt += (inserver && ztvprompt && *ztvprompt) ? ztvprompt : vxprompt;
    dflt += "}";
    char *s = nullptr;
    // Kept as typed: the prompt is evaluated each time it is shown.
    int x = cmtxt("Program's command prompt", dflt.c_str(), &s, nullptr);
    if (x < 0) return x;
    cmsetp(brstrip(s));
    return setmade();
}

int setmacro() {
    int y = cmkey(smactab, rows(smactab), "", "", xxstring);
    if (y < 0) return y;
    // Echo is one setting for the whole program, while the error action belongs to the running
    // command level, hence the index.
    return onoffset(y == 0 ? &mecho : &merror[cmdlvl], false);
}

int settake() {
    int y = cmkey(taktab, rows(taktab), "", "", xxstring);
    if (y < 0) return y;
    if (y < 2) return onoffset(y == 0 ? &techo : &takerr[cmdlvl], false);
    int x = cmcfm();
    if (x < 0) return x;
    techo = y == 3;
    return setmade();
}

// A negative number is turned away before setnum sees it, so the counter of this level is
// untouched. The highest count accepted is 10000.
int setcount() {
    int n = 0;
    int x = setnumfield("Positive number", "0", &n);
    if (x >= 0 && n < 0) {
        vxxprintf("?A positive number, please\n");
        return 0;   // success stays as it was
    }
    if ((x = setnum(&count[cmdlvl], n, x, 10000)) > 0) return setmade();
    return x;
}

int setquiet() {
    int x = onoffset(&quiet, false);
    // quiet is what changes at once, and the entry for this level records it. Both must move
    // together, so the entry is written only after a successful ON or OFF.
    if (x > 0) xquiet[cmdlvl] = quiet;
    return x;
}

int setdebug() {
    int y = cmkey(dbgtab, rows(dbgtab), "", "", xxstring);
    if (y < 0) return y;
    // Timestamps are dealt with ahead of the guest test, so a guest of the server can still switch
    // them, while the other debug keywords are refused.
    if (y == DB_TIMESTAMPS) return onoffset(&debtim, false);
    if (inserver && isguest) return setdisabled(true);
    int x;
    switch (y) {
    case DB_OFF:
        if ((x = cmcfm()) < 0) return x;
        setdebses(0);
        if (deblog) doclslog(0);
        return setmade();
    case DB_ON:
        if ((x = cmcfm()) < 0) return x;
        if (sethostguard()) return setsilent();   // it creates a file
        // The outcome of opening the log is both the success flag and the return value, so a log
        // that can't be opened gives 0 and not a negative parse code.
        success = debopn("debug.log", 0) > 0;
        return success;
    case DB_SESSION:
        if ((x = cmcfm()) < 0) return x;
        setdebses(1);
        return setmade();
    case DB_LINELEN: return numset(&debxlen, "Max length for debug log strings", "", -1, false);
    default: return -2;
    }
}

int setdelay() {
    int n = 0;
    int x = setnumfield("Number of seconds before starting to send", "5", &n);
    // A negative delay counts as 0, meaning no wait, and is not an error. The limit is 999
    // seconds.
    if (x >= 0 && n < 0) n = 0;
    if ((x = setnum(&vxdelay, n, x, 999)) > 0) return setmade();
    return x;
}

int setsleep() {
    int y = cmkey(sleeptab, rows(sleeptab), "", "cancellation", xxstring);
    if (y < 0) return y;
    return onoffset(&sleepcan, true);
}

// The alarm at n seconds from now (n 0 or more): today's date and second moved on.
int alarmat(long long n) {
    std::time_t now = std::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    // Seconds since local midnight plus the offset, split below into days and a remainder. At
    // 23:00:00, which is 82800, an alarm in 7200 seconds gives 90000: one day on, and 3600, or
    // 01:00:00.
    long long sec = t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec + n;
    if (sec < 0) {
        vxxprintf("Internal time conversion error, sorry.\n");
        return -9;
    }
    // Noon keeps a change of daylight-saving time from moving the day.
    t.tm_mday += static_cast<int>(sec / 86400);
    t.tm_hour = 12;
    t.tm_min = t.tm_sec = 0;
    t.tm_isdst = -1;
    // mktime also normalises the date, turning January 32 into February 1, so it has to run before
    // strftime formats the day.
    if (std::mktime(&t) == static_cast<std::time_t>(-1)) {
        vxxprintf("Internal time conversion error, sorry.\n");
        return -9;
    }
    std::strftime(alrm_date, sizeof alrm_date, "%Y%m%d", &t);
    // The time is kept as seconds into the day, padded to five digits. The largest remainder,
    // 86399, just fills them, so the strings have a fixed width.
    std::snprintf(alrm_time, sizeof alrm_time, "%05lld", sec % 86400);
    // The flag goes up last, once both strings describe the new alarm.
    vx_alarm = 1;
    return setmade();
}

// One field accepts either a number of seconds or a time of day. The two descriptors are chained,
// number first, and cmresult.fcode tells which one matched.
int setalarmcmd() {
    fdb num, word;
    const char *help = "Seconds from now, or time of day as hh:mm:ss";
    cmfdbi(&word, FDB_FIELD, help, "", "", 0, 0, xxstring, nullptr, nullptr);
    cmfdbi(&num, FDB_NUMBER, help, "0", "", 10, 0, xxstring, nullptr, &word);
    int x = cmfdb(&num);
    if (x < 0) return x;
    long long n = cmresult.nresult;
    bool tod = cmresult.fcode != FDB_NUMBER;
    if (tod) {
        int s = tod2sec(cmresult.text);
        if (s < 0) {
            vxxprintf("?Number, expression, or time of day required\n");
            return -9;
        }
        std::time_t now = std::time(nullptr);
        struct tm t;
        localtime_r(&now, &t);
        long nowsec = t.tm_hour * 3600L + t.tm_min * 60L + t.tm_sec;
        // A time already past today means tomorrow. At 10:00:00 (36000), an alarm for 09:00:00
        // (32400) gives -3600, and adding 86400 makes 82800 seconds, or 23 hours. After this a
        // time of day can't be negative, so the test below concerns typed numbers.
        n = s - nowsec;
        if (s < nowsec) n += 86400;
    }
    if (n < 0) {
        vxxprintf("?Alarm time is in the past.\n");
        return -9;
    }
    if ((x = cmcfm()) < 0) return x;
    // A time of day that is now is due now; only a number of 0 clears the alarm.
    if (tod) {
        // This path does not go through setalarm, where an offset of 0 would clear the alarm, so
        // it has to disarm the old one itself.
        vx_alarm = 0;
        return alarmat(n);
    }
    return setalarm(static_cast<long>(n));
}

int setfunction() {
    int y = cmkey(functab, rows(functab), "", "diagnostics", xxstring);
    if (y < 0) return y;
    return onoffset(y == 0 ? &fndiags : &fnerror, true);
}

int setevaluate() {
    int y = cmkey(oldnew, rows(oldnew), "", "", xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    oldeval = y;
    return setmade();
}

int setsexp() {
    int y = cmkey(sexptab, rows(sexptab), "", "", xxstring);
    if (y < 0) return y;
    int x;
    if (y == 0) {
        // y is reused: from here on it holds the on/off/automatic choice and no longer the row of
        // sexptab.
        if ((y = cmkey(ooatab, nooatab, "", "automatic", xxstring)) < 0) return y;
        if ((x = cmcfm()) < 0) return x;
        sexpecho = y;
        return setmade();
    }
    int n = 0;
    x = setnumfield("Maximum recursion depth", "1000", &n);
    if (x >= 0 && n < 1) return positive();
    // A local takes the number so that sexpmaxdep changes only when the line is accepted, directly
    // before the slots made for the old depth are released.
    int v = sexpmaxdep;
    if ((x = setnum(&v, n, x, SEXPMAXLIMIT)) <= 0) return x;
    sexpmaxdep = v;
    sexpfreeslots();   // made again for the new depth
    return setmade();
}

int setasktimer() {
    return numset(&asktimer, "Time limit for ASK command, seconds", "0", 86400, true);
}

int setoutput() {
    int y = cmkey(outptab, rows(outptab), "OUTPUT command parameter", "pacing", xxstring);
    if (y < 0) return y;
    if (y == 1) return onoffset(&outesc, true);
    int n = 0;
    int x = setnumfield("Milliseconds to pause between each OUTPUT character", "100", &n);
    // Negative pauses become 0, so output then runs without pacing. The upper limit is 16383
    // milliseconds.
    if (x >= 0 && n < 0) n = 0;
    if ((x = setnum(&pacing, n, x, 16383)) > 0) return setmade();
    return x;
}

int setinbuflen() {
    int n = 0;
    int x = cmnum("Number of bytes in INPUT buffer", "4096", 10, &n, xxstring);
    if (x < 0) return x;
    if ((x = cmcfm()) < 0) return x;
    if (n < 1) return positive();
    // The new buffer first: when it can't be had, INPUT keeps the one it has.
    auto *p = static_cast<char *>(std::calloc(static_cast<size_t>(n) + 1, 1));
    if (!p) {
        vxxprintf("?Memory allocation failure\n");
        return setrefused();
    }
    // inpbuf must be heap memory or null, since it is released here. Both pointers are then reset,
    // because inpbp would otherwise still point into the freed block. Input held in the old buffer
    // is lost.
    std::free(inpbuf);
    inpbuf = inpbp = p;
    inbufsize = n;
    return setmade();
}

}  // namespace

// Except for IN_BUFLEN the values are bare numbers that setinp matches case by case, so a row and
// its case must be changed together.
const keyword_entry inptab[] = {
    {"autodownload", 8, 0},    {"buffer-length", IN_BUFLEN, 0}, {"cancellation", 11, 0},
    {"case", 2, 0},            {"default-timeout", 0, KW_INVISIBLE}, {"echo", 3, 0},
    {"silence", 4, 0},         {"timeout-action", 1, 0},
};
const int ninptab = rows(inptab);

// Picks the handler by parameter code. The array elements are chosen with cmdlvl as it stands at
// the call, so a setting lands on the level that is running the command. A code not listed gives
// -2.
int setscript(int cx, int) {
    switch (cx) {
    case XYCOMMAND: return setcommand();
    case XYPROMPT: return setprompt();
    case XYMACRO: return setmacro();
    case XYTAKE: return settake();
    case XYCASE: return onoffset(&inpcas[cmdlvl], false);
    case XYCOUNT: return setcount();
    case XYQUIET: return setquiet();
    case XYDEBUG: return setdebug();
    case XYDELAY: return setdelay();
    case XYSLEEP: return setsleep();
    case XYALARM: return setalarmcmd();
    case XYFUNCTION: return setfunction();
    case XYEVALUATE: return setevaluate();
    case XYSEXP: return setsexp();
    case XYHINTS: return onoffset(&hints, true);
    case XYASKTIMER: return setasktimer();
    case XYFLAG: return onoffset(&ooflag, false);
    case XYOUTPUT: return setoutput();
    case XYINPUT: return setinp();
    default: return -2;
    }
}

int setinp() {
    int y = cmkey(inptab, ninptab, "", "", xxstring);
    if (y < 0) return y;
    int x;
    switch (y) {
    case 0: return numset(&indef, "Positive number", "", 94, true);
    case 1:
    // Both settings have the same form, a two-way keyword stored per level, so they share the
    // code. The keyword's value is stored unchanged, for example 1 for "quit" in intime or for
    // "observe" in inpcas.
    case 2: {
        int z = y == 1 ? cmkey(intimt, rows(intimt), "", "", xxstring)
                       : cmkey(incast, rows(incast), "", "", xxstring);
        if (z < 0) return z;
        if ((x = cmcfm()) < 0) return x;
        (y == 1 ? intime : inpcas)[cmdlvl] = z;
        return setmade();
    }
    case 3: return onoffset(&inecho, true);
    case 8: return onoffset(&inautodl, true);
    case 11: return onoffset(&inintr, true);
    case 4: return numset(&insilence, "Seconds of inactivity before INPUT fails", "", -1, true);
    case IN_BUFLEN: return setinbuflen();
    default: return -2;
    }
}

int setalarm(long n) {
    // Any pending alarm is disarmed first, whatever n is. A positive n arms it again through
    // alarmat. 0 also empties the date and time strings and returns 1 without going through
    // setmade, and a negative n returns -9 with no alarm set.
    vx_alarm = 0;
    if (n < 0) {
        vxxprintf("%ld - illegal value, must be 0 or positive\n", n);
        return -9;
    }
    if (n == 0) {
        alrm_date[0] = alrm_time[0] = '\0';
        return 1;
    }
    return alarmat(n);
}

void setdebses(int on) { debses = on; }
void setexitwarn(int x) { xitwarn = x; }
