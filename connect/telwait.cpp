// The start of Telnet on a new connection and the waits for answers: the
// three stages of opening requests, the wait loop that answers commands and
// holds the peer's data aside, and giving that data back to the line.
//
// Invariants:
// - Nothing the peer sends during a wait is lost or reordered: data bytes go
//   to tn_wait_buf (the wait ends when it is full) and tn_push puts them back
//   in front of whatever the line still holds.
// - Waits entered from handlers inside a wait nest at most MAXWAITDEPTH deep.
#include "connect/telnet.h"

#include <time.h>

#include <cstdio>
#include <string>

#include "connect/tcpconn.h"
#include "connect/netsec.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/outgather.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "interp/cmdloop.h"

char tn_wait_buf[TN_WAITBUF];
int tn_wait_idx = 0;
int tn_wait_tmo = 120;
int nflag = 0;
int tn_hint_secs = 30, tn_tmo_secs = 120;

namespace {

constexpr int MAXWAITDEPTH = 4;
int wait_depth = 0;

bool wanted(int mode) { return mode == TN_NG_RQ || mode == TN_NG_MU; }

// To offer: WILL when the option is off here and its mode asks for it.
int offer(int opt, int &sent) {
    const telopt_state &t = telopt_rec(opt);
    if (t.me || !wanted(t.me_mode)) return 0;
    int x = tn_req(opt, 0, 1);
    if (x > 0) sent++;
    return x < 0 ? -1 : 0;
}

// To ask: DO when the option is off at the peer and its mode asks for it.
int ask(int opt, int &sent) {
    const telopt_state &t = telopt_rec(opt);
    if (t.u || !wanted(t.u_mode)) return 0;
    int x = tn_req(opt, 1, 1);
    if (x > 0) sent++;
    return x < 0 ? -1 : 0;
}

void hold(int c) {
    if (tn_wait_idx < TN_WAITBUF) tn_wait_buf[tn_wait_idx++] = static_cast<char>(c);
}

// A data byte 255 held for later: the held bytes go back into the line, whose readers
// take Telnet commands out of it again, so it is held as the peer sent it, doubled.
void hold255() {
    if (tn_wait_idx + 1 >= TN_WAITBUF) return;
    hold(TN_IAC);
    hold(TN_IAC);
}

void screen_trace(const char *text) {
    if (tn_deb || debses) tn_debug(text);
}

void hint() {
    vxxprintf("\r\n");
    vxxprintf("*************************\r\n");
    vxxprintf("The Telnet %s is not sending required responses.\r\n\r\n", sstelnet ? "client" : "server");
    tn_outst(1);
    vxxprintf("\nYou can continue to wait or you can cancel with Ctrl-C.\r\n");
    vxxprintf("In case the Telnet server never responds as required,\r\n");
    vxxprintf("you can try connecting to this host with TELNET /NOWAIT.\r\n");
    vxxprintf("Use SET HINTS OFF to suppress further hints.\r\n");
    vxxprintf("*************************\r\n");
}

// A wait's stage: the requests already sent, then their wait.
int stage_wait(int sent, const char *what) {
    if (!sent) return 0;
    if (tn_wait(what) < 0) {
        tn_push();
        return -1;
    }
    return 0;
}

}  // namespace

long long tn_clock() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

int tn_ini() {
    if (ttnet != 1 || tn_init) return 0;
    tn_reset();
    tn_begun = 0;
    switch (ttnproto) {
    case NP_NONE:
    case NP_SSL:
    case NP_TLS:
        // Passive: Telnet starts when the peer sends its first command.  Until
        // then the connection stays what it is, so that a peer that never
        // speaks Telnet gets its bytes 255 through untouched.
        oldplex = duplex;
        duplex = 1;
        tn_wait("tn_ini passive start");
        tn_push();
        return 0;
    case NP_RAW_SOCKET:
        return 0;
    case NP_TOLVEX:
    case NP_SSL_TELNET:
    case NP_TLS_TELNET:
        ttnproto = NP_TELNET;
        break;
    default:
        if (np_rlogin(ttnproto) || ttnproto == NP_K5USER2USER) {
            tn_init = 1;
            return 0;
        }
        break;
    }
    int x = tn_start();
    tn_init = 1;
    // With the answers in (a server always waits for them), what REQUIRED asked for must
    // be running; a connection without it ends here, before anyone logs in over it.
    if (x >= 0 && ttyfd >= 0 && (tn_wait_flg || sstelnet)) {
        int opt = tn_required_unmet();
        if (opt >= 0) {
            vxxprintf("?%s required but not negotiated\n", opt == TELOPT_ENCRYPTION ? "Encryption"
                                                          : opt == TELOPT_START_TLS ? "Start-TLS"
                                                                                    : "Authentication");
            return tn_close();
        }
    }
    return x;
}

