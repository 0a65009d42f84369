// The COM-PORT-CONTROL client: a serial port behind a terminal server, driven
// over the Telnet connection as if it were a local line.  The requests, the
// replies and the state they leave, and the adapters the line layer calls.
//
// Every request writes one subnegotiation and waits for its reply through the
// Telnet waits; the result is what the server reported, not what was asked.
// A reply is trusted for nothing: every length is checked before it is read.
#pragma once

#include "core/keywords.h"

// 1 in local mode on a Telnet connection with COM-PORT-CONTROL on for our side.
int istncomport();
int tnc_available();         // 1: the option may be offered
int tnc_init();              // the state of a new connection (frees the signature); 0

// Requests awaiting a reply: the value reported, -1 on failure; 0 without
// COM-PORT-CONTROL.  A set request whose value is already in effect is not sent.
int tnc_set_baud(long bps);
int tnc_get_baud();
int tnc_set_datasize(int bits);          // 5 to 8
int tnc_get_datasize();
int tnc_set_parity(int code);            // 1 none, 2 odd, 3 even, 4 mark, 5 space
int tnc_get_parity();
int tnc_set_stopsize(int code);          // 1 one, 2 two, 3 one and a half
int tnc_get_stopsize();
int tnc_set_oflow(int code);             // 1 none, 2 xon/xoff, 3 hardware, 17 DCD, 19 DSR
int tnc_get_oflow();
int tnc_set_iflow(int code);             // 14 none, 15 xon/xoff, 16 hardware, 18 DTR
int tnc_get_iflow();
int tnc_set_break_state(int on);
int tnc_get_break_state();
int tnc_set_dtr_state(int on);
int tnc_get_dtr_state();
int tnc_set_rts_state(int on);
int tnc_get_rts_state();
const char *tnc_get_signature();         // the server's text (asked once), NULL none

// Requests without a reply: 0, -1 when the write fails.
int tnc_set_ls_mask(int mask);
int tnc_set_ms_mask(int mask);
int tnc_send_purge_data(int which);      // 1 receive, 2 transmit, 3 both
int tnc_suspend_flow();
int tnc_resume_flow();
int tnc_send_signature(const char *text);

// The state last reported, no traffic.
int tnc_get_ls();
int tnc_get_ms();
int tnc_get_ls_mask();
int tnc_get_ms_mask();
int tnc_flow_suspended();

// Waits for a reply (modem_state 0) or for the next modem-state report (1): the
// Telnet wait's result.  A reply that never comes closes the connection after
// the Telnet timeout; a modem state that does not change is no fault, so that
// wait lasts TNC_MSWAIT ms and leaves the connection open.
constexpr int TNC_MSWAIT = 900;   // one second's read of the line
int tnc_wait(const char *label, int modem_state);

int tn_sndcomport();         // the queries once the server agrees; 0
// One received COM-PORT-CONTROL subnegotiation: the bytes after the option
// number, without IAC SE (255 already undoubled).  0, -1 malformed or unknown.
int tnc_tn_sb(const unsigned char *data, int len);

// Line-layer adapters: -1 at once when the line is not Telnet.
int tnsetflow(int flow);              // a SET FLOW value as both directions: 0, -1
int tnsettings(int parity, int stop); // parity letter (0: hwparity; else leaves it), stop bits
int tngmdm();                         // the line layer's modem bits, -2 without COM-PORT-CONTROL
int tnsndb(int msec);                 // BREAK on, msec, off: 0, -1

// The wire form of a request: IAC SB 44 cmd value IAC SE with every 255 of the
// value doubled, into out (cap bytes): its length, -1 when it does not fit.
int tnc_frame(unsigned char *out, int cap, int cmd, const unsigned char *val, int n);
// The one-byte speed index of a speed (the first not below it), and back (-1 outside).
int tnc_bps_to_index(long bps);
extern const keyword_entry tnspdtab[];   // speeds a remote serial port offers
extern const int ntnspdtab;
long tnc_index_to_bps(int index);
