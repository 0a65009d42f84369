// The top-level command dispatcher.  The command loop parses the first word of each
// command against `cmdtab` (commands/cmdtab.h) and calls `docmd` with the code; `docmd`
// counts the command, applies the gates all commands share (shell access, outbound
// connections, server permissions, host-sent commands, protocol, FTP routing, locus) and
// runs the command's handler, which parses the rest of the line.
//
// Results of docmd and of every handler: 0 or more done (0 is also a silent refusal,
// with success 0); -1 parse the same buffer again; -2 invalid (the loop prints
// "?Invalid: ..." and clears success); -3 nothing done; -4 end of input; -9 failed with
// the message printed (the loop clears success).
#pragma once

#include "interp/cmdfiles.h"   // the directory-command codes XXBACK, XXCDUP, XXTCD

// Command codes.  Synonyms and abbreviation rows share a code; the code also selects the
// HELP topic and the counter in cmdstats.  BACK 147, CDUP 240 and TCD 257 are named with
// the other directory codes in interp/cmdfiles.h.
enum : int {
    XXBYE = 0, XXCLEAR = 1, XXCLOSE = 2, XXCONNECT = 3, XXCOPY = 4, XXCD = 5, XXDEFINE = 6,
    XXDELETE = 7, XXDIRECTORY = 8, XXDISABLE = 9, XXECHO = 10, XXEXIT = 11, XXFINISH = 12,
    XXGET = 13, XXHELP = 14, XXINPUT = 15, XXLOG = 17, XXMAIL = 18, XXOUTPUT = 21,
    XXPAUSE = 22, XXPRINT = 23, XXQUIT = 24, XXRECEIVE = 25, XXREMOTE = 26, XXRENAME = 27,
    XXSEND = 28, XXSERVER = 29, XXSET = 30, XXPUSH = 31, XXSHOW = 32, XXSPACE = 33,
    XXSTATISTICS = 34, XXTAKE = 36, XXTRANSMIT = 37, XXTYPE = 38, XXWHO = 39, XXDIAL = 40,
    XXSCRIPT = 41, XXCOMMENT = 42, XXHANGUP = 43, XXTRANSLATE = 44, XXIF = 45, XXLABEL = 46,
    XXGOTO = 47, XXEND = 48, XXSTOP = 49, XXDO = 50, XXPWD = 51, XXASK = 53, XXASKQ = 54,
    XXASSIGN = 55, XXREINPUT = 56, XXINCREMENT = 57, XXDECREMENT = 59, XXELSE = 60,
    XXWAIT = 62, XXVERSION = 63, XXENABLE = 64, XXWRITE = 65, XXCLS = 66, XXRETURN = 67,
    XXOPEN = 68, XXREAD = 69, XXDECLARE = 71, XXFOR = 72, XXWHILE = 73, XXXIF = 74,
    XXSUSPEND = 78, XXE_PACKET = 79, XXMSEND = 80, XXBUG = 81, XXREDIAL = 83, XXUGETARGS = 84,
    XXUPUTARGS = 85, XXGETOK = 86, XXTELNET = 87, XXUASSIGN = 88, XXUDEFINE = 89, XXPING = 90,
    XXINTRO = 91, XXCHECK = 92, XXMSLEEP = 93, XXNEWS = 94, XXAPC = 95, XXREDIRECT = 96,
    XXWRITELN = 97, XXMINPUT = 100, XXRESEND = 101, XXPSEND = 102, XXGETC = 103,
    XXEVALUATE = 104, XXFORWARD = 105, XXBEEP = 107, XXMOVE = 108, XXMMOVE = 109,
    XXREGET = 110, XXLOOKUP = 111, XXANSWER = 113, XXPDIAL = 114, XXASCII = 115,
    XXBINARY = 116, XXFTP = 117, XXMKDIR = 118, XXRMDIR = 119, XXTELOPT = 120, XXRLOGIN = 121,
    XXUNDEFINE = 122, XXNOPUSH = 123, XXADD = 124, XXLOCAL = 125, XXTOLVEX = 126, XXDATE = 127,
    XXSWITCH = 128, XXUFORWARD = 129, XXSAVE = 130, XXXECHO = 131, XXRETRIEVE = 134,
    XXEIGHTBIT = 135, XXEDIT = 136, XXCSEND = 137, XXCRECEIVE = 138, XXCQ = 139, XXCGET = 142,
    XXFUNCTION = 143, XXBROWSE = 145, XXMGET = 146, XXWHERE = 148, XXREDO = 149,
    XXREMOVE = 151, XXCHROOT = 152, XXOPTIONS = 153, XXAUTHENTICATE = 154, XXPIPE = 155,
    XXSSH = 156, XXTERMINAL = 157, XXSTATUS = 158, XXCOPYRIGHT = 159, XXASSERT = 160,
    XXSUCCEED = 161, XXFAIL = 162, XXLOGIN = 163, XXLOGOUT = 164, XXNOLOCAL = 165,
    XXWILDCARDS = 166, XXRCOPY = 167, XXRCD = 168, XXRDELETE = 169, XXRDIRECTORY = 170,
    XXRHELP = 171, XXRHOST = 172, XXRTOLVEX = 173, XXRPRINT = 175, XXRRENAME = 176,
    XXRSET = 177, XXRSPACE = 178, XXRTYPE = 180, XXRWHO = 181, XXRPWD = 182, XXRQUERY = 183,
    XXRASSIGN = 184, XXRMKDIR = 185, XXRRMDIR = 186, XXREXIT = 187, XXMORE = 189,
    XXEXTENDED_OPTIONS = 190, XXZTVD = 191, XXRESET = 192, XXASSOCIATE = 193, XXSHIFT = 194,
    XXMANUAL = 195, XXLS = 196, XXSORT = 197, XXPURGE = 198, XXFAST = 199, XXCAUTIOUS = 200,
    XXROBUST = 201, XXBLOCK = 202, XXSCREEN = 203, XXLINEOUT = 204, XXUINCREMENT = 205,
    XXUDECREMENT = 206, XXUEVALUATE = 207, XXARRAY = 208, XXHTTP = 210, XXFILE = 211,
    XXFCLOSE = 212, XXFFLUSH = 213, XXFLIST = 214, XXFOPEN = 215, XXFREAD = 216, XXFSEEK = 217,
    XXFSTATUS = 218, XXFWRITE = 219, XXFREWIND = 220, XXFCOUNT = 221, XXEXEC = 222,
    XXTRACE = 223, XXTAPI = 224, XXPTY = 225, XXCHMOD = 226, XXPROMPT = 227, XXGREP = 229,
    XXSEXP = 230, XXUNDECLARE = 231, XXVOID = 232, XXUUNDEFINE = 234, XXHEAD = 235,
    XXTAIL = 236, XXDEBUG = 237, XXLEARN = 238, XXPATTERNS = 239, XXRCDUP = 241, XXCAT = 242,
    XXFIREWALL = 243, XXLCD = 244, XXLCDUP = 245, XXLPWD = 246, XXLDELETE = 247,
    XXLDIRECTORY = 248, XXLRENAME = 249, XXLMKDIR = 250, XXLRMDIR = 251, XXUSER = 252,
    XXACCOUNT = 253, XXORIENTATION = 255, XXSITE = 258, XXPASSIVE = 259, XXCONTINUE = 260,
};
constexpr int NCMDCODES = 261;

// Executes one command: cx is its code or a negative result of the keyword parse.
int docmd(int cx);

extern int doconx;           // 1 while a command that may go on into a terminal session runs
extern int cmdstats[256];    // uses per command code; [0] is -1 before the first command
extern int unkmacro;         // "on_unknown_command" is running for an unknown word
extern char lblbuf[50];      // the label of the last GOTO or FORWARD
extern char *lastsexp;       // the last S-expression read, heap text
extern char *sexpval;        // its value, heap text

// 1 when a command whose row carries these flags must be refused silently because the
// remote host sent it (commands/cmdtab.h, CM_HOST); the caller sets success 0 and
// returns 0.
int hostrefused(int flags);

// The answer for a command code its handler has no case for: reads the rest of the command,
// prints "?Sorry, not implemented yet - \"<command>\"" and returns -9.
int nohandler(int cx);
// The same message for a command whose fields have been read; -9.
int nohandlermsg();
