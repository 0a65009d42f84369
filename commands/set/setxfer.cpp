// Transfer, server and file-selection settings: SET TRANSFER, INCOMPLETE, SERVER,
// LANGUAGE, UNKNOWN-CHAR-SET, MATCH, WILDCARD-EXPANSION, DESTINATION, GET-PUT-REMOTE,
// LOCUS, TRANSACTION-LOG, EOF and CD.
//
// SET SERVER LOGIN carries a password: its row keeps the command out of recall and the
// logs, and the password lives only in x_passwd.
#include "commands/set/setcmd.h"

#include "charsets/csets.h"
#include "connect/locus.h"
#include "commands/setconn.h"
#include "commands/files/files.h"
#include "interp/builtins.h"
#include "interp/evaluate.h"
#include "commands/transfer/xfersave.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/cmdfiles.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "protocol/datacode.h"
#include "protocol/proto.h"
#include "protocol/sendfile.h"
#include "protocol/xferfile.h"
#include "protocol/xfersettings.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// These codes serve both tstab and rtstab, so settransfer can test for XF_CSET whichever table was
// searched. message and msg share XF_MSG, and translation and xlation share XF_XLATE.
enum {
    XF_CANCEL = 0, XF_CSET = 1, XF_LSHIFT = 2, XF_PROTO = 3, XF_MODE = 4, XF_DISPLAY = 5,
    XF_SLOW = 6, XF_CRC = 7, XF_BELL = 8, XF_PIPES = 9, XF_INTR = 10, XF_XLATE = 11,
    XF_MSG = 12, XF_REPORT = 13,
};
const keyword_entry tstab[] = {
    {"bell", XF_BELL, 0},           {"cancellation", XF_CANCEL, 0},
    {"character-set", XF_CSET, 0},  {"crc-calculation", XF_CRC, 0},
    {"display", XF_DISPLAY, 0},     {"interruption", XF_INTR, 0},
    {"locking-shift", XF_LSHIFT, 0}, {"message", XF_MSG, 0},
    {"mode", XF_MODE, 0},           {"msg", XF_MSG, KW_INVISIBLE},
    {"pipes", XF_PIPES, 0},         {"protocol", XF_PROTO, 0},
    {"report", XF_REPORT, 0},       {"slow-start", XF_SLOW, 0},
    {"translation", XF_XLATE, 0},   {"xlation", XF_XLATE, KW_INVISIBLE},
};
// The transfer settings that can be sent to a remote server. With the remote form settransfer
// searches this table and not tstab, so another setting's name does not match there.
const keyword_entry rtstab[] = {{"character-set", XF_CSET, 0}, {"mode", XF_MODE, 0}};
const keyword_entry lstab[] = {{"forced", 2, 0}, {"off", 0, 0}, {"on", 1, 0}};
const keyword_entry xfrmtab[] = {{"automatic", 0, 0}, {"manual", 1, 0}};
// SET INCOMPLETE offers auto as a third choice. SET UNKNOWN-CHAR-SET uses the two-row table below,
// where discard and keep have the same numbers.
const keyword_entry ifdatab[] = {{"auto", 2, 0}, {"discard", 0, 0}, {"keep", 1, 0}};
const keyword_entry ifdtab[] = {{"discard", 0, 0}, {"keep", 1, 0}};

enum { SV_TIMEOUT = 0, SV_DISPLAY = 1, SV_IDLE = 2, SV_GETPATH = 3, SV_LOGIN = 4,
       SV_CDMSG = 5, SV_KEEPALIVE = 6 };
const keyword_entry cdmsg[] = {{"file", 2, 0}, {"off", 0, 0}, {"on", 1, 0}};
enum { CD_MESSAGE = 0, CD_PATH = 1, CD_HOME = 2 };
const keyword_entry cdtab[] = {{"home", CD_HOME, 0}, {"message", CD_MESSAGE, 0},
                               {"path", CD_PATH, 0}};

const keyword_entry matchtab[] = {{"dotfile", 2, 0}, {"fifo", 1, 0}};
const keyword_entry wildtab[] = {{"shell", 1, 0}, {"tolvex", 0, 0}};
const keyword_entry wdottab[] = {{"/match-dot-files", 1, 0}, {"/no-match-dot-files", 0, 0}};
// calibrate and nowhere share the value 3, so dest does not record which of the two names was
// typed.
const keyword_entry desttab[] = {
    {"calibrate", 3, KW_INVISIBLE}, {"disk", 0, 0}, {"nowhere", 3, 0},
    {"printer", 2, 0},              {"screen", 1, 0},
};
const keyword_entry gprtab[] = {{"auto", 2, 0}, {"ftp", 1, 0}, {"tolvex", 0, 0}};
const keyword_entry locustab[] = {{"auto", 2, 0}, {"local", 1, 0}, {"remote", 0, 0}};
const keyword_entry vbtab[] = {{"brief", 0, 0}, {"ftp", 2, 0}, {"verbose", 1, 0}};
const keyword_entry eoftab[] = {{"ctrl-z", 1, 0}, {"length", 0, 0},
                                {"noctrl-z", 0, KW_INVISIBLE}};

