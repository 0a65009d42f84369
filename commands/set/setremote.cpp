// REMOTE SET: the parameters a server can be asked to change, and the generic 'S' request
// that carries one of them (a parameter number and the value as text).  The handlers of
// the local SET parse and check the fields; with the remote flag they call setrmreq
// instead of storing, and whatever the local SET would refuse is never sent.
#include "commands/set/setcmd.h"

#include "commands/transfer/transfer.h"
#include "interp/evaluate.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/fields.h"

#include <cstdio>
#include <iterator>

const keyword_entry rmstab[] = {
    {"attributes", XYATTRIBUTES, 0},
    {"block-check", XYBLOCK, 0},
    {"file", XYFILE, 0},
    {"incomplete", XYINCOMPLETE, KW_INVISIBLE},
    {"match", XYMATCH, 0},
    {"receive", XYRECEIVE, 0},
    {"retry", XYRETRY, 0},
    {"server", XYSERVER, 0},
    {"transfer", XYTRANSFER, 0},
    {"window", XYWINDOW, 0},
    {"xfer", XYTRANSFER, KW_INVISIBLE},
};
const int nrms = static_cast<int>(std::size(rmstab));

int dormtset() {
    int x = cmkey(rmstab, nrms, "", "", xxstring);
    if (x == -3) {
        vxxprintf("?Parameter name required\n");
        return -9;
    }
    if (x < 0) return x;
    return doprm(x, 1);
}

int setrmreq(int number, const char *value) {
    char num[12];
    std::snprintf(num, sizeof num, "%d", number);
    sstate = static_cast<char>(setgen('S', num, value ? value : "", ""));
    return sstate;
}
