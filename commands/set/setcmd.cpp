// The SET dispatcher: the parameter table, the code-to-handler table, the exits and
// guards every parameter shares, and the four parse helpers (seton, setonaut, setnum,
// setcc) that SET handlers of other families use too.
//
// Every prmtab value has one row in `settab`.
#include "commands/set/setcmd.h"
#include "commands/set/setauth.h"
#include "commands/set/setkrb.h"
#include "commands/set/setterm.h"
#include "commands/set/setline.h"

#include "commands/docmd.h"
#include "commands/ftpsetops.h"
#include "commands/optops.h"
#include "commands/files/files.h"
#include "commands/setconn.h"
#include "commands/syscmds.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "interp/cmdtab.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/evaluate.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

// Sorted by word; the abbreviation rows (KW_ABBREV) pick one parameter among those a
// short word would make ambiguous.
const keyword_entry prmtab[] = {
    {"alarm", XYALARM, 0},
    {"ask-timer", XYASKTIMER, 0},
    {"attributes", XYATTRIBUTES, 0},
    {"authentication", XYAUTH, 0},
    {"b", XYBACKGROUND, KW_INVISIBLE | KW_ABBREV | KW_NOPUSH},
    {"ba", XYBACKGROUND, KW_INVISIBLE | KW_ABBREV | KW_NOPUSH},
    {"background", XYBACKGROUND, KW_NOPUSH},
    {"batch", XYBACKGROUND, KW_INVISIBLE | KW_NOPUSH},
    {"baud", XYSPEED, KW_INVISIBLE | KW_NOLOCAL},
    {"bell", XYBELL, 0},
    {"block-check", XYBLOCK, 0},
    {"browser", XYBROWSER, KW_NOPUSH | KW_NOLOCAL},
    {"buffers", XYBUFFERS, 0},
    {"carrier-watch", XYCARRIER, KW_NOLOCAL},
    {"case", XYCASE, 0},
    {"cd", XYCD, 0},
    {"cl", XYCLEAR, KW_INVISIBLE | KW_ABBREV},
    {"cle", XYCLEAR, KW_INVISIBLE | KW_ABBREV},
    {"clea", XYCLEAR, KW_INVISIBLE | KW_ABBREV},
    {"clear", XYCLEAR, KW_INVISIBLE | KW_ABBREV},
    {"clear-channel", XYCLEAR, 0},
    {"clearchannel", XYCLEAR, KW_INVISIBLE},
    {"close-on-disconnect", XYDISCONNECT, KW_INVISIBLE | KW_NOLOCAL},
    {"cmd", XYCOMMAND, KW_INVISIBLE},
    {"command", XYCOMMAND, 0},
    {"con", XYCONTROL, KW_INVISIBLE | KW_ABBREV},
    {"console", XYCOMMAND, KW_INVISIBLE},
    {"control-character", XYCONTROL, 0},
    {"count", XYCOUNT, 0},
    {"d", XYDELAY, KW_INVISIBLE | KW_ABBREV},
    {"de", XYDELAY, KW_INVISIBLE | KW_ABBREV},
    {"debug", XYDEBUG, 0},
    {"default", XYDEFAULT, KW_INVISIBLE},
    {"delay", XYDELAY, 0},
    {"destination", XYDEST, 0},
    {"di", XYDIAL, KW_INVISIBLE | KW_ABBREV | KW_NOLOCAL},
    {"dia", XYDIAL, KW_INVISIBLE | KW_ABBREV | KW_NOLOCAL},
    {"dial", XYDIAL, KW_NOLOCAL},
    {"disconnect", XYDISCONNECT, KW_NOLOCAL},
    {"duplex", XYDUPLEX, KW_NOLOCAL},
    {"editor", XYEDITOR, KW_NOPUSH},
    {"eof", XYEOF, KW_INVISIBLE},
    {"escape-character", XYESCAPE, KW_NOLOCAL},
    {"evaluate", XYEVALUATE, KW_INVISIBLE},
    {"exit", XYEXIT, 0},
    {"f-ack-bug", XYFACKBUG, KW_INVISIBLE},
    {"f-ack-path", XYFACKPATH, KW_INVISIBLE},
    {"file", XYFILE, 0},
    {"fl", XYFLOW, KW_INVISIBLE | KW_ABBREV},
    {"flag", XYFLAG, 0},
    {"flow-control", XYFLOW, 0},
    {"ft", XYFTP, KW_INVISIBLE | KW_ABBREV},
    {"ftp", XYFTP, 0},
    {"ftp-client", XYFTPCLIENT, KW_NOPUSH},
    {"function", XYFUNCTION, 0},
    {"get-put-remote", XYGPR, 0},
    {"handshake", XYHANDSHAKE, 0},
    {"hints", XYHINTS, 0},
    {"host", XYHOST, KW_NOLOCAL},
    {"i", XYINPUT, KW_INVISIBLE | KW_ABBREV},
    {"in", XYINPUT, KW_INVISIBLE | KW_ABBREV},
    {"incomplete", XYINCOMPLETE, KW_INVISIBLE},
    {"input", XYINPUT, 0},
    {"key", XYKEY, 0},
    {"l", XYLINE, KW_INVISIBLE | KW_ABBREV},
    {"language", XYLANGUAGE, 0},
    {"line", XYLINE, KW_NOLOCAL},
    {"local-echo", XYLOCALECHO, KW_INVISIBLE | KW_NOLOCAL},
    {"locus", XYLOCUS, 0},
    {"login", XYLOGIN, KW_NOLOCAL},
    {"macro", XYMACRO, 0},
    {"match", XYMATCH, 0},
    {"modem", XYMODEM, KW_NOLOCAL},
    {"network", XYNETWORK, KW_NOLOCAL},
    {"options", XYOPTIONS, 0},
    {"output", XYOUTPUT, 0},
    {"parity", XYPARITY, 0},
    {"pause", XYSLEEP, KW_INVISIBLE},
    {"port", XYLINE, KW_INVISIBLE | KW_NOLOCAL},
    {"pr", XYPROMPT, KW_INVISIBLE | KW_ABBREV},
    {"prefixing", XYPREFIXING, 0},
    {"printer", XYPRINTER, 0},
    {"prompt", XYPROMPT, 0},
    {"protocol", XYPROTOCOL, 0},
    {"q", XYQUIET, KW_INVISIBLE | KW_ABBREV},
    {"q8flag", XYQ8FLAG, KW_INVISIBLE},
    {"qnx-port-lock", XYQNXLOCK, KW_INVISIBLE},
    {"quiet", XYQUIET, 0},
    {"rec", XYRECEIVE, KW_INVISIBLE | KW_ABBREV},
    {"receive", XYRECEIVE, 0},
    {"recv", XYRECEIVE, KW_INVISIBLE},
    {"reliable", XYRELIABLE, 0},
    {"repeat", XYREPEAT, 0},
    {"retry-limit", XYRETRY, 0},
    {"root", XYROOT, 0},
    {"script", XYSCRIPT, KW_NOLOCAL},
    {"send", XYSEND, 0},
    {"ser", XYSERVER, KW_INVISIBLE | KW_ABBREV},
    {"serial", XYSERIAL, KW_NOLOCAL},
    {"server", XYSERVER, 0},
    {"session-log", XYSESSLOG, KW_NOLOCAL},
    {"sexpression", XYSEXP, KW_INVISIBLE},
    {"sleep", XYSLEEP, 0},
    {"speed", XYSPEED, KW_NOLOCAL},
    {"ssh", XYSSH, 0},
    {"startup-file", XYSTARTUP, KW_INVISIBLE},
    {"stop-bits", XYSTOPBITS, KW_NOLOCAL},
    {"streaming", XYSTREAMING, 0},
    {"suspend", XYSUSPEND, KW_NOPUSH},
    {"syslog", XYSYSLOG, KW_INVISIBLE},
    {"take", XYTAKE, 0},
    {"tcp", XYTCP, KW_NOLOCAL},
    {"tel", XYTELNET, KW_INVISIBLE | KW_ABBREV},
    {"telnet", XYTELNET, 0},
    {"telopt", XYTELOPT, 0},
    {"temp-directory", XYTMPDIR, 0},
    {"terminal", XYTERMINAL, KW_NOLOCAL},
    {"transaction-log", XYTLOG, 0},
    {"transfer", XYTRANSFER, 0},
    {"transmit", XYTRANSMIT, 0},
    {"unknown-char-set", XYUNKNOWNCS, 0},
    {"wait", XYSLEEP, KW_INVISIBLE},
    {"wildcard-expansion", XYWILDCARD, 0},
    {"window-size", XYWINDOW, 0},
    {"xfer", XYTRANSFER, KW_INVISIBLE},
    {"xmit", XYTRANSMIT, KW_INVISIBLE},
    {"ztv", XYZTV, 0},
    {"", 0, 0},
};
// The empty end row is not counted, so lookups never match it.
const int nprm = static_cast<int>(std::size(prmtab)) - 1;

