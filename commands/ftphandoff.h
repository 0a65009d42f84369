// The hand-over of commands to the FTP client: whether FTP is the locus of GET, SEND and
// REMOTE, and the FTP client's bodies of the commands routed to it or made for it.
//
// The FTP client registers its steps at start-up (ftp_handoffregister).  Until then no FTP
// connection is open, nothing is routed, and the FTP-only commands are no commands (-2).
#pragma once

struct ftp_handoffops {
    int (*locus)();              // 1 FTP selected, 2 automatic with a connection open, else 0
    int (*isopen)();             // 1 while an FTP connection is open
    int (*ftp)();                // FTP [subcommand]
    int (*user)();               // USER, LOGIN
    int (*account)();            // ACCOUNT
    int (*logout)();             // LOGOUT
    int (*site)();               // SITE
    int (*passive)();            // PASSIVE
    int (*type)(int binary);     // ASCII (0), BINARY (1)
    int (*get)(int cx);          // the FTP form of a top-level GET-family command cx
    int (*put)(int cx);          // the FTP form of a top-level SEND-family command cx
    int (*remote)(int rcode);    // REMOTE request rcode over FTP; 0: parse the subcommand
    int (*bye)();                // closes the connection: 1, 0 when the close failed
    // The exit status the ftp personality ends with once BYE closed its connection, -1 when
    // the program was not started as that personality.
    int (*endstatus)();
};
extern ftp_handoffops ftphandoff;
void ftp_handoffregister(const ftp_handoffops &ops);
