// The connection and terminal-session commands: CONNECT and CQ, the follow-up of the DIAL
// family, TELNET, ZTVD, RLOGIN, PIPE, PTY and SSH, HANGUP, CLOSE, INPUT, MINPUT and
// REINPUT, OUTPUT and LINEOUT, SCRIPT, TRANSMIT, TELOPT and AUTHENTICATE.  The work is the
// connection and security layers'; this is the command side: switches, the order of the
// steps, the settings put back after a failed attempt, success and the messages.
//
// A connection command that fails leaves nettype and ttnproto as they were before it,
// whatever the connection layer changed meanwhile.  CONNECT's /TRIGGER lasts one session.
#include "commands/set/setscript.h"
#include "commands/conncmds.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "charsets/csets.h"
#include "commands/docmd.h"
#include "commands/set/setcmd.h"
#include "commands/transfer/transfer.h"
#include "connect/input.h"
#include "connect/output.h"
#include "connect/loginscript.h"
#include "connect/netdir.h"
#include "connect/setlin.h"
#include "connect/tcpconn.h"
#include "connect/conect.h"
#include "connect/telnet.h"
#include "connect/xlate.h"
#include "connect/dial.h"
#include "connect/transmit.h"
#include "core/conutil.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/ftype.h"
#include "core/globals.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/cmdloop.h"
#include "interp/cmdtab.h"
#include "interp/evaluate.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/waits.h"
#include "security/encrypt.h"
#include "security/k5telnet.h"
#include "security/kerberos.h"
#include "core/keywords.h"

// Targets of the INPUT family, held as heap strings that clrtargets frees. Slot i of mp is the
// pattern flag for slot i of ms. Both keep their contents after a command ends, until the next one
// clears them.
char *ms[MINPMAX] = {};
int mp[MINPMAX] = {};
// Copies of the standing trigger list for the length of one CONNECT; resconn hands them back to
// tt_trigger.
char *g_tt_trigger[8] = {};

namespace {

// One pair of outer braces removed (in place); "" for no text.
std::string stripbr(char *s) { return s ? std::string(brstrip(s)) : std::string(); }

// nettype values of the connection commands.
enum { NT_TCPIP = 1, NT_PIPE = 11, NT_PTY = 15 };

// These values are also indexes into pv, so a new switch needs a number below 8.
enum { CONN_QUIETLY = 3, CONN_TRIGGER = 5 };
const keyword_entry conntab[] = {
    {"/quietly", CONN_QUIETLY, 0},
    {"/trigger", CONN_TRIGGER, KW_ARG},
};

// Stands apart from the small log and file numbers in the same table, because doclosecmd tests for
// it before it passes any other value to doclslog.
constexpr int CLS_CONNECTION = 9999;
// A prefix shared by several names has a row of its own to settle it: "p" begins both "packet-log"
// and "port" but yields 1, the packet log. The rows from "t" to "transaction" do the same for
// value 3.
const keyword_entry clstab[] = {
    {"!read", 5, KW_INVISIBLE},
    {"!write", 6, KW_INVISIBLE},
    {"append-file", 6, KW_INVISIBLE},
    {"connection", CLS_CONNECTION, 0},
    {"cx-log", 8, 0},
    {"debug-log", 0, 0},
    {"host", CLS_CONNECTION, KW_INVISIBLE},
    {"line", CLS_CONNECTION, KW_INVISIBLE},
    {"p", 1, KW_ABBREV | KW_INVISIBLE},
    {"packet-log", 1, 0},
    {"port", CLS_CONNECTION, KW_INVISIBLE},
    {"read-file", 5, 0},
    {"session-log", 2, 0},
    {"t", 3, KW_ABBREV | KW_INVISIBLE},
    {"tr", 3, KW_ABBREV | KW_INVISIBLE},
    {"tra", 3, KW_ABBREV | KW_INVISIBLE},
    {"tran", 3, KW_ABBREV | KW_INVISIBLE},
    {"trans", 3, KW_ABBREV | KW_INVISIBLE},
    {"transa", 3, KW_ABBREV | KW_INVISIBLE},
    {"transac", 3, KW_ABBREV | KW_INVISIBLE},
    {"transact", 3, KW_ABBREV | KW_INVISIBLE},
    {"transacti", 3, KW_ABBREV | KW_INVISIBLE},
    {"transactio", 3, KW_ABBREV | KW_INVISIBLE},
    {"transaction", 3, KW_ABBREV | KW_INVISIBLE},
    {"transaction-log", 3, 0},
    {"transactions", 3, KW_INVISIBLE},
    {"write-file", 6, 0},
    {"", 0, 0},
};
// The closing empty row is not counted.
constexpr int nclstab = static_cast<int>(std::size(clstab)) - 1;

// The first four choose what is sent and how; the last two change only pacing and echo and combine
// with any of them.
enum { XMIT_BIN = 1, XMIT_TXT = 2, XMIT_CMD = 3, XMIT_TRN = 4, XMIT_NOW = 7, XMIT_NOE = 8 };
const keyword_entry xmitsw[] = {
    {"/binary", XMIT_BIN, 0},
    {"/command", XMIT_CMD, KW_INVISIBLE | KW_NOPUSH},
    {"/noecho", XMIT_NOE, 0},
    {"/nowait", XMIT_NOW, 0},
    {"/pipe", XMIT_CMD, KW_NOPUSH},
    {"/text", XMIT_TXT, 0},
    {"/transparent", XMIT_TRN, 0},
};

// The switch slots of CONNECT and CQ, kept between doxconn and resconn.
switch_value pv[8];

// Marks every switch as not given. The tests on ival ask for a value above 0, so -1 reads as
// absent, and freeing a null text does nothing.
void pvclear() {
    for (auto &v : pv) {
        std::free(v.text);
        v.text = nullptr;
        v.ival = -1;
    }
}

// The connection settings a connection command changes, put back when it fails.
struct netsaved {
    // The values are taken when the object is built, so it must be declared before the command
    // assigns nettype or ttnproto.
    int net = nettype, proto = ttnproto;
    void restore() const {
        nettype = net;
        ttnproto = proto;
    }
};

}  // namespace

