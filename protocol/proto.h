// The protocol driver: proto() is the one entry to the protocol engine.  Whoever ran the
// command parser calls it when the parser left a start letter in sstate; it saves the
// transfer settings, readies a Telnet connection for the transfer, runs xxproto() (line
// open and packet mode, the host start string, an external protocol or the state
// machine with its banners) and restores everything afterwards, whatever the outcome.
#pragma once

extern int myjob;            // start letter of the current transaction
extern int is_tn;            // the transfer runs over Telnet
// Settings saved for the transaction (-1: nothing saved): binary, fncnv, bctr, fnspath,
// recursive, timint, slostart.  (The character sets are saved in fcs_save and tcs_save of
// protocol/sendfile.h, which the file sender restores per file.)
extern int b_save, f_save, c_save, p_save, r_save, s_timint, ss_save;
extern int tn_b_xfer;        // force Telnet binary mode during transfers
extern int tn_no_encrypt_xfer;   // suspend Telnet encryption during transfers
extern int xfrint;           // transfer interruption keys are enabled (1)
extern char *srvtxt;         // the server-mode explanation printed in remote mode
extern int bye_active;       // a BYE exchange is in progress

// The ready line the SSH-subsystem server writes on its line before serving.
extern const char srv_ready[];   // "TOLVEX READY TO SERVE...\r\n"

// What the engine asks of the session around it: the interpreter that runs and asks, and
// the Telnet connection the transfer goes over.  The floors above fill it at start-up;
// until then each entry answers as if there were no interpreter and no Telnet.
struct proto_sessionops {
    // Telnet: readies the connection before a transaction (binary mode, the option-47
    // server announcements) and undoes that afterwards.
    void (*tnstart)();
    void (*tnend)();
    void (*encpause)();              // suspends Telnet encryption for the transfer
    void (*encresume)();
    int (*tnbinary)();               // 1 while our side sends in Telnet binary mode
    int (*tnnewline)(int binary);    // SET TELNET [BINARY-MODE] NEWLINE-MODE in force
    int (*serving)();                // 1 while our announced transfer server runs
    int (*peerserving)();            // 1 while the peer's announced server runs
};
extern proto_sessionops protoops;
void proto_register(const proto_sessionops &ops);

void proto();                // one transaction; success and xferstat tell the outcome
void xxproto();              // the body proto runs
