// Client requests and option packets, and the server's side of a GET (see requests.h).
//
// The option items of a request wait in opkthead until sopkt has sent them; the server
// keeps what the option packets of one request said (the file pattern, the flags) in
// getspec and havefs until the request is complete.
#include "protocol/requests.h"

#include <climits>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "protocol/filelist.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/permit.h"
#include "core/timers.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "protocol/attr.h"
#include "protocol/datacode.h"
#include "protocol/filelist.h"
#include "protocol/interpops.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"
#include "protocol/xfersettings.h"

int omode = -1;
int opktcnt = 0;
int havefs = 0;

namespace {

std::deque<std::string> opkthead;   // option items still to send
bool opktend = false;               // the "@" item went out
char getspec[ZMAXPATH + 2];         // the file pattern of the GET being read
char gempty[1] = "";

// A send slot for the current packet number, with data at its data field.
bool slot() {
    if (pktnum < 0 || pktnum >= NSEQ) return false;
    if (sseqtbl[pktnum] < 0) {
        winlo = pktnum;
        return getsbuf(pktnum) >= 0;
    }
    data = s_pkt[sseqtbl[pktnum]].buf + PKTHDR;
    return true;
}

void fail(const char *msg) { makestr(&srimsg, msg); }

// One option item: letter, length (long form from 95 on) and value.
std::string item(char letter, const std::string &value) {
    std::string s(1, letter);
    size_t n = value.size();
    if (n < 95) {
        s += static_cast<char>(tochar(static_cast<int>(n)));
    } else {
        s += static_cast<char>(22);
        s += static_cast<char>(tochar(static_cast<int>(n / 95)));
        s += static_cast<char>(tochar(static_cast<int>(n % 95)));
    }
    return s + value;
}

}  // namespace

// ---- Client ----------------------------------------------------------------------------

int scmd(char type, const char *text) {
    if (!slot()) {
        fail("String too long");
        return -1;
    }
    int n = encstr(text ? text : "");
    if (n < 0) {
        fail("String too long");
        return -1;
    }
    return spack(type, pktnum, n, data);
}

int srinit(int reget_, int retrieve_, int options) {
    opktcnt = 0;
    if (!cmarg || !*cmarg) {
        fail("GET with no filename");
        return -1;
    }
    if (!options) {
        if (!slot()) {
            fail("Send Packet Failure");
            return -1;
        }
        int n = encstr(cmarg);
        if (n < 0) {
            fail("GET Packet Too Long for Server");
            return -1;
        }
        char type = retrieve_ ? (recursive ? 'W' : 'H') : recursive ? 'V' : reget_ ? 'J' : 'R';
        if (spack(type, pktnum, n, data) < 0) {
            fail("Send Packet Failure");
            return -1;
        }
        return 0;
    }
    opkthead.clear();
    opktend = false;
    if (static_cast<int>(std::strlen(cmarg)) > spsiz - 4) {
        fail("GET Packet Too Long for Server");
        return -1;
    }
    if (oopts >= 0) opkthead.push_back(item('O', std::to_string(oopts)));
    if (omode >= 0) opkthead.push_back(item('M', std::to_string(omode)));
    opkthead.push_back(item('F', cmarg));
    return sopkt();
}

int sopkt() {
    if (opkthead.empty()) {
        fail("GET Packet Internal Error 1");
        return -1;
    }
    if (opktcnt > 0 && nxtpkt() < 0) {
        fail("GET Packet Internal Error 9");
        return -1;
    }
    if (!slot()) {
        fail("GET Packet Internal Error 9");
        return -1;
    }
    int room = maxdata();
    std::string out;
    bool sent_any = false;
    bool endadded = false;
    for (;;) {
        std::deque<std::string> later;
        while (!opkthead.empty()) {
            std::string it = opkthead.front();
            opkthead.pop_front();
            int n = encstr(it.c_str());
            if (n < 0 || n > room) {
                if (!sent_any) {   // not even the first item of the packet fits
                    opkthead.clear();
                    fail("GET Packet Too Long for Server");
                    return -1;
                }
                later.push_back(it);
                continue;
            }
            out.append(data, static_cast<size_t>(n));
            room -= n;
            sent_any = true;
            if (it[0] == '@') opktend = true;
        }
        opkthead = later;
        if (opkthead.empty() && !opktend && !endadded) {
            opkthead.push_back("@ ");
            endadded = true;
            continue;
        }
        break;
    }
    std::memcpy(data, out.data(), out.size());
    data[out.size()] = '\0';
    opktcnt++;
    if (spack('O', pktnum, static_cast<int>(out.size()), data) < 0) {
        fail("Send Packet Failure");
        return -1;
    }
    return opktend ? 0 : 1;
}