// These two tables have no closing empty row, so the full array size is the count, unlike clstab.
constexpr int nconntab = static_cast<int>(std::size(conntab));
constexpr int nxmitsw = static_cast<int>(std::size(xmitsw));

// ---- CONNECT and CQ -----------------------------------------------------------------------

void resconn() {
    // Ownership moves from the saved slots to tt_trigger, and the saved slots become null. Calling
    // this twice in a row would therefore free the restored triggers and leave none, so each way
    // out of doxconn after the save calls it exactly once.
    for (int i = 0; i < 8; i++) {
        std::free(tt_trigger[i]);
        tt_trigger[i] = g_tt_trigger[i];
        g_tt_trigger[i] = nullptr;
        tt_trmatch[i] = nullptr;
    }
    pvclear();
}

// Saves the triggers, parses the switches, runs the session and restores the triggers. The return
// value is the parse error or doconect's own result, while success is reduced to 0 or 1.
int doxconn(int cx) {
    // An empty first slot means there is no list, so leftovers in the later slots are dropped
    // before the copy is made.
    if (!tt_trigger[0] || !*tt_trigger[0])
        for (int i = 1; i < 8; i++) makestr(&tt_trigger[i], nullptr);
    // These are real copies, since the session may run with a different list and resconn frees
    // whatever tt_trigger then holds.
    for (int i = 0; i < 8; i++) {
        std::free(g_tt_trigger[i]);
        g_tt_trigger[i] = tt_trigger[i] ? strdup(tt_trigger[i]) : nullptr;
    }
    makestr(&triggerval, nullptr);
    pvclear();
    // CQ is CONNECT with /QUIETLY already given; this must follow pvclear, which would erase it.
    if (cx == XXCQ) pv[CONN_QUIETLY].ival = 1;

    fdb sw, cf;
    // The two nodes are chained so that each pass accepts either a switch or the end of the
    // command, and the loop leaves only on the latter or on an error.
    cmfdbi(&sw, FDB_KEYWORD, "Switch", "", "", nconntab, 4, xxstring, conntab, &cf);
    cmfdbi(&cf, FDB_CONFIRM, "", "", "", 0, 0, nullptr, nullptr, nullptr);
    for (;;) {
        int x = cmfdb(&sw);
        if (x < 0) {
            if (x == -9 || x == -2) vxxprintf("?No switches match - \"%s\"\n", atmbuf ? atmbuf : "");
            resconn();
            return x;
        }
        if (cmresult.fcode == FDB_CONFIRM) break;
        if (cmresult.fcode != FDB_KEYWORD) {
            vxxprintf("?Unexpected function code: %d\n", cmresult.fcode);
            resconn();
            return -9;
        }
        // The character that ended the keyword tells whether a value follows: "/trigger:abc" stops
        // at the colon, "/quietly" at a space or the end.
        char c = cmgbrk();
        bool getval = c == ':' || c == '=';
        switch (cmresult.nresult) {
        case CONN_QUIETLY:
            if (getval) {
                vxxprintf("?This switch does not take arguments\n");
                resconn();
                return -9;
            }
            pv[CONN_QUIETLY].ival = 1;
            break;
        case CONN_TRIGGER: {
            if (!getval) {
                vxxprintf("?This switch requires an argument\n");
                resconn();
                return -9;
            }
            char *s = nullptr;
            x = cmfld("String (enclose in braces if it contains spaces)", "", &s, xxstring);
            // A missing value can show up as -3 or as an empty string, and both get the same
            // message.
            if (x == -3 || (x >= 0 && (!s || !*s))) {
                vxxprintf("?String required\n");
                resconn();
                return -9;
            }
            if (x < 0) {
                resconn();
                return x;
            }
            makestr(&pv[CONN_TRIGGER].text, s);
            pv[CONN_TRIGGER].ival = 1;
            break;
        }
        default:
            vxxprintf("?Unexpected switch value - %d\n", cmresult.nresult);
            resconn();
            return -9;
        }
    }
    if (cmdlvl > 0) prepop();
    // Without /TRIGGER the standing list stays in place and serves this session too.
    if (pv[CONN_TRIGGER].ival > 0 && pv[CONN_TRIGGER].text) {
        for (char *&t : tt_trigger) t = nullptr;   // the saved copies own the old ones
        makelist(pv[CONN_TRIGGER].text, tt_trigger, 8);
    }
    for (char *&m : tt_trmatch) m = nullptr;
    makestr(&triggerval, nullptr);
    int x = doconect(pv[CONN_QUIETLY].ival > 0 ? 1 : 0);
    // A negative check after the session means the connection did not survive it, so its log entry
    // is ended. A session that was only left for the prompt keeps its entry open.
    if (ttchk() < 0) dologend();
    resconn();
    success = x > 0 ? 1 : 0;
    return x;
}

