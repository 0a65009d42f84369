// The communication line: opening, closing, hanging up and the serial lock
// files (ttline.cpp); packet and terminal modes, speeds, flow control, carrier
// watching, modem signals and BREAK (ttmodes.cpp).  Reading and writing the
// line is in core/ttio.h, commands on a pseudo-terminal and REDIRECT in
// core/ttpty.h.
//
// Every connection becomes "the line": one descriptor `ttyfd` (the read side
// of a command on pipes).  Kinds: a serial device (locked while open), a
// descriptor inherited from the parent (never closed or reset here: closing
// the line only forgets it), a command
// on pipes (modem type -11), a command on a pseudo-terminal (-15), a network
// connection (any other negative type, through the connections subsystem).
//
// Lock files: "/var/lock/LCK.." + the device's base name, content "%10d\n"
// with the holder's pid (11 bytes, mode 0444), taken atomically by link()
// of a fully written temporary file; a device given as a symbolic link is
// also locked under its target's last component.
//
// Timeouts follow core/interrupts.h: a timed open or a close stage runs in a
// ttimon() section, the blocking call returns EINTR and the code goes on.
#pragma once

#include <termios.h>

#include <string>

#include "core/globals.h"   // stopbits, hwparity, flow, ttmdm, ttnet, ttnproto

// ---- The network half ----------------------------------------------------------

// What the line asks of the connections layer for a network line, registered by start-up
// (tt_netregister).  Until then every member answers as if no network layer were there:
// opens fail, nothing is a Telnet COM port.
struct tt_netops {
    int (*open)(char *name, int *lcl, int nettype);   // opens; name becomes the kept name
    int (*close)();                  // closes; the close's result
    std::string (*nopass)(const char *text);   // the name without its password
    int (*brk)();                    // Telnet BREAK: 1, -1 failed, 0 not Telnet
    int (*nodelay)(int sock, int on);   // sets TCP_NODELAY
    int (*nodelaysetting)();         // the SET TCP NODELAY value
    void (*endservice)();            // service mode: Telnet wound down, SSL/TLS shut down
    int (*encrypted)();              // 1 while TLS or Telnet encryption protects the stream
    int (*bothways)();               // 1 while TLS, or Telnet encryption both ways, does
    // The Telnet COM-PORT-CONTROL side of a network line.
    int (*comport)();                // 1 when the line has COM-PORT-CONTROL
    int (*setbaud)(long bps);
    int (*getbaud)();
    int (*setdatasize)(int bits);
    int (*setparity)(int code);
    int (*setstopsize)(int code);
    int (*setdtr)(int on);
    int (*setflow)(int flow);
    int (*modem)();                  // modem bits, -2 without COM-PORT-CONTROL
    int (*sendbreak)(int msec);
};
extern tt_netops ttnetops;
void tt_netregister(const tt_netops &ops);

// ---- Line state -------------------------------------------------------------

extern int ttyfd;            // the open line; -1 none
extern int netconn;          // the line is a network connection, pipe or pseudo-terminal
extern int ttpipe;           // the line is a command on pipes
extern int ttpty;            // the line is a command on a pseudo-terminal
extern int ttfdflg;          // the line is a descriptor inherited from the parent
extern int ttnosigs;         // the open line has no modem signals to read (found by in_chk)
extern int ttdialing;        // in dialing mode (ttpkt flow 6): no carrier is watched
extern int xlocal;           // local mode of the line (this program is the terminal's end)
extern int fdflag;           // standard input or output is not a terminal
extern int tvtflg;           // the line is in terminal (CONNECT) mode
extern int ttcarr;           // carrier watching: 0 off, 1 on, 2 auto (default 2)
extern long ttspeed;         // line speed in bits per second, -1 unknown
extern int ttpmsk;           // mask applied to received bytes: 255, or 127 with parity
// Run once the line is closed, whichever way: the layer that holds the connection's
// keys registers its wipe here, so they do not outlive the connection.
extern void (*ttclos_wipe)();
extern int telnetfd;         // an inherited descriptor is a Telnet (TCP) connection
extern int x25fd;            // an inherited descriptor is an X.25 connection
extern int wasclosed;        // the line has been closed
extern int whyclosed;        // why it was closed: the "on_close" argument
extern int ttinprev;         // the byte INPUT read last from this line, -1 since it opened
extern int haslock;          // this process holds the lock file flfnam
extern char flfnam[129];     // full path of the lock file
extern char lock2[128];      // secondary lock of a device given as a link; "" none
extern char lockpid[16];     // pid, as text, of the holder when an open was refused
extern char *DIRCMD;         // directory-listing command; NULL: "ls -l "

