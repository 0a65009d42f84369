// Telnet option 47: each side tells the other whether its file-transfer
// server runs and which start-of-packet character it sends, and asks the
// other to start or stop its server.
//
// Invariant: a received start-of-packet character is used only when it is one
// SET RECEIVE START-OF-PACKET would accept (0 to 126).
#include "connect/telnet.h"

#include <cstdio>

#include "protocol/autodl.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "interp/lexer.h"

namespace {

const char *const ztvnames[10] = {"START", "STOP", "REQ-START", "REQ-STOP", "SOP",
                                   "UNKNOWN", "UNKNOWN", "UNKNOWN", "RESP-START", "RESP-STOP"};
constexpr int MAXSOP = 126;

// Our server could take packets right away without being started.
bool can_receive() {
    if (!local) return false;
    if (what == 16) return autodl != 0;
    return inautodl || sstate == 'x' || sstate == 'v';
}

}  // namespace

int tn_sztv(int code) {
    if (!tn_isline()) return 0;
    if (code < 0 || code > 9) return -1;
    if (telopt_states[TELOPT_START_TLS].me_follows) return 0;
    telopt_state &z = telopt_states[TELOPT_TOLVEX];
    switch (code) {
    case ZTV_START: case ZTV_RESP_START: z.me_start = 1; break;
    case ZTV_STOP: case ZTV_RESP_STOP: z.me_start = 0; break;
    case ZTV_REQ_START: z.me_ztv_req_start = 1; break;
    case ZTV_REQ_STOP: z.me_ztv_req_stop = 1; break;
    default: break;
    }
    char buf[7] = {static_cast<char>(TN_IAC), static_cast<char>(TN_SB), static_cast<char>(TELOPT_TOLVEX),
                   static_cast<char>(code)};
    int n;
    char line[64];
    if (code == ZTV_SOP) {
        buf[4] = mystch;
        buf[5] = static_cast<char>(TN_IAC);
        buf[6] = static_cast<char>(TN_SE);
        n = 7;
        if (tn_tracing()) {
            std::snprintf(line, sizeof line, "TELNET SENT SB TOLVEX SOP %02X IAC SE",
                          static_cast<unsigned char>(mystch));
            tn_trace(line, TELOPT_TOLVEX);
        }
    } else {
        buf[4] = static_cast<char>(TN_IAC);
        buf[5] = static_cast<char>(TN_SE);
        n = 6;
        if (tn_tracing()) {
            std::snprintf(line, sizeof line, "TELNET SENT SB tolvex %s IAC SE", ztvnames[code]);
            tn_trace(line, TELOPT_TOLVEX);
        }
    }
    return ttol(buf, n) == n ? 1 : -1;
}

int ztv_tn_sb(const unsigned char *data, int len) {
    if (!data || len < 1) return 0;
    telopt_state &z = telopt_states[TELOPT_TOLVEX];
    switch (data[0]) {
    case ZTV_START: z.u_start = 1; return 4;
    case ZTV_STOP: z.u_start = 0; return 4;
    case ZTV_REQ_START:
        if (inserver) {
            cmdadl = 1;
            tn_sztv(ZTV_RESP_START);
        } else {
            tn_sztv(z.me_start || can_receive() ? ZTV_RESP_START : ZTV_RESP_STOP);
        }
        return 4;
    case ZTV_REQ_STOP:
        if (inserver || (!local && cmdadl)) {
            cmdadl = 0;
            tn_sztv(ZTV_RESP_STOP);
        } else {
            // A server that may not be finished keeps running.
            tn_sztv(server && !en_fin ? ZTV_RESP_START : ZTV_RESP_STOP);
        }
        return 4;
    case ZTV_SOP:
        if (len < 2 || data[1] > MAXSOP) {
            dodebug(DEB_NUM, "ztv_tn_sb SOP ignored", nullptr, len < 2 ? -1 : data[1]);
            return 0;
        }
        z.sop = 1;
        stchr = static_cast<char>(data[1]);
        return 4;
    case ZTV_RESP_START:
    case ZTV_RESP_STOP:
        z.u_start = data[0] == ZTV_RESP_START;
        if (z.me_ztv_req_start) z.me_ztv_req_start = 0;
        else z.me_ztv_req_stop = 0;
        return 4;
    default:
        return 0;
    }
}

int ztv_wait(int request, int discard) {
    if (!telopt_states[TELOPT_TOLVEX].u) return 1;
    if (request != ZTV_REQ_START && request != ZTV_REQ_STOP) return 1;
    tn_sztv(request);
    const int saved = tn_wait_flg;
    tn_wait_flg = 1;
    const char *label = request == ZTV_REQ_START ? "ztv_wait() me_ztv_req_start" : "ztv_wait() me_ztv_req_stop";
    const long long since = tn_clock();
    if (discard) {
        // Data that comes meanwhile is thrown away; the repeats share one deadline.
        tn_wait_idx = 0;
        while (tn_waitfrom(label, since) == 0 && tn_wait_idx >= TN_WAITBUF && tn_outst(0)) tn_wait_idx = 0;
        tn_wait_idx = 0;
    } else {
        int x = tn_waitfrom(label, since);
        bool full = tn_wait_idx >= TN_WAITBUF;
        tn_push();
        if (x == 0 && full) {
            // The hold buffer filled up before the answer came.
            tn_wait_flg = saved;
            return 1;
        }
    }
    tn_wait_flg = saved;
    const telopt_state &z = telopt_states[TELOPT_TOLVEX];
    return request == ZTV_REQ_START ? z.u_start : !z.u_start;
}