template <size_t N>
constexpr int rows(const keyword_entry (&)[N]) {
    return static_cast<int>(N);
}

// A keyword and the end of the command: the value, or the negative parse result.
int keyword(const keyword_entry *t, int n, const char *help, const char *dflt) {
    int y = cmkey(t, n, help, dflt, xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    return x < 0 ? x : y;
}

// ON/OFF for a setting whose parameter keeps success, or sets it (exit 6).
int onoffset(int *v, bool keeps) {
    // seton stores the value itself. keeps decides whether its non-negative result is also copied
    // to success: settransfer passes true and setserver passes false. A parse failure leaves
    // success alone in both cases.
    int x = seton(v);
    if (!keeps && x >= 0) success = x;
    return x;
}

// OFF clears xfrcan and leaves the stored character and count as they were. ON goes on to read
// both, with defaults 3 and 2.
int canceltransfer() {
    int y = cmkey(onoff, nonoff, "", "", xxstring);
    if (y < 0) return y;
    if (y == 0) {
        int x = cmcfm();
        if (x < 0) return x;
        xfrcan = 0;
        return setmade();
    }
    int c = 0, n = 0;
    int x = cmnum("ASCII code for cancellation character", "3", 10, &c, xxstring);
    if (x < 0) return x;
    // Accepts the ASCII control characters, 0 to 31 and 127. A printable code such as 65 is
    // refused with -9 before the count is asked for.
    if (!((c >= 0 && c <= 31) || c == 127)) {
        vxxprintf("Cancel character must be 0-31 or 127\n");
        return -9;
    }
    x = cmnum("How many required to cause cancellation", "2", 10, &n, xxstring);
    if (x < 0) return x;
    // One character must not be enough to cancel, since a single stray control character would
    // then end a transfer.
    if (n < 2) {
        vxxprintf("Number must be 2 or greater\n");
        return -9;
    }
    if ((x = cmcfm()) < 0) return x;
    // The three values are stored together once the command is confirmed, so cancellation is not
    // switched on with a character or count from a command that failed halfway.
    xfrcan = 1;
    xfrchr = c;
    xfrnum = n;
    return setmade();
}

// The remote form sends the keyword and returns before any local setting changes. Locally, a set
// other than TRANSPARENT turns translation on and may also choose the file set through axcset. An
// entry outside 0 to NFCS - 1 leaves fcharset alone.
int xfercharset(int remote) {
    int y = keyword(tcstab, ntcs, "", "transparent");
    if (y < 0) return y;
    // The server looks the set up by its keyword, so ASCII and TRANSPARENT stay apart.
    if (remote) return setrmreq(405, tcsinfo[y].keyword);
    tcharset = y;
    tslevel = xfrxla = (y != TC_TRANSPARENT);
    // Choosing the file set from the transfer set is the receiving direction's choice:
    // r_cset, which SET FILE CHARACTER-SET sets, says the user fixed the file set.
    if (y != TC_TRANSPARENT && !r_cset && axcset[y] >= 0 && axcset[y] < NFCS)
        fcharset = axcset[y];
    // Runs after fcharset may have changed, so the translation type is worked out from the final
    // pair of sets. Called earlier, it would be given the old file set.
    setxlatype(tcharset, fcharset);
    tcs_save = -1;
    return setmade();
}

// The value is 0 for automatic and 1 for manual. The remote form sends it as text under code 410
// and leaves both local mode variables as they are.
int xfermodeset(int remote) {
    int y = keyword(xfrmtab, rows(xfrmtab), "", "automatic");
    if (y < 0) return y;
    if (remote) return setrmreq(410, y ? "1" : "0");
    xfermode = g_xfermode = y;
    return setmade();
}

// The message-file names shown after a change of directory; empty clears them.
int cdmsgfiles() {
    char *s = nullptr;
    int x = cmtxt("Name of file", "", &s, nullptr);
    if (x < 0) return x;
    if (!s || !*s) {
        // Clears the whole word, so the message is switched off for SET SERVER CD-MESSAGE and for
        // SET CD MESSAGE alike, whichever of them was given the empty name. Naming files, in the
        // other branch, does not switch either bit on.
        srvcdmsg = 0;
        makestr(&cdmsgstr, nullptr);
        for (auto &f : cdmsgfile) makestr(&f, nullptr);
    } else {
        makestr(&cdmsgstr, s);
        // The list is made from the stored copy and not from the parser's text, and takes up to 8
        // names.
        makelist(cdmsgstr, cdmsgfile, 8);
    }
    return setmade();
}

// bit is 1 from SET SERVER CD-MESSAGE and 2 from SET CD MESSAGE, so the two switches share
// srvcdmsg without disturbing each other. With the server bit on, SET CD MESSAGE ON gives 1 | 2 =
// 3, and a later OFF from the server command leaves 2.
int cdmessage(int bit) {
    int y = cmkey(cdmsg, rows(cdmsg), "", "", xxstring);
    if (y < 0) return y;
    if (y == 2) return cdmsgfiles();
    int x = cmcfm();
    if (x < 0) return x;
    if (y) srvcdmsg |= bit;
    else srvcdmsg &= ~bit;
    return setmade();
}

// SET SERVER LOGIN [user [password [account]]].
int vxlogin() {
    std::string f[3];
    static const char *const help[3] = {"username", "password", "account"};
    for (int i = 0; i < 3; i++) {
        char *s = nullptr;
        int x = cmfld(help[i], "", &s, xxstring);
        if (x == -3) break;
        if (x < 0) return x;
        if (std::strlen(s) > 256) {
            // A field that is too long is echoed in the message, except for the password, where a
            // fixed word stands in so that it does not appear on the screen.
            vxxprintf("\"%s\" - too long, %d max\n", i == 1 ? "(password)" : s, 256);
            return -9;
        }
        f[i] = s;
        if (f[i].empty()) break;
    }
    int x = cmcfm();
    if (x < 0) return x;
    // The login of a service connection belongs to the service login.
    if (inserver) return setdisabled(true);
    // A field that was not given is stored as null, so new values replace the old login as a
    // whole. With no fields at all the stored user, password and account are removed.
    makestr(&x_user, f[0].empty() ? nullptr : f[0].c_str());
    makestr(&x_passwd, f[1].empty() ? nullptr : f[1].c_str());
    makestr(&x_acct, f[2].empty() ? nullptr : f[2].c_str());
    // The local copies are overwritten once the settings have their own text. Doing this any
    // earlier would store blanked values.
    for (auto &t : f) std::fill(t.begin(), t.end(), '\0');
    // A login made under the previous name does not count for the new one. x_login then records
    // whether there is a user to log in as, so a bare SET SERVER LOGIN sets it to 0.
    x_logged = 0;
    x_login = x_user != nullptr;
    return 1;   // keeps success
}

}  // namespace

