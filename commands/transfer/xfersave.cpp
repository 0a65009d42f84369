// The save slots of the per-command transfer settings and `ftreset`.  The order of the
// restores matters: the path slots g_spath and g_rpath come after g_fnspath and
// g_fnrpath, so that a path switch given after /PROTOCOL wins over the protocol's row.
#include "commands/transfer/xfersave.h"

#include "charsets/csets.h"
#include "commands/transfer/transfer.h"
#include "core/console.h"
#include "protocol/fullscreen.h"
#include "protocol/xferdisp.h"
#include "protocol/proto.h"
#include "protocol/requests.h"
#include "protocol/xferfile.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"

#include <cstdlib>
#include <cstring>

int g_urpsiz = -1, g_spsizf = -1, g_spsiz = -1, g_spsizr = -1, g_spmax = -1, g_wslotr = -1;
int g_prefixing = -1, g_fnspath = -1, g_xfrxla = -1;
int g_patterns = -1, g_xfermode = -1, g_skipbup = -1, g_displa = -1;
int g_spath = -1, g_rpath = -1, g_matchdot = -1, g_usepipes = -1;
char *g_snd_move = nullptr, *g_snd_rename = nullptr, *g_rcv_move = nullptr,
     *g_rcv_rename = nullptr, *g_sfilter = nullptr, *g_rfilter = nullptr;

namespace {

// Puts a slot back into its setting and empties it.
void putback(int &slot, int &setting) {
    if (slot < 0) return;
    setting = slot;
    slot = -1;
}

void freetext(char *&p) {
    if (p) makestr(&p, nullptr);
}

// Copies a standing value back only when the command left another text in force: ftreset
// runs before every command, and a copy of an unchanged text would be most of its cost.
void restoretext(char *&p, const char *standing) {
    if (p == standing) return;
    if (p && standing && std::strcmp(p, standing) == 0) return;
    makestr(&p, standing);
}

}  // namespace

void ftreset() {
    restoretext(snd_move, g_snd_move);
    restoretext(rcv_move, g_rcv_move);
    restoretext(snd_rename, g_snd_rename);
    restoretext(rcv_rename, g_rcv_rename);

    omode = oopts = -1;
    rs_len = 0;
    kactive = 0;

    if (f_tmpdir) {
        zchdir(savdir);
        f_tmpdir = 0;
    }

    calibrate = 0;
    if (xreliable > -1) reliable = xreliable;
    urclear = 0;

    if (autopath) {
        fnrpath = 4;
        autopath = 0;
    }

    if (filefile) {
        zclose(ZMISCFILE);
        freetext(filefile);
    }

    putback(c_save, bctr);
    putback(ss_save, slostart);
    putback(tcs_save, tcharset);
    putback(fcs_save, fcharset);
    putback(g_xfrxla, xfrxla);
    setxlatype(tcharset, fcharset);

    if (g_pswd) {
        vxstrncpy(pwbuf, g_pswd, 256);
        // A password copy never outlives its use.
        volatile char *w = g_pswd;
        while (*w) *w++ = 0;
        std::free(g_pswd);
        g_pswd = nullptr;
    }
    putback(g_pflg, pwflg);
    putback(g_pcpt, pwcrypt);

    putback(g_binary, binary);
    putback(g_xfermode, xfermode);
    putback(g_patterns, patterns);
    putback(g_usepipes, usepipes);
    putback(g_matchdot, matchdot);
    putback(g_proto, protocol);
    putback(g_urpsiz, urpsiz);
    putback(g_spsizf, spsizf);
    putback(g_spsiz, spsiz);
    putback(g_spsizr, spsizr);
    putback(g_spmax, spmax);
    putback(g_wslotr, wslotr);
    putback(g_prefixing, prefixing);
    putback(g_fncact, fncact);
    putback(g_fncnv, fncnv);
    putback(g_fnspath, fnspath);
    putback(g_fnrpath, fnrpath);
    putback(g_skipbup, skipbup);

    recursive = 0;
    xfiletype = -1;
    nolinks = 2;

    putback(g_displa, fdispla);
    putback(g_spath, fnspath);
    putback(g_rpath, fnrpath);

    restoretext(sndfilter, g_sfilter);
    restoretext(rcvfilter, g_rfilter);

    rprintf = rmailf = 0;
    optbuf[0] = '\0';
    moving = 0;
    freetext(sndafter);
    freetext(sndbefore);
    freetext(sndnafter);
    freetext(sndnbefore);
    if (xlistset) initxlist();
    sndlarger = sndsmaller = -1;

    gtv = oldgtv = -1.0;
}
