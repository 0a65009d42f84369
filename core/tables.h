// The tables start-up fills and the protocol engine, the command set and the transfer
// display read for the rest of the run: the protocol table, the system ids peers announce,
// the control-prefix map and the per-connection-type flow-control defaults.
#pragma once

// One row of the protocol table, indexed by `protocol`. Numeric columns hold -1 for
// "leave the current setting"; the command columns are heap texts (NULL when unset).
struct protocol_entry {
    const char *name;
    int recv_pktlen;        // urpsiz
    int send_pktlen;        // spsiz
    int send_forced;        // spsizf
    int window;             // wslotr
    int prefixing;          // 0 all, 1 cautious, 2 minimal, 3 none
    int collision;          // fncact
    int name_conv;          // fncnv
    int send_paths;         // fnspath
    int recv_paths;         // fnrpath
    char *host_bin_start;   // starts the protocol in binary receive on the remote host
    char *host_text_start;  // the same for text
    char *host_server_start;
    char *ext_send_bin;     // local external commands; "%s" is the file name
    char *ext_send_text;
    char *ext_recv_bin;
    char *ext_recv_text;
};

// Rows of ptab.
enum {
    PROTO_K = 0,   // Tolvex
    PROTO_X = 1,   // XMODEM
    PROTO_XC = 2,  // XMODEM-CRC
    PROTO_Y = 3,   // YMODEM
    PROTO_G = 4,   // YMODEM-g
    PROTO_Z = 5,   // ZMODEM
    PROTO_O = 6,   // Other
    NPROTOS = 7
};

extern protocol_entry ptab[NPROTOS];
extern const int nprotos;

// The command strings start-up loads into each row with initproto: host binary, host text
// and host server start, external send binary and text, external receive binary and text.
extern const char *const ptab_commands[NPROTOS][7];

// A system id as peers send it in their Send-Init parameters.
struct sysid_entry {
    const char *id;
    const char *name;
    unsigned short path_flag;  // 1: a directory name of that system ends with path_sep
    char path_sep;             // 0 when the system has none
};

extern const sysid_entry sysidlist[];
extern const int nxxsysids;   // 21

// 1 where the protocol must control-prefix the byte at the current prefixing level.
extern short ctlp[256];

// Connection types (`cxtype`), the index of cxflow.
enum {
    CXT_REMOTE = 0, CXT_DIRECT = 1, CXT_MODEM = 2, CXT_TCPIP = 3, CXT_X25 = 4,
    CXT_DECNET = 5, CXT_LAT = 6, CXT_NETBIOS = 7, CXT_NPIPE = 8, CXT_SSH = 9,
    CXT_PIPE = 10, CXT_MAX = 10
};
extern int cxflow[CXT_MAX + 1];   // automatic flow control per connection type

// Exception patterns never sent / never accepted; NULL-ended, heap texts.
constexpr int NSNDEXCEPT = 64;
extern char *sndexcept[NSNDEXCEPT];
extern char *rcvexcept[NSNDEXCEPT];
// Set by whatever fills either list, cleared by initxlist: the reset before every command
// empties the lists only when a command gave patterns.
extern int xlistset;

// Loads row `prot` of ptab into the live transfer settings, stores its seven command
// strings (empty ones become NULL) and makes it the current protocol.
void initproto(int prot, const char *host_bin, const char *host_text, const char *host_server,
               const char *send_bin, const char *send_text, const char *recv_bin,
               const char *recv_text);
void setprefix(int level);     // sets prefixing and rebuilds ctlp
void initflow();               // fills cxflow, sets flow from cxtype
void initxlist();              // empties sndexcept and rcvexcept
const char *getsysid(const char *id);   // name, the id itself when unknown, "" for NULL
int getsysix(const char *id);           // row index, -1 when unknown or NULL
