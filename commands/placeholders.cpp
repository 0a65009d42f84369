// Placeholders for parts of the command set nobody is building yet.
#include "commands/placeholders.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "interp/fields.h"
#include "interp/queries.h"
#include "interp/recall.h"
#include "core/zfile.h"
#include <iterator>
#include <string>

// Least behaviour until the FILE commands are built.
int z_error = 0;

// Least behaviour until TYPE is built: the whole file as it stands, without paging.
int dotype(const char *path, int, int, int, const char *, int, const char *, int, int,
           const char *, int) {
    if (!path || !*path) return -2;
    if (!zopeni(ZINFILE, path)) return 0;
    char buf[4096];
    while (zsinl(ZINFILE, buf, sizeof buf) == 0) vxxprintf("%s\n", buf);
    zclose(ZINFILE);
    return 1;
}

#include "commands/docmd.h"
#include "commands/set/setcmd.h"
#include "ftp/placeholders.h"

// Least behaviour until SET OPTIONS DIRECTORY is built: the defaults.
int dir_head = 0, dir_back = 1, dir_dots = -1;

#include "commands/cmdtab.h"
#include "core/conutil.h"
#include "interp/evaluate.h"
#include "core/placeholders.h"
// Least behaviour until HELP is built: HELP FTP and HELP SET FTP are handed on, the other
// topics refused.
int dohlp(int) {
    int x = cmkey2(cmdtab, ncmd, "Command or topic", "", "", xxstring, 2);
    if (x == XXFTP) return doftphlp();
    if (x == XXSET) {
        int y = cmkey(prmtab, nprm, "Parameter", "", xxstring);
        if (y == XYFTP) return dosetftphlp();
        if (y < 0 && y != -3) return y;
    } else if (x < 0 && x != -3) {
        return x;
    }
    return notyet(XXHELP);
}

// Least behaviour until HELP is built: the lines, paged by the screen height.
int hmsga(const char *const *lines) {
    int x = cmcfm();
    if (x < 0) return x;
    int n = 0;
    for (; lines && lines[0] && *lines[0]; lines++) {
        if (++n > cmd_rows - 3) {
            if (!askmore()) return 0;
            n = 1;
        }
        vxxprintf("%s\n", lines[0]);
    }
    return 0;
}

#include "core/conutil.h"
// Least behaviour until LEARN, EDIT, BROWSE, SET LOGIN and TYPE are built: no script
// file, nothing edited or browsed yet, no report yet.
char editfile[4097] = "";
char browsurl[4096] = "";
int typ_lines = 0, typ_mtchs = 0;

// Least behaviour until the FILE channels are built: the table does not exist, so no
// channel is open.
int z_maxchan = -2;
int z_filcount = 0;
const char *vxferror(int code) {
    switch (code) {
    case 0: return "No error";
    case -1: return vx_errstr();
    case -2: return "End of file";
    case -3: return "File not open";
    case -4: return "Channel out of range";
    case -5: return "Parameter out of range";
    case -6: return "File not found";
    case -8: return "Too many files open";
    case -9: return "Operation conflicts with OPEN mode";
    case -10: return "Access denied";
    case -11: return "Illegal combination of OPEN modes";
    case -12: return "Buffer overflow";
    case -13: return "Current line number unknown";
    case -14: return "Off limits";
    case -99: return "OPEN mode not supported";
    case -999: return "Operation fails - reason unknown";
    default: return "Error number out of range";
    }
}
namespace {
int notopen(int channel) {
    z_error = (z_maxchan >= 0 && (channel < 0 || channel >= z_maxchan)) ? -4 : -3;
    return z_error;
}
}  // namespace
int z_getmode(int channel) { return channel < 0 ? -4 : 0; }
int z_getpos(int channel) { return notopen(channel); }
int z_getline(int channel) { return notopen(channel); }
int z_getfnum(int channel) { return notopen(channel); }
int z_in(int channel, char *, int, int, int) { return notopen(channel); }
int z_out(int channel, const char *, int, int) { return notopen(channel); }

