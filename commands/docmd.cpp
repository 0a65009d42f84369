// The top-level command dispatcher: counting, the shared gates, and the code-to-handler
// table.
//
// Every code has one row in `acttab` (its handler and the gates that apply to it) and at
// most one row in `permtab` (the server permission that guards it in the service
// daemon).  A code without an `acttab` row is no command (the help-topic-only words and
// the codes that have no word) and is answered -2.  `nohandler` answers a code that reaches
// a handler with no case for it.
#include "commands/docmd.h"

#include "commands/filecmd.h"
#include "commands/help.h"
#include "commands/logcmd.h"
#include "commands/http.h"
#include "commands/permits.h"
#include "commands/conncmds.h"
#include "commands/files/files.h"
#include "commands/ftphandoff.h"
#include "commands/handlers.h"
#include "commands/syscmds.h"
#include "connect/locus.h"
#include "interp/arraycmds.h"
#include "interp/cmdtab.h"
#include "interp/conditions.h"
#include "interp/evaluate.h"
#include "interp/learn.h"
#include "interp/loops.h"
#include "interp/varcmds.h"
#include "interp/waits.h"
#include "commands/set/setcmd.h"
#include "commands/set/setterm.h"
#include "commands/show/showcmd.h"
#include "commands/transfer/transfer.h"
#include "connect/input.h"
#include "connect/conect.h"
#include "connect/xlate.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/macros.h"

#include <cstring>

// Runs one command from the code the keyword parse gives, or from that parse's negative result. A
// negative code is either answered at once or turned into a macro call. Any other code selects a
// row of handler and gates, and the gates are tried in a fixed order until one refuses the
// command, diverts it to the FTP client or a remote request, or lets its handler run. The
// code-indexed arrays are built from the tables on the first call, so nothing may look up a code
// before that. Handlers share the parser's buffer and the global success flag, and their return
// values tell the command loop whether to parse again.
int unkmacro = 0;
// Raised by h_dodef when the atom buffer holds exactly a single dot. Nothing here lowers it again,
// so docmd must not be relied on to reset it between commands.
int xxdot = 0;

// A command without CM_HOST in its flags is never refused here, whatever the APC state.
int hostrefused(int flags) {
    if (!(flags & CM_HOST)) return 0;
    // State 2 refuses outright, while state 1 refuses only if bit 2 of apcstatus is clear. With
    // apcactive 1, an apcstatus of 3 lets the command through (3 & 2 is 2) and an apcstatus of 1
    // refuses it.
    return apcactive == 2 || (apcactive == 1 && !(apcstatus & 2));
}

// The rest of the line is read first so that the message can quote the whole command. A negative
// parse result goes back unchanged, because -1 must reach the command loop as a request to parse
// the same buffer again.
int nohandler(int) {
    char *s = nullptr;
    int x = cmtxt("", "", &s, nullptr);
    if (x < 0) return x;
    return nohandlermsg();
}

// Must be called only after the fields have been read, since it quotes cmdbuf as it stands and
// consumes no input itself.
int nohandlermsg() {
    // The trimming works on a copy, so cmdbuf keeps its line end.
    std::string cmd = cmdbuf;
    // The empty test has to come first, because back() on an empty string is undefined. A buffer
    // of nothing but blanks and line ends is quoted as "".
    while (!cmd.empty() && (cmd.back() == '\r' || cmd.back() == '\n' || cmd.back() == ' '))
        cmd.pop_back();
    vxxprintf("?Sorry, not implemented yet - \"%s\"\n", cmd.c_str());
    return -9;
}