// The two tables differ in one word, "auto" against "automatic", and give the same values: 0 off,
// 1 on, 2 automatic.
const keyword_entry onoffaut[] = {{"auto", 2, 0}, {"off", 0, 0}, {"on", 1, 0}};
const int nonoffaut = static_cast<int>(std::size(onoffaut));
const keyword_entry ooatab[] = {{"automatic", 2, 0}, {"off", 0, 0}, {"on", 1, 0}};
const int nooatab = static_cast<int>(std::size(ooatab));

namespace {

// One row of settab. A handler may serve many codes; it gets the code as its first argument to
// tell them apart.
struct setact {
    int code;
    sethandler handler;
};

// SET ZTV parses, guards and sets success itself.
int setztvrow(int, int) { return optops.setztv(); }
// The call through ftpsetops is made when the command runs, so settab can hold an ordinary
// function address for it.
int setftprow(int cx, int remote) { return ftpsetops.set(cx, remote); }
// SET ROOT is CHROOT: the same field, the same refusals, shell access off once it is set.
int setroot(int, int) { return dochroot(XXCHROOT); }

// The code-to-handler table, by code.
const setact settab[] = {
    {XYBLOCK, setblock},          {XYDEBUG, setscript},       {XYDELAY, setscript},
    {XYDUPLEX, setlinep},        {XYESCAPE, setlinep},      {XYFILE, setfil},
    {XYFLOW, setlinep},          {XYHANDSHAKE, setlinep},   {XYINCOMPLETE, setincomplete},
    {XYINPUT, setscript},         {XYLINE, setlinecmd},       {XYPARITY, setlinep},
    {XYPROMPT, setscript},        {XYCONTROL, setcontrol},    {XYREPEAT, setrepeat},
    {XYRETRY, setretry},          {XYSPEED, setlinep},       {XYMODEM, setlinep},
    {XYSEND, setsr},              {XYRECEIVE, setsr},         {XYTERMINAL, setterm},
    {XYATTRIBUTES, setat},        {XYSERVER, setserver},      {XYWINDOW, setwindow},
    {XYTRANSFER, settransfer},    {XYLANGUAGE, setlanguage},  {XYCOUNT, setscript},
    {XYTAKE, setscript},          {XYUNKNOWNCS, setunkcs},    {XYKEY, setkey},
    {XYMACRO, setscript},         {XYHOST, sethostcmd},       {XYNETWORK, setnetcmd},
    {XYCARRIER, setlinep},       {XYTRANSMIT, setxmit},      {XYDIAL, setlinep},
    {XYSESSLOG, setlinep},       {XYBUFFERS, setbuffers},    {XYBACKGROUND, setprogenv},
    {XYDEFAULT, setprogenv},      {XYCOMMAND, setscript},     {XYCASE, setscript},
    {XYWILDCARD, setwild},        {XYSUSPEND, setprogenv},    {XYQUIET, setscript},
    {XYLOCALECHO, setlinep},      {XYSCRIPT, setlinep},       {XYTELNET, settel},
    {XYOUTPUT, setscript},        {XYEXIT, setlinep},         {XYPRINTER, setprogenv},
    {XYBELL, setprogenv},         {XYALARM, setscript},       {XYPROTOCOL, setprotocmd},
    {XYPREFIXING, setprefixing},  {XYLOGIN, setlogin},       {XYSTARTUP, setprogenv},
    {XYTMPDIR, setprogenv},       {XYTCP, settcpcmd},         {XYDEST, setdestcmd},
    {XYEDITOR, setprogenv},       {XYBROWSER, setprogenv},    {XYEOF, seteof},
    {XYFLAG, setscript},          {XYRELIABLE, setooa},       {XYSTREAMING, setooa},
    {XYTLOG, settlog},            {XYCLEAR, setooa},          {XYAUTH, setauth},
    {XYFUNCTION, setscript},      {XYFTPCLIENT, setprogenv},  {XYSLEEP, setscript},
    {XYSSH, setsshcmd},           {XYTELOPT, settelopt},      {XYCD, setcd},
    {XYSTOPBITS, setlinep},       {XYSERIAL, setlinep},       {XYDISCONNECT, setlinep},
    {XYOPTIONS, setoptions},       {XYQ8FLAG, setquirk},       {XYASKTIMER, setscript},
    {XYFACKBUG, setquirk},        {XYHINTS, setscript},       {XYEVALUATE, setscript},
    {XYFACKPATH, setquirk},       {XYSYSLOG, setprogenv},     {XYQNXLOCK, setlinep},
    {XYZTV, setztvrow},           {XYROOT, setroot},          {XYFTP, setftprow},
    {XYSEXP, setscript},          {XYGPR, setgpr},            {XYLOCUS, setlocuscmd},
    {XYMATCH, setmatch},
};

// Spreads settab over an array indexed by code on the first call, so its rows may stand in any
// order and each later lookup is a single access. Codes without a row stay null, because static
// storage starts zeroed. With two rows for one code, the later would win.
sethandler handlerof(int cx) {
    static sethandler byc[NXYCODES];
    static bool done = false;
    if (!done) {
        // Each code in settab must be below NXYCODES, as it is used as an index unchecked. The
        // highest now is XYMATCH, 132, with NXYCODES at 133; a higher code needs the constant
        // raised too.
        for (const auto &a : settab) byc[a.code] = a.handler;
        done = true;
    }
    return (cx >= 0 && cx < NXYCODES) ? byc[cx] : nullptr;
}

}  // namespace