// ---- The DIAL family ------------------------------------------------------------------------

int dodialcmd(int cx) {
    // A negative result goes straight back to the caller and leaves success as it was.
    int x = dodial(cx);
    dodebug(DEB_NUM, "dodial returns", "", x);
    if (x < 0) return x;
    if (cx == XXDIAL || cx == XXREDIAL || cx == XXANSWER) {
        if (x > 0 && dialsta != 11 && dialcon > 0) {
            // With dialcon 1 a successful call goes on into a session wherever the command came
            // from; with 2 it does so only when xcmdsrc is 0 and the program is not in the
            // background. The session's result replaces x, so success then reports the session and
            // not the call.
            if (dialcon == 1 || (dialcon == 2 && xcmdsrc == 0 && !backgrd)) x = doconect(dialcq);
        }
        // This check runs whether or not a session was started, so a call that has already dropped
        // is closed in the log too.
        if (dialcon > 0 && ttchk() < 0) dologend();
    }
    success = x > 0 ? 1 : 0;
    return x;
}

// ---- Opening connections ----------------------------------------------------------------------

int donetcmd(int cx) {
    // Must come before the switch below, whose cases overwrite nettype.
    netsaved saved;
    int x;
    switch (cx) {
    case XXTELNET:
    case XXZTVD:
    case XXRLOGIN:
        nettype = NT_TCPIP;
        ttnproto = cx == XXTELNET ? NP_TELNET : cx == XXZTVD ? NP_TOLVEX : NP_RLOGIN;
        x = setlin(XYHOST, 0, 1);
        // A zero result counts as failure here as well as a negative one.
        if (x <= 0) {
            saved.restore();
            success = 0;
        }
        // Counts attempts, failed ones included.
        didsetlin++;
        return x;
    case XXPIPE:
    case XXPTY:
        nettype = cx == XXPIPE ? NT_PIPE : NT_PTY;
        x = setlin(XYHOST, 0, 1);
        if (x < 0) {
            saved.restore();
            success = 0;
        }
        didsetlin++;
        // Taken from the saved copy because nettype itself has been overwritten by now.
        netsave = saved.net;
        return x;
    case XXSSH:
        // Cleared first so that an errno left by some earlier call cannot be mistaken for one set
        // during setlin; the test below relies on it to decide whether there is a system error to
        // print.
        errno = 0;
        x = setlin(XXSSH, 0, 1);
        if (x < 0) {
            if (errno == 0) return x;
            vxxprintf("?%s\n", vx_errstr());
            success = 0;
            saved.restore();
        }
        didsetlin++;
        netsave = saved.net;
        return x;
    default: return -2;
    }
}

