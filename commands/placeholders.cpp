// Placeholders for parts of the command set nobody is building yet.
#include "commands/placeholders.h"

// Least behaviour until LEARN is built: never recording.
int learning = 0;
FILE *learnfp = nullptr;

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

// Least behaviour until LEARN is built.
void learncmd(const char *) {}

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
// Least behaviour until SET SEXPRESSION is built: echo at the prompt only.
int sexpecho = 2;
// Least behaviour until the line settings are built: leaving is always all right.
int hupok(int) { return 1; }

// Least behaviour until SHOW ARRAYS is built: refused like a command not built yet.
int showarray() { return notyet(XXARRAY); }
// Least behaviour until SET DEBUG is built: session debugging off.
int debses = 0;
// Least behaviour until SET OPTIONS DIRECTORY is built: the defaults.
int dir_head = 0, dir_back = 1, dir_dots = -1;
