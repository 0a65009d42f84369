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
// Least behaviour until the line settings are built: leaving is always all right.
int hupok(int) { return 1; }
// Least behaviour until REMOTE requests are built: REMOTE SET only, the others refused.
int dormt(int rcode) {
    if (rcode < 0) return rcode;
    if (rcode == 14) return dormtset();
    return notyet(rcode);
}

#include <cstring>
#include <string>
#include "core/vxstring.h"
// Least behaviour until REMOTE is built: the request as the server reads it.
int setgen(char type, const char *arg1, const char *arg2, const char *arg3) {
    static char genbuf[9024];
    std::string req(1, type);
    for (const char *a : {arg1, arg2, arg3}) {
        size_t n = a ? std::strlen(a) : 0;
        if (n == 0) continue;
        if (n > 94) return 'E';
        req += static_cast<char>(n + 32);
        req += a;
    }
    if (req.size() >= sizeof genbuf) return 'E';
    vxstrncpy(genbuf, req.c_str(), sizeof genbuf);
    cmarg = genbuf;
    return 'g';
}

// Least behaviour until ADD SEND-LIST is built: the send list is empty.
sendlist_node *filehead = nullptr;
sendlist_node *filenext = nullptr;

// Least behaviour until SEND and GET are built: nothing asked of the server.
int rprintf = 0, rmailf = 0;
char optbuf[256] = "";
// Least behaviour until REMOTE is built: its subcommand words.
const keyword_entry remcmd[] = {
    {"as", 21, KW_INVISIBLE | KW_ABBREV}, {"asg", 21, KW_INVISIBLE}, {"assign", 21, 0},
    {"cd", 1, 0},          {"cdup", 25, KW_INVISIBLE}, {"copy", 0, 0},
    {"cwd", 1, KW_INVISIBLE}, {"delete", 2, 0},     {"directory", 3, 0},
    {"e", 24, KW_INVISIBLE | KW_ABBREV}, {"erase", 2, KW_INVISIBLE}, {"exit", 24, 0},
    {"help", 4, 0},        {"host", 5, 0},         {"l", 7, KW_INVISIBLE | KW_ABBREV},
    {"lo", 7, KW_INVISIBLE | KW_ABBREV}, {"log", 7, KW_INVISIBLE | KW_ABBREV},
    {"login", 7, 0},       {"logout", 8, 0},       {"mkdir", 22, 0},
    {"print", 12, 0},      {"pwd", 19, 0},         {"query", 20, 0},
    {"rename", 13, 0},     {"rmdir", 23, 0},       {"set", 14, 0},
    {"space", 15, 0},      {"tolvex", 6, 0},       {"type", 17, 0},
    {"who", 18, 0},
};
const int nrmt = static_cast<int>(std::size(remcmd));
// Least behaviour until SET OPTIONS DIRECTORY is built: the defaults.
int dir_head = 0, dir_back = 1, dir_dots = -1;
// Least behaviour until LEARN, EDIT and BROWSE are built: no script file, nothing edited
// or browsed yet.
char *learnfile = nullptr;
char editfile[4097] = "";
char browsurl[4096] = "";