// The explicit extern matters: a const at namespace scope otherwise has internal linkage and could
// not be used from other sources.
extern const keyword_entry srvtab[] = {
    {"cd-message", SV_CDMSG, 0},   {"display", SV_DISPLAY, 0},
    {"get-path", SV_GETPATH, 0},   {"idle-timeout", SV_IDLE, 0},
    {"keepalive", SV_KEEPALIVE, 0}, {"login", SV_LOGIN, KW_NORECALL},
    {"timeout", SV_TIMEOUT, 0},
};
extern const int nsrvtab = static_cast<int>(std::size(srvtab));

// The handler picks its table by direction, then passes each setting to its own parser. The cases
// that return 1 directly or call onoffset with true leave success as it was, while the others
// mostly finish through setmade.
int settransfer(int, int remote) {
    if (remote) {
        int y = cmkey(rtstab, rows(rtstab), "", "character-set", xxstring);
        if (y < 0) return y;
        return y == XF_CSET ? xfercharset(1) : xfermodeset(1);
    }
    int y = cmkey(tstab, rows(tstab), "", "character-set", xxstring);
    if (y < 0) return y;
    switch (y) {
    case XF_CANCEL: return canceltransfer();
    case XF_CSET: return xfercharset(0);
    case XF_LSHIFT: {
        int v = keyword(lstab, rows(lstab), "", "on");
        if (v < 0) return v;
        // lscapr and lscapu hold one choice between them: on gives 1 and 0, forced gives 0 and 2,
        // and off gives 0 and 0.
        lscapr = (v == 1);
        lscapu = (v == 2) ? 2 : 0;
        return setmade();
    }
    case XF_PROTO:
        // The protocol cannot be changed from within server mode. The test comes before setproto,
        // so the command's arguments are not parsed.
        if (inserver) {
            vxxprintf("?Sorry, only Tolvex protocol is available\n");
            return -9;
        }
        return setproto();
    case XF_MODE: return xfermodeset(0);
    case XF_DISPLAY: return doxdis(1);
    case XF_SLOW: return onoffset(&slostart, true);
    case XF_CRC: return onoffset(&docrc, true);
    case XF_BELL: return onoffset(&xfrbel, true);
    case XF_INTR: return onoffset(&xfrint, true);
    case XF_XLATE: return onoffset(&xfrxla, true);
    case XF_REPORT: return onoffset(&whereflg, true);
    case XF_PIPES: {
        int v = keyword(onoff, nonoff, "", "on");
        if (v < 0) return v;
        // Tested after the command is complete, so a typing error is reported as such. usepipes
        // keeps its value when access is disabled.
        if (nopush) {
            vxxprintf("Sorry, access to pipes is disabled\n");
            return -9;
        }
        usepipes = v;
        return 1;   // keeps success
    }
    case XF_MSG: {
        char *s = nullptr;
        int x = cmtxt("Prompt string", "", &s, xxstring);
        if (x < 0) return x;
        // An empty prompt string is stored as null, so readers of xfrmsg have one way to tell that
        // there is no message.
        makestr(&xfrmsg, (s && *s) ? s : nullptr);
        return setmade();
    }
    default: return -2;
    }
}

