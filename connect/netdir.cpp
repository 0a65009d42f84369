// Network directories (lunet and its tables) and closing the connection
// (clsconnx, clskconnx).
//
// Invariant: the result arrays hold heap strings at indexes below nhcount
// and NULL above; ndreset frees exactly those.  Directory files are opened
// and closed within one lookup.
#include "connect/netdir.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "core/zfile.h"
#include "connect/cxopen.h"
#include "connect/telnet.h"
#include "connect/dial.h"
#include "core/keywords.h"
#include "connect/tcpconn.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "interp/cmdfiles.h"
#include "interp/macros.h"
#include "interp/queries.h"

// Looks names up in the directory files and tears down the current connection. getnetenv fills
// netdir, then lunet scans those files and leaves its matches in the parallel arrays nh_p, nh_p2
// and nh_px, where one index stands for one entry. A lookup begins with ndreset, so callers must
// copy what they want to keep before the next one. clsconnx offers the close to the registered FTP
// hooks first, may ask through hupok, then hangs up, closes the line and puts the line globals
// back to their defaults.
char *netdir[NETDIRMAX] = {};
int nnetdir = 0;
int nhcount = 0;
char *nh_p[NHMAX] = {};
char *nh_p2[NHMAX] = {};
char *nh_px[4][NHMAX] = {};
char *n_name = nullptr;
int ndinited = 0;