// ---- Server: GET -----------------------------------------------------------------------

namespace {

// The decimal value of an option item; false when it is not a number.
bool itemnum(std::string_view v, long *out) {
    long x = 0;
    if (v.empty()) return false;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        if (x > (LONG_MAX - (c - '0')) / 10) return false;
        x = x * 10 + (c - '0');
    }
    *out = x;
    return true;
}

// Reads the option items in srvcmd: 1 the end item was seen, 0 more packets follow,
// -1 an unknown or malformed item (the Error was sent).
int readoptions(int *recover) {
    const char *p = srvcmd;
    const char *end = srvcmd + (srvptr - srvcmd);
    while (p < end) {
        char letter = *p++;
        if (p >= end) break;
        size_t n;
        if (*p == 22) {
            if (end - p < 3) break;
            n = static_cast<size_t>(unchar(p[1])) * 95 + static_cast<size_t>(unchar(p[2]));
            p += 3;
        } else {
            n = static_cast<size_t>(unchar(*p++));
        }
        if (n > static_cast<size_t>(end - p)) break;
        std::string_view v(p, n);
        p += n;
        long x;
        switch (letter) {
        case '@': return 1;
        case 'F':
            if (v.size() >= sizeof getspec) break;
            std::memcpy(getspec, v.data(), v.size());
            getspec[v.size()] = '\0';
            if (!v.empty()) havefs = 1;
            continue;
        case 'M':
            if (!itemnum(v, &x)) break;
            if (x == 1) binary = 1;
            else if (x == 3) binary = 3;
            if (x > 0) patterns = filepeek = 0;
            continue;
        case 'O':
            if (!itemnum(v, &x)) break;
            if (x & 1) {
                if (!en_oklogin(en_del)) {
                    errpkt("Deleting files is disabled");
                    return -1;
                }
                moving = 1;
            }
            if (x & 2) {
                recursive = 1;
                nolinks = 2;
                if (fnspath == 0) fnspath = 1;
            }
            if (x & 4) *recover = 1;
            continue;
        default: break;
        }
        errpkt("Unknown GET Parameter");
        return -1;
    }
    if (p < end) {
        errpkt("Unknown GET Parameter");
        return -1;
    }
    return 0;
}

// A "!command" names a command only where every permission for one is there.
bool pipeallowed() { return usepipes && en_oklogin(en_hos) && !nopush; }

}  // namespace