int tn_start() {
    if (tn_init && tn_begun) return 0;
    tn_begun = 1;
    // Requests and answers leave together, in as few segments as the peer's pace
    // allows: written one by one, all but the first would wait for its delayed
    // acknowledgement.
    gather_output gather;
    if (tn_duplex) {
        oldplex = duplex;
        duplex = 1;
    }
    int sent = 0;
    auto both = [&](int opt) { return offer(opt, sent) < 0 || ask(opt, sent) < 0 ? -1 : 0; };
    if (both(TELOPT_START_TLS) < 0) return -1;
    if (tn_init) return 0;
    if (both(TELOPT_AUTHENTICATION) < 0) return -1;
    const telopt_state &a = telopt_states[TELOPT_AUTHENTICATION];
    if (a.me_mode == TN_NG_RF && a.u_mode == TN_NG_RF) {
        // A REQUIRED side stays so: encryption then cannot start, and the connection ends.
        telopt_state &e = telopt_states[TELOPT_ENCRYPTION];
        if (e.me_mode != TN_NG_MU) e.me_mode = TN_NG_RF;
        if (e.u_mode != TN_NG_MU) e.u_mode = TN_NG_RF;
    }
    if (!sstelnet) {
        if (tt_rows < 0 || tt_cols < 0) ttgwsiz();
        if (tt_rows > 0 && tt_cols > 0 && offer(TELOPT_NAWS, sent) < 0) return -1;
    } else if (ask(TELOPT_NAWS, sent) < 0) {
        return -1;
    }
    if (both(TELOPT_SGA) < 0) return -1;
    if (!tn_duplex && ask(TELOPT_ECHO, sent) < 0) return -1;
    if (offer(TELOPT_ECHO, sent) < 0) return -1;
    if (both(TELOPT_TTYPE) < 0 || both(TELOPT_BINARY) < 0) return -1;
    if (tn_loc && offer(TELOPT_SNDLOC, sent) < 0) return -1;
    // FORWARD-X is performed by the server: the client asks for it.
    if (ask(TELOPT_FORWARD_X, sent) < 0) return -1;
    if (offer(TELOPT_XDISPLOC, sent) < 0) return -1;
    if (both(TELOPT_NEWENVIRON) < 0) return -1;
    for (int rec = 0; rec < TELOPT_UNKNOWN; rec++) {
        int opt = telopt_number(rec);
        switch (opt) {
        case TELOPT_BINARY: case TELOPT_ECHO: case TELOPT_SGA: case TELOPT_SNDLOC: case TELOPT_TTYPE:
        case TELOPT_NAWS: case TELOPT_XDISPLOC: case TELOPT_AUTHENTICATION: case TELOPT_ENCRYPTION:
        case TELOPT_NEWENVIRON: case TELOPT_START_TLS: case TELOPT_TOLVEX: case TELOPT_FORWARD_X:
            continue;
        default:
            if (both(opt) < 0) return -1;
        }
    }
    if (stage_wait(sent, "pre-encrypt") < 0) return -1;
    if (tn_init) return 0;
    sent = 0;
    if (both(TELOPT_ENCRYPTION) < 0) return -1;
    if (stage_wait(sent, "post-encrypt") < 0) return -1;
    tn_sdsb();
    if (tn_init) return 0;
    sent = 0;
    if (ask(TELOPT_TOLVEX, sent) < 0 || offer(TELOPT_TOLVEX, sent) < 0) return -1;
    if (stage_wait(sent, "end of telnet negotiations") < 0) return -1;
    tn_sdsb();
    tn_push();
    return 0;
}

