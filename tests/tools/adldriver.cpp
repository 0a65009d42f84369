// Feeds what arrives on a line to the start-packet detectors one byte at a time, as the
// CONNECT session does, and starts the transfer they report: a Send-Init starts a
// receive, an Init-Info a server for one transaction (asking first, in local mode, as
// autodownload does), the start of a ZMODEM header the protocol table's receive command
// on the line.
//
//   adldriver LINE SPEED [SECONDS]
//
// Exit status: 0 the transfer ran and succeeded, 1 it failed or was refused, 2 nothing
// started within SECONDS (default 30).
#include <cstdlib>
#include <ctime>

#include "charsets/csets.h"
#include "core/console.h"
#include "core/exit.h"
#include "core/ftype.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/tables.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "protocol/autodl.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    xargc = xargs = 1;
    xargv = argv;
    xarg0 = argv[0];
    cmdini();
    makever();
    if (sysinit() < 0) return 2;
    initflg = 1;
    initflow();
    initxlist();
    for (int p : {PROTO_X, PROTO_XC, PROTO_Y, PROTO_G, PROTO_Z, PROTO_K}) {
        const char *const *c = ptab_commands[p];
        initproto(p, c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
    }
    initpat();
    initcsets();
    if (getiobs() < 0 || inibufs(290000, 290000) < 0) return 2;
    setprefix(prefixing);

    vxstrncpy(ttname, argv[1], sizeof ttname);
    speed = std::atol(argv[2]);
    local = 1;
    mdmtyp = 0;
    if (ttopen(ttname, &local, mdmtyp, 0) < 0 || ttvt(speed, flow) < 0) return 2;
    int seconds = argc > 3 ? std::atoi(argv[3]) : 30;
    std::time_t end = std::time(nullptr) + seconds;
    what = 16;   // in CONNECT
    ksbuf[0] = '\0';
    while (std::time(nullptr) < end) {
        int c = ttinc(1);
        if (c < 0) continue;
        if (zstart(c) == 6) {
            protocol = PROTO_Z;
            sstate = 'v';
            break;
        }
        int k = kstart(c);
        if (k == 1) {
            justone = 0;
            sstate = 'v';
            break;
        }
        if (k == -1) {
            if (!adlserverok()) doexit(1, -1);
            justone = 1;
            sstate = 'x';
            break;
        }
    }
    if (!sstate) doexit(2, -1);
    what = 0;
    proto();
    doexit(success ? 0 : 1, -1);
}
