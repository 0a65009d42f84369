// Placeholders for parts of the system layer nobody is building yet: the
// least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

// The communication line is built: its interface is in these headers.
#include "core/ttio.h"
#include "core/ttline.h"

// The service login, the session database, extended options and URLs are built: their
// interfaces are in these headers.
#include "core/url.h"
#include "core/xopts.h"
#include "core/ztvdb.h"
#include "core/ztvlogin.h"

// Console, exit and interrupts: what they use of the line and the transfer display.
#include <cstdio>
extern int whyclosed;        // why the connection closed (the "on_close" argument)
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

// SET TRANSFER DISPLAY: least behaviour until the full-screen display is built.
extern int thermometer;      // the full-screen display shows a thermometer bar (1)
void fxdinit(int style);     // prepares the full-screen display once (style 2)
extern long cps, oldcps;          // rate shown for the current file, and at its last update
// Per-command transfer settings (commands/transfer/xfersave.h): the login password a
// connection uses and the transfer display's time stamps, until their modules are built.
extern char pwbuf[256];           // SET LOGIN PASSWORD
extern int pwflg;                 // a password was given
extern int pwcrypt;               // the password is kept encoded
extern double gtv, oldgtv;        // transfer display time stamps, -1.0 none