// Finds the handler and passes its result through unchanged, so the result conventions of the
// handlers are those of SET itself. A code outside the range or without a handler gives the parse
// error -2.
int doprm(int cx, int remote) {
    dodebug(DEB_NUM, "doprm", "", cx);
    sethandler h = handlerof(cx);
    if (!h) return -2;
    return h(cx, remote);
}

// A handler ends with this after storing its value, so that success and the return value can't
// disagree.
int setmade() {
    success = 1;
    return 1;
}
int setrefused() {
    success = 0;
    return 0;
}
// Has the same effect as setrefused. The separate name marks the places where a command ends
// without a message.
int setsilent() {
    success = 0;
    return 0;
}
// Prints the message and ends as refused, so a handler can return the result directly.
int setdisabled(bool crlf) {
    vxxprintf(crlf ? "?Sorry, command disabled.\r\n" : "?Sorry, command disabled.\n");
    return setrefused();
}
int sethostguard() { return hostrefused(CM_HOST); }
int setlocked() { return ztvdcf ? 1 : 0; }

// A bare command gives 2, since "auto" is the default. The choice waits in y until cmcfm succeeds,
// so the caller's variable is untouched when the command is cancelled or has extra words.
int setonaut(int *v) {
    int y = cmkey(onoffaut, nonoffaut, "", "auto", xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    *v = y;
    return 1;
}

// First tries the field as a number. If that fails with -2, the text left in atmbuf is read again,
// as one literal character or as ^X. The result is 0-31 or 127-255 unless ctlonly lets more
// through. *v is set last, after confirmation, so it keeps its value on any error.
int setcc(const char *dflt, int *v, bool ctlonly) {
    int n = 0;
    // x_ifnum is changed just for this cmnum call and put back before any return, so that later
    // number fields are parsed as before.
    int save = x_ifnum;
    x_ifnum = 1;
    int x = cmnum("Control character,\n numeric ASCII value,\n or in ^X notation,\n or "
                  "preceded by a backslash and entered literally",
                  dflt, 10, &n, xxstring);
    x_ifnum = save;
    // -2 is kept back here, since it can simply mean that the field is not a number, as with ^A.
    // Other negative results end the command.
    if (x < 0 && x != -2) return x;
    // The field ends at its first blank after the first character.
    std::string f = atmbuf ? atmbuf : "";
    // The search starts at 1 so that a field which begins with a blank keeps it as its character;
    // starting at 0 would leave an empty field.
    for (size_t i = 1; i < f.size(); i++)
        if (f[i] == ' ') {
            f.resize(i);
            break;
        }
    // Returns 0 when the caller has asked to judge the value itself, and -9 after the message
    // otherwise. With ctlonly, 65 passes and is stored, while -1 is still refused here because it
    // is not above 31.
    auto outofrange = [&](int c) {
        if (ctlonly && c > 31) return 0;
        vxxprintf("\n?%d: Out of range - must be 0-31 or 127-255\n", c);
        return -9;
    };
    if (x >= 0) {
        // The range test comes first, so outofrange runs just for values outside both ranges: 13
        // and 200 never reach it, 65 does.
        if (!((n >= 0 && n <= 31) || (n >= 127 && n <= 255)) && outofrange(n) < 0) return -9;
    } else if (f.size() == 1) {
        // The cast keeps a byte above 127 positive. Without it, 200 would become -56 where char is
        // signed.
        n = static_cast<unsigned char>(f[0]);
        if (n >= 32 && n <= 126 && outofrange(n) < 0) return -9;
    } else if (f.size() == 2 && f[0] == '^') {
        // Upper case first, so that ^a and ^A give the same code.
        int c = std::toupper(static_cast<unsigned char>(f[1]));
        // Allowed after the caret are the letters and ?@[\]^_, the characters whose code with bit
        // 64 flipped is a control character.
        if (!((c >= 'A' && c <= 'Z') || std::strchr("?@[\\]^_", c))) {
            vxxprintf("?Not a control character - %s\n", f.c_str());
            return -9;
        }
        // Flipping bit 64 gives the control code: A is 65 and becomes 1, [ is 91 and becomes 27, @
        // is 64 and becomes 0, and ? is 63 and becomes 127.
        n = c ^ 64;
    } else {
        vxxprintf("?Invalid - %s\n", f.c_str());
        return -9;
    }
    if ((x = cmcfm()) < 0) return x;
    *v = n;
    return 1;
}

// SET SERVER LOGIN, SET LOGIN PASSWORD and SET TCP HTTP-PROXY carry a password.  Words are matched as the
// parser would: a unique abbreviation of the parameter (or its abbreviation row) and of
// the sub-parameter.
int prmnorecall(const char *rest) {
    // Works on a copy of the text alone and parses nothing through the command parser, so it can
    // be asked about a line without running it. A null pointer counts as an empty line.
    std::string s = rest ? rest : "";
    auto word = [&](size_t &at) {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) at++;
        // Blanks and tabs before a word are skipped, but a line end is not. Once a word has
        // stopped at a line end, the next one is empty.
        size_t b = at;
        while (at < s.size() && s[at] != ' ' && s[at] != '\t' && s[at] != '\r' && s[at] != '\n')
            at++;
        return s.substr(b, at - b);
    };
    size_t at = 0;
    // Two declarators in one declaration are evaluated in order, so p is the parameter and q the
    // word after it; both calls move the same position on.
    std::string p = word(at), q = word(at);
    int i = -1;
    // Without a second word there is no sub-parameter, and so no secret to hide.
    if (p.empty() || q.empty()) return 0;
    // The abbreviation rows of prmtab count here too: "ser" gives XYSERVER, just as it does when
    // the command runs. The secret is recognized however short the user typed the word.
    const int prm = lookup(prmtab, p.c_str(), nprm, &i);
    const keyword_entry *sub = prm == XYSERVER ? srvtab
                               : prm == XYLOGIN ? logintab
                               : prm == XYTCP   ? tcpopt
                                                : nullptr;
    // Must follow the same choice as the table above. For other parameters it ends up as ntcpopt,
    // which is never used, because the null table is tested first.
    const int nsub = prm == XYSERVER ? nsrvtab : prm == XYLOGIN ? nlogintab : ntcpopt;
    // An unknown or ambiguous sub-parameter gives 0. The index is tested as well because the flags
    // are read from that row.
    if (!sub || lookup(sub, q.c_str(), nsub, &i) < 0 || i < 0) return 0;
    // The decision rests on the flag in the sub-parameter's own table. A new parameter with a
    // secret needs KW_NORECALL on its row and, if it belongs to another SET command, its table in
    // the choice above.
    return (sub[i].flags & KW_NORECALL) ? 1 : 0;
}
