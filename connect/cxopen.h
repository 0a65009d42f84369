// Opening the connection a connection command has named: cx_serial for a
// serial device, cx_net for a network host or a command on pipes or a
// pseudo-terminal; the reason of the last failure (slmsg, \v(setlinemsg));
// the per-attempt settings saved and put back by slrestor; setflow.
//
// Invariant: every change an attempt makes to the Telnet policy, the
// encryption type, the user ID and the wait flag is saved once before it is
// made; a failed attempt puts all of them back, a good one leaves them in
// force (and saved, so that a later failure goes back to the first values).
#pragma once

extern char *slmsg;          // why the last SET LINE / SET HOST failed; NULL after a success
extern int mdmsav;           // modem type saved while a network connection uses mdmtyp; -1

// 1 opened, 0 or -9 failed (reported), or CONNECT's result when connect is set.
int cx_serial(const char *device, int connect, int server, int shared, int setcmd, int gui);
// net: 1 TCP/IP, 11 a command on pipes, 15 on a pseudo-terminal; protocol a
// ttnproto code; authtype, enctype and wait -1 when not given.  1 opened, 0
// every candidate failed, -9 refused (reported), or CONNECT's result.
int cx_net(int net, int protocol, const char *host, const char *service, const char *userid,
           const char *password, const char *command, int authtype, int enctype, int wait,
           int connect, int server, int setcmd, int gui);
// Stores text in slmsg and puts the settings back; with msgs prints "?text",
// returns -9; without, success 0 and 0.
int cx_fail(int msgs, const char *text);
void slrestor();
// A SET command changed these settings: what slrestor would put back becomes the value
// now in force, so a failed attempt never brings an older one back.
enum : int {
    SLK_AUTHTYPE = 1, SLK_AUTH_S = 2, SLK_AUTH_C = 4, SLK_CXTYPE = 8, SLK_ENC_S = 16,
    SLK_ENC_C = 32, SLK_UID = 64, SLK_WAIT = 128,
};
void slkeep(int what);
void setflow();              // flow control for the connection type, when autoflow is on
// Runs a hook macro ("on_open", "on_close") with its argument to its end,
// when it is defined.
void cx_hook(const char *name, const char *arg);
