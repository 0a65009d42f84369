// The Telnet negotiations that surround a transfer: binary mode turned on for it and off
// again, and our transfer server announced to the peer while it runs.  Only the
// directions this transaction turned on are turned off afterwards.
#include "connect/telnet.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/translog.h"
#include "protocol/proto.h"

namespace {

bool bin_me = false, bin_u = false;

bool binary_wanted(int mode) { return mode != TN_NG_RF; }

}  // namespace

void tn_xferstart() {
    bin_me = bin_u = false;
    // The service daemon's client steers its server through command autodownload; a
    // listener's caller learns of this side's server only from option 47, so the
    // announcements below are made on an accepted connection too.
    if (inserver) return;
    telopt_state &b = telopt_states[TELOPT_BINARY];
    if (tn_b_xfer && !sstelnet) {
        if (!b.u && binary_wanted(b.u_mode) && tn_sopt(TN_DO, TELOPT_BINARY) > 0) {
            b.unanswered_do = 1;
            bin_u = true;
        }
        if (!b.me && binary_wanted(b.me_mode) && tn_sopt(TN_WILL, TELOPT_BINARY) > 0) {
            b.unanswered_will = 1;
            bin_me = true;
        }
        if (bin_me || bin_u) tn_wait("proto set binary mode");
    }
    telopt_state &z = telopt_states[TELOPT_TOLVEX];
    if (protocol != PROTO_K) {
        if (z.u_start) ztv_wait(3, 0);
        if (z.me_start) {
            tn_sztv(ZTV_STOP);
            z.me_start = 0;
        }
    } else if (sstate == 'x' || sstate == 'v') {
        if (!inserver && z.u_start) ztv_wait(3, 0);
        if (z.me) {
            tn_sztv(ZTV_START);
            z.me_start = 1;
        }
    } else {
        if (z.me_start) {
            tn_sztv(ZTV_STOP);
            z.me_start = 0;
        }
        if (z.u && !z.u_start && !ztv_wait(2, 0) && sstate != 's') {
            const char *m = "A Tolvex Server is not available";
            vxxprintf(local ? "%s\r\n" : "%s\n", m);
            dotlog(DEB_TEXT, "ZTV client/server failure", m, 0);
            success = 0;
            sstate = 0;
        }
    }
}

void tn_xferend() {
    telopt_state &z = telopt_states[TELOPT_TOLVEX];
    if (z.me_start) {
        tn_sztv(ZTV_STOP);
        z.me_start = 0;
    }
    telopt_state &b = telopt_states[TELOPT_BINARY];
    bool waiting = false;
    if (bin_me && tn_sopt(TN_WONT, TELOPT_BINARY) > 0) b.unanswered_wont = waiting = 1;
    if (bin_u && tn_sopt(TN_DONT, TELOPT_BINARY) > 0) b.unanswered_dont = waiting = 1;
    if (waiting) tn_wait("proto reset binary mode");
    bin_me = bin_u = false;
}