// ---- HANGUP and CLOSE -------------------------------------------------------------------------

int dohangupcmd(int) {
    int x = cmcfm();
    if (x < 0) return x;
    x = mdmhup();
    dodebug(DEB_NUM, "HANGUP mdmup", "", x);
    // The modem is asked first; the line itself is dropped only if that did not work.
    if (x <= 0) {
        x = tthang() > 0 ? 1 : 0;
        dodebug(DEB_NUM, "HANGUP tthang", "", x);
    }
    whyclosed = 1;
    dialsta = -1;
    ttchk();
    // Unlike CONNECT, this ends the log entry whatever ttchk found.
    dologend();
    // If both ways of hanging up failed, the line is still regarded as held.
    if (x != 0) haveline = 0;
    success = x;
    return x;
}

// CLOSE with no operand means CLOSE CONNECTION, through the default given to cmkey. The keyword's
// value then picks one of two paths: the connection, or a numbered log or file.
int doclosecmd(int) {
    int y = cmkey(clstab, nclstab, "\"CONNECTION\", or log or file to close", "connection",
                  xxstring);
    if (y == -3) {
        vxxprintf("?You must say which file or log\n");
        return -9;
    }
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    if (y == CLS_CONNECTION) {
        // Zero says there was nothing to close, which is mentioned only when messages are on; 1
        // says a connection was closed.
        x = clsconnx(0);
        if (x == 0) {
            if (msgflg) vxxprintf("?Connection was not open\n");
            return 0;
        }
        if (x == 1) {
            whyclosed = 1;
            return 1;
        }
        return 0;
    }
    // Only a result of exactly 1 counts as closed.
    success = doclslog(y) == 1 ? 1 : 0;
    return success;
}

// ---- INPUT, MINPUT and REINPUT ------------------------------------------------------------------

namespace {

// Both arrays are cleared together so that no pattern flag is left to apply to a later string.
void clrtargets() {
    for (int i = 0; i < MINPMAX; i++) {
        std::free(ms[i]);
        ms[i] = nullptr;
        mp[i] = 0;
    }
}

// Seconds from now to the time of day tod (seconds since midnight), tomorrow when passed.
int secsuntil(int tod) {
    // The time string carries hours at positions 11 and 12, minutes at 14 and 15 and seconds at 17
    // and 18, hence the minimum length of 19. If it is missing or shorter, now stays 0, which is
    // midnight.
    char *t = nullptr;
    ztime(&t);
    int now = 0;
    if (t && std::strlen(t) >= 19) {
        now = ((t[11] - '0') * 10 + (t[12] - '0')) * 3600 +
              ((t[14] - '0') * 10 + (t[15] - '0')) * 60 + (t[17] - '0') * 10 + (t[18] - '0');
    }
    // At 23:00:00 now is 82800; a target of 01:00:00 is 3600, so d is -79200 and a day added makes
    // 7200, two hours. A target equal to the present second gives 0, not a full day.
    int d = tod - now;
    if (d < 0) d += 86400;
    return d;
}

}  // namespace