namespace {

// Gates of a code (bits of cmdact::gates).
enum : int {
    // Each gate is a separate bit so that a row can combine them: G_SUCCESS | G_FTPOPEN is 17, and
    // docmd tests each bit by itself.
    G_SUCCESS = 1,    // success <- the handler's result
    G_FTP = 2,        // routed to the FTP client while FTP is selected
    G_PROTO = 4,      // refused, before any field, while another protocol is selected
    G_XMODEM = 8,     // refused while XMODEM or XMODEM-CRC is selected
    G_FTPOPEN = 16,   // needs an open FTP connection whatever GET-PUT-REMOTE says
};

// One row of the dispatch table. The handler is passed the code, which lets a single function
// serve several commands and tell them apart, as doxget does for GET, MGET and RECEIVE.
struct cmdact {
    int code;
    int (*handler)(int cx);
    int gates;
    // 0 is a real request code (the one h_dormt uses for XXRCOPY), so the absence of a request has
    // to be -1 and the test in docmd has to be >= 0.
    int rmtcode;      // REMOTE request made instead while the locus is remote, -1 none
};

// Adapters for handlers whose signature is not (int).
int h_docd(int cx) { return docd(cx); }
// The atom buffer is examined before dodef parses anything, while it still holds what the parse of
// the command word left there. The pointer may be null, hence the first half of the test.
int h_dodef(int cx) {
    if (atmbuf && !std::strcmp(atmbuf, ".")) xxdot = 1;
    return dodef(cx);
}
int h_doif(int cx) { return doif(cx); }
int h_doopen(int) { return doopen(); }
int h_dochk(int) { return dochk(); }
// dobug takes no fields, so the end of the command is confirmed here first. If extra text follows
// or the parse must be repeated, the negative result is returned and dobug does not run.
int h_dobug(int) {
    int x = cmcfm();
    return x < 0 ? x : dobug();
}
int h_dosave(int) { return dosavecmd(); }
int h_dointro(int) { return dointro(); }
int h_donews(int) { return donews(); }
int h_dofor(int) { return dofor(); }
int h_doswitch(int) { return doswitch(); }
int h_doelse(int) { return doelse(); }
int h_doincr(int cx) { return doincr(cx); }
int h_doundef(int cx) { return doundef(cx); }
int h_doask(int cx) { return doask(cx); }
int h_dopaus(int cx) { return dopaus(cx); }
int h_dosort(int) { return dosort(); }
int h_dodcl(int cx) { return dodcl(cx); }
int h_dogta(int cx) { return dogta(cx); }
int h_dolocal(int) { return dolocal(); }
int h_doprompt(int) { return doprompt(); }
int h_doxlate(int) { return doxlate(); }
int h_dotelopt(int) { return dotelopt(); }
int h_settrmtyp(int) { return settrmtyp(); }
int h_dohttp(int) { return dohttp(); }
int h_doxftp(int) { return ftphandoff.ftp(); }
// The rows that lead here carry G_FTPOPEN, so docmd has already checked that an FTP connection is
// open.
int h_doftpusr(int cx) {
    return cx == XXUSER || cx == XXLOGIN ? ftphandoff.user() : ftphandoff.account();
}
int h_doftpsite(int cx) { return cx == XXSITE ? ftphandoff.site() : ftphandoff.passive(); }
// SET: the parameter, then its handler.
int h_doset(int) {
    // The default is empty, so a bare SET comes back as -3 and gets a message of its own. Passed
    // on unchanged, -3 would tell the loop merely that nothing was done, without marking a
    // failure.
    int x = cmkey(prmtab, nprm, "Parameter", "", xxstring);
    if (x == -3) {
        vxxprintf("?You must specify a parameter to set\n");
        return -9;
    }
    if (x < 0) return x;
    // The parameter's own handler parses the remaining fields. A -3 from it means that a field was
    // missing after a valid parameter, which is why the message differs from the one above.
    x = doprm(x, 0);
    if (x == -3) {
        vxxprintf("?More fields required\n");
        return -9;
    }
    return x;
}
int h_doshow(int) {
    // The default word makes a bare SHOW act as SHOW PARAMETERS, so no missing-field case is
    // needed here as it is in h_doset.
    int x = cmkey(shotab, nsho, "", "parameters", xxstring);
    if (x < 0) return x;
    return doshow(x);
}
// REMOTE: the subcommand, then its request.
int h_dormt(int cx) {
    // The REMOTE code of each R-word.
    static const struct { int cx, rcode; } rwords[] = {
        {XXRCOPY, 0},  {XXRCD, 1},      {XXRDELETE, 2}, {XXRDIRECTORY, 3}, {XXRHELP, 4},
        {XXRHOST, 5},  {XXRTOLVEX, 6},  {XXRPRINT, 12}, {XXRRENAME, 13},   {XXRSET, 14},
        {XXRSPACE, 15}, {XXRTYPE, 17},  {XXRWHO, 18},   {XXRPWD, 19},      {XXRQUERY, 20},
        {XXRASSIGN, 21}, {XXRMKDIR, 22}, {XXRRMDIR, 23}, {XXREXIT, 24},     {XXRCDUP, 25},
    };
    // The request codes have gaps (6 is followed by 12, and 15 by 17), so they are looked up pair
    // by pair and not computed from the command code. A word missing from the list is answered as
    // invalid.
    for (auto &r : rwords)
        if (r.cx == cx) return dormt(r.rcode);
    return -2;
}

// The code-to-handler table, by code.
const cmdact acttab[] = {
    {XXBYE, dobye, 0, -1},
    {XXCLEAR, doclear, G_SUCCESS, -1},
    {XXCLOSE, doclosecmd, 0, -1},
    {XXCONNECT, doxconn, 0, -1},
    {XXCOPY, docopy, 0, -1},
    {XXCD, h_docd, G_SUCCESS, 1},
    {XXDEFINE, h_dodef, 0, -1},
    {XXDELETE, dodel, 0, 2},
    {XXDIRECTORY, dodir, 0, 3},
    {XXDISABLE, doenadis, 0, -1},
    {XXECHO, doechocmd, 0, -1},
    {XXEXIT, doexitcmd, 0, -1},
    {XXFINISH, dofinish, G_FTP | G_PROTO, -1},
    {XXGET, doxget, 0, -1},
    {XXHELP, dohlp, 0, -1},
    {XXINPUT, doinputcmd, 0, -1},
    {XXLOG, dologcmd, 0, -1},
    {XXMAIL, doxsend, 0, -1},
    {XXOUTPUT, dooutputcmd, 0, -1},
    {XXPAUSE, h_dopaus, 0, -1},
    {XXPRINT, doprint, 0, -1},
    {XXQUIT, doexitcmd, 0, -1},
    {XXRECEIVE, doxget, 0, -1},
    {XXREMOTE, doremote, G_FTP | G_PROTO, -1},
    {XXRENAME, dorenam, 0, 13},
    {XXSEND, doxsend, 0, -1},
    {XXSERVER, doserver, G_PROTO, -1},
    {XXSET, h_doset, 0, -1},
    {XXPUSH, dorun, 0, -1},
    {XXSHOW, h_doshow, 0, -1},
    {XXSPACE, dospace, 0, -1},
    {XXSTATISTICS, dostatcmd, G_SUCCESS, -1},
    {XXTAKE, dotakecmd, 0, -1},
    {XXTRANSMIT, doxmitcmd, 0, -1},
    {XXTYPE, dotypecmd, 0, -1},
    {XXWHO, dowho, 0, -1},
    {XXDIAL, dodialcmd, 0, -1},
    {XXSCRIPT, doscriptcmd, 0, -1},
    {XXCOMMENT, docomment, 0, -1},
    {XXHANGUP, dohangupcmd, G_FTP, -1},
    {XXTRANSLATE, h_doxlate, 0, -1},
    {XXIF, h_doif, 0, -1},
    {XXLABEL, dolabel, 0, -1},
    {XXGOTO, dogotocmd, 0, -1},
    {XXEND, doendcmd, 0, -1},
    {XXSTOP, doendcmd, 0, -1},
    {XXDO, domacro, 0, -1},
    {XXPWD, dopwd, 0, 19},
    {XXASK, h_doask, 0, -1},
    {XXASKQ, h_doask, 0, -1},
    {XXASSIGN, h_dodef, 0, -1},
    {XXREINPUT, doinputcmd, 0, -1},
    {XXINCREMENT, h_doincr, 0, -1},
    {XXDECREMENT, h_doincr, 0, -1},
    {XXELSE, h_doelse, 0, -1},
    {XXWAIT, h_dopaus, 0, -1},
    {XXVERSION, doversion, 0, -1},
    {XXENABLE, doenadis, 0, -1},
    {XXWRITE, dowrite, 0, -1},
    {XXCLS, doscreen, 0, -1},
    {XXRETURN, doreturncmd, 0, -1},
    {XXOPEN, h_doopen, 0, -1},
    {XXREAD, h_doask, 0, -1},
    {XXDECLARE, h_dodcl, 0, -1},
    {XXFOR, h_dofor, 0, -1},
    {XXWHILE, h_doif, 0, -1},
    {XXXIF, h_doif, 0, -1},
    {XXSUSPEND, dosuspend, 0, -1},
    {XXE_PACKET, doepacket, G_PROTO, -1},
    {XXMSEND, doxsend, G_FTP | G_XMODEM, -1},
    {XXBUG, h_dobug, 0, -1},
    {XXREDIAL, dodialcmd, 0, -1},
    {XXUGETARGS, h_dogta, 0, -1},
    {XXUPUTARGS, h_dogta, 0, -1},
    {XXGETOK, h_doask, G_SUCCESS, -1},
    {XXTELNET, donetcmd, 0, -1},
    {XXUASSIGN, h_dodef, 0, -1},
    {XXUDEFINE, h_dodef, 0, -1},
    {XXPING, doping, 0, -1},
    {XXINTRO, h_dointro, 0, -1},
    {XXCHECK, h_dochk, G_SUCCESS, -1},
    {XXMSLEEP, h_dopaus, 0, -1},
    {XXNEWS, h_donews, 0, -1},
    {XXAPC, doapc, 0, -1},
    {XXREDIRECT, doredirect, 0, -1},
    {XXWRITELN, dowrite, 0, -1},
    {XXMINPUT, doinputcmd, 0, -1},
    {XXRESEND, doxsend, 0, -1},
    {XXPSEND, dopsend, 0, -1},
    {XXGETC, h_doask, 0, -1},
    {XXEVALUATE, doeval, 0, -1},
    {XXFORWARD, dogotocmd, 0, -1},
    {XXBEEP, dobeep, 0, -1},
    {XXMOVE, doxsend, 0, -1},
    {XXMMOVE, doxsend, G_FTP | G_XMODEM, -1},
    {XXREGET, doxget, 0, -1},
    {XXLOOKUP, dodialcmd, 0, -1},
    {XXANSWER, dodialcmd, 0, -1},
    {XXPDIAL, dodialcmd, 0, -1},
    {XXASCII, domode, G_FTP, -1},
    {XXBINARY, domode, G_FTP, -1},
    {XXFTP, h_doxftp, 0, -1},
    {XXMKDIR, domkdir, 0, 22},
    {XXRMDIR, domkdir, 0, 23},
    {XXTELOPT, h_dotelopt, 0, -1},
    {XXRLOGIN, donetcmd, 0, -1},
    {XXUNDEFINE, h_doundef, 0, -1},
    {XXNOPUSH, donopush, 0, -1},
    {XXADD, doaddrem, 0, -1},
    {XXLOCAL, h_dolocal, G_SUCCESS, -1},
    {XXTOLVEX, docmdline, 0, -1},
    {XXDATE, dodate, 0, -1},
    {XXSWITCH, h_doswitch, 0, -1},
    {XXUFORWARD, dogotocmd, 0, -1},
    {XXSAVE, h_dosave, 0, -1},
    {XXXECHO, doechocmd, 0, -1},
    {XXRETRIEVE, doxget, 0, -1},
    {XXEIGHTBIT, doeightbit, 0, -1},
    {XXEDIT, doedit, 0, -1},
    {XXCSEND, doxsend, 0, -1},
    {XXCRECEIVE, doxget, G_PROTO, -1},
    {XXCQ, doxconn, 0, -1},
    {XXCGET, doxget, 0, -1},
    {XXBROWSE, dobrowse, 0, -1},
    {XXMGET, doxget, 0, -1},
    {XXBACK, h_docd, G_SUCCESS, -1},
    {XXWHERE, dowhere, 0, -1},
    {XXREDO, doredo, 0, -1},
    {XXREMOVE, doaddrem, 0, -1},
    {XXCHROOT, dochroot, 0, -1},
    {XXAUTHENTICATE, doauthcmd, 0, -1},
    {XXPIPE, donetcmd, 0, -1},
    {XXSSH, donetcmd, 0, -1},
    {XXTERMINAL, h_settrmtyp, 0, -1},
    {XXSTATUS, dostatus, 0, -1},
    {XXCOPYRIGHT, docopyright, 0, -1},
    {XXASSERT, h_doif, 0, -1},
    {XXSUCCEED, dostatus, 0, -1},
    {XXFAIL, dostatus, 0, -1},
    {XXLOGIN, dologin, G_FTP, -1},
    {XXLOGOUT, dologout, G_FTP, -1},
    {XXNOLOCAL, donopush, 0, -1},
    {XXRCOPY, h_dormt, 0, -1},
    {XXRCD, h_dormt, 0, -1},
    {XXRDELETE, h_dormt, 0, -1},
    {XXRDIRECTORY, h_dormt, 0, -1},
    {XXRHELP, h_dormt, 0, -1},
    {XXRHOST, h_dormt, 0, -1},
    {XXRTOLVEX, h_dormt, 0, -1},
    {XXRPRINT, h_dormt, 0, -1},
    {XXRRENAME, h_dormt, 0, -1},
    {XXRSET, h_dormt, 0, -1},
    {XXRSPACE, h_dormt, 0, -1},
    {XXRTYPE, h_dormt, 0, -1},
    {XXRWHO, h_dormt, 0, -1},
    {XXRPWD, h_dormt, 0, -1},
    {XXRQUERY, h_dormt, 0, -1},
    {XXRASSIGN, h_dormt, 0, -1},
    {XXRMKDIR, h_dormt, 0, -1},
    {XXRRMDIR, h_dormt, 0, -1},
    {XXREXIT, h_dormt, 0, -1},
    {XXMORE, dotypecmd, 0, -1},
    {XXZTVD, donetcmd, 0, -1},
    {XXRESET, doreset, 0, -1},
    {XXASSOCIATE, doassoc, 0, -1},
    {XXSHIFT, doshiftcmd, 0, -1},
    {XXMANUAL, domanual, 0, -1},
    {XXLS, dodir, 0, 3},
    {XXSORT, h_dosort, 0, -1},
    {XXPURGE, dopurge, 0, -1},
    {XXFAST, docontinue, 0, -1},
    {XXCAUTIOUS, docontinue, 0, -1},
    {XXROBUST, docontinue, 0, -1},
    {XXBLOCK, domacro, 0, -1},
    {XXSCREEN, doscreen, 0, -1},
    {XXLINEOUT, dooutputcmd, 0, -1},
    {XXUINCREMENT, h_doincr, 0, -1},
    {XXUDECREMENT, h_doincr, 0, -1},
    {XXUEVALUATE, doeval, 0, -1},
    {XXARRAY, doarraycmd, 0, -1},
    {XXHTTP, h_dohttp, 0, -1},
    {XXFILE, dofile, 0, -1},
    {XXFCLOSE, dofile, 0, -1},
    {XXFFLUSH, dofile, 0, -1},
    {XXFLIST, dofile, 0, -1},
    {XXFOPEN, dofile, 0, -1},
    {XXFREAD, dofile, 0, -1},
    {XXFSEEK, dofile, 0, -1},
    {XXFSTATUS, dofile, 0, -1},
    {XXFWRITE, dofile, 0, -1},
    {XXFREWIND, dofile, 0, -1},
    {XXFCOUNT, dofile, 0, -1},
    {XXEXEC, doexec, 0, -1},
    {XXTRACE, dotrace, 0, -1},
    {XXTAPI, dotapi, 0, -1},
    {XXPTY, donetcmd, 0, -1},
    {XXCHMOD, douchmod, 0, -1},
    {XXPROMPT, h_doprompt, 0, -1},
    {XXGREP, dogrep, 0, -1},
    {XXSEXP, dosexpcmd, 0, -1},
    {XXUNDECLARE, h_dodcl, 0, -1},
    {XXVOID, doechocmd, 0, -1},
    {XXUUNDEFINE, h_doundef, 0, -1},
    {XXHEAD, dotypecmd, 0, -1},
    {XXTAIL, dotypecmd, 0, -1},
    {XXDEBUG, dodebugcmd, 0, -1},
    {XXLEARN, dolearn, 0, -1},
    {XXCDUP, h_docd, G_SUCCESS, 25},
    {XXCAT, dotypecmd, 0, -1},
    {XXLCD, h_docd, G_SUCCESS, -1},
    {XXLCDUP, h_docd, G_SUCCESS, -1},
    {XXLPWD, dopwd, 0, -1},
    {XXLDELETE, dodel, 0, -1},
    {XXLDIRECTORY, dodir, 0, -1},
    {XXLRENAME, dorenam, 0, -1},
    {XXLMKDIR, domkdir, 0, -1},
    {XXLRMDIR, domkdir, 0, -1},
    {XXUSER, h_doftpusr, G_SUCCESS | G_FTPOPEN, -1},
    {XXACCOUNT, h_doftpusr, G_SUCCESS | G_FTPOPEN, -1},
    {XXORIENTATION, doorient, 0, -1},
    {XXTCD, h_docd, G_SUCCESS, -1},
    {XXSITE, h_doftpsite, G_SUCCESS | G_FTPOPEN, -1},
    {XXPASSIVE, h_doftpsite, G_SUCCESS | G_FTPOPEN, -1},
    {XXCONTINUE, docontinue, 0, -1},
};

// Server permissions of the service daemon: the word, what else refuses the command, and
// the refusal.
enum : int {
    PG_BITS = 0,       // the permission bits alone
    PG_GUESTS = 1,     // guests are refused even when the bits allow
    PG_NOGUESTS = 2,   // guests are refused before the bits are looked at
    PG_NOSHELL = 3,    // refused too while shell access is disabled
};
// Ties a command code to the permission variable that guards it. One variable may guard several
// codes, as en_cwd does for all the directory-changing commands.
struct permgate {
    int code;
    // A pointer and not a value, so that permitted reads the setting as it is when the command
    // runs, even if it was changed after the table was indexed.
    int *perm;
    int also;          // PG_*
    // Printed as it stands, so it has to bring its own newline.
    const char *msg;
};
// A code with no row here needs no server permission. The file transfer rows are paired crosswise:
// commands that receive files are checked against en_sen, and those that send files against
// en_get. A new transfer command has to follow the same pairing.
const permgate permtab[] = {
    {XXDEFINE, &en_asg, PG_BITS, "?Sorry, DEFINE/ASSIGN disabled\n"},
    {XXASSIGN, &en_asg, PG_BITS, "?Sorry, DEFINE/ASSIGN disabled\n"},
    {XXUASSIGN, &en_asg, PG_BITS, "?Sorry, DEFINE/ASSIGN disabled\n"},
    {XXUDEFINE, &en_asg, PG_BITS, "?Sorry, DEFINE/ASSIGN disabled\n"},
    {XXUNDEFINE, &en_asg, PG_BITS, "?Sorry, DEFINE/ASSIGN disabled\n"},
    {XXUUNDEFINE, &en_asg, PG_BITS, "?Sorry, DEFINE/ASSIGN disabled\n"},
    {XXCOPY, &en_cpy, PG_BITS, "?Sorry, COPY is disabled\n"},
    {XXCD, &en_cwd, PG_BITS, "?Sorry, changing directories is disabled\n"},
    {XXCDUP, &en_cwd, PG_BITS, "?Sorry, changing directories is disabled\n"},
    {XXBACK, &en_cwd, PG_BITS, "?Sorry, changing directories is disabled\n"},
    {XXLCD, &en_cwd, PG_BITS, "?Sorry, changing directories is disabled\n"},
    {XXLCDUP, &en_cwd, PG_BITS, "?Sorry, changing directories is disabled\n"},
    {XXTCD, &en_cwd, PG_BITS, "?Sorry, changing directories is disabled\n"},
    {XXDELETE, &en_del, PG_GUESTS, "?Sorry, DELETE is disabled\n"},
    {XXLDELETE, &en_del, PG_GUESTS, "?Sorry, DELETE is disabled\n"},
    {XXPURGE, &en_del, PG_GUESTS, "?Sorry, DELETE is disabled\n"},
    {XXDIRECTORY, &en_dir, PG_BITS, "?Sorry, DIRECTORY is disabled\n"},
    {XXLS, &en_dir, PG_BITS, "?Sorry, DIRECTORY is disabled\n"},
    {XXLDIRECTORY, &en_dir, PG_BITS, "?Sorry, DIRECTORY is disabled\n"},
    {XXPRINT, &en_pri, PG_NOGUESTS, "?Sorry, printing is disabled\n"},
    {XXGET, &en_sen, PG_BITS, "?Sorry, reception of files is disabled\n"},
    {XXREGET, &en_sen, PG_BITS, "?Sorry, reception of files is disabled\n"},
    {XXRETRIEVE, &en_sen, PG_BITS, "?Sorry, reception of files is disabled\n"},
    {XXMGET, &en_sen, PG_BITS, "?Sorry, reception of files is disabled\n"},
    {XXRENAME, &en_ren, PG_GUESTS, "?Sorry, renaming of files is disabled\n"},
    {XXLRENAME, &en_ren, PG_GUESTS, "?Sorry, renaming of files is disabled\n"},
    {XXMAIL, &en_get, PG_BITS, "?Sorry, sending files is disabled\n"},
    {XXSEND, &en_get, PG_BITS, "?Sorry, sending files is disabled\n"},
    {XXRESEND, &en_get, PG_BITS, "?Sorry, sending files is disabled\n"},
    {XXMOVE, &en_get, PG_BITS, "?Sorry, sending files is disabled\n"},
    {XXCSEND, &en_get, PG_BITS, "?Sorry, sending files is disabled\n"},
    {XXPUSH, &en_hos, PG_NOSHELL, "?Sorry, host command access is disabled\n"},
    {XXEXEC, &en_hos, PG_NOSHELL, "?Sorry, host command access is disabled\n"},
    {XXSPACE, &en_spa, PG_BITS, "?Sorry, SPACE command disabled\n"},
    {XXTYPE, &en_typ, PG_BITS, "?Sorry, TYPE command disabled\n"},
    {XXGREP, &en_typ, PG_BITS, "?Sorry, GREP command disabled\n"},
    {XXMORE, &en_typ, PG_BITS, "?Sorry, TYPE command disabled\n"},
    {XXHEAD, &en_typ, PG_BITS, "?Sorry, TYPE command disabled\n"},
    {XXTAIL, &en_typ, PG_BITS, "?Sorry, TYPE command disabled\n"},
    {XXCAT, &en_typ, PG_BITS, "?Sorry, TYPE command disabled\n"},
    {XXWHO, &en_who, PG_BITS, "?Sorry, WHO command disabled\n"},
    {XXMKDIR, &en_mkd, PG_BITS, "?Sorry, directory creation is disabled\n"},
    {XXLMKDIR, &en_mkd, PG_BITS, "?Sorry, directory creation is disabled\n"},
    {XXRMDIR, &en_rmd, PG_BITS, "?Sorry, directory removal is disabled\n"},
    {XXLRMDIR, &en_rmd, PG_BITS, "?Sorry, directory removal is disabled\n"},
};

// Null for a code without a row, which docmd answers with -2. Static storage starts out zeroed, so
// the gaps need no filling.
const cmdact *actrow[NCMDCODES];
// Null means that the command is not guarded, and permitted accepts it.
const permgate *permrow[NCMDCODES];
// The gate flags of each code's rows.  All rows of one code carry the same gate flags (a
// unit test checks it), so a command reached through a token has them too.
int codeflags[NCMDCODES];

// Called at the top of every docmd, but the work is done only once. The codes are used as indexes
// directly, so every code in the three tables must be below NCMDCODES.
void indextables() {
    static bool done = false;
    if (done) return;
    // If a code had two rows, the later one would silently replace the earlier, so a code must not
    // be entered twice.
    for (const auto &a : acttab) actrow[a.code] = &a;
    for (const auto &p : permtab) permrow[p.code] = &p;
    // Several words can share one code, so their flags are merged with OR. Only the three flags
    // that docmd tests are kept; the others concern the word and not the command.
    for (int i = 0; i < ncmd; i++)
        codeflags[cmdtab[i].value] |= cmdtab[i].flags & (KW_NOPUSH | KW_NOLOCAL | CM_HOST);
    done = true;
}

// The service daemon's permission for a code; true when the command may run.  In the
// service daemon this side counts as local only on a connection it did not accept.
bool permitted(const permgate *g) {
    // Outside the service daemon, or for a code with no row, there is nothing to check. This test
    // also protects the dereferences of g below.
    if (!inserver || !g) return true;
    if (g->also == PG_NOSHELL && nopush) return false;
    if (g->also == PG_NOGUESTS && isguest) return false;
    // Bit 1 of a permission covers local use and bit 2 remote use. With a permission of 2, a
    // session on an accepted connection passes (2 & 2), while a local one is refused (2 & 1 is 0);
    // a permission of 3 allows both.
    int bit = (local && !tcp_incoming) ? 1 : 2;
    if (!(*g->perm & bit)) return false;
    return !(g->also == PG_GUESTS && isguest);
}

// A command is routed to FTP while FTP is selected, or automatic with a connection open
// (HANGUP only when not in local mode).
bool ftprouted(int cx) {
    // Result 1 routes every command that asks, while 2 makes an exception: HANGUP in local mode is
    // not routed and goes on to dohangupcmd, so that it acts on the terminal connection and not on
    // the FTP one.
    int where = ftphandoff.locus();
    if (where == 1) return true;
    return where == 2 && (cx != XXHANGUP || !local);
}

// The refusal of a command that needs our own protocol while another one is selected.
const char *protomsg(int cx) {
    // CRECEIVE also carries G_PROTO but has no wording of its own, so it takes the default text,
    // as would any row given that gate later.
    switch (cx) {
    case XXFINISH: return "Sorry, FINISH only works with Tolvex protocol\n";
    case XXREMOTE: return "Sorry, REMOTE commands only work with Tolvex protocol\n";
    case XXSERVER: return "Sorry, SERVER only works with Tolvex protocol\n";
    case XXE_PACKET: return "Sorry, E-PACKET only works with Tolvex protocol\n";
    default: return "?Sorry, this command works only with Tolvex protocol\n";
    }
}

// The FTP client's body of a routed command.
int ftpbody(int cx) {
    // Every code whose row has G_FTP needs a case here. The default returns -1, which the command
    // loop takes as a request to parse the same buffer again, not as a refusal.
    switch (cx) {
    case XXBYE:
    case XXFINISH:
    case XXHANGUP: {
        // The end of the command is confirmed before anything is closed, so a line with stray text
        // after the word leaves the connection open.
        int x = cmcfm();
        if (x < 0) return x;
        // success is set here directly, because docmd returns the result of ftpbody at once and
        // never gets to its own G_SUCCESS step.
        success = ftphandoff.bye();
        // The ftp personality ends with its last connection, unless told to stay.
        if (cx == XXBYE) {
            int status = ftphandoff.endstatus();
            if (status >= 0 && !stayflg && !local) doexit(status, -1);
        }
        return success;
    }
    case XXREMOTE: return ftphandoff.remote(0);
    case XXLOGIN: return ftphandoff.user();
    case XXLOGOUT: return ftphandoff.logout();
    case XXMSEND:
    case XXMMOVE: return ftphandoff.put(cx);
    case XXASCII: return ftphandoff.type(0);
    case XXBINARY: return ftphandoff.type(1);
    default: return -1;
    }
}

}  // namespace

