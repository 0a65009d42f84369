// Packet buffers: 32 send and 32 receive slots cut from one block of memory, the tables
// that map a sequence number (0..63) to its slot, and the server-command buffer.
//
// Invariants:
// - One allocation (inibufs) serves all slots; window() re-cuts it for each window size.
// - sseqtbl[n] == j exactly when send slot j is in use with seq n; likewise rseqtbl for
//   the receive slots.  A sequence number has at most one slot on each side.
// - Slots are plain records pointing into the block: nothing here is freed per packet.
#pragma once

// One slot.
struct pktslot {
    char *buf;       // start of the slot's buffer inside the block
    int bufsize;     // size of the buffer
    char *pkt;       // send slot: start of the packet built in buf; receive: its data field
    int pktlen;      // length of the stored packet (send slots); 0 when empty
    int type;        // packet type letter; blank (32) when the slot holds no packet
    int seq;         // sequence number the slot is filed under; -1 when free
    int retries;     // send: retransmissions and NAKs sent for it; receive: duplicates
};

constexpr int MAXWS = 32;       // slots each way
constexpr int NSEQ = 64;        // sequence numbers
constexpr int PKTHDR = 7;       // characters reserved in front of a data field

extern pktslot *s_pkt, *r_pkt;            // send and receive slots (MAXWS each)
extern int sbufuse[MAXWS], rbufuse[MAXWS];  // slot in use
extern int sbufnum, rbufnum;              // free slots; negative when not made yet
extern int sseqtbl[NSEQ], rseqtbl[NSEQ];  // slot of each sequence number, -1 none
extern int sacktbl[NSEQ];                 // ACKs received ahead of the window start
extern int srttbl[NSEQ], rrttbl[NSEQ];    // send and arrival times (whole seconds), -1 none
extern char *bigbufp;                     // the block
extern char *bigsbuf, *bigrbuf;           // its send and receive parts
extern int bigsbsiz, bigrbsiz;            // their sizes
extern int wcur, wmax;                    // slots in use now and at most (statistics)
extern char *srvcmd;                      // server-command buffer (receive size + 100)
extern int srvcmdlen;                     // usable length: receive size + 99 (9024 before)
extern char *data;                        // where the next data field is encoded

int inibufs(int sendsize, int recvsize);  // 0, or -1 (size below 80, no memory)
int window(int n);                        // cuts both sides into n slots; 0 or -1
int mksbuf(int n);                        // per-slot size, or the makebuf error
int mkrbuf(int n);
int makebuf(int n, int size, char *block, pktslot *table);   // size / n, -1 bad n, -2 small
int getsbuf(int seq);                     // seq, -4 bad seq, -1 not made, -2, -3 all in use
int getrbuf();                            // slot index, or -1, -2, -3 as getsbuf
int freesbuf(int seq);                    // 1, or -1 when seq has no send slot
int freerbuf(int slot);                   // 1, or -1 when slot is not below wslots
void freerpkt(int seq);                   // frees the receive slot filed under seq
void dumpsbuf();                          // debug-log dumps of the slots in use
void dumprbuf();
void dofast();                            // fast-transfer defaults