// Reads the time limit, then the targets, then waits. The limit may be a number of seconds or a
// time of day, and ends up in tmo as seconds either way.
int doinputcmd(int cx) {
    int tmo = 0;
    // Raised for the one cmnum call below and put back before its result is looked at, so that no
    // error return can leave it changed.
    int save = x_ifnum;
    x_ifnum = 1;
    std::string dflt = std::to_string(indef);
    int x = cmnum("Seconds to wait for input,\n or time of day hh:mm:ss", dflt.c_str(), 10,
                  &tmo, xxstring);
    x_ifnum = save;
    // The text was not a number but is still in atmbuf, so it is tried as a time of day:
    // "01:00:00" becomes 3600, which secsuntil turns into a wait from now.
    if (x == -2) {
        int t = tod2sec(atmbuf ? atmbuf : "");
        if (t < 0) {
            vxxprintf("?Number, expression, or time of day required\n");
            return -9;
        }
        tmo = secsuntil(t);
    } else if (x < 0) {
        return x;
    }
    // Done before the new targets are parsed, so a parse error after this point leaves the lists
    // empty.
    clrtargets();
    char *s = nullptr;
    int pattern = 0;
    if (cx == XXMINPUT) {
        if ((x = cmtxt("List of targets", "", &s, xxstring)) < 0) return x;
        split_result *r = vxsplit(1, 0, s ? s : "", " ", nullptr, SPLIT_DQUOTE | SPLIT_BRACE, 0, 0);
        int k = 0;
        // Words are numbered from 1, and empty ones are skipped without leaving a gap in ms.
        // Stopping at MINPMAX - 1 keeps the last slot null. The flags in mp stay 0 for these
        // targets.
        for (int i = 1; r && i <= r->count && k < MINPMAX - 1; i++)
            if (r->words[i] && *r->words[i]) ms[k++] = strdup(r->words[i]);
    } else {
        if ((x = cmtxt("Material to be input", "", &s, xxstring)) < 0) return x;
        pattern = ispattern;
        // An empty text is stored as an empty string, so ms[0] is not null for a command without a
        // target.
        ms[0] = strdup(stripbr(s).c_str());
        mp[0] = pattern;
    }
    if (cx == XXREINPUT) {
        // REINPUT works on the single target in ms[0] and does not raise i_active.
        success = doreinp(tmo, ms[0], pattern) > 0 ? 1 : 0;
    } else {
        // Set only while doinput is running.
        i_active = 1;
        success = doinput(tmo, ms, mp) > 0 ? 1 : 0;
        i_active = 0;
    }
    // When the timeout setting is on for this level, a failure also ends the level. It has to be
    // read before popclvl, which changes cmdlvl.
    if (intime && intime[cmdlvl] && !success) {
        popclvl();
        // cmdlvl is tested again after the pop: a failure at level 1 lands on 0 and prints the
        // message, one at level 2 lands on 1 and stays silent.
        if (pflag && cmdlvl == 0)
            vxxprintf("%s", cx == XXINPUT    ? "?INPUT timed out\n"
                            : cx == XXMINPUT ? "?MINPUT timed out\n"
                                             : "?REINPUT failed\n");
    }
    return success;
}

// ---- OUTPUT, LINEOUT, SCRIPT -------------------------------------------------------------------

namespace {

// The longest OUTPUT text taken, before and after its evaluation.
constexpr size_t OUTMAX = LINBUFSIZ / 2;

}  // namespace

// Takes the text unevaluated and evaluates it here, because some backslash codes have to reach
// dooutput intact. Without command quoting the evaluation is skipped and the text goes out as
// typed, less its outer braces.
int dooutputcmd(int cx) {
    char *s = nullptr;
    int x = cmtxt("Text to be output", "", &s, nullptr);
    if (x < 0) return x;
    // Checked after the parse, so a refused command has still been read to its end.
    if (hostrefused(CM_HOST)) return success = 0;
    std::string text = stripbr(s);
    dodebug(DEB_TEXT, "OUTPUT 1", text.c_str());
    dodebug(DEB_TEXT, "OUTPUT 2", text.c_str());
    if (cmdgquo()) {
        std::string copy;
        for (size_t i = 0; i < text.size(); i++) {
            copy += text[i];
            // Codes such as \n, \b and \l get an extra backslash so that evaluation does not
            // consume them: hi\n is copied as hi\\n. The bound on i keeps a lone backslash at the
            // end as it is.
            if (text[i] == '\\' && i + 1 < text.size() && std::strchr("nNbBlL\\", text[i + 1])) {
                copy += '\\';
                copy += text[++i];
            }
        }
        // The added backslashes count toward this limit.
        if (copy.size() >= OUTMAX) {
            vxxprintf("?OUTPUT text too long\n");
            return -9;
        }
        dodebug(DEB_TEXT, "OUTPUT 3", copy.c_str());
        std::vector<char> buf(2 * LINBUFSIZ);
        char *p = buf.data();
        // One byte is held back for the terminator.
        int room = static_cast<int>(buf.size()) - 1;
        if (zzstring(copy.c_str(), &p, &room) < 0) return success = 0;
        // zzstring moves p to the end of what it wrote, so the distance from the start is the
        // length.
        size_t n = static_cast<size_t>(p - buf.data());
        dodebug(DEB_NUM, "OUTPUT size", "", static_cast<long>(n));
        // Checked again because evaluation can lengthen a text: a short variable name may stand
        // for a long value.
        if (n >= OUTMAX) {
            vxxprintf("?OUTPUT text too long\n");
            return -9;
        }
        text.assign(buf.data(), n);
        dodebug(DEB_TEXT, "OUTPUT 4", text.c_str());
    }
    success = dooutput(text.c_str(), cx) > 0 ? 1 : 0;
    return success;
}