// The order of the steps matters: the index must exist before any lookup, negative codes must be
// resolved before the code is used as an index, and the gates must all be passed before the
// handler reads further fields.
int docmd(int cx) {
    dodebug(DEB_NUM, "docmd entry, cx", "", cx);
    indextables();
    // Worked out afresh on each call, even for negative codes, so the value left by an earlier
    // connection command does not linger.
    doconx = (cx == XXCONNECT || cx == XXTELNET || cx == XXRLOGIN || cx == XXPIPE ||
              cx == XXZTVD || cx == XXPTY);
    // A -1 in the first counter marks the table as not yet cleared. The clearing must come before
    // the count below, or the first command's count would be lost.
    if (cmdstats[0] == -1) std::memset(cmdstats, 0, sizeof cmdstats);

    if (cx < 0) {
        switch (cx) {
        // A -3 from the keyword parse is turned into 0, so an empty command counts as done and not
        // as an error.
        case -3: return 0;
        case -4:
            if (msgflg) vxxprintf("\r\n");
            // This case has no return of its own and relies on doexit ending the program.
            doexit(0, xitsta);
        case -2:
        case -6:
            // The first word is no command: take it as the name of a macro.
            if (cx == -6) {
                // For -6 the buffer is given a line end, so that the second parse sees a complete
                // command. The largest n accepted is CMDBL - 1, which puts the final zero at index
                // CMDBL, so cmdbuf must hold at least CMDBL + 1 bytes. A longer line is left as it
                // is.
                size_t n = std::strlen(cmdbuf);
                if (n < static_cast<size_t>(CMDBL)) {
                    cmdbuf[n] = '\r';
                    cmdbuf[n + 1] = 0;
                }
            }
            // ifcmd is tested for null before it is indexed. Only a 2 at the current command level
            // is changed; other values stay.
            if (ifcmd && ifcmd[cmdlvl] == 2) ifcmd[cmdlvl] = 1;
            // With repars set and the parser reset, domacro reads the same line from its start and
            // finds the unknown word where it expects a macro name.
            repars = 1;
            cmres();
            // From here on the command is an ordinary DO: it is counted under that code and passes
            // through that row's gates.
            cx = XXDO;
            break;
        default: return cx;
        }
    }
    // cx cannot be negative here, as each negative code has either returned or become XXDO. Codes
    // of 256 and above are run but not counted.
    if (cx < 256) cmdstats[cx]++;

    // The range test must come first, since it keeps actrow from being read past its end.
    if (cx >= NCMDCODES || !actrow[cx]) return -2;
    const cmdact &a = *actrow[cx];
    const int flags = codeflags[cx];

    // The shell and connection locks come before the FTP routing, so they hold for routed commands
    // too.
    if ((flags & KW_NOPUSH) && nopush) {
        vxxprintf("?Access to system disabled\n");
        return -9;
    }
    if ((flags & KW_NOLOCAL) && nolocal) {
        vxxprintf("?Connections disabled\n");
        return -9;
    }
    // A routed command ends here. Its own row's handler does not run, and the line's remaining
    // fields are left to the FTP client's code.
    if ((a.gates & G_FTP) && ftprouted(cx)) return ftpbody(cx);
    // Protocol 0 is our own. The refusal comes before any field is read, so the rest of the line
    // is not checked for errors.
    if ((a.gates & G_PROTO) && protocol != 0) {
        vxxprintf("%s", protomsg(cx));
        return -9;
    }
    if ((a.gates & G_XMODEM) && (protocol == 1 || protocol == 2)) {
        vxxprintf("Sorry, you can only send one file at a time with XMODEM protocol\n");
        return -9;
    }
    if ((a.gates & G_FTPOPEN) && !ftphandoff.isopen()) {
        vxxprintf("?FTP connection is not open\n");
        return -9;
    }
    // With locus 0 the command becomes a request to the other side, so DELETE calls dormt(2).
    // LDELETE has -1 in its row and goes on to act locally. The permissions below guard this
    // side's own files and are not consulted for such a request.
    if (a.rmtcode >= 0 && locus == 0) return dormt(a.rmtcode);
    if (!permitted(permrow[cx])) {
        // permitted accepts a null row, so a refusal means that permrow[cx] points to a row and
        // its message can be read.
        vxxprintf("%s", permrow[cx]->msg);
        return -9;
    }
    // The refusal is silent, so it returns 0 and not -9, and only the cleared success flag shows
    // that the command did not run.
    if (hostrefused(flags)) {
        success = 0;
        return 0;
    }
    int x = a.handler(cx);
    // Any positive result becomes 1 and a result of 0 becomes 0. A negative one leaves success
    // alone, because the handler may only be asking for another parse, and for -2 and -9 the
    // command loop clears the flag itself.
    if ((a.gates & G_SUCCESS) && x >= 0) success = x > 0;
    return x;
}