int setincomplete(int, int remote) {
    int y = keyword(ifdatab, rows(ifdatab), "", "auto");
    if (y < 0) return y;
    // The remote form sends the table value as text, 0 for discard, 1 for keep or 2 for auto, and
    // leaves the local keep unchanged.
    if (remote) return setrmreq(310, vxitoa(y));
    keep = y;
    return setmade();
}

int setserver(int, int remote) {
    int y = cmkey(srvtab, nsrvtab, "", "", xxstring);
    if (y < 0) return y;
    switch (y) {
    case SV_TIMEOUT: {
        int n = 0;
        int x = cmnum("Interval for server NAKs, 0 = none", "0", 10, &n, xxstring);
        if (x < 0) return x;
        if (n < 0) {
            vxxprintf("\n?Specify a positive number, or 0 for no server NAKs\n");
            return 0;   // success untouched
        }
        if ((x = cmcfm()) < 0) return x;
        if (remote) return setrmreq(404, vxitoa(n));
        // The NAK interval and the idle timeout exclude each other, and setting one clears the
        // other. IDLE-TIMEOUT 300 gives srvidl 300 and srvtim 0; a later TIMEOUT 30 gives srvidl 0
        // and srvtim 30. TIMEOUT 0 clears both.
        srvidl = 0;
        srvtim = n;
        return setmade();
    }
    case SV_IDLE: {
        int n = 0;
        int x = cmnum("Number of seconds, or 0 for no idle timeout", "0", 10, &n, xxstring);
        if (x < 0) return x;
        if ((x = cmcfm()) < 0) return x;
        srvtim = 0;
        // A negative number is taken as 0, no idle timeout, whereas TIMEOUT above reports it and
        // changes nothing.
        srvidl = n < 0 ? 0 : n;
        return setmade();
    }
    case SV_DISPLAY: return onoffset(&srvdis, false);
    case SV_KEEPALIVE: return onoffset(&srvping, false);
    case SV_GETPATH: return parsdir(2);
    case SV_LOGIN: return vxlogin();
    case SV_CDMSG:
        if (remote) {
            // The remote form takes ON or OFF and has no FILE choice, because just the switch is
            // sent, as 1 or 0 under code 420.
            int v = keyword(onoff, nonoff, "", "");
            if (v < 0) return v;
            return setrmreq(420, v ? "1" : "0");
        }
        return cdmessage(1);
    default: return -2;
    }
}

int setlanguage(int, int) {
    int y = keyword(lngtab, nlng, "", "none");
    if (y < 0) return y;
    // The keyword's value is not the row number, so langrow converts it. A negative answer falls
    // back to row 0.
    int row = langrow(y);
    language = row < 0 ? 0 : row;
    return setmade();
}

int setunkcs(int, int) {
    int y = keyword(ifdtab, rows(ifdtab), "", "discard");
    if (y < 0) return y;
    unkcs = y;
    return setmade();
}

int setmatch(int, int remote) {
    int y = cmkey(matchtab, rows(matchtab), "", "", xxstring);
    if (y < 0) return y;
    int v = keyword(onoff, nonoff, "", "on");
    if (v < 0) return v;
    // The remote form sends 331 for fifo and 330 for dotfile, with the switch as 1 or 0, and
    // returns before any local flag changes.
    if (remote) return setrmreq(y == 1 ? 331 : 330, v ? "1" : "0");
    if (y == 1) {
        matchfifo = v;
    } else {
        matchdot = v;
        // Changing the dot-file rule also resets dir_dots to -1. The fifo branch leaves it alone.
        dir_dots = -1;
    }
    return setmade();
}

