// SET ATTRIBUTES and REMOTE SET ATTRIBUTES (setat), SET TRANSMIT (setxmit), and the style
// of the transfer display (doxdis) for SET TRANSFER DISPLAY, SET FILE DISPLAY and SET FTP
// DISPLAY.
#include "commands/transfer/transfer.h"
#include "commands/transfer/xferutil.h"

#include <cstring>
#include <iterator>

#include "commands/set/setcmd.h"
#include "core/console.h"
#include "core/globals.h"
#include "protocol/fullscreen.h"
#include "protocol/xferdisp.h"
#include "core/vxstring.h"
#include "interp/evaluate.h"
#include "interp/fields.h"

// Parses the remaining fields of several SET commands and stores the outcome in program-wide
// variables, or hands it to setrmreq when setat is called with remote set. Keyword tables turn
// each word into a code, and the code picks the variable to change. Negative parse results go back
// to the caller, which is why fields are read into locals first wherever several make up one
// setting. ftp_dis starts at -1, a value that no row of fdtab has, so it differs from every style
// doxdis can store.
int ftp_dis = -1;

namespace {

constexpr int I = KW_INVISIBLE;

enum : int {
    AT_ALL = 0, AT_ON = 1, AT_OFF = 2, AT_LENGTH = 3, AT_TYPE = 4, AT_DATE = 5, AT_CSET = 12,
    AT_DISP = 13, AT_PROT = 14, AT_SYSID = 16, AT_RECFM = 17,
};
// Rows with the same code are synonyms: "encoding" acts as "character-set", "format" as
// "record-format" and "permissions" as "protection". A new code also needs a row in the rows table
// of setat.
const keyword_entry attrtab[] = {
    {"all", AT_ALL, 0},          {"character-set", AT_CSET, 0}, {"date", AT_DATE, 0},
    {"disposition", AT_DISP, 0}, {"encoding", AT_CSET, I},      {"format", AT_RECFM, I},
    {"length", AT_LENGTH, 0},    {"off", AT_OFF, 0},            {"on", AT_ON, 0},
    {"permissions", AT_PROT, I}, {"protection", AT_PROT, 0},    {"record-format", AT_RECFM, 0},
    {"system-id", AT_SYSID, 0},  {"type", AT_TYPE, 0},
};

enum : int {
    XM_FILL = 0, XM_LF = 1, XM_PROMPT = 2, XM_EOF = 3, XM_ECHO = 4, XM_LSHIFT = 5,
    XM_PAUSE = 6, XM_TIMEOUT = 7,
};
const keyword_entry xmitab[] = {
    {"echo", XM_ECHO, 0},   {"eof", XM_EOF, 0},         {"fill", XM_FILL, 0},
    {"linefeed", XM_LF, 0}, {"locking-shift", XM_LSHIFT, 0}, {"pause", XM_PAUSE, 0},
    {"prompt", XM_PROMPT, 0}, {"timeout", XM_TIMEOUT, 0},
};

// Several words share a value: "none", "off" and "quiet" give 0, "on" and "serial" give 1. doxdis
// tests for 2, the full-screen style, by number.
const keyword_entry fdtab[] = {
    {"brief", 4, 0}, {"crt", 3, 0}, {"fullscreen", 2, 0}, {"none", 0, 0},
    {"off", 0, I},   {"on", 1, I},  {"quiet", 0, I},      {"serial", 1, 0},
};
const keyword_entry fdftab[] = {{"no-thermometer", 0, 0}, {"thermometer", 1, 0}};

// A number of at most max that may not be negative: 1 with *v set, -9 or the parse code.
int xmitnum(const char *help, const char *dflt, int max, int *v) {
    int n = 0;
    int x = setnumfield(help, dflt, &n);
    // The sign is tested only after a good parse, because n still holds its initial 0 otherwise. A
    // failed parse falls through to setnum, which is given the code in x.
    if (x >= 0 && n < 0) {
        vxxprintf("?Out of range - %d\n", n);
        return -9;
    }
    return setnum(v, n, x, max);
}

}  // namespace

