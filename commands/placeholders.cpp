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
// Least behaviour until SHOW ARRAYS is built: refused like a command not built yet.
int showarray() { return notyet(XXARRAY); }

// ---- Least behaviour until SET's per-command settings restoration is built -------------
#include "commands/transfer/transfer.h"
#include "core/placeholders.h"
#include "core/tables.h"
#include "core/zname.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/statemachine.h"
#include "protocol/xferfile.h"
#include <cstdlib>

int g_urpsiz = -1, g_spsizf = -1, g_spsiz = -1, g_spsizr = -1, g_spmax = -1, g_wslotr = -1;
int g_prefixing = -1, g_fncact = -1, g_fncnv = -1, g_fnspath = -1, g_xfrxla = -1;
int g_binary = -1, g_patterns = -1, g_xfermode = -1, g_skipbup = -1, g_displa = -1;
int g_spath = -1, g_rpath = -1, g_usepipes = -1, g_matchdot = -1;
char *g_snd_move = nullptr, *g_snd_rename = nullptr, *g_rcv_move = nullptr;
char *g_rcv_rename = nullptr, *g_sfilter = nullptr, *g_rfilter = nullptr;

namespace {
void putback(int &setting, int &slot) {
    if (slot < 0) return;
    setting = slot;
    slot = -1;
}
}  // namespace

void ftreset() {
    makestr(&snd_move, g_snd_move);
    makestr(&rcv_move, g_rcv_move);
    makestr(&snd_rename, g_snd_rename);
    makestr(&rcv_rename, g_rcv_rename);
    omode = oopts = -1;
    rs_len = 0;
    kactive = 0;
    if (f_tmpdir) {
        zchdir(savdir);
        f_tmpdir = 0;
    }
    calibrate = 0;
    if (filefile) {
        zclose(ZMISCFILE);
        makestr(&filefile, nullptr);
    }
    putback(xfrxla, g_xfrxla);
    int *pairs[][2] = {
        {&binary, &g_binary},     {&xfermode, &g_xfermode}, {&patterns, &g_patterns},
        {&usepipes, &g_usepipes}, {&matchdot, &g_matchdot}, {&urpsiz, &g_urpsiz},
        {&spsizf, &g_spsizf},     {&spsiz, &g_spsiz},       {&spsizr, &g_spsizr},
        {&spmax, &g_spmax},       {&wslotr, &g_wslotr},     {&fncact, &g_fncact},
        {&fncnv, &g_fncnv},       {&fnspath, &g_fnspath},   {&fnrpath, &g_fnrpath},
        {&skipbup, &g_skipbup},
    };
    for (auto &p : pairs) putback(*p[0], *p[1]);
    if (g_proto >= 0) {
        protocol = g_proto;
        g_proto = -1;
    }
    if (g_prefixing >= 0) {
        setprefix(g_prefixing);
        g_prefixing = -1;
    }
    recursive = 0;
    xfiletype = -1;
    nolinks = 2;
    putback(fdispla, g_displa);
    putback(fnspath, g_spath);
    putback(fnrpath, g_rpath);
    makestr(&sndfilter, g_sfilter);
    makestr(&rcvfilter, g_rfilter);
    rprintf = rmailf = 0;
    optbuf[0] = '\0';
    moving = 0;
    for (char **d : {&sndafter, &sndbefore, &sndnafter, &sndnbefore}) makestr(d, nullptr);
    for (int i = 0; i < NSNDEXCEPT; i++) {
        makestr(&sndexcept[i], nullptr);
        makestr(&rcvexcept[i], nullptr);
    }
    sndlarger = sndsmaller = -1;
}

int doprm(int, int) { return notyet(XXSET); }
// Least behaviour until SET DEBUG is built: session debugging off.
int debses = 0;
// Least behaviour until SET OPTIONS DIRECTORY is built: the defaults.
int dir_head = 0, dir_back = 1, dir_dots = -1;