int setwild(int, int) {
    int who = cmkey(wildtab, rows(wildtab), "Who expands wildcards", "tolvex", xxstring);
    if (who < 0) return who;
    // The switch is optional and defaults to /no-match-dot-files. Leaving it out therefore sets
    // matchdot to 0, even if SET MATCH DOTFILE ON came before.
    int dots = cmkey2(wdottab, rows(wdottab), "whether to match filenames that start with \".\"",
                      "/no-match-dot-files", "", xxstring, 1 | 4);
    if (dots < 0) return dots;
    int x = cmcfm();
    if (x < 0) return x;
    // nopush blocks the shell choice alone. The test stands before both stores, so a refusal
    // changes neither wildxpand nor matchdot.
    if (who == 1 && nopush) {
        vxxprintf("Shell expansion is disabled\n");
        return setrefused();
    }
    wildxpand = who;
    matchdot = dots;
    return setmade();
}

int setdestcmd(int, int) {
    int y = keyword(desttab, rows(desttab), "", "disk");
    if (y < 0) return y;
    dest = y;
    return 1;   // keeps success
}

int setgpr(int, int) {
    int y = keyword(gprtab, rows(gprtab), "", "tolvex");
    if (y < 0) return y;
    ftpget = y;
    return setmade();
}

int setlocuscmd(int, int) {
    int y = keyword(locustab, rows(locustab), "", "auto");
    if (y < 0) return y;
    if (y == 2) {
        // AUTO switches the automatic choice on and leaves the current locus as it is. LOCAL and
        // REMOTE switch it off first and then fix the locus themselves.
        setautolocus(1);
    } else {
        setautolocus(0);
        setlocus(y, 0);
    }
    return setmade();
}

int settlog(int, int) {
    int y = cmkey(vbtab, rows(vbtab), "", "verbose", xxstring);
    if (y < 0) return y;
    if (y == 0) {
        char *s = nullptr;
        int x = cmtxt("field separator", ",", &s, nullptr);
        if (x < 0) return x;
        std::string t = brstrip(s);
        // BRIEF alone takes a separator, a comma by default. Text that is empty once its braces
        // are removed keeps the separator already in use.
        if (!t.empty()) {
            if (t.size() != 1) {
                vxxprintf("?A single character, please.\n");
                return -9;
            }
            // A letter or digit could not be told apart from the data in the log's fields. The
            // cast is needed because isalnum is undefined for negative values, which a plain char
            // above 127 may have.
            if (std::isalnum(static_cast<unsigned char>(t[0]))) {
                vxxprintf("?A non-alphanumeric character, please.\n");
                return -9;
            }
            tlogsep = static_cast<unsigned char>(t[0]);
        }
    } else {
        int x = cmcfm();
        if (x < 0) return x;
    }
    if (inserver && isguest) return setdisabled(false);
    if (sethostguard()) return setsilent();
    tlogfmt = y;
    return setmade();
}

int seteof(int, int) {
    int y = keyword(eoftab, rows(eoftab), "end-of-file detection method", "");
    if (y < 0) return y;
    eofmethod = y;
    return setmade();
}

int setcd(int, int) {
    int y = cmkey(cdtab, rows(cdtab), "", "", xxstring);
    if (y < 0) return y;
    switch (y) {
    // Bit 2 is this command's share of srvcdmsg. FILE behaves the same from here as from SET
    // SERVER CD-MESSAGE, since the list of names is common to both.
    case CD_MESSAGE: return cdmessage(2);
    case CD_PATH: {
        char *s = nullptr;
        int x = cmtxt("CD PATH string", "", &s, xxstring);
        if (x < 0) return x;
        makestr(&vxcdpath, (s && *s) ? s : nullptr);
        return setmade();
    }
    case CD_HOME: {
        char *s = nullptr;
        int x = cmdir("Directory name", zhome(), &s, xxstring);
        if (x < 0) return x;
        // The name is held in its own string while cmcfm goes on parsing, and is stored in myhome
        // once the command is confirmed. Without an argument zhome() supplies the default, and an
        // empty name is stored as null.
        std::string dir = s ? s : "";
        if ((x = cmcfm()) < 0) return x;
        makestr(&myhome, dir.empty() ? nullptr : dir.c_str());
        return setmade();
    }
    default: return -2;
    }
}