int doscriptcmd(int) {
    char *s = nullptr;
    int x = cmtxt("expect-send expect-send ...", "", &s, xxstring);
    if (x < 0) return x;
    if (hostrefused(CM_HOST)) return success = 0;
    // Copied so that the login script does not depend on the parser's storage while it runs.
    std::string text = s ? s : "";
    success = dologin(text.c_str()) > 0 ? 1 : 0;
    return success;
}

// ---- TRANSMIT ---------------------------------------------------------------------------------

int doxmitcmd(int) {
    // With no switch the file is translated, treated as text unless the scan below finds
    // otherwise, and sent with waiting.
    bool xlate = true, bin = false, scan = true, wait = true;
    int echo = xmitx;
    bool pipe = false;
    fdb sw, fi, tx;
    // Links three choices: a switch, else an existing file, else plain text. Each pass of the loop
    // starts again from the switch, so switches can be given in a row before the name.
    auto chain = [&](const char *help) {
        cmfdbi(&sw, FDB_KEYWORD, help, "", "", nxmitsw, 4, xxstring, xmitsw, &fi);
        cmfdbi(&fi, FDB_INFILE, "File to transmit", "", "", 0, 0, xxstring, nullptr, &tx);
        cmfdbi(&tx, FDB_TEXT, "Command", "", "", 0, 0, xxstring, nullptr, nullptr);
    };
    chain("Filename, or switch");
    std::string name;
    int several = 0;
    for (;;) {
        int x = cmfdb(&sw);
        if (x < 0) return x;
        if (cmresult.fcode != FDB_KEYWORD) {
            name = cmresult.text ? cmresult.text : "";
            several = cmresult.fcode == FDB_INFILE ? cmresult.nresult : 0;
            break;
        }
        char c = cmgbrk();
        if (c == ':' || c == '=') {
            vxxprintf("?This switch does not take an argument\n");
            return -9;
        }
        switch (cmresult.nresult) {
        // A stated mode turns scanning off, so the file's contents cannot overrule it. If several
        // modes are given, the last one holds.
        case XMIT_BIN: bin = true; xlate = false; scan = false; break;
        // Even with /TEXT nothing is translated when the transfer character set is the transparent
        // one.
        case XMIT_TXT: bin = false; xlate = tcharset != TC_TRANSPARENT; scan = false; break;
        case XMIT_TRN: bin = false; xlate = false; scan = false; break;
        case XMIT_NOW: wait = false; break;
        case XMIT_NOE: echo = 0; break;
        case XMIT_CMD:
            if (nopush) {
                vxxprintf("?Sorry, system command access is disabled\n");
                return -9;
            }
            pipe = true;
            // From here on the operand is a command, so the chain is rebuilt without the file
            // step; otherwise a command that happened to match a file name would be taken as that
            // file. Further switches are still accepted.
            cmfdbi(&sw, FDB_KEYWORD, "Command, or switch", "", "", nxmitsw, 4, xxstring,
                   xmitsw, &tx);
            cmfdbi(&tx, FDB_TEXT, "Command", "", "", 0, 0, xxstring, nullptr, nullptr);
            break;
        default: break;
        }
    }
    vxstrncpy(line, name.c_str(), LINBUFSIZ);
    if (!pipe) {
        // Only a file name is expanded to its full path; a command is left as typed. If expansion
        // fails, the name as given stays in line.
        char full[4097];
        if (zfnqfp(name.c_str(), sizeof full, full)) vxstrncpy(line, full, LINBUFSIZ);
    }
    std::string path = line;
    // A text field has already taken the rest of the command, so only a file name or a
    // switch-style result still needs the confirmation.
    int x = cmresult.fcode == FDB_TEXT ? 0 : cmcfm();
    if (x < 0) return x;
    if (hostrefused(CM_HOST)) return success = 0;
    if (!pipe && several) {
        vxxprintf("?Only a single file may be transmitted\n");
        return -9;
    }
    if (pipe) {
        // The command is taken from name rather than line, with one pair of outer braces removed,
        // so {} counts as no command.
        path = stripbr(name.data());
        if (path.empty()) {
            vxxprintf("?Sorry, a command to send from is required\n");
            return -9;
        }
        // Tells transmit that path is a command; it is lowered again right after that call, before
        // anything else can send.
        pipesend = 1;
    }
    if (!pipe && scan && (filepeek || patterns)) {
        int order = 0;
        // Of the scan's results only 5 selects binary. Zero or less decides nothing, and bin keeps
        // its starting value of false.
        int k = scanfile(path.c_str(), &order, nscanfile);
        if (k == 5) bin = true;
        else if (k > 0) bin = false;
    }
    // The general translation switch has the last word, over /TEXT as well.
    if (!xfrxla) xlate = false;
    // /NOWAIT passes 0 in place of the xmitp setting, which itself is not changed.
    success = transmit(path.c_str(), wait ? xmitp : 0, xlate ? 1 : 0, bin ? 1 : 0, echo) > 0;
    if (pipe) pipesend = 0;
    return success;
}

