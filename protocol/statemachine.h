// The protocol state machine: one run of quarl() carries out one transaction from the
// start letter the command loop left in sstate (or, as a server, serves until told to
// stop).  The machine is a table: tbl[state][input - 32] names one of the numbered
// actions, and quarl looks the action up and runs it; nothing about the order of
// packets is decided anywhere else.
//
// Inputs are what input() (protocol/window.h) returns: a packet type accepted by the
// window logic (a letter of the protocol, or PKT_ALIEN for any other: packet.h), a start
// letter, a generic subcommand letter placed in sstate by the server (only one that names
// a generic command), 'E' (an Error packet arrived or was just sent) or 'q' (the line is
// gone, the read was interrupted, the server's idle time expired).  So nothing a peer
// sends is ever taken for a start letter or a quit.
//
// Invariants:
// - Every row accepts every start letter, so a new transaction can begin in any state.
// - Column 0 (blank and inputs outside 32..127) has no action anywhere; such inputs are
//   read over.
// - An Error packet sent by this side leaves `state` 0 (errpkt), after which only start
//   letters and E are meaningful.
// - The server actions (10, 17..49) are carried out by srvaction(); the exits they share
//   with the rest of the machine are qfinish, qrestart and qerror below.
#pragma once

#include <array>

// States.
enum qstate_code {
    ipkt = 1,   // I packet sent, awaiting its ACK
    rfile,      // receiving: awaiting F, X or B
    rattr,      // awaiting A, the first D, or Z
    rdpkt,      // receiving data
    ssinit,     // Send-Init sent, awaiting its ACK
    ssfile,     // file header sent
    ssattr,     // attribute packet sent
    ssdata,     // sending data
    sseof,      // Z sent
    sseot,      // B sent
    serve,      // server waiting for a command
    generic,    // server executing a generic command (input: its subcommand letter)
    rsinit,     // awaiting the peer's Send-Init
    rgen,       // awaiting the reply to a REMOTE command
    ssopkt,     // more GET option packets to send
    ropkt,      // server receiving GET option packets
};
constexpr int NSTATES = 17;
constexpr int NACTIONS = 74;   // actions 1..73; 0 (and 255) mean no action

// The action table, built from data at compile time (statemachine.cpp): row = state,
// column = input - 32 (column 0 also for inputs outside 32..127).
using qtable_t = std::array<std::array<unsigned char, 96>, NSTATES>;
extern const qtable_t tbl;
// The action for an input in a state: 0 when there is none.
int qaction(int st, int input);

// Machine state (module globals; "transaction" = one run from a start letter to its end).
extern int state;            // current state (0 none yet, or after an Error was sent)
extern char vstate;          // state after the I packet of a client request: rsinit or rgen
extern char vcmd;            // pending REMOTE request type: 'C', 'K', 'G'; 0 none
extern int reget, retrieve, opkt;   // kind of the pending GET
extern int oopts;            // options of a GET with option packets (-1 none)
extern int urserver;         // the peer has answered as a server in this transaction
extern int cancel;           // cancel replies already sent for the current file
extern char ipktack[32];     // data of the ACK to this side's I packet
extern int ipktlen;          // its length
extern char *srimsg;         // Error text when a client request cannot be sent
extern const char *quarlv;   // "Quarl Version 2.14, 10 Nov 1999"
extern const char *protv;    // "Tolvex Protocol Module 8.0.158, 11 Sep 2002"

extern int xflg;             // the file being moved is a text header (X), not a file
extern int lastxfer;         // direction of the last transfer: 2 sent, 4 received
extern int epktflg;          // the next Error packet goes out with a type-1 check

// Settings of the file-header reply.
extern int fackpath;         // the reply to F carries the path (1)
extern int fackbug;          // reply to F with a bare ACK (0)

// Download directory of a receive: entered for the transaction when set.
extern char *dldir;          // SET RECEIVE DOWNLOAD-DIRECTORY, NULL none
extern char savdir[257];     // the directory to return to
extern int f_tmpdir;         // the download directory was entered for this transfer
extern int havefs;           // a GET request named a file (server side)

// quarl: 0 when a transaction or the server ends normally or after a reported failure,
// 1 when a BYE ended with the connection gone, -9 when the transaction could not be
// initialised.
int quarl();
// Handles a Send-Init arriving in serve, rsinit, rgen or ropkt: -1 go on, 0 end.
int rcv_s_pkt();
// Handles the first data packet of a file: -1 go on, 0 end.
int rcv_firstdata();
void streamon();             // starts streaming when it was agreed
void wheremsg();             // remote mode: where the transferred files went
void rdebug();               // debug record of server and justone

// Every action returns Q_MORE (-1) to go on reading inputs, or the value quarl returns
// (0, 1 or -9).  The exits of the machine, shared with the server's actions, return the
// same way.
constexpr int Q_MORE = -1;
int qfinish();               // after a completed or failed transaction
int qrestart();              // back to serve for the next command (-9: tinit failed)
int qerror(const char *msg); // Error packet with msg, then qfinish
// True when a login is required and has not been given (x_login, x_logged).
bool qneedlogin();
// The last request was one the service answers before a login (REMOTE HELP, or a refusal
// for want of one): the run of the machine it ended costs the login loop no attempt.
// Cleared by every other request.
extern int qloginfree;
// Why a file may not be received or sent now, whatever state led here, when this side is
// a server or the service daemon: the missing login ("Login required"), or msg when the
// permission perm does not allow it.  nullptr when it may.
const char *qrefused(int perm, const char *msg);