namespace {

constexpr int DIRLINE = 1024;   // a directory line, terminator included

// Lets a unique_ptr close the directory file on early returns and breaks as well as at end of
// file.
struct file_close {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// One past the highest entry ever kept: the arrays beyond it were never written, so
// clearing them would only bring in untouched memory.
int nhhigh = 0;

// Keeps one entry at nhcount; false when memory ran out.
bool keep(char **w) {
    int i = nhcount;
    // Raised before anything is stored, so nhhigh covers the slot even when a copy fails. It never
    // goes down; ndreset lowers nhcount only.
    if (i + 1 > nhhigh) nhhigh = i + 1;
    nh_p[i] = strdup(w[3]);
    nh_p2[i] = strdup(w[2]);
    bool ok = nh_p[i] && nh_p2[i];
    for (int k = 0; k < 4; k++) {
        nh_px[k][i] = w[4 + k] ? strdup(w[4 + k]) : nullptr;
        if (w[4 + k] && !nh_px[k][i]) ok = false;
    }
    // Counted even when a copy failed: ndreset frees the indexes below nhcount, which is how lunet
    // releases a half-filled entry.
    nhcount++;
    return ok;
}

bool is_address(const char *name) {
    if (std::isdigit(static_cast<unsigned char>(*name)) || *name == '*' || *name == '.' ||
        *name == '[')
        return true;
    // An IPv6 literal may begin with a hex letter, which the first-character test misses, so the
    // host part is split off and tested by itself.
    std::string host, rest;
    bool br;
    netsplit_host(name, host, rest, br);
    return is_ipv6_literal(host);
}

}  // namespace

void ndinit() {
    if (ndinited) return;
    for (auto &d : netdir) d = nullptr;
    nnetdir = 0;
    for (int i = 0; i < nhhigh; i++) {
        nh_p[i] = nh_p2[i] = nullptr;
        for (auto &x : nh_px) x[i] = nullptr;
    }
    nhcount = 0;
    ndinited = 1;
}

void getnetenv() {
    const char *env = std::getenv("T_NET_DIRECTORY");
    if (!env || !*env) return;
    // Split in a copy, because the string from getenv belongs to the environment and must stay
    // unaltered.
    std::string copy = env;
    char *words[NETDIRMAX + 1] = {};
    int n = xwords(copy.data(), NETDIRMAX, words, 0);
    int k = 0;
    for (int i = 1; i <= n && i <= NETDIRMAX; i++) {
        // Words count from 1 and empty ones are passed over, so k can lag behind i: with words 1
        // and 3 filled and 2 empty, they land in netdir[0] and netdir[1].
        if (!words[i] || !*words[i]) continue;
        makestr(&netdir[k], words[i]);
        k++;
    }
    for (int i = k; i < NETDIRMAX; i++) makestr(&netdir[i], nullptr);
    nnetdir = k;
}

// The result arrays start out empty, so freeing them is safe even before ndinit.
void ndreset() {
    for (int i = 0; i < nhcount && i < NHMAX; i++) {
        std::free(nh_p[i]);
        std::free(nh_p2[i]);
        nh_p[i] = nh_p2[i] = nullptr;
        for (auto &x : nh_px) {
            std::free(x[i]);
            x[i] = nullptr;
        }
    }
    nhcount = 0;
}

int lunet(const char *name) {
    // Comes before the argument checks, so nhcount is 0 even after an error return.
    ndreset();
    if (!name || nnetdir < 1) return -1;
    if (is_address(name)) return 0;
    if (!*name) return -1;
    auto buf = std::make_unique<char[]>(DIRLINE);
    const size_t want = std::strlen(name);
    // Asked for "ab" with entries "abc" and then "abd", the first pass keeps "abc", meets "abd",
    // drops its results and rescans from the first file, now taking only names of length 2. Since
    // exact is never cleared, there is at most one such restart.
    bool exact = false, again = true, stop = false;
    while (again) {
        again = false;
        for (int f = 0; f < nnetdir && !again && !stop; f++) {
            if (!netdir[f]) continue;
            std::unique_ptr<std::FILE, file_close> fp(std::fopen(netdir[f], "r"));
            if (!fp) {
                vxxperror(netdir[f]);
                continue;
            }
            if (dialdpy) vxxprintf("Opening %s...\n", netdir[f]);
            dirline = 0;
            while (!again && !stop && getnct(buf.get(), DIRLINE, fp.get(), 1) == 0) {
                char *w[8] = {};
                xwords(buf.get(), 7, w, 0);
                if (!w[1] || !w[2] || !w[3] || w[1][0] == ';') continue;
                size_t len = std::strlen(w[1]);
                if (len < want || strncasecmp(w[1], name, want) != 0) continue;
                if (exact && len != want) continue;
                // The first match fixes the full name; later entries are kept only if they carry
                // that same name, ignoring case.
                if (nhcount == 0) {
                    if (makestr(&n_name, w[1]) < 0 || !n_name) {
                        vxxprintf("?memory allocation error - lunet:3\n");
                        ndreset();
                        return -1;
                    }
                } else if (std::strlen(n_name) != len || strcasecmp(n_name, w[1]) != 0) {
                    if (exact) {
                        stop = true;
                        break;
                    }
                    exact = again = true;   // ambiguous: look again for the exact name
                    ndreset();
                    break;
                }
                if (nhcount >= NHMAX) {
                    vxxprintf("Warning: %d matches found, %d max\n", nhcount + 1, NHMAX);
                    stop = true;
                    break;
                }
                if (!keep(w)) {
                    vxxprintf("?memory allocation error - lunet:3\n");
                    ndreset();
                    return -1;
                }
            }
        }
    }
    if (exact && nhcount == 0) vxxprintf("?\"%s\" - ambiguous in network directory\n", name);
    return nhcount;
}

cls_ftpops clsftp = {
    .close = [](int) { return -2; },
    .route = [](int) { return 0; },
};

void clsftp_register(const cls_ftpops &ops) { clsftp = ops; }

int xitwarn = 1;

int hupok(int closing) {
    if (backgrd) return 1;
    if (!local) return 1;
    if (!closing && !exithangup) return 1;
    if (xitwarn == 0) return 1;
    std::string msg;
    bool active = false;
    if (network) {
        if (ttchk() >= 0 && haveline) {
            active = true;
            if (!std::string(ttname).compare("*"))
                msg = " An incoming network connection might still be active.\n";
            else
                msg = std::string(" A network connection to ") + ttname + " might still be active.\n";
        }
    } else if (carrier != 0 && ttyfd >= 0 && exithangup) {
        // When the modem signals can be read, carrier detect decides; when ttgmdm returns a
        // negative value, ttchk decides instead.
        int s = ttgmdm();
        if ((s >= 0 && (s & BM_DCD)) || (s < 0 && ttchk() >= 0)) {
            active = true;
            msg = std::string(" A serial connection might still be active on ") + ttname + ".\n";
        }
    }
    // With xitwarn 2 an exit is questioned even when nothing is active, and then without a
    // preface.
    if (active || (!closing && xitwarn == 2)) {
        // The question's preface gets its own line end.
        if (!msg.empty() && msg.back() == '\n') msg.pop_back();
        int r = uq_ok(active ? msg.c_str() : nullptr, closing ? "OK to close? " : "OK to exit? ", 3);
        return r > 0 ? 1 : 0;
    }
    return 1;
}

int clsconnx(int ask) {
    // The result -2 means the close is not for FTP and falls through to the line; other results
    // end here with the line untouched.
    if (int x = clsftp.close(local && ttyfd >= 0 ? 1 : 0); x != -2) {
        success = x;
        return x;
    }
    int closed = 0;
    if (local) {
        // Asked before anything is changed, so a refusal leaves the connection as it was.
        if (ask == 1 && !hupok(1)) return -1;
        ttflui();
        mdmhup();
        if (network && msgflg) vxxprintf(" Closing connection\n");
        ttclos(0);
        if (wasclosed) {
            whyclosed = 1;
            // Cleared before the hook runs, so a close made from inside the hook does not find it
            // still set. whyclosed stays 1 for the hook to see.
            wasclosed = 0;
            cx_hook("on_close", "1");
            whyclosed = wasclosed = 0;
        }
        closed = 1;
    }
    dologend();
    haveline = 0;
    if (mdmtyp < 0) {
        // Falls back to type 0 when no type was saved. Setting mdmsav to -1 marks the saved value
        // as used up, as is done with oldplex below.
        mdmtyp = mdmsav < 0 ? 0 : mdmsav;
        mdmsav = -1;
    }
    network = 0;
    if (oldplex >= 0) {
        duplex = oldplex;
        oldplex = -1;
    }
    vxstrncpy(ttname, dftty, 512);
    local = dfloc;
    if (dfloc == 1) {
        cxtype = CXT_DIRECT;
        speed = ttgspd();
    } else {
        cxtype = CXT_REMOTE;
        speed = -1;
    }
    if (!setreliable) reliable = xreliable >= 0 ? xreliable : 2;
    setflow();
    return closed;
}

int clskconnx(int ask) {
    // Mode 0 keeps the FTP hook from claiming the close; the old mode is put back whatever
    // clsconnx returned, a refusal included.
    int saved = clsftp.route(0);
    int x = clsconnx(ask);
    clsftp.route(saved);
    return x;
}