int setat(int, int remote) {
    int y = cmkey(attrtab, static_cast<int>(std::size(attrtab)), "File Attribute packets", "",
                  xxstring);
    if (y < 0) return y;
    int x = 0, v = 0;
    switch (y) {
    case AT_ALL:
        if (remote) {
            vxxprintf("Sorry, command not available\n");
            return -9;
        }
        // The value goes into a local first, so a failed parse leaves all the flags below as they
        // were.
        if ((x = seton(&v)) < 0) return x;
        for (int *p : {&atenco, &atenci, &atdato, &atdati, &atdiso, &atdisi, &atleno, &atleni,
                       &atblko, &atblki, &attypo, &attypi, &atsido, &atsidi, &atsyso, &atsysi,
                       &atlpro, &atlpri, &atgpro, &atgpri})
            *p = v;
        return 1;
    case AT_ON:
    case AT_OFF:
        if ((x = cmcfm()) < 0) return x;
        // Here the keyword is itself the value, so no on/off field follows: ON stores 1 and OFF
        // stores 0.
        atcapr = y == AT_ON;
        if (remote) return setrmreq(132, atcapr ? "1" : "0");
        success = 1;
        return 1;
    default: break;
    }
    v = cmkey(onoff, nonoff, "", "", xxstring);
    if (v < 0) return v;
    if ((x = cmcfm()) < 0) return x;
    // One attribute: its keyword code, the request number for the remote form, and the flags to
    // set locally. The second pair is null except for AT_PROT, which drives two pairs at once.
    struct row {
        int code, number;
        int *o, *i, *o2, *i2;
    };
    const row rows[] = {
        {AT_LENGTH, 133, &atleno, &atleni, nullptr, nullptr},
        {AT_TYPE, 134, &attypo, &attypi, nullptr, nullptr},
        {AT_DATE, 135, &atdato, &atdati, nullptr, nullptr},
        {AT_CSET, 141, &atenco, &atenci, nullptr, nullptr},
        {AT_DISP, 142, &atdiso, &atdisi, nullptr, nullptr},
        {AT_PROT, 143, &atgpro, &atgpri, &atlpro, &atlpri},
        {AT_SYSID, 145, &atsido, &atsidi, nullptr, nullptr},
        {AT_RECFM, 146, &atfrmo, &atfrmi, nullptr, nullptr},
    };
    for (const row &r : rows) {
        if (r.code != y) continue;
        // The remote form returns before the assignments, so these local flags stay unchanged. For
        // example, REMOTE SET ATTRIBUTES DATE OFF calls setrmreq(135, "0").
        if (remote) return setrmreq(r.number, v ? "1" : "0");
        *r.o = *r.i = v;
        if (r.o2) *r.o2 = *r.i2 = v;
        return 1;
    }
    // Reached only if attrtab holds a code that has neither a case above nor a row in the table.
    return -2;
}

int setxmit(int, int) {
    int y = cmkey(xmitab, static_cast<int>(std::size(xmitab)), "", "", xxstring);
    if (y < 0) return y;
    int x = 0;
    switch (y) {
    case XM_FILL: x = xmitnum("Numeric code for blank-line fill character", "0", 127, &xmitf); break;
    case XM_LF: x = seton(&xmitl); break;
    case XM_PROMPT:
        x = xmitnum("Numeric code for host's prompt character, 0 for none", "10", 127, &xmitp);
        break;
    case XM_EOF: {
        char *s = nullptr;
        x = cmtxt("Characters to send at end of file,\n Use backslash codes for control "
                  "characters",
                  "", &s, xxstring);
        if (x < 0) return x;
        // Checked before the copy, so text that is too long leaves the old xmitbuf in place: 50
        // characters pass, 51 are refused.
        if (std::strlen(s) > 50) {
            vxxprintf("?Too many characters, %d maximum\n", 50);
            return -2;
        }
        vxstrncpy(xmitbuf, s, sizeof xmitbuf);
        x = 1;
        break;
    }
    case XM_ECHO: x = seton(&xmitx); break;
    case XM_LSHIFT: x = seton(&xmits); break;
    case XM_PAUSE:
        x = xmitnum("Number of milliseconds to pause between binary characters\nor text lines "
                    "during transmission",
                    "0", 1000, &xmitw);
        break;
    case XM_TIMEOUT:
        x = xmitnum("Seconds to wait for each character to echo", "1", 1000, &xmitt);
        break;
    default: return -2;
    }
    // The cases leave their parse result in x, so success is set only when the chosen one did not
    // fail.
    if (x < 0) return x;
    success = 1;
    return 1;
}

int doxdis(int which) {
    int style = cmkey(fdtab, static_cast<int>(std::size(fdtab)), "file transfer display style",
                      "", xxstring);
    if (style < 0) return style;
    // The thermometer field is read for every style, but its value is used only with the full
    // screen.
    int bar = cmkey(fdftab, static_cast<int>(std::size(fdftab)), "", "thermometer", xxstring);
    if (bar < 0) return bar;
    int x = cmcfm();
    if (x < 0) return x;
    // With nolocal set, a full-screen request is accepted and reported as a success, yet changes
    // nothing.
    if (style == 2 && nolocal) {
        success = 1;
        return 1;
    }
    if (which == 1) fdispla = style;
    else ftp_dis = style;
    // Set first, so that a terminal that cannot show the full screen can change it.
    if (style == 2) {
        // The initialisation runs only for style 2; the other styles need just the stored number.
        fxdinit(2);
        thermometer = bar;
    }
    success = 1;
    return 1;
}