// ---- TELOPT and AUTHENTICATE ----------------------------------------------------------------

int doauthcmd(int) {
    // Parsed before the refusal below so that the command is read even when it will not be carried
    // out. In a server the refusal also takes precedence over a parse error.
    int x = cp_auth();
    if (inserver) {
        vxxprintf("?Command disabled in ZTVD.\r\n");
        return success = 0;
    }
    if (x < 0) return x;
    success = doauth(XXAUTHENTICATE) > 0 ? 1 : 0;
    return success;
}

namespace {

// TELOPT's tables: the values are the Telnet command and option numbers.
constexpr int TO_FORWARD = 1;
// The values go out as they stand, as the byte after 255, except "forward", which dotelopt handles
// apart. "cancel" and "abort" are two names for 238.
const keyword_entry telcmd[] = {
    {"abort", 238, KW_INVISIBLE}, {"ao", 245, 0},       {"ayt", 246, 0},
    {"break", 243, 0},            {"cancel", 238, 0},   {"dmark", 242, 0},
    {"do", 253, 0},               {"dont", 254, 0},     {"ec", 247, 0},
    {"el", 248, 0},               {"eof", 236, 0},      {"eor", 239, 0},
    {"forward", TO_FORWARD, KW_INVISIBLE},              {"ga", 249, 0},
    {"ip", 244, 0},               {"nop", 241, 0},      {"sak", 200, KW_INVISIBLE},
    {"sb", 250, 0},               {"se", 240, 0},       {"susp", 237, 0},
    {"will", 251, 0},             {"wont", 252, 0},     {"", 0, 0},
};
// "c", "co" and "com" begin both spellings of the port control option, so they have rows of their
// own with the same value, 44.
const keyword_entry tnopts[] = {
    {"auth", 37, 0},
    {"binary", 0, 0},
    {"c", 44, KW_ABBREV | KW_INVISIBLE},
    {"co", 44, KW_ABBREV | KW_INVISIBLE},
    {"com", 44, KW_ABBREV | KW_INVISIBLE},
    {"com-port-control", 44, 0},
    {"comport-control", 44, KW_INVISIBLE},
    {"echo", 1, 0},
    {"encrypt", 38, 0},
    {"forward-x", 49, 0},
    {"lflow", 33, KW_INVISIBLE},
    {"logout", 18, KW_INVISIBLE},
    {"naws", 31, 0},
    {"new-environment", 39, 0},
    {"pragma-heartbeat", 140, KW_INVISIBLE},
    {"pragma-logon", 138, KW_INVISIBLE},
    {"pragma-sspi", 139, KW_INVISIBLE},
    {"sak", 200, KW_INVISIBLE},
    {"send-location", 23, 0},
    {"sga", 3, 0},
    {"start-tls", 46, 0},
    {"tolvex", 47, 0},
    {"ttype", 24, 0},
    {"xdisplay-location", 35, 0},
    {"", 0, 0},
};
// The only option that SB accepts here.
const keyword_entry tnsbopts[] = {{"naws", 31, 0}, {"", 0, 0}};

// Takes the size from the array's type and leaves out the closing row: tnsbopts has two rows and
// gives 1. It cannot be used on a table without that row.
template <size_t N> constexpr int rowsof(const keyword_entry (&)[N]) {
    return static_cast<int>(N) - 1;
}

// The open line speaks Telnet: what is open now, not what the next connection will be.
bool telnetopen() {
    // A network connection alone is not enough: an RLOGIN connection runs over TCP/IP too but is
    // turned away by the protocol test.
    return ttyfd >= 0 && network && ttnet == NT_TCPIP &&
           (ttnproto == NP_TELNET || ttnproto == NP_TOLVEX || ttnproto == NP_SSL_TELNET ||
            ttnproto == NP_TLS_TELNET);
}

// The mask keeps the index within 0 to 255 whatever is passed.
telopt_state &tnrecord(int opt) { return telopt_states[opt & 0xFF]; }
void tn_nawsforget() {}

const char *tncmdname(int c) {
    static const char *const names[] = {"EOF", "SUSP", "ABORT", "EOR", "SE",   "NOP", "DMARK",
                                        "BRK", "IP",   "AO",    "AYT", "EC",   "EL",  "GA",
                                        "SB",  "WILL", "WONT",  "DO",  "DONT", "IAC"};
    // The names run without a gap from 236 to 255, so the offset is the index: 243 gives 7, "BRK".
    // A name added or removed in the middle would shift all that follow.
    if (c >= 236 && c <= 255) return names[c - 236];
    return c == 200 ? "SAK" : "UNKNOWN";
}

}  // namespace

