// SET SEND and SET RECEIVE, and REMOTE SET RECEIVE: the packet parameters of each
// direction.  The packet lengths are fitted to the window so that every slot fits the
// packet buffer of its direction.
#include "commands/set/setcmd.h"

#include "core/console.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/placeholders.h"
#include "protocol/pktbuf.h"
#include "protocol/sinit.h"

#include <iterator>

namespace {

enum {
    SR_PKTLEN = 14, SR_TIMEOUT = 29,
};

const keyword_entry srtab[] = {
    {"backup", 116, 0},
    {"character-set-selection", 108, 0},
    {"control-prefix", 24, 0},
    {"double-character", 53, 0},
    {"end-of-packet", 5, 0},
    {"filter", 90, 0},
    {"i-packets", 993, 0},
    {"ignore-character", 88, 0},
    {"move-to", 117, 0},
    {"negotiation-string-max-length", 96, KW_INVISIBLE},
    {"packet-length", SR_PKTLEN, 0},
    {"pad-character", 19, 0},
    {"padding", 18, 0},
    {"pathnames", 71, 0},
    {"pause", 21, 0},
    {"permissions", 994, 0},
    {"quote", 24, KW_INVISIBLE},
    {"rename-to", 118, 0},
    {"start-of-packet", 17, 0},
    {"timeout", SR_TIMEOUT, 0},
};
const keyword_entry rsrtab[] = {{"packet-length", SR_PKTLEN, 0}, {"timeout", SR_TIMEOUT, 0}};

constexpr int MAXPKT = 9024;   // longest packet either direction can use

int packetlength(int cx, int remote) {
    int n = 0;
    int x = setnumfield("Maximum number of characters in a packet", "90", &n);
    int z = 0;
    if ((x = setnum(&z, n, x, cx == XYSEND ? MAXSP : maxrps)) < 0) return x;
    if (cx == XYRECEIVE && protocol != PROTO_K) {
        vxxprintf("?Sorry, this command does not apply to %s protocol.\n", ptab[protocol].name);
        vxxprintf("Use SET SEND PACKET-LENGTH for XYZMODEM\n");
        return -9;
    }
    if (z < 10) {
        vxxprintf("Sorry, 10 is the minimum\n");
        return -9;
    }
    // Messages of an adjusted length are for a user at the prompt.
    const bool tell = xcmdsrc == 0 && msgflg;
    if (cx == XYRECEIVE) {
        if (remote) return setrmreq(401, vxitoa(z));
        if (z > MAXPKT) z = MAXPKT;
        int fit = adjpkl(z, wslotr, bigrbsiz);
        if (fit != z && tell)
            vxxprintf(" Adjusting receive packet-length to %d for %d window slots\n", fit,
                      wslotr);
        z = fit;
        urpsiz = ptab[protocol].recv_pktlen = z;
        rpsiz = z > 94 ? 94 : z;
    } else {
        if (protocol == PROTO_K) {
            if (z > MAXPKT) z = MAXPKT;
            spsiz = z;
            int fit = adjpkl(z, wslotr, bigsbsiz);
            if (fit != z && tell)
                vxxprintf("Adjusting packet size to %d for %d window slots\n", fit, wslotr);
            z = fit;
        } else if ((protocol == PROTO_X || protocol == PROTO_XC) && z != 128 && z != 1024) {
            vxxprintf("Sorry, bad packet length for XMODEM.\n");
            vxxprintf("Please use 128 or 1024.\n");
            return -9;
        }
        spsizf = 1;
        spsizr = spmax = spsiz = z;
        ptab[protocol].send_forced = 1;
        ptab[protocol].send_pktlen = z;
    }
    if (pflag && protocol == PROTO_K && xcmdsrc == 0) {
        if (z > 200 && !reliable && msgflg && bctr == 1)
            vxxprintf("Remember to SET BLOCK 2 or 3 for long packets.\n");
        if (speed < 0) speed = ttgspd();
    }
    success = z;
    return z;
}

}  // namespace

int setsr(int cx, int remote) {
    int y;
    if (remote) {
        y = cmkey(rsrtab, static_cast<int>(std::size(rsrtab)), "", "", xxstring);
        if (y == -3) {
            vxxprintf("?Remote receive parameter required\n");
            return -9;
        }
    } else {
        y = cmkey(srtab, static_cast<int>(std::size(srtab)),
                  cx == XYSEND ? "Parameter for outbound packets" : "Parameter for inbound packets",
                  "", xxstring);
    }
    if (y < 0) return y;
    if (y == SR_PKTLEN) return packetlength(cx, remote);
    return setnotyet(cx, remote);
}
