// Placeholders for parts of the system layer nobody is building yet: the
// least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

// The communication line is built: its interface is in these headers.
#include "core/ttio.h"
#include "core/ttline.h"

// Console, exit and interrupts: what they use of the line, the service login,
// the session database and the transfer display.
#include <cstdio>
extern int whyclosed;        // why the connection closed (the "on_close" argument)
extern int x_logged;         // a service user is logged in
int zvlogout();              // logs the service user out
extern int ztvdbopen;        // the session database is open with a slot of ours
extern FILE *dbfp;           // its stream
extern int mydbslot;         // our slot
int freeslot(int slot);      // frees a slot; 0 when the database is not open
constexpr int SCR_CLOSE = 15;     // transfer display: close the full-screen form
extern int ft_win;           // the full-screen transfer display is up
extern int fdispla;          // transfer display style (2 full screen)
void vxscreen(int f, char c, long n, const char *s);
extern int zchkod;           // zchko accepts directory names
extern int zchkid;           // zchki accepts directory names

// Start-up: what it calls of options, URLs, the service login, the line and the
// session database.

// Command-line options are built: their interface is in this header.
#include "core/cmdlin.h"

// Extended options and URLs.
struct url_info {
    char *saved;       // the whole URL
    char *service;     // the scheme before the first ":"
    char *usr, *psw;   // user and password, NULL when not given
    char *hos, *port;  // host and port or service name
    char *path;        // beginning with "/"
};
extern url_info g_url;                        // the command-line URL
int urlparse(const char *text, url_info *u);  // 1 when the text is a URL, else 0
int doxarg(const char *arg, int prescan);     // 0 handled or not for this pass, -1 error
void dourl();

// Service login.
void ztvlogin();       // returns when a user is logged in or the mode needs no login
void zsyslog();        // opens the system log

// Service session database.
int dbinit();

// Service session database: records the current directory in the session's slot;
// -1 when the database is not open.
int slotdir(const char *prefix, const char *dir);

// Protocol engine: the transfer display's codes and its keyboard check.
constexpr int SCR_ST = 5;         // status: the character is a SCRST_ code, the text a message
constexpr int SCR_PT = 7;         // a packet: the character its type, the number its sequence
constexpr int SCR_ERROR = 9;      // an error text
constexpr int SCRST_ERROR = 4;    // status: error, with text
constexpr int SCRST_MESSAGE = 7;  // status: message, with text
int chkint();                     // 0, or -1 when the user asked to stop the transaction

// Protocol state machine and driver: the rest of the transfer display's codes, its
// error report and key help, and the session database's state record.
constexpr int SCR_FILENAME = 1, SCR_ASNAME = 2, SCR_FILESIZE = 3, SCR_XHEADER = 4;
constexpr int SCR_DONE = 8, SCR_WARN = 10, SCR_TEXT = 11, SCR_NEWLINE = 12;
constexpr int SCR_ENDLINE = 13, SCR_NUMBER = 14, SCR_CWD = 16;
constexpr int SCRST_OK = 0, SCRST_DISCARDED = 1, SCRST_INTERRUPTED = 2, SCRST_SKIPPED = 3;
constexpr int SCRST_REFUSED = 5, SCRST_INCOMPLETE = 6, SCRST_SIMULATED = 8;
void ermsg(const char *text);     // reports a protocol error
void intmsg(long n);              // the help line of the transfer-time keys
int slotstate(int st, const char *t1, const char *t2, const char *t3);   // -1 not open

// Command-line options: what they use of the Telnet personality's options, the extended
// options' help and the FTP personality's connection.
int dotnarg(char x);         // the letters of the Telnet personality's argument at xargv
void inixopthlp();           // the extended-option help tables
int xx_ftp(const char *host, const char *port);   // 1 connected, 0 no host, -1 failed

extern long cps, oldcps;          // rate shown for the current file, and at its last update

// Connections: session (terminal-traffic) debugging shows Telnet traces too.
extern int debses;           // SET DEBUG SESSION
