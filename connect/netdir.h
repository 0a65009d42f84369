// Network directories, closing the current connection, and the question asked before a
// live connection is left.
//
// A lookup (`lunet`) searches the directory files in order and keeps every
// entry whose name begins with the name asked for; when two different full
// names match, it searches again for that exact name.  The results stay valid
// until the next lookup: parallel arrays of heap strings owned here.
//
// Closing (`clsconnx`) returns the program to having no line: the default
// line name, local mode and connection type, after the "on_close" hook.
#pragma once

constexpr int NETDIRMAX = 32;     // directory files
constexpr int NHMAX = 4095;       // entries one lookup keeps

extern char *netdir[NETDIRMAX];   // directory file names, heap strings
extern int nnetdir;               // how many
extern int nhcount;               // entries found by the last lookup
extern char *nh_p[NHMAX];         // per entry: its address
extern char *nh_p2[NHMAX];        // its network-type name
extern char *nh_px[4][NHMAX];     // its fields 4 to 7 (service, user, two more), NULL absent
extern char *n_name;              // the full name that matched
extern int ndinited;

void ndinit();                    // once: the tables cleared
void getnetenv();                 // the file list from T_NET_DIRECTORY
void ndreset();                   // frees the results of the last lookup
// Entries found (also nhcount); 0 for an address (a digit, "*", ".", an IPv6
// address) or when nothing (or nothing unambiguous) matched; -1 on error.
int lunet(const char *name);
// Closes the current connection (ask 1: confirm first): 1 closed, 0 no line
// was open, -1 the user said no; with GET and PUT routed to FTP, the FTP close.
int clsconnx(int ask);
int clskconnx(int ask);           // the same, never closing an FTP connection

extern int xitwarn;               // SET EXIT WARNING: 0 off, 1 on, 2 always (1)
// 1 go ahead, 0 stop: asks when a connection may still be active (closing 1: a connection
// is being closed; 0: the program exits).
int hupok(int closing);

// CLOSE closes the FTP session instead of the line when GET-PUT-REMOTE routes to FTP; the
// FTP client registers its side at start-up (clsftp_register).  Until then CLOSE always
// closes the line.
struct cls_ftpops {
    // With line 1 when a local line is open: the FTP close's result (1, 0 failed), or -2
    // when CLOSE closes the line.
    int (*close)(int line);
    int (*route)(int mode);       // sets GET-PUT-REMOTE (0 own protocol), returns the old one
};
extern cls_ftpops clsftp;
void clsftp_register(const cls_ftpops &ops);