namespace {
int waituntil(const char *what, long long since, long long limit_ms, bool close_on_timeout);
}  // namespace

int tn_wait(const char *what) { return tn_waitfrom(what, tn_clock()); }

int tn_waitfrom(const char *what, long long since) {
    tn_wait_tmo = tn_tmo_secs;
    return waituntil(what, since, tn_wait_tmo * 1000LL, true);
}

int tn_waitbrief(const char *what, int ms) { return waituntil(what, tn_clock(), ms, false); }

namespace {

int waituntil(const char *what, long long since, long long limit_ms, bool close_on_timeout) {
    dodebug(DEB_TEXT, "tn_wait waiting for", what);
    if (!tn_outst(0) && !tn_wait_flg) return 1;
    if (wait_depth >= MAXWAITDEPTH) {
        dodebug(DEB_NUM, "tn_wait nested too deep", nullptr, wait_depth);
        return 0;
    }
    struct depth {
        depth() { wait_depth++; }
        ~depth() { wait_depth--; }
    } guard;
    gather_output gather;
    screen_trace("<wait for outstanding negotiations>");
    const long long mine = tn_clock();
    bool hinted = false;
    // A brief wait is no negotiation the user waits for: it shows no dots.
    const bool dots = !sstelnet && !quiet && close_on_timeout;
    for (;;) {
        if (tn_wait_idx >= TN_WAITBUF) break;
        int c = ttinc(1);
        if (c == -1) {
            if (intr_pending()) return -1;
            // The dots show a wait for answers; a look for a peer's first command has none.
            if (dots && nflag >= 0 && tn_outst(0)) {
                if (nflag == 0) vxxprintf(" Negotiations.");
                vxxprintf(".");
                nflag++;
                std::fflush(stdout);
            }
        } else if (c < 0) {
            vxxprintf("\r\n?Connection closed by peer.\r\n");
            screen_trace("<connection closed by peer>");
            return -1;
        } else if (c == TN_IAC) {
            int x = tn_doop(c, inserver ? vxxech : duplex, ttinc);
            if (x == 1 || x == 2) {
                duplex = x == 1;
                if (inserver) vxxech = x == 1;
            } else if (x == 3) {
                hold255();
            } else if (x == -2) {
                vxxprintf("?Connection closed by peer.\n");
                screen_trace("<Connection closed by peer>");
                return -2;
            } else if (x == -1) {
                vxxprintf("?Telnet Option negotiation error.\n");
                screen_trace("<Telnet Option negotiation error>");
                return -1;
            } else if (x < 0) {
                screen_trace("<Unknown connection error>");
                return x;
            }
        } else {
            hold(c);
        }
        if (tn_outst(0)) {
            const long long now = tn_clock();
            if (now - since > limit_ms) {
                if (!close_on_timeout) return -1;
                if (!sstelnet) {
                    vxxprintf("\r\n?Telnet Protocol Timeout - connection closed\r\n");
                    screen_trace("<telnet protocol timeout - connection closed>");
                    tn_outst(1);
                }
                ttclos(0);
                whyclosed = 2;
                return -1;
            }
            if (!hinted && now - mine > tn_hint_secs * 1000LL && hints && !inserver) {
                hint();
                hinted = true;
            }
        }
        int carr = ttcarr;
        ttcarr = 0;
        int n = ttchk();
        ttcarr = carr;
        if (tn_wait_idx >= TN_WAITBUF || !tn_outst(0) || n < 0) break;
    }
    if (tn_wait_idx >= TN_WAITBUF) {
        screen_trace("<Telnet Wait Buffer filled>");
    } else {
        if (nflag > 0 && dots) {
            vxxprintf(" (OK)\n");
            nflag = -1;
        }
        screen_trace("<no outstanding negotiations>");
    }
    return 0;
}

}  // namespace

