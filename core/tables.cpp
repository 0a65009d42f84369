// The protocol table, the system-id table, the control-prefix map and the flow-control
// defaults per connection type, with the functions that load and query them.
// ptab's command columns are heap texts owned by the table (replaced through makestr);
// every other row field is static data that SET commands may overwrite.
#include "core/tables.h"
#include "core/globals.h"
#include "core/vxstring.h"

#include <cstring>
#include <iterator>

// Rows must stay in the order of the PROTO_ constants, because initproto and setprefix index the
// table by protocol number. The seven command columns start null, so makestr never finds a literal
// there; initproto fills them.
protocol_entry ptab[NPROTOS] = {
    // name          recv  send forced window pfx  coll conv spath rpath
    {"Tolvex",       4095,   90,    0,    30,   1,    2,   1,    0,    4, {}, {}, {}, {}, {}, {}, {}},
    {"XMODEM",        128,  128,   -1,    -1,   1,   -1,  -1,    0,    0, {}, {}, {}, {}, {}, {}, {}},
    {"XMODEM-CRC",    128,  128,   -1,    -1,  -1,   -1,  -1,    0,    0, {}, {}, {}, {}, {}, {}, {}},
    {"YMODEM",         -1,   -1,   -1,    -1,  -1,   -1,  -1,    0,    0, {}, {}, {}, {}, {}, {}, {}},
    {"YMODEM-g",       -1,   -1,   -1,    -1,  -1,   -1,  -1,    0,    0, {}, {}, {}, {}, {}, {}, {}},
    {"ZMODEM",         -1,   -1,   -1,    -1,   2,   -1,  -1,    0,    0, {}, {}, {}, {}, {}, {}, {}},
    {"Other",          -1,   -1,   -1,    -1,  -1,   -1,  -1,    0,    0, {}, {}, {}, {}, {}, {}, {}},
};
const int nprotos = NPROTOS;

