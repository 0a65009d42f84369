// Placeholders for parts of the command set nobody is building yet.
#include "commands/placeholders.h"

// Least behaviour until SET LOCUS is built: no automatic switching.
int autolocus = 0;
// Least behaviour until SET LOCUS is built: there is only the local locus.
void setlocus(int, int) {}
// Least behaviour until the transfer-mode keywords are built: the three mode names.
const char *gfmode(int mode, int upper) {
    switch (mode) {
    case 0: return upper ? "TEXT" : "text";
    case 1: return upper ? "BINARY" : "binary";
    case 6: return upper ? "TENEX" : "tenex";
    default: return "";
    }
}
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
// Least behaviour until SET LOCUS is built: file commands act locally.
int locus = 1;
// Least behaviour until SET SEXPRESSION is built: echo at the prompt only.
int sexpecho = 2;
// Least behaviour until the line settings are built: leaving is always all right.
int hupok(int) { return 1; }
// Least behaviour until REMOTE requests are built: refused.
int dormt(int rcode) { return notyet(rcode); }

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

// Least behaviour until SHOW ARRAYS is built: refused like a command not built yet.
int showarray() { return notyet(XXARRAY); }

// Least behaviour until SET TELNET and SET SSH are built: the defaults.
int cx_type = 0;
char *sshcmd = nullptr;

// Least behaviour until the transfer commands are built: only the login password a
// connection command changed for one connection is put back.
void ftreset() {
    if (g_pswd) {
        vxstrncpy(pwbuf, g_pswd, sizeof pwbuf);
        makestr(&g_pswd, nullptr);
    }
    if (g_pflg >= 0) pwflg = g_pflg;
    if (g_pcpt >= 0) pwcrypt = g_pcpt;
    g_pflg = g_pcpt = -1;
}
