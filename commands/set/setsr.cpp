// SET SEND and SET RECEIVE, and REMOTE SET RECEIVE: the packet parameters of each
// direction and the transfer options of each (filters, move-to and rename-to, path
// names, backup files, character-set selection).  The packet lengths are fitted to the
// window so that every slot fits the packet buffer of its direction.  The filter, move-to
// and rename-to values are standing values (commands/transfer/xfersave.h) that ftreset
// brings back after a switch overrode them for one command.
#include "commands/set/setcmd.h"

#include "commands/transfer/transfer.h"
#include "commands/transfer/xfersave.h"
#include "connect/telnet.h"
#include "core/keywords.h"
#include "interp/evaluate.h"
#include "protocol/packet.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"

#include "core/console.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "protocol/pktbuf.h"
#include "protocol/sinit.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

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


enum {
    SR_EOP = 5, SR_SOP = 17, SR_PADDING = 18, SR_PADCHAR = 19, SR_PAUSE = 21, SR_CTLQ = 24,
    SR_PATHS = 71, SR_IGNORE = 88, SR_FILTER = 90, SR_DOUBLE = 53, SR_NEGLEN = 96,
    SR_CSSEL = 108, SR_BACKUP = 116, SR_MOVETO = 117, SR_RENAMETO = 118, SR_IPKTS = 993,
    SR_PERMS = 994,
};
const keyword_entry timotab[] = {{"dynamic", 1, 0}, {"fixed", 0, 0}};
const keyword_entry xfrmtab[] = {{"automatic", 0, 0}, {"manual", 1, 0}};

// A number of at most max (negative: none) that may not be negative.
int srcount(const char *help, const char *dflt, int max, int *v) {
    int n = 0;
    int x = setnumfield(help, dflt, &n);
    if (x >= 0 && n < 0) {
        vxxprintf("?Out of range - %d\n", n);
        return -9;
    }
    return setnum(v, n, x, max);
}

int srtimeout(int cx, int remote) {
    int n = 0;
    if (cx == XYRECEIVE) {
        int x = srcount("Packet timeout interval", "15", 94, &n);
        if (x < 0) return x;
        if (remote) return setrmreq(402, vxitoa(n));
        pkttim = n;
        return setmade();
    }
    int x = setnumfield("Packet timeout interval", "", &n);
    bool given = x >= 0;
    if (x == -3) n = 8;
    else if (x < 0) return setnum(&n, n, x, -1);
    if (n < 0) {
        vxxprintf("?Out of range - %d\n", n);
        return -9;
    }
    int dyn = cmkey(timotab, 2, "", "dynamic", xxstring);
    if (dyn < 0) return dyn;
    int lo = 1, hi = 0;
    if (dyn) {
        if ((x = setnumfield("Minimum timeout to allow", "1", &lo)) < 0) return x;
        if (lo < 1) {
            vxxprintf("?Out of range - %d\n", lo);
            return -9;
        }
        if ((x = setnumfield("Maximum timeout to allow", "0", &hi)) < 0) return x;
        if (hi < 0) {
            vxxprintf("?Out of range - %d\n", hi);
            return -9;
        }
    }
    if ((x = cmcfm()) < 0) return x;
    timef = given ? 1 : 0;
    rttflg = dyn;
    rtimo = timint = n;
    if (dyn) {
        mintime = lo;
        maxtime = hi;
    }
    return setmade();
}

// DOUBLE-CHARACTER (bit 2) and IGNORE-CHARACTER (bit 1): a list of codes or NONE.
int srchars(int bit) {
    std::vector<short> work(dblt, dblt + 256);
    bool any = false;
    for (;;) {
        fdb num, fl;
        cmfdbi(&num, FDB_NUMBER, bit == 2 ? "Character to double" : "Character to ignore", "",
               "", 10, 0, xxstring, nullptr, &fl);
        cmfdbi(&fl, FDB_FIELD, "", "", "", 0, 0, xxstring, nullptr, nullptr);
        int x = cmfdb(&num);
        if (x == -3) break;
        if (x < 0) return x;
        if (cmresult.fcode == FDB_FIELD) {
            std::string w = cmresult.text ? cmresult.text : "";
            if (w.empty() || (w[0] != 'n' && w[0] != 'N')) {
                vxxprintf("?Please specify a number or the word NONE\n");
                return -9;
            }
            if ((x = cmcfm()) < 0) return x;
            for (short &e : dblt) e = static_cast<short>(e & ~bit);
            (bit == 2 ? dblflag : ignflag) = 0;
            return setmade();
        }
        int c = cmresult.nresult;
        if (c < 0 || c > 255) {
            vxxprintf("?Please enter a character code in range 0-255\n");
            return -9;
        }
        work[static_cast<size_t>(c)] = static_cast<short>(work[static_cast<size_t>(c)] | bit);
        any = true;
    }
    std::copy(work.begin(), work.end(), dblt);
    if (any) (bit == 2 ? dblflag : ignflag) = 1;
    return setmade();
}

// A standing value of SET SEND/RECEIVE (a heap text) and its working copy.
int srstanding(char **working, char **standing, const char *text) {
    makestr(working, text && *text ? text : nullptr);
    makestr(standing, text && *text ? text : nullptr);
    return setmade();
}

