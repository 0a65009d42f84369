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
// Least behaviour until the line settings are built: leaving is always all right.
int hupok(int) { return 1; }

// Least behaviour until SET SSH is built: the default.
char *sshcmd = nullptr;
// Least behaviour until SET OPTIONS DIRECTORY is built: the defaults.
int dir_head = 0, dir_back = 1, dir_dots = -1;

#include "core/conutil.h"
// Least behaviour until LEARN, EDIT, BROWSE, SET LOGIN and TYPE are built: no script
// file, nothing edited or browsed yet, no report yet.
char editfile[4097] = "";
char browsurl[4096] = "";
int typ_lines = 0, typ_mtchs = 0;

