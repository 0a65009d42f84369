// The CONNECT terminal session (conect.cpp) and what interprets the bytes that pass
// through it (conesc.cpp): the escape commands, the escape-sequence tracker that drives
// transparent printing and the collection of APC strings, and the LEARN recorder.
//
// One session at a time; its buffers are static and live for the whole program.  A
// session ends only through `active` going to 0, with `cx_status` saying why.  SIGINT
// and SIGQUIT are ignored while it runs: the escape character is the way back.
#pragma once

#include "core/globals.h"   // apcactive

// ---- The session (conect.cpp) ------------------------------------------------------------

extern int cx_status;        // how the last session ended (\v(cx_status))
extern char *triggerval;     // the trigger that ended it (\v(trigger)), heap text, NULL none
extern int active;           // 1 while the session loop runs
extern int dohangup;         // 2: hang up and close when the session ends (U, Q)
extern int quitnow;          // Q: leave the program after the session
extern int escseq;           // bytes are tracked for escape sequences
extern int zmdlok;           // a ZMODEM autodownload can run

// cx_status values.
enum : int {
    CSX_ESCAPE = 1,          // escape character and C
    CSX_TRIGGER = 2,         // a trigger string, or Telnet LOGOUT
    CSX_SWITCH = 3,          // the peer's transfer server started (option 47)
    CSX_APC = 4,             // autodownload or a complete APC string
    CSX_IDLE = 5,            // the idle limit with the action "return" or "hangup"
    CSX_INTERNAL = 100,      // could not start
    CSX_CARRIER = 101,       // carrier required but absent
    CSX_USERDISC = 102,      // a character could not be sent, keyboard or Telnet failure
    CSX_HOSTDISC = 103,      // the line read failed
    CSX_HANGUP = 104,        // escape character and U or Q
};

// A session with its APC loop: quiet >= 0 replaces the quiet setting for the session
// (when it is off), -1 keeps it.  The last session's result: 1 normal end, 0 failure.
int doconect(int quiet);
// One session: 1 ended by the user, a trigger, autodownload, APC or the loop ending; 0
// could not start, or ended by a line or keyboard failure.
int conect();
// Whether the FTP client has a connection open, which is why conect would refuse; the
// FTP client registers it (0 until then).
extern int (*cx_ftpopen)();
// The connection speaks Telnet: a local Telnet client, or a Telnet server in remote mode.
bool cx_telnet();
int vxcgetc(int timeout);    // the next line byte through the session's buffer; < 0 failure
void vxcputc(int c);         // one byte to the screen queue
void vxcputf();              // writes the screen queue now
int kbget();                 // the next keystroke; -1 failure, -2 interrupted
int cx_nextkey();            // the next keystroke, typed-ahead ones first

// The steps of a running session, for the loop and for tests that drive them directly
// (the line and the console must be open; conect runs cx_begin itself).
void cx_begin();             // translation, escape states and LEARN of a new session
// Bytes of the last burst the session did not use go back to the line layer, so a
// transfer, an APC command or INPUT after a trigger reads them next.
void cx_giveback();
void cx_keyside(int c);      // one keystroke as typed (key macros, map, escape, send)
int cx_lineside();           // what the line has now: 1 the session must end, else 0
void cx_keys(const char *s, int n);   // typed bytes, with what they read after them

// ---- Escape commands, tracker, printer and LEARN (conesc.cpp) -------------------------------

extern int apclength;        // bytes of the APC string collected
constexpr int APCBUFLEN = 4094;   // the longest APC string kept; a longer one is dropped
extern int inesc[2];         // escape-sequence state: [0] bytes from the host, [1] typed
extern int oldesc[2];        // the state before the last byte
extern int printing;         // transparent printing is on (channel ZMISCFILE)
extern int dontprint;        // skip showing the current byte once

void doesc(int c);           // the escape command c (the key after the escape character)
int hconne();                // the help screen; the key pressed next (7 bits)
// One byte of side 0 (host) or 1 (keyboard): 1 when it completed an APC string (its text
// in apcbuf), else 0.
int chkaes(int c, int side);
void escreset();             // both trackers back to normal, the held sequence dropped
void printon();
void printoff();

// LEARN: c a typed byte, 0 NUL, -7 a BREAK, -8 a long BREAK.
constexpr int LEARN_BREAK = -7, LEARN_LBREAK = -8;
void learnchar(int c);
void learnhost(int c);       // one byte received, for the next INPUT line
void learntyped(int c);      // one byte typed: learnchar and the recorder's state
void learnreset();           // a new session: nothing collected, the clock started
void learnend();             // the line end written when a session ends
extern int learnst;          // 0 start of a typed line, 1 host output since, 2 typing

extern const char *connv;   // this module's version text (SHOW VERSIONS)