int srrest(int cx, int remote, int y) {
    const bool send = cx == XYSEND;
    int x = 0, v = 0;
    if (remote) {
        if (y == SR_TIMEOUT) return srtimeout(cx, remote);
        return -2;
    }
    switch (y) {
    case SR_EOP:
        if ((x = setcc("13", &v, true)) < 0) return x;
        if (v < 0 || v > 31) {
            vxxprintf("Sorry, the legal values are 0-31\n");
            return -9;
        }
        (send ? seol : eol) = static_cast<char>(v);
        success = x > 0;
        return x;
    case SR_SOP:
        if ((x = srcount("Code for packet-start character", "1", 126, &v)) < 0) return x;
        if (send) {
            mystch = static_cast<char>(v);
            tn_sztv(4);
        } else {
            stchr = static_cast<char>(v);
        }
        success = x > 0;
        return x;
    case SR_PADDING:
        if ((x = srcount("How many padding characters for inbound packets", "0", 94, &v)) < 0)
            return x;
        (send ? npad : mypadn) = v;
        success = x > 0;
        return x;
    case SR_PADCHAR:
        if ((x = setcc("0", &v)) < 0) return x;
        (send ? padch : mypadc) = static_cast<char>(v);
        success = x > 0;
        return x;
    case SR_PAUSE:
        if ((x = srcount("Milliseconds to pause between packets", "0", 15000, &v)) < 0) return x;
        pktpaus = v;
        return setmade();
    case SR_CTLQ: {
        int n = 0;
        if ((x = setnumfield("ASCII value of control prefix", "", &n)) < 0) return setnum(&v, n, x, -1);
        if ((x = cmcfm()) < 0) return x;
        if (!((n >= 33 && n <= 62) || (n >= 96 && n <= 126))) {
            vxxprintf("?Illegal value for prefix character\n");
            return -9;
        }
        (send ? myctlq : ctlq) = static_cast<char>(n);
        return setmade();
    }
    case SR_TIMEOUT: return srtimeout(cx, 0);
    case SR_DOUBLE:
    case SR_IGNORE: return srchars(y == SR_DOUBLE ? 2 : 1);
    case SR_FILTER: {
        char *s = nullptr;
        x = cmtxt(send ? "Filter program for sending files -\n use \\v(filename) to substitute "
                         "filename"
                       : "Filter program for receiving files -\n use \\v(filename) to "
                         "substitute filename",
                  "", &s, nullptr);
        if (x < 0) return x;
        std::string t = s ? s : "";
        if (!t.empty()) {
            std::vector<char> b(t.begin(), t.end());
            b.push_back('\0');
            t = brstrip(b.data());
        }
        if (sethostguard()) return setsilent();
        if (!t.empty() && nopush) {
            vxxprintf("?Sorry, system command access is disabled\n");
            return -9;
        }
        if (send && !t.empty() && t.find("\\v") == std::string::npos) {
            vxxprintf("?Filter must contain a replacement variable for filename.\n");
            return -9;
        }
        return send ? srstanding(&sndfilter, &g_sfilter, t.c_str())
                    : srstanding(&rcvfilter, &g_rfilter, t.c_str());
    }
    case SR_NEGLEN: {
        int n = 0;
        x = setnumfield("Max length for protocol init string", "-1", &n);
        if ((x = setnum(&v, n, x, -1)) < 0) return x;
        (send ? sprmlen : rprmlen) = v;
        return setmade();
    }
    case SR_CSSEL: {
        int k = cmkey(xfrmtab, 2, "", "automatic", xxstring);
        if (k < 0) return k;
        if ((x = cmcfm()) < 0) return x;
        (send ? s_cset : r_cset) = k;
        return setmade();
    }
    case SR_BACKUP:
        if (!send) {
            vxxprintf("?Please use SET FILE COLLISION to choose the desired action\n");
            return -9;
        }
        if ((x = seton(&v)) < 0) return x;
        skipbup = v ? 0 : 1;
        return setmade();
    case SR_MOVETO:
    case SR_RENAMETO: {
        char *s = nullptr;
        const bool move = y == SR_MOVETO;
        x = cmfld(move ? "Directory to move file(s) to after successful transfer"
                       : "Template to rename file(s) to after successful transfer",
                  "", &s, move ? xxstring : nullptr);
        if (x < 0 && x != -3) return x;
        std::string t = x == -3 ? "" : s;
        if (!t.empty()) {
            std::vector<char> b(t.begin(), t.end());
            b.push_back('\0');
            t = brstrip(b.data());
        }
        if ((x = cmcfm()) < 0) return x;
        if (sethostguard()) return setsilent();
        if (move)
            return send ? srstanding(&snd_move, &g_snd_move, t.c_str())
                        : srstanding(&rcv_move, &g_rcv_move, t.c_str());
        return send ? srstanding(&snd_rename, &g_snd_rename, t.c_str())
                    : srstanding(&rcv_rename, &g_rcv_rename, t.c_str());
    }
    case SR_PATHS: {
        int k = send ? cmkey(pathtab, npathtab, "", "off", xxstring)
                     : cmkey(rpathtab, nrpathtab, "", "auto", xxstring);
        if (k < 0) return k;
        if ((x = cmcfm()) < 0) return x;
        if (send) fnspath = ptab[protocol].send_paths = k;
        else fnrpath = ptab[protocol].recv_paths = k;
        return setmade();
    }
    case SR_IPKTS:
        if (!send) return 1;
        if ((x = seton(&sendipkts)) < 0) return x;
        return setmade();
    case SR_PERMS:
        if ((x = seton(&v)) < 0) return x;
        if (send) atlpro = atgpro = v;
        else atlpri = atgpri = v;
        return setmade();
    default: return -2;
    }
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
    return srrest(cx, remote, y);
}