int sgetinit(int recover, int options) {
    if (!en_ok(en_get)) {
        errpkt("GET disabled");
        return -1;
    }
    nolinks = recursive;
    filcnt = 0;
    if (whatru & WMI_FLAG) {
        binary = (whatru & WMI_FMODE) ? 1 : 0;
        if (!wearealike) fncnv = (whatru & WMI_FNAME) ? 1 : 0;
    }
    srvptr = srvcmd;
    *srvcmd = '\0';
    if (rdatap && rln > 0) decode(rdatap, putsrv, 0);
    cmarg = cmarg2 = gempty;
    if (options) {
        // What the option packets of one request said adds up until its end item.
        static int optrecover = 0;
        if (state == serve) {
            optrecover = 0;
            getspec[0] = '\0';
            havefs = 0;
        }
        int r = readoptions(&optrecover);
        if (r < 0) return -1;
        if (r == 0) return 1;
        recover = recover || optrecover;
        optrecover = 0;
    } else {
        size_t n = static_cast<size_t>(srvptr - srvcmd);
        if (n >= sizeof getspec) n = sizeof getspec - 1;
        std::memcpy(getspec, srvcmd, n);
        getspec[n] = '\0';
        havefs = getspec[0] != '\0';
    }
    if (!havefs) {
        errpkt("GET without filename");
        return -1;
    }

    std::string s = getspec;
    bool single = s.size() == 1;
    if (s.size() > 1 && ((s.front() == '{' && s.back() == '}') ||
                         (s.front() == '"' && s.back() == '"'))) {
        s = s.substr(1, s.size() - 2);
        single = true;
    }
    nfils = 0;
    // A command keeps its blanks: it is never split into names.
    bool command = s.size() > 1 && s[0] == '!' && pipeallowed();
    if (!single && !command) {
        int n = fnparse(s.c_str());
        if (n < 0) {
            errpkt("Too many files match wildcard");
            return -1;
        }
        if (n == 1) {
            s = msfiles[0];
        } else if (n > 1) {
            nfils = n;
            cmlist = msfiles;
        }
    }
    if (nfils == 0) {
        vxstrncpy(getspec, s.c_str(), sizeof getspec);
        if (command) {
            cmarg = getspec + 1;
            nfils = -1;
            pipesend = 1;
        } else {
            int n = nzxpand(getspec, (matchdot ? ZX_MATCHDOT : 0) | (recursive ? ZX_RECURSE : 0));
            if (n <= 0) {
                errpkt(n < 0 ? "Too many files match wildcard"
                             : iswild(getspec) ? "No files match" : "File not found");
                return -1;
            }
            // The send expands cmarg again itself: the list only counted the matches.
            char drained[ZMAXPATH + 1];
            while (znext(drained) > 0) {}
            nfils = -n;
            cmarg = getspec;
        }
    }
    freerpkt(winlo);
    winlo = 0;
    nakstate = 0;
    if (recover) sendmode = 2;
    if (!sinit()) return -1;
    if (!streaming) timint = chktimo(rtimo, timef);
    return 0;
}

// ---- Client: short replies -------------------------------------------------------------

int rcv_shortreply() {
    success = 0;
    const char *d = rdatap ? rdatap : "";
    bool dup = ipktlen > 0 && rln >= ipktlen && std::strncmp(d, ipktack, ipktlen) == 0;
    if (dup) {
        // A repeated acknowledgement of the I packet: the request did not arrive.  The
        // repeat is done with; its slot is needed for the answer.
        if (rsn >= 0) freerpkt(rsn);
        if (scmd(vcmd, cmarg) < 0) errpkt(srimsg && *srimsg ? srimsg : "Error sending string");
        return Q_MORE;
    }
    ipktack[0] = '\0';
    ipktlen = 0;
    urserver = 1;
    if (query) {
        querybuf[0] = '\0';
        qbufp = querybuf;
        qbufn = 0;
    }
    bool tofile = remfile && remdest && *remdest;
    int x;
    if (tofile) {
        static char cantopen[] = "Can't open file";
        rf_err = cantopen;
        x = rempipe ? openc(ZOFILE, remdest) : opena(remdest, &iattr);
    } else {
        x = opent(&iattr);
    }
    if (x <= 0) {
        errpkt("Can't open file");
    } else {
        sink_fn sink = tofile ? zputfil : puttrm;
        if (rln > 0 && decode(d, sink, 1) < 0) {
            errpkt("Error writing data");
        } else if (rln > 0) {
            bool quietreply = (query && protointerp.cmdsource()) || (quiet && rcdactive);
            if (tofile) zputfil('\n');
            else if (!quietreply) conoll("");
        }
        if (bye_active && network) {
            msleep(500);
            ttclos(0);
        }
        clsof(0);
    }
    if (!epktsent && !epktrcvd) success = 1;
    if (server && !justone) return qrestart();
    return 0;
}