// The command decides what else is parsed: an option for SB and the four negotiations, nothing for
// the rest. When local is 0, negotiations and plain commands are printed in hexadecimal instead of
// being sent.
int dotelopt() {
    int cmd = cmkey(telcmd, rowsof(telcmd), "TELNET command", "", xxstring);
    if (cmd < 0) return cmd;
    int x;
    switch (cmd) {
    case TO_FORWARD:
        if ((x = cmcfm()) < 0) return x;
        success = kerberos5_forward() == 0 ? 1 : 0;
        return success;
    case 250: {
        int opt = cmkey(tnsbopts, rowsof(tnsbopts), "TELNET option", "", xxstring);
        if (opt < 0) return opt;
        if ((x = cmcfm()) < 0) return x;
        if (opt != 31) return success = 0;
        tn_nawsforget();
        success = 1;
        // When local is 0 no window size is sent, and the command still reports success.
        if (local) success = tn_snaws() >= 0 ? 1 : 0;
        return success;
    }
    case 251:
    case 252:
    case 253:
    case 254: {
        int opt = cmkey(tnopts, rowsof(tnopts), "TELNET option", "", xxstring);
        if (opt < 0) return opt;
        if ((x = cmcfm()) < 0) return x;
        telopt_state &t = tnrecord(opt);
        // Each of the four requests has its own mark in the option's record; the pointer lets the
        // test and the update below serve them all.
        int *pending = cmd == 251   ? &t.unanswered_will
                       : cmd == 252 ? &t.unanswered_wont
                       : cmd == 253 ? &t.unanswered_do
                                    : &t.unanswered_dont;
        // The same request is not repeated while the first is unanswered, since a second one could
        // make the two sides answer each other out of step.
        if (*pending) return success = 0;
        if (local) {
            success = tn_sopt(cmd, opt) >= 0 ? 1 : 0;
        } else {
            // WILL ECHO has command 251 and option 1, so it prints fffb01.
            vxxprintf("ff%02x%02x\n", cmd, opt);
            success = 1;
        }
        if (!success) return 0;
        // WILL and DO expect an answer. WONT and DONT expect one only if the option is on at the
        // side concerned, because Telnet does not acknowledge a request for the state already in
        // force; marking it anyway would block later requests.
        if (cmd == 251 || cmd == 253 || (cmd == 252 && t.me) || (cmd == 254 && t.u)) *pending = 1;
        // The command does not finish until the negotiation has been waited for; a failed wait
        // turns a request that was sent into a failure.
        if (tn_wait("XXTELOP") < 0) {
            tn_push();
            return success = 0;
        }
        return success;
    }
    default:
        if ((x = cmcfm()) < 0) return x;
        if (!local) {
            // AYT is 246 and prints fff6.
            vxxprintf("ff%02x\n", cmd);
            return success = 1;
        }
        // On a line that does not speak Telnet the two bytes would arrive as ordinary data, so
        // nothing is sent.
        if (!telnetopen()) return success = 0;
        {
            // 255 is the Telnet escape byte that marks the next one as a command. The length is
            // passed explicitly, as the array has no terminator.
            const char b[2] = {static_cast<char>(255), static_cast<char>(cmd)};
            success = ttol(b, 2) >= 0 ? 1 : 0;
        }
        // The message is built only when some log or display will take it. The debug log alone
        // does not bring up tn_debug.
        if (tn_deb || debses || deblog) {
            std::string msg = std::string("TELNET SENT ") + tncmdname(cmd);
            dodebug(DEB_TEXTNUM, msg.c_str(), "", cmd);
            if (debses || tn_deb) tn_debug(msg.c_str());
        }
        return success;
    }
}