// Rows run parallel to ptab and columns follow the parameter order of initproto. XMODEM carries no
// file name, so its receive commands take "%s"; with YMODEM and ZMODEM the sender supplies the
// name, so rb and rz take none.
const char *const ptab_commands[NPROTOS][7] = {
    {"tolvex -ir", "tolvex -r", "tolvex -x", nullptr, nullptr, nullptr, nullptr},
    {"rx %s", "rx %s", nullptr, "sx %s", "sx -a %s", "rx %s", "rx %s"},
    {"rc %s", "rc %s", nullptr, "sx %s", "sx -a %s", "rc %s", "rc %s"},
    {"rb", "rb", nullptr, "sb %s", "sb -a %s", "rb", "rb"},
    {"rb", "rb", nullptr, "sb %s", "sb -a %s", "rb", "rb"},
    {"rz", "rz", nullptr, "sz %s", "sz -a %s", "rz", "rz"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Sorted by id; getsysix's indexes are part of what the transfer code records.
const sysid_entry sysidlist[] = {
    {"0",  "anonymous",    0, 0},
    {"A1", "Apple II",     0, 0},
    {"A3", "Macintosh",    1, ':'},
    {"D7", "VMS",          0, ']'},
    {"DA", "RSTS/E",       0, ']'},
    {"DB", "RT11",         0, 0},
    {"F3", "AOS/VS",       1, ':'},
    {"I1", "VM/CMS",       0, 0},
    {"I2", "MVS/TSO",      0, 0},
    {"I4", "MUSIC",        0, 0},
    {"I7", "CICS",         0, 0},
    {"I9", "MVS/ROSCOE",   0, 0},
    {"K2", "Atari ST",     1, '\\'},
    {"L3", "Amiga",        1, '/'},
    {"MV", "Stratus VOS",  1, '>'},
    {"N3", "Apollo Aegis", 1, '/'},
    {"U1", "UNIX",         1, '/'},
    {"U8", "MS-DOS",       1, '\\'},
    {"UD", "OS-9",         1, '/'},
    {"UN", "Windows-32",   1, '\\'},
    {"UO", "OS/2",         1, '\\'},
};
const int nxxsysids = static_cast<int>(std::size(sysidlist));

// Load-time contents: C0, DEL, C1 and 255 prefixed. setprefix rebuilds the control part.
short ctlp[256] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0-15
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 16-31
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 32-47
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 48-63
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 64-79
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 80-95
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 96-111
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,  // 112-127
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 128-143
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 144-159
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 160-175
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 176-191
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 192-207
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 208-223
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 224-239
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,  // 240-255
};

// All zero until initflow copies the defaults in.
int cxflow[CXT_MAX + 1] = {};

char *sndexcept[NSNDEXCEPT] = {};
char *rcvexcept[NSNDEXCEPT] = {};
int xlistset = 0;

// Copies the numeric columns of the row into the globals, skipping those at -1, then replaces all
// seven command texts, so a null argument clears a text that was there before.
void initproto(int prot, const char *host_bin, const char *host_text, const char *host_server,
               const char *send_bin, const char *send_text, const char *recv_bin,
               const char *recv_text) {
    // An unknown protocol number changes nothing, not even the current protocol.
    if (prot < 0 || prot >= NPROTOS) return;
    auto none_if_empty = [](const char *s) { return (s && *s) ? s : nullptr; };
    protocol = prot;
    protocol_entry &p = ptab[prot];
    if (p.recv_pktlen > -1) urpsiz = p.recv_pktlen;
    // Set before the send length below, which tests spsizf. A row with -1 here leaves the earlier
    // value of spsizf to decide.
    if (p.send_forced > -1) spsizf = p.send_forced;
    if (p.send_pktlen > -1) {
        spsiz = p.send_pktlen;
        // Row 0 has send length 90 and forced 0, so only spsiz becomes 90. Had spsizf been
        // nonzero, spsizr and spmax would become 90 too.
        if (spsizf) spsizr = spmax = spsiz;
    }
    if (p.window > -1) wslotr = p.window;
    // Only the level changes here; ctlp keeps its contents until setprefix is called.
    if (p.prefixing > -1) prefixing = p.prefixing;
    if (p.collision > -1) fncact = p.collision;
    if (p.name_conv > -1) fncnv = p.name_conv;
    if (p.send_paths > -1) fnspath = p.send_paths;
    if (p.recv_paths > -1) fnrpath = p.recv_paths;
    makestr(&p.host_bin_start, none_if_empty(host_bin));
    makestr(&p.host_text_start, none_if_empty(host_text));
    makestr(&p.host_server_start, none_if_empty(host_server));
    makestr(&p.ext_send_bin, none_if_empty(send_bin));
    makestr(&p.ext_send_text, none_if_empty(send_text));
    makestr(&p.ext_recv_bin, none_if_empty(recv_bin));
    makestr(&p.ext_recv_text, none_if_empty(recv_text));
}

// Marks a byte and its 8-bit twin (the start-of-packet character must never appear bare
// in either half, whatever the parity of the line).
static void ctlp_both(int c) {
    // The masks keep both indexes within 0-255 and make the pair work from either half: 1 marks 1
    // and 129, while 200 marks 200 and, through 328 & 255, 72.
    ctlp[c & 0xff] = 1;
    ctlp[(c + 128) & 0xff] = 1;
}

// Sets C0, DEL with C1 (127-159) and 255, the 8-bit twin of DEL, to v. Bytes 32-126 and 160-254
// are left as they are.
static void ctlp_control(short v) {
    for (int i = 0; i < 32; i++) ctlp[i] = v;
    for (int i = 127; i < 160; i++) ctlp[i] = v;
    ctlp[255] = v;
}

// The map is worked out from mystch, seol, flow, network and the level as they stand at the call,
// so a change to one of them reaches ctlp only through another call.
void setprefix(int level) {
    prefixing = level;
    // The level is kept in the row as well, so a later initproto for the same protocol brings it
    // back instead of the table's first value.
    if (protocol >= 0 && protocol < NPROTOS) ptab[protocol].prefixing = level;
    const int sop = static_cast<unsigned char>(mystch);
    const int eop = static_cast<unsigned char>(seol);
    switch (level) {
    case 1:
    case 2: {
        // Levels 1 and 2 clear the control bytes first and then mark the exceptions; in the other
        // order the clearing would wipe the marks.
        ctlp_control(0);
        ctlp[0] = 1;
        ctlp_both(sop);
        // A carriage return needs no call here, since 13 and its twin 141 are both in the list
        // below.
        if (eop != 13) ctlp_both(eop);
        // CR and the bytes that terminal servers and modems eat or act on.
        static constexpr int always[] = {13, 141, 255, 132, 4, 138, 10, 149, 21};
        for (int c : always) ctlp[c] = 1;
        // XON and XOFF with their 8-bit twins. Level 2 leaves them bare only when flow is not 1
        // and the connection is not a network one; level 1 marks them in every case.
        if (flow == 1 || level == 1 || network) {
            static constexpr int xonxoff[] = {17, 19, 145, 147};
            for (int c : xonxoff) ctlp[c] = 1;
        }
        // Level 1 adds these to what level 2 marks; the entries already set, such as 141 and 255,
        // are harmless repeats.
        if (level == 1) {
            static constexpr int cautious[] = {0,   3,   14,  15,  16,  24,  25,  26,  28, 29,
                                               30,  131, 141, 144, 154, 156, 157, 158, 255};
            for (int c : cautious) ctlp[c] = 1;
        }
        break;
    }
    case 0:
        ctlp_control(1);
        break;
    case 3:
        ctlp_control(0);
        if (network) {
            static constexpr int net[] = {13, 17, 19, 127, 255};
            for (int c : net) ctlp[c] = 1;
            ctlp_both(sop);
        } else {
            // Off the network with flow other than 1, level 3 marks just the start-of-packet byte
            // and its twin, 255 and 13; unlike level 2, it does not mark NUL for itself.
            ctlp_both(sop);
            ctlp[255] = 1;
            ctlp[13] = 1;
            if (flow == 1) {
                static constexpr int xonxoff[] = {17, 19, 145, 147};
                for (int c : xonxoff) ctlp[c] = 1;
            }
        }
        break;
    // An unknown level is still stored above, but the map stays as it was.
    default:
        break;
    }
}

void initflow() {
    static constexpr int defaults[CXT_MAX + 1] = {
        0,  // remote
        0,  // direct-serial
        2,  // modem: rts/cts
        0,  // tcp/ip
        0,  // x.25
        1,  // decnet: xon/xoff
        1,  // lat: xon/xoff
        0,  // netbios
        0,  // named-pipe
        0,  // ssh
        0,  // pipe
    };
    // Both arrays have CXT_MAX + 1 entries, so the copy fits exactly; a new connection type needs
    // its row in defaults at the matching index.
    std::memcpy(cxflow, defaults, sizeof cxflow);
    // A cxtype outside the table leaves flow alone. CXT_DECNET sets flow to 1, which setprefix
    // tests, so the map follows only if setprefix runs afterwards.
    if (cxtype >= 0 && cxtype <= CXT_MAX) flow = cxflow[cxtype];
}

void initxlist() {
    // Goes through all 64 slots without stopping at the first null, so texts after a gap are
    // released too.
    for (int i = 0; i < NSNDEXCEPT; i++) {
        makestr(&sndexcept[i], nullptr);
        makestr(&rcvexcept[i], nullptr);
    }
    xlistset = 0;
}

// The match is exact and case counts: "U1" gives 16, "u1" gives -1. Inserting a row shifts the
// index of every later one.
int getsysix(const char *id) {
    if (!id) return -1;
    for (int i = 0; i < nxxsysids; i++)
        if (std::strcmp(sysidlist[i].id, id) == 0) return i;
    return -1;
}

const char *getsysid(const char *id) {
    if (!id) return "";
    int i = getsysix(id);
    // An unknown id comes back as the caller's own pointer, so the result lasts only as long as
    // that text; a known one, such as "U8", gives the static name "MS-DOS".
    return i < 0 ? id : sysidlist[i].name;
}