int tn_outst(int verbose) {
    int found = 0;
    auto item = [&](const char *fmt, int opt) {
        found = 1;
        if (verbose) vxxprintf(fmt, telopt_name(opt));
    };
    if (tn_wait_flg) {
        for (int rec = 0; rec < TELOPT_UNKNOWN; rec++) {
            const telopt_state &t = telopt_states[rec];
            const int opt = telopt_number(rec);
            if (t.unanswered_will) item("?Telnet waiting for response to WILL %s\r\n", opt);
            if (t.unanswered_do) item("?Telnet waiting for response to DO %s\r\n", opt);
            if (t.unanswered_wont) item("?Telnet waiting for response to WONT %s\r\n", opt);
            if (t.unanswered_dont) item("?Telnet waiting for response to DONT %s\r\n", opt);
            if (t.unanswered_sb) item("?Telnet waiting for response to SB %s\r\n", opt);
            if (found && !verbose) return 1;
        }
        const telopt_state &a = telopt_states[TELOPT_AUTHENTICATION];
        if (netsecops.auth_in_progress()) {
            if (a.me) item("?Telnet waiting for WILL %s subnegotiation\r\n", TELOPT_AUTHENTICATION);
            else if (a.u) item("?Telnet waiting for DO %s subnegotiation\r\n", TELOPT_AUTHENTICATION);
        }
        if (found) return 1;
        const telopt_state &e = telopt_states[TELOPT_ENCRYPTION];
        if (e.me && (ttstream.encrypting() != 0) == (e.stop != 0))
            item("?Telnet waiting for WILL %s subnegotiation\r\n", TELOPT_ENCRYPTION);
        if (e.u && (ttstream.decrypting() != 0) == (e.stop != 0))
            item("?Telnet waiting for DO %s subnegotiation\r\n", TELOPT_ENCRYPTION);
        if (found) return 1;
    }
    const telopt_state &z = telopt_states[TELOPT_TOLVEX];
    if (z.u && (z.me_ztv_req_start || z.me_ztv_req_stop || !z.sop))
        item("?Telnet waiting for SB %s negotiation\r\n", TELOPT_TOLVEX);
    if (found) return 1;
    const telopt_state &c = telopt_states[TELOPT_COMPORT];
    if (c.me) {
        if (c.wait_for_sb) item("?Telnet waiting for SB %s negotiation\r\n", TELOPT_COMPORT);
        if (c.wait_for_ms) item("?Telnet waiting for SB %s MODEM_STATUS negotiation\r\n", TELOPT_COMPORT);
    }
    return found;
}

int tn_push() {
    if (tn_wait_idx > 0) {
        dohexdump("tn_push", tn_wait_buf, tn_wait_idx);
        // The held bytes go in front of everything the line still holds: the
        // hold-back ring is read first, so what it has must follow them.
        std::string data(tn_wait_buf, static_cast<size_t>(tn_wait_idx));
        tn_wait_idx = 0;
        if (le_inbuf() > 0 || ttpushback(data.data(), static_cast<int>(data.size())) < 0) {
            char ch;
            while (le_getchar(&ch) > 0) data += ch;
            int ring = static_cast<int>(data.size()) < LE_RING - 1 ? static_cast<int>(data.size()) : LE_RING - 1;
            int rest = static_cast<int>(data.size()) - ring;
            if (rest > 0) {
                int room = TTRDSIZ - my_count;
                if (room > TTBUFSIZ) room = TTBUFSIZ;
                int n = rest < room ? rest : room;
                if (n > 0) ttpushback(data.data() + ring, n);
                if (n < rest) dodebug(DEB_NUM, "tn_push no room for", nullptr, rest - n);
            }
            le_puts(data.data(), ring);
        }
    }
    tn_wait_tmo = tn_tmo_secs;
    return 1;
}

int tn_flui() {
    while (tn_wait_idx < TN_WAITBUF && ttchk() > 0) {
        int c = ttinc(1);
        if (c < 0) break;
        if (c != TN_IAC) {
            hold(c);
            continue;
        }
        int x = tn_doop(c, inserver ? vxxech : duplex, ttinc);
        if (x == 1 || x == 2) duplex = x == 1;
        else if (x == 3) hold255();
        else if (x < 0) break;
    }
    return 1;
}