// Modes (ttmodes.cpp).
extern int ttflow;           // flow control last applied; -9 none yet
extern int ttprty;           // parity given to the last ttpkt: 0 or 'e', 'o', 'm', 's'
extern int needpchk;         // 1: the packet reader must sense parity
extern int spdlist[64];      // element 0 the count, then the speeds (ttspdlist)

// Modem-signal bits returned by ttgmdm.
constexpr int BM_CTS = 1, BM_DSR = 2, BM_DCD = 4, BM_RNG = 8, BM_DTR = 16, BM_RTS = 32;

// Modem types of the command kinds of line.
constexpr int NET_CMD = -11;   // a command on pipes
constexpr int NET_PTY = -15;   // a command on a pseudo-terminal

// ---- Open, close, hang up, reset --------------------------------------------

// Opens the line.  lcl: on entry -1 (decide), 0 or 1; on return the mode
// decided.  modem: 0 or more a serial device or inherited descriptor (a name
// of digits only), NET_CMD, NET_PTY, other negative values a network type.
// timo: open timeout in seconds (0 or less: none).  0 (or a positive value
// for an inherited network descriptor or from the network opener), else -1
// failure, -2 timeout, -3 the lock could not be made, -4 permission denied,
// -5 locked by another process (its pid in lockpid).
int ttopen(const char *name, int *lcl, int modem, int timo);
// The name the open line is kept under: as given to ttopen, except that a
// network connection's is the [user@]host:port its opener gave back.
const char *ttgname();
int ttclos(int foo);         // closes the line; 0 always (foo is not used)
int ttisconsole();           // 1 when what the console prints would go onto the line
int tthang();                // 1 hung up, 0 nothing to do, -1 failure
int ttres();                 // modes as found at open; -1 no line

// ---- Lock files ----------------------------------------------------------------

int ttlock(const char *device);      // 0 locked, -1 error, -2 locked by a live process
int ttunlck();                       // 0
int ttrpid(const char *lockfile);    // pid in a lock file, -1 unreadable
int ttchkpid(const char *lockfile);  // 0 stale lock removed, 1 honour it
const char *ttglckdir();             // "/var/lock"
const char *xxlast(const char *s, int c);   // the last c in s, or NULL

// ---- Modes, speeds, flow, carrier (ttmodes.cpp) --------------------------------

// Packet mode: speed in bits per second, a flow value (0 none, 1 xon/xoff,
// 2 rts/cts, 3 dtr/cd, 8 dtr/cts, 9 keep; 6 dialing, 7 end of dialing),
// parity 0 or a letter.  0, -1 failure or no line, or a negative COM-PORT error.
int ttpkt(long speed, int flow, int parity);
int ttvt(long speed, int flow);      // terminal mode; 0, -1
int ttsetflow(int flow);             // only the flow control; 0, -1
int tthflow(int flow, int on, struct termios *modes);   // RTS/CTS on or off at once
// Speed in characters per second (bits / 10; 888 is split 75/1200): 1 set,
// -1 refused or failed, 0 nothing applies (no line, not local, command line,
// network without COM-PORT).
int ttsspd(int cps);
long ttgspd();               // bits per second of the line (console without a line), -1
long congspd();              // the console's speed, also while a line is open
int *ttspdlist();            // fills spdlist and returns it
int ttscarr(int mode);       // sets ttcarr, returns it
int carrctl(struct termios *modes, int on);   // on: clear CLOCAL; off: set it; 0
int ttgmdm();                // modem-signal bits, -2 none on this line, -1 failure
int sndbrk(int msec);        // BREAK of msec (1..5000) milliseconds; 0, -1
int ttsndb();                // a short BREAK (275 ms)
int ttsndlb();               // a long BREAK (1500 ms)

extern const char *vxxv;   // this module's version text (SHOW VERSIONS)
